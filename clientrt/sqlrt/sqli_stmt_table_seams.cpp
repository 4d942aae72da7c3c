// A server's request to continue on another connection is taken as an unexpected reply:
// no reassociation is ever pending.
#include "sqlrt/sqli_stmt_table.h"

int32_t sqli_reassoc(sqlitcb *) { return 0; }
