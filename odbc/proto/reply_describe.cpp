// SQ_DESCRIBE into the implementation row descriptor, and SQ_TUPLE into the fetch buffer.
// Every offset and length is checked against the block it points into before it is used.
#include "proto/proto.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include "datetime.h"

#include <cstdlib>
#include <cstring>

namespace {

// Server type codes met here.
enum : int32_t { srv_float = 3, srv_smallfloat = 4, srv_decimal = 5, srv_datetime = 10, srv_interval = 14 };

// Reads one column's fields into rec.  CLI_MALFORMED for fields the message cannot hold.
SQLRETURN read_column(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, cli_descrec *rec,
                      int32_t row_size, int32_t names_size, int16_t *type_word_out, int32_t *warn)
{
    // From version 900 on, the row offset and the length word are 32 bits wide and the extended
    // type's fields lie between them. Reading the wrong layout would shift the columns that
    // follow.
    const bool v9 = dbc->server_version >= 900;
    SQLRETURN result = CLI_OK;
    const int32_t name_offset = sqli_getushort(buf);
    const int32_t row_offset = v9 ? sqli_getlong(buf) : sqli_getushort(buf);
    const int32_t word = sqli_getushort(buf);
    // A name offset must lie inside the name block, 0 to 11 for a block of 12, and must be 0 when
    // there is no block. The row offset may equal the row size.
    if (cli_reply_broken(buf) || row_offset < 0 || row_offset > row_size ||
        (name_offset >= names_size && names_size > 0) || (names_size == 0 && name_offset != 0))
        return CLI_MALFORMED;
    rec->name_offset = static_cast<int16_t>(name_offset);
    rec->row_offset = row_offset;
    rec->server_type_word = static_cast<int16_t>(word);
    *type_word_out = static_cast<int16_t>(word);
    rec->column_flags = cli_coltype_flags(word);
    const int32_t code = word & 0xFF;
    if (!v9) {
        rec->length_word = sqli_getushort(buf);
    } else {
        // The flag is only raised here. cli_rcv_describe clears it before the first column, so one
        // such column marks the whole statement.
        if ((code > 18 && code != 42) || (word & 0x800) != 0)
            stmt->extended_cols = 1;
        rec->ext_type_id = sqli_getlong(buf);
        char *owner = nullptr;
        char *name = nullptr;
        int32_t owner_len = 0;
        int32_t name_len = 0;
        // A text that cannot be kept is posted and skipped; the fields after it are read on.
        const SQLRETURN owner_rc = cli_read_dsn_string(h, stmt, buf, &owner, &owner_len, warn);
        if (owner_rc == CLI_MALFORMED)
            return owner_rc;
        const SQLRETURN name_rc = cli_read_dsn_string(h, stmt, buf, &name, &name_len, warn);
        if (name_rc == CLI_MALFORMED) {
            // The record has not taken the owner text yet, so it has to be freed on this way out.
            std::free(owner);
            return name_rc;
        }
        result = owner_rc != CLI_OK ? owner_rc : name_rc;
        // Records are reused from one describe to the next and own these two texts, so the old
        // ones are freed before the new are stored. Either may be null, for an empty text or one
        // that could not be kept.
        std::free(rec->ext_type_owner);
        std::free(rec->ext_type_name);
        rec->ext_type_owner = owner;
        rec->ext_type_name = name;
        rec->ext_owner_length = static_cast<int16_t>(owner_len);
        rec->ext_name_length = static_cast<int16_t>(name_len);
        rec->distinct_source = sqli_getshort(buf);
        rec->alignment = static_cast<int16_t>(sqli_getshort(buf));
        (void)sqli_getlong(buf);   // the source id
        rec->length_word = sqli_getlong(buf);
    }
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    return result;
}

// A floating DECIMAL described as SMALLFLOAT or FLOAT.
void described_float(const cli_dbc *dbc, cli_descrec *rec)
{
    if ((rec->server_type_word & 0xFF) != srv_decimal || (rec->length_word & 0xFF) != 0xFF)
        return;
    // A floating decimal has its precision in the second byte of the length word and 0xFF in the
    // low one: 0x10FF means precision 16 and becomes FLOAT when db_decimal_floats is set.
    const int32_t precision = (rec->length_word >> 8) & 0xFF;
    int32_t type = -1;
    if (dbc->db_decimal_floats != 0 && precision == 8)
        type = srv_smallfloat;
    else if (dbc->db_decimal_floats != 0 && precision == 16)
        type = srv_float;
    // This setting overrides the choice above and covers the other precisions too: 0x08FF is below
    // 0x900 and gives SMALLFLOAT, 0x0AFF gives FLOAT.
    if (dbc->settings.decimal_as_float != 0)
        type = rec->length_word < 0x900 ? srv_smallfloat : srv_float;
    if (type < 0)
        return;
    // Saved first, because the length word is about to become 4 or 8. Only the low byte of the
    // type word changes, so its flag bits survive: 0x0105 turns into 0x0103 for FLOAT.
    rec->described_length_word = rec->length_word;
    rec->described_float = 1;
    rec->server_type_word = static_cast<int16_t>((rec->server_type_word & ~0xFF) | type);
    rec->length_word = type == srv_smallfloat ? 4 : 8;
}

// Runs after described_float, so a converted decimal is mapped as the float it is described as.
// Looks up the type entry, applies its ODBC type to the descriptor, then derives the sizes from
// the length word.
SQLRETURN settle_type(cli_stmt *stmt, int32_t index, cli_descrec *rec, int32_t *warn)
{
    if (cli_sqltype_by_server(stmt, rec->server_type_word, rec, warn) != CLI_OK || rec->type_entry == nullptr)
        return CLI_ERROR;
    if (cli_descrec_set_type(&stmt->h, &stmt->ird, index, rec->type_entry->odbc_type, -1, warn) != CLI_OK)
        return CLI_ERROR;
    // Taken again from the table, because the call above works on the descriptor and an index, not
    // on this pointer.
    rec = &stmt->ird.recs[index];
    const int32_t code = rec->server_type_word & 0xFF;
    const int32_t lw = rec->length_word;
    if (code == srv_datetime || code == srv_interval) {
        const int32_t start = TU_START(lw);
        const int32_t end = TU_END(lw);
        // Digits of the leading field: a length of 14 with start 0 and end 10 gives 4, the digits
        // of a year. A start past TU_SECOND means a fraction alone and gives 0.
        rec->dt_precision = start > TU_SECOND ? 0 : TU_LEN(lw) + start - end;
        rec->length = cli_sqltype_iv_display(stmt, rec, warn);
        // Digits of the fraction: an end 3 above TU_SECOND gives 3, an end at TU_SECOND gives 0.
        if (end >= TU_SECOND)
            rec->precision = static_cast<int16_t>(end - TU_SECOND);
        rec->octet_length = 24;
    } else {
        rec->precision = static_cast<int16_t>(lw & 0xFFFF);
        rec->length = lw;
        rec->octet_length = lw;
    }
    return CLI_OK;
}

} // namespace

// Consumes the header, then count column entries, then the name block. A column whose type cannot
// be settled or whose texts cannot be kept does not stop the reading, since the rest is still in
// the message; the first such failure is returned at the end.
SQLRETURN cli_rcv_describe(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const int32_t type = sqli_getshort(buf);
    const int32_t id = sqli_getshort(buf);
    (void)sqli_getlong(buf);
    const int32_t row_size = sqli_getushort(buf);
    const int32_t count = sqli_getshort(buf);
    const int32_t names_size = sqli_getushort(buf);
    if (cli_reply_broken(buf) || count < 0 || stmt == nullptr)
        return CLI_MALFORMED;
    stmt->stmt_type = static_cast<int16_t>(type);
    stmt->stmt_id = static_cast<int16_t>(id);
    stmt->row_size = row_size;
    stmt->col_count = static_cast<int16_t>(count);
    // State of the previous result is dropped before the steps that can fail. A rows_held of 0
    // also makes cli_rcv_tuple fill the row buffer from its start.
    stmt->rows_held = 0;
    stmt->buffered_insert = 0;
    stmt->insert_cursor_open = 0;
    stmt->result_described = 0;
    stmt->extended_cols = 0;
    stmt->single_column = 0;
    if (cli_desc_set_count(&stmt->ird, 0, warn) != CLI_OK)
        return CLI_ERROR;
    // Only these cases give the row descriptor a column count and settled types. For others the
    // columns are still read into the records.
    if (type == 2 || (type == 56 && count >= 1)) {
        stmt->result_described = 1;
        stmt->single_column = count == 1 ? 1 : 0;
    }
    if (type == 6 && cli_fetch_buffer_setup(stmt, warn) != CLI_OK)
        return CLI_ERROR;
    // Record 0 is not a column, so a capacity of 5 holds 4 columns.
    const int32_t have = stmt->ird.capacity - 1;
    if ((count > have || stmt->ird.recs == nullptr) && cli_desc_grow(&stmt->ird, count, warn) != CLI_OK)
        return CLI_ERROR;
    if (stmt->result_described != 0 && cli_desc_set_count(&stmt->ird, count, warn) != CLI_OK)
        return CLI_ERROR;
    if (count > stmt->col_types_cap) {
        // Kept in a separate pointer until checked, so that a failed realloc leaves col_types and
        // its capacity valid.
        void *grown = std::realloc(stmt->col_types, static_cast<size_t>(count) * sizeof(int16_t));
        if (grown == nullptr)
            return cli_post_error(h, CLI_E_MEMORY, warn);
        stmt->col_types = static_cast<int16_t *>(grown);
        stmt->col_types_cap = count;
    }
    SQLRETURN result = CLI_OK;
    for (int32_t i = 1; i <= count; ++i) {
        cli_descrec *rec = &stmt->ird.recs[i];
        // Records count from 1, col_types from 0. col_types keeps the type word as sent, before
        // described_float may change the one in the record.
        const SQLRETURN rc = read_column(h, dbc, stmt, buf, rec, row_size, names_size, &stmt->col_types[i - 1], warn);
        if (rc == CLI_MALFORMED)
            return rc;
        if (rc != CLI_OK && result == CLI_OK)
            result = rc;
        rec->described = 1;
        rec->described_float = 0;
        described_float(dbc, rec);
        if (stmt->result_described != 0 && settle_type(stmt, i, rec, warn) != CLI_OK && result == CLI_OK)
            result = CLI_ERROR;
    }
    // The name block, terminated one past its end so that no name runs out of it.
    if (names_size + 1 > stmt->names_cap) {
        void *grown = std::realloc(stmt->names, static_cast<size_t>(names_size) + 1);
        if (grown == nullptr) {
            sqli_skip(names_size, buf);
            return cli_post_error(h, CLI_E_MEMORY, warn);
        }
        stmt->names = static_cast<char *>(grown);
        stmt->names_cap = names_size + 1;
    }
    sqli_getbytes(stmt->names, static_cast<size_t>(names_size), buf);
    stmt->names[names_size] = '\0';
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    // Done only now, because the realloc above may have moved the block. The names point into it
    // and hold until a later describe refills it. A name that begins with a parenthesis, such as
    // (count), is given out as empty.
    for (int32_t i = 1; i <= count; ++i) {
        cli_descrec *rec = &stmt->ird.recs[i];
        const char *name = stmt->names + rec->name_offset;
        rec->unnamed = name[0] == '(' ? 1 : 0;
        rec->column_name = rec->unnamed != 0 ? "" : name;
    }
    // Records left from an earlier, wider describe stay allocated but no longer count as
    // described.
    for (int32_t i = count + 1; i < stmt->ird.capacity; ++i)
        stmt->ird.recs[i].described = 0;
    return result;
}

// Rows are packed end to end in rowbuf, and row_lens keeps each length so that a row can be found
// again: rows of 100 and 80 bytes start at 0 and 100. A failed allocation skips the new row and
// leaves the held ones as they are.
SQLRETURN cli_rcv_tuple(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    (void)sqli_getshort(buf);
    const int32_t len = dbc->server_version >= 900 ? sqli_getlong(buf) : sqli_getushort(buf);
    // A row is never longer than the described row, nor than one request's limit without one.
    const int32_t limit = stmt != nullptr && stmt->row_size > 32767 ? stmt->row_size : 32767;
    if (cli_reply_broken(buf) || len < 0 || len > limit)
        return CLI_MALFORMED;
    if (stmt == nullptr) {
        sqli_skip(len, buf);
        return CLI_OK;
    }
    // Grown by 128 entries at a time, before the row is read, so that on failure the row can still
    // be skipped whole.
    if (stmt->rows_held >= stmt->row_lens_cap) {
        const int32_t cap = stmt->row_lens_cap + 128;
        void *grown = std::realloc(stmt->row_lens, static_cast<size_t>(cap) * sizeof(int32_t));
        if (grown == nullptr) {
            sqli_skip(len, buf);
            return cli_post_error(h, CLI_E_MEMORY, warn);
        }
        stmt->row_lens = static_cast<int32_t *>(grown);
        stmt->row_lens_cap = cap;
    }
    // With no rows held the buffer is filled again from its start, without being released.
    if (stmt->rows_held == 0)
        stmt->rowbuf_used = 0;
    // Summed in 64 bits so that the addition cannot wrap before it is compared.
    const int64_t need = static_cast<int64_t>(stmt->rowbuf_used) + len;
    if (need > stmt->rowbuf_cap) {
        // Rounded up to a multiple of 512: 513 becomes 1024, while 512 stays 512.
        const int64_t cap = (need + 511) / 512 * 512;
        void *grown = std::realloc(stmt->rowbuf, static_cast<size_t>(cap));
        if (grown == nullptr) {
            sqli_skip(len, buf);
            return cli_post_error(h, CLI_E_MEMORY, warn);
        }
        stmt->rowbuf = static_cast<unsigned char *>(grown);
        stmt->rowbuf_cap = static_cast<int32_t>(cap);
    }
    // Computed after the realloc, which may move the buffer. Pointers to earlier rows do not
    // survive such a move, and cur_row is set anew below.
    unsigned char *row = stmt->rowbuf + stmt->rowbuf_used;
    sqli_getbytes(row, static_cast<size_t>(len), buf);
    stmt->rowbuf_used += len;
    stmt->row_lens[stmt->rows_held++] = len;
    stmt->cur_row = row;
    stmt->row_received = 1;
    return CLI_OK;
}
