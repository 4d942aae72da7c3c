// The thread's SQL status: clearing and recording errors, and the status accessors.
#include "sqlrt/sqlrt_services.h"

#include "core/tcb.h"
#include "core/tcb_internal.h"
#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// Fallbacks for a thread that has no SQL block.
sqlca_s g_fallback_sqlca = {-406, {}, {}, {}, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};
int32_t g_fallback_sqlcode = -406;
char g_fallback_sqlstate[6] = "S1001";

// The calling thread's SQL block.  A thread that has no root yet gets its blocks built;
// a root whose SQL block is missing (being built, or its build failed) is not built again
// from here, so that the status accessors can be used while a block is made.
sqlitcb *status_block()
{
    if (sqlitcb *s = peek_sqlitcb(); s != nullptr)
        return s;
    if (tcb_procinit_done() && plat_tls_get(tcb_slot) != nullptr)
        return nullptr;
    return rt_check_sqli();
}

void record(sqlitcb *s, int32_t code)
{
    if (s == nullptr)
        return;
    if (s->sqlca != nullptr)
        s->sqlca->sqlcode = code;
    if (s->sqlcode != nullptr)
        *s->sqlcode = code;
}

} // namespace

void sqli_conn_thread_exit(sqlitcb *s)
{
    // No connection layer is present yet: releasing the connection is clearing the word.
    if (s != nullptr)
        s->cur_conn = nullptr;
}

void sqli_seterr_ix001(int32_t code, sqlitcb *s)
{
    if (s == nullptr)
        return;
    record(s, code);
    if (s->sqlstate != nullptr)
        std::memcpy(s->sqlstate, "IX001", 6);
}

// Least form: no diagnostic message is cached yet (GET DIAGNOSTICS keeps none), so there is
// nothing to free; the diagnostics work replaces it.
void sqli_diag_msgfree() {}

extern "C" {

VLM_API int32_t _sqclrca(sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    if (sqlca_s *ca = s->sqlca; ca != nullptr) {
        ca->sqlcode = 0;
        std::memset(ca->sqlerrm, 0, sizeof ca->sqlerrm);
        std::memset(ca->sqlerrd, 0, sizeof ca->sqlerrd);
        std::memset(&ca->sqlwarn, ' ', sizeof ca->sqlwarn);
    }
    if (s->sqlcode != nullptr)
        *s->sqlcode = 0;
    s->flags |= SQLI_FLAG_CA_CLEARED;
    return s->sqlcode != nullptr ? *s->sqlcode : 0;
}

VLM_API void _iqseterr(int32_t code) { record(peek_sqlitcb(), code); }

VLM_API void _iqseterr_tcb(int32_t code, alltcb *t)
{
    if (t != nullptr)
        record(t->sqli, code);
}

VLM_API sqlca_s *fnsqlca(void)
{
    sqlitcb *s = status_block();
    return s != nullptr && s->sqlca != nullptr ? s->sqlca : &g_fallback_sqlca;
}

VLM_API int32_t *fnsqlcode(void)
{
    sqlitcb *s = status_block();
    return s != nullptr && s->sqlcode != nullptr ? s->sqlcode : &g_fallback_sqlcode;
}

VLM_API char *fnsqlstate(void)
{
    sqlitcb *s = status_block();
    return s != nullptr && s->sqlstate != nullptr ? s->sqlstate : g_fallback_sqlstate;
}

} // extern "C"
