// Insert cursors: the rows of an INSERT's parameter array go as an insert cursor.  The
// INSERT is opened as a cursor once, each row's values are packed into the row buffer in
// the form the server stores them (the insert's described columns), and the buffer is sent
// with SQ_PUT whenever the next row would not fit, and at the end.
#include "params.h"
#include "session.h"

#include "proto/proto.h"
#include "types/sqltype.h"

#include "typed_value.h"
#include "sqlrt/wire/sqli_io.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t CAP_LONG_LENGTHS = 0x10;
// Rows one SQ_PUT may count.
constexpr int32_t MAX_PUT_ROWS = 32767;

bool ic_good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

int32_t ic_server_type(const cli_descrec &ipd)
{
    return ipd.type_entry != nullptr ? ipd.type_entry->server_type : ipd.server_type_word & 0xFF;
}

// The row buffer of the put rows, sized by the statement's fetch buffer size.
SQLRETURN ic_buffer(cli_stmt *stmt, int32_t *warn)
{
    int32_t cap = stmt->fetch_buffer_size > 0 ? stmt->fetch_buffer_size : CLI_FETCH_BUFFER_DEFAULT;
    if (cap < stmt->row_size)
        cap = stmt->row_size;
    if (stmt->insert_buf == nullptr || stmt->insert_cap < cap) {
        auto *grown = static_cast<unsigned char *>(std::realloc(stmt->insert_buf, static_cast<size_t>(cap)));
        if (grown == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        stmt->insert_buf = grown;
        stmt->insert_cap = cap;
    }
    stmt->insert_pos = 0;
    return CLI_OK;
}

// The packed size of a DECIMAL-like value of precision or qualifier word p.
int32_t ic_packed(int32_t p) { return ((p >> 8) + (p & 1) + 3) / 2; }

} // namespace

bool cli_params_have_blob(const cli_stmt *stmt)
{
    for (int32_t i = 1; i <= stmt->markers && i < stmt->ipd.capacity; ++i) {
        const int32_t t = ic_server_type(stmt->ipd.recs[i]);
        if (t == 11 || t == 12)
            return true;
    }
    return false;
}

bool cli_params_have_udt(const cli_stmt *stmt)
{
    for (int32_t i = 1; i <= stmt->markers && i < stmt->ipd.capacity; ++i) {
        const int32_t t = ic_server_type(stmt->ipd.recs[i]);
        if (t == 40 || t == 41)
            return true;
    }
    return false;
}

bool cli_insert_cursor_mode(cli_stmt *stmt, int32_t rows, int32_t from_dae)
{
    if (stmt->sql.xl.kind != CLI_KIND_INSERT || stmt->insert_cursors == 0 || stmt->markers == 0)
        return false;
    if ((from_dae == 0 && rows <= 1) || stmt->cur_apd->array_size <= 1)
        return false;
    // Rows of user-defined values vary in size, which these insert cursors do not carry.
    return !cli_params_have_blob(stmt) && !cli_params_have_udt(stmt);
}

void cli_put_state_save(const cli_stmt *stmt, cli_put_state *saved)
{
    saved->bytes_used = stmt->put_bytes_used;
    saved->rows = stmt->insert_rows;
    saved->position = stmt->insert_pos;
}

void cli_put_state_restore(cli_stmt *stmt, const cli_put_state *saved)
{
    stmt->put_bytes_used = saved->bytes_used;
    stmt->insert_rows = saved->rows;
    stmt->insert_pos = saved->position;
}

SQLRETURN cli_insert_param_setup(cli_stmt *stmt, int32_t j, int32_t *warn)
{
    cli_desc &ipd = stmt->ipd;
    if (j < 1 || j >= ipd.capacity || j > stmt->markers)
        return cli_post_error(&stmt->h, CLI_E_PARAM_NUMBER, warn);
    cli_descrec &impl = ipd.recs[j];
    const int16_t dir = impl.param_type;
    if (dir != SQL_PARAM_INPUT && dir != SQL_PARAM_INPUT_OUTPUT && dir != 0)
        return cli_post_error(&stmt->h, CLI_E_PARAM_DIRECTION, warn);
    if (j >= stmt->cur_apd->capacity || !cli_param_supplied(&stmt->cur_apd->recs[j]))
        return cli_post_error(&stmt->h, CLI_E_PARAM_MISSING, warn);
    if (impl.conv_ready != 0 && impl.engine_word16 != 0)
        return CLI_OK;
    // The insert's described column of the marker: the form the row holds.
    if (j >= stmt->ird.capacity || stmt->ird.recs[j].described == 0)
        return cli_post_error(&stmt->h, CLI_E_PARAM_KIND, warn);
    const cli_descrec &col = stmt->ird.recs[j];
    int32_t word = col.server_type_word;
    int32_t length_word = col.length_word;
    const int32_t code = word & 0xFF;
    if (col.described_float != 0 && (code == 3 || code == 4)) {
        word = (word & ~0xFF) | 5;
        length_word = col.described_length_word != 0 ? col.described_length_word : length_word;
    }
    const int32_t kind = word & 0xFF;
    if ((kind >= 19 && kind <= 23) || kind == 43)
        return cli_post_error(&stmt->h, CLI_E_PARAM_KIND, warn);
    impl.server_type_word = static_cast<int16_t>(word);
    impl.length_word = length_word;
    if (cli_sqltype_by_server(stmt, word, &impl, warn) != CLI_OK)
        return CLI_ERROR;
    impl.conv_ready = 0;
    if (cli_param_conv_setup(stmt, j, warn) != CLI_OK)
        return CLI_ERROR;
    // Selected for the insert cursor's rows: kept while it stays open.
    impl.engine_word16 = 1;
    return CLI_OK;
}

SQLRETURN cli_insert_pack_value(cli_stmt *stmt, cli_descrec *ipd, cli_descrec *apd, int32_t start, int32_t *warn)
{
    const int32_t type = ic_server_type(*ipd);
    const int32_t lw = ipd->length_word;
    int32_t size = 0;
    switch (type) {
    case 5: case 8: case 10: case 14: size = ic_packed(lw); break;
    case 13: case 16: size = (lw & 0xFF) + 1; break;
    case 0: case 15: size = lw & 0xFFFF; break;
    case 1: size = SQLI_SHORT_SIZE; break;
    case 2: case 6: case 7: case 4: size = SQLI_LONG_SIZE; break;
    case 3: size = SQLI_DOUBLE_SIZE; break;
    case 17: case 18: size = SQLI_INT8_SIZE; break;
    default: size = 0; break;
    }
    const bool null = apd->indicator_ptr != nullptr && *apd->indicator_ptr == SQL_NULL_DATA;
    if (null) {
        if (size <= 0 || stmt->insert_cap - start < size)
            return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
        char *out = reinterpret_cast<char *>(stmt->insert_buf + start);
        if (type == 0 || type == 15 || type == 13 || type == 16) {
            // The server's NULL text: a CHAR starting with a zero byte, a VARCHAR of the
            // one byte 0.
            std::memset(out, 0, static_cast<size_t>(size));
            if ((type == 13 || type == 16) && size > 1)
                out[0] = 1;
            stmt->insert_pos = start + size;
            return CLI_OK;
        }
        // The server's NULL of the type, written as its values are.
        stmt->insert_pos = start;
        cli_msgbuf *buf = stmt->dbc->msgbuf;
        SQLRETURN rc = CLI_OK;
        switch (type) {
        case 1: rc = cli_put_short(stmt, buf, 0, -32768); break;
        case 2: case 6: case 7: rc = cli_put_long(stmt, buf, 0, INT32_MIN); break;
        case 3: { double d; rsetnull(3, &d); rc = cli_put_double(stmt, buf, 0, d); break; }
        case 4: { float f; rsetnull(4, &f); rc = cli_put_float(stmt, buf, 0, f); break; }
        case 17: case 18: { vlm_int8_t v{}; rc = cli_put_int8(stmt, buf, 0, &v); break; }
        default: { dec_t d{}; rsetnull(5, &d); rc = cli_put_decimal(stmt, buf, 0, &d, lw); break; }
        }
        if (rc != CLI_OK)
            return rc;
        stmt->insert_pos = start + size;
        return CLI_OK;
    }
    // CHAR and VARCHAR hold the column's whole width, whatever the value's length.
    if (type == 0 || type == 15 || type == 13 || type == 16) {
        // A longer text is cut to the column, as the server stores it.
        if (stmt->insert_cap - start < size)
            return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
        if (stmt->insert_pos < start + size)
            std::memset(stmt->insert_buf + stmt->insert_pos, type == 0 || type == 15 ? ' ' : 0,
                        static_cast<size_t>(start + size - stmt->insert_pos));
        stmt->insert_pos = start + size;
    }
    return CLI_OK;
}

SQLRETURN cli_insert_flush(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->insert_rows == 0 || stmt->put_bytes_used == 0)
        return CLI_OK;
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    const bool long_lengths = dbc->conninfo != nullptr && (dbc->conninfo->capabilities & CAP_LONG_LENGTHS) != 0;
    sqli_putshort(SQ_ID, buf);
    sqli_putshort(stmt->stmt_id, buf);
    sqli_putshort(SQ_PUT, buf);
    if (long_lengths)
        sqli_putlong(stmt->put_row_size, buf);
    else
        sqli_putshort(stmt->put_row_size, buf);
    sqli_putshort(stmt->insert_rows, buf);
    // Each row goes as its own field (an odd-sized row with its pad byte).
    for (int32_t at = 0; at + stmt->put_row_size <= stmt->put_bytes_used; at += stmt->put_row_size)
        sqli_putbytes(stmt->insert_buf + at, static_cast<size_t>(stmt->put_row_size), buf);
    const SQLLEN before = stmt->h.row_count;
    stmt->h.row_count = 0;
    const SQLRETURN rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
    stmt->h.row_count += before;
    stmt->put_bytes_used = 0;
    stmt->insert_rows = 0;
    stmt->insert_pos = 0;
    return rc;
}

SQLRETURN cli_insert_put_row(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->insert_cursor_open == 0) {
        stmt->insert_cursor_open = 1;
        stmt->insert_rows_waiting = 1;
        for (int32_t i = 1; i < stmt->ipd.capacity; ++i)
            stmt->ipd.recs[i].engine_word16 = 0;
        const SQLRETURN rc = cli_stmt_open_cursor(stmt, stmt->stmt_type, warn);
        if (!ic_good(rc)) {
            stmt->insert_cursor_open = 0;
            stmt->insert_rows_waiting = 0;
            return rc;
        }
        stmt->h.state = CLI_STMT_EXECUTED;
        stmt->put_row_size = 0;
        stmt->put_bytes_used = 0;
        stmt->insert_rows = 0;
        if (ic_buffer(stmt, warn) != CLI_OK)
            return CLI_ERROR;
    }
    // A row that would not fit goes after the rows before it.
    if (stmt->put_row_size > 0 &&
        (stmt->put_bytes_used + stmt->put_row_size > stmt->insert_cap || stmt->insert_rows >= MAX_PUT_ROWS)) {
        if (const SQLRETURN rc = cli_insert_flush(stmt, warn); !ic_good(rc))
            return rc;
    }
    cli_put_state saved{};
    stmt->insert_pos = stmt->put_bytes_used;
    cli_put_state_save(stmt, &saved);
    stmt->buffered_insert = 1;
    const SQLRETURN rc = cli_put_param_values(stmt, warn);
    stmt->buffered_insert = 0;
    if (!ic_good(rc)) {
        cli_put_state_restore(stmt, &saved);
        return CLI_ERROR;
    }
    const int32_t size = stmt->insert_pos - saved.position;
    if (stmt->put_row_size == 0) {
        stmt->put_row_size = size;
    } else if (size != stmt->put_row_size) {
        cli_put_state_restore(stmt, &saved);
        return cli_post_server_error(&stmt->h, CLI_SRV_ROW_SIZE, nullptr, warn);
    }
    stmt->put_bytes_used += size;
    ++stmt->insert_rows;
    return CLI_OK;
}
