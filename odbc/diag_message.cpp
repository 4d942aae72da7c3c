// The message of a diagnostic record: the prefix of its origin, the message-file text of its
// number in the client locale of its connection, the error parameter in the text's place
// holder, and the record's own message field after it.
#include "cli.h"

#include "core/lvx_env.h"
#include "vlmmsg.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *driver_prefix = "[Velmorta][Velmorta ODBC Driver]";
constexpr const char *server_prefix = "[Velmorta][Velmorta ODBC Driver][Velmorta]";

cli_dbc *owning_dbc(cli_handle *h)
{
    for (cli_handle *at = h; at != nullptr; at = at->parent)
        if (at->type == CLI_DBC)
            return reinterpret_cast<cli_dbc *>(at);
    return nullptr;
}

// The parameter goes into the first "%s" as it stands: neither the text nor the parameter
// is ever read as a format.
std::string with_param(const std::string &text, const char *param)
{
    if (param[0] == '\0')
        return text;
    const size_t at = text.find("%s");
    if (at == std::string::npos)
        return text + " sqlerrm(" + param + ")";
    return text.substr(0, at) + param + text.substr(at + 2);
}

template <typename C> void put(C *to, const char *from, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        to[i] = static_cast<C>(static_cast<unsigned char>(from[i]));
}

} // namespace

const char *cli_msg_text(char *buf, int32_t number)
{
    int32_t len = 0;
    if (rgetlmsg(number, buf, 512, &len) == 0) {
        size_t n = std::strlen(buf);
        if (n > 0)
            buf[n - 1] = '\0';   // the text's line end
        return buf;
    }
    std::snprintf(buf, 512, "Unspecified System Error =  %ld.", static_cast<long>(number));
    return buf;
}

template <typename C>
SQLRETURN cli_diag_message(int32_t kind, cli_handle *h, const cli_diagrec *rec, C *buf, int32_t size,
                           int32_t *length)
{
    if (cli_dbc *dbc = owning_dbc(h); dbc != nullptr && dbc->conninfo != nullptr && dbc->conninfo->client_lvx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(dbc->conninfo->client_lvx));
    const int32_t number = rec->native > 0 ? -rec->native : rec->native;
    char text[512];
    cli_msg_text(text, number);
    std::string result;
    std::string field;
    if (kind == 0) {
        result = with_param(std::string(rec->origin == 1 ? driver_prefix : server_prefix) + text, rec->param);
        field = rec->message;
    } else {
        result = text;
    }
    const auto l1 = static_cast<int32_t>(result.size()), l2 = static_cast<int32_t>(field.size());
    if (length != nullptr)
        *length = l1 + l2;
    if (buf == nullptr || size <= 0)
        return CLI_OK;
    if (l1 >= size) {
        put(buf, result.data(), static_cast<size_t>(size - 1));
        buf[size - 1] = 0;
        return CLI_INFO;
    }
    put(buf, result.data(), static_cast<size_t>(l1));
    if (l1 + l2 < size) {
        put(buf + l1, field.data(), static_cast<size_t>(l2));
        buf[l1 + l2] = 0;
        return CLI_OK;
    }
    put(buf + l1, field.data(), static_cast<size_t>(size - l1 - 1));
    buf[size - 1] = 0;
    return CLI_INFO;
}

template SQLRETURN cli_diag_message<SQLCHAR>(int32_t, cli_handle *, const cli_diagrec *, SQLCHAR *, int32_t, int32_t *);
template SQLRETURN cli_diag_message<SQLWCHAR>(int32_t, cli_handle *, const cli_diagrec *, SQLWCHAR *, int32_t, int32_t *);

const cli_char *cli_diag_server_name(cli_handle *h)
{
    static const cli_char none[1] = {0};
    cli_dbc *dbc = owning_dbc(h);
    return dbc != nullptr ? dbc->settings.dsn : none;
}
