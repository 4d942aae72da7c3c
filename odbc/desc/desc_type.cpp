// The type fields of descriptor records: ODBC's rules for setting SQL_DESC_TYPE and
// SQL_DESC_CONCISE_TYPE with their defaults, the check that type and code agree, and the
// types a record reports.
#include "desc.h"
#include "stmt.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

namespace {

// The type is none of the kind's: the error depends on the handle the call came through.
constexpr int32_t handle_error_unset = -1;

// A plain type has the same value in concise and type, and code 0. A datetime or interval has
// SQL_DATETIME or SQL_INTERVAL in type and 90 or 100 plus the code in concise, so a timestamp is
// 93, SQL_DATETIME, 3.
struct set_types {
    int16_t concise;
    int16_t type;
    int16_t code;
};

bool is_app_ctype(int16_t t)
{
    switch (t) {
    case 1: case 2: case 4: case 5: case 7: case 8: case 99: case -2:
        return true;
    default:
        return (t >= -28 && t <= -25) || (t >= -18 && t <= -15) || (t >= -8 && t <= -6);
    }
}

// Application records: C types.  False for a type that is not one.
bool app_types(int16_t value, set_types *out)
{
    if (is_app_ctype(value)) {
        *out = {value, value, 0};
        return true;
    }
    // The values 9 to 11 are stored in their 91 to 93 forms: 11 gives concise 93 and code 3. The
    // value alone fixes the code, so no subcode is needed.
    if (value >= 9 && value <= 11) {
        *out = {static_cast<int16_t>(value + 82), SQL_DATETIME, static_cast<int16_t>(value - 8)};
        return true;
    }
    if (value >= 91 && value <= 93) {
        *out = {value, SQL_DATETIME, static_cast<int16_t>(value - 90)};
        return true;
    }
    if (value >= 101 && value <= 113) {
        *out = {value, SQL_INTERVAL, static_cast<int16_t>(value - 100)};
        return true;
    }
    return false;
}

// Implementation records: SQL types (the wide character types -8 to -10 among them).  0, or
// the error number.
int32_t impl_types(int16_t value, int16_t subcode, set_types *out)
{
    // 9 and 10 are absent from this list because they need the subcode below; 11 matches no branch
    // and ends as an unknown type.
    if ((value >= 1 && value <= 8) || value == 12 || value == 99 || (value >= -110 && value <= -100) ||
        (value >= -10 && value <= -1)) {
        *out = {value, value, 0};
        return 0;
    }
    if (value == SQL_DATETIME) {
        // The general type does not say which datetime is meant, so the subcode must: 2 gives
        // concise 92, while 0 or 4 is refused.
        if (subcode < 1 || subcode > 3)
            return CLI_E_DT_CODE;
        *out = {static_cast<int16_t>(90 + subcode), SQL_DATETIME, subcode};
        return 0;
    }
    if (value == SQL_INTERVAL) {
        if (subcode < 1 || subcode > 13)
            return CLI_E_DT_CODE;
        *out = {static_cast<int16_t>(100 + subcode), SQL_INTERVAL, subcode};
        return 0;
    }
    if (value >= 91 && value <= 93) {
        *out = {value, SQL_DATETIME, static_cast<int16_t>(value - 90)};
        return 0;
    }
    if (value >= 101 && value <= 113) {
        *out = {value, SQL_INTERVAL, static_cast<int16_t>(value - 100)};
        return 0;
    }
    return handle_error_unset;
}

// Changes only the fields that the case of the stored type names. An integer type, for example,
// keeps the length, precision and scale the record had before.
void defaults(cli_descrec *rec)
{
    switch (rec->type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
        rec->length = 1;
        rec->precision = 0;
        break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        rec->precision = 32;
        rec->scale = 0;
        break;
    case SQL_FLOAT:
    case SQL_REAL:
        rec->precision = 15;
        break;
    case SQL_DATETIME:
        rec->precision = rec->dt_code == SQL_CODE_TIMESTAMP ? 6 : 0;
        break;
    case SQL_INTERVAL:
        if (rec->dt_code != 0)
            rec->dt_precision = 2;
        // Only intervals that end in seconds get this precision; for others, such as year to
        // month, the field keeps its earlier value.
        if (rec->dt_code == SQL_CODE_SECOND || rec->dt_code == SQL_CODE_DAY_TO_SECOND ||
            rec->dt_code == SQL_CODE_HOUR_TO_SECOND || rec->dt_code == SQL_CODE_MINUTE_TO_SECOND)
            rec->precision = 6;
        break;
    default:
        break;
    }
}

} // namespace

// The type is resolved into a local triple first, so a refused type leaves the record's type
// fields as they were. The subcode matters only for implementation descriptors, and a refused type
// is posted on handle, which may be a statement.
SQLRETURN cli_descrec_set_type(cli_handle *handle, cli_desc *desc, int32_t index, int16_t type, int16_t subcode,
                               int32_t *warn)
{
    if (index >= desc->capacity && cli_desc_grow(desc, index, warn) != CLI_OK)
        return CLI_ERROR;
    const int32_t bad_type = handle->type == CLI_STMT ? CLI_E_STMT_TYPE : CLI_E_VALUE;
    set_types t{};
    if (cli_desc_is_app(desc)) {
        if (!app_types(type, &t))
            return cli_post_error(handle, bad_type, warn);
    } else {
        const int32_t e = impl_types(type, subcode, &t);
        if (e != 0)
            return cli_post_error(handle, e == handle_error_unset ? bad_type : e, warn);
    }
    cli_descrec *rec = &desc->recs[index];
    rec->concise_type = t.concise;
    rec->type = t.type;
    rec->dt_code = t.code;
    rec->paired_type = SQL_C_DEFAULT;
    cli_desc_mark_rebind(desc, index, index);
    // Must follow the stores above, because it switches on type and reads dt_code.
    defaults(rec);
    return CLI_OK;
}

// Only the two general types have a code to check; other types pass. A failure is posted on the
// descriptor's own handle.
SQLRETURN cli_descrec_check_type(cli_desc *desc, const cli_descrec *rec, int32_t *warn)
{
    const bool ok = rec->type == SQL_DATETIME   ? rec->dt_code >= 1 && rec->dt_code <= 3
                    : rec->type == SQL_INTERVAL ? rec->dt_code >= 1 && rec->dt_code <= 13
                                                : true;
    return ok ? CLI_OK : cli_post_error(&desc->h, CLI_E_DT_CODE, warn);
}

void cli_descrec_types(cli_handle *handle, const cli_descrec *rec, uint32_t kind, int16_t *concise, int16_t *type,
                       int16_t *subcode, const char **name)
{
    int16_t c = rec->concise_type;
    int16_t v = rec->type;
    int16_t code = rec->dt_code;
    if (rec->catcol.present != 0 && rec->type_entry != nullptr) {
        c = (kind & CLI_DESC_APP) != 0 ? rec->type_entry->default_ctype : rec->type_entry->odbc_type;
        // Derives the general type from the concise one: 93 gives SQL_DATETIME, 110 gives
        // SQL_INTERVAL, and 4 stays 4.
        v = c >= 91 && c <= 93 ? SQL_DATETIME : c >= 101 && c <= 113 ? SQL_INTERVAL : c;
        code = 0;
    }
    if (concise != nullptr)
        *concise = cli_app_sqltype_of(handle, c);
    if (type != nullptr)
        *type = cli_app_sqltype_of(handle, v);
    if (subcode != nullptr)
        *subcode = code;
    // The catalog name wins even without a type entry. The caller receives a pointer to the text,
    // not a copy.
    if (name != nullptr)
        *name = rec->catcol.present != 0 ? rec->catalog_column_name
                : rec->column_name != nullptr ? rec->column_name
                                              : rec->name;
}
