// The descriptor fields: the table of the fields the driver knows, with where each may be
// read and set, and the workers of SQLGetDescField and SQLSetDescField.
#include "desc.h"
#include "desc/desc_fields.h"
#include "stmt.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include <cstring>
#include <vector>

namespace {

// One bit for each descriptor kind that may read a field.
constexpr uint16_t R_ARD = 0x1, R_APD = 0x2, R_IRD = 0x4, R_IPD = 0x8;
constexpr uint16_t R_ALL = R_ARD | R_APD | R_IRD | R_IPD;
// The set bits are the read bits shifted left by four, and cli_desc_set_field relies on this:
// R_IPD 0x8 becomes S_IPD 0x80. Changing one group means changing the other.
constexpr uint16_t S_ARD = 0x10, S_APD = 0x20, S_IRD = 0x40, S_IPD = 0x80;
constexpr uint16_t S_ALL = S_ARD | S_APD | S_IRD | S_IPD;
constexpr uint16_t F_HEADER = 0x100;
constexpr uint16_t F_CHECK = 0x2000;

// Each entry gives a field's identifier, its permissions and the width of its value. The ARD and
// APD bits appear together throughout, which lets an explicit descriptor, which may serve as
// either, use all application fields.
constexpr cli_desc_field fields[] = {
    {SQL_DESC_ALLOC_TYPE, R_ALL | F_HEADER, cli_fw::w16},
    {SQL_DESC_ARRAY_SIZE, R_ARD | R_APD | S_ARD | S_APD | F_HEADER, cli_fw::wlen},
    {SQL_DESC_ARRAY_STATUS_PTR, R_ALL | S_ALL | F_HEADER, cli_fw::wptr},
    {SQL_DESC_BIND_OFFSET_PTR, R_ARD | R_APD | S_ARD | S_APD | F_HEADER, cli_fw::wptr},
    {SQL_DESC_BIND_TYPE, R_ARD | R_APD | S_ARD | S_APD | F_HEADER, cli_fw::w32},
    {SQL_DESC_COUNT, R_ALL | S_ARD | S_APD | S_IPD | F_HEADER, cli_fw::w16},
    {SQL_DESC_ROWS_PROCESSED_PTR, R_IRD | R_IPD | S_IRD | S_IPD | F_HEADER, cli_fw::wptr},
    {SQL_DESC_AUTO_UNIQUE_VALUE, R_IRD, cli_fw::w32},
    {SQL_DESC_BASE_COLUMN_NAME, R_IRD, cli_fw::text},
    {SQL_DESC_BASE_TABLE_NAME, R_IRD, cli_fw::text},
    {SQL_DESC_CASE_SENSITIVE, R_IRD | R_IPD, cli_fw::w32},
    {SQL_DESC_CATALOG_NAME, R_IRD, cli_fw::text},
    {SQL_DESC_CONCISE_TYPE, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w16},
    {SQL_DESC_DATA_PTR, R_ARD | R_APD | S_ARD | S_APD | S_IPD | F_CHECK, cli_fw::wptr},
    {SQL_DESC_DATETIME_INTERVAL_CODE, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w16},
    {SQL_DESC_DATETIME_INTERVAL_PRECISION, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w32},
    {SQL_DESC_DISPLAY_SIZE, R_IRD, cli_fw::wlen},
    {SQL_DESC_FIXED_PREC_SCALE, R_IRD | R_IPD, cli_fw::w16},
    {SQL_DESC_INDICATOR_PTR, R_ARD | R_APD | S_ARD | S_APD, cli_fw::wptr},
    {SQL_DESC_LABEL, R_IRD, cli_fw::text},
    {SQL_DESC_LENGTH, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::wlen},
    {SQL_DESC_LITERAL_PREFIX, R_IRD, cli_fw::text},
    {SQL_DESC_LITERAL_SUFFIX, R_IRD, cli_fw::text},
    {SQL_DESC_LOCAL_TYPE_NAME, R_IRD | R_IPD, cli_fw::text},
    {SQL_DESC_NAME, R_IRD | R_IPD | S_IPD, cli_fw::text},
    {SQL_DESC_NULLABLE, R_IRD | R_IPD, cli_fw::w16},
    {SQL_DESC_NUM_PREC_RADIX, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w32},
    {SQL_DESC_OCTET_LENGTH, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::wlen},
    {SQL_DESC_OCTET_LENGTH_PTR, R_ARD | R_APD | S_ARD | S_APD, cli_fw::wptr},
    {SQL_DESC_PARAMETER_TYPE, R_IPD | S_IPD, cli_fw::w16},
    {SQL_DESC_PRECISION, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w16},
    {SQL_DESC_SCALE, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w16},
    {SQL_DESC_SCHEMA_NAME, R_IRD, cli_fw::text},
    {SQL_DESC_SEARCHABLE, R_IRD, cli_fw::w16},
    {SQL_DESC_TABLE_NAME, R_IRD, cli_fw::text},
    {SQL_DESC_TYPE, R_ALL | S_ARD | S_APD | S_IPD, cli_fw::w16},
    {SQL_DESC_TYPE_NAME, R_IRD | R_IPD, cli_fw::text},
    {SQL_DESC_UNNAMED, R_IRD | R_IPD | S_IPD, cli_fw::w16},
    {SQL_DESC_UNSIGNED, R_IRD | R_IPD, cli_fw::w16},
    {SQL_DESC_UPDATABLE, R_IRD, cli_fw::w16},
};


// Writes an integer field at the width the table gives it. The width decides how many bytes of the
// application's variable are overwritten, so a wrong entry in the table would damage memory next
// to a smaller variable.
void put_value(SQLPOINTER value, cli_fw width, SQLLEN v)
{
    // A null target is accepted and the value dropped, so an application can ask for the length
    // alone.
    if (value == nullptr)
        return;
    switch (width) {
    case cli_fw::w16: {
        // The copy by memcpy makes no demand on the alignment of the application's pointer.
        const auto x = static_cast<SQLSMALLINT>(v);
        std::memcpy(value, &x, sizeof x);
        break;
    }
    case cli_fw::w32: {
        const auto x = static_cast<SQLINTEGER>(v);
        std::memcpy(value, &x, sizeof x);
        break;
    }
    // The full SQLLEN is written for the remaining widths.
    default:
        std::memcpy(value, &v, sizeof v);
        break;
    }
}

// Stores the pointer itself, not what it points to.
void put_ptr(SQLPOINTER value, const void *p)
{
    if (value != nullptr)
        std::memcpy(value, &p, sizeof p);
}

int32_t width_bytes(cli_fw width)
{
    // The byte count reported to the application for a field that is not text; lengths and
    // pointers count as 8.
    return width == cli_fw::w16 ? 2 : width == cli_fw::w32 ? 4 : 8;
}

int32_t attr_of(cli_sqltype_attr fn, cli_stmt *stmt, const cli_descrec *rec, int32_t *warn)
{
    // A type entry may leave an attribute routine out, and the attribute then reads as 0.
    return fn != nullptr ? fn(stmt, rec, warn) : 0;
}

// Application records and records without a resolved type answer with the stored value. For the
// others the type decides whether the length comes from the server's length word, the type entry
// or the record.
SQLLEN octet_length(const cli_desc *desc, const cli_descrec *rec)
{
    const cli_sqltype *e = rec->type_entry;
    if (cli_desc_is_app(desc) || e == nullptr)
        return rec->octet_length;
    switch (rec->type) {
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        // The high byte of the length word is the precision: DECIMAL(16,2) has the word 0x1002,
        // and 0x1002 >> 8 gives 16.
        return (rec->length_word >> 8) & 0xff;
    case SQL_DATETIME:
        return 16;
    case SQL_INTERVAL:
        return 28;
    case SQL_VARCHAR:
        // Several server types can map to SQL_VARCHAR. The one actually named VARCHAR has its own
        // length in the record, while the others take the column size of their type entry.
        return e->type_name != nullptr && std::strcmp(e->type_name, "VARCHAR") == 0 ? rec->octet_length
                                                                                   : e->column_size;
    case -105: case -106: case -107: case -108: case -109:
        // For these types the length is a property of the type and not of the single column, so
        // the type entry answers.
        return e->octet_length;
    case -102: case -103: case SQL_LONGVARBINARY: case SQL_LONGVARCHAR:
        return e->column_size;
    case SQL_BIGINT:
        return 0;
    default:
        return rec->octet_length;
    }
}

// The text a text field reads.
const char *text_of(const cli_descrec *rec, SQLSMALLINT field)
{
    const cli_sqltype *e = rec->type_entry;
    // The fallback for label and name: a catalog column has its name stored in the record itself,
    // other columns point into the statement's name buffer.
    const char *col = rec->catcol.present != 0 ? rec->catalog_column_name : rec->column_name;
    switch (field) {
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME:
        // Without a resolved type the text is empty rather than null.
        return e != nullptr ? e->type_name : "";
    case SQL_DESC_LITERAL_PREFIX:
        return e != nullptr ? e->literal_prefix : "";
    case SQL_DESC_LITERAL_SUFFIX:
        return e != nullptr ? e->literal_suffix : "";
    case SQL_DESC_TABLE_NAME:
        return rec->table_name;
    case SQL_DESC_SCHEMA_NAME:
        return rec->schema_name;
    case SQL_DESC_CATALOG_NAME:
        return rec->catalog_name;
    case SQL_DESC_BASE_TABLE_NAME:
        return rec->base_table_name;
    case SQL_DESC_LABEL:
        // A label or name set on the record wins over the column name.
        return rec->label != nullptr ? rec->label : col;
    case SQL_DESC_NAME:
        return rec->name != nullptr ? rec->name : col;
    default:
        // SQL_DESC_BASE_COLUMN_NAME ends here and reads the plain column name.
        return col;
    }
}

// Returns a text field in the build's character type. The length is stored only when the copy
// succeeds, so an error leaves the application's variable alone.
SQLRETURN text_out(cli_desc *desc, const char *text, SQLPOINTER value, SQLINTEGER buflen, SQLINTEGER *outlen,
                   int32_t *warn)
{
    if (buflen < 0)
        return cli_post_error(&desc->h, CLI_E_BUFFER_LENGTH, warn);
    int32_t len = 0;
    SQLRETURN rc = CLI_OK;
#if defined(CLI_WIDE)
    // One wide unit for each byte of the stored text, plus one for the terminator, since a
    // character takes at least one byte in the narrow form.
    const size_t bytes = text != nullptr ? std::strlen(text) : 0;
    std::vector<SQLWCHAR> wide(bytes + 1, 0);
    cli_dbc *dbc = cli_desc_dbc(desc);
    cli_desc_widen(dbc, text, wide.data(), wide.size());
    // The buffer length arrives in bytes and the copy counts characters. A 10-byte buffer holds 5
    // units, so a 7-character text is cut to 4 characters and a terminator, with a warning.
    rc = cli_copy_wstr_out(&desc->h, wide.data(), static_cast<SQLWCHAR *>(value), buflen / 2, &len, warn);
    // The full length goes back to the application in bytes, 14 for 7 characters, except on a
    // connection whose text_marker is 1, which gets the character count.
    if (dbc == nullptr || dbc->text_marker != 1)
        len *= 2;
#else
    rc = cli_copy_str_out(&desc->h, text, static_cast<char *>(value), buflen, &len, warn);
#endif
    if (rc == CLI_OK && outlen != nullptr)
        *outlen = len;
    return rc;
}

} // namespace

// A linear search; null means that the driver does not know the field, which both workers report
// as CLI_E_FIELD.
const cli_desc_field *cli_desc_field_find(int16_t id)
{
    for (const cli_desc_field &f : fields)
        if (f.id == id)
            return &f;
    return nullptr;
}

const cli_desc_field *cli_desc_fields(size_t *count)
{
    *count = sizeof fields / sizeof fields[0];
    return fields;
}

// The descriptor's kind as read bits of the field table. The IRD and IPD are known by their slot
// flags, while the two application descriptors share one flag and are told apart by their address
// in the statement.
uint16_t cli_desc_kind_bits(const cli_desc *desc)
{
    if ((desc->h.slot_flags & CLI_DESC_IRD) != 0)
        return R_IRD;
    if ((desc->h.slot_flags & CLI_DESC_IPD) != 0)
        return R_IPD;
    const cli_stmt *stmt = cli_desc_stmt(desc);
    // An explicit descriptor may be attached as either kind, so it carries both bits, and the
    // permission tests then ask for both.
    if (stmt == nullptr)
        return R_ARD | R_APD;
    return desc == &stmt->ard ? R_ARD : R_APD;
}

// Sets one field. The checks run in a fixed order: known field, IRD protection, record number,
// then permission for this kind. For a record field beyond the current count the array grows and
// the count rises with it.
SQLRETURN cli_desc_set_field(cli_desc *desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value, SQLINTEGER,
                             int32_t *warn)
{
    cli_diag_clear(&desc->h);
    const cli_desc_field *f = cli_desc_field_find(id);
    if (f == nullptr)
        return cli_post_error(&desc->h, CLI_E_FIELD, warn);
    const uint16_t kind = cli_desc_kind_bits(desc);
    // The application may set only these two pointers on an IRD; its other fields describe the
    // result and come from the server.
    if (kind == R_IRD && id != SQL_DESC_ARRAY_STATUS_PTR && id != SQL_DESC_ROWS_PROCESSED_PTR)
        return cli_post_error(&desc->h, CLI_E_IRD_CHANGE, warn);
    const bool header = (f->mask & F_HEADER) != 0;
    cli_stmt *stmt = cli_desc_stmt(desc);
    if (!header) {
        // Record 0 is the bookmark, which makes sense for row descriptors. An IPD and a
        // statement's own APD refuse it; an explicit descriptor accepts it, as it may be used as
        // an ARD.
        if (recno < 0 || (recno == 0 && (kind == R_IPD || (stmt != nullptr && desc == &stmt->apd))))
            return cli_post_error(&desc->h, CLI_E_RECORD, warn);
        if (cli_desc_grow(desc, recno, warn) != CLI_OK)
            return CLI_ERROR;
        // Setting a field of record 5 on a descriptor with count 2 makes the count 5. A lower
        // record number never reduces it.
        if (recno > desc->count)
            desc->count = recno;
    }
    if (id == SQL_DESC_DATA_PTR && kind == R_IPD)
        cli_desc_check(desc, recno, warn);
    // Shifting the kind by four gives the matching set bits: an explicit descriptor's 0x3 becomes
    // 0x30, and both bits must be present in the mask.
    const auto need = static_cast<uint16_t>(kind << 4);
    if ((f->mask & need) != need)
        return cli_post_error(&desc->h, CLI_E_FIELD, warn);
    // ODBC passes integer fields inside the pointer argument, so the same argument is read as a
    // number or as an address depending on the field.
    const auto iv = reinterpret_cast<SQLLEN>(value);
    // Taken after the growth above, which may move the record array. Header fields have no record,
    // and their cases below must not use it.
    cli_descrec *rec = header ? nullptr : &desc->recs[recno];
    switch (id) {
    case SQL_DESC_CONCISE_TYPE:
        // Subcode -1 lets the datetime or interval code follow from the concise type.
        return cli_descrec_set_type(&desc->h, desc, recno, static_cast<int16_t>(iv), -1, warn);
    case SQL_DESC_TYPE:
        // The verbose type does not say which datetime or interval type is meant, so the code
        // already in the record is passed along. An application setting the two separately needs
        // the code in place first.
        return cli_descrec_set_type(&desc->h, desc, recno, static_cast<int16_t>(iv), rec->dt_code, warn);
    case SQL_DESC_ARRAY_SIZE:
        desc->array_size = static_cast<int32_t>(iv);
        return CLI_OK;
    case SQL_DESC_ARRAY_STATUS_PTR:
        desc->array_status_ptr = static_cast<SQLUSMALLINT *>(value);
        return CLI_OK;
    case SQL_DESC_BIND_OFFSET_PTR:
        desc->bind_offset_ptr = static_cast<SQLLEN *>(value);
        return CLI_OK;
    case SQL_DESC_BIND_TYPE:
        desc->bind_type = static_cast<int32_t>(iv);
        return CLI_OK;
    case SQL_DESC_ROWS_PROCESSED_PTR:
        desc->rows_processed_ptr = static_cast<SQLULEN *>(value);
        return CLI_OK;
    case SQL_DESC_COUNT:
        // The count is kept in 16 bits, so a larger value is refused instead of being cut.
        if (iv < 0 || iv > INT16_MAX)
            return cli_post_error(&desc->h, CLI_E_VALUE, warn);
        return cli_desc_set_count(desc, static_cast<int32_t>(iv), warn);
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        if (iv < 1 || iv > 13)
            return cli_post_error(&desc->h, CLI_E_VALUE, warn);
        rec->dt_code = static_cast<int16_t>(iv);
        // Setting the code resets the interval precision to 2, so a different precision has to be
        // set after the code, not before it.
        rec->dt_precision = 2;
        return CLI_OK;
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        rec->dt_precision = static_cast<int32_t>(iv);
        return CLI_OK;
    case SQL_DESC_LENGTH:
        rec->length = static_cast<int32_t>(iv);
        return CLI_OK;
    case SQL_DESC_OCTET_LENGTH:
        rec->octet_length = static_cast<int32_t>(iv);
        return CLI_OK;
    case SQL_DESC_OCTET_LENGTH_PTR:
        rec->octet_length_ptr = static_cast<SQLLEN *>(value);
        return CLI_OK;
    case SQL_DESC_INDICATOR_PTR:
        rec->indicator_ptr = static_cast<SQLLEN *>(value);
        return CLI_OK;
    case SQL_DESC_PRECISION:
        rec->precision = static_cast<int16_t>(iv);
        return CLI_OK;
    case SQL_DESC_SCALE:
        rec->scale = static_cast<int16_t>(iv);
        return CLI_OK;
    case SQL_DESC_NUM_PREC_RADIX:
        // The accepted radixes are 2 for approximate numbers, 10 for exact ones and 0 where none
        // applies.
        if (iv != 0 && iv != 2 && iv != 10)
            return cli_post_error(&desc->h, CLI_E_VALUE, warn);
        rec->radix = static_cast<int32_t>(iv);
        return CLI_OK;
    case SQL_DESC_PARAMETER_TYPE:
        if (iv != SQL_PARAM_INPUT && iv != SQL_PARAM_INPUT_OUTPUT && iv != SQL_PARAM_OUTPUT)
            return cli_post_error(&desc->h, CLI_E_VALUE, warn);
        rec->param_type = static_cast<int16_t>(iv);
        return CLI_OK;
    case SQL_DESC_DATA_PTR:
        rec->data_ptr = value;
        // A new data pointer changes the binding, so the record is marked before the call returns;
        // a bound column must not go on with what was prepared for the old pointer.
        cli_desc_mark_rebind(desc, recno, recno);
        return cli_desc_check(desc, recno, warn);
    case SQL_DESC_NAME:
        // Reached for an IPD, whose table entry allows the field. Other kinds have been turned
        // away before this with a different error.
        return cli_post_error(&desc->h, CLI_E_NAME_SET, warn);
    case SQL_DESC_UNNAMED:
        // A record can be declared unnamed but not named, since a name cannot be set either.
        if (iv != SQL_UNNAMED)
            return cli_post_error(&desc->h, CLI_E_FIELD, warn);
        rec->unnamed = SQL_UNNAMED;
        return CLI_OK;
    default:
        return cli_post_error(&desc->h, CLI_E_FIELD, warn);
    }
}

// Reads one field. Header fields ignore the record number; record fields come from the catalog
// definition, the type entry or the record itself, in that order of preference where a field has
// several sources.
SQLRETURN cli_desc_get_field(cli_desc *desc, SQLSMALLINT recno, SQLSMALLINT id, SQLPOINTER value,
                             SQLINTEGER buflen, SQLINTEGER *outlen, int32_t *warn)
{
    cli_diag_clear(&desc->h);
    const cli_desc_field *f = cli_desc_field_find(id);
    if (f == nullptr)
        return cli_post_error(&desc->h, CLI_E_FIELD, warn);
    const bool header = (f->mask & F_HEADER) != 0;
    if (!header) {
        if (recno < 0)
            return cli_post_error(&desc->h, CLI_E_RECORD, warn);
        // A record past the end is SQL_NO_DATA and not an error, which lets an application loop
        // over records until it runs out. This is decided before the permission test.
        if (recno > desc->count)
            return SQL_NO_DATA;
    }
    const uint16_t kind = cli_desc_kind_bits(desc);
    // All of the kind's bits must be in the mask, so an explicit descriptor can read a field only
    // if both application kinds can.
    if ((f->mask & kind) != kind)
        return cli_post_error(&desc->h, CLI_E_FIELD, warn);
    cli_stmt *stmt = cli_desc_stmt(desc);
    // An IRD has something to read only after a prepare. A statement that yields no result set
    // gives SQL_NO_DATA, and one not yet prepared gives an error; header fields are covered as
    // well.
    if (kind == R_IRD && stmt != nullptr) {
        if (stmt->h.state == CLI_STMT_PREPARED_NO_RESULT)
            return SQL_NO_DATA;
        if (stmt->h.state < CLI_STMT_PREPARED_NO_RESULT)
            return cli_post_error(&desc->h, CLI_E_NOT_DESCRIBED, warn);
    }
    const bool app = cli_desc_is_app(desc);
    // The length of a fixed-width field is known from the table. Text fields are left out because
    // text_out reports the length of the actual text.
    if (f->width != cli_fw::text && outlen != nullptr)
        *outlen = width_bytes(f->width);
    if (header) {
        switch (id) {
        case SQL_DESC_ALLOC_TYPE:
            // The allocation type is not stored but follows from the descriptor's state.
            put_value(value, f->width, desc->h.state == CLI_DESC_EXPLICIT ? SQL_DESC_ALLOC_USER : SQL_DESC_ALLOC_AUTO);
            break;
        case SQL_DESC_ARRAY_SIZE:
            put_value(value, f->width, desc->array_size);
            break;
        case SQL_DESC_ARRAY_STATUS_PTR:
            put_ptr(value, desc->array_status_ptr);
            break;
        case SQL_DESC_BIND_OFFSET_PTR:
            put_ptr(value, desc->bind_offset_ptr);
            break;
        case SQL_DESC_BIND_TYPE:
            put_value(value, f->width, desc->bind_type);
            break;
        case SQL_DESC_ROWS_PROCESSED_PTR:
            put_ptr(value, desc->rows_processed_ptr);
            break;
        // SQL_DESC_COUNT is the one header field without a case of its own.
        default:
            put_value(value, f->width, desc->count);
            break;
        }
        return CLI_OK;
    }
    cli_descrec *rec = &desc->recs[recno];
    const cli_sqltype *e = rec->type_entry;
    const bool cat = rec->catcol.present != 0;
    int16_t concise = 0, verbose = 0, code = 0;
    // The type fields of an application record are checked before they are reported, as the
    // application can set them one by one and may have left them inconsistent.
    if ((id == SQL_DESC_TYPE || id == SQL_DESC_DATETIME_INTERVAL_CODE) && app &&
        cli_descrec_check_type(desc, rec, warn) != CLI_OK)
        return CLI_ERROR;
    // Computes all three type values at once, from the catalog definition if the record has one.
    // The name is not wanted here, hence the null.
    cli_descrec_types(&desc->h, rec, desc->h.slot_flags, &concise, &verbose, &code, nullptr);
    // Warnings of the attribute routines land in this local, so reading an attribute does not turn
    // the result into CLI_INFO.
    int32_t w = 0;
    switch (id) {
    case SQL_DESC_CONCISE_TYPE:
        put_value(value, f->width, concise);
        break;
    case SQL_DESC_TYPE:
        put_value(value, f->width, verbose);
        break;
    case SQL_DESC_DATETIME_INTERVAL_CODE:
        put_value(value, f->width, cat ? 0 : code);
        break;
    case SQL_DESC_DISPLAY_SIZE:
        // A catalog column has its own display size; otherwise the type entry computes one from
        // the record, and the stored size serves when no type is resolved.
        put_value(value, f->width,
            cat ? rec->catalog_display_size : e != nullptr ? attr_of(e->display, stmt, rec, &w) : rec->display_size);
        break;
    case SQL_DESC_UNSIGNED:
        put_value(value, f->width, e != nullptr ? e->unsigned_attr : 0);
        break;
    case SQL_DESC_FIXED_PREC_SCALE:
        put_value(value, f->width, e != nullptr ? e->fixed_prec_scale : 0);
        break;
    case SQL_DESC_AUTO_UNIQUE_VALUE:
        put_value(value, f->width, e != nullptr ? e->auto_unique : 0);
        break;
    case SQL_DESC_CASE_SENSITIVE:
        put_value(value, f->width, e != nullptr ? e->case_sensitive : 0);
        break;
    case SQL_DESC_SEARCHABLE:
        put_value(value, f->width, e != nullptr ? e->searchable : 0);
        break;
    case SQL_DESC_UPDATABLE: {
        const char *col = text_of(rec, SQL_DESC_BASE_COLUMN_NAME);
        // A column without a name, such as an expression, and a catalog column are reported as
        // read-only. For a named column the driver does not claim to know.
        put_value(value, f->width, cat || col == nullptr || col[0] == 0 ? SQL_ATTR_READONLY : SQL_ATTR_READWRITE_UNKNOWN);
        break;
    }
    case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        put_value(value, f->width, rec->dt_precision);
        break;
    case SQL_DESC_NUM_PREC_RADIX:
        put_value(value, f->width, rec->radix);
        break;
    case SQL_DESC_PARAMETER_TYPE:
        put_value(value, f->width, rec->param_type);
        break;
    case SQL_DESC_UNNAMED:
        put_value(value, f->width, rec->unnamed);
        break;
    case SQL_DESC_INDICATOR_PTR:
        put_ptr(value, rec->indicator_ptr);
        break;
    case SQL_DESC_OCTET_LENGTH_PTR:
        put_ptr(value, rec->octet_length_ptr);
        break;
    case SQL_DESC_DATA_PTR:
        put_ptr(value, rec->data_ptr);
        break;
    case SQL_DESC_LENGTH:
        // On an application record the length is what the application set, even if a type entry is
        // present, so the entry is consulted for implementation records only.
        put_value(value, f->width,
            cat ? rec->catcol.length : e != nullptr && !app ? attr_of(e->precision, stmt, rec, &w) : rec->length);
        break;
    case SQL_DESC_PRECISION: {
        int32_t p = rec->precision;
        // Catalog definitions come first, then the type entry for implementation records. Types 9
        // to 11, among them SQL_DATETIME and SQL_INTERVAL, use the scale routine, because ODBC
        // defines their precision as the digits of fractional seconds.
        if (cat)
            p = rec->catcol.precision;
        else if (e != nullptr && !app)
            p = attr_of(rec->type >= 9 && rec->type <= 11 ? e->scale_of : e->precision, stmt, rec, &w);
        put_value(value, f->width, p);
        break;
    }
    case SQL_DESC_SCALE:
        put_value(value, f->width, cat ? rec->catcol.scale : e != nullptr && !app ? attr_of(e->scale_of, stmt, rec, &w) : rec->scale);
        break;
    case SQL_DESC_NULLABLE: {
        int32_t n = SQL_NULLABLE_UNKNOWN;
        if (!app) {
            // Application records stay at unknown. An outer join can produce NULL in a column
            // declared NOT NULL, so the column's flag is not trusted for such a statement.
            // Otherwise the flag bit is the answer as it stands: flags 0x3 give 1, which is
            // SQL_NULLABLE, and 0x2 give 0, SQL_NO_NULLS.
            if (cat)
                n = rec->catcol.nullable;
            else if (rec->nullability_known != 0 && (stmt == nullptr || stmt->outer_join == 0))
                n = rec->column_flags & CLI_COL_NULLABLE;
        }
        put_value(value, f->width, n);
        break;
    }
    case SQL_DESC_OCTET_LENGTH:
        put_value(value, f->width, octet_length(desc, rec));
        break;
    default:
        // The fields left over are the text fields, the only ones that use the buffer length.
        return text_out(desc, text_of(rec, id), value, buflen, outlen, warn);
    }
    return CLI_OK;
}
