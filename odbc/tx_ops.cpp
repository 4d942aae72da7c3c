// The connection's transactions: SQ_BEGIN, SQ_CMMTWORK and SQ_RBWORK with the driver's
// view of whether a transaction is open, the autocommit emulation around statements and
// its probe after connecting, the cursors closed at the end of a transaction, and the
// server information request.
#include "session.h"

#include "proto/proto.h"
#include "xlat/xlat.h"

#include <cstring>
#include <string>

namespace {

constexpr int32_t info_server_text = 1;

// A statement in state 5, 6 or 7 counts as having an open cursor. The closing at the end of a
// transaction and the autocommit check share this test, so both see the same set of cursors.
bool cursor_state(int32_t state) { return state == 5 || state == 6 || state == 7; }

// The connection's children need not all be statements, so callers must handle the null result.
// The cast relies on the handle being the first member of cli_stmt.
cli_stmt *stmt_of(cli_handle *h) { return h->type == CLI_STMT ? reinterpret_cast<cli_stmt *>(h) : nullptr; }

bool preserve_cursors(const cli_dbc *dbc) { return dbc->settings.cursor_behavior == 2; }

} // namespace

// The stmt may be null, in which case diagnostics go to the connection's handle. The transaction
// is marked open only after the reply succeeds, so a failed begin leaves tx_open as it was.
SQLRETURN cli_tx_begin(cli_dbc *dbc, cli_stmt *stmt, int32_t *warn)
{
    sqli_putshort(SQ_BEGIN, dbc->msgbuf);
    cli_handle *h = stmt != nullptr ? &stmt->h : &dbc->h;
    const int32_t no_send = stmt != nullptr ? stmt->optimize_message : 0;
    const SQLRETURN rc = cli_read_reply(h, dbc, stmt, dbc->msgbuf, no_send, warn);
    if (rc == CLI_OK || rc == CLI_INFO) {
        dbc->tx_open = 1;
        cli_set_state(&dbc->h, CLI_DBC_TX_BEGUN);
    }
    return rc;
}

// Unlike cli_tx_rollback, this sends its request without looking at tx_open. A failed commit
// returns before any state changes, so the driver still regards the transaction as open and a
// rollback can follow.
SQLRETURN cli_tx_commit(cli_dbc *dbc, cli_stmt *stmt, int32_t *warn)
{
    sqli_putshort(SQ_CMMTWORK, dbc->msgbuf);
    cli_handle *h = stmt != nullptr ? &stmt->h : &dbc->h;
    const SQLRETURN rc = cli_read_reply(h, dbc, stmt, dbc->msgbuf, 0, warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        return rc;
    cli_set_state(&dbc->h, CLI_DBC_TX_ENDED);
    dbc->tx_open = 0;
    if (!preserve_cursors(dbc))
        return cli_close_cursors_after_tx(dbc, warn);
    return rc;
}

SQLRETURN cli_tx_rollback(cli_dbc *dbc, int32_t *warn)
{
    // With no transaction open nothing is sent, so callers may roll back unconditionally.
    if (dbc->tx_open == 0)
        return CLI_OK;
    sqli_putshort(SQ_RBWORK, dbc->msgbuf);
    sqli_putshort(0, dbc->msgbuf);
    const SQLRETURN rc = cli_read_reply(&dbc->h, dbc, nullptr, dbc->msgbuf, 0, warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        return CLI_ERROR;
    dbc->tx_open = 0;
    cli_set_state(&dbc->h, CLI_DBC_TX_ENDED);
    if (!preserve_cursors(dbc))
        return cli_close_cursors_after_tx(dbc, warn);
    return rc;
}

// Walks the connection's statements and closes those with an open cursor. The result of each close
// is dropped, so one failure does not keep the rest from being handled.
SQLRETURN cli_close_cursors_after_tx(cli_dbc *dbc, int32_t *warn)
{
    for (cli_handle *h = dbc->h.first_child; h != nullptr; h = h->next_sibling) {
        cli_stmt *stmt = stmt_of(h);
        if (stmt == nullptr || !cursor_state(cli_get_state(h)))
            continue;
        if (cli_stmt_close_by_state != nullptr)
            (void)cli_stmt_close_by_state(stmt, 0, warn);
        // Set even if the close failed or no close function is present, so the statement still
        // shows that the transaction's end took its cursor.
        stmt->closed_by_tx = 1;
    }
    return CLI_OK;
}

int32_t cli_other_cursor_open(cli_dbc *dbc, cli_stmt *stmt)
{
    for (cli_handle *h = dbc->h.first_child; h != nullptr; h = h->next_sibling) {
        cli_stmt *other = stmt_of(h);
        if (other != nullptr && other != stmt && cursor_state(cli_get_state(h)))
            return 1;
    }
    return 0;
}

// Covers every statement whatever its state, and stops at the first failure, leaving later ones
// untouched.
SQLRETURN cli_stmts_close(cli_dbc *dbc, int32_t force, int32_t *warn)
{
    if (cli_stmt_close_by_state == nullptr)
        return CLI_OK;
    for (cli_handle *h = dbc->h.first_child; h != nullptr; h = h->next_sibling) {
        cli_stmt *stmt = stmt_of(h);
        if (stmt == nullptr)
            continue;
        if (const SQLRETURN rc = cli_stmt_close_by_state(stmt, force, warn); rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    return CLI_OK;
}

SQLRETURN cli_autocommit_begin(cli_dbc *dbc, cli_stmt *stmt, int32_t *warn)
{
    if (dbc->global_tx != 0 || dbc->enlisted != 0 || dbc->db_has_transactions == 0 || dbc->tx_open != 0)
        return CLI_OK;
    // The server opens the transaction by itself here, so no SQ_BEGIN is sent. Setting the flag is
    // what lets cli_autocommit_end commit afterwards.
    if (dbc->db_implicit_transactions != 0) {
        dbc->tx_open = 1;
        return CLI_OK;
    }
    // Optimised autocommit leaves each statement's commit to the server.
    if (dbc->settings.optimize_autocommit != 0 && dbc->autocommit == SQL_AUTOCOMMIT_ON)
        return CLI_OK;
    // Reached in manual-commit mode too: cli_autocommit_end then returns early and the transaction
    // stays open for the application.
    return cli_tx_begin(dbc, stmt, warn);
}

SQLRETURN cli_autocommit_end(cli_stmt *stmt, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    if (dbc->global_tx != 0 || dbc->tx_open == 0 || dbc->enlisted != 0 || dbc->autocommit != SQL_AUTOCOMMIT_ON)
        return CLI_OK;
    // BEGIN WORK of the application's own keeps its transaction open.
    if (stmt->kind == CLI_KIND_BEGIN_WORK)
        return CLI_OK;
    // A commit would close the other statement's cursor.
    if (dbc->settings.optimize_autocommit != 0 && cli_other_cursor_open(dbc, stmt) != 0)
        return CLI_OK;
    return cli_tx_commit(dbc, stmt, warn);
}

// Runs an empty transaction, begin then commit, and reports nothing to the caller. It calls
// cli_tx_begin directly because cli_autocommit_begin would skip the begin under optimised
// autocommit.
void cli_autocommit_probe(cli_dbc *dbc)
{
    if (dbc->settings.optimize_autocommit == 0 || dbc->db_has_transactions == 0 ||
        dbc->db_implicit_transactions != 0 || dbc->tx_open != 0)
        return;
    int32_t warn = 0;
    const SQLRETURN rc = cli_tx_begin(dbc, nullptr, &warn);
    if (rc == CLI_OK || rc == CLI_INFO)
        (void)cli_tx_commit(dbc, nullptr, &warn);
}

SQLRETURN cli_info_request(cli_dbc *dbc, int32_t *warn)
{
    // Checked before anything is written, so a refusal leaves no partial request in the buffer.
    if (dbc->server_version == 500)
        return cli_post_error(&dbc->h, CLI_E_NO_INFO_REQUEST, warn);
    cli_msgbuf *buf = dbc->msgbuf;
    sqli_putshort(SQ_INFO, buf);
    sqli_putshort(info_server_text, buf);
    sqli_putshort(0, buf);
    sqli_putshort(0, buf);
    return cli_read_reply(&dbc->h, dbc, nullptr, buf, 0, warn);
}

// Runs the text on a temporary statement that is dropped before returning; its diagnostics end up
// on h.
SQLRETURN cli_exec_immediate(cli_handle *h, cli_dbc *dbc, const char *text, int32_t *warn)
{
    SQLHANDLE out = nullptr;
    if (const SQLRETURN rc = cli_stmt_alloc(dbc, &out, warn); rc != CLI_OK) {
        // Allocation errors are on the connection, so they need moving only when the caller passed
        // another handle.
        if (h != &dbc->h)
            cli_diag_move(h, &dbc->h);
        return rc;
    }
    auto *stmt = static_cast<cli_stmt *>(out);
    stmt->internal_call = 1;
    cli_msgbuf *buf = dbc->msgbuf;
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    SQLRETURN rc = CLI_OK;
    sqli_putshort(SQ_COMMAND, buf);
    sqli_putshort(0, buf);
    if (dbc->own_locale != 0) {
        if (sqli_putstring(text, static_cast<size_t>(length), buf) != 0)
            rc = cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
    } else {
        // The driver's own texts are short: the data source's form fits four bytes a byte.
        std::string converted(static_cast<size_t>(length) * 4 + 4, '\0');
        int32_t in = length;
        // Holds the buffer's capacity going in and the converted length coming out: a 10-byte text
        // gets 10 * 4 + 4 = 44 bytes.
        int32_t produced = static_cast<int32_t>(converted.size());
        const int32_t conv = cli_narrow_to_dsn(dbc, text, &in, converted.data(), &produced);
        if (conv != 0)
            rc = cli_post_server_error(&stmt->h, conv, nullptr, warn);
        else if (sqli_putstring(converted.data(), static_cast<size_t>(produced), buf) != 0)
            rc = cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
    }
    if (rc == CLI_OK) {
        sqli_putshort(SQ_NDESCRIBE, buf);
        sqli_putshort(SQ_EXECUTE, buf);
        sqli_putshort(SQ_RELEASE, buf);
        rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
        // SQ_RELEASE went out with the execute, so the id must not be used again by the commit or
        // the free below.
        stmt->stmt_id = -1;
        if (rc == CLI_OK || rc == CLI_INFO)
            rc = cli_autocommit_end(stmt, warn);
    } else {
        // SQ_COMMAND is already in the buffer and would otherwise precede the connection's next
        // request.
        cli_msg_discard(stmt, warn);
    }
    // Must come before the free, which takes the statement and its diagnostics with it.
    cli_diag_move(h, &stmt->h);
    int32_t ignored = 0;
    (void)cli_stmt_free(stmt, SQL_DROP, &ignored);
    return rc;
}
