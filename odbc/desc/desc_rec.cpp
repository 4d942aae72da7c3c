// Whole descriptor records: the workers of SQLGetDescRec and SQLSetDescRec.
#include "desc.h"
#include "desc/desc_fields.h"
#include "stmt.h"
#include "types/sqltype.h"
#include "wide_text.h"

#include <cstring>
#include <vector>

namespace {


// Picks the precision by the first source that applies: the catalog column's value when one is
// present, then the record's own value for application descriptors and for records without a type
// entry, then a value from the type entry. A new type therefore changes the answer only for
// implementation descriptors.
int32_t record_precision(cli_desc *desc, const cli_descrec *rec, int32_t *warn)
{
    const cli_sqltype *e = rec->type_entry;
    if (rec->catcol.present != 0)
        return rec->catcol.precision;
    if (e == nullptr || cli_desc_is_app(desc))
        return rec->precision;
    switch (rec->type) {
    case -105: case -106: case -107: case -108: case -109:
    case -102: case -103: case SQL_LONGVARBINARY: case SQL_LONGVARCHAR:
        return e->column_size;
    case SQL_VARCHAR:
        // Other type names can share SQL_VARCHAR. Only an entry named exactly "VARCHAR" reports
        // its column size; the rest go on to the attribute function below.
        if (e->type_name != nullptr && std::strcmp(e->type_name, "VARCHAR") == 0)
            return e->column_size;
        break;
    default:
        break;
    }
    cli_stmt *stmt = cli_desc_stmt(desc);
    // Types 9 to 11 report the result of the entry's scale_of as their precision. An entry without
    // the chosen function falls back to the number stored in the record.
    cli_sqltype_attr fn = rec->type >= 9 && rec->type <= 11 ? e->scale_of : e->precision;
    return fn != nullptr ? fn(stmt, rec, warn) : rec->precision;
}

// Writes the name in the build's characters and reports its full length. A buffer given with a
// zero or negative length counts as a cut text here, whereas the copy workers would refuse a
// negative length with CLI_E_BUFFER_LENGTH.
SQLRETURN name_out(cli_desc *desc, const char *text, cli_char *name, SQLSMALLINT buflen, SQLSMALLINT *namelen,
                   int32_t *warn)
{
    if (text == nullptr)
        text = "";
    int32_t len = 0;
    SQLRETURN rc = CLI_OK;
#if defined(CLI_WIDE)
    // One unit per byte plus the terminator is enough for UTF-8 text, because a character never
    // takes more UTF-16 units than UTF-8 bytes: three bytes become one unit, four bytes become
    // two.
    std::vector<SQLWCHAR> wide(std::strlen(text) + 1, 0);
    cli_desc_widen(cli_desc_dbc(desc), text, wide.data(), wide.size());
    if (name != nullptr && buflen <= 0) {
        len = cli_wlen(wide.data());
        rc = cli_post_error(&desc->h, CLI_E_TEXT_CUT, warn);
    } else {
        rc = cli_copy_wstr_out(&desc->h, wide.data(), name, buflen, &len, warn);
    }
#else
    if (name != nullptr && buflen <= 0) {
        len = static_cast<int32_t>(std::strlen(text));
        rc = cli_post_error(&desc->h, CLI_E_TEXT_CUT, warn);
    } else {
        rc = cli_copy_str_out(&desc->h, text, reinterpret_cast<char *>(name), buflen, &len, warn);
    }
#endif
    if (namelen != nullptr)
        *namelen = static_cast<SQLSMALLINT>(len);
    return rc;
}

} // namespace

SQLRETURN cli_desc_get_rec(cli_desc *desc, SQLSMALLINT recno, cli_char *name, SQLSMALLINT buflen,
                           SQLSMALLINT *namelen, SQLSMALLINT *type, SQLSMALLINT *subcode, SQLLEN *length,
                           SQLSMALLINT *precision, SQLSMALLINT *scale, SQLSMALLINT *nullable, int32_t *warn)
{
    cli_diag_clear(&desc->h);
    const uint32_t kind = desc->h.slot_flags;
    // Record 0 can be read from application descriptors only.
    if (recno < 0 || (recno == 0 && (kind & (CLI_DESC_IPD | CLI_DESC_IRD)) != 0))
        return cli_post_error(&desc->h, CLI_E_RECORD, warn);
    // SQL_DESC_OCTET_LENGTH, readable in every kind, runs the IRD's state rules and the
    // count rule; scale and nullable come the same way.
    SQLLEN octets = 0;
    SQLRETURN rc = cli_desc_get_field(desc, recno, SQL_DESC_OCTET_LENGTH, &octets, 0, nullptr, warn);
    if (rc != CLI_OK)
        return rc;
    // Taken only after the field read has succeeded, because the test above refuses negative
    // numbers but does not compare recno with the end of the array.
    cli_descrec *rec = &desc->recs[recno];
    // These are the final answers for application descriptors; implementation descriptors have
    // both replaced by the field reads below.
    SQLSMALLINT sc = rec->scale, nu = SQL_NULLABLE_UNKNOWN;
    if ((kind & (CLI_DESC_IPD | CLI_DESC_IRD)) != 0) {
        cli_desc_get_field(desc, recno, SQL_DESC_SCALE, &sc, 0, nullptr, warn);
        cli_desc_get_field(desc, recno, SQL_DESC_NULLABLE, &nu, 0, nullptr, warn);
    }
    int16_t verbose = 0, code = 0;
    const char *text = nullptr;
    cli_descrec_types(&desc->h, rec, kind, nullptr, &verbose, &code, &text);
    if (type != nullptr)
        *type = verbose;
    if (subcode != nullptr)
        *subcode = code;
    if (length != nullptr)
        *length = octets;
    // Worked out only when asked for, since it may call an attribute function that can use the
    // warning.
    if (precision != nullptr)
        *precision = static_cast<SQLSMALLINT>(record_precision(desc, rec, warn));
    if (scale != nullptr)
        *scale = sc;
    if (nullable != nullptr)
        *nullable = nu;
    // The name goes last and its return code becomes that of the call, so when the name is cut the
    // other outputs are already filled in.
    return name_out(desc, text, name, buflen, namelen, warn);
}

SQLRETURN cli_desc_set_rec(cli_desc *desc, SQLSMALLINT recno, SQLSMALLINT type, SQLSMALLINT subcode,
                           SQLLEN length, SQLSMALLINT precision, SQLSMALLINT scale, SQLPOINTER data,
                           SQLLEN *length_ptr, SQLLEN *indicator_ptr, int32_t *warn)
{
    cli_diag_clear(&desc->h);
    if ((desc->h.slot_flags & CLI_DESC_IRD) != 0)
        return cli_post_error(&desc->h, CLI_E_IRD_CHANGE, warn);
    cli_stmt *stmt = cli_desc_stmt(desc);
    // Record 0 is refused for an IPD and for the statement's own APD; other descriptors that get
    // this far may write it.
    if (recno < 0 || (recno == 0 && ((desc->h.slot_flags & CLI_DESC_IPD) != 0 || (stmt != nullptr && desc == &stmt->apd))))
        return cli_post_error(&desc->h, CLI_E_RECORD, warn);
    // recno is an index, so the array needs recno + 1 records. Growing can move the array, which
    // is why rec is fetched only further down.
    if (cli_desc_grow(desc, recno, warn) != CLI_OK)
        return CLI_ERROR;
    // The count only rises here: writing record 2 of a descriptor with five leaves it at five.
    if (recno > desc->count)
        desc->count = recno;
    // The types first: their defaults must not override the values given.
    if (cli_descrec_set_type(&desc->h, desc, recno, type, subcode, warn) != CLI_OK)
        return CLI_ERROR;
    cli_descrec *rec = &desc->recs[recno];
    rec->octet_length = static_cast<int32_t>(length);
    rec->precision = precision;
    rec->scale = scale;
    rec->data_ptr = data;
    rec->octet_length_ptr = length_ptr;
    rec->indicator_ptr = indicator_ptr;
    return cli_desc_check(desc, recno, warn);
}
