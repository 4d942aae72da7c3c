// The conversion routines, by name.  Every value moves through one of them: a parameter
// routine (cli_pconv_<server family>_<C type group>) turns an application value into a
// parameter item, a column routine (cli_cconv_<server family>_<C type group>) stores a
// value of the current row in an application buffer.  The SQL_C_WCHAR routines narrow the
// text first (parameters) or widen the text of the SQL_C_CHAR routine (columns).
#ifndef ODBC_CONV_CONV_ROUTINES_H
#define ODBC_CONV_CONV_ROUTINES_H

#include "desc.h"
#include "stmt.h"

// The cells of the built-in matrix that have routines: X(server family, C type group).
// Within a cell the routine tells the signed, unsigned and BIT members of its group apart
// by the application record's concise C type; the cells of the row and collection family
// take the shared routines below.
#define CLI_CONV_CELLS(X) \
    X(char, char) X(smallint, char) X(integer, char) X(float, char) X(smallfloat, char) \
    X(decimal, char) X(date, char) X(datetime, char) X(byte, char) X(text, char) \
    X(interval, char) X(int8, char) \
    X(char, wchar) X(smallint, wchar) X(integer, wchar) X(float, wchar) X(smallfloat, wchar) \
    X(decimal, wchar) X(date, wchar) X(datetime, wchar) X(byte, wchar) X(text, wchar) \
    X(interval, wchar) X(int8, wchar) \
    X(char, numeric) X(smallint, numeric) X(integer, numeric) X(float, numeric) \
    X(smallfloat, numeric) X(decimal, numeric) X(text, numeric) X(int8, numeric) \
    X(char, long) X(smallint, long) X(integer, long) X(float, long) X(smallfloat, long) \
    X(decimal, long) X(text, long) X(interval, long) X(int8, long) \
    X(char, short) X(smallint, short) X(integer, short) X(float, short) X(smallfloat, short) \
    X(decimal, short) X(text, short) X(interval, short) \
    X(char, float) X(smallint, float) X(integer, float) X(float, float) X(smallfloat, float) \
    X(decimal, float) X(text, float) \
    X(char, double) X(smallint, double) X(integer, double) X(float, double) \
    X(smallfloat, double) X(decimal, double) X(text, double) X(int8, double) \
    X(char, date) X(date, date) X(datetime, date) X(text, date) \
    X(char, time) X(datetime, time) X(text, time) \
    X(char, timestamp) X(date, timestamp) X(datetime, timestamp) X(text, timestamp) \
    X(char, interval) X(smallint, interval) X(integer, interval) X(text, interval) \
    X(interval, interval) X(int8, interval) \
    X(char, tinyint) X(smallint, tinyint) X(integer, tinyint) X(float, tinyint) \
    X(smallfloat, tinyint) X(decimal, tinyint) X(text, tinyint) X(interval, tinyint) \
    X(char, bigint) X(smallint, bigint) X(integer, bigint) X(float, bigint) \
    X(smallfloat, bigint) X(decimal, bigint) X(text, bigint) X(interval, bigint) \
    X(int8, bigint) \
    X(char, bit) X(smallint, bit) X(integer, bit) X(float, bit) X(smallfloat, bit) \
    X(decimal, bit) X(text, bit) X(interval, bit) \
    X(char, binary) X(smallint, binary) X(integer, binary) X(float, binary) \
    X(smallfloat, binary) X(decimal, binary) X(date, binary) X(datetime, binary) \
    X(byte, binary) X(text, binary) X(interval, binary) X(int8, binary)

// The routines of the extended types, cli_pconv_<name> and cli_cconv_<name>:
//   boolean_char, boolean_binary, boolean_bit: BOOLEAN;
//   udt: SQL_C_CHAR and SQL_C_BINARY for LVARCHAR, user-defined, row and collection types
//        and (binary, without automatic large objects) BLOB and CLOB;
//   udt_wchar: SQL_C_WCHAR for LVARCHAR, row and collection types;
//   smartlob: SQL_C_CHAR and SQL_C_BINARY for BLOB and CLOB read and written automatically.
#define CLI_CONV_EXTENDED(X) X(boolean_char) X(boolean_binary) X(boolean_bit) X(udt) X(udt_wchar) X(smartlob)

#define CLI_CONV_DECLARE_CELL(family, group) \
    SQLRETURN cli_pconv_##family##_##group(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn); \
    SQLRETURN cli_cconv_##family##_##group(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn);
#define CLI_CONV_DECLARE_EXTENDED(name) \
    SQLRETURN cli_pconv_##name(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn); \
    SQLRETURN cli_cconv_##name(cli_stmt *stmt, cli_descrec *impl, cli_descrec *app, int32_t *warn);

CLI_CONV_CELLS(CLI_CONV_DECLARE_CELL)
CLI_CONV_EXTENDED(CLI_CONV_DECLARE_EXTENDED)

#endif
