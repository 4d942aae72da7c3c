// FLUSH of an insert cursor: the rows waiting in its buffer go to the server at once.
#include "sqlrt/sqli_put.h"

#include "core/tcb.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

enum : int32_t { E_NOBLOCK = -404, E_NOTOPEN = -422, E_NOTINSERT = -417 };

int32_t flush_fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

} // namespace

extern "C" {

// The checks run in a fixed order, and the first one that fails decides the sqlcode.
VLM_API int32_t sqli_curs_flush_tcb(int32_t, vlm_cursor_t *cursor, alltcb *t)
{
    sqlitcb *s = nullptr;
    if (int32_t rc = sqli_stmt_call_begin(t, &s); rc != 0)
        return rc;
    if (cursor != nullptr && cursor->_SQCiscollstmt != 0)
        return sqli_cl_flush(cursor, s);
    // A block without command text still passes when SQC_DYNAMIC is set.
    if (cursor == nullptr || (cursor->_SQCcommand == nullptr && (cursor->_SQCflags & SQC_DYNAMIC) == 0))
        return flush_fail(E_NOBLOCK, s);
    if ((cursor->_SQCflags & SQC_OPEN) == 0)
        return flush_fail(E_NOTOPEN, s);
    // This must come before the insert test: a statement type of 0 would otherwise end in -417
    // instead of the current sqlcode.
    if (cursor->_SQCstmttype == 0 || cursor->_SQCsqlid == -1)
        return sqli_sqlcode(s);
    if (cursor->_SQCstmttype != SQC_STMT_INSERT)
        return flush_fail(E_NOTINSERT, s);
    // The round trip runs only when sqli_put_send returns 0; the sqlcode is the result either way.
    if (sqli_put_send(cursor, s) == 0)
        sqli_exchange(cursor, s);
    return sqli_sqlcode(s);
}

VLM_API int32_t sqli_curs_flush(int32_t version, vlm_cursor_t *cursor)
{
    alltcb *t = rt_check_alltcb();
    // Without a thread block there is nowhere to record an error, hence the bare -1.
    return t != nullptr ? sqli_curs_flush_tcb(version, cursor, t) : -1;
}

} // extern "C"
