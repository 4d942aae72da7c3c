// The neighbours of statement execution in the form they have until they exist: the
// statements on client-side collections.  Each refuses what it cannot do, so that no
// statement runs without the values it was given.
#include "sqlrt/sqli_stmt.h"

#include "core/layer_services.h"

namespace {

int32_t seam_refuse(sqlitcb *s)
{
    _iqseterr_tcb(SQLI_E_UNBUILT, s->back);
    return SQLI_E_UNBUILT;
}

} // namespace

int32_t sqli_cl_stmt(int32_t, sqlvar_struct *, void *const[5], sqlitcb *s)
{
    return seam_refuse(s);
}

int32_t sqli_cl_slct(int32_t, sqlvar_struct *, int32_t, sqlvar_struct *, sqlitcb *s)
{
    return seam_refuse(s);
}

int32_t sqli_cl_fetch(_vlm_cursor *, sqlda *, const char *, sqlitcb *s)
{
    return seam_refuse(s);
}
