// The item writers: one per server type family, each putting one parameter value on the
// wire as an SQ_BIND item (type word, indicator, length word, value), or, while an insert
// cursor is open, the value alone in its row form into the insert row buffer (the value
// writers leave the header fields out there).
#include "conv/values.h"

#include "proto/proto.h"
#include "types/sqltype.h"

#include "genlib/decimal_internal.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

// Passed to the cli_put writers to tell the fields of the item's head from the bytes of the value,
// which are all that an open insert cursor's row takes.
constexpr int32_t HEADER = 1;
constexpr int32_t VALUE = 0;

// A missing length pointer means a value is present; only an explicit SQL_NULL_DATA makes the
// parameter NULL.
bool is_null(const SQLLEN *length) { return length != nullptr && *length == SQL_NULL_DATA; }

// The server type a record is sent as: its entry's, else the described one.
int32_t record_server_type(const cli_descrec *rec)
{
    return rec->type_entry != nullptr ? rec->type_entry->server_type : rec->server_type_word & 0xFF;
}

// The extended type names: the owner (empty) and the type name, each a counted text.  Not
// written into an open insert cursor's rows.
SQLRETURN put_ext_names(cli_stmt *stmt, const cli_descrec *ipd, int32_t *warn)
{
    if (stmt->insert_cursor_open != 0)
        return CLI_OK;
    // Servers without extended descriptions take no type names.
    const cli_conninfo *info = stmt->dbc->conninfo;
    // Missing connection information counts as support: the names are dropped only when the
    // capabilities are known and bit 0x4 is clear.
    if (info != nullptr && (info->capabilities & 0x4) == 0)
        return CLI_OK;
    // An entry with an extended id supplies its name in lower case, and otherwise the record's own
    // type name is sent unchanged. With neither, the name stays empty but is still written, so the
    // item keeps both name fields.
    std::string name;
    const cli_sqltype *e = ipd->type_entry;
    if (e != nullptr && e->ext_id != 0) {
        name = e->type_name;
        // The unsigned char cast matters because tolower is undefined for negative values, which
        // bytes above 0x7F are where char is signed.
        for (char &c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (ipd->ext_type_name != nullptr) {
        name = ipd->ext_type_name;
    }
    if (cli_put_text(stmt, "", 0, 1, 0, warn) != CLI_OK)
        return CLI_ERROR;
    return cli_put_text(stmt, name.c_str(), static_cast<int32_t>(name.size()), 1, 0, warn);
}

// The item's head: the type word, the names where the type has them, and the indicator;
// a NULL item ends there (-1 and a 0 word); else the length word follows.
struct head_result {
    // When done is set the caller must return rc at once and write no value: either a write
    // failed, or the item was NULL and is already complete.
    SQLRETURN rc;
    bool done;
};

// The fields go out in wire order. A SMALLINT value gives 1, 0, 0x0500 and then its value, while a
// NULL one gives 1, -1, 0 and nothing more; the length_word argument is ignored for NULL.
head_result put_head(cli_stmt *stmt, int32_t type, bool names, const SQLLEN *length, int32_t length_word,
                     const cli_descrec *ipd, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    if (cli_put_short(stmt, buf, HEADER, type) != CLI_OK)
        return {CLI_ERROR, true};
    if (names && put_ext_names(stmt, ipd, warn) != CLI_OK)
        return {CLI_ERROR, true};
    if (is_null(length)) {
        if (cli_put_short(stmt, buf, HEADER, -1) != CLI_OK || cli_put_short(stmt, buf, HEADER, 0) != CLI_OK)
            return {CLI_ERROR, true};
        return {CLI_OK, true};
    }
    if (cli_put_short(stmt, buf, HEADER, 0) != CLI_OK || cli_put_short(stmt, buf, HEADER, length_word) != CLI_OK)
        return {CLI_ERROR, true};
    return {CLI_OK, false};
}

// A text's byte count from its length argument (SQL_NTS or none: up to its terminator).
int32_t text_bytes(const void *value, const SQLLEN *length)
{
    if (value == nullptr)
        return 0;
    if (length == nullptr || *length == SQL_NTS)
        return static_cast<int32_t>(std::strlen(static_cast<const char *>(value)));
    // Negative codes other than SQL_NTS count as an empty text.
    return *length < 0 ? 0 : static_cast<int32_t>(*length);
}

// The decimal's precision word, or the record's length word for an open insert cursor's
// packed row form.
int32_t packed_word(const cli_stmt *stmt, const cli_descrec *ipd, int32_t value_word)
{
    // A record length word of 0 means there is no column form to pack to, so the value's own word
    // is used. The item's head carries the value's own word in either case.
    return stmt->insert_cursor_open != 0 && ipd->length_word != 0 ? ipd->length_word : value_word;
}

// Both floating types share this path, with v already widened to double. The small flag picks the
// decimal conversion, the type word (4 or 3) and the width of the value written.
SQLRETURN float_item(cli_stmt *stmt, double v, bool small, const SQLLEN *length, cli_descrec *ipd, int32_t *warn)
{
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    if (stmt->dbc->db_decimal_floats != 0) {
        // The server takes its floating types as DECIMAL.
        dec_t d{};
        // The conversion comes before the head, so an out-of-range value is refused before any
        // part of its item is written. A NULL skips it, since put_head ends the item without
        // looking at the decimal.
        if (!is_null(length) && (small ? deccvflt(v, &d) : deccvdbl(v, &d)) != 0)
            return cli_post_error(&stmt->h, CLI_E_OUT_OF_RANGE, warn);
        const int32_t word = is_null(length) ? 0 : decprecscale(&d);
        const head_result h = put_head(stmt, 5, false, length, word, ipd, warn);
        if (h.done)
            return h.rc;
        return cli_put_decimal(stmt, buf, VALUE, &d, packed_word(stmt, ipd, word));
    }
    const head_result h = put_head(stmt, small ? 4 : 3, false, length, 0, ipd, warn);
    if (h.done)
        return h.rc;
    return small ? cli_put_float(stmt, buf, VALUE, v) : cli_put_double(stmt, buf, VALUE, v);
}

} // namespace

SQLRETURN cli_bind_smallint(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                            int32_t *warn)
{
    // The value is dereferenced only after put_head reports a non-NULL item, so a NULL parameter
    // may come with a null value pointer. The other writers keep to the same order.
    const head_result h = put_head(stmt, 1, false, length, 0x0500, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_short(stmt, stmt->dbc->msgbuf, VALUE, *static_cast<const int16_t *>(value));
}

SQLRETURN cli_bind_integer(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                           int32_t *warn)
{
    const head_result h = put_head(stmt, 2, false, length, 0x0A00, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_long(stmt, stmt->dbc->msgbuf, VALUE, *static_cast<const int32_t *>(value));
}

SQLRETURN cli_bind_float(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                         int32_t *warn)
{
    // The value has to be read before the shared helper writes the head, so the NULL test is made
    // here as well; 0.0 is a placeholder that is never sent.
    const double v = is_null(length) ? 0.0 : *static_cast<const double *>(value);
    return float_item(stmt, v, false, length, ipd, warn);
}

SQLRETURN cli_bind_smallfloat(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                              cli_descrec *, int32_t *warn)
{
    const double v = is_null(length) ? 0.0 : *static_cast<const float *>(value);
    return float_item(stmt, v, true, length, ipd, warn);
}

SQLRETURN cli_bind_decimal(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                           int32_t *warn)
{
    const auto *d = static_cast<const dec_t *>(value);
    // The head needs the precision word, which comes from the value itself, so NULL must be ruled
    // out before the decimal is read.
    const int32_t word = is_null(length) ? 0 : decprecscale(d);
    const head_result h = put_head(stmt, 5, false, length, word, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_decimal(stmt, stmt->dbc->msgbuf, VALUE, d, packed_word(stmt, ipd, word));
}

SQLRETURN cli_bind_date(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                        int32_t *warn)
{
    // A DATE travels just as cli_bind_integer sends an integer, with the same length word and a
    // 32-bit value; only the type word differs.
    const head_result h = put_head(stmt, 7, false, length, 0x0A00, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_long(stmt, stmt->dbc->msgbuf, VALUE, *static_cast<const int32_t *>(value));
}

SQLRETURN cli_bind_datetime(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                            int32_t *warn)
{
    const auto *dt = static_cast<const dtime_t *>(value);
    // The qualifier is both the item's length word and the packing word of the digits. The
    // uint16_t cast keeps a qualifier with its top bit set from being sign-extended to a negative
    // number.
    const int32_t q = is_null(length) ? 0 : static_cast<uint16_t>(dt->dt_qual);
    const head_result h = put_head(stmt, 10, false, length, q, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_decimal(stmt, stmt->dbc->msgbuf, VALUE, &dt->dt_dec, q);
}

SQLRETURN cli_bind_interval(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                            int32_t *warn)
{
    const auto *iv = static_cast<const intrvl_t *>(value);
    const int32_t q = is_null(length) ? 0 : static_cast<uint16_t>(iv->in_qual);
    // Built like the DATETIME item: the interval's own qualifier describes the value and controls
    // how its digits are packed, and packed_word is not consulted even for an insert cursor.
    const head_result h = put_head(stmt, 14, false, length, q, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_decimal(stmt, stmt->dbc->msgbuf, VALUE, &iv->in_dec, q);
}

SQLRETURN cli_bind_int8(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                        int32_t *warn)
{
    const head_result h = put_head(stmt, 17, false, length, 0x1300, ipd, warn);
    if (h.done)
        return h.rc;
    return cli_put_int8(stmt, stmt->dbc->msgbuf, VALUE, static_cast<const vlm_int8_t *>(value));
}

SQLRETURN cli_bind_char(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *apd,
                        int32_t *warn)
{
    // The item is sent as type 0 whatever the column's type is; the record's server type only
    // shapes the row form further down.
    const head_result h = put_head(stmt, 0, false, length, 0, ipd, warn);
    if (h.done)
        return h.rc;
    // Data at execution arrived by SQLPutData into the parameter's spool file.
    if (length != nullptr && (*length == SQL_DATA_AT_EXEC || *length <= SQL_LEN_DATA_AT_EXEC_OFFSET))
        return cli_inline_spooled_param(stmt, ipd, warn);
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    const char *text = static_cast<const char *>(value);
    // Data at execution must have been dealt with by now: its length codes are negative, and
    // text_bytes would turn them into an empty text.
    const int32_t n = text_bytes(value, length);
    const int32_t type = record_server_type(ipd);
    // Text from a narrow call goes through the translating writer. Wide calls and SQL_C_BINARY
    // values skip it, so their bytes are written unchanged; a missing application record counts as
    // text.
    const bool narrow = stmt->wide_call == 0 && (apd == nullptr || apd->concise_type != SQL_C_BINARY);
    const bool row_form = stmt->insert_cursor_open != 0 && stmt->buffered_insert != 0;
    // The padding below measures what was really stored from this position, because translation
    // can change the byte count and n may no longer be right.
    const int32_t before = stmt->insert_pos;
    if (narrow) {
        if (cli_put_xlat_chars(stmt, ipd, text, n, warn) != CLI_OK)
            return CLI_ERROR;
    } else if (row_form && (type == 13 || type == 16)) {
        // The type entry can say 13 or 16 while the described word says 40, and the row then wants
        // a longer prefix: for five bytes of text, a zero byte and the count 5 as a long.
        // Otherwise a single count byte of 5 precedes the text.
        if ((ipd->server_type_word & 0xFF) == 40) {
            const unsigned char zero = 0;
            if (cli_put_raw(stmt, buf, VALUE, &zero, 1) != CLI_OK || cli_put_long(stmt, buf, VALUE, n) != CLI_OK)
                return CLI_ERROR;
        } else {
            const auto len_byte = static_cast<unsigned char>(n);
            if (cli_put_raw(stmt, buf, VALUE, &len_byte, 1) != CLI_OK)
                return CLI_ERROR;
        }
        if (cli_put_raw(stmt, buf, VALUE, text, n) != CLI_OK)
            return CLI_ERROR;
    } else if (cli_put_vbytes(stmt, buf, VALUE, text, n) != CLI_OK) {
        return CLI_ERROR;
    }
    // A CHAR column's row form is blank-padded to the column's width.
    if (row_form && (type == 0 || type == 15)) {
        // The width is the low 16 bits of the length word. If the text moved insert_pos by 3 and
        // the width is 10, seven blanks follow; a text that fills the width gets none.
        const int32_t width = ipd->length_word & 0xFFFF;
        for (int32_t stored = stmt->insert_pos - before; stored < width; ++stored) {
            const unsigned char blank = ' ';
            if (cli_put_raw(stmt, buf, VALUE, &blank, 1) != CLI_OK)
                return CLI_ERROR;
        }
    }
    return CLI_OK;
}

SQLRETURN cli_bind_blob(cli_stmt *stmt, const void *, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                        int32_t *warn)
{
    // Without a type entry the parameter goes out as type 11, the BYTE type.
    const int32_t type = ipd->type_entry != nullptr ? ipd->type_entry->server_type : 11;
    const head_result h = put_head(stmt, type, false, length, 0, ipd, warn);
    if (h.done)
        return h.rc;
    // The data follows SQ_BIND in its own messages; the item holds an empty descriptor.
    const tblob empty{};
    return cli_put_tblob(stmt, stmt->dbc->msgbuf, VALUE, &empty);
}

SQLRETURN cli_bind_boolean(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                           int32_t *warn)
{
    const head_result h = put_head(stmt, 45, true, length, 0, ipd, warn);
    if (h.done)
        return h.rc;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    // The byte count is a head field, so an open insert cursor's row gets only the boolean byte
    // and not this 1.
    if (cli_put_long(stmt, buf, HEADER, 1) != CLI_OK)
        return CLI_ERROR;
    return cli_put_padded(stmt, buf, VALUE, value, 1);
}

SQLRETURN cli_bind_smartlob(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd,
                            cli_descrec *, int32_t *warn)
{
    const head_result h = put_head(stmt, 44, true, length, 0, ipd, warn);
    if (h.done)
        return h.rc;
    // The value is a large object handle of fixed size, not the object's data, so the length
    // argument serves only to tell a NULL.
    return cli_put_counted(stmt, static_cast<const char *>(value), CLI_LO_HANDLE_SIZE, 1, 1, warn);
}

SQLRETURN cli_bind_udt(cli_stmt *stmt, const void *value, const SQLLEN *length, cli_descrec *ipd, cli_descrec *,
                       int32_t *warn)
{
    // For these types the record's return type, when set, replaces the server type.
    // cli_select_conv sets it to SQLLVARCHAR for SQL_C_CHAR and to SQLSENDRECV for SQL_C_BINARY.
    // This has to be settled before put_head, which writes the type word first.
    int32_t type = ipd->type_entry != nullptr ? ipd->type_entry->server_type : ipd->server_type_word & 0xFF;
    const bool udt_like = type == 40 || type == 41 || (type >= 19 && type <= 23);
    if (udt_like && ipd->return_type != 0)
        type = ipd->return_type;
    const head_result h = put_head(stmt, type, true, length, 0, ipd, warn);
    if (h.done)
        return h.rc;
    const char *bytes = static_cast<const char *>(value);
    // Without a length, or with SQL_NTS, the bytes end at the first zero byte, so binary data that
    // may contain zeros needs an explicit length.
    const int32_t n = text_bytes(value, length);
    // The test looks at the type actually sent: a type 40 value whose return type is 43 is no
    // longer 40 here and goes out through cli_put_text.
    if (type == 40 || type == 41)
        return cli_put_counted(stmt, bytes, n, 1, 1, warn);
    return cli_put_text(stmt, bytes, n, 1, 1, warn);
}
