// The connection services used around connecting: the server list of the connection's server,
// the server's family, attributes set before the connection existed, the ODBC-types-only
// setting, and the shutdown of the transport when the driver is unloaded.
#include "proto/proto.h"
#include "wide_text.h"

#include "core/cfg_getenv.h"
#include "net/asf.h"
#include "net/srv_candidate.h"

#include <cstdlib>
#include <cstring>
#include <string>

// Connection-level services that talk to the transport through ASF calls or adjust the connection
// record. Each ASF user fills a fresh call block and a request, makes the call, and on failure
// most of them turn the call block's code and text into a posted server error. The server list
// needs no association, while the family query runs on the connection's own. Attributes queued
// earlier reach the connection only through this setter pointer, so it must be set before
// cli_apply_pending_attrs can drain the queue.
cli_dbc_attr_setter cli_dbc_set_attr = nullptr;

namespace {

asf_callctl call_block(asf_assoc *assoc)
{
    asf_callctl call{};
    call.flags = ASF_CALL_SYNC;
    call.timeout = -1;
    call.ascid = assoc;
    return call;
}

SQLRETURN post_call(cli_handle *h, const asf_callctl &call, int32_t *warn)
{
    // A call can fail without leaving a negative code; CLI_SRV_PROTOCOL (-408) then stands in, so
    // a failure is not posted with a zero or positive number.
    const int32_t code = call.asfcode < 0 ? call.asfcode : CLI_SRV_PROTOCOL;
    return cli_post_server_error(h, code, call.errstr[0] != '\0' ? call.errstr : nullptr, warn);
}

} // namespace

std::string cli_server_entry_text(const char *address_text)
{
    // The address of a candidate is "host|service|transport".
    const std::string address = address_text != nullptr ? address_text : "";
    const size_t bar = address.find('|');
    // With no bar, find gives npos and substr takes the whole text as the host.
    std::string out = "//" + address.substr(0, bar);
    if (bar != std::string::npos) {
        const size_t bar2 = address.find('|', bar + 1);
        // For "db1|sqlexec|tcp" the bars are at 3 and 11, so 7 characters from position 4 give
        // "sqlexec" and the entry becomes "//db1/sqlexec:".
        const std::string service =
            address.substr(bar + 1, bar2 == std::string::npos ? std::string::npos : bar2 - bar - 1);
        if (!service.empty() && service[0] != '/')
            out += '/';
        out += service;
    }
    return out + ":";
}

SQLRETURN cli_build_server_list(cli_dbc *dbc, char **out, int32_t *warn)
{
    *out = nullptr;
    std::string server;
#if defined(CLI_WIDE)
    if (!cli_utf16_to_utf8(dbc->settings.server, SQL_NTS, server))
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
#else
    server = reinterpret_cast<const char *>(dbc->settings.server);
#endif
    // The request below carries no server name, so the setting has to be in place before the call.
    if (cfg_setenv("VELMORTASERVER", server.c_str()) != 0)
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    asf_callctl call = call_block(nullptr);
    asf_request req;
    asf_request_init(ASF_SRVLIST, &req);
    req.u.srvlist.address.kind = 7;
    if (ASF_Call(&call, &req) != 0)
        return post_call(&dbc->h, call, warn);
    // A null list is treated like an empty one: the caller then gets an empty string, not a null
    // pointer.
    srv_candidate_list *list = req.u.srvlist.list;
    std::string text;
    for (int32_t i = 0; list != nullptr && i < list->count; ++i)
        text += cli_server_entry_text(list->slots[i].address);
    asf_srvlist_free(list);
    if (!text.empty())
        text.pop_back();   // the last ":" becomes the end of the text
    *out = strdup(text.c_str());
    if (*out == nullptr)
        return cli_post_server_error(&dbc->h, CLI_SRV_NO_MEMORY, nullptr, warn);
    return CLI_OK;
}

SQLRETURN cli_query_server_kind(cli_dbc *dbc, int32_t *warn)
{
    asf_callctl call = call_block(dbc->assoc);
    asf_request req;
    asf_request_init(ASF_CONTROL, &req);
    void *answer = nullptr;
    req.u.control.option = 7;
    req.u.control.value = &answer;
    if (ASF_Call(&call, &req) == -1)
        return post_call(&dbc->h, call, warn);
    auto *const *slot = static_cast<srv_candidate *const *>(answer);
    const srv_candidate *cand = slot != nullptr ? *slot : nullptr;
    // One byte longer than the field and zeroed, so the copy is terminated even when the family
    // fills its field. Without a candidate it stays empty, which counts as another family.
    char family[sizeof cand->family + 1] = {};
    if (cand != nullptr)
        std::memcpy(family, cand->family, sizeof cand->family);
    dbc->other_family = std::strcmp(family, "vz") != 0 ? 1 : 0;
    return CLI_OK;
}

SQLRETURN cli_apply_pending_attrs(cli_dbc *dbc, int32_t *warn)
{
    // Without the attribute worker the pairs stay queued for it.
    if (cli_dbc_set_attr == nullptr)
        return CLI_OK;
    SQLRETURN last = CLI_OK;
    cli_pending_attr *p = dbc->pending;
    // The queue is detached first, so the setter cannot meet nodes this loop is about to free.
    dbc->pending = nullptr;
    while (p != nullptr) {
        cli_pending_attr *next = p->next;
        // A failing attribute does not stop the rest; the last result other than CLI_OK is
        // returned.
        const SQLRETURN rc = cli_dbc_set_attr(dbc, p->attribute, p->value, 4, warn);
        if (rc != CLI_OK)
            last = rc;
        std::free(p);
        p = next;
    }
    return last;
}

void cli_apply_odbc_types_only(cli_dbc *dbc)
{
    // When on, the character type replaces whatever was set; when off, only an unset (zero) type
    // gets the binary default.
    const bool on = dbc->settings.odbc_types_only > 0;
    dbc->odbc_types_only_on = on ? 1 : 0;
    if (on)
        dbc->udt_fetch_type = SQL_C_CHAR;
    else if (dbc->udt_fetch_type == 0)
        dbc->udt_fetch_type = SQL_C_BINARY;
}

void cli_transport_shutdown()
{
    asf_callctl call = call_block(nullptr);
    asf_request req;
    asf_request_init(ASF_SHUTDOWN, &req);
    ASF_Call(&call, &req);
}
