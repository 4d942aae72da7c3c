// The default C type of an ODBC SQL type (for SQL_C_DEFAULT) and the SQL type of a C type
// (for descriptor copies between application and implementation descriptors).
#include "conv/conv.h"

#include "types/sqltype.h"

namespace {

// The default fetch type of user-defined, row and collection values: the statement's, or
// for a descriptor its statement's, or for an explicit descriptor its connection's.
int16_t udt_fetch_type(const cli_handle *h)
{
    // Only one step up is taken, so a descriptor's parent has to be the statement or the
    // connection itself; another handle type ends at the 0 below.
    if (h->type == CLI_DESC && h->parent != nullptr)
        h = h->parent;
    // The type tag is checked before each cast, and the casts rely on the common handle header
    // lying at the start of cli_stmt and cli_dbc.
    if (h->type == CLI_STMT)
        return reinterpret_cast<const cli_stmt *>(h)->udt_fetch_type;
    if (h->type == CLI_DBC)
        return reinterpret_cast<const cli_dbc *>(h)->udt_fetch_type;
    return 0;
}

// The largest int16_t marks a type without a mapping. A negative number or 0 would not do: SQL
// types run below zero, and udt_fetch_type can return 0 as a result.
constexpr int16_t no_type = 0x7FFF;

int16_t default_ctype(const cli_handle *h, int16_t sqltype)
{
    switch (sqltype) {
    case SQL_CHAR: case SQL_DECIMAL: case SQL_VARCHAR: case SQL_LONGVARCHAR: return SQL_C_CHAR;
    case SQL_NUMERIC: return SQL_C_NUMERIC;
    case SQL_INTEGER: return SQL_C_SLONG;
    case SQL_SMALLINT: return SQL_C_SSHORT;
    case SQL_FLOAT: case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_REAL: return SQL_C_FLOAT;
    // ODBC 3 gives these SQL types and their C types the same codes (SQL_TYPE_DATE and
    // SQL_C_TYPE_DATE are both 91), so the code passes through; the intervals in the default
    // branch work the same way.
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: return sqltype;
    case -100: case -101: case -105: case -106: case -107: case -108: case -109: return udt_fetch_type(h);
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TINYINT: return SQL_C_STINYINT;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_LONGVARBINARY: case SQL_VARBINARY: case SQL_BINARY: return SQL_C_BINARY;
    default:
        return sqltype >= SQL_INTERVAL_YEAR && sqltype <= SQL_INTERVAL_MINUTE_TO_SECOND ? sqltype : no_type;
    }
}

// Not the inverse of default_ctype: SQL_C_FLOAT becomes SQL_FLOAT, whose default is SQL_C_DOUBLE,
// and SQL_C_ULONG becomes SQL_INTEGER, whose default is signed.
int16_t sqltype_of(int16_t ctype)
{
    switch (ctype) {
    case SQL_C_CHAR: return SQL_CHAR;
    case SQL_C_NUMERIC: return SQL_NUMERIC;
    case SQL_C_LONG: case SQL_C_ULONG: case SQL_C_SLONG: return SQL_INTEGER;
    case SQL_C_SHORT: case SQL_C_USHORT: case SQL_C_SSHORT: return SQL_SMALLINT;
    case SQL_C_FLOAT: return SQL_FLOAT;
    case SQL_C_DOUBLE: return SQL_DOUBLE;
    // SQL_C_DEFAULT is kept as it is, not refused, so the choice of a type stays open after the
    // mapping.
    case SQL_C_TYPE_DATE: case SQL_C_TYPE_TIME: case SQL_C_TYPE_TIMESTAMP: case SQL_C_DEFAULT: return ctype;
    case SQL_C_UTINYINT: case SQL_C_STINYINT: case SQL_C_TINYINT: return SQL_TINYINT;
    case SQL_C_UBIGINT: case SQL_C_SBIGINT: return SQL_BIGINT;
    case SQL_C_BIT: return SQL_BIT;
    case SQL_C_BINARY: return SQL_BINARY;
    default:
        return ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND ? ctype : no_type;
    }
}

} // namespace

SQLRETURN cli_default_ctype(cli_handle *handle, int16_t *ctype, int16_t sqltype, int32_t *warn)
{
    const int16_t c = default_ctype(handle, sqltype);
    // On a refusal the error is posted on the handle and the caller's *ctype keeps its old value.
    if (c == no_type)
        return cli_post_error(handle, CLI_E_TYPE, warn);
    *ctype = c;
    return CLI_OK;
}

SQLRETURN cli_ctype_to_sqltype(cli_handle *handle, int16_t ctype, int16_t *sqltype, int32_t *warn)
{
    const int16_t s = sqltype_of(ctype);
    if (s == no_type)
        return cli_post_error(handle, CLI_E_TYPE, warn);
    *sqltype = s;
    return CLI_OK;
}

// Bytes a value of the C type takes in the application's buffer. 0 means the type has no fixed
// size here, as for SQL_C_CHAR and SQL_C_BINARY, so a caller has to take the length from
// elsewhere.
int32_t cli_ctype_fixed_size(int16_t ctype)
{
    switch (ctype) {
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: case SQL_C_FLOAT: return 4;
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: return 2;
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_BIT: return 1;
    case SQL_C_DOUBLE: case SQL_C_SBIGINT: case SQL_C_UBIGINT: return 8;
    case SQL_C_NUMERIC: return static_cast<int32_t>(sizeof(SQL_NUMERIC_STRUCT));
    // Both the ODBC 2 and the ODBC 3 codes are accepted for date, time and timestamp, while the
    // two mappings above list only the ODBC 3 ones.
    case SQL_C_DATE: case SQL_C_TYPE_DATE: return static_cast<int32_t>(sizeof(SQL_DATE_STRUCT));
    case SQL_C_TIME: case SQL_C_TYPE_TIME: return static_cast<int32_t>(sizeof(SQL_TIME_STRUCT));
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP: return static_cast<int32_t>(sizeof(SQL_TIMESTAMP_STRUCT));
    default:
        if (ctype >= SQL_C_INTERVAL_YEAR && ctype <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
            return static_cast<int32_t>(sizeof(SQL_INTERVAL_STRUCT));
        return 0;
    }
}
