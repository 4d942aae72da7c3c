// A parameter text on its way to the server: translated to the data source's code set in the
// statement's work buffer and written in the form of the record's type; a text that grows
// past the work buffer goes through a spool file instead.
#include "proto/proto.h"
#include "types/sqltype.h"
#include "xlat/xlat.h"

SQLRETURN cli_put_xlat_chars(cli_stmt *stmt, cli_descrec *rec, const char *text, int32_t length, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    cli_msgbuf *buf = dbc->msgbuf;
    char *work = cli_work_buffer(stmt, CLI_WORK_SIZE);
    if (work == nullptr)
        return cli_post_error(&stmt->h, CLI_E_MEMORY, warn);
    int32_t in_len = length < 0 ? 0 : length;
    int32_t out_len = stmt->work_size;
    const int32_t rc = cli_narrow_to_dsn(dbc, text, &in_len, work, &out_len);
    if (rc == CLI_XLAT_FULL) {
        // Longer than the work buffer: through a spool file, then inlined from it.
        if (rec->spool_file != nullptr && rec->spool_file[0] != '\0')
            return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
        if (cli_spool_param(stmt, rec, text, length, warn) != CLI_OK)
            return CLI_ERROR;
        return cli_inline_spooled_param(stmt, rec, warn);
    }
    if (rc != 0)
        return cli_post_server_error(&stmt->h, rc, nullptr, warn);
    const int16_t type = rec->type_entry != nullptr ? rec->type_entry->server_type : rec->server_type_word;
    SQLRETURN put;
    if (type == 43) {
        put = cli_put_long(stmt, buf, 1, out_len);
        if (put == CLI_OK)
            put = cli_put_padded(stmt, buf, 0, work, out_len);
    } else if (type == 13 && stmt->insert_cursor_open != 0) {
        if ((rec->server_type_word & 0xFF) == 40) {
            const unsigned char zero = 0;
            put = cli_put_raw(stmt, buf, 0, &zero, 1);
            if (put == CLI_OK)
                put = cli_put_long(stmt, buf, 0, out_len);
        } else {
            const auto len_byte = static_cast<unsigned char>(out_len);
            put = cli_put_raw(stmt, buf, 0, &len_byte, 1);
        }
        if (put == CLI_OK)
            put = cli_put_raw(stmt, buf, 0, work, out_len);
    } else {
        put = cli_put_vbytes(stmt, buf, 0, work, out_len);
    }
    if (put != CLI_OK)
        return CLI_ERROR;
    rec->returned += length;
    return CLI_OK;
}
