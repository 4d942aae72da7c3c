// SQLGetTypeInfo: the rows of the driver's SQL type table the DataType selects, walked in
// one of four fixed orders by its own row fetcher, each column computed from the current
// entry.  Nothing goes to the server.
#pragma once

#include "stmt.h"

#include <cstdint>

// The four orderings of type-table indexes: automatic large objects off (ODBC 2, ODBC 3),
// then on (ODBC 2, ODBC 3).
constexpr int32_t CLI_TYPEINFO_ROWS = 42;
extern const int16_t cli_typeinfo_orders[4][CLI_TYPEINFO_ROWS];

// Sets the selection flags (50) of a DataType: false for a DataType the driver does not know.
bool cli_typeinfo_select(int16_t data_type, uint16_t *flags);

// The next position from `from` in the statement's ordering whose entry is listed (selected,
// LVARCHAR not while DONOTUSELVARCHAR is on, the server's version and family), or -1.
int32_t cli_typeinfo_next(const cli_stmt *stmt, int32_t from);

// The row fetcher: the next listed entry becomes the current one and the bound columns are
// converted from it.  0, the first conversion's nonzero result, or SQL_NO_DATA at the end.
SQLRETURN cli_typeinfo_fetch(cli_stmt *stmt, int32_t *warn);

// SQLGetTypeInfo's worker (SQLGetTypeInfoW calls it as it is).  The statement was entered.
SQLRETURN cli_get_type_info(cli_stmt *stmt, int16_t data_type, int32_t *warn);
