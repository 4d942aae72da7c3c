// The branch bookkeeping of the XA switch: the cursors of a branch set aside while another
// one is current and brought back when it resumes, the freeing of a branch's statements and
// of all cursors, the clean-up after a resource-manager failure and the end of an
// XA-opened thread.
#include "sqlrt/sqli_xa.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_stmt_table.h"

#include <cstring>

namespace {

enum : int32_t { E_NOMEM = -406, E_NOTSTARTED = -459, E_SERVER_GONE = -457, E_PROTOCOL = -408 };

// The cursors set aside for one suspended branch, in their table order.
struct xa_branch {
    xa_branch *next;
    sqli_xid xid;
    sqli_stmt_entry *chain;
};

sqli_stmt_entry *&tbl_head(sqli_connection *c) { return reinterpret_cast<sqli_stmt_entry *&>(c->stmts); }
xa_branch *&branches(sqlitcb *s) { return reinterpret_cast<xa_branch *&>(s->xa_branches); }

const sqli_xid *current_xid(const sqlitcb *s) { return s->xa_xid.format != -1 ? &s->xa_xid : nullptr; }

void append_chain(sqli_connection *c, sqli_stmt_entry *chain)
{
    sqli_stmt_entry **tail = &tbl_head(c);
    while (*tail != nullptr)
        tail = &(*tail)->next;
    *tail = chain;
}

// Moves e to the head of the connection's table, so that a free by its name finds it.
void to_head(sqli_connection *c, sqli_stmt_entry *e)
{
    sqli_stmt_entry **at = &tbl_head(c);
    while (*at != nullptr && *at != e)
        at = &(*at)->next;
    if (*at == nullptr)
        return;
    *at = e->next;
    e->next = tbl_head(c);
    tbl_head(c) = e;
}

// Frees, one at a time from the head, the entries that pick chooses; an entry its free
// leaves in the table is not tried again.
template <typename Pick> void free_entries(Pick pick, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    size_t tried = 0;
    for (;;) {
        sqli_stmt_entry *found = nullptr;
        size_t index = 0;
        for (sqli_stmt_entry *e = tbl_head(c); e != nullptr && found == nullptr; e = e->next)
            if (pick(e) && index++ >= tried)
                found = e;
        if (found == nullptr)
            return;
        to_head(c, found);
        // The branch is over: FREE takes the entry out instead of marking it freed in its
        // branch.
        const int32_t xa_mode = s->xa_mode;
        s->xa_mode = 0;
        sqli_curs_free_tcb(0, &found->block, s->back);
        s->xa_mode = xa_mode;
        if (sqli_cur_conn(s) != c)
            return;
        if (sqli_curs_entry_of(&found->block, s) != nullptr)
            ++tried;
    }
}

bool server_gone(const sqlitcb *s)
{
    const int32_t code = sqli_sqlcode(s);
    return code == E_SERVER_GONE || code == E_PROTOCOL;
}

} // namespace

bool sqli_xa_branch_stmts(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && (c->caps & 0x1) != 0 && (c->caps & (0x8000 | 0x10000)) == 0;
}

int32_t sqli_xa_lookup_test(const sqli_stmt_entry *e, const sqlitcb *s)
{
    if ((e->block._SQCflags & SQC_BRANCH_FREED) != 0)
        return SQLI_XA_PASS;
    const sqli_xid *now = current_xid(s);
    // An entry without identifier belongs to no branch; one with a copy to that branch.
    const bool same = e->xid == nullptr ? now == nullptr : now != nullptr && sqli_xid_equal(e->xid, now) != 0;
    return same ? SQLI_XA_MATCH : SQLI_XA_OTHER;
}

int32_t sqli_xa_entry_bind(sqli_stmt_entry *e, const sqli_stmt_entry *other, const sqlitcb *s)
{
    const sqli_xid *now = s->xa_mode != 0 ? current_xid(s) : nullptr;
    if (!sqli_xa_branch_stmts(s) || (now == nullptr && other == nullptr))
        return 0;
    if (now != nullptr) {
        e->xid = static_cast<sqli_xid *>(crtv_malloc(sizeof(sqli_xid)));
        if (e->xid == nullptr)
            return -1;
        *e->xid = *now;
    }
    // The statement is prepared in this branch from the text it had in the other one.
    if (other != nullptr && other->block._SQCcommand != nullptr &&
        sqli_cmd_save(other->block._SQCcommand, &e->block) != 0)
        return -1;
    e->block._SQCflags |= SQC_BRANCH;
    return 0;
}

void sqli_stmt_mark_freed(const char *name, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || name == nullptr)
        return;
    for (sqli_stmt_entry *e = tbl_head(c); e != nullptr; e = e->next)
        if (e->kind == SQLI_ENTRY_STMT && e->block._SQCname != nullptr &&
            std::strcmp(e->block._SQCname, name) == 0 &&
            (e->block._SQCflags & (SQC_BRANCH | SQC_BRANCH_PREPARED)) != 0)
            e->block._SQCflags |= SQC_BRANCH_FREED;
}

uint32_t sqli_stmt_has_cursor(const _vlm_cursor *block, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr || block == nullptr || block->_SQCname == nullptr)
        return 0;
    for (const sqli_stmt_entry *e = tbl_head(c); e != nullptr; e = e->next)
        if (e->block._SQCname != nullptr && std::strcmp(e->block._SQCname, block->_SQCname) == 0 &&
            (e->block._SQCflags & (SQC_BRANCH_PREPARED | SQC_BRANCH_FREED)) == 0)
            return e->block._SQCflags & SQC_BOUND;
    return 0;
}

int32_t sqli_xa_suspend(const sqli_xid *left, uint32_t flags, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return 0;
    auto *rec = static_cast<xa_branch *>(crtv_zalloc(sizeof(xa_branch)));
    if (rec == nullptr) {
        _iqseterr_tcb(E_NOMEM, s->back);
        return -1;
    }
    rec->xid = left != nullptr ? *left : sqli_xid{-1, 0, 0, {}};
    const bool branch_stmts = sqli_xa_branch_stmts(s);
    const sqli_xid *now = current_xid(s);
    sqli_stmt_entry **at = &tbl_head(c);
    sqli_stmt_entry **tail = &rec->chain;
    while (*at != nullptr) {
        sqli_stmt_entry *e = *at;
        if (e->kind == SQLI_ENTRY_STMT) {
            // A statement of the branch being joined was prepared by another thread of it:
            // it is prepared again here before its next use.
            if (branch_stmts && (flags & TMJOIN) != 0 && sqli_xid_same(e->xid, now)) {
                e->block._SQCflags |= SQC_REPREPARE | SQC_DEFERRED_PREP;
                e->block._SQCflags &= ~SQC_DYNAMIC;
                e->block._SQCsqlid = -1;
            }
            at = &e->next;
            continue;
        }
        *at = e->next;
        e->next = nullptr;
        *tail = e;
        tail = &e->next;
    }
    rec->next = branches(s);
    branches(s) = rec;
    return 0;
}

void sqli_xa_resume(const sqli_xid *xid, sqlitcb *s)
{
    xa_branch **at = &branches(s);
    while (*at != nullptr && !sqli_xid_same(&(*at)->xid, xid))
        at = &(*at)->next;
    xa_branch *rec = *at;
    if (rec == nullptr)
        return;
    *at = rec->next;
    if (sqli_connection *c = sqli_cur_conn(s); c != nullptr)
        append_chain(c, rec->chain);
    crtv_free(rec);
}

void sqli_xa_resume_all(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    while (xa_branch *rec = branches(s)) {
        branches(s) = rec->next;
        if (c != nullptr)
            append_chain(c, rec->chain);
        crtv_free(rec);
    }
}

void sqli_xa_free_stmts(const sqli_xid *xid, uint32_t mask, sqlitcb *s)
{
    free_entries([&](const sqli_stmt_entry *e) {
        return e->kind == SQLI_ENTRY_STMT && (e->block._SQCflags & mask) != 0 && sqli_xid_same(e->xid, xid);
    }, s);
}

void sqli_xa_free_cursors(sqlitcb *s)
{
    free_entries([](const sqli_stmt_entry *e) { return e->kind == SQLI_ENTRY_CURSOR; }, s);
}

void sqli_xa_rmfail(sqlitcb *s)
{
    s->xa_mode = 0;
    s->xa_rmid = -1;
    s->xa_xid.format = -1;
    // The cursors set aside go with the connection's table.
    sqli_xa_resume_all(s);
    if (s->xa_own_conn == 0) {
        if (sqli_cur_conn(s) != nullptr)
            sqli_conn_drop(s);
    } else if (s->xa_conn_name[0] != '\0') {
        // The sqlca keeps the failure that led here, not what the close says of a
        // connection that is already gone.
        const int32_t code = sqli_sqlcode(s);
        sqlca_s kept{};
        if (s->sqlca != nullptr)
            kept = *s->sqlca;
        sqli_connect_close_tcb(SQLI_CONNECT_NAMED, s->xa_conn_name, SQLI_CLOSE_ORDERLY, 1, s->back);
        if (code < 0) {
            if (s->sqlca != nullptr)
                *s->sqlca = kept;
            if (s->sqlcode != nullptr)
                *s->sqlcode = code;
        }
    }
    s->xa_own_conn = 0;
    s->xa_exit_hook = 0;
    s->xa_conn_name[0] = '\0';
}

int32_t sqli_xa_thread_exit(sqlitcb *s)
{
    if (s->back == nullptr || get_forkflag_tcb(s->back) == 0) {
        _iqseterr_tcb(E_NOTSTARTED, s->back);
        return XAER_RMFAIL;
    }
    int32_t code = XAER_RMFAIL;
    if (sqli_xa_send(SQ_XROLLBACK, &s->xa_xid, s->xa_rmid, 0, s) == 0)
        sqli_xa_reply(&code, s);
    if (server_gone(s))
        return XAER_RMFAIL;
    if (code == XAER_RMFAIL)
        sqli_xa_rmfail(s);
    return code;
}
