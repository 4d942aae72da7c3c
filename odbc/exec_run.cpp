// Running prepared statements on the server: the execute worker with its parameter rows,
// opening a cursor (its name, the open request, the open that waits for the first fetch),
// closing it on the server, and the calls of the driver's client-side functions.
#include "session.h"
#include "sql/sqlxlat.h"
#include "stmt.h"
#include "fetch.h"
#include "params.h"
#include "lo_fns.h"

#include "proto/proto.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

int32_t kind_of(const cli_stmt *stmt) { return stmt->sql.xl.kind; }

bool dml_kind(int32_t k) { return k == CLI_KIND_INSERT || k == CLI_KIND_UPDATE || k == CLI_KIND_DELETE; }

// Whether a request names the statement by SQ_ID: not when it goes with SQ_COMMAND, nor
// when its deferred prepare travels in the same request.
bool names_statement(const cli_stmt *stmt)
{
    return stmt->exec_immediate == 0 && (stmt->deferred_prepare == 0 || stmt->deferred_sent == 2);
}

// After the reply of a request that carried the deferred prepare: later requests name the
// statement; one that went with SQ_RELEASE is gone, and its next execution prepares again.
void after_reply(cli_stmt *stmt)
{
    if (stmt->deferred_sent == 1)
        stmt->deferred_sent = 2;
    if (stmt->exec_immediate != 0) {
        stmt->stmt_id = -1;
        stmt->deferred_sent = 0;
    }
}

bool dae_pending(const cli_stmt *stmt)
{
    const cli_desc *apd = stmt->cur_apd;
    for (int32_t i = 1; i <= apd->count && i < apd->capacity; ++i) {
        // The length words are where the bind offset puts them.
        cli_descrec_offset_on(apd, &apd->recs[i]);
        const bool at_exec = cli_param_at_exec(&apd->recs[i]);
        cli_descrec_offset_off(&apd->recs[i]);
        if (at_exec)
            return true;
    }
    return false;
}

// The status of a parameter row that went through: updated, deleted or added.
int16_t row_status_of(int32_t server_type)
{
    switch (server_type) {
    case CLI_KIND_UPDATE: return SQL_ROW_UPDATED;
    case CLI_KIND_DELETE: return SQL_ROW_DELETED;
    case CLI_KIND_INSERT: return SQL_ROW_ADDED;
    default: return -1;
    }
}

void set_row_status(cli_stmt *stmt, int32_t row, int16_t status, bool internal)
{
    if (status < 0)
        return;
    if (SQLUSMALLINT *a = stmt->ipd.array_status_ptr; a != nullptr)
        a[row] = static_cast<SQLUSMALLINT>(status);
    if (internal && stmt->row_status != nullptr && row < stmt->row_status_cap)
        stmt->row_status[row] = static_cast<uint16_t>(status);
}

// Whether the open of a query carries SQ_HOLD: cursors kept over commits, or an insert
// cursor under optimised autocommit.
bool hold_cursor(const cli_stmt *stmt)
{
    const cli_dbc *dbc = stmt->dbc;
    if (dbc->settings.cursor_behavior == 2)
        return true;
    return dbc->autocommit == SQL_AUTOCOMMIT_ON && stmt->insert_cursor_open != 0 &&
           dbc->settings.optimize_autocommit != 0;
}

// The cursor's name: its own, or the next "SQL_CUR%d" of the process.
SQLRETURN cursor_name(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->cursor_name[0] != 0)
        return CLI_OK;
    const int32_t n = cli_conn_number(stmt->dbc, &cli_name_counter, warn);
    if (n < 0) {
        cli_diag_move(&stmt->h, &stmt->dbc->h);
        return cli_post_error(&stmt->h, CLI_E_NAME_LENGTH, warn);
    }
    std::snprintf(stmt->cursor_name, sizeof stmt->cursor_name, "SQL_CUR%d", static_cast<int>(n));
    return CLI_OK;
}

// The parameter values of an open that waits for the first fetch go into the row buffer,
// in the form they take in the open request; their byte count is kept.
SQLRETURN values_to_row_buffer(cli_stmt *stmt, int32_t *warn)
{
    stmt->optofc_bytes = 0;
    if (cli_input_param_count(stmt) == 0)
        return CLI_OK;
    if (stmt->insert_buf == nullptr) {
        const int32_t cap = stmt->fetch_buffer_size > 0 ? stmt->fetch_buffer_size : CLI_FETCH_BUFFER_DEFAULT;
        stmt->insert_buf = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(cap)));
        if (stmt->insert_buf == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        stmt->insert_cap = cap;
    }
    stmt->insert_pos = 0;
    stmt->buffered_insert = 1;
    const SQLRETURN rc = cli_put_param_values(stmt, warn);
    stmt->buffered_insert = 0;
    if (rc != CLI_OK)
        return rc;
    stmt->optofc_bytes = stmt->insert_pos;
    return CLI_OK;
}

} // namespace

SQLRETURN cli_stmt_execute(cli_stmt *stmt, int32_t server_type, int32_t from_dae, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    const int32_t kind = kind_of(stmt);
    // The server's type tells BEGIN WORK apart where the translator's kinds do not.
    if (server_type == CLI_KIND_BEGIN_WORK)
        stmt->kind = CLI_KIND_BEGIN_WORK;
    if ((kind == CLI_KIND_BEGIN_WORK || server_type == CLI_KIND_BEGIN_WORK) && dbc->db_has_transactions != 0)
        dbc->tx_open = 1;
    if (stmt->exec_immediate == 0) {
        if (const SQLRETURN rc = cli_autocommit_begin(dbc, stmt, warn); !good(rc))
            return rc;
    }
    if (stmt->h.state != 9 && stmt->markers > 0) {
        if (const SQLRETURN rc = cli_check_params(stmt, warn); rc != CLI_OK) {
            // A prepare waiting in the send buffer goes no further; one that waits for the
            // values of data at execution stays for them.
            if (rc != SQL_NEED_DATA)
                cli_msg_discard(stmt, warn);
            return rc;
        }
    }
    cli_desc *apd = stmt->cur_apd;
    const bool array_mode = dml_kind(kind) && apd->array_size >= 2 && !dae_pending(stmt);
    const int32_t rows = array_mode ? apd->array_size : 1;
    stmt->h.row_count = 0;
    SQLRETURN result = CLI_OK;
    bool any_failed = false;
    int32_t done_rows = 0;
    const bool have_status = stmt->ipd.array_status_ptr != nullptr;
    const bool positioned = (kind == CLI_KIND_UPDATE_CURRENT || kind == CLI_KIND_DELETE_CURRENT) &&
                            stmt->sql.xl.where_current_of != 0 && stmt->sql.xl.tail_dropped != 0;
    const bool insert_mode = cli_insert_cursor_mode(stmt, rows, from_dae);
    for (int32_t i = 0; i < rows; ++i) {
        // The row's place in the array: a row of data at execution is the current one.
        const int32_t row = from_dae != 0 ? stmt->current_param_row - 1 : i;
        if (SQLULEN *processed = stmt->ipd.rows_processed_ptr; processed != nullptr)
            *processed = static_cast<SQLULEN>(stmt->current_param_row);
        if (array_mode) {
            if (cli_array_step(stmt, i == 0 ? 0 : 1, apd, &stmt->ipd, 0, warn) != CLI_OK ||
                (stmt->markers > 0 && cli_check_params(stmt, warn) != CLI_OK)) {
                result = CLI_ERROR;
                break;
            }
        }
        if (from_dae == 0)
            ++stmt->current_param_row;
        if (insert_mode) {
            ++done_rows;
            if (const SQLRETURN rc = cli_insert_put_row(stmt, warn); !good(rc)) {
                set_row_status(stmt, row, SQL_ROW_ERROR, true);
                result = CLI_ERROR;
                break;
            }
            set_row_status(stmt, row, row_status_of(server_type), true);
            continue;
        }
        // Under automatic large objects the row's BLOB and CLOB values become new objects
        // first, whose handles the row then carries.
        const bool made_objects =
            stmt->lo_automatic != 0 && dml_kind(kind) && stmt->exec_immediate == 0 && cli_params_have_smartlob(stmt);
        if (made_objects) {
            if (const SQLRETURN rc = cli_lo_auto_insert(stmt, from_dae, warn); rc != CLI_OK) {
                cli_lo_handles_clear(stmt);
                ++done_rows;
                set_row_status(stmt, row, SQL_ROW_ERROR, false);
                if (have_status) {
                    any_failed = true;
                    continue;
                }
                result = CLI_ERROR;
                break;
            }
        }
        if (names_statement(stmt)) {
            sqli_putshort(SQ_ID, buf);
            sqli_putshort(stmt->stmt_id, buf);
        }
        const SQLRETURN bind = cli_send_bind(stmt, warn);
        SQLRETURN rc = bind;
        if (bind == CLI_OK) {
            sqli_putshort(SQ_EXECUTE, buf);
            if (stmt->exec_immediate != 0)
                sqli_putshort(SQ_RELEASE, buf);
            const int32_t no_send = stmt->result_described != 0 ? 0 : stmt->optimize_message;
            const SQLLEN before = stmt->h.row_count;
            stmt->h.row_count = 0;
            rc = cli_read_reply(&stmt->h, dbc, stmt, buf, no_send, warn);
            const SQLLEN got = stmt->h.row_count;
            stmt->h.row_count = before + got;
            if (no_send == 0)
                after_reply(stmt);
            if (good(rc) && got == 0 && positioned)
                rc = cli_post_error(&stmt->h, CLI_E_WARN_NO_ROWS, warn);
        }
        if (made_objects)
            cli_lo_handles_clear(stmt);
        ++done_rows;
        if (good(rc)) {
            set_row_status(stmt, row, row_status_of(server_type), true);
            if (rc == CLI_INFO)
                result = result == CLI_OK ? CLI_INFO : result;
            continue;
        }
        set_row_status(stmt, row, SQL_ROW_ERROR, bind == CLI_OK);
        if (have_status) {
            any_failed = true;
            continue;
        }
        result = CLI_ERROR;
        break;
    }
    // The insert cursor's rows go, and the cursor closes, once the array is through.
    if (stmt->insert_cursor_open != 0 && (from_dae == 0 || stmt->current_param_row >= apd->array_size)) {
        SQLRETURN rc = result == CLI_ERROR ? CLI_OK : cli_insert_flush(stmt, warn);
        stmt->insert_rows_waiting = 0;
        const SQLRETURN closed = cli_stmt_close_server_cursor(stmt, warn);
        stmt->insert_cursor_open = 0;
        stmt->cursor_open = 0;
        stmt->end_of_data = 0;
        // The conversions of the cursor's rows give way to those of SQ_BIND.
        for (int32_t i = 1; i < stmt->ipd.capacity; ++i) {
            stmt->ipd.recs[i].conv_ready = 0;
            stmt->ipd.recs[i].engine_word16 = 0;
        }
        if (good(rc) && !good(closed))
            rc = closed;
        if (!good(rc))
            result = CLI_ERROR;
        else if (rc == CLI_INFO && result == CLI_OK)
            result = CLI_INFO;
    }
    if (have_status && result != CLI_ERROR)
        result = any_failed ? CLI_INFO : CLI_OK;
    for (int32_t i = 0; i < apd->capacity; ++i)
        apd->recs[i].dae_words[1] = 0;
    if (array_mode)
        cli_bind_restore(apd, &stmt->ipd, stmt->markers);
    if (from_dae == 0)
        stmt->current_param_row = 1;
    if (done_rows > 0 && (result == CLI_OK || result == CLI_INFO || have_status)) {
        if (server_type == 35 || server_type == 36)
            dbc->tx_open = 0;
        stmt->h.state = CLI_STMT_EXECUTED;
    }
    if (positioned && stmt->h.row_count > 1)
        (void)cli_post_error(&stmt->h, CLI_E_CHANGED_ROWS, warn);
    if (good(result)) {
        const SQLRETURN end = cli_autocommit_end(stmt, warn);
        if (!good(end))
            result = end;
    }
    return result;
}

SQLRETURN cli_stmt_open_cursor(cli_stmt *stmt, int32_t server_type, int32_t *warn)
{
    (void)server_type;
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    const bool optofc = dbc->settings.optofc != 0 && stmt->insert_cursor_open == 0;
    auto fail = [&](SQLRETURN rc) {
        if (optofc && rc != SQL_NEED_DATA && rc != CLI_INFO) {
            stmt->optofc_state = 0;
            stmt->h.state = CLI_STMT_PREPARED_RESULT;
        }
        return rc;
    };
    if (stmt->markers > 0 && (!optofc || stmt->optofc_state != 2)) {
        if (const SQLRETURN rc = cli_check_params(stmt, warn); rc != CLI_OK) {
            if (rc != SQL_NEED_DATA)
                cli_msg_discard(stmt, warn);
            return fail(rc);
        }
    }
    stmt->end_of_data = 0;
    stmt->rows_held = 0;
    stmt->rowbuf_used = 0;
    stmt->cur_row = stmt->rowbuf;
    stmt->closed_by_server = 0;
    stmt->rows_returned = 0;
    stmt->row_received = 0;
    if (const SQLRETURN rc = cursor_name(stmt, warn); rc != CLI_OK)
        return fail(rc);
    if (optofc && stmt->optofc_state != 2) {
        // The first open of an open-fetch-close cursor waits for the first fetch.
        stmt->optofc_state = 1;
        if (cli_fetch_buffer_setup(stmt, warn) != CLI_OK)
            return fail(CLI_ERROR);
        const SQLRETURN rc = values_to_row_buffer(stmt, warn);
        if (!good(rc))
            return fail(rc);
        stmt->h.state = CLI_STMT_CURSOR_OPEN;
        stmt->cursor_open = 1;
        return rc;
    }
    if (const SQLRETURN rc = cli_autocommit_begin(dbc, stmt, warn); !good(rc))
        return fail(rc);
    if (names_statement(stmt)) {
        sqli_putshort(SQ_ID, buf);
        sqli_putshort(stmt->stmt_id, buf);
    }
    char lower[sizeof stmt->cursor_name];
    std::memcpy(lower, stmt->cursor_name, sizeof lower);
    char *p = lower;
    cli_strlwr(&p);
    if (cli_send_curname(stmt, lower, -1, warn) != CLI_OK) {
        cli_msg_discard(stmt, warn);
        return fail(CLI_ERROR);
    }
    if (stmt->cursor_type == SQL_CURSOR_STATIC)
        sqli_putshort(SQ_SCROLL, buf);
    if (hold_cursor(stmt))
        sqli_putshort(SQ_HOLD, buf);
    if (optofc) {
        const int32_t inputs = cli_input_param_count(stmt);
        if (inputs > 0) {
            sqli_putshort(SQ_BIND, buf);
            sqli_putshort(inputs, buf);
            if (stmt->optofc_bytes > 0)
                sqli_putbytes(stmt->insert_buf, static_cast<size_t>(stmt->optofc_bytes), buf);
        }
        stmt->optofc_bytes = 0;
        stmt->insert_pos = 0;
    } else if (stmt->insert_cursor_open == 0) {
        if (cli_send_bind(stmt, warn) != CLI_OK)
            return fail(CLI_ERROR);
    }
    if (stmt->autofree != 0 && stmt->exec_kind == 1 && stmt->exec_immediate == 0)
        sqli_putshort(SQ_AUTOFREE, buf);
    sqli_putshort(SQ_OPEN, buf);
    SQLRETURN rc = CLI_OK;
    if (!optofc) {
        rc = cli_read_reply(&stmt->h, dbc, stmt, buf, stmt->insert_cursor_open != 0 ? 0 : stmt->optimize_message,
                            warn);
        if (!good(rc))
            return fail(rc);
        after_reply(stmt);
    }
    stmt->first_row = 0;
    stmt->current_row_number = 0;
    stmt->total_rows = 0;
    stmt->rows_fetched_total = 0;
    cli_fetch_state_reset(stmt);
    stmt->h.state = CLI_STMT_CURSOR_OPEN;
    stmt->cursor_open = 1;
    if (optofc)
        stmt->optofc_state = 3;
    if (SQLULEN *processed = stmt->ipd.rows_processed_ptr; processed != nullptr)
        *processed = 1;
    return rc;
}

SQLRETURN cli_stmt_close_server_cursor(cli_stmt *stmt, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    const bool optofc = dbc->settings.optofc != 0;
    SQLRETURN rc = CLI_OK;
    const bool session_gone = dbc->msgbuf == nullptr || stmt->internal_call != 0;
    if (stmt->catalog_kind != 11 && !session_gone) {
        if (optofc && stmt->insert_cursor_open == 0 && stmt->optofc_state != 3) {
            // The cursor never reached the server.
            stmt->optofc_state = 0;
            stmt->cursor_open = 0;
            return CLI_OK;
        }
        stmt->insert_cursor_open = 0;
        if (stmt->closed_by_server == 0 && stmt->stmt_id >= 0) {
            cli_msgbuf *buf = dbc->msgbuf;
            sqli_putshort(SQ_ID, buf);
            sqli_putshort(stmt->stmt_id, buf);
            sqli_putshort(SQ_CLOSE, buf);
            rc = cli_read_reply(&stmt->h, dbc, stmt, buf, stmt->optimize_message, warn);
            if (!good(rc))
                return rc;
        }
        rc = cli_autocommit_end(stmt, warn);
    }
    stmt->end_of_data = 1;
    stmt->cursor_open = 0;
    if (optofc && stmt->insert_cursor_open == 0)
        stmt->optofc_state = 0;
    return rc;
}

SQLRETURN cli_client_func_exec(cli_stmt *stmt, int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    if (stmt->h.state != 9 && stmt->markers > 0)
        rc = cli_check_params(stmt, warn);
    const cli_client_func *func = stmt->sql.client_func;
    if (rc == CLI_OK) {
        if (func == nullptr || func->routine == nullptr) {
            rc = cli_post_error(&stmt->h, CLI_E_NOT_SUPPORTED, warn);
        } else {
            rc = func->routine(stmt, warn);
            if (good(rc))
                stmt->h.state = CLI_STMT_EXECUTED;
        }
    }
    return rc;
}
