// Data at execution: SQLParamData names each parameter whose value the application gives
// late, SQLPutData takes that value in pieces (long and character values into the
// parameter's spool file, short values into its record's work area), and once a row has all
// its values the row is executed (or put into the insert cursor, or its cursor opened), and
// the next row of a parameter array begins.
#include "conv/conv.h"
#include "params.h"
#include "session.h"

#include "platform/crt.h"

#include "proto/proto.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include <cstdlib>
#include <cstring>

namespace {

// CLI_INFO carries on like CLI_OK, so a warning does not break off the sequence.
bool pd_good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

// An abandoned mutex is owned by the waiter too, so the caller must release it after either
// result.
bool pd_lock(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// Short values put for the row are forgotten once the row has gone.
void pd_forget_values(cli_stmt *stmt)
{
    cli_desc *apd = stmt->cur_apd;
    // Records are indexed by marker number, and the loop covers the full capacity, record 0
    // included, rather than stopping at the marker count.
    for (int32_t i = 0; i < apd->capacity; ++i)
        apd->recs[i].value_in_rec = 0;
}

// Long and character values go to a spool file; smart large objects too.
bool pd_spooled(const cli_descrec &ipd)
{
    const cli_sqltype *e = ipd.type_entry;
    // Without a type entry the value counts as short and goes to the work area.
    return e != nullptr && (e->char_data != 0 || e->long_data != 0 || e->ext_id == 10 || e->ext_id == 11);
}

// The type of the server statement the sequence executes.
int32_t pd_server_type(const cli_stmt *stmt)
{
    // A negative stmt_type gives way to the kind found in the translated SQL text.
    return stmt->stmt_type >= 0 ? stmt->stmt_type : stmt->sql.xl.kind;
}

bool pd_char_ctype(int16_t c) { return c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY; }

// The end of the sequence, also after a failure.
void pd_end(cli_stmt *stmt)
{
    // Index 0 means that no sequence runs: pd_param_data's loop stops on it and pd_put_data
    // refuses it.
    stmt->dae_index = 0;
    // The row number tells whether the array was advanced, so this test and the processed count
    // below must come before the reset to 1.
    if (stmt->current_param_row > 1)
        cli_bind_restore(stmt->cur_apd, &stmt->ipd, stmt->markers);
    if (SQLULEN *processed = stmt->ipd.rows_processed_ptr; processed != nullptr)
        *processed = static_cast<SQLULEN>(stmt->current_param_row);
    stmt->current_param_row = 1;
    pd_forget_values(stmt);
}

// The state after a failed sequence: nothing stays prepared after an immediate execution.
void pd_repair_state(cli_stmt *stmt)
{
    const int32_t s = stmt->h.state;
    if (s == CLI_STMT_EXECUTED && stmt->exec_immediate == 0) {
        stmt->h.state = CLI_STMT_PREPARED_NO_RESULT;
    } else if (s == CLI_STMT_EXECUTED || s >= CLI_STMT_NEED_DATA) {
        // An executed statement gets here only after an immediate execution, since the branch
        // above took the others. It therefore becomes merely allocated, while a prepared statement
        // that was still collecting values returns to its prepared state.
        if (stmt->exec_immediate != 0 || stmt->prepared == 0)
            stmt->h.state = CLI_STMT_ALLOCATED;
        else
            stmt->h.state = stmt->result_described != 0 ? CLI_STMT_PREPARED_RESULT : CLI_STMT_PREPARED_NO_RESULT;
    }
    if (stmt->h.state == CLI_STMT_ALLOCATED)
        stmt->exec_immediate = 0;
}

SQLRETURN pd_leave(SQLHSTMT handle, SQLRETURN rc, int32_t warn)
{
    // A handle rejected as bad is replaced by null, so that it is not used as a cli_handle.
    return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
}

// SQLParamData's work under the connection's lock.
SQLRETURN pd_param_data(cli_stmt *stmt, SQLPOINTER *value, int32_t *warn)
{
    cli_desc *apd = stmt->cur_apd;
    cli_desc &ipd = stmt->ipd;
    SQLRETURN rc = CLI_OK;
    // CAN_PUT means that the parameter named last has its data, so the index moves on. In the
    // NEED_DATA state the index already stands at the parameter to look at first.
    if (stmt->h.state == CLI_STMT_CAN_PUT) {
        ++stmt->dae_index;
        rc = cli_param_data_next(stmt, 1, warn);
    }
    // The loop passes over parameters that need no late value and crosses into later rows. With 2
    // markers and 2 rows, index 3 sends row 1 and cli_param_data_next sets the index back to 1;
    // after row 2 it stays at 3 and the loop ends.
    while (pd_good(rc) && stmt->dae_index != 0 && stmt->dae_index <= stmt->markers) {
        const int32_t k = stmt->dae_index;
        // Parameter k lives in record k, so the capacity must be greater than k in both
        // descriptors.
        if (k >= apd->capacity || k >= ipd.capacity) {
            rc = cli_post_error(&stmt->h, CLI_E_PARAM_NUMBER, warn);
            break;
        }
        cli_descrec &app = apd->recs[k];
        // The offset stays on the record until cli_descrec_offset_off below; no path may leave the
        // loop body in between.
        cli_descrec_offset_on(apd, &app);
        bool at_exec = false;
        {
            // The inner block ends this object's life before the offset is taken off. Its
            // destructor puts back the pointers it saved with the offset applied, so running it
            // later would undo cli_descrec_offset_off.
            const cli_aligned_lengths lengths(&app);
            at_exec = cli_param_at_exec(&app) && ipd.recs[k].param_type != SQL_PARAM_OUTPUT;
            // A value given late gets its conversion when its row is sent.
            if (!at_exec && cli_param_supplied(&app) && ipd.recs[k].conv_ready == 0) {
                rc = cli_param_conv_setup(stmt, k, warn);
            } else if (at_exec) {
                // Its type decides where the pieces go.
                int16_t server_type = 0;
                rc = cli_param_server_type(stmt, &server_type, &ipd.recs[k], warn);
            }
        }
        cli_descrec_offset_off(&app);
        if (!pd_good(rc))
            break;
        if (at_exec) {
            if (value != nullptr)
                *value = ipd.recs[k].param_app_data;
            // The byte total and the value mark start afresh for this parameter. MUST_PUT then
            // makes SQLParamData refuse another call until SQLPutData has supplied something.
            app.dae_words[1] = 0;
            app.value_in_rec = 0;
            stmt->h.state = CLI_STMT_MUST_PUT;
            // This return skips pd_end, because the index and the row number must last until the
            // next call.
            return SQL_NEED_DATA;
        }
        ++stmt->dae_index;
        rc = cli_param_data_next(stmt, 0, warn);
    }
    const bool failed = !pd_good(rc);
    pd_end(stmt);
    if (failed) {
        // The unsent request is dropped before the state is repaired.
        cli_msg_discard(stmt, warn);
        pd_repair_state(stmt);
        return rc;
    }
    const int32_t t = stmt->stmt_type;
    // An ODBC 3 application gets SQL_NO_DATA when an UPDATE or DELETE touched no row, but a
    // warning takes precedence so that it is not hidden.
    if (rc == CLI_OK && *warn == 0 && cli_is_odbc3(&stmt->h) != 0 && (t == CLI_KIND_UPDATE || t == CLI_KIND_DELETE) &&
        stmt->h.row_count == 0 && stmt->h.state == CLI_STMT_EXECUTED)
        return SQL_NO_DATA;
    return rc;
}

#if defined(CLI_WIDE)
// Wide text in the data source's code set, for the spool file.
SQLRETURN pd_spool_wide(cli_stmt *stmt, cli_descrec *ipd, const void *data, int32_t bytes, int32_t *warn)
{
    int32_t in_len = bytes;
    // This allows 4 bytes for each 2-byte unit and 4 spare: 100 bytes in give room for 204. An
    // empty piece still gets a 4-byte buffer.
    int32_t out_len = bytes * 2 + 4;
    char *narrow = static_cast<char *>(std::malloc(static_cast<size_t>(out_len)));
    if (narrow == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    // out_len goes in as the buffer's room and comes back as the bytes written.
    const int32_t x = cli_wide_to_dsn(stmt->dbc, data, &in_len, narrow, &out_len);
    SQLRETURN rc = CLI_OK;
    if (x != 0) {
        rc = cli_post_server_error(&stmt->h, x, nullptr, warn);
    } else {
        // cli_send_blob_param translates narrow text only while wide_call is 0; these bytes are
        // already converted, so the flag is raised for the call and put back after it.
        const int16_t wide_before = stmt->wide_call;
        stmt->wide_call = 1;
        rc = cli_spool_param(stmt, ipd, narrow, out_len, warn);
        stmt->wide_call = wide_before;
    }
    std::free(narrow);
    return rc;
}
#endif

// SQLPutData's work.
SQLRETURN pd_put_data(cli_stmt *stmt, SQLPOINTER data, SQLLEN length, int32_t *warn)
{
    const int32_t k = stmt->dae_index;
    cli_desc *apd = stmt->cur_apd;
    if (k < 1 || k >= apd->capacity || k >= stmt->ipd.capacity)
        return cli_post_error(&stmt->h, CLI_E_STATE, warn);
    cli_descrec &app = apd->recs[k];
    cli_descrec &ipd = stmt->ipd.recs[k];
    // The guard is declared before the aligned lengths and so is destroyed after them: each return
    // first restores the pointers, then takes the offset off.
    cli_descrec_offset_on(apd, &app);
    struct offset_guard {
        cli_descrec *rec;
        ~offset_guard() { cli_descrec_offset_off(rec); }
    } guard{&app};
    const cli_aligned_lengths lengths(&app);
    if (!cli_param_supplied(&app))
        return cli_post_error(&stmt->h, CLI_E_STATE, warn);
    const int16_t ctype = app.concise_type;
    int32_t piece = 0;
    if (length == SQL_NTS) {
        // A terminated text: only character data has one.
        if (ctype != SQL_C_CHAR && ctype != SQL_C_WCHAR && ctype != SQL_C_BINARY)
            return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
        // A null pointer with SQL_NTS leaves the piece at 0 and counts as empty text.
        if (data != nullptr) {
#if defined(CLI_WIDE)
            if (ctype == SQL_C_WCHAR)
                piece = cli_wlen(static_cast<const SQLWCHAR *>(data)) * static_cast<int32_t>(sizeof(SQLWCHAR));
            else
#endif
                piece = static_cast<int32_t>(std::strlen(static_cast<const char *>(data)));
        }
    } else if (length > 0) {
        if (length > INT32_MAX)
            return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
        piece = static_cast<int32_t>(length);
    } else if (length != SQL_NULL_DATA && length != 0) {
        // SQL_NULL_DATA and 0 pass with a piece of 0; any other negative length is refused.
        return cli_post_error(&stmt->h, CLI_E_LENGTH, warn);
    }
    if (piece > 0 && data == nullptr)
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    // The limit: a long value's declared length, else the buffer's.  SQL_LEN_DATA_AT_EXEC(0)
    // declares no length: a long value of any size may follow.
    const int16_t sqltype = ipd.concise_type;
    const SQLLEN declared = app.octet_length_ptr != nullptr ? *app.octet_length_ptr : 0;
    // The sum is made in 64 bits so that it cannot wrap: 2000000000 + 1000000000 gives 3000000000,
    // which the test against INT32_MAX then refuses.
    const int64_t total = static_cast<int64_t>(app.dae_words[1]) + piece;
    // A buffer length equal to the type's own size sets no limit below; -1 stands for an unknown
    // type.
    const int32_t type_size = ipd.type_entry != nullptr ? ipd.type_entry->octet_length : -1;
    int64_t limit = -1;
    const bool long_type = sqltype == SQL_LONGVARBINARY || sqltype == SQL_LONGVARCHAR;
    if (long_type && declared < SQL_LEN_DATA_AT_EXEC_OFFSET)
        limit = -static_cast<int64_t>(declared);
    else if (long_type && declared == SQL_LEN_DATA_AT_EXEC_OFFSET)
        limit = -1;
    else if (app.octet_length > 0 && app.octet_length != type_size)
        limit = app.octet_length;
    // A total equal to the limit still passes. A refused piece is not added to the running total
    // and leaves the state as it was.
    if ((limit >= 0 && total > limit) || total > INT32_MAX) {
        cli_msg_discard(stmt, warn);
        return cli_post_error(&stmt->h, CLI_E_PARAM_TOO_LONG, warn);
    }
    app.dae_words[1] = static_cast<int32_t>(total);
    app.piece_length = piece;
    app.piece_arg = length;
    // This must be read before the state changes, since MUST_PUT is what marks the first piece.
    const bool first = stmt->h.state == CLI_STMT_MUST_PUT;
    stmt->h.state = CLI_STMT_CAN_PUT;
    if (!first) {
        // After a NULL nothing more counts; a NULL after pieces changes nothing.
        if (length == SQL_NULL_DATA || app.value_in_rec == 2)
            return SQL_NEED_DATA;
        // Later pieces of a short value are accepted but not stored.
        if (!pd_spooled(ipd))
            return CLI_OK;
    } else if (length == SQL_NULL_DATA) {
        // The mark is 2 for NULL, 1 for a value in the work area and 0 for nothing kept in the
        // record.
        app.value_in_rec = 2;
        return CLI_OK;
    }
    if (pd_spooled(ipd)) {
        // A file left from an earlier value is removed, so the new value starts without one.
        if (first && ipd.spool_file != nullptr && ipd.spool_file[0] != 0) {
            plat_crt_unlink(ipd.spool_file);
            ipd.spool_file[0] = 0;
        }
        if (piece == 0 && !first)
            return CLI_OK;
#if defined(CLI_WIDE)
        if (ctype == SQL_C_WCHAR)
            return pd_spool_wide(stmt, &ipd, data, piece, warn);
#endif
        if (piece == 0) {
            // An empty first piece still makes an empty file.
            static const char none = 0;
            return cli_spool_param(stmt, &ipd, &none, 0, warn);
        }
        return cli_spool_param(stmt, &ipd, data, piece, warn);
    }
    // A short value: kept in the work area, the first piece only.
    std::memset(app.work, 0, sizeof app.work);
    app.value_in_rec = 1;
    const auto room = static_cast<int32_t>(sizeof app.work);
    // A fixed C type's own size; any other at most the work area.
    const int32_t fixed = cli_ctype_fixed_size(ctype);
    // Character and binary data take the piece's length; a fixed type takes its own size whatever
    // length the caller gave.
    int32_t n = pd_char_ctype(ctype) ? piece : fixed != 0 ? fixed : 64;
    if (n > room) {
        // Cut text is kept and the sequence goes on: the posted message's return code is dropped.
        n = room;
        if (pd_char_ctype(ctype))
            (void)cli_post_error(&stmt->h, CLI_E_TEXT_CUT, warn);
    }
    if (n > 0 && data != nullptr)
        std::memcpy(app.work, data, static_cast<size_t>(n));
    app.piece_length = pd_char_ctype(ctype) ? n : piece;
    return CLI_OK;
}

} // namespace

SQLRETURN cli_param_data_next(cli_stmt *stmt, int32_t after_put, int32_t *warn)
{
    (void)after_put;
    // Nothing is sent until the index has passed the last marker.
    if (stmt->dae_index <= stmt->markers)
        return CLI_OK;
    cli_desc *apd = stmt->cur_apd;
    // Step 0 comes once, before an array's first row goes out; step 1 below moves to each later
    // row.
    if (stmt->current_param_row == 1 && apd->array_size > 1)
        (void)cli_array_step(stmt, 0, apd, &stmt->ipd, 0, warn);
    SQLRETURN rc = CLI_OK;
    // A statement with a described result, or a SELECT, opens its cursor; any other is executed.
    if (stmt->result_described != 0 || stmt->sql.xl.kind == CLI_KIND_SELECT)
        rc = cli_stmt_open_cursor(stmt, pd_server_type(stmt), warn);
    else
        rc = cli_stmt_execute(stmt, pd_server_type(stmt), 1, warn);
    // This runs even when the row failed, and before the next row begins, so that no value is
    // taken over into another row.
    pd_forget_values(stmt);
    if (!pd_good(rc))
        return rc;
    // With an array of 3 rows, rows 1 and 2 advance here. Row 3 leaves the index past the markers,
    // which ends the caller's loop.
    if (stmt->current_param_row > 0 && stmt->current_param_row < apd->array_size) {
        ++stmt->current_param_row;
        if (SQLULEN *processed = stmt->ipd.rows_processed_ptr; processed != nullptr)
            *processed = static_cast<SQLULEN>(stmt->current_param_row);
        if (cli_array_step(stmt, 1, apd, &stmt->ipd, 0, warn) != CLI_OK)
            return CLI_ERROR;
        stmt->dae_index = 1;
    }
    return rc;
}

void cli_param_data_cancel(cli_stmt *stmt)
{
    int32_t warn = 0;
    cli_msg_discard(stmt, &warn);
    // Buffered rows are dropped, not flushed, by clearing the counters and the write position.
    if (stmt->insert_cursor_open != 0) {
        stmt->insert_cursor_open = 0;
        stmt->insert_rows_waiting = 0;
        stmt->insert_rows = 0;
        stmt->put_bytes_used = 0;
        stmt->insert_pos = 0;
    }
    // The statement's state is not set here or in pd_end.
    pd_end(stmt);
}

CLI_API SQLRETURN SQLParamData(SQLHSTMT handle, SQLPOINTER *value)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return pd_leave(handle, rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    const int32_t state = stmt->h.state;
    // MUST_PUT is refused as well: the parameter already named needs its SQLPutData first.
    if (state != CLI_STMT_NEED_DATA && state != CLI_STMT_CAN_PUT)
        return cli_api_exit(&stmt->h, cli_post_error(&stmt->h, CLI_E_STATE, &warn), warn);
    cli_dbc *dbc = stmt->dbc;
    // The connection is locked because finishing a row may send it to the server.
    if (!pd_lock(dbc->h.lock))
        return cli_api_exit(&stmt->h, cli_post_error(&stmt->h, CLI_E_LOCK, &warn), warn);
    rc = pd_param_data(stmt, value, &warn);
    cli_diag_set_function(&stmt->h, stmt->stmt_type);
    plat_mutex_release(dbc->h.lock);
    return cli_api_exit(&stmt->h, rc, warn);
}

CLI_API SQLRETURN SQLPutData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return pd_leave(handle, rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    const int32_t state = stmt->h.state;
    // CAN_PUT is allowed so that further pieces can follow; NEED_DATA is not, as SQLParamData must
    // name a parameter first.
    if (state != CLI_STMT_MUST_PUT && state != CLI_STMT_CAN_PUT)
        return cli_api_exit(&stmt->h, cli_post_error(&stmt->h, CLI_E_STATE, &warn), warn);
    rc = pd_put_data(stmt, data, length, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}
