// The information string of an XA open: database, server, connection-name base, user and
// password.
#include "sqlrt/sqli_xa.h"

#include <cstring>
#include <string_view>

namespace {

// The most characters of a string that are looked at.
constexpr size_t examined_max = 256;

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Copies the value starting at *at into out (at most SQLI_XA_VALUE_MAX bytes kept), blanks
// skipped, up to ';' or one of stops, or the end; *at is left on the character that ended
// it.
void take_value(std::string_view text, size_t *at, const char *stops, char *out)
{
    size_t n = 0;
    size_t i = *at;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ';' || std::strchr(stops, c) != nullptr)
            break;
        if (is_blank(static_cast<unsigned char>(c)))
            continue;
        if (n < SQLI_XA_VALUE_MAX)
            out[n++] = c;
    }
    out[n] = '\0';
    *at = i;
}

bool keyword_at(std::string_view text, size_t at, std::string_view kw)
{
    return text.substr(at, kw.size()) == kw;
}

} // namespace

int32_t sqli_xa_parse_info(const char *info, sqli_xa_info *out)
{
    *out = sqli_xa_info{};
    if (info == nullptr)
        return XA_OK;
    const std::string_view text(info, strnlen(info, examined_max));
    bool keyword = false;
    for (size_t i = 0; i < text.size();) {
        if (keyword_at(text, i, "DB=")) {
            i += 3;
            take_value(text, &i, "@", out->db);
            if (i < text.size() && text[i] == '@') {
                // The at sign stays as the server name's first character.
                out->server[0] = '@';
                ++i;
                take_value(text, &i, "", out->server + 1);
                if (out->server[1] == '\0')
                    return XAER_RMERR;
            }
        } else if (keyword_at(text, i, "RM=")) {
            i += 3;
            out->server[0] = '@';
            take_value(text, &i, "", out->server + 1);
        } else if (keyword_at(text, i, "CON=")) {
            i += 4;
            take_value(text, &i, "", out->con);
        } else if (keyword_at(text, i, "USER=")) {
            i += 5;
            take_value(text, &i, "", out->user);
        } else if (keyword_at(text, i, "PASSWD=")) {
            i += 7;
            take_value(text, &i, "", out->passwd);
            out->has_passwd = true;
        } else {
            ++i;
            continue;
        }
        keyword = true;
    }
    if (keyword) {
        out->parsed = true;
        return XA_OK;
    }
    // No keyword: the database name up to an at sign, the server name from it on.
    size_t at = 0;
    take_value(text, &at, "@", out->db);
    if (at < text.size() && text[at] == '@') {
        out->parsed = true;
        out->server[0] = '@';
        ++at;
        take_value(text, &at, "", out->server + 1);
        if (out->server[1] == '\0')
            return XAER_RMERR;
    }
    return XA_OK;
}

void sqli_xa_info_wipe(sqli_xa_info *info)
{
    volatile char *p = info->passwd;
    for (size_t i = 0; i < sizeof info->passwd; ++i)
        p[i] = '\0';
}
