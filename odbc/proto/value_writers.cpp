// The value writers every parameter writer uses.  Each field goes into the message buffer,
// or, while an insert cursor buffers rows, into the statement's insert row buffer at its
// write position (without flushing): once the cursor is open the buffer holds data only, so
// header fields are left out and DECIMALs and counted strings take their row forms.
#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"
#include "xlat/xlat.h"

#include "decimal.h"

#include <cstring>

namespace {

// Stores bytes at the insert row buffer's write position; -1 with 11060 posted when the
// row does not fit what the buffer was sized for.
SQLRETURN store(cli_stmt *stmt, const void *bytes, size_t n)
{
    if (n == 0)
        return CLI_OK;
    if (stmt->insert_buf == nullptr || stmt->insert_pos < 0 ||
        static_cast<size_t>(stmt->insert_cap - stmt->insert_pos) < n) {
        int32_t warn = 0;
        return cli_post_error(&stmt->h, CLI_E_GENERAL, &warn);
    }
    std::memcpy(stmt->insert_buf + stmt->insert_pos, bytes, n);
    stmt->insert_pos += static_cast<int32_t>(n);
    return CLI_OK;
}

// Whether a field is left out of the insert row buffer: a header once the cursor is open.
bool header_dropped(const cli_stmt *stmt, int32_t header)
{
    return header != 0 && stmt->insert_cursor_open != 0;
}

template <size_t N, typename Enc> SQLRETURN put_fixed(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, Enc enc)
{
    unsigned char field[N];
    enc(field);
    if (stmt->buffered_insert == 0) {
        sqli_write(field, N, buf);
        return CLI_OK;
    }
    return header_dropped(stmt, header) ? CLI_OK : store(stmt, field, N);
}

} // namespace

SQLRETURN cli_put_short(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t value)
{
    return put_fixed<SQLI_SHORT_SIZE>(stmt, buf, header, [&](unsigned char *o) { sqli_enc_short(value, o); });
}

SQLRETURN cli_put_ushort(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t value)
{
    return cli_put_short(stmt, buf, header, value);
}

SQLRETURN cli_put_long(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t value)
{
    return put_fixed<SQLI_LONG_SIZE>(stmt, buf, header, [&](unsigned char *o) { sqli_enc_long(value, o); });
}

// Floating values go in the connection's float format, the one its rows come back in.
SQLRETURN cli_put_float(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, double value)
{
    const int32_t mode = cli_float_format(nullptr, stmt);
    return put_fixed<SQLI_FLOAT_SIZE>(stmt, buf, header, [&](unsigned char *o) { sqli_enc_float(value, mode, o); });
}

SQLRETURN cli_put_double(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, double value)
{
    const int32_t mode = cli_float_format(nullptr, stmt);
    return put_fixed<SQLI_DOUBLE_SIZE>(stmt, buf, header, [&](unsigned char *o) { sqli_enc_double(value, mode, o); });
}

SQLRETURN cli_put_int8(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const vlm_int8_t *value)
{
    return put_fixed<SQLI_INT8_SIZE>(stmt, buf, header, [&](unsigned char *o) { sqli_enc_int8(value, o); });
}

SQLRETURN cli_put_decimal(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const dec_t *value, int32_t length_word)
{
    if (stmt->buffered_insert == 0) {
        if (sqli_putdecimal(value, buf) != 0) {
            int32_t warn = 0;
            return cli_post_error(&stmt->h, CLI_E_GENERAL, &warn);
        }
        return CLI_OK;
    }
    if (header_dropped(stmt, header))
        return CLI_OK;
    if (stmt->insert_cursor_open != 0) {
        // The row form: (precision + odd scale + 3) / 2 packed bytes.
        const int32_t p = (length_word >> 8) & 0xFF;
        const int32_t s = length_word & 0xFF;
        const int32_t width = (p + (s & 1) + 3) / 2;
        char packed[DECSIZE + 2] = {};
        if (width > static_cast<int32_t>(sizeof packed)) {
            int32_t warn = 0;
            return cli_post_error(&stmt->h, CLI_E_GENERAL, &warn);
        }
        stdecimal(value, packed, width);
        return store(stmt, packed, static_cast<size_t>(width));
    }
    unsigned char field[SQLI_DECIMAL_MAX_FIELD];
    const size_t n = sqli_enc_decimal(value, field, sizeof field);
    if (n == 0) {
        int32_t warn = 0;
        return cli_post_error(&stmt->h, CLI_E_GENERAL, &warn);
    }
    return store(stmt, field, n);
}

SQLRETURN cli_put_tblob(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const tblob *value)
{
    (void)header;
    if (stmt->buffered_insert != 0)
        return CLI_OK;
    sqli_puttblob(value, buf);
    return CLI_OK;
}

SQLRETURN cli_put_raw(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const void *bytes, int32_t count)
{
    if (count <= 0)
        return CLI_OK;
    if (stmt->buffered_insert == 0) {
        sqli_putrawbytes(bytes, static_cast<size_t>(count), buf);
        return CLI_OK;
    }
    return header_dropped(stmt, header) ? CLI_OK : store(stmt, bytes, static_cast<size_t>(count));
}

SQLRETURN cli_put_padded(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const void *bytes, int32_t count)
{
    if (count < 0)
        count = 0;
    if (stmt->buffered_insert == 0) {
        sqli_putbytes(bytes, static_cast<size_t>(count), buf);
        return CLI_OK;
    }
    if (header_dropped(stmt, header))
        return CLI_OK;
    const unsigned char pad = 0;
    if (store(stmt, bytes, static_cast<size_t>(count)) != CLI_OK)
        return CLI_ERROR;
    return (count & 1) != 0 ? store(stmt, &pad, 1) : CLI_OK;
}

SQLRETURN cli_put_vbytes(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const void *bytes, int32_t count)
{
    if (count < 0)
        count = 0;
    int32_t warn = 0;
    if (stmt->buffered_insert == 0) {
        if (sqli_putstring(bytes, static_cast<size_t>(count), buf) != 0)
            return cli_post_error(&stmt->h, CLI_E_GENERAL, &warn);
        return CLI_OK;
    }
    if (header_dropped(stmt, header))
        return CLI_OK;
    if (stmt->insert_cursor_open != 0)
        return store(stmt, bytes, static_cast<size_t>(count));
    if (count > SQLI_COUNT_MAX)
        return cli_post_error(&stmt->h, CLI_E_GENERAL, &warn);
    unsigned char len[SQLI_SHORT_SIZE];
    sqli_enc_short(count, len);
    const unsigned char pad = 0;
    if (store(stmt, len, sizeof len) != CLI_OK || store(stmt, bytes, static_cast<size_t>(count)) != CLI_OK)
        return CLI_ERROR;
    return (count & 1) != 0 ? store(stmt, &pad, 1) : CLI_OK;
}

namespace {

SQLRETURN put_length(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t len, int32_t long_count)
{
    return long_count != 0 ? cli_put_long(stmt, buf, header, len) : cli_put_short(stmt, buf, header, len);
}

} // namespace

SQLRETURN cli_put_text(cli_stmt *stmt, const char *text, int32_t len, int32_t mode, int32_t long_count, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    if (stmt->wide_call != 0) {
        // Text of a wide call is in the data source's code set already.
        if (mode == 0)
            return cli_put_vbytes(stmt, buf, 0, text, len);
        if (put_length(stmt, buf, 1, len, long_count) != CLI_OK)
            return CLI_ERROR;
        return cli_put_padded(stmt, buf, 0, text, len);
    }
    if (mode != 1)
        return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
    // A temporary record of the text's type: LVARCHAR with a long count, else CHAR.
    cli_descrec rec{};
    rec.server_type_word = static_cast<int16_t>(long_count != 0 ? 43 : 0);
    if (cli_sqltype_by_server(stmt, rec.server_type_word, &rec, warn) != CLI_OK)
        return CLI_ERROR;
    return cli_put_xlat_chars(stmt, &rec, text, len, warn);
}

SQLRETURN cli_put_counted(cli_stmt *stmt, const char *text, int32_t len, int32_t mode, int32_t long_count,
                          int32_t *warn)
{
    (void)warn;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    if (mode == 0)
        return cli_put_vbytes(stmt, buf, 0, text, len);
    if (put_length(stmt, buf, 1, len, long_count) != CLI_OK)
        return CLI_ERROR;
    if (stmt->insert_cursor_open != 0) {
        const unsigned char zero = 0;
        if (cli_put_raw(stmt, buf, 0, &zero, 1) != CLI_OK || put_length(stmt, buf, 0, len, long_count) != CLI_OK)
            return CLI_ERROR;
    }
    return cli_put_padded(stmt, buf, 0, text, len);
}
