// The column readers: one per server type family, each taking a column's value out of the
// current fetched row (or out of a routine's reply values) into the server type's
// in-memory form, or, for character and byte values, the next piece of it into the
// application's buffer.  Every length taken from the data is checked against the end of
// the row before anything is copied.
#include "conv/values.h"

#include "proto/proto.h"
#include "types/sqltype.h"
#include "session.h"
#include "util/drv_util.h"
#include "xlat/xlat.h"

#include "sqlrt/wire/sqli_codec.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include "locator.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The bytes of the current value: from the record's offset in the current row to the
// row's end.
struct value_span {
    const unsigned char *p;
    const unsigned char *end;
    size_t left() const { return static_cast<size_t>(end - p); }
};

// The current row's end: the rows of the fetch buffer are laid one after another with their
// lengths in the row-length array.
bool current_span(cli_stmt *stmt, const cli_descrec *ird, value_span *out)
{
    const unsigned char *row = stmt->cur_row;
    if (row == nullptr || stmt->rowbuf == nullptr || row < stmt->rowbuf)
        return false;
    const auto at = static_cast<size_t>(row - stmt->rowbuf);
    // The fetch keeps the number of the row it reads: its length is at hand, and the row is
    // taken when it lies within the bytes the buffer holds.
    const int32_t index = stmt->buffered_row - 1;
    if (stmt->row_lens != nullptr && index >= 0 && index < stmt->rows_held && stmt->rowbuf_used > 0) {
        const auto len = static_cast<size_t>(stmt->row_lens[index]);
        if (stmt->row_lens[index] >= 0 && at + len <= static_cast<size_t>(stmt->rowbuf_used)) {
            if (ird->row_offset < 0 || static_cast<size_t>(ird->row_offset) > len)
                return false;
            out->p = row + ird->row_offset;
            out->end = row + len;
            return true;
        }
    }
    size_t start = 0;
    for (int32_t i = 0; i < stmt->rows_held && stmt->row_lens != nullptr; ++i) {
        const auto len = static_cast<size_t>(stmt->row_lens[i]);
        if (start == at) {
            if (ird->row_offset < 0 || static_cast<size_t>(ird->row_offset) > len)
                return false;
            out->p = row + ird->row_offset;
            out->end = row + len;
            return true;
        }
        start += len;
    }
    return false;
}

SQLRETURN cut_row(cli_stmt *stmt, int32_t *warn) { return cli_post_error(&stmt->h, CLI_E_ROW_VALUE, warn); }

int32_t row_be16(const unsigned char *p) { return static_cast<int16_t>((p[0] << 8) | p[1]); }

int32_t row_be32(const unsigned char *p)
{
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

bool reply_form(const cli_stmt *stmt) { return stmt->reply_values != 0; }

// The words before a reply's SMALLINT, INTEGER or INT8 value: a flag word (top bit: NULL)
// and a skipped word.
bool reply_number_head(value_span &v, bool *null)
{
    if (v.left() < 4)
        return false;
    *null = (v.p[0] & 0x80) != 0;
    v.p += 4;
    return true;
}

// The head of a variable value: in a row the NULL flag byte and a 4-byte length; in a reply
// two skipped words, an indicator word (negative: NULL), a skipped word and the 4-byte length.
bool var_head(const cli_stmt *stmt, value_span &v, bool *null, int32_t *len)
{
    if (reply_form(stmt)) {
        if (v.left() < 12)
            return false;
        *null = row_be16(v.p + 4) < 0;
        *len = row_be32(v.p + 8);
        v.p += 12;
    } else {
        if (v.left() < 5)
            return false;
        *null = (v.p[0] & 1) != 0;
        *len = row_be32(v.p + 1);
        v.p += 5;
    }
    if (*null)
        *len = 0;
    return *len >= 0 && static_cast<size_t>(*len) <= v.left();
}

// The packed width of a DECIMAL, MONEY, DATETIME or INTERVAL of the length word (the word
// as described for a floating DECIMAL described as a float).
int32_t packed_width(const cli_descrec *ird)
{
    const int32_t w = ird->described_float != 0 ? ird->described_length_word : ird->length_word;
    // Never narrower than the two bytes its NULL form is told by.
    const int32_t width = (((w >> 8) & 0xFF) + (w & 1) + 3) / 2;
    return width < 2 ? 2 : width;
}

// One piece of a character or byte value of `size` bytes at data, the SQLGetData way.
SQLRETURN read_piece(cli_stmt *stmt, const char *data, int32_t size, void *target, SQLLEN *length, cli_descrec *ird,
                     cli_descrec *ard, bool translate, int32_t *warn)
{
    if (stmt->max_length > 0 && size > stmt->max_length)
        size = stmt->max_length;
    if (ird->returned >= size && !(size == 0 && ird->returned == 0))
        return SQL_NO_DATA;
    const int32_t buflen = ard != nullptr ? ard->octet_length : 0;
    const int16_t ctype = ard != nullptr ? ard->concise_type : SQL_C_CHAR;
    if (size == 0) {
        // An empty value is returned once, with length 0.
        ird->returned = 1;
        if (target != nullptr && buflen > 0 && ctype != SQL_C_BINARY)
            static_cast<char *>(target)[0] = 0;
        *length = 0;
        return CLI_OK;
    }
    const int32_t rest = size - ird->returned;
    if (buflen <= 0) {
        *length = rest;
        return cli_post_error(&stmt->h, CLI_E_VALUE_CUT, warn);
    }
    if (translate && stmt->wide_call == 0 && ctype != SQL_C_BINARY) {
        int32_t returned = ird->returned;
        const SQLRETURN rc = cli_xlat_col_text(&stmt->h, stmt->dbc, data, size, &returned, static_cast<char *>(target),
                                               buflen, length, warn);
        ird->returned = returned;
        return rc;
    }
    const bool binary = ctype == SQL_C_BINARY;
    const int32_t room = binary ? buflen : buflen - 1;
    const int32_t piece = std::min(rest, room);
    std::memcpy(target, data + ird->returned, static_cast<size_t>(piece));
    if (!binary)
        static_cast<char *>(target)[piece] = 0;
    ird->returned += piece;
    if (piece < rest) {
        *length = rest;
        if (ctype != SQL_C_DOUBLE)
            return cli_post_error(&stmt->h, CLI_E_VALUE_CUT, warn);
        return CLI_OK;
    }
    *length = piece;
    return CLI_OK;
}

// A NULL value read in pieces: its indicator once, then no data.
SQLRETURN null_piece(cli_descrec *ird, SQLLEN *length)
{
    if (ird->returned != 0)
        return SQL_NO_DATA;
    ird->returned = 1;
    *length = SQL_NULL_DATA;
    return CLI_OK;
}

SQLRETURN var_bytes(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard, bool translate,
                    int32_t *warn)
{
    value_span v{};
    bool null = false;
    int32_t n = 0;
    if (!current_span(stmt, ird, &v) || !var_head(stmt, v, &null, &n))
        return cut_row(stmt, warn);
    if (null)
        return null_piece(ird, length);
    return read_piece(stmt, reinterpret_cast<const char *>(v.p), n, target, length, ird, ard, translate, warn);
}

} // namespace

bool cli_col_row_bytes(cli_stmt *stmt, const cli_descrec *ird, const unsigned char **p, size_t *left)
{
    value_span v{};
    if (!current_span(stmt, ird, &v))
        return false;
    *p = v.p;
    *left = v.left();
    return true;
}

SQLRETURN cli_col_piece(cli_stmt *stmt, const char *data, int32_t size, void *target, SQLLEN *length,
                        cli_descrec *ird, cli_descrec *ard, int32_t translate, int32_t *warn)
{
    return read_piece(stmt, data, size, target, length, ird, ard, translate != 0, warn);
}

SQLRETURN cli_col_null_piece(cli_descrec *ird, SQLLEN *length) { return null_piece(ird, length); }

SQLRETURN cli_col_smallint(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    if (!current_span(stmt, ird, &v))
        return cut_row(stmt, warn);
    bool null = false;
    if (reply_form(stmt) && !reply_number_head(v, &null))
        return cut_row(stmt, warn);
    if (v.left() < 2)
        return cut_row(stmt, warn);
    const int32_t x = row_be16(v.p);
    if (null || (!reply_form(stmt) && x == -32768)) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<int16_t *>(target) = static_cast<int16_t>(x);
    *length = 2;
    return CLI_OK;
}

SQLRETURN cli_col_integer(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    if (!current_span(stmt, ird, &v))
        return cut_row(stmt, warn);
    bool null = false;
    if (reply_form(stmt) && !reply_number_head(v, &null))
        return cut_row(stmt, warn);
    if (v.left() < 4)
        return cut_row(stmt, warn);
    const int32_t x = row_be32(v.p);
    if (null || (!reply_form(stmt) && x == INT32_MIN)) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<int32_t *>(target) = x;
    *length = 4;
    return CLI_OK;
}

namespace {

bool all_ff(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}

} // namespace

SQLRETURN cli_col_smallfloat(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                             int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    if (!current_span(stmt, ird, &v) || v.left() < 4)
        return cut_row(stmt, warn);
    if (all_ff(v.p, 4)) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<float *>(target) = static_cast<float>(sqli_dec_float(v.p, cli_float_format(nullptr, stmt)));
    *length = 4;
    return CLI_OK;
}

SQLRETURN cli_col_float(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    if (!current_span(stmt, ird, &v) || v.left() < 8)
        return cut_row(stmt, warn);
    if (all_ff(v.p, 8)) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<double *>(target) = sqli_dec_double(v.p, cli_float_format(nullptr, stmt));
    *length = 8;
    return CLI_OK;
}

SQLRETURN cli_col_decimal(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    const int32_t width = packed_width(ird);
    if (!current_span(stmt, ird, &v) || v.left() < static_cast<size_t>(width))
        return cut_row(stmt, warn);
    auto *d = static_cast<dec_t *>(target);
    if (v.p[0] == 0 && v.p[1] == 0) {
        DEC_SET_NULL(d);
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    if (lddecimal(reinterpret_cast<const char *>(v.p), width, d) != 0)
        return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
    *length = static_cast<SQLLEN>(sizeof(dec_t));
    return CLI_OK;
}

SQLRETURN cli_col_datetime(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    const int32_t width = packed_width(ird);
    if (!current_span(stmt, ird, &v) || v.left() < static_cast<size_t>(width))
        return cut_row(stmt, warn);
    // DATETIME and INTERVAL share the record's layout: the qualifier, then the digits.
    auto *dt = static_cast<dtime_t *>(target);
    dt->dt_qual = static_cast<int16_t>(ird->length_word);
    if (v.p[0] == 0 && v.p[1] == 0) {
        DEC_SET_NULL(&dt->dt_dec);
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    dec_t loaded{};
    if (lddecimal(reinterpret_cast<const char *>(v.p), width, &loaded) != 0)
        return cli_post_error(&stmt->h, CLI_E_DATETIME_TEXT, warn);
    if ((ird->server_type_word & 0xFF) == 10) {
        cli_use_conn_locale(&stmt->h);
        if (rdtextend(&loaded, ird->length_word, &dt->dt_dec, ird->length_word) != 0)
            return cli_post_error(&stmt->h, CLI_E_DATETIME_TEXT, warn);
    } else {
        dt->dt_dec = loaded;
    }
    *length = static_cast<SQLLEN>(sizeof(dtime_t));
    return CLI_OK;
}

SQLRETURN cli_col_int8(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    if (!current_span(stmt, ird, &v))
        return cut_row(stmt, warn);
    bool null = false;
    if (reply_form(stmt) && !reply_number_head(v, &null))
        return cut_row(stmt, warn);
    if (v.left() < INT8_STORED_SIZE)
        return cut_row(stmt, warn);
    auto *x = static_cast<vlm_int8_t *>(target);
    if (null) {
        x->data[0] = x->data[1] = 0;
        x->sign = INT8_SIGN_NULL;
    } else {
        ldint8(reinterpret_cast<const char *>(v.p), x);
    }
    *length = x->sign == INT8_SIGN_NULL ? SQL_NULL_DATA : static_cast<SQLLEN>(sizeof(vlm_int8_t));
    return CLI_OK;
}

SQLRETURN cli_col_boolean(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                          int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    value_span v{};
    bool null = false;
    int32_t n = 0;
    if (!current_span(stmt, ird, &v) || !var_head(stmt, v, &null, &n) || (!null && n < 1))
        return cut_row(stmt, warn);
    if (null) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<unsigned char *>(target) = v.p[0];
    *length = 1;
    return CLI_OK;
}

SQLRETURN cli_col_char(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                       int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    // TEXT read as character data.
    if ((ird->server_type_word & 0xFF) == 12 || (ird->server_type_word & 0xFF) == 11)
        return cli_col_blob(stmt, target, length, ird, ard, warn);
    value_span v{};
    if (!current_span(stmt, ird, &v))
        return cut_row(stmt, warn);
    const int32_t type = ird->server_type_word & 0xFF;
    const char *data = nullptr;
    int32_t size = 0;
    if (type == 13 || type == 16) {
        // VARCHAR, NVARCHAR: the length byte and the bytes; length 1 with a 0 byte is NULL.
        if (v.left() < 1)
            return cut_row(stmt, warn);
        size = v.p[0];
        if (static_cast<size_t>(size) + 1 > v.left())
            return cut_row(stmt, warn);
        if (size == 1 && v.p[1] == 0)
            return null_piece(ird, length);
        data = reinterpret_cast<const char *>(v.p + 1);
    } else {
        // CHAR, NCHAR, TEXT fetched as text: the column's width; a first byte 0 is NULL.
        size = ird->length_word & 0xFFFF;
        if (static_cast<size_t>(size) > v.left())
            return cut_row(stmt, warn);
        if (size != 0 && v.p[0] == 0)
            return null_piece(ird, length);
        data = reinterpret_cast<const char *>(v.p);
    }
    return read_piece(stmt, data, size, target, length, ird, ard, true, warn);
}

SQLRETURN cli_col_varbytes(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    return var_bytes(stmt, target, length, ird, ard, true, warn);
}

SQLRETURN cli_col_udt_bytes(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                            int32_t *warn)
{
    if (ird->col_routine != nullptr)
        return ird->col_routine(stmt, target, length, ird, ard, warn);
    return var_bytes(stmt, target, length, ird, ard, false, warn);
}

namespace {

constexpr size_t TBLOB_IMAGE = 56;

// The blob descriptor of ird's value in the current row: false when the row is too short to
// hold one.
bool current_tblob(cli_stmt *stmt, const cli_descrec *ird, tblob *tb)
{
    value_span v{};
    if (!current_span(stmt, ird, &v) || v.left() < TBLOB_IMAGE)
        return false;
    tblobload(tb, reinterpret_cast<const char *>(v.p));
    return true;
}

// The work buffer sized for a value of size bytes and readied to receive its pieces: false
// when it cannot be had.
bool blob_work_ready(cli_stmt *stmt, int32_t size)
{
    if (cli_work_buffer(stmt, size + 3) == nullptr)
        return false;
    stmt->work_used = 0;
    stmt->blob_received = 0;
    stmt->blob_piece = -1;
    stmt->blob_into_work = 1;
    return true;
}

// Asks for the value the descriptor names and receives its pieces into the work buffer,
// sized for the whole value beforehand: SQ_FETCHBLOB, the descriptor, and the reply read a
// piece at a time up to the piece of length 0, then to its end.
SQLRETURN fetch_blob_value(cli_stmt *stmt, tblob *tb, int32_t size, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc != nullptr ? dbc->msgbuf : nullptr;
    if (buf == nullptr)
        return cli_post_error(&stmt->h, CLI_E_PROTOCOL, warn);
    if (!blob_work_ready(stmt, size))
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    tb->tb_start = 1;
    tb->tb_end = size;
    sqli_putshort(SQ_FETCHBLOB, buf);
    sqli_puttblob(tb, buf);
    SQLRETURN rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
    const bool streaming = stmt->blob_piece >= 0;
    stmt->blob_reply = 1;
    while (streaming && stmt->blob_piece > 0 && (rc == CLI_OK || rc == CLI_INFO))
        rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
    stmt->blob_into_work = 0;
    // The reply's end after the value's last piece.
    if (streaming && stmt->blob_piece == 0 && (rc == CLI_OK || rc == CLI_INFO))
        rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
    stmt->blob_reply = 0;
    return rc;
}

// The pieces of the deferred value being read, from the reply already asked for.
SQLRETURN receive_deferred(cli_stmt *stmt, int32_t size, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    if (!blob_work_ready(stmt, size))
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    SQLRETURN rc = CLI_OK;
    do {
        const int32_t before = stmt->blob_piece;
        rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
        // The reply ended without the value's pieces.
        if (stmt->blob_piece == before && before < 0) {
            stmt->blob_into_work = 0;
            return rc == CLI_OK || rc == CLI_INFO ? cli_post_error(&stmt->h, CLI_E_PROTOCOL, warn) : CLI_ERROR;
        }
    } while (stmt->blob_piece > 0 && (rc == CLI_OK || rc == CLI_INFO));
    stmt->blob_into_work = 0;
    return rc == CLI_OK || rc == CLI_INFO ? CLI_OK : CLI_ERROR;
}

// Whether the column's value is left to cli_fetch_blobs: with several rows a request, the
// bound columns of a round (read at its end) and a value SQLGetData asks for from its start,
// read straight into the application's buffer.
bool defers(const cli_stmt *stmt, const cli_descrec *ird, const cli_descrec *ard)
{
    return stmt->blob_defer_on != 0 && stmt->rows_per_fetch > 1 && stmt->blob_entry == nullptr &&
           ard != nullptr && ard == stmt->cur_app && ird == stmt->cur_impl && ird->returned == 0;
}

SQLRETURN blob_defer(cli_stmt *stmt, const tblob &tb, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    if (stmt->blobs == nullptr || stmt->blob_count >= stmt->blob_cap) {
        // The list grows past its first 585 entries.
        const int32_t cap = stmt->blob_cap > 0 ? stmt->blob_cap * 2 : CLI_BLOBFETCH_INITIAL;
        void *grown = std::realloc(stmt->blobs, static_cast<size_t>(cap) * sizeof(cli_blobfetch));
        if (grown == nullptr)
            return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
        stmt->blobs = static_cast<cli_blobfetch *>(grown);
        stmt->blob_cap = cap;
    }
    cli_blobfetch &e = stmt->blobs[stmt->blob_count++];
    e.desc = tb;
    // A value read by SQLGetData leaves the rowset's statuses as the fetch set them.
    e.row = stmt->blob_defer_on == CLI_BLOB_DEFER_GET_DATA ? -1 : stmt->rowset_index;
    e.data = ard->data_ptr;
    e.indicator = ard->indicator_ptr;
    e.length = ard->octet_length_ptr;
    e.impl = ird;
    e.app = ard;
    return CLI_BLOB_DEFERRED;
}

} // namespace

SQLRETURN cli_blob_defer(cli_stmt *stmt, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    if (!defers(stmt, ird, ard))
        return CLI_OK;
    tblob tb{};
    if (!current_tblob(stmt, ird, &tb))
        return cut_row(stmt, warn);
    const int64_t whole = tb.tb_start > 0 ? static_cast<int64_t>(tb.tb_end) - tb.tb_start + 1 : tb.tb_end;
    // NULL and empty values need nothing from the server.
    if ((tb.tb_flags & 1) != 0 || whole <= 0 || whole > INT32_MAX - 8)
        return CLI_OK;
    return blob_defer(stmt, tb, ird, ard, warn);
}

SQLRETURN cli_fetch_blobs(cli_stmt *stmt, int32_t *warn)
{
    const int32_t n = stmt->blob_count;
    if (n <= 0 || stmt->blobs == nullptr)
        return CLI_OK;
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    sqli_putshort(SQ_FETARRSIZE, buf);
    sqli_putshort(n, buf);
    sqli_putshort(SQ_ID, buf);
    sqli_putshort(stmt->stmt_id, buf);
    for (int32_t i = n - 1; i >= 0; --i) {
        tblob tb = stmt->blobs[i].desc;
        sqli_putshort(SQ_FETCHBLOB, buf);
        sqli_puttblob(&tb, buf);
    }
    cli_busy_begin(dbc);
    sqli_putshort(SQ_EOT, buf);
    SQLRETURN result = cli_msg_send(&stmt->h, dbc, buf, warn);
    if (result != CLI_OK) {
        cli_busy_end(dbc);
        stmt->blob_count = 0;
        return CLI_ERROR;
    }
    stmt->blob_reply = 1;
    stmt->blob_held_col = nullptr;
    stmt->blob_held_row = nullptr;
    bool ended = false;
    for (int32_t i = n - 1; i >= 0 && !ended; --i) {
        const cli_blobfetch &e = stmt->blobs[i];
        cli_descrec *app = e.app;
        const SQLPOINTER data = app->data_ptr;
        SQLLEN *const ind = app->indicator_ptr, *const len = app->octet_length_ptr;
        app->data_ptr = e.data;
        app->indicator_ptr = e.indicator;
        app->octet_length_ptr = e.length;
        stmt->blob_entry = &e;
        stmt->cur_impl = e.impl;
        stmt->cur_app = app;
        e.impl->returned = 0;
        int32_t w = 0;
        const SQLRETURN rc = e.impl->conv(stmt, e.impl, app, &w);
        stmt->blob_entry = nullptr;
        app->data_ptr = data;
        app->indicator_ptr = ind;
        app->octet_length_ptr = len;
        const bool info = rc == CLI_INFO || w != 0;
        if (info)
            *warn = 1;
        uint16_t *status = stmt->row_status;
        if (status != nullptr && e.row >= 0 && e.row < stmt->row_status_cap) {
            if (rc != CLI_OK && rc != CLI_INFO)
                status[e.row] = SQL_ROW_ERROR;
            else if (info && status[e.row] == SQL_ROW_SUCCESS)
                status[e.row] = SQL_ROW_SUCCESS_WITH_INFO;
        }
        if (rc != CLI_OK && rc != CLI_INFO) {
            // A value whose pieces did not come: the reply has ended, or the session with it.
            result = CLI_ERROR;
            ended = true;
        } else if (info && result == CLI_OK) {
            result = CLI_INFO;
        }
    }
    stmt->blob_count = 0;
    // The rest of the reply.
    if (!ended) {
        const SQLRETURN rc = cli_read_reply(&stmt->h, dbc, stmt, buf, 0, warn);
        if (rc != CLI_OK && rc != CLI_INFO)
            result = CLI_ERROR;
    }
    stmt->blob_reply = 0;
    return result;
}

SQLRETURN cli_blob_value(cli_stmt *stmt, cli_descrec *ird, const char **data, int32_t *size, bool *null,
                         int32_t *warn)
{
    *data = "";
    *size = 0;
    *null = false;
    if (stmt->blob_entry != nullptr && stmt->blob_entry->impl == ird) {
        // A deferred value: its pieces are the next of the reply.
        const tblob &tb = stmt->blob_entry->desc;
        const int64_t whole = tb.tb_start > 0 ? static_cast<int64_t>(tb.tb_end) - tb.tb_start + 1 : tb.tb_end;
        if (receive_deferred(stmt, static_cast<int32_t>(whole), warn) != CLI_OK)
            return CLI_ERROR;
        // A value SQLGetData reads is held for its later pieces.
        if (stmt->blob_entry->row < 0) {
            stmt->blob_held_col = ird;
            stmt->blob_held_row = stmt->cur_row;
        }
        *data = stmt->work_buf;
        *size = stmt->work_used;
        return CLI_OK;
    }
    tblob tb{};
    if (!current_tblob(stmt, ird, &tb))
        return cut_row(stmt, warn);
    if ((tb.tb_flags & 1) != 0) {
        *null = true;
        return CLI_OK;
    }
    const int64_t whole = tb.tb_start > 0 ? static_cast<int64_t>(tb.tb_end) - tb.tb_start + 1 : tb.tb_end;
    if (whole <= 0)
        return CLI_OK;
    if (whole > INT32_MAX - 8)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    // The value of this row and column is held from an earlier piece.
    if (ird->returned > 0 && stmt->blob_held_col == ird && stmt->blob_held_row == stmt->cur_row &&
        stmt->work_buf != nullptr) {
        *data = stmt->work_buf;
        *size = stmt->work_used;
        return CLI_OK;
    }
    stmt->blob_held_col = nullptr;
    stmt->blob_held_row = nullptr;
    const SQLRETURN rc = fetch_blob_value(stmt, &tb, static_cast<int32_t>(whole), warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        return CLI_ERROR;
    stmt->blob_held_col = ird;
    stmt->blob_held_row = stmt->cur_row;
    *data = stmt->work_buf;
    *size = stmt->work_used;
    return CLI_OK;
}

namespace {

// The next piece of a held TEXT value translated for a narrow buffer.  The length of the
// value for the application is measured once a value; a cut piece reports what was left of
// it before the call.
SQLRETURN text_piece(cli_stmt *stmt, const char *data, int32_t size, void *target, SQLLEN *length, cli_descrec *ird,
                     cli_descrec *ard, int32_t *warn)
{
    if (stmt->max_length > 0 && size > stmt->max_length)
        size = stmt->max_length;
    if (size == 0 || ird->returned >= size)
        return read_piece(stmt, data, size, target, length, ird, ard, true, warn);
    if (ird->returned == 0) {
        stmt->blob_text_total = cli_xlat_measure(stmt->dbc, data, size);
        if (stmt->blob_text_total < 0)
            stmt->blob_text_total = cli_xlat_expansion(stmt->dbc, size);
        stmt->blob_text_given = 0;
    }
    int32_t consumed = 0;
    SQLLEN produced = 0;
    const int32_t rc = cli_xlat_text_piece(&stmt->h, stmt->dbc, data + ird->returned, size - ird->returned,
                                           &consumed, static_cast<char *>(target), ard->octet_length, &produced,
                                           warn);
    if (rc != 0 && rc != CLI_XLAT_FULL && rc != CLI_XLAT_SPLIT_CHAR)
        return CLI_ERROR;
    const int64_t left = stmt->blob_text_total - stmt->blob_text_given;
    ird->returned += consumed;
    stmt->blob_text_given += produced;
    if (rc == CLI_XLAT_FULL) {
        *length = static_cast<SQLLEN>(left);
        return CLI_INFO;
    }
    if (rc == CLI_XLAT_SPLIT_CHAR) {
        // The value ends inside a character.
        return cli_post_server_error(&stmt->h, rc, nullptr, warn);
    }
    *length = produced;
    return CLI_OK;
}

} // namespace

SQLRETURN cli_col_blob(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                       int32_t *warn)
{
    const SQLRETURN deferred = cli_blob_defer(stmt, ird, ard, warn);
    if (deferred != CLI_OK)
        return deferred;
    const char *data = nullptr;
    int32_t size = 0;
    bool null = false;
    if (cli_blob_value(stmt, ird, &data, &size, &null, warn) != CLI_OK)
        return CLI_ERROR;
    if (null)
        return null_piece(ird, length);
    const bool text = (ird->server_type_word & 0xFF) == 12;
    const int16_t ctype = ard != nullptr ? ard->concise_type : SQL_C_CHAR;
    if (text && stmt->wide_call == 0 && ctype != SQL_C_BINARY && ctype != SQL_C_DOUBLE && ard != nullptr &&
        ard->octet_length > 0)
        return text_piece(stmt, data, size, target, length, ird, ard, warn);
    return read_piece(stmt, data, size, target, length, ird, ard, text, warn);
}

SQLRETURN cli_decimal_to_double(cli_stmt *stmt, cli_descrec *ird, const char *packed, double *out)
{
    dec_t d{};
    cli_use_conn_locale(&stmt->h);
    if (lddecimal(packed, packed_width(ird), &d) != 0 || dectodbl(&d, out) != 0)
        return CLI_ERROR;
    return CLI_OK;
}

SQLRETURN cli_text_to_buffer(cli_stmt *stmt, int32_t total, const char *text, SQLLEN *length, int32_t no_truncate,
                             int32_t minimum, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    char *target = static_cast<char *>(ard->data_ptr);
    const int32_t buflen = ard->octet_length;
    if (target != nullptr && buflen > 0)
        std::memset(target, 0, static_cast<size_t>(buflen));
    if (stmt->max_length > 0 && total > stmt->max_length)
        total = stmt->max_length;
    const int32_t rest = total - ird->returned;
    if (rest <= 0) {
        *length = 0;
        return CLI_OK;
    }
    const int32_t room = buflen > 0 ? buflen - 1 : 0;
    int32_t copied = rest;
    SQLRETURN rc = CLI_OK;
    if (rest > room) {
        if (no_truncate != 0 && rest > minimum)
            return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
        copied = room;
        rc = cli_post_error(&stmt->h, CLI_E_VALUE_CUT, warn);
    }
    if (target != nullptr && copied > 0)
        std::memcpy(target, text + ird->returned, static_cast<size_t>(copied));
    ird->returned += copied;
    *length = copied;
    return rc;
}
