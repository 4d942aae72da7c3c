// The neighbours of statement execution in the form they have until they exist: the
// statements on client-side collections, and the transfer of TEXT and BYTE inputs.  Each
// refuses what it cannot do, so that no statement runs without the values it was given.
#include "sqlrt/sqli_stmt.h"

#include "core/layer_services.h"

int32_t sqli_cl_stmt(int32_t, sqlvar_struct *, void *const[5], sqlitcb *s)
{
    _iqseterr_tcb(SQLI_E_UNBUILT, s->back);
    return SQLI_E_UNBUILT;
}

int32_t sqli_blob_send(int32_t, sqlvar_struct *, value *, sqlitcb *s)
{
    if (s->blob_pending <= 0)
        return 0;
    _iqseterr_tcb(SQLI_E_UNBUILT, s->back);
    return SQLI_E_UNBUILT;
}
