// CLOSE and FREE, the CLOSE exchange they share, and the local end of a cursor the server
// has freed by itself.
#include "sqlrt/sqli_stmt_table.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_put.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_xa.h"

#include <cstring>

namespace {

// Ends cursors and statements, for the program's CLOSE and FREE as well as for a cursor the server
// has already let go. The exported entry points find the control block and pass to
// sqli_curs_close_x or sqli_curs_free_x, which check the block, choose between a local end and an
// exchange, and settle flags and table entry afterwards. Both reach the server's close through
// sqli_curs_shut, whose *gone tells them that the block must not be touched again. Whatever they
// need regardless of that outcome is therefore read before the call. Results travel as the sqlcode
// kept in the sqlitcb.
enum : int32_t { E_NOBLOCK = -404, E_NOTOPEN = -259, E_KEEP_ENTRY = -258 };

int32_t close_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

// A type of 0 or an id of -1 means the server holds no statement to name; sqli_curs_shut then
// skips its exchange and resets local state alone.
bool close_has_id(const _vlm_cursor *b) { return b->_SQCstmttype != 0 && b->_SQCsqlid != -1; }

// The server closed the cursor after its last row, under open-fetch-close.
bool close_server_closed(const _vlm_cursor *b, sqlitcb *s)
{
    return sqli_optofc(b, s) && (b->_SQCflags & SQC_SCROLL) == 0 && (b->_SQCflags & SQC_SERVER_CLOSED) != 0;
}

// Zeroes the row count so that one left by an earlier statement is not taken for this one's.
void close_begin(sqlitcb *s)
{
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
}

} // namespace

// Takes a cursor and its linked statement out of the table without telling the server. Callers
// must treat the pointer as dead afterwards.
void sqli_curs_drop(_vlm_cursor *cursor, sqlitcb *s)
{
    if (cursor == nullptr)
        return;
    // The link is read first, because the cursor's memory may go when it is unlinked.
    _vlm_cursor *stmt = cursor->_SQCcursptr;
    sqli_rettype_drop(cursor);
    sqli_curs_unlink(cursor, s);
    if (stmt != nullptr)
        sqli_curs_unlink(stmt, s);
}

// Closes at the server, and with freeing nonzero also releases the statement. Requests are queued
// and go out in one exchange. An early return with *gone false, such as after a rejected batch of
// rows, leaves the block still marked open.
int32_t sqli_curs_shut(_vlm_cursor *cursor, int32_t freeing, sqlitcb *s, bool *gone)
{
    *gone = false;
    if (close_has_id(cursor)) {
        bool rows_sent = false;
        if (cursor->_SQCstmttype == SQC_STMT_INSERT) {
            close_begin(s);
            if (sqli_put_waiting(cursor) > 0) {
                // The rows still waiting go first, in a batch of their own.
                if (sqli_put_send(cursor, s) != 0)
                    return sqli_sqlcode(s);
                if (!sqli_exchange(cursor, s)) {
                    *gone = true;
                    return sqli_sqlcode(s);
                }
                // The server refused the rows: no CLOSE is queued, and the caller sees the error
                // of the rows rather than of the close.
                if (sqli_sqlcode(s) < 0)
                    return sqli_sqlcode(s);
                rows_sent = true;
            }
        }
        bool release_only = false;
        if (close_server_closed(cursor, s)) {
            if (freeing == 0)
                cursor->_SQCflags &= ~SQC_OPEN;
            if ((cursor->_SQCflags & SQC_AUTOFREED) != 0) {
                sqli_curs_drop(cursor, s);
                *gone = true;
                return sqli_sqlcode(s);
            }
            if (freeing == 0)
                return sqli_sqlcode(s);
            // A FREE still has to give back the statement, although its cursor is closed: CLOSE is
            // skipped and the release below remains.
            release_only = true;
        }
        if (!release_only) {
            if (_sqs_(0, s) != 0)
                return sqli_sqlcode(s);
            // The statement is still the server's current one after the rows' batch.
            if (!rows_sent)
                _sqs_id(cursor->_SQCsqlid, s);
            _sqs_close(s);
            if ((cursor->_SQCflags & SQC_AUTOFREED) != 0) {
                // An auto-freed statement goes with its close, so no release may follow. *gone is
                // set on either outcome, since a failed exchange also ends the use of the block.
                if (sqli_exchange_deferrable(cursor, s))
                    sqli_curs_drop(cursor, s);
                *gone = true;
                return sqli_sqlcode(s);
            }
        }
        if (freeing != 0) {
            // With a linked statement no release is queued here; freeing the server's statement is
            // left to that other block.
            if (cursor->_SQCcursptr == nullptr) {
                _sqs_id(cursor->_SQCsqlid, s);
                _sqs_release(s);
            }
        } else {
            const sqli_connection *c = sqli_cur_conn(s);
            // In this mode a CLOSE also gives up the statement of a cursor declared over text. No
            // id is sent again, as the CLOSE queued just before concerns the same statement.
            if (c != nullptr && c->release_mode != 0 && (cursor->_SQCflags & SQC_DYNAMIC) == 0) {
                // The next OPEN prepares the text again.
                _sqs_release(s);
                sqli_stmt_clear(cursor, s);
            }
        }
        if (!sqli_exchange_deferrable(cursor, s)) {
            *gone = true;
            return sqli_sqlcode(s);
        }
    }
    cursor->_SQCflags &= ~(SQC_OPEN | SQC_RETTYPE_STATE);
    sqli_rettype_drop(cursor);
    return sqli_sqlcode(s);
}

int32_t sqli_curs_close_x(_vlm_cursor *cursor, sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    close_begin(s);
    if (cursor != nullptr && cursor->_SQCiscollstmt != 0) {
        // Closing a prepared collection statement is accepted and does nothing.
        if ((cursor->_SQCflags & SQC_PREPARED) != 0) {
            sqli_diag_record(s);
            return sqli_sqlcode(s);
        }
        return sqli_cl_close(cursor, s);
    }
    if (cursor == nullptr || (cursor->_SQCcommand == nullptr && (cursor->_SQCflags & SQC_DYNAMIC) == 0))
        return close_fail(E_NOBLOCK, s);
    const sqli_connection *c = sqli_cur_conn(s);
    // State 1 means an OPEN kept back until the first FETCH, so the cursor counts as open here
    // even when SQC_OPEN is clear. The error is raised on connections with warn2 set; elsewhere
    // closing twice goes on below.
    if (c != nullptr && c->warn2 != 0 && (cursor->_SQCflags & SQC_OPEN) == 0 && cursor->_SQCopen_state != 1)
        return close_fail(E_NOTOPEN, s);
    if (close_server_closed(cursor, s)) {
        // Nothing to tell the server: it closed the cursor after the last row.
        if (cursor->_SQCidesc != nullptr)
            sqli_idesc_free(cursor);
        else
            sqli_open_args_free(cursor);
        // The kept OPEN never reached the server, so resetting the state is enough to withdraw it.
        if (cursor->_SQCopen_state == 1) {
            cursor->_SQCopen_state = 0;
        } else {
            cursor->_SQCflags &= ~SQC_OPEN;
            cursor->_SQCopen_state = 0;
            if ((cursor->_SQCflags & SQC_AUTOFREED) != 0) {
                sqli_curs_drop(cursor, s);
            }
        }
        if (sqli_sqlcode(s) == 0)
            sqli_diag_record(s);
        return sqli_sqlcode(s);
    }
    cursor->_SQCopen_state = 0;
    // Both this mark and the statement link are taken now, because sqli_curs_shut may drop the
    // block that holds them.
    const bool autofreed = (cursor->_SQCflags & SQC_AUTOFREED) != 0;
    _vlm_cursor *stmt = cursor->_SQCcursptr;
    bool gone = false;
    sqli_curs_shut(cursor, 0, s, &gone);
    if (autofreed || gone) {
        // The block may be gone with its entry: only the status is left to report.
        if (sqli_sqlcode(s) == 0)
            sqli_diag_record(s);
        return sqli_sqlcode(s);
    }
    if (sqli_sqlcode(s) == 0) {
        sqli_diag_record(s);
        // The mark goes on cursor and statement alike: a later FREE that finds it together with
        // SQC_AUTOFREED sends no release.
        cursor->_SQCflags |= SQC_CLOSED;
        if (stmt != nullptr)
            stmt->_SQCflags |= SQC_CLOSED;
    }
    return sqli_sqlcode(s);
}

int32_t sqli_curs_free_x(_vlm_cursor *cursor, sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    close_begin(s);
    if (cursor != nullptr && cursor->_SQCiscollstmt != 0)
        return sqli_cl_free(cursor, s);
    if (cursor == nullptr)
        return close_fail(E_NOBLOCK, s);
    // Decisions below use the flags as they were on entry, since the shut changes them or removes
    // the block.
    const uint32_t f = cursor->_SQCflags;
    const bool open_autofree = (f & SQC_OPEN) != 0 && (f & SQC_AUTOFREED) != 0;
    bool gone = false;
    // A statement bound to a cursor is freed locally, without a request to the server.
    if ((f & SQC_BOUND) == 0) {
        if ((f & SQC_OPEN) != 0 && (cursor->_SQCcommand != nullptr || (f & SQC_DYNAMIC) != 0)) {
            if (open_autofree && close_server_closed(cursor, s)) {
                sqli_curs_drop(cursor, s);   // the server has freed it with its last row
                gone = true;
            } else {
                sqli_curs_shut(cursor, 1, s, &gone);
            }
        } else if ((f & SQC_OPEN) == 0 && close_has_id(cursor) && cursor->_SQCcursptr == nullptr &&
                   cursor->_SQCstmttype != SQLI_STMT_DATABASE &&
                   cursor->_SQCstmttype != SQLI_STMT_DATABASE_EXCL &&
                   !((f & SQC_AUTOFREED) != 0 && (f & SQC_CLOSED) != 0)) {
            // Not open but still known to the server: id and release go out with no CLOSE before
            // them.
            if (_sqs_(0, s) == 0) {
                _sqs_id(cursor->_SQCsqlid, s);
                _sqs_release(s);
                gone = !sqli_exchange_deferrable(cursor, s);
            }
        }
    }
    // Under XA a prepared statement of a branch stays in the table, marked freed in its
    // branch; one of no branch goes as it would outside XA.
    const bool in_branch = s->xa_mode != 0 && (f & SQC_PREPARED) != 0 &&
                           (f & (SQC_BRANCH | SQC_BRANCH_PREPARED)) != 0 && sqli_xa_branch_stmts(s);
    // An open auto-freed cursor was dealt with above, and a lost block cannot be unlinked. A
    // branch's statement stays for its XA branch, and sqlcode -258 also keeps the entry.
    if (!open_autofree && !gone && !in_branch && sqli_sqlcode(s) != E_KEEP_ENTRY) {
        sqli_rettype_drop(cursor);
        cursor->_SQCflags &= ~SQC_RETTYPE_STATE;
        // A block of the program's own keeps its memory: it is left undeclared and unprepared.
        const bool in_table = sqli_curs_entry_of(cursor, s) != nullptr;
        sqli_curs_unlink(cursor, s);
        if (!in_table)
            cursor->_SQCflags &= ~(SQC_DECLARED | SQC_OPEN | SQC_DYNAMIC);
    }
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    // The name can still be read here because in_branch kept the entry from being unlinked above.
    if (in_branch && !gone)
        sqli_stmt_mark_freed(cursor->_SQCname, s);
    return sqli_sqlcode(s);
}

extern "C" {

// The version argument is ignored. Without a control block there is nowhere to record an error, so
// a bare -1 comes back.
VLM_API int32_t sqli_curs_close_tcb(int32_t, _vlm_cursor *cursor, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    return s != nullptr ? sqli_curs_close_x(cursor, s) : -1;
}

VLM_API int32_t sqli_curs_close(int32_t version, _vlm_cursor *cursor)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_curs_close_tcb(version, cursor, t) : -1;
}

VLM_API int32_t sqli_curs_free_tcb(int32_t, _vlm_cursor *cursor, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    return s != nullptr ? sqli_curs_free_x(cursor, s) : -1;
}

VLM_API int32_t sqli_curs_free(int32_t version, _vlm_cursor *cursor)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_curs_free_tcb(version, cursor, t) : -1;
}

} // extern "C"
