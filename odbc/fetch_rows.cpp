// The server row fetcher and the rowset fetch.  Rows come from the server in rounds: one
// SQ_NFETCH brings as many rows as the row buffer holds, and the fetcher then hands them out
// one by one without a request; a static cursor asks for each row by its position
// (SQ_SFETCH).  Each row handed out is converted into the bound buffers.
#include "fetch.h"

#include "conv/conv.h"
#include "conv/values.h"
#include "proto/proto.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include "sqlrt/wire/sqli_msgcodes.h"

#include <cstdlib>
#include <cstring>

namespace {

bool fr_is_static(const cli_stmt *stmt) { return stmt->cursor_type == SQL_CURSOR_STATIC; }

bool fr_good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

// A deferred prepare under OPTOFC travels with the open and the first fetch: the columns
// are described only by that fetch's reply.
bool fr_described_by_fetch(const cli_stmt *stmt)
{
    return stmt->dbc != nullptr && stmt->dbc->settings.optofc != 0 && stmt->deferred_prepare != 0 &&
           stmt->insert_cursor_open == 0;
}

// The bytes of the current buffered row.
int32_t fr_current_row_length(const cli_stmt *stmt)
{
    const int32_t i = stmt->buffered_row - 1;
    if (stmt->row_lens == nullptr || i < 0 || i >= stmt->rows_held)
        return -1;
    return stmt->row_lens[i];
}

// Every column of the row starts afresh: nothing of it was returned yet.
void fr_columns_fresh(cli_stmt *stmt)
{
    for (int32_t c = 0; c <= stmt->ird.count && stmt->ird.recs != nullptr; ++c) {
        stmt->ird.recs[c].returned = 0;
        stmt->ird.recs[c].value_complete = 0;
    }
}

// Converts the current row into the bound buffers.  Every bound column is converted, also
// after one that failed or was cut, so that no bound buffer keeps an earlier row's value;
// the row's result is an error when a column failed, else 1 when a column came with
// information.
SQLRETURN fr_convert_row(cli_stmt *stmt, int32_t *warn)
{
    fr_columns_fresh(stmt);
    if (stmt->retrieve_data == SQL_RD_OFF)
        return CLI_OK;
    const int32_t len = fr_current_row_length(stmt);
    if (len < 0 || stmt->cur_row == nullptr)
        return cli_post_error(&stmt->h, CLI_E_PROTOCOL, warn);
    if (cli_row_layout(stmt, stmt->cur_row, static_cast<size_t>(len), warn) != CLI_OK)
        return CLI_ERROR;
    cli_desc *ard = stmt->cur_ard;
    SQLRETURN result = CLI_OK;
    const int32_t first = stmt->use_bookmarks != SQL_UB_OFF ? 0 : 1;
    for (int32_t c = first; c <= stmt->ird.count && c <= ard->count; ++c) {
        cli_descrec *ird = &stmt->ird.recs[c];
        cli_descrec *app = &ard->recs[c];
        if (ird->conv_ready == 0 || ird->conv == nullptr || app->data_ptr == nullptr)
            continue;
        stmt->cur_impl = ird;
        stmt->cur_app = app;
        ird->returned = 0;
        cli_descrec_offset_on(ard, app);
        int32_t w = 0;
        // Bound TEXT and BYTE values are read together at the end of the round.
        stmt->blob_defer_on = CLI_BLOB_DEFER_BOUND;
        SQLRETURN rc = ird->conv(stmt, ird, app, &w);
        stmt->blob_defer_on = 0;
        if (rc == CLI_BLOB_DEFERRED)
            rc = CLI_OK;
        cli_descrec_offset_off(app);
        if (w != 0)
            *warn = 1;
        if (rc != CLI_OK && rc != CLI_INFO && rc != SQL_NO_DATA)
            result = CLI_ERROR;
        else if ((rc == CLI_INFO || w != 0) && result == CLI_OK)
            result = CLI_INFO;
    }
    return result;
}

// Writes and reads one fetch request.
SQLRETURN fr_fetch_round(cli_stmt *stmt, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    // The deferred TEXT and BYTE values of the rows held are read before the next round.
    if (stmt->blob_count > 0 && cli_fetch_blobs(stmt, warn) == CLI_ERROR)
        return CLI_ERROR;
    const bool optofc_deferred = dbc->settings.optofc != 0 && stmt->deferred_prepare != 0 &&
                                 stmt->insert_cursor_open == 0 && stmt->deferred_sent == 1;
    if (!optofc_deferred) {
        sqli_putshort(SQ_ID, buf);
        sqli_putshort(stmt->stmt_id, buf);
    }
    // Return types are asked for described columns only: a prepare that travels in this
    // batch has not been described yet.
    if (dbc->server_version >= 900 && stmt->retrieve_data != SQL_RD_OFF && !optofc_deferred) {
        if (cli_send_ret_type(stmt, warn) != CLI_OK) {
            cli_msg_discard(stmt, warn);
            return CLI_ERROR;
        }
    }
    const uint32_t caps = dbc->conninfo != nullptr ? dbc->conninfo->capabilities : 0;
    const int32_t size = stmt->rowbuf_cap > 32767 ? 32767 : stmt->rowbuf_cap;
    if (fr_is_static(stmt)) {
        sqli_putshort(SQ_SFETCH, buf);
        sqli_putshort(stmt->scroll_kind, buf);
        sqli_putlong(stmt->scroll_pos, buf);
        sqli_putshort(size, buf);
    } else {
        sqli_putshort(SQ_NFETCH, buf);
        sqli_putshort(size, buf);
        if ((caps & CLI_CAP_MULTIFETCH) != 0)
            sqli_putshort(stmt->rows_per_fetch < 2 ? 0 : stmt->rows_per_fetch, buf);
    }
    stmt->rows_held = 0;
    stmt->rowbuf_used = 0;
    stmt->row_received = 0;
    stmt->rows_returned = 0;
    stmt->rowid = 0;
    const SQLRETURN rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
    // The prepare that went with this batch is the server's now: later requests name it.
    if (optofc_deferred)
        stmt->deferred_sent = 2;
    return rc;
}

} // namespace

void cli_fetch_state_reset(cli_stmt *stmt)
{
    stmt->buffered_row = 0;
    stmt->last_round = 0;
    stmt->counting_rows = 0;
    stmt->scroll_kind = CLI_SCROLL_NEXT;
    stmt->scroll_pos = 0;
    stmt->server_row = 0;
    stmt->result_rows = 0;
    stmt->prev_rowset = 0;
    stmt->rowset_index = 0;
}

SQLRETURN cli_fetch_from_server(cli_stmt *stmt, int32_t *warn)
{
    if (!fr_is_static(stmt) && stmt->buffered_row > 0 && stmt->buffered_row < stmt->rows_held) {
        const int32_t len = fr_current_row_length(stmt);
        stmt->cur_row += len;
        ++stmt->buffered_row;
        return fr_convert_row(stmt, warn);
    }
    if (cli_fetch_buffer_setup(stmt, warn) != CLI_OK)
        return CLI_ERROR;
    if (!fr_is_static(stmt) && stmt->last_round != 0) {
        stmt->end_of_data = 1;
        return SQL_NO_DATA;
    }
    const SQLRETURN rc = fr_fetch_round(stmt, warn);
    if (!fr_good(rc)) {
        // The rows of a failed round are never handed out: a reply cut inside a row, or a
        // row that runs past its message, fails the fetch as a whole.
        if (!fr_is_static(stmt)) {
            stmt->rows_held = 0;
            stmt->buffered_row = 0;
        }
        return rc;
    }
    if (rc == CLI_INFO)
        *warn = 1;
    if (stmt->rows_returned != 0 || stmt->closed_by_server != 0)
        stmt->last_round = 1;
    if (stmt->rows_held == 0) {
        stmt->end_of_data = 1;
        return SQL_NO_DATA;
    }
    stmt->buffered_row = 1;
    stmt->cur_row = stmt->rowbuf;
    if (fr_is_static(stmt))
        stmt->server_row = stmt->rowid > 0 ? stmt->rowid : stmt->scroll_pos;
    if (fr_described_by_fetch(stmt) && stmt->bindings_ready == 0 && cli_cols_conv_setup(stmt, warn) != CLI_OK)
        return CLI_ERROR;
    if (stmt->counting_rows != 0)
        return CLI_OK;
    return fr_convert_row(stmt, warn);
}

namespace {

bool fr_complex_type(int32_t code)
{
    return (code >= 19 && code <= 23) || code == 40 || code == 41;
}

} // namespace

SQLRETURN cli_col_conv_setup(cli_stmt *stmt, int32_t column, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    if (column > stmt->ird.count)
        return cli_post_error(&stmt->h, CLI_E_RECORD, warn);
    if (column == 0) {
        if (ard->concise_type != SQL_C_BINARY && ard->concise_type != SQL_C_ULONG)
            return cli_post_error(&stmt->h, CLI_E_STMT_TYPE, warn);
        ird->conv = cli_conv_bookmark;
        ird->conv_ready = 1;
        ird->server_type_word = 2;
        ard->octet_length = 4;
        return CLI_OK;
    }
    const int32_t code = ird->server_type_word & 0xFF;
    if (ird->catcol.present != 0) {
        if (cli_sqltype_by_server(stmt, ird->catcol.server_type, ird, warn) != CLI_OK)
            return CLI_ERROR;
    } else if (ird->type_entry == nullptr) {
        int16_t st = 0;
        if (cli_param_server_type(stmt, &st, ird, warn) != CLI_OK)
            return CLI_ERROR;
    }
    int16_t ctype = ard->concise_type;
    if (ctype == SQL_C_DEFAULT) {
        if (ird->described_float != 0) {
            if (cli_default_ctype(&stmt->h, &ctype, ird->concise_type, warn) != CLI_OK)
                return CLI_ERROR;
        } else if (fr_complex_type(code)) {
            ctype = stmt->udt_fetch_type == 1 ? SQL_C_CHAR : SQL_C_BINARY;
        } else if (ird->type_entry != nullptr) {
            ctype = ird->type_entry->default_ctype;
        }
    }
    if (ard->octet_length == 0) {
        const int32_t fixed = cli_ctype_fixed_size(ctype);
        const bool variable_ok = ctype == SQL_C_CHAR || ctype == SQL_C_WCHAR || ctype == SQL_C_BINARY ||
                                 (ird->type_entry != nullptr && (ird->type_entry->long_data != 0 ||
                                                                 ird->type_entry->char_data != 0));
        if (fixed > 0)
            ard->octet_length = fixed;
        else if (!variable_ok)
            return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
    }
    if (ard->data_ptr != nullptr && fr_complex_type(code) && ird->type_entry != nullptr) {
        const int32_t ext = ird->type_entry->ext_id;
        const bool as_is = ext == 5 || ext == 10 || ext == 11 || ctype == SQL_C_BINARY ||
                           (ext == 1 && ctype == SQL_C_CHAR);
        // A built-in extended type taken as it is comes in its own type, as an unbound column
        // does: asking for none would have its values sent as CHAR, which its routines do
        // not read.
        if (as_is && ext != 0)
            ird->return_type = ird->type_entry->server_type;
        if (!as_is) {
            int16_t sqltype = 0;
            if (cli_ctype_to_sqltype(&stmt->h, ctype, &sqltype, warn) != CLI_OK)
                return CLI_ERROR;
            int32_t length = ard->octet_length;
            if (ctype == SQL_C_CHAR && length > 0)
                --length;
            if (stmt->h.state >= CLI_STMT_FETCHED && (ird->return_type != sqltype || ird->length != length))
                return cli_post_server_error(&stmt->h, CLI_SRV_FETCH_TYPE_CHANGED, nullptr, warn);
            ird->return_type = sqltype;
            ird->length = length;
        }
    }
    return cli_select_conv(stmt, ctype, ird->server_type_word, ird, CLI_CONV_COLUMN, warn);
}

SQLRETURN cli_cols_conv_setup(cli_stmt *stmt, int32_t *warn)
{
    cli_desc *ard = stmt->cur_ard;
    const int32_t n = stmt->ird.count;
    if (ard->capacity < n + 1 && cli_desc_grow(ard, n, warn) != CLI_OK)
        return CLI_ERROR;
    for (int32_t c = 0; c <= n; ++c) {
        cli_descrec *ird = &stmt->ird.recs[c];
        cli_descrec *app = &ard->recs[c];
        if (app->data_ptr == nullptr) {
            // An unbound column converts nothing.
            ird->conv_ready = 0;
            continue;
        }
        if (ird->conv_ready == 0) {
            if (cli_col_conv_setup(stmt, c, ird, app, warn) != CLI_OK)
                return CLI_ERROR;
        }
    }
    if (stmt->catalog_kind == 0) {
        for (int32_t c = n + 1; c <= ard->count && c < ard->capacity; ++c)
            if (ard->recs[c].data_ptr != nullptr)
                return cli_post_error(&stmt->h, CLI_E_RECORD, warn);
    }
    stmt->bindings_ready = 1;
    return CLI_OK;
}

SQLRETURN cli_fetch_rowset(cli_stmt *stmt, SQLULEN *rows, int32_t extended, int32_t *warn)
{
    cli_desc *ard = stmt->cur_ard;
    const int32_t n = ard->array_size > 0 ? ard->array_size : 1;
    const int32_t fetched_before = stmt->rows_fetched_total;
    *rows = 0;
    if (stmt->row_status_cap < n) {
        void *grown = std::realloc(stmt->row_status, static_cast<size_t>(n) * sizeof(uint16_t));
        if (grown == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        stmt->row_status = static_cast<uint16_t *>(grown);
        for (int32_t i = stmt->row_status_cap; i < n; ++i)
            stmt->row_status[i] = 0;
        stmt->row_status_cap = n;
    }
    auto publish = [&]() {
        SQLUSMALLINT *out = extended != 0 ? stmt->ext_status : stmt->ird.array_status_ptr;
        if (out != nullptr)
            for (int32_t i = 0; i < n; ++i)
                out[i] = stmt->row_status[i];
    };
    if (stmt->end_of_data != 0) {
        // A forward-only cursor stands after its end (a static one keeps its position).
        if (!fr_is_static(stmt))
            stmt->current_row_number = 0;
        for (int32_t i = 0; i < n; ++i)
            stmt->row_status[i] = SQL_ROW_NOROW;
        publish();
        return SQL_NO_DATA;
    }
    if (stmt->bindings_ready == 0 && !(fr_described_by_fetch(stmt) && stmt->ird.count == 0) &&
        cli_cols_conv_setup(stmt, warn) != CLI_OK)
        return CLI_ERROR;
    if (fr_is_static(stmt)) {
        stmt->rows_held = 0;
        stmt->buffered_row = 0;
    }
    const bool odbc3 = extended == 0;
    SQLRETURN result = CLI_OK;
    SQLRETURN last = CLI_OK;
    int32_t f = 0;
    // Under deferred prepare with OPTOFC a round may bring the columns' description, which
    // renews the column records where the application's pointers are kept: they are kept
    // again after the rowset's first row (the pointers still stand at row 0 then).
    const bool described_late = fr_described_by_fetch(stmt);
    cli_array_step(stmt, 0, ard, &stmt->ird, 0, warn);
    for (; f < n; ++f) {
        stmt->rowset_index = f;
        if (stmt->max_rows > 0 && stmt->rows_fetched_total >= stmt->max_rows) {
            stmt->end_of_data = 1;
            last = SQL_NO_DATA;
            break;
        }
        if (f > 0)
            cli_array_step(stmt, 1, ard, &stmt->ird, 0, warn);
        if (fr_is_static(stmt) && f > 0) {
            const SQLRETURN pos = cli_scroll_target(stmt, CLI_FETCH_NEXT_ROW, 0, warn);
            if (pos == SQL_NO_DATA || stmt->end_of_data != 0) {
                stmt->end_of_data = 1;
                last = SQL_NO_DATA;
                break;
            }
        }
        int32_t w = 0;
        last = stmt->row_fetcher != nullptr ? stmt->row_fetcher(stmt, &w) : cli_fetch_from_server(stmt, &w);
        if (f == 0 && described_late)
            cli_array_step(stmt, 0, ard, &stmt->ird, 0, warn);
        if (last == SQL_NO_DATA) {
            if (fr_is_static(stmt) && stmt->current_row_number > 0 && f > 0)
                stmt->result_rows = stmt->current_row_number;
            break;
        }
        if (w != 0 && last == CLI_OK)
            last = CLI_INFO;
        if (w != 0)
            *warn = 1;
        if (last != CLI_OK && last != CLI_INFO && stmt->buffered_row == 0) {
            // The round itself failed: there is no row, and none after it.
            result = f == 0 ? CLI_ERROR : CLI_INFO;
            break;
        }
        ++stmt->rows_fetched_total;
        stmt->current_row_number = fr_is_static(stmt) ? stmt->server_row : stmt->current_row_number + 1;
        if (f == 0)
            stmt->first_row = stmt->current_row_number;
        if (last == CLI_OK) {
            stmt->row_status[f] = SQL_ROW_SUCCESS;
            if (result == CLI_ERROR)
                result = CLI_INFO;
            continue;
        }
        if (!odbc3)
            cli_post_error(&stmt->h, CLI_E_ROW_WARNING, warn);
        if (last == CLI_INFO) {
            // A row converted with information was fetched: the call succeeded with it.
            stmt->row_status[f] = odbc3 ? SQL_ROW_SUCCESS_WITH_INFO : SQL_ROW_SUCCESS;
            result = CLI_INFO;
            continue;
        }
        stmt->row_status[f] = SQL_ROW_ERROR;
        if (f == 0)
            result = CLI_ERROR;
        else if (!(odbc3 && result == CLI_ERROR))
            result = CLI_INFO;
    }
    const int32_t got = stmt->rows_fetched_total - fetched_before;
    if (got == 0 && last == SQL_NO_DATA) {
        stmt->current_row_number = 0;
        result = SQL_NO_DATA;
    }
    if (stmt->blob_count > 0) {
        const SQLRETURN blobs = cli_fetch_blobs(stmt, warn);
        if (blobs != CLI_OK && result == CLI_OK)
            result = CLI_INFO;
    }
    for (int32_t i = got; i < n; ++i)
        stmt->row_status[i] = SQL_ROW_NOROW;
    publish();
    cli_bind_restore(ard, &stmt->ird, stmt->ird.count > ard->count ? stmt->ird.count : ard->count);
    stmt->rowset_index = 0;
    *rows = static_cast<SQLULEN>(got);
    return result;
}
