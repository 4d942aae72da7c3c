// The matrix of conversions: for each group of C types, family of server types and
// direction, the routine that converts, or the refusal.  The routines are referred to
// weakly: one that is not built yet reads as null, and its cell refuses with 11013, so that
// no value is ever converted by a routine of another cell.
#include "conv/conv.h"

#include <cstring>

#include "conv/conv_routines.h"
#include "sqltypes.h"
#include "types/sqltype.h"

#define CLI_CONV_WEAK __attribute__((weak, visibility("hidden")))
#define WEAK_CELL(family, group) \
    CLI_CONV_WEAK SQLRETURN cli_pconv_##family##_##group(cli_stmt *, cli_descrec *, cli_descrec *, int32_t *); \
    CLI_CONV_WEAK SQLRETURN cli_cconv_##family##_##group(cli_stmt *, cli_descrec *, cli_descrec *, int32_t *);
#define WEAK_EXTENDED(name) \
    CLI_CONV_WEAK SQLRETURN cli_pconv_##name(cli_stmt *, cli_descrec *, cli_descrec *, int32_t *); \
    CLI_CONV_WEAK SQLRETURN cli_cconv_##name(cli_stmt *, cli_descrec *, cli_descrec *, int32_t *);
CLI_CONV_CELLS(WEAK_CELL)
CLI_CONV_EXTENDED(WEAK_EXTENDED)
#undef WEAK_CELL
#undef WEAK_EXTENDED
#undef CLI_CONV_WEAK

namespace {

using g = cli_cgroup;
using f = cli_sfamily;

} // namespace

#define CELL_ROWS(family, group) \
    {g::cg_##group, f::sf_##family, CLI_CONV_PARAM, cli_pconv_##family##_##group, "cli_pconv_" #family "_" #group}, \
    {g::cg_##group, f::sf_##family, CLI_CONV_COLUMN, cli_cconv_##family##_##group, "cli_cconv_" #family "_" #group},
// SERIAL8 shares the INT8 routines, SQL_C_DOUBLE excepted.
#define SERIAL8_ROWS(group) \
    {g::cg_##group, f::sf_serial8, CLI_CONV_PARAM, cli_pconv_int8_##group, "cli_pconv_int8_" #group}, \
    {g::cg_##group, f::sf_serial8, CLI_CONV_COLUMN, cli_cconv_int8_##group, "cli_cconv_int8_" #group},
// Row and collection values take the routines shared with LVARCHAR and user-defined types.
#define ROWCOLL_ROWS(group, name) \
    {g::cg_##group, f::sf_rowcoll, CLI_CONV_PARAM, cli_pconv_##name, "cli_pconv_" #name}, \
    {g::cg_##group, f::sf_rowcoll, CLI_CONV_COLUMN, cli_cconv_##name, "cli_cconv_" #name},
// The routines of the extended types, of no group or family: found by name.
#define EXTENDED_ROWS(name) \
    {g::cg_none, f::sf_other, CLI_CONV_PARAM, cli_pconv_##name, "cli_pconv_" #name}, \
    {g::cg_none, f::sf_other, CLI_CONV_COLUMN, cli_cconv_##name, "cli_cconv_" #name},

const cli_conv_cell cli_conv_cells[] = {
    CLI_CONV_CELLS(CELL_ROWS)
    SERIAL8_ROWS(char) SERIAL8_ROWS(wchar) SERIAL8_ROWS(numeric) SERIAL8_ROWS(long)
    SERIAL8_ROWS(interval) SERIAL8_ROWS(bigint) SERIAL8_ROWS(binary)
    ROWCOLL_ROWS(char, udt) ROWCOLL_ROWS(wchar, udt_wchar) ROWCOLL_ROWS(binary, udt)
    CLI_CONV_EXTENDED(EXTENDED_ROWS)
};
const size_t cli_conv_cell_count = sizeof cli_conv_cells / sizeof cli_conv_cells[0];

#undef CELL_ROWS
#undef SERIAL8_ROWS
#undef ROWCOLL_ROWS
#undef EXTENDED_ROWS

cli_cgroup cli_ctype_group(int16_t ctype)
{
    switch (ctype) {
    case SQL_C_CHAR: return g::cg_char;
    case SQL_C_WCHAR: return g::cg_wchar;
    case SQL_C_NUMERIC: return g::cg_numeric;
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: return g::cg_long;
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: return g::cg_short;
    case SQL_C_FLOAT: return g::cg_float;
    case SQL_C_DOUBLE: return g::cg_double;
    case SQL_C_DATE: case SQL_C_TYPE_DATE: return g::cg_date;
    case SQL_C_TIME: case SQL_C_TYPE_TIME: return g::cg_time;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: return g::cg_timestamp;
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: return g::cg_tinyint;
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: return g::cg_bigint;
    case SQL_C_BIT: return g::cg_bit;
    case SQL_C_BINARY: return g::cg_binary;
    default:
        return ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND ? g::cg_interval : g::cg_none;
    }
}

cli_sfamily cli_server_family(int32_t type_word)
{
    namespace sq = vlm_sql;
    switch (type_word & 0xFFFF) {
    case sq::SQLCHAR: case sq::SQLVARCHAR: case sq::SQLNCHAR: case sq::SQLNVCHAR: return f::sf_char;
    case sq::SQLSMALLINT: return f::sf_smallint;
    case sq::SQLINT: case sq::SQLSERIAL: return f::sf_integer;
    case sq::SQLFLOAT: return f::sf_float;
    case sq::SQLSMALLFLOAT: return f::sf_smallfloat;
    case sq::SQLDECIMAL: case sq::SQLMONEY: return f::sf_decimal;
    case sq::SQLDATE: return f::sf_date;
    case sq::SQLDATETIME: return f::sf_datetime;
    case sq::SQLBYTES: return f::sf_byte;
    case sq::SQLTEXT: return f::sf_text;
    case sq::SQLINTERVAL: return f::sf_interval;
    case sq::SQLINT8: return f::sf_int8;
    case sq::SQLSERIAL8: return f::sf_serial8;
    case sq::SQLSET: case sq::SQLMULTISET: case sq::SQLLIST: case sq::SQLROW: case sq::SQLCOLLECTION:
        return f::sf_rowcoll;
    default: return f::sf_other;
    }
}

namespace {

constexpr int groups = static_cast<int>(g::cg_binary) + 1;
constexpr int families = static_cast<int>(f::sf_other) + 1;

// The cells by group, family and direction, indexed once: a selection is made for every
// SQLGetData call.
struct cell_index {
    const cli_conv_cell *at[groups][families][2] = {};
    cell_index()
    {
        for (const cli_conv_cell &c : cli_conv_cells) {
            const int gi = static_cast<int>(c.group), fi = static_cast<int>(c.family);
            if (gi >= 0 && gi < groups && fi >= 0 && fi < families && (c.direction == 0 || c.direction == 1) &&
                at[gi][fi][c.direction] == nullptr)
                at[gi][fi][c.direction] = &c;
        }
    }
};

} // namespace

cli_conv_choice cli_conv_matrix(cli_cgroup group, cli_sfamily family, int16_t direction)
{
    if (group == g::cg_none)
        return {nullptr, CLI_E_TYPE};
    static const cell_index index;
    const int gi = static_cast<int>(group), fi = static_cast<int>(family);
    if (gi >= 0 && gi < groups && fi >= 0 && fi < families && (direction == 0 || direction == 1))
        if (const cli_conv_cell *c = index.at[gi][fi][direction]; c != nullptr)
            return {c, 0};
    // The eight-byte integer C types, and character and binary buffers against a type
    // beyond the built-in families, are refused as unsupported types; any other pair
    // without a cell as a mismatch of C and SQL type.
    const bool text_or_bytes = group == g::cg_char || group == g::cg_wchar || group == g::cg_binary;
    if (group == g::cg_bigint || (family == f::sf_other && text_or_bytes))
        return {nullptr, CLI_E_TYPE};
    return {nullptr, CLI_E_RESTRICTED_TYPE};
}

const cli_conv_cell *cli_conv_extended(const char *name)
{
    for (const cli_conv_cell &c : cli_conv_cells)
        if (c.group == g::cg_none && std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}
