// The statement calls of the bind-list interface: each looks its cursor or statement up,
// chooses between the thread's bind lists and the caller's descriptor, and runs the
// statement runtime's operation.  A pending bind-list error stops the call before its
// operation: it is recorded in the sqlca and returned.
#include "sqlrt/calls/sqli_mt.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlca.h"
#include "sqliapi.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlimt.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"

#include <cstring>

namespace {

// Turns each call into one operation of the statement runtime, using the lists that the bind calls
// filled beforehand. A call finds the thread's blocks, refuses to go on if a bind error is pending
// or a count exceeds its list, looks up the named block where there is one, and passes items or
// descriptors on. One-shot statements use the thread's lists directly, but a declared cursor
// outlives them and so gets private copies, tracked per cursor in the thread's state. Those copies
// must be dropped whenever the cursor is declared again, fails to declare or is freed.
constexpr int32_t version = 1;
constexpr int32_t E_TOO_MANY = -428;

// The calling thread's blocks for a statement call; false without them.
bool begin(alltcb *&t, sqlitcb *&s)
{
    // Without a thread or SQL block there is no sqlca to record an error in, so the calls built on
    // this return 0 and do nothing.
    t = rt_check_alltcb();
    s = t != nullptr ? t->sqli : nullptr;
    return s != nullptr;
}

// A pending bind-list error, or -428 when a count asks for more items than its list holds
// (recorded in the sqlca); 0 when the statement may run.
int32_t refused(sqlitcb *s, int32_t icount, int32_t ocount)
{
    // The pending error is tested first because it explains more: after a failed sizing sqld is 0,
    // and the count test alone would report -428 instead of the real -406.
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    // The limit is the size the list was given, not how many items were filled. A list sized for 3
    // refuses a count of 4 but accepts 3 with only two bound, the third reading as zeros. Counts
    // of 0 or less pass.
    if (icount > s->bind_in.sqld || ocount > s->bind_out.sqld) {
        _sqclrca(s);
        _iqseterr_tcb(E_TOO_MANY, s->back);
        return E_TOO_MANY;
    }
    return 0;
}

// The start of a call on a named cursor or statement: the thread's blocks, the refusal of
// a pending error or of counts larger than the lists, and the block by name (null when none
// has it).  False when the call may not go on; its result is then *rc.
bool start_named(const char *name, int32_t kind, int32_t icount, int32_t ocount, alltcb *&t, sqlitcb *&s,
                 _vlm_cursor *&block, int32_t *rc)
{
    *rc = 0;
    if (!begin(t, s))
        return false;
    if ((*rc = refused(s, icount, ocount)) != 0)
        return false;
    block = sqli_curs_byname(name, kind, s);
    // A null block stops the call only when the lookup left an sqlcode. Otherwise the call goes on
    // and the operation receives the null block.
    if (block == nullptr && sqli_sqlcode(s) != 0) {
        *rc = sqli_sqlcode(s);
        return false;
    }
    return true;
}

// The list as a descriptor of count items, else the caller's descriptor.
sqlda *list_or(sqlda &list, int32_t count, sqlda &view, sqlda *desc)
{
    if (count <= 0)
        return desc;
    // The view borrows the list's items and lives in the caller's frame, so it is valid only for
    // the duration of that call. Its sqld is the requested count, which may be smaller than the
    // list's: 2 of 5 bound items gives sqld 2. The refusal of oversized counts must come first,
    // since nothing is checked here.
    view = sqlda{};
    view.sqld = static_cast<int16_t>(count);
    view.sqlvar = list.sqlvar;
    return &view;
}

// The entry of the cursor's private list copies, made when missing.
sqli_mt_copies *copies_of(sqli_mt_state *m, const _vlm_cursor *cursor)
{
    for (sqli_mt_copies *c = m->copies; c != nullptr; c = c->next)
        if (c->cursor == cursor)
            return c;
    // The entry is zero-filled, so its in and out pointers start as null and drop_copies can free
    // it at any stage.
    auto *c = static_cast<sqli_mt_copies *>(crtv_zalloc(sizeof(sqli_mt_copies)));
    if (c != nullptr) {
        c->cursor = cursor;
        c->next = m->copies;
        m->copies = c;
    }
    return c;
}

// Frees the cursor's private copies and takes its entry out.
void drop_copies(sqli_mt_state *m, const _vlm_cursor *cursor)
{
    if (m == nullptr)
        return;
    // Walking by the address of each link lets the first entry be unlinked in the same way as a
    // later one. The walk ends at the first match because copies_of keeps at most one entry per
    // cursor.
    for (sqli_mt_copies **p = &m->copies; *p != nullptr; p = &(*p)->next) {
        if ((*p)->cursor != cursor)
            continue;
        sqli_mt_copies *c = *p;
        *p = c->next;
        crtv_free_if(c->in);
        crtv_free_if(c->out);
        crtv_free(c);
        return;
    }
}

// A copy of the first n items of the list; null for none (n 0) or when memory runs out.
sqlvar_struct *copy_items(const sqlda &list, int32_t n, bool &failed)
{
    // The flag separates the two null results: no items wanted, which is normal, and memory
    // exhausted, which is an error.
    failed = false;
    if (n <= 0)
        return nullptr;
    auto *items = static_cast<sqlvar_struct *>(crtv_malloc(sizeof(sqlvar_struct) * static_cast<size_t>(n)));
    if (items == nullptr) {
        failed = true;
        return nullptr;
    }
    // Only the items are copied. Their data, indicator and name pointers still refer to the
    // caller's memory, which must stay valid while the cursor uses them.
    std::memcpy(items, list.sqlvar, sizeof(sqlvar_struct) * static_cast<size_t>(n));
    return items;
}

} // namespace

extern "C" {

VLM_API int32_t sqli_mt_stmnt(const char *const *text, int32_t icount)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = refused(s, icount, 0); rc != 0)
        return rc;
    _vlm_statement rec{0, -1};
    // The items go directly from the thread's list with no copy, as they are needed only during
    // this call. A negative count is passed as 0 with null items.
    return sqli_stmt_tcb(version, &rec, text, icount > 0 ? icount : 0, sqli_mt_items(s->bind_in, icount),
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, t);
}

VLM_API int32_t sqli_mt_slct(const char *const *text, int32_t icount, int32_t ocount, int32_t options)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = refused(s, icount, ocount); rc != 0)
        return rc;
    _vlm_cursor block{};
    _sqsetup_tcb(&block, t);
    const int32_t rc = sqli_slct_tcb(version, &block, text, icount > 0 ? icount : 0,
                                     sqli_mt_items(s->bind_in, icount), ocount > 0 ? ocount : 0,
                                     sqli_mt_items(s->bind_out, ocount), options, 0, nullptr, 0, t);
    // The cursor block is a local, so what the statement attached to it must be released before
    // returning. The result is saved first and survives the cleanup.
    sqli_stmt_clear(&block, s);
    sqli_cmd_free(block._SQCcommand);
    return rc;
}

VLM_API int32_t sqli_mt_prepare(const char *name, const char *text)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    sqli_prep(version, name, text, nullptr, nullptr, 0, 0, 0);
    // The result of sqli_prep is not used; success or failure is read from the sqlca.
    return sqli_sqlcode(s);
}

VLM_API int32_t sqli_mt_execute(const char *name, int32_t icount, const char *idesc_name, int32_t ocount,
                                const char *odesc_name, int32_t options)
{
    alltcb *t;
    sqlitcb *s;
    _vlm_cursor *stmt = nullptr;
    // A descriptor name takes precedence over the list.
    const int32_t in = idesc_name == nullptr ? icount : 0;
    const int32_t out = odesc_name == nullptr ? ocount : 0;
    if (int32_t rc = 0; !start_named(name, SQLI_ENTRY_STMT, in, out, t, s, stmt, &rc))
        return rc;
    sqlda iview, oview;
    return sqli_exec_tcb(version, stmt, list_or(s->bind_in, in, iview, nullptr), idesc_name, nullptr,
                         list_or(s->bind_out, out, oview, nullptr), odesc_name, nullptr, options, t);
}

VLM_API int32_t sqli_mt_dclcur_tcb(int32_t, const char *name, const char *const *text, int32_t icount,
                                   int32_t ocount, int32_t options, void *literals, void *names,
                                   int32_t type, int32_t position, int32_t coll_flag, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return 0;
    if (int32_t rc = refused(s, icount, ocount); rc != 0)
        return rc;
    // The state holds the entries that own the private copies, so without it the cursor cannot be
    // declared and -406 is recorded.
    sqli_mt_state *m = sqli_mt_state_of(s);
    if (m == nullptr) {
        _iqseterr_tcb(-406, t);
        return sqli_sqlcode(s);
    }
    _vlm_cursor *cursor = sqli_curs_byname(name, SQLI_ENTRY_CURSOR, s);
    if (cursor == nullptr)
        return sqli_sqlcode(s);
    // The block starts again: the copies an earlier DECLARE gave it go first.
    _sqsetup_tcb(cursor, t);
    // The bind pointers are cleared before the copies are freed, so that the block never points at
    // released items.
    cursor->_SQCibind = nullptr;
    cursor->_SQCobind = nullptr;
    cursor->_SQCnibind = 0;
    cursor->_SQCnobind = 0;
    drop_copies(m, cursor);
    bool in_failed, out_failed;
    // The copies are needed because the next sizing of the thread's lists zeroes or frees their
    // items, while the cursor may be opened and fetched much later.
    sqlvar_struct *in = copy_items(s->bind_in, icount, in_failed);
    sqlvar_struct *out = copy_items(s->bind_out, ocount, out_failed);
    // Either failed copy, or a failed entry, abandons the declaration. No entry owns the copies at
    // that point, so both are freed by hand.
    sqli_mt_copies *entry = in_failed || out_failed ? nullptr : copies_of(m, cursor);
    if (entry == nullptr) {
        crtv_free_if(in);
        crtv_free_if(out);
        _iqseterr_tcb(-406, t);
        return sqli_sqlcode(s);
    }
    // From here the entry owns both arrays, and drop_copies is the way to release them.
    entry->in = in;
    entry->out = out;
    // The two descriptors are locals that only carry the arrays into the declaration; the arrays
    // themselves remain after the return.
    sqlda idesc{}, odesc{};
    idesc.sqld = static_cast<int16_t>(in != nullptr ? icount : 0);
    idesc.sqlvar = in;
    odesc.sqld = static_cast<int16_t>(out != nullptr ? ocount : 0);
    odesc.sqlvar = out;
    const int32_t rc = sqli_curs_decl_stat_tcb(version, cursor, name, text, &idesc, &odesc, options, literals,
                                               names, type, position, coll_flag, t);
    // Failure is judged by the sqlcode, not by rc, and rc is returned unchanged either way.
    if (sqli_sqlcode(s) != 0) {
        // The block, when it is still there, keeps no pointer into the copies that go.
        if (sqli_curs_entry_of(cursor, s) != nullptr) {
            cursor->_SQCibind = nullptr;
            cursor->_SQCobind = nullptr;
            cursor->_SQCnibind = 0;
            cursor->_SQCnobind = 0;
        }
        drop_copies(m, cursor);
    }
    return rc;
}

VLM_API int32_t sqli_mt_dclcur(int32_t unused, const char *name, const char *const *text, int32_t icount,
                               int32_t ocount, int32_t options, void *literals, void *names, int32_t type,
                               int32_t position, int32_t coll_flag)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_mt_dclcur_tcb(unused, name, text, icount, ocount, options, literals, names,
                                             type, position, coll_flag, t)
                        : 0;
}

VLM_API int32_t sqli_mt_dyndcl(const char *cursor_name, const char *stmt_name, int32_t options)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    // Cursor and statement are looked up separately, and each lookup error ends the call before
    // anything is declared. A null block without an sqlcode is passed on.
    _vlm_cursor *cursor = sqli_curs_byname(cursor_name, SQLI_ENTRY_CURSOR, s);
    if (cursor == nullptr && sqli_sqlcode(s) != 0)
        return sqli_sqlcode(s);
    _vlm_cursor *stmt = sqli_curs_byname(stmt_name, SQLI_ENTRY_STMT, s);
    if (stmt == nullptr && sqli_sqlcode(s) != 0)
        return sqli_sqlcode(s);
    return sqli_curs_decl_dynm_tcb(version, cursor, cursor_name, stmt, options, 0, t);
}

VLM_API int32_t sqli_mt_copen(int32_t, const char *name, int32_t icount, sqlda *idesc, const char *desc_name,
                              int32_t using_flag, int32_t reoptimize)
{
    alltcb *t;
    sqlitcb *s;
    _vlm_cursor *cursor = nullptr;
    if (int32_t rc = 0; !start_named(name, SQLI_ENTRY_CURSOR, icount, 0, t, s, cursor, &rc))
        return rc;
    sqlda view;
    // Bound items win over the caller's descriptor: with icount 2 the view is used and idesc
    // ignored, with icount 0 idesc is passed, null or not. desc_name is handed on in both cases.
    return sqli_curs_open_tcb(version, cursor, list_or(s->bind_in, icount, view, idesc), desc_name, nullptr,
                              using_flag, reoptimize, t);
}

VLM_API int32_t sqli_mt_nftch(int32_t, const char *name, int32_t ocount, int32_t icount, int32_t direction,
                              int32_t fval, sqlda *odesc, sqlda *idesc, int32_t indcheck, const char *desc_name)
{
    alltcb *t;
    sqlitcb *s;
    _vlm_cursor *cursor = nullptr;
    if (int32_t rc = 0; !start_named(name, SQLI_ENTRY_CURSOR, icount, ocount, t, s, cursor, &rc))
        return rc;
    sqlda iview, oview;
    // The initialiser is positional and puts fval before direction, the reverse of the parameter
    // order, so the two are easy to swap by mistake.
    _FetchSpec spec{fval, direction, indcheck};
    return sqli_curs_fetch_tcb(version, cursor, list_or(s->bind_in, icount, iview, idesc),
                               list_or(s->bind_out, ocount, oview, odesc), desc_name, &spec, t);
}

VLM_API int32_t sqli_mt_insput(int32_t, const char *name, int32_t icount, sqlda *idesc, const char *desc_name)
{
    alltcb *t;
    sqlitcb *s;
    _vlm_cursor *cursor = nullptr;
    if (int32_t rc = 0; !start_named(name, SQLI_ENTRY_CURSOR, icount, 0, t, s, cursor, &rc))
        return rc;
    sqlda view;
    // The item source is chosen as in sqli_mt_copen, the list first and then idesc.
    return sqli_curs_put(version, cursor, list_or(s->bind_in, icount, view, idesc), desc_name);
}

VLM_API int32_t sqli_mt_close(const char *name)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    // No counts are involved, so only the pending error is tested. The cursor comes from
    // sqli_curs_locate, not from the lookup that start_named uses.
    return sqli_curs_close(version, sqli_curs_locate(version, name, 0));
}

VLM_API int32_t sqli_mt_flush(const char *name)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    return sqli_curs_flush(version, sqli_curs_locate(version, name, 0));
}

VLM_API int32_t sqli_mt_free_tcb(const char *name, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    // One call serves both cursors and statements, so the lookup accepts either kind.
    _vlm_cursor *block = sqli_curs_byname(name, SQLI_ENTRY_EITHER, s);
    if (block != nullptr) {
        // The block is detached from its copies and its entry removed before the block itself is
        // freed. Entries are matched by address, so one left behind could be taken for that of a
        // later block at the same address. drop_copies accepts a null state.
        _sqsetup_tcb(block, t);
        block->_SQCibind = nullptr;
        block->_SQCobind = nullptr;
        block->_SQCnibind = 0;
        block->_SQCnobind = 0;
        drop_copies(s->mt, block);
    }
    return sqli_curs_free_tcb(version, block, t);
}

VLM_API int32_t sqli_mt_free(const char *name)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? sqli_mt_free_tcb(name, t) : 0;
}

// The calling thread's context, which the "_tcb" forms take as their last argument.
VLM_API void *sqli_mt_gettcb(void) { return rt_check_alltcb(); }

VLM_API int32_t sqli_mt_describe(int32_t, const char *name, sqlda **out, const char *desc_name)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    // A lookup error is returned before out is passed on, so in that case this call leaves *out
    // untouched.
    _vlm_cursor *stmt = sqli_curs_byname(name, SQLI_ENTRY_STMT, s);
    if (stmt == nullptr && sqli_sqlcode(s) != 0)
        return sqli_sqlcode(s);
    return sqli_describe_stmt_tcb(version, stmt, out, desc_name, t);
}

VLM_API int32_t sqli_mt_exproc(const char *text, int32_t icount, int32_t ocount, int32_t options)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = refused(s, icount, ocount); rc != 0)
        return rc;
    _vlm_cursor block{};
    _sqsetup_tcb(&block, t);
    // The runtime takes statement text as a null-terminated array of pieces, so the single string
    // is wrapped in one.
    const char *const pieces[] = {text, nullptr};
    const int32_t rc = sqli_proc_exec_2_tcb(version, &block, pieces, icount > 0 ? icount : 0,
                                            sqli_mt_items(s->bind_in, icount), ocount > 0 ? ocount : 0,
                                            sqli_mt_items(s->bind_out, ocount), 0, options, 1, t);
    // As in sqli_mt_slct, the local block's statement and command are released after the result is
    // saved.
    sqli_stmt_clear(&block, s);
    sqli_cmd_free(block._SQCcommand);
    return rc;
}

VLM_API int32_t sqli_mt_database(const char *name, int32_t exclusive)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    // No bind list is used here, yet an error left by an earlier bind call still stops the call;
    // the connection calls below do the same.
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    return sqli_db_open(name, exclusive);
}

VLM_API int32_t sqli_mt_connect(int32_t, int32_t kind, const char *dbenv, const char *name, void *user,
                                int32_t concurrent)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    return sqli_connect_open_tcb(version, kind, dbenv, name, user, concurrent, t);
}

VLM_API int32_t sqli_mt_disconnect(int32_t kind, const char *name)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    // The name and kind are passed on unchecked, and the outcome is whatever the connection layer
    // returns.
    return sqli_connect_close_tcb(kind, name, 0, 0, t);
}

VLM_API int32_t sqli_mt_setconnect(int32_t kind, const char *name)
{
    alltcb *t;
    sqlitcb *s;
    if (!begin(t, s))
        return 0;
    if (int32_t rc = sqli_mt_pending(s); rc != 0)
        return rc;
    return sqli_connect_set_tcb(kind, name, 0, t);
}

} // extern "C"
