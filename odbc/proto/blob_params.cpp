// TEXT and BYTE parameter values on their way to the server.  Their SQ_BIND items are
// placeholders; after the items SQ_BBIND counts the values that follow, and each goes as
// SQ_BLOB pieces of at most 1024 bytes ended by a piece of length 0.  The batch before a
// value is sent first; the pieces then fill the message buffer, which goes out each time it
// is full, so that no value has to fit it and a large one costs a send per buffer.  A value comes from the
// application's buffer (narrow TEXT translated to the data source's code set piece by piece,
// wide text converted), or from the spool file SQLPutData or a conversion filled, which is
// removed once sent.  A value that cannot be delivered is ended by SQ_FERR, and the rest of
// the round trip is read so that the server's answer arrives.
#include "params.h"

#include "proto/proto.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "wide_text.h"
#include "xlat/xlat.h"

#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_msgcodes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

bool bp_input(const cli_descrec &ipd)
{
    return ipd.param_type == SQL_PARAM_INPUT || ipd.param_type == SQL_PARAM_INPUT_OUTPUT || ipd.param_type == 0;
}

int32_t bp_server_type(const cli_descrec *rec)
{
    return rec->type_entry != nullptr ? rec->type_entry->server_type : rec->server_type_word & 0xFF;
}

void bp_piece(cli_msgbuf *buf, const void *data, int32_t n)
{
    sqli_putshort(SQ_BLOB, buf);
    sqli_putshort(n, buf);
    if (n > 0)
        sqli_putbytes(data, static_cast<size_t>(n), buf);
}

// The connection was lost while pieces filled the message buffer (each full buffer is sent
// as it fills).
SQLRETURN bp_lost(cli_stmt *stmt, int32_t *warn) { return cli_post_error(&stmt->h, CLI_E_GENERAL, warn); }

// The byte count of the application's value, capped at the declared column size (for wide
// text the column size counts 16-bit units, a surrogate pair kept whole).
int32_t bp_length(const cli_descrec *ipd, const cli_descrec *apd)
{
    const void *data = apd->data_ptr;
    const SQLLEN *lp = apd->octet_length_ptr;
    const bool wide = apd->concise_type == SQL_C_WCHAR;
    int64_t n = 0;
    if (lp == nullptr || *lp == SQL_NTS) {
        if (data != nullptr)
            n = wide ? static_cast<int64_t>(cli_wlen(static_cast<const SQLWCHAR *>(data))) * 2
                     : static_cast<int64_t>(std::strlen(static_cast<const char *>(data)));
    } else {
        n = *lp < 0 ? 0 : *lp;
    }
    if (n > INT32_MAX)
        n = INT32_MAX;
    const int64_t size = ipd->length > 0 ? ipd->length : 0;
    if (size > 0) {
        if (wide && n > size * 2) {
            n = size * 2;
            const auto *w = static_cast<const SQLWCHAR *>(data);
            const SQLWCHAR last = w[size - 1];
            if (last >= 0xD800 && last <= 0xDBFF)
                n -= 2;
        } else if (!wide && n > size) {
            n = size;
        }
    }
    if (wide)
        n -= n % 2;
    return static_cast<int32_t>(n);
}

// Data in the application's buffer converted piece by piece (narrow TEXT into the data
// source's code set, wide text from UTF-16): at most 1024 bytes out a piece, a piece ending
// where the output is full, never inside a character.
SQLRETURN bp_send_converted(cli_stmt *stmt, const char *in, int32_t left, bool wide, int32_t *warn)
{
    cli_handle *h = &stmt->h;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    char *work = cli_work_buffer(stmt, CLI_WORK_SIZE);
    if (work == nullptr)
        return cli_post_error(h, CLI_E_MEMORY, warn);
    while (left > 0) {
        int32_t in_len = left;
        int32_t out_len = CLI_BLOB_PIECE;
#if defined(CLI_WIDE)
        const int32_t x = wide ? cli_wide_to_dsn(stmt->dbc, in, &in_len, work, &out_len)
                               : cli_narrow_to_dsn(stmt->dbc, in, &in_len, work, &out_len);
#else
        (void)wide;
        const int32_t x = cli_narrow_to_dsn(stmt->dbc, in, &in_len, work, &out_len);
#endif
        // The whole rest is given: a character cut short can only be the value's last.
        if (x != 0 && x != CLI_XLAT_FULL)
            return cli_post_server_error(h, x, nullptr, warn);
        if (in_len <= 0 && out_len <= 0)
            return cli_post_server_error(h, CLI_XLAT_UNKNOWN, nullptr, warn);
        bp_piece(buf, work, out_len);
        if (buf->io_wbroken != 0)
            return bp_lost(stmt, warn);
        in += in_len;
        left -= in_len;
    }
    return CLI_OK;
}

} // namespace

void cli_spool_remove(cli_descrec *ipd)
{
    if (ipd->spool_file != nullptr && ipd->spool_file[0] != '\0') {
        ::unlink(ipd->spool_file);
        ipd->spool_file[0] = '\0';
    }
}

SQLRETURN cli_send_spooled_param(cli_stmt *stmt, cli_descrec *ipd, int32_t *warn)
{
    cli_handle *h = &stmt->h;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    int fd = -1;
    if (cli_spool_open(h, ipd->spool_file, 0, &fd, warn) != CLI_OK) {
        cli_spool_remove(ipd);
        return CLI_ERROR;
    }
    SQLRETURN rc = cli_msg_send_busy(h, stmt->dbc, buf, warn);
    // The file is read in large blocks; each goes as pieces of 1024 bytes.
    std::vector<char> block(static_cast<size_t>(CLI_BLOB_PIECE) * 64);
    while (rc == CLI_OK) {
        int32_t n = 0;
        rc = cli_spool_read(h, fd, block.data(), static_cast<int32_t>(block.size()), &n, warn);
        if (rc != CLI_OK)
            break;
        for (int32_t at = 0; at < n; at += CLI_BLOB_PIECE)
            bp_piece(buf, block.data() + at, n - at < CLI_BLOB_PIECE ? n - at : CLI_BLOB_PIECE);
        if (buf->io_wbroken != 0) {
            rc = bp_lost(stmt, warn);
            break;
        }
        if (n == 0) {
            bp_piece(buf, nullptr, 0);
            break;
        }
    }
    if (cli_spool_close(h, fd, warn) != CLI_OK && rc == CLI_OK)
        rc = CLI_ERROR;
    if (::unlink(ipd->spool_file) != 0 && rc == CLI_OK)
        rc = cli_post_server_error(h, CLI_SRV_REMOVE, nullptr, warn);
    ipd->spool_file[0] = '\0';
    return rc;
}

SQLRETURN cli_send_blob_param(cli_stmt *stmt, cli_descrec *ipd, cli_descrec *apd, int32_t *warn)
{
    cli_handle *h = &stmt->h;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    if (ipd->conv_state == CLI_BLOB_SPOOL) {
        if (cli_spool_cut_char(ipd)) {
            cli_spool_remove(ipd);
            return cli_post_server_error(h, CLI_XLAT_SPLIT_CHAR, nullptr, warn);
        }
        return cli_send_spooled_param(stmt, ipd, warn);
    }
    if (cli_msg_send_busy(h, stmt->dbc, buf, warn) != CLI_OK)
        return CLI_ERROR;
    if (ipd->conv_state == CLI_BLOB_APP && apd->data_ptr != nullptr) {
        const auto *data = static_cast<const char *>(apd->data_ptr);
        int32_t left = bp_length(ipd, apd);
        const bool wide = apd->concise_type == SQL_C_WCHAR;
        const bool text = bp_server_type(ipd) == 12 && apd->concise_type != SQL_C_BINARY;
        if (wide && left > 0) {
            if (bp_send_converted(stmt, data, left, true, warn) != CLI_OK)
                return CLI_ERROR;
        } else if (text && stmt->wide_call == 0 && left > 0) {
            if (bp_send_converted(stmt, data, left, false, warn) != CLI_OK)
                return CLI_ERROR;
        } else {
            while (left > 0 && buf->io_wbroken == 0) {
                const int32_t n = left < CLI_BLOB_PIECE ? left : CLI_BLOB_PIECE;
                bp_piece(buf, data, n);
                data += n;
                left -= n;
            }
        }
    }
    bp_piece(buf, nullptr, 0);
    return buf->io_wbroken != 0 ? bp_lost(stmt, warn) : CLI_OK;
}

void cli_blob_params_reset(cli_stmt *stmt)
{
    cli_desc &ipd = stmt->ipd;
    for (int32_t i = 1; i <= stmt->markers && i < ipd.capacity; ++i) {
        cli_descrec &impl = ipd.recs[i];
        if (impl.conv_state != CLI_BLOB_NONE) {
            cli_spool_remove(&impl);
            impl.conv_state = CLI_BLOB_NONE;
        }
    }
}

SQLRETURN cli_send_blob_params(cli_stmt *stmt, int32_t *warn)
{
    cli_desc *apd = stmt->cur_apd != nullptr ? stmt->cur_apd : &stmt->apd;
    cli_desc &ipd = stmt->ipd;
    const int32_t last = stmt->markers;
    int32_t count = 0;
    for (int32_t i = 1; i <= last && i < ipd.capacity && i < apd->capacity; ++i)
        if (bp_input(ipd.recs[i]) && ipd.recs[i].conv_state != CLI_BLOB_NONE)
            ++count;
    if (count == 0)
        return CLI_OK;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    sqli_putshort(SQ_BBIND, buf);
    sqli_putshort(count, buf);
    SQLRETURN rc = CLI_OK;
    for (int32_t i = 1; i <= last && i < ipd.capacity && i < apd->capacity; ++i) {
        cli_descrec &impl = ipd.recs[i];
        if (!bp_input(impl) || impl.conv_state == CLI_BLOB_NONE)
            continue;
        if (rc == CLI_OK) {
            cli_descrec &app = apd->recs[i];
            cli_descrec_offset_on(apd, &app);
            rc = cli_send_blob_param(stmt, &impl, &app, warn);
            cli_descrec_offset_off(&app);
            // The rest of a value that cannot be delivered.
            if (rc != CLI_OK)
                sqli_putshort(SQ_FERR, buf);
        } else {
            // Values after a failed one are not delivered either.
            cli_spool_remove(&impl);
            sqli_putshort(SQ_FERR, buf);
        }
        impl.conv_state = CLI_BLOB_NONE;
    }
    if (rc != CLI_OK) {
        // The server answers the cut values; its answer ends the round trip.
        int32_t ignored = 0;
        (void)cli_read_reply(&stmt->h, stmt->dbc, stmt, buf, 0, &ignored);
        if (warn != nullptr && ignored != 0)
            *warn = 1;
        return CLI_ERROR;
    }
    return CLI_OK;
}
