// The WHENEVER ... STOP report: the thread's sqlca on the standard error stream, before the
// generated code ends the program.  The texts of the sqlca are printed as data, each within
// its field (sqlerrp has no terminator of its own).
#include "sqlrt/sqli_exec.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"

#include <cstring>

extern "C" {

VLM_API void sqli_stop_whenever_tcb(alltcb *t)
{
    FILE *err = crtv_stdstreams(2);
    if (err == nullptr)
        return;
    const sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    const sqlca_s blank{};
    const sqlca_s &ca = s != nullptr && s->sqlca != nullptr ? *s->sqlca : blank;
    const auto errm_len = static_cast<int>(strnlen(ca.sqlerrm, sizeof ca.sqlerrm));
    const auto errp_len = static_cast<int>(strnlen(ca.sqlerrp, sizeof ca.sqlerrp));
    crtv_fprintf(err, "\nProgram stopped by WHENEVER STOP\n");
    crtv_fprintf(err, "sqlca:\n");
    crtv_fprintf(err, " sqlcode:%d\n", ca.sqlcode);
    crtv_fprintf(err, " sqlerrm: '%.*s'\n", errm_len, ca.sqlerrm);
    crtv_fprintf(err, " sqlerrp: '%.*s'\n", errp_len, ca.sqlerrp);
    crtv_fprintf(err, " sqlerrd:\n");
    crtv_fprintf(err, " sqlerrd(1)=%d\n", ca.sqlerrd[0]);
    for (int i = 1; i < 6; ++i)
        crtv_fprintf(err, "        (%d)=%d\n", i + 1, ca.sqlerrd[i]);
    const auto &sw = ca.sqlwarn;
    const char w[] = {sw.sqlwarn0, sw.sqlwarn1, sw.sqlwarn2, sw.sqlwarn3,
                      sw.sqlwarn4, sw.sqlwarn5, sw.sqlwarn6, sw.sqlwarn7};
    crtv_fprintf(err, " sqlwarn.sqlwarn0:%c\n", w[0]);
    for (int i = 1; i < 8; ++i)
        crtv_fprintf(err, "        .sqlwarn%d:%c\n", i, w[i]);
    crtv_fprintf(err, "\n");
    crtv_fflush(err);
}

VLM_API void sqli_stop_whenever(void) { sqli_stop_whenever_tcb(rt_check_alltcb()); }

} // extern "C"
