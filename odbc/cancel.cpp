// SQLCancel and the request word it reads: which request of a connection is on the wire,
// so that a cancel from another thread interrupts that request and never the next one.
#include "params.h"
#include "session.h"
#include "stmt.h"

#include <atomic>
#include <thread>

namespace {

std::atomic_ref<uint32_t> word_of(cli_dbc *dbc) { return std::atomic_ref<uint32_t>(dbc->req_word); }
std::atomic_ref<int32_t> sending_of(cli_dbc *dbc) { return std::atomic_ref<int32_t>(dbc->cancels_sending); }

bool lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

} // namespace

void cli_busy_begin(cli_dbc *dbc)
{
    // An interrupt being sent now belongs to the request before: it reaches the server
    // ahead of this request's bytes, while nothing runs there.
    while (sending_of(dbc).load() != 0)
        std::this_thread::yield();
    const uint32_t w = word_of(dbc).load(std::memory_order_relaxed);
    word_of(dbc).store((((w >> 2) + 1) << 2) | 1u);
    dbc->busy = 1;
}

void cli_busy_end(cli_dbc *dbc)
{
    // The request's number stays; the busy and interrupted bits go.
    const uint32_t w = word_of(dbc).load(std::memory_order_relaxed);
    if ((w & 3u) != 0)
        word_of(dbc).store(w & ~3u);
    dbc->busy = 0;
}

uint32_t cli_request_word(cli_dbc *dbc) { return word_of(dbc).load(); }

int32_t cli_cancel_request(cli_dbc *dbc, uint32_t w)
{
    if ((w & 1u) == 0)
        return 0;
    // One interrupt a request: a second urgent byte before the server has read the first
    // would push the first into the session's bytes.
    if ((w & 2u) != 0)
        return 1;
    sending_of(dbc).fetch_add(1);
    int32_t sent = 0;
    // Still the same request on the wire, and this cancel the one that interrupts it: the
    // request cannot end and be followed by another before the interrupt has gone out.
    uint32_t expected = w;
    if (word_of(dbc).compare_exchange_strong(expected, w | 2u)) {
        int32_t own = 0;
        sent = cli_session_cancel(dbc, &own) == CLI_OK ? 1 : -1;
    } else if ((expected & ~2u) == w) {
        sent = 1;
    }
    sending_of(dbc).fetch_sub(1);
    return sent;
}

// Cancels the statement's work: a request on the wire is interrupted (the waiting call
// then fails with the server's error); otherwise, under ODBC 2 behaviour with a cursor
// open, or while data at execution is awaited, the statement is closed with warning 11010.
// Takes no lock while a request is on the wire; the closing path waits for the statement's
// own lock.  0, 1 with 11010, -1 with the interrupt's failure, -2 for an invalid handle.
CLI_API SQLRETURN SQLCancel(SQLHSTMT handle)
{
    if (handle == nullptr || cli_registry_has(handle) == 0)
        return CLI_BADHANDLE;
    auto *stmt = static_cast<cli_stmt *>(handle);
    if (cli_magic(&stmt->h) != CLI_MAGIC || stmt->h.type != CLI_STMT)
        return CLI_BADHANDLE;
    cli_dbc *dbc = stmt->dbc;
    int32_t warn = 0;
    if (dbc != nullptr) {
        const int32_t sent = cli_cancel_request(dbc, cli_request_word(dbc));
        if (sent == 1)
            return CLI_OK;
        if (sent < 0)
            return CLI_ERROR;
    }
    // No request on the wire: the statement's own work, under its lock (a call on it from
    // another thread finishes first).
    if (!lock_taken(stmt->h.lock))
        return CLI_ERROR;
    SQLRETURN rc = CLI_OK;
    const int32_t state = stmt->h.state;
    if (state == 0 || cli_magic(&stmt->h) != CLI_MAGIC) {
        plat_mutex_release(stmt->h.lock);
        return CLI_BADHANDLE;
    }
    cli_diag_clear(&stmt->h);
    if (state >= CLI_STMT_EXECUTED && state <= CLI_STMT_EXT_FETCHED && cli_is_odbc3(&stmt->h) == 0) {
        rc = cli_stmt_free(stmt, SQL_CLOSE, &warn);
        if (rc == CLI_OK)
            rc = cli_post_error(&stmt->h, CLI_E_CANCEL_CLOSED, &warn);
    } else if (state >= CLI_STMT_NEED_DATA) {
        cli_param_data_cancel(stmt);
        stmt->h.state = stmt->prepared != 0 ? (stmt->expects_result != 0 ? CLI_STMT_PREPARED_RESULT
                                                                           : CLI_STMT_PREPARED_NO_RESULT)
                                            : CLI_STMT_ALLOCATED;
        rc = cli_post_error(&stmt->h, CLI_E_CANCEL_CLOSED, &warn);
    }
    if (rc == CLI_OK && warn != 0)
        rc = CLI_INFO;
    plat_mutex_release(stmt->h.lock);
    return rc;
}
