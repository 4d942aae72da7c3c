// The conversion selector: the extended types by their extended type id, the built-in
// types through the matrix, with the date and time restriction on DATETIME values.
#include "conv/conv.h"

#include "sqltypes.h"
#include "types/sqltype.h"

namespace {

namespace sq = vlm_sql;

struct selection {
    const cli_conv_cell *cell;
    int32_t refusal;
    int32_t return_type;                // 0: the record's return type stays
};

const cli_conv_cell *extended(const char *param_name, const char *column_name, int16_t direction)
{
    return cli_conv_extended(direction == CLI_CONV_PARAM ? param_name : column_name);
}

#define EXT(name) extended("cli_pconv_" #name, "cli_cconv_" #name, direction)

// LVARCHAR, BOOLEAN, BLOB and CLOB by their extended type id; any other user-defined type
// travels as LVARCHAR text or as binary bytes.
selection select_extended(const cli_stmt *stmt, int16_t ctype, int32_t ext_id, int16_t direction)
{
    switch (ext_id) {
    case 1:
        if (ctype == SQL_C_CHAR || ctype == SQL_C_BINARY)
            return {EXT(udt), 0, 0};
        if (ctype == SQL_C_WCHAR)
            return {EXT(udt_wchar), 0, 0};
        break;
    case 5:
        if (ctype == SQL_C_CHAR)
            return {EXT(boolean_char), 0, 0};
        if (ctype == SQL_C_BINARY)
            return {EXT(boolean_binary), 0, 0};
        if (ctype == SQL_C_BIT)
            return {EXT(boolean_bit), 0, 0};
        break;
    case 10: case 11:
        if (stmt->lo_automatic != 0 && (ctype == SQL_C_CHAR || ctype == SQL_C_BINARY))
            return {EXT(smartlob), 0, 0};
        // Wide text into a CLOB: the object holds it in the data source's code set.
        if (stmt->lo_automatic != 0 && ctype == SQL_C_WCHAR && ext_id == 11 && direction == CLI_CONV_PARAM)
            return {EXT(smartlob), 0, 0};
        if (stmt->lo_automatic == 0 && ctype == SQL_C_BINARY)
            return {EXT(udt), 0, 0};
        break;
    default:
        if (ctype == SQL_C_CHAR)
            return {EXT(udt), 0, sq::SQLLVARCHAR};
        if (ctype == SQL_C_BINARY)
            return {EXT(udt), 0, sq::SQLSENDRECV};
        break;
    }
    return {nullptr, CLI_E_RESTRICTED_TYPE, 0};
}

#undef EXT

selection select_builtin(int16_t ctype, int32_t type_word, const cli_descrec *rec,
                         int16_t direction)
{
    const cli_cgroup group = cli_ctype_group(ctype);
    const cli_sfamily family = cli_server_family(type_word);
    // A DATETIME described with a date or time type has no part of the other.
    if (family == cli_sfamily::sf_datetime) {
        if (group == cli_cgroup::cg_date && rec->concise_type == SQL_TIME)
            return {nullptr, CLI_E_RESTRICTED_TYPE, 0};
        if (group == cli_cgroup::cg_time && rec->concise_type == SQL_DATE)
            return {nullptr, CLI_E_RESTRICTED_TYPE, 0};
    }
    const cli_conv_choice choice = cli_conv_matrix(group, family, direction);
    return {choice.cell, choice.refusal, 0};
}

} // namespace

SQLRETURN cli_select_conv(cli_stmt *stmt, int16_t ctype, int32_t type_word, cli_descrec *rec, int16_t direction,
                          int32_t *warn)
{
    const int32_t ext_id = rec->type_entry != nullptr ? rec->type_entry->ext_id : 0;
    const int32_t code = type_word & 0xFF;
    const selection s = code == sq::SQLUDTVAR || code == sq::SQLUDTFIXED || ext_id != 0
                            ? select_extended(stmt, ctype, ext_id, direction)
                            : select_builtin(ctype, type_word, rec, direction);
    if (s.refusal != 0)
        return cli_post_error(&stmt->h, s.refusal, warn);
    // A cell whose routine is not built refuses rather than convert by another routine; the
    // wide parameter routines serve the connection's wide-text modes (2 and 3) only, the wide
    // column routines every connection (the narrow driver's too).
    const bool wide_mode = stmt->dbc == nullptr || stmt->dbc->text_marker == 2 || stmt->dbc->text_marker == 3;
    const bool wide_refused = ctype == SQL_C_WCHAR && !wide_mode && direction == CLI_CONV_PARAM;
    if (s.cell == nullptr || s.cell->routine == nullptr || wide_refused)
        return cli_post_error(&stmt->h, CLI_E_RESTRICTED_TYPE, warn);
    rec->conv = s.cell->routine;
    rec->conv_ready = 1;
    if (s.return_type != 0)
        rec->return_type = s.return_type;
    return CLI_OK;
}
