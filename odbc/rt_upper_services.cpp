// What the runtime's lower layers ask of the layers above them, for the driver's copy of
// those layers.  The driver carries no statement runtime of the library: a thread's SQL
// block here is only its status (the sqlca, the SQLCODE cell and the SQLSTATE), which the
// foundation fills when a start-up step of the thread fails.
#include "core/layer_services.h"

#include "core/tcb.h"
#include "net/asf.h"
#include "sqlca.h"

#include <cstdlib>
#include <cstring>

struct sqlitcb {
    alltcb *back;
    bool recording;
    sqlca_s sqlca;
    int32_t sqlcode;
    char sqlstate[6];
};

namespace {

void store(sqlitcb *s, int32_t code, const char *state)
{
    s->sqlca.sqlcode = code;
    s->sqlcode = code;
    std::memcpy(s->sqlstate, state, 6);
}

// A thread that has no SQL block reads this status, as the library's own fallback.
sqlca_s g_fallback_sqlca = {-406, {}, {}, {}, {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '}};
int32_t g_fallback_sqlcode = -406;
char g_fallback_sqlstate[6] = "S1001";

} // namespace

sqlitcb *sqli_block_alloc(alltcb *root)
{
    auto *s = static_cast<sqlitcb *>(std::calloc(1, sizeof(sqlitcb)));
    if (s != nullptr)
        s->back = root;
    return s;
}

bool sqli_block_init(sqlitcb *s)
{
    store(s, 0, "00000");
    return true;
}

void sqli_block_apply_settings(sqlitcb *) {}

alltcb *sqli_block_root(const sqlitcb *s) { return s != nullptr ? s->back : nullptr; }

bool sqli_block_recording(const sqlitcb *s) { return s->recording; }

void sqli_block_record_start_error(sqlitcb *s, int32_t err)
{
    s->recording = true;
    store(s, err, err == 0 ? "00000" : "IX000");
    s->recording = false;
}

void sqli_block_free(sqlitcb *s) { std::free(s); }

// The driver's connections are its own: a thread's end leaves none of the runtime's open.
void sqli_conn_thread_exit(sqlitcb *) {}

void sqli_asf_term()
{
    asf_callctl ctl{};
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    asf_request req{};
    asf_request_init(ASF_SHUTDOWN, &req);
    ASF_Call(&ctl, &req);
}

void sqli_sqlca_bind() {}

void sqli_diag_msgfree() {}

void sqli_seterr_ix001(int32_t code, sqlitcb *s)
{
    if (s != nullptr)
        store(s, code, "IX001");
}

// The collection library is not carried: no smart-large-object routine handles are cached.
void vlm_lo_cache_free(sqlitcb *) {}

extern "C" {

VLM_API int32_t _sqclrca(sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    store(s, 0, "00000");
    return 0;
}

VLM_API void _iqseterr(int32_t code) { _iqseterr_tcb(code, rt_check_alltcb()); }

VLM_API void _iqseterr_tcb(int32_t code, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s != nullptr)
        store(s, code, code == 0 ? "00000" : "IX000");
}

VLM_API sqlca_s *fnsqlca(void)
{
    sqlitcb *s = peek_sqlitcb();
    return s != nullptr ? &s->sqlca : &g_fallback_sqlca;
}

VLM_API int32_t *fnsqlcode(void)
{
    sqlitcb *s = peek_sqlitcb();
    return s != nullptr ? &s->sqlcode : &g_fallback_sqlcode;
}

VLM_API char *fnsqlstate(void)
{
    sqlitcb *s = peek_sqlitcb();
    return s != nullptr ? s->sqlstate : g_fallback_sqlstate;
}

}
