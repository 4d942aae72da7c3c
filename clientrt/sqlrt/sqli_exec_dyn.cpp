// EXECUTE of a prepared statement and EXECUTE IMMEDIATE: the statement (its deferred
// prepare first when it has one), its inputs and the execution in one batch; a prepared
// SELECT or EXECUTE PROCEDURE runs as a singleton into its outputs.
#include "sqlrt/sqli_dynsql.h"

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/sqli_xa.h"
#include "sqldesc.h"

#include <cstring>

namespace {

enum : int32_t {
    E_COUNT = -254,
    E_NOBLOCK = -404,
    E_NOMEM = -406,
    E_NOTPREPARED = -410,
    E_NODESC = -469,
    E_HAS_CURSOR = -765
};

constexpr uint32_t cap_ndesc_id = 0x20 | 0x40;
constexpr int16_t stmt_privilege = 19;

int32_t exec_fail(int32_t code, sqlitcb *s)
{
    if (sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

bool database_stmt(int32_t t)
{
    return t == SQLI_STMT_DATABASE || t == SQLI_STMT_CREATE_DB || t == SQLI_STMT_DROP_DB ||
           t == SQLI_STMT_CLOSE_DB || t == SQLI_STMT_DATABASE_EXCL;
}

// The items of the SQL descriptor of that name, else of the descriptor: false with -469
// recorded for a name not allocated.
bool exec_items(sqlda *desc, const char *name, int32_t *count, sqlvar_struct **items, sqlitcb *s)
{
    if (name != nullptr) {
        desc = sqli_desc_lookup(name, s);
        if (desc == nullptr) {
            exec_fail(E_NODESC, s);
            return false;
        }
    }
    if (desc != nullptr) {
        *count = desc->sqld;
        *items = desc->sqlvar;
    }
    return true;
}

} // namespace

int32_t sqli_exec_core(_vlm_cursor *block, sqlda *inputs, const char *desc_name, value *vals,
                       int32_t immediate, sqlitcb *s)
{
    const int16_t type = block->_SQCstmttype;
    if (type == SQC_STMT_COMMIT || type == SQC_STMT_ROLLBACK) {
        if (int32_t rc = sqli_curs_txend(type, s); rc != 0)
            return rc;
    }
    if (type == SQLI_STMT_DATABASE || type == SQLI_STMT_CREATE_DB || type == SQLI_STMT_DATABASE_EXCL)
        sqli_diag_dbstmt(s);
    else if (type == stmt_privilege)
        sqli_diag_privstmt(s);
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s);
    // Without a descriptor the block's own inputs go, as with OPEN: its items, or value
    // records for as many as it counts.
    int32_t count = block->_SQCnibind;
    sqlvar_struct *items = block->_SQCibind;
    if (immediate == 0) {
        if (!exec_items(inputs, desc_name, &count, &items, s))
            return sqli_sqlcode(s);
        const int32_t marks = block->_SQCcommand != nullptr ? sqtxt_nqmarks_all(block->_SQCcommand) : 0;
        if (marks > 0 && marks != count)
            return exec_fail(E_COUNT, s);
        if (sqli_chk_nulterm(items, vals, count, s) != 0)
            return sqli_sqlcode(s);
    }
    // A deferred prepare still in the send buffer names the statement itself.
    if (!((block->_SQCflags & SQC_DEFERRED_PREP) != 0 && block->_SQCsqlid == -1))
        _sqs_id(block->_SQCsqlid, s);
    int32_t err = 0;
    if (immediate == 0) {
        err = _sqs_bind(SQ_BIND, count, items, vals, s);
        if (err == 0)
            err = sqli_blob_send(count, items, vals, s);
    }
    if (err != 0) {
        // The statement went out without its inputs: its reply is read all the same.
        const int32_t code = sqli_sqlcode(s) < 0 ? sqli_sqlcode(s) : err;
        if (!sqli_exchange(block, s))
            return sqli_sqlcode(s);
        return exec_fail(code, s);
    }
    _sqs_execute(s);
    if (immediate != 0)
        _sqs_release(s);
    const bool kept = immediate != 0 ? sqli_exchange(block, s) : sqli_exchange_deferrable(block, s);
    if (!kept)
        return sqli_sqlcode(s);
    const int16_t done_type = block->_SQCstmttype;
    if (sqli_sqlcode(s) >= 0 && database_stmt(done_type)) {
        if (sqli_reassoc(s) != 0)
            return sqli_sqlcode(s);
        sqli_stmt_dbafter(done_type, s);   // a table block is gone after this
    }
    return sqli_sqlcode(s);
}

int32_t sqli_exec_desc(_vlm_cursor *block, sqlda *using_desc, const char *using_name, value *vals,
                       sqlda *into_desc, const char *into_name, int32_t nullcheck, sqlitcb *s)
{
    int32_t icount = block->_SQCnibind;
    sqlvar_struct *inputs = block->_SQCibind;
    if (!exec_items(using_desc, using_name, &icount, &inputs, s))
        return sqli_sqlcode(s);
    int32_t ocount = block->_SQCnobind;
    sqlvar_struct *outputs = block->_SQCobind;
    if (!exec_items(into_desc, into_name, &ocount, &outputs, s))
        return sqli_sqlcode(s);
    const char *const *text = block->_SQCcommand;
    const int32_t desc_flag = into_name != nullptr ? 1 : 0;
    // A table block goes with its connection when a protocol failure ends that.
    const bool in_table = sqli_curs_entry_of(block, s) != nullptr;
    int32_t rc = 0;
    if (block->_SQCstmttype == SQLI_STMT_EXECUTE_PROC && (ocount <= 0 || outputs == nullptr))
        rc = sqli_exec_core(block, using_desc, using_name, vals, 0, s);
    else if (block->_SQCstmttype == SQLI_STMT_EXECUTE_PROC)
        rc = sqli_proc_exec_2_tcb(1, block, text, icount, inputs, ocount, outputs, desc_flag, nullcheck, 0,
                                  s->back);
    else
        rc = sqli_slct_core(block, text, icount, inputs, ocount, outputs, vals, nullcheck, 0, desc_flag,
                            into_name, s);
    // The row sizes of this execution are not the next one's: the list keeps only its room.
    if (in_table && sqli_curs_entry_of(block, s) == nullptr)
        return rc;
    if (vlm_cl_tupinfo *sizes = block->_SQCcl_tupleinfo; sizes != nullptr) {
        std::memset(sizes->sizes, 0, sizeof(int32_t) * static_cast<size_t>(sizes->capacity + 1));
        sizes->total = 0;
        sizes->last = -1;
    }
    return rc;
}

extern "C" {

VLM_API int32_t sqli_exec_tcb(int32_t, _vlm_cursor *stmt, sqlda *idesc, const char *idesc_name,
                              value *ivals, sqlda *odesc, const char *odesc_name, void *,
                              int32_t nullcheck, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    _vlm_cursor *b = stmt;
    // A statement of a transaction branch is prepared again in the branch it runs in.
    const bool branch = b != nullptr && s->xa_mode != 0 &&
                        (b->_SQCflags & (SQC_BRANCH | SQC_REPREPARE)) != 0 && sqli_xa_branch_stmts(s);
    bool reprepared = false;
    if (b != nullptr && (b->_SQCiscollstmt != 0 || (b->_SQCflags & SQC_DEFERRED_PREP) != 0 || branch)) {
        if (b->_SQCiscollstmt != 0 && (b->_SQCflags & SQC_DEFERRED_PREP) == 0 && !branch) {
            if (int32_t rc = _sqclrca(s); rc != 0)
                return rc;
            if (sqli_chk_collvar(b, idesc) != 1)
                return sqli_sqlcode(s);
            return sqli_cl_exec(b, idesc, idesc_name, odesc, odesc_name, s);
        }
        if ((b->_SQCflags & SQC_DYNAMIC) == 0 || (b->_SQCflags & SQC_REPREPARE) != 0) {
            // The deferred prepare goes first, in the batch of this EXECUTE.
            const char *first = b->_SQCcommand != nullptr ? b->_SQCcommand[0] : nullptr;
            if (first == nullptr) {
                _sqclrca(s);
                return exec_fail(E_NOTPREPARED, s);
            }
            // The block's text is replaced as it is prepared: a copy is sent.
            const size_t n = std::strlen(first);
            auto *copy = static_cast<char *>(crtv_malloc(n + 1));
            if (copy == nullptr) {
                _sqclrca(s);
                return exec_fail(E_NOMEM, s);
            }
            std::memcpy(copy, first, n + 1);
            if (branch && (b->_SQCflags & SQC_BRANCH) != 0) {
                // The copy becomes the block's one-piece text.
                sqli_cmd_free(b->_SQCcommand);
                b->_SQCcommand = nullptr;
            }
            // A branch's statement is prepared in a round trip of its own, so that it has
            // its id before the EXECUTE names it.
            const uint16_t thread_flags = s->flags;
            if (branch) {
                b->_SQCflags &= ~SQC_DEFERRED_PREP;
                s->flags = static_cast<uint16_t>(s->flags & ~SQLI_FLAG_DEFPREP);
            }
            const int32_t rc = sqli_prep_core(b, copy, s);
            s->flags = thread_flags;
            crtv_free(copy);
            if (rc < 0)
                return rc;   // the block is gone with the failure
            if ((b->_SQCflags & SQC_REPREPARE) != 0) {
                b->_SQCflags &= ~SQC_REPREPARE;
            } else if (branch) {
                b->_SQCflags |= SQC_BRANCH_PREPARED;
                b->_SQCflags &= ~SQC_BRANCH;
            }
            reprepared = branch;
            b->_SQCiscollstmt = 0;
        }
    }
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (b == nullptr)
        return exec_fail(E_NOBLOCK, s);
    if (b->_SQCsqlid == -1 && (b->_SQCflags & SQC_DEFERRED_PREP) == 0 && !reprepared) {
        sqli_curs_unlink(b, s);
        return exec_fail(E_NOTPREPARED, s);
    }
    if ((b->_SQCflags & SQC_BOUND) != 0 ||
        ((b->_SQCflags & SQC_BRANCH_PREPARED) != 0 && sqli_stmt_has_cursor(b, s) != 0))
        return exec_fail(E_HAS_CURSOR, s);
    if (b->_SQCstmttype == SQC_STMT_SELECT || b->_SQCstmttype == SQLI_STMT_EXECUTE_PROC)
        return sqli_exec_desc(b, idesc, idesc_name, ivals, odesc, odesc_name, nullcheck, s);
    return sqli_exec_core(b, idesc, idesc_name, ivals, 0, s);
}

VLM_API int32_t sqli_exec(int32_t version, _vlm_cursor *stmt, sqlda *idesc, const char *idesc_name,
                          value *ivals, sqlda *odesc, const char *odesc_name, void *unused,
                          int32_t nullcheck)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_exec_tcb(version, stmt, idesc, idesc_name, ivals, odesc, odesc_name, unused,
                         nullcheck, t);
}

VLM_API int32_t sqli_exec_immed_tcb(const char *text, alltcb *t)
{
    sqlitcb *s = nullptr;
    if (int32_t rc = sqli_stmt_call_begin(t, &s); rc != 0)
        return rc;
    _vlm_cursor blk{};
    _sqsetup_tcb(&blk, t);
    if (_sqs_(0, s) != 0)
        return sqli_sqlcode(s);
    blk._SQCsqlid = -1;
    blk._SQCflags &= ~SQC_NOCURNAME;
    if (_sqs_prepare(text, s) != 0)
        return sqli_sqlcode(s);
    const sqli_connection *c = sqli_cur_conn(s);
    const uint32_t caps = c != nullptr ? c->caps : 0;
    if ((caps & cap_ndesc_id) != 0 && (s->flags & SQLI_FLAG_DEFPREP) != 0) {
        // One batch: the prepare, the execution and the release.
        _sqs_ndesc_id(s);
        _sqs_wantdone(s);
        blk._SQCflags |= SQC_DEFERRED_PREP;
    } else {
        _sqs_ndescribe(s);
        _sqs_wantdone(s);
        sqli_exchange(&blk, s);
        if (sqli_sqlcode(s) < 0) {
            sqli_desc_block_free(&blk);
            return sqli_sqlcode(s);
        }
    }
    if (int32_t rc = _sqclrca(s); rc != 0) {
        sqli_desc_block_free(&blk);
        return rc;
    }
    blk._SQCflags |= SQC_DYNAMIC;
    const int32_t rc = sqli_exec_core(&blk, nullptr, nullptr, nullptr, 1, s);
    sqli_desc_block_free(&blk);
    return rc;
}

VLM_API int32_t sqli_exec_immed(const char *text) { return sqli_exec_immed_tcb(text, rt_check_alltcb()); }

} // extern "C"
