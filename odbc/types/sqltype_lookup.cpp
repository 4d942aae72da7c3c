// Choosing a record's type entry: from an ODBC SQL type given by the application, from the
// server's description of a column or parameter, and for a parameter about to be sent.
#include "types/sqltype.h"

#include "datetime.h"
#include "sqltypes.h"

namespace {

namespace sq = vlm_sql;

constexpr int16_t no_entry = -1;

// The entry of an ODBC type, or none.  v9: the server is 9.00 or later; digits: the
// record's decimal digits (interval types with seconds have a FRACTION form).
int16_t odbc_entry(int16_t odbc_type, bool v9, int16_t digits)
{
    const bool frac = digits != 0;
    switch (odbc_type) {
    case SQL_SMALLINT: case SQL_C_SSHORT: case SQL_C_USHORT: return 0;
    case SQL_INTEGER: case SQL_C_SLONG: case SQL_C_ULONG: return 1;
    case SQL_REAL: return 3;
    case SQL_FLOAT: case SQL_DOUBLE: return 4;
    case SQL_NUMERIC: return 44;
    case SQL_DECIMAL: return 5;
    case SQL_CHAR: case SQL_WCHAR: case SQL_BINARY: return 7;
    case SQL_VARCHAR: return 8;
    case SQL_LONGVARCHAR: return 9;
    case SQL_LONGVARBINARY: return 10;
    case SQL_DATE: case SQL_TYPE_DATE: return 11;
    case SQL_TIME: case SQL_TYPE_TIME: return 16;
    case SQL_TIMESTAMP: case SQL_TYPE_TIMESTAMP: return 12;
    case SQL_INTERVAL_YEAR: return 26;
    case SQL_INTERVAL_MONTH: return 27;
    case SQL_INTERVAL_DAY: return 28;
    case SQL_INTERVAL_HOUR: return 29;
    case SQL_INTERVAL_MINUTE: return 30;
    case SQL_INTERVAL_SECOND: return frac ? 32 : 31;
    case SQL_INTERVAL_YEAR_TO_MONTH: return 34;
    case SQL_INTERVAL_DAY_TO_HOUR: return 35;
    case SQL_INTERVAL_DAY_TO_MINUTE: return 36;
    case SQL_INTERVAL_DAY_TO_SECOND: return frac ? 38 : 37;
    case SQL_INTERVAL_HOUR_TO_MINUTE: return 39;
    case SQL_INTERVAL_HOUR_TO_SECOND: return frac ? 41 : 40;
    case SQL_INTERVAL_MINUTE_TO_SECOND: return frac ? 43 : 42;
    case SQL_BIT: return v9 ? 14 : 25;
    case SQL_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: return 15;
    case SQL_BIGINT: case SQL_C_SBIGINT: case SQL_C_UBIGINT: return v9 ? 17 : 1;
    // The driver's own types of user-defined, large-object, row and collection values.
    case -100: return v9 ? 20 : no_entry;
    case -101: return v9 ? 21 : no_entry;
    case -102: return v9 ? 23 : no_entry;
    case -103: return v9 ? 24 : no_entry;
    case -104: return v9 ? 19 : no_entry;
    case -105: return v9 ? 46 : no_entry;
    case -106: case -107: return v9 ? 47 : no_entry;
    case -108: return v9 ? 48 : no_entry;
    case -109: return v9 ? 49 : no_entry;
    default: return no_entry;
    }
}

// A UDT by its extended type id, a distinct type counting as its base type.
int16_t udt_entry(int32_t code, const cli_descrec *rec)
{
    int32_t id = rec->ext_type_id;
    if ((rec->column_flags & CLI_COL_DISTINCT) != 0) {
        if ((rec->column_flags & CLI_COL_DISTINCT_LVARCHAR) != 0)
            id = 1;
        else if ((rec->column_flags & CLI_COL_DISTINCT_BOOLEAN) != 0)
            id = 5;
    }
    switch (id) {
    case 5: return 14;
    case 1: return 19;
    case 10: return 23;
    case 11: return 24;
    default: return code == sq::SQLUDTFIXED ? 20 : 21;
    }
}

// A DATETIME by its qualifier: DATE and TIME forms only while no insert cursor is open
// (an insert cursor's row buffer holds the column as the server stores it).
int16_t datetime_entry(const cli_stmt *stmt, int32_t qualifier)
{
    const int32_t start = TU_START(qualifier);
    const int32_t end = TU_END(qualifier);
    if (stmt->insert_cursor_open == 0) {
        if (start == TU_YEAR && end == TU_DAY)
            return 11;
        if (start == TU_HOUR && end == TU_SECOND)
            return 16;
    }
    return 12;
}

// An INTERVAL by its start and end units.
int16_t interval_entry(int32_t qualifier)
{
    const int32_t start = TU_START(qualifier);
    const int32_t end = TU_END(qualifier);
    if (start > TU_SECOND)
        return 33;
    const bool fraction = end > TU_SECOND;
    struct pair {
        int32_t start, end;
        int16_t entry;
    };
    static const pair pairs[] = {
        {TU_YEAR, TU_YEAR, 26},     {TU_YEAR, TU_MONTH, 34},    {TU_MONTH, TU_MONTH, 27},
        {TU_DAY, TU_DAY, 28},       {TU_DAY, TU_HOUR, 35},      {TU_DAY, TU_MINUTE, 36},
        {TU_DAY, TU_SECOND, 37},    {TU_HOUR, TU_HOUR, 29},     {TU_HOUR, TU_MINUTE, 39},
        {TU_HOUR, TU_SECOND, 40},   {TU_MINUTE, TU_MINUTE, 30}, {TU_MINUTE, TU_SECOND, 42},
        {TU_SECOND, TU_SECOND, 31},
    };
    // A FRACTION end takes the entry after the one of the SECOND end.
    static const pair fractions[] = {
        {TU_DAY, 0, 38}, {TU_HOUR, 0, 41}, {TU_MINUTE, 0, 43}, {TU_SECOND, 0, 32},
    };
    if (fraction) {
        for (const pair &p : fractions)
            if (p.start == start)
                return p.entry;
        return no_entry;
    }
    for (const pair &p : pairs)
        if (p.start == start && p.end == end)
            return p.entry;
    return no_entry;
}

int16_t server_entry(const cli_stmt *stmt, int32_t type_word, const cli_descrec *rec)
{
    const int32_t code = type_word & 0xFF;
    switch (code) {
    case sq::SQLUDTVAR: case sq::SQLUDTFIXED: return udt_entry(code, rec);
    case sq::SQLCHAR: case sq::SQLNCHAR: return 7;
    case sq::SQLSMALLINT: return 0;
    case sq::SQLINT: return 1;
    case sq::SQLFLOAT: return 4;
    case sq::SQLSMALLFLOAT: return 3;
    case sq::SQLDECIMAL: return 5;
    case sq::SQLSERIAL: return 2;
    case sq::SQLDATE: return 11;
    case sq::SQLMONEY: return 6;
    case sq::SQLDATETIME: return datetime_entry(stmt, rec->length_word);
    case sq::SQLBYTES: return 10;
    case sq::SQLTEXT: return 9;
    case sq::SQLVARCHAR: case sq::SQLNVCHAR: return 8;
    case sq::SQLINTERVAL: return interval_entry(rec->length_word);
    case sq::SQLINT8: return 17;
    case sq::SQLSERIAL8: return 18;
    case sq::SQLSET: return 48;
    case sq::SQLMULTISET: return 49;
    case sq::SQLLIST: case sq::SQLCOLLECTION: return 47;
    case sq::SQLROW: return 46;
    case sq::SQLLVARCHAR: return 19;
    case sq::SQLBOOL: return 14;
    default: return no_entry;
    }
}

SQLRETURN set_entry(cli_handle *h, int16_t index, cli_descrec *rec, int32_t *warn)
{
    if (index == no_entry)
        return cli_post_error(h, CLI_E_TYPE, warn);
    rec->type_entry = &cli_sqltypes[index];
    return CLI_OK;
}

} // namespace

SQLRETURN cli_sqltype_by_odbc(cli_handle *handle, int16_t odbc_type, cli_descrec *rec, int32_t *warn)
{
    const cli_dbc *dbc = nullptr;
    if (handle->type == CLI_STMT)
        dbc = reinterpret_cast<cli_stmt *>(handle)->dbc;
    else if (handle->type == CLI_DESC)
        dbc = cli_desc_dbc(reinterpret_cast<cli_desc *>(handle));
    else
        return cli_post_error(handle, CLI_E_HANDLE_KIND, warn);
    const bool v9 = dbc != nullptr && dbc->server_version >= 900;
    return set_entry(handle, odbc_entry(odbc_type, v9, rec->scale), rec, warn);
}

SQLRETURN cli_sqltype_by_server(cli_stmt *stmt, int32_t type_word, cli_descrec *rec, int32_t *warn)
{
    return set_entry(&stmt->h, server_entry(stmt, type_word, rec), rec, warn);
}

SQLRETURN cli_param_server_type(cli_stmt *stmt, int16_t *server_type, cli_descrec *rec, int32_t *warn)
{
    if (stmt->params_described != 0 && rec->described != 0) {
        // A floating DECIMAL that is shown as FLOAT or SMALLFLOAT is sent as DECIMAL.
        const int16_t word = rec->described_float != 0 ? static_cast<int16_t>(sq::SQLDECIMAL) : rec->server_type_word;
        SQLRETURN rc = cli_sqltype_by_server(stmt, word, rec, warn);
        if (rc == CLI_OK)
            *server_type = word;
        return rc;
    }
    int16_t odbc_type = rec->concise_type;
    if (stmt->params_described == 0 && (rec->server_type_word & 0xFF) == sq::SQLUDTFIXED) {
        if (odbc_type == SQL_LONGVARCHAR)
            odbc_type = -103;
        else if (odbc_type == SQL_LONGVARBINARY)
            odbc_type = -102;
    }
    // Variable-length binary data have one server type: BYTE.  Wide text is character text
    // of the data source's code set: VARCHAR and TEXT.
    if (odbc_type == SQL_VARBINARY)
        odbc_type = SQL_LONGVARBINARY;
    else if (odbc_type == SQL_WVARCHAR)
        odbc_type = SQL_VARCHAR;
    else if (odbc_type == SQL_WLONGVARCHAR)
        odbc_type = SQL_LONGVARCHAR;
    SQLRETURN rc = cli_sqltype_by_odbc(&stmt->h, odbc_type, rec, warn);
    if (rc == CLI_OK)
        *server_type = rec->type_entry->server_type;
    return rc;
}
