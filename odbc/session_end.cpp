// The end of a server session: SQLDisconnect, the session close (commit of a driver-begun
// transaction under autocommit, the statements dropped, SQ_EXIT, the association closed
// or released), the interrupt of a running request, and the association services these use.
#include "session.h"
#include "lo_fns.h"

#include "proto/proto.h"
#include "xlat/xlat.h"
#include "xa_conn.h"

#include "core/tcb.h"
#include "net/asf.h"

#include <cstdlib>
#include <cstring>
#include <vector>


namespace {

constexpr int32_t abort_at_once = 0x8000;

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
    const int32_t code = call.asfcode < 0 ? call.asfcode : CLI_SRV_PROTOCOL;
    return cli_post_server_error(h, code, call.errstr[0] != '\0' ? call.errstr : nullptr, warn);
}

void settings_clear(cli_dbc *dbc)
{
    for (char *&t : dbc->settings.env_texts) {
        std::free(t);
        t = nullptr;
    }
    volatile unsigned char *p = reinterpret_cast<volatile unsigned char *>(&dbc->settings);
    for (size_t i = 0; i < sizeof dbc->settings; ++i)
        p[i] = 0;
}

} // namespace

SQLRETURN cli_assoc_close(cli_dbc *dbc, int32_t *warn)
{
    asf_callctl call = call_block(dbc->assoc);
    asf_request req;
    asf_request_init(ASF_ASSOCRELEASE, &req);
    if (ASF_Call(&call, &req) == 0) {
        dbc->assoc = nullptr;
        return CLI_OK;
    }
    return cli_assoc_release(dbc, warn);
}

SQLRETURN cli_assoc_release(cli_dbc *dbc, int32_t *warn)
{
    asf_callctl call = call_block(dbc->assoc);
    asf_request req;
    asf_request_init(ASF_ASSOCABORT, &req);
    req.u.abort.close_flags = abort_at_once;
    if (ASF_Call(&call, &req) != 0)
        return post_call(&dbc->h, call, warn);
    dbc->assoc = nullptr;
    return CLI_OK;
}

SQLRETURN cli_session_cancel(cli_dbc *dbc, int32_t *warn)
{
    asf_callctl call = call_block(dbc->assoc);
    asf_request req;
    asf_request_init(ASF_INTERRUPT, &req);
    req.u.interrupt.word = 0;
    const int32_t rc = ASF_Call(&call, &req);
    if (rc == -1)
        return post_call(&dbc->h, call, warn);
    return static_cast<SQLRETURN>(rc);
}

SQLRETURN cli_stmts_drop(cli_dbc *dbc, int32_t closing, int32_t *warn)
{
    // The statements are listed first: dropping one may drop another that it started (the
    // secondary statement of a large object's read), which the hook then leaves alone.
    std::vector<cli_stmt *> stmts;
    for (cli_handle *h = dbc->h.first_child; h != nullptr; h = h->next_sibling)
        if (h->type == CLI_STMT)
            stmts.push_back(reinterpret_cast<cli_stmt *>(h));
    for (cli_stmt *stmt : stmts) {
        if (cli_stmt_drop == nullptr || stmt->h.parent != &dbc->h)
            continue;
        if (closing != 0)
            stmt->internal_call = 1;
        if (const SQLRETURN rc = cli_stmt_drop(stmt, warn); rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    return CLI_OK;
}

SQLRETURN cli_session_close(cli_dbc *dbc, int32_t no_exit, int32_t keep, int32_t *warn)
{
    // A transaction the driver began under autocommit is committed first.  The session's
    // own association serves a global transaction as well.
    if (dbc->global_tx == 0 && no_exit == 0 && dbc->enlisted == 0 && dbc->tx_open != 0 &&
        dbc->autocommit == SQL_AUTOCOMMIT_ON && dbc->msgbuf != nullptr &&
        cli_tx_commit(dbc, nullptr, warn) != CLI_OK)
        return CLI_ERROR;
    if (keep == 0) {
        if (const SQLRETURN rc = cli_stmts_drop(dbc, no_exit, warn); rc != CLI_OK)
            return rc;
    }
    // SQ_EXIT goes unless the receive side has failed (a buffer that has received nothing
    // yet is whole).
    cli_msgbuf *buf = dbc->msgbuf;
    if (no_exit == 0 && buf != nullptr && buf->io_rbroken == 0) {
        sqli_putshort(SQ_EXIT, buf);
        if (cli_msg_send(&dbc->h, dbc, buf, warn) != CLI_OK)
            return CLI_ERROR;
        (void)sqli_getshort(buf);
    }
    if (dbc->assoc != nullptr && cli_assoc_close(dbc, warn) != CLI_OK)
        return CLI_ERROR;
    const SQLRETURN rc = cli_xlat_unload(dbc, warn);
    cli_routine_cache_drop(dbc);
    cli_conninfo_free(dbc);
    if (dbc->conninfo != nullptr)
        dbc->conninfo->rt.iobuf = nullptr;
    cli_free(dbc->msgbuf);
    dbc->msgbuf = nullptr;
    cli_busy_end(dbc);
    set_forkflag(0);
    if (keep == 0) {
        cli_set_state(&dbc->h, CLI_DBC_ALLOCATED);
        dbc->tx_open = 0;
    }
    return rc;
}

SQLRETURN cli_dbc_disconnect(cli_dbc *dbc, int32_t *warn)
{
    cli_diag_clear(&dbc->h);
    if (cli_check_state(&dbc->h, CLI_DBC_CONNECTED, warn) != CLI_OK)
        return CLI_ERROR;
    const SQLRETURN rc = cli_session_close(dbc, 0, 0, warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        return rc;
    settings_clear(dbc);
    std::memset(dbc->translate_lib, 0, sizeof dbc->translate_lib);
    dbc->translate_option = 0;
    std::free(dbc->out_connstr);
    dbc->out_connstr = nullptr;
    return rc;
}

CLI_API SQLRETURN SQLDisconnect(SQLHDBC handle)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_DBC, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *dbc = static_cast<cli_dbc *>(handle);
    cli_diag_clear(&dbc->h);
    if (dbc->tx_open != 0 && dbc->autocommit == SQL_AUTOCOMMIT_OFF) {
        rc = cli_post_error(&dbc->h, CLI_E_TX_OPEN, &warn);
        return cli_api_exit(&dbc->h, rc, warn);
    }
    // An enlisted connection is ended by its coordinator's transaction.
    if (dbc->enlisted != 0 && (dbc->enlist_state == 3 || dbc->enlist_state == 2)) {
        dbc->enlist_state = dbc->enlist_state == 3 ? 4 : 11;
        return cli_api_exit(&dbc->h, CLI_OK, warn);
    }
    dbc->catalog_set = 0;
    rc = cli_dbc_disconnect(dbc, &warn);
    // Outside a transaction the session's end ends its enlistment too.
    if (rc == CLI_OK || rc == CLI_INFO)
        cli_dtc_forget(dbc);
    return cli_api_exit(&dbc->h, rc, warn);
}
