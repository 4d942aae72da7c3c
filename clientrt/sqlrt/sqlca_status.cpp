// The thread's SQL status: clearing and recording errors, the saved first status, and the
// status accessors.
#include "sqlrt/sqli_diag.h"

#include "core/tcb.h"
#include "core/tcb_internal.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_io.h"

#include <algorithm>
#include <atomic>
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

void store_code(sqlitcb *s, int32_t code)
{
    if (s->sqlca != nullptr)
        s->sqlca->sqlcode = code;
    if (s->sqlcode != nullptr)
        *s->sqlcode = code;
}

bool cleared(const sqlitcb *s) { return (s->flags & SQLI_FLAG_CA_CLEARED) != 0; }

// Set once the message-parameter buffer of any thread has been handed out: until then no
// buffer holds anything but the zeros it was made with, and a clear need not empty them.
std::atomic<bool> g_msg_param_out{false};

// Requests held back on the current connection are sent before an error is recorded, so
// that their replies are read in order; their own error then stands.  True when it does.
bool drained_error(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || c->optmsg == 0 || s->req_active != 0)
        return false;
    const sqli_iobuf *io = c->iobuf;
    if (io == nullptr || io->io_wcur == nullptr || io->io_wcur <= io->io_wbase)
        return false;
    c->optmsg = 0;
    sqli_deferred_roundtrip(s);
    // A round trip that dropped the connection has freed its block.
    if (sqli_cur_conn(s) == c)
        c->optmsg = 1;
    return sqli_sqlcode(s) != 0;
}

// Steps 4 to 7 of a recording.
void record_status(sqlitcb *s, int32_t n, bool save)
{
    store_code(s, n);
    // An area that cannot grow has left -406 with "IX001" in place of n.
    if (sqli_diag_record(s) == 0)
        sqli_sqlstate_set(s);
    if (s->sqlca != nullptr && s->sqlca->sqlerrd[1] != 0)
        _iqseterr_isam(s->sqlca->sqlerrd[1], s);
    if (save && s->saved_valid == 0 && s->sqlca != nullptr)
        sqli_sqlca_save(s->sqlca, s);
}

} // namespace

void sqli_seterr_ix001(int32_t code, sqlitcb *s)
{
    if (s == nullptr)
        return;
    store_code(s, code);
    if (s->sqlstate != nullptr)
        std::memcpy(s->sqlstate, "IX001", 6);
}

void _iqseterr3_tcb(int32_t n, int32_t sec, const char *text, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return;
    if (n == 0 && sec == 0 && text == nullptr && cleared(s))
        return;
    sqlca_s *ca = s->sqlca;
    if (text != nullptr && ca != nullptr) {
        const size_t k = sqli_text_cut(text, strnlen(text, SQLI_SQLERRM_KEPT + 1), SQLI_SQLERRM_KEPT);
        std::memcpy(ca->sqlerrm, text, k);
        ca->sqlerrm[k] = '\0';
    }
    store_code(s, n);
    if (sqli_diag_record(s) == 0)
        sqli_sqlstate_set(s);
    // The secondary number travels as a 16-bit value.
    const int32_t sec16 = static_cast<int16_t>(sec);
    if (ca != nullptr)
        ca->sqlerrd[1] = sec16;
    _iqseterr_isam(sec16, s);
    s->flags = static_cast<uint16_t>(s->flags & ~SQLI_FLAG_CA_CLEARED);
}

void _iqseterr3(int32_t n, int32_t sec, const char *text) { _iqseterr3_tcb(n, sec, text, rt_check_alltcb()); }

void sqli_msg_param_set(const char *text, size_t length, sqlitcb *s)
{
    if (s == nullptr)
        return;
    const size_t n = text != nullptr ? strnlen(text, std::min(length, sizeof s->msg_param - 1)) : 0;
    std::memset(s->msg_param, 0, sizeof s->msg_param);
    if (n > 0)
        std::memcpy(s->msg_param, text, n);
}

void sqli_seterr_param(int32_t n, int32_t sec, const char *text, size_t length, sqlitcb *s)
{
    if (s == nullptr)
        return;
    if (sqlca_s *ca = s->sqlca; ca != nullptr) {
        const size_t m = text != nullptr ? strnlen(text, std::min(length, SQLI_SQLERRM_KEPT + 1)) : 0;
        const size_t k = m > 0 ? sqli_text_cut(text, m, SQLI_SQLERRM_KEPT) : 0;
        if (k > 0)
            std::memcpy(ca->sqlerrm, text, k);
        ca->sqlerrm[k] = '\0';
    }
    sqli_msg_param_set(text, length, s);
    _iqseterr_tcb(n, s->back);
    if (sqlca_s *ca = s->sqlca; ca != nullptr)
        ca->sqlerrd[1] = sec;
}

void _iqseterr_isam(int32_t sec, sqlitcb *s)
{
    if (s == nullptr || sec == 0 || s->sqlcode == nullptr)
        return;
    const int32_t was = *s->sqlcode;
    *s->sqlcode = sec;
    sqli_diag_record(s);
    *s->sqlcode = was;
}

void sqli_sqlca_save(const sqlca_s *ca, sqlitcb *s)
{
    if (ca == nullptr || s == nullptr)
        return;
    sqlca_s &to = s->saved_sqlca;
    to.sqlcode = ca->sqlcode;
    const size_t m = strnlen(ca->sqlerrm, sizeof ca->sqlerrm - 1);
    std::memcpy(to.sqlerrm, ca->sqlerrm, m);
    to.sqlerrm[m] = '\0';
    const size_t p = strnlen(ca->sqlerrp, sizeof ca->sqlerrp);
    std::memset(to.sqlerrp, 0, sizeof to.sqlerrp);
    std::memcpy(to.sqlerrp, ca->sqlerrp, p);
    std::memcpy(to.sqlerrd, ca->sqlerrd, sizeof to.sqlerrd);
    to.sqlwarn = ca->sqlwarn;
    if (sqli_diag_area *d = s->diag; d != nullptr && d->count > 0 && s->sqlstate != nullptr &&
                                     s->sqlstate[0] != '*')
        std::memcpy(d->recs[d->count - 1].sqlstate, s->sqlstate, 6);
    s->saved_valid = 1;
}

void sqli_sqlca_bind()
{
    fnsqlcode();
    fnsqlstate();
    fnsqlca();
}

extern "C" {

VLM_API int32_t _sqclrca(sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    s->bind_error = 0;
    store_code(s, 0);
    if (sqlca_s *ca = s->sqlca; ca != nullptr) {
        // Only the secondary number is cleared among the counters: the others belong to the
        // reply readers, which set them for each statement.
        ca->sqlerrd[1] = 0;
        std::memset(&ca->sqlwarn, ' ', sizeof ca->sqlwarn);
        ca->sqlerrm[0] = '\0';
    }
    sqli_diag_clear(s);
    const bool was_cleared = cleared(s);
    if (s->req_active != 0)
        _iqseterr_tcb(DIAG_E_UNREAD, s->back);
    if (!was_cleared || !cleared(s)) {
        s->saved_valid = 0;
        if (g_msg_param_out.load(std::memory_order_acquire))
            std::memset(s->msg_param, 0, sizeof s->msg_param);
    }
    s->flags |= SQLI_FLAG_CA_CLEARED;
    return sqli_sqlcode(s);
}

VLM_API void _iqseterr(int32_t code) { _iqseterr_tcb(code, peek_sqlitcb() != nullptr ? peek_sqlitcb()->back : nullptr); }

VLM_API void _iqseterr_tcb(int32_t code, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return;
    if (code == 0 && cleared(s))
        return;
    s->flags = static_cast<uint16_t>(s->flags & ~SQLI_FLAG_CA_CLEARED);
    if (drained_error(s))
        return;
    record_status(s, code, true);
}

VLM_API void _sqseterr(int32_t code) { _iqseterr(code - 400); }

VLM_API char *vlm_get_msg_param(void)
{
    sqlitcb *s = peek_sqlitcb();
    if (s == nullptr)
        return nullptr;
    g_msg_param_out.store(true, std::memory_order_release);
    return s->msg_param;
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

namespace {

void record_asf_status(int32_t asfcode, int32_t oserr, const char *errstr)
{
    sqlitcb *s = peek_sqlitcb();
    if (s == nullptr)
        return;
    sqli_seterr_param(asfcode, oserr, errstr, errstr != nullptr ? std::strlen(errstr) : 0, s);
}

constexpr sqli_status_recorders status_recorders = {&_iqseterr_tcb, &record_asf_status};

} // namespace

void sqli_status_recorders_install() { sqli_set_status_recorders(&status_recorders); }
