// BEGIN WORK, COMMIT WORK and ROLLBACK WORK.
#include "sqlrt/sqli_trans.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"

namespace {

// Every statement goes through the same steps: clear the sqlca, make sure of a connection, write
// one message, then let trans_exchange do the round trip. COMMIT and ROLLBACK share trans_end,
// which first closes cursors through sqli_curs_txend, so those closes reach the server before the
// transaction's end does. Results come from the sqlca's sqlcode, or are -1 when a step stops the
// call without one. The forms without a _tcb suffix look up the calling thread's block and pass it
// on.
enum : int32_t { E_NOREPL = -1830 };
// The server takes BEGIN WORK without replication.
constexpr uint32_t cap_norepl = 0x800;

// The round trip of a transaction message, and its diagnostics entry when it succeeded.
int32_t trans_exchange(sqlitcb *s)
{
    // The round trip takes a cursor block, but a transaction message belongs to no statement, so
    // an empty local one is passed.
    _vlm_cursor none{};
    sqli_roundtrip(&none, 0, s);
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

// COMMIT WORK (SQC_STMT_COMMIT) or ROLLBACK WORK (SQC_STMT_ROLLBACK) on the thread's block.
int32_t trans_end(int16_t kind, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    // A failed close stops the call before the commit or rollback message is written. A non-zero
    // result with a sqlcode of 0 or above becomes -1, so the caller still sees a failure.
    if (sqli_curs_txend(kind, s) != 0 || sqli_sqlcode(s) < 0)
        return sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : -1;
    if (_sqs_(0, s) != 0 || sqli_cur_conn(s) == nullptr)
        return sqli_sqlcode(s);
    if (kind == SQC_STMT_COMMIT)
        _sqs_cmmtwork(s);
    else
        _sqs_rbwork(s);
    return trans_exchange(s);
}

} // namespace

extern "C" {

VLM_API int32_t sqli_trans_begin2_tcb(int32_t replication, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s);
    const sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return sqli_sqlcode(s);
    // Capability is tested only for the form without replication; the refusal comes before
    // anything is written.
    if (replication != 0) {
        _sqs_begin(s);
    } else if ((c->caps & cap_norepl) != 0) {
        _sqs_begin_norepl(s);
    } else {
        _iqseterr_tcb(E_NOREPL, t);
        return -1;
    }
    return trans_exchange(s);
}

VLM_API int32_t sqli_trans_begin2(int32_t replication)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_trans_begin2_tcb(replication, t) : -1;
}

VLM_API int32_t sqli_trans_begin_tcb(alltcb *t) { return sqli_trans_begin2_tcb(1, t); }

VLM_API int32_t sqli_trans_begin(void)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_trans_begin_tcb(t) : -1;
}

VLM_API int32_t sqli_trans_commit_tcb(alltcb *t) { return trans_end(SQC_STMT_COMMIT, t); }

VLM_API int32_t sqli_trans_commit(void)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_trans_commit_tcb(t) : -1;
}

VLM_API int32_t sqli_trans_rollback_tcb(alltcb *t) { return trans_end(SQC_STMT_ROLLBACK, t); }

VLM_API int32_t sqli_trans_rollback(void)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_trans_rollback_tcb(t) : -1;
}

} // extern "C"
