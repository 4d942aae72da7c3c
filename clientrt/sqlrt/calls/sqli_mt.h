// What the bind-list calls and the COBOL calls share: the thread's own state beside its
// bind lists (the private list copies of declared cursors, the COBOL calls' text buffer and
// field list), the pending bind-list error and the host-type fit.
#ifndef CLIENTRT_SQLRT_SQLI_MT_H
#define CLIENTRT_SQLRT_SQLI_MT_H

#include <cstdint>

#include "sqlda.h"
#include "sqldesc.h"
#include "sqlrt/sqli_mt_state.h"
#include "sqlrt/wire/sqlitcb.h"

// Keeps code as the pending bind-list error unless one is pending already.
void sqli_mt_defer(sqlitcb *s, int32_t code);
// The start of a statement call: a pending bind-list error is recorded in the sqlca (the
// sqlca cleared first) and returned, and the statement must not run; else 0.
int32_t sqli_mt_pending(sqlitcb *s);
// Fits a C host type to the size of its variable: 0 or -430, -431, -432 (type unchanged).
int32_t sqli_mt_fit(int16_t *type, int32_t size);

// The list's items for a count: the list's when count is above 0, else none.
inline sqlvar_struct *sqli_mt_items(sqlda &list, int32_t count)
{
    return count > 0 ? list.sqlvar : nullptr;
}

#endif
