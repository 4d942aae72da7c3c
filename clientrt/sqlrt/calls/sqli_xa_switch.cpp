// The XA switch: the two switch tables and their ten entry points, and the XA exports for
// libraries that manage the connection themselves.  Each entry works on the calling
// thread's current connection, sends one SQLI transaction message and returns the XA code
// the server sends back.
#include "sqlrt/sqli_xa.h"

#include "core/cfg_getenv.h"
#include "core/tcb.h"
#include "oslib/vlmos.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqliapi.h"

#include <cstdio>
#include <cstring>

namespace {

enum : int32_t { E_NOTSTARTED = -459, E_SERVER_GONE = -457, E_PROTOCOL = -408 };
// The open flag a shared-block open adds to what it sends.
constexpr uint32_t open_shared = 0x1000;
constexpr uint32_t open_flags_ok = 0x1000;
constexpr char con_base_default[] = "Xacon";

// A flag value as the wire carries it: false for one beyond 32 bits.
bool flags_fit(long flags, uint32_t *out)
{
    if (flags < 0 || flags > static_cast<long>(UINT32_MAX))
        return false;
    *out = static_cast<uint32_t>(flags);
    return true;
}

bool started(const sqlitcb *s) { return s->back != nullptr && get_forkflag_tcb(s->back) != 0; }

bool server_gone(const sqlitcb *s)
{
    const int32_t code = sqli_sqlcode(s);
    return code == E_SERVER_GONE || code == E_PROTOCOL;
}

sqli_xid null_xid() { return sqli_xid{-1, 0, 0, {}}; }

// The prologue of start, end, rollback, prepare, commit, forget and recover: the thread's
// SQL block with its sqlca cleared, XA-opened and started.  XA_OK with *out set.
int32_t prologue(sqlitcb **out)
{
    sqlitcb *s = rt_check_sqli();
    *out = s;
    if (s == nullptr || _sqclrca(s) != 0)
        return XAER_RMFAIL;
    if (s->xa_mode == 0)
        return XAER_PROTO;
    if (!started(s)) {
        _iqseterr_tcb(E_NOTSTARTED, s->back);
        return XAER_RMFAIL;
    }
    return XA_OK;
}

// The flag rule of an entry: flags outside allowed are XAER_INVAL, TMASYNC XAER_ASYNC.
int32_t flag_rule(uint32_t flags, uint32_t allowed)
{
    if ((flags & ~allowed) != 0)
        return XAER_INVAL;
    return (flags & TMASYNC) != 0 ? XAER_ASYNC : XA_OK;
}

int32_t after_rmfail(int32_t code, sqlitcb *s)
{
    if (code == XAER_RMFAIL)
        sqli_xa_rmfail(s);
    return code;
}

// One XID message and its reply: the server's XA code (XAER_RMFAIL when the reply failed).
int32_t xid_call(int32_t msg, const sqli_xid *xid, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    sqli_xid none = null_xid();
    if (sqli_xa_send(msg, xid != nullptr ? xid : &none, rmid, flags, s) != 0)
        return XAER_RMFAIL;
    int32_t code = XAER_RMFAIL;
    sqli_xa_reply(&code, s);
    return code;
}

// ---- start and end ---------------------------------------------------------------------

int32_t start_x(const sqli_xid *xid, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    int32_t code = xid_call(SQ_XSTART, xid, rmid, flags, s);
    if (code != XA_OK && code != XA_RBOTHER)
        return code;
    const sqli_xid previous = s->xa_xid;
    const sqli_xid *left = previous.format != -1 ? &previous : nullptr;
    s->xa_xid = xid != nullptr ? *xid : null_xid();
    if (sqli_xa_suspend(left, flags, s) != 0) {
        // The new branch is given up and the one left taken up again.
        xid_call(SQ_XEND, xid, rmid, flags, s);
        if (left != nullptr)
            xid_call(SQ_XSTART, left, rmid, TMRESUME, s);
        s->xa_xid = previous;
        return XAER_RMERR;
    }
    if ((flags & TMRESUME) != 0)
        sqli_xa_resume(xid, s);
    return code;
}

int32_t end_x(const sqli_xid *xid, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    const sqli_xid previous = s->xa_xid;
    const bool had_current = previous.format != -1;
    const bool was_current = sqli_xid_equal(xid, &previous) != 0;
    const bool success = (flags & ~TMASYNC) == TMSUCCESS;
    const bool branch_stmts = sqli_xa_branch_stmts(s);
    if (success) {
        if (!was_current) {
            if (had_current) {
                const int32_t rc = end_x(&previous, rmid, TMSUSPEND, s);
                if (rc != XA_OK) {
                    s->xa_xid = previous;
                    s->xa_rmid = rmid;
                    return rc;
                }
            }
            if (int32_t rc = start_x(xid, rmid, TMRESUME, s); rc != XA_OK)
                return rc;
        }
        sqli_curs_closeall(s);
        sqli_xa_free_cursors(s);
        if (branch_stmts)
            sqli_xa_free_stmts(xid, SQC_BRANCH | SQC_BRANCH_PREPARED | SQC_BRANCH_FREED, s);
    }
    const int32_t code = xid_call(SQ_XEND, xid, rmid, flags, s);
    if ((flags & TMSUSPEND) != 0 && code == XA_OK && sqli_xa_suspend(xid, 0, s) != 0) {
        start_x(xid, rmid, TMRESUME, s);
        return XAER_RMERR;
    }
    if (code != XA_OK || !success || was_current || !had_current) {
        s->xa_xid = null_xid();
        sqli_xa_resume(nullptr, s);
        if (branch_stmts)
            sqli_xa_free_stmts(nullptr, SQC_BRANCH_FREED, s);
        return code;
    }
    // The branch step 1 switched to has ended: the one current before comes back.
    if (int32_t rc = start_x(&previous, rmid, TMRESUME, s); rc != XA_OK)
        return rc;
    return code;
}

// ---- open and close --------------------------------------------------------------------

// The connection an information string names, under the name base and thread id.
int32_t open_connection(const sqli_xa_info &info, sqlitcb *s)
{
    if (info.has_passwd && info.user[0] == '\0')
        return XAER_INVAL;
    void *user = nullptr;
    if (info.user[0] != '\0' && (user = vlm_alloc_conn_user(info.user, info.passwd)) == nullptr)
        return XAER_RMERR;
    uint32_t tid = 0;
    vlmOS_thr_self(&tid);
    const char *base = info.con[0] != '\0' ? info.con : con_base_default;
    char name[sizeof s->xa_conn_name];
    const int n = std::snprintf(name, sizeof name, "%.*s%u", static_cast<int>(sizeof name - 12), base, tid);
    if (n < 0 || std::strlen(base) > sizeof name - 12) {
        vlm_free_conn_user(&user);
        return XAER_RMERR;
    }
    // Without a server name the connection goes to the default server.
    char env[sizeof info.server + 1];
    if (info.server[0] != '\0') {
        std::snprintf(env, sizeof env, "%s", info.server);
    } else {
        const char *server = vlm_getenv("VELMORTASERVER");
        std::snprintf(env, sizeof env, "@%.*s", static_cast<int>(SQLI_XA_VALUE_MAX), server != nullptr ? server : "");
    }
    const int32_t rc = sqli_connect_open_tcb(1, SQLI_CONNECT_NAMED, env, name, user, 0, s->back);
    vlm_free_conn_user(&user);
    if (rc < 0)
        return XAER_RMERR;
    s->xa_own_conn = 1;
    std::snprintf(s->xa_conn_name, sizeof s->xa_conn_name, "%s", name);
    return XA_OK;
}

// SQ_XOPEN with the text and its reply; on XA_OK the thread is XA-opened.
int32_t send_open(const char *text, int32_t rmid, uint32_t flags, sqlitcb *s)
{
    if (sqli_xa_send_open(text, rmid, flags, s) != 0)
        return XAER_RMERR;
    int32_t code = XAER_RMFAIL;
    sqli_xa_reply(&code, s);
    if (code == XA_OK) {
        s->xa_mode = 1;
        s->xa_rmid = rmid;
        s->xa_xid = null_xid();
        s->xa_exit_hook = 1;
    }
    return code;
}

// The open's first steps: the thread's block with its sqlca cleared, the flags and string
// checked.  XA_OK with *out and *wire set.
int32_t open_checks(const char *info, long flags, sqlitcb **out, uint32_t *wire)
{
    sqlitcb *s = rt_check_sqli();
    *out = s;
    if (s == nullptr || _sqclrca(s) != 0)
        return XAER_RMERR;
    if (!flags_fit(flags, wire))
        return XAER_INVAL;
    if ((*wire & TMASYNC) == 0 && *wire != 0 && *wire != open_flags_ok)
        return XAER_INVAL;
    if (info == nullptr)
        return XAER_INVAL;
    if ((*wire & TMASYNC) != 0)
        return XAER_ASYNC;
    return XA_OK;
}

int32_t open_x(const char *info, int32_t rmid, long flags, uint32_t add)
{
    sqlitcb *s = nullptr;
    uint32_t wire = 0;
    if (int32_t rc = open_checks(info, flags, &s, &wire); rc != XA_OK)
        return rc;
    if (started(s) && s->xa_mode != 0)
        return XA_OK;
    sqli_xa_info parsed;
    int32_t code = sqli_xa_parse_info(info, &parsed);
    if (code == XA_OK && parsed.parsed)
        code = open_connection(parsed, s);
    // The password is not kept past the connect.
    sqli_xa_info_wipe(&parsed);
    if (code != XA_OK)
        return code;
    if (!started(s)) {
        if (sqli_default_open(s) != 0)
            return XAER_RMERR;
        set_forkflag_tcb(1, s->back);
    }
    return send_open(parsed.parsed ? parsed.db : info, rmid, wire | add, s);
}

int xa_open_plain(char *info, int rmid, long flags) { return open_x(info, rmid, flags, 0); }

// The second table's open: threads without a control block of their own share the one
// this open makes or adopts.
int xa_open_shared(char *info, int rmid, long flags)
{
    xa_tcb_mode.fetch_or(XA_MODE_SHARED | XA_MODE_OPENED | XA_MODE_ADOPT);
    const int32_t rc = open_x(info, rmid, flags, open_shared);
    xa_tcb_mode.fetch_and(~XA_MODE_ADOPT);
    return rc;
}

int32_t close_x(const char *info, int32_t rmid, long flags, bool cleanup)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr || _sqclrca(s) != 0)
        return XAER_RMERR;
    if (s->xa_mode == 0)
        return XA_OK;
    if (!started(s)) {
        _iqseterr_tcb(E_NOTSTARTED, s->back);
        return XAER_RMFAIL;
    }
    uint32_t wire = 0;
    if (!flags_fit(flags, &wire))
        return XAER_INVAL;
    if (int32_t rc = flag_rule(wire, TMASYNC); rc != XA_OK)
        return rc;
    if (info == nullptr)
        return XAER_INVAL;
    int32_t code = XAER_RMFAIL;
    if (sqli_xa_send_close(info, rmid, wire, s) == 0)
        sqli_xa_reply(&code, s);
    if (!cleanup) {
        // The cursors set aside go back to the connection, which frees them with the rest.
        s->xa_mode = 0;
        s->xa_xid.format = -1;
        sqli_xa_resume_all(s);
        return code;
    }
    if (code == XA_OK || code == XAER_RMFAIL)
        sqli_xa_rmfail(s);
    return code;
}

int xa_close_entry(char *info, int rmid, long flags)
{
    if ((xa_tcb_mode.load() & XA_MODE_OPENED) != 0) {
        xa_tcb_mode.store(0);
        xa_shared_root.store(nullptr);
    }
    return close_x(info, rmid, flags, true);
}

// ---- the XID entries -------------------------------------------------------------------

// The prologue, the flag rule and the identifier of an XID entry.  XA_OK with *s, *x and
// *wire set.
int32_t xid_entry(const XID *xid, long flags, uint32_t allowed, sqlitcb **s, sqli_xid *x, uint32_t *wire)
{
    if (int32_t rc = prologue(s); rc != XA_OK)
        return rc;
    if (!flags_fit(flags, wire))
        return XAER_INVAL;
    if (int32_t rc = flag_rule(*wire, allowed); rc != XA_OK)
        return rc;
    if (!sqli_xid_from(xid, x))
        return XAER_INVAL;
    return XA_OK;
}

int xa_start_entry(XID *xid, int rmid, long flags)
{
    sqlitcb *s = nullptr;
    sqli_xid x{};
    uint32_t wire = 0;
    if (int32_t rc = prologue(&s); rc != XA_OK)
        return rc;
    // The pairs that exclude each other are refused before TMASYNC is looked at.
    if (!flags_fit(flags, &wire) || (wire & (TMJOIN | TMRESUME)) == (TMJOIN | TMRESUME) ||
        (wire & (TMNOWAIT | TMASYNC)) == (TMNOWAIT | TMASYNC))
        return XAER_INVAL;
    if (int32_t rc = flag_rule(wire, TMJOIN | TMRESUME | TMNOWAIT | TMASYNC); rc != XA_OK)
        return rc;
    if (!sqli_xid_from(xid, &x))
        return XAER_INVAL;
    return after_rmfail(start_x(&x, rmid, wire, s), s);
}

int xa_end_entry(XID *xid, int rmid, long flags)
{
    sqlitcb *s = nullptr;
    if (int32_t rc = prologue(&s); rc != XA_OK)
        return rc;
    uint32_t wire = 0;
    if (!flags_fit(flags, &wire))
        return XAER_INVAL;
    const uint32_t kind = wire & ~(TMASYNC | TMMIGRATE);
    if ((kind != TMSUSPEND && kind != TMSUCCESS && kind != TMFAIL) ||
        ((wire & TMMIGRATE) != 0 && kind != TMSUSPEND))
        return XAER_INVAL;
    if ((wire & TMASYNC) != 0)
        return XAER_ASYNC;
    if ((wire & TMMIGRATE) != 0)
        return XAER_PROTO;
    sqli_xid x{};
    if (!sqli_xid_from(xid, &x))
        return XAER_INVAL;
    return after_rmfail(end_x(&x, rmid, wire, s), s);
}

// Prepare, rollback and commit: a lost server ends the thread's XA use with XAER_RMFAIL.
int32_t ending_call(int32_t msg, XID *xid, int rmid, long flags, uint32_t allowed)
{
    sqlitcb *s = nullptr;
    sqli_xid x{};
    uint32_t wire = 0;
    if (int32_t rc = xid_entry(xid, flags, allowed, &s, &x, &wire); rc != XA_OK)
        return rc;
    int32_t code = xid_call(msg, &x, rmid, wire, s);
    if (server_gone(s))
        code = XAER_RMFAIL;
    return after_rmfail(code, s);
}

int xa_rollback_entry(XID *xid, int rmid, long flags) { return ending_call(SQ_XROLLBACK, xid, rmid, flags, TMASYNC); }
int xa_prepare_entry(XID *xid, int rmid, long flags) { return ending_call(SQ_XPREPARE, xid, rmid, flags, TMASYNC); }

int xa_commit_entry(XID *xid, int rmid, long flags)
{
    xa_tcb_mode.fetch_or(XA_MODE_COMMIT);
    return ending_call(SQ_XCOMMIT, xid, rmid, flags, TMONEPHASE | TMNOWAIT | TMASYNC);
}

int xa_forget_entry(XID *xid, int rmid, long flags)
{
    sqlitcb *s = nullptr;
    sqli_xid x{};
    uint32_t wire = 0;
    if (int32_t rc = xid_entry(xid, flags, TMASYNC, &s, &x, &wire); rc != XA_OK)
        return rc;
    return after_rmfail(xid_call(SQ_XFORGET, &x, rmid, wire, s), s);
}

int xa_recover_entry(XID *xids, long count, int rmid, long flags)
{
    sqlitcb *s = nullptr;
    if (int32_t rc = prologue(&s); rc != XA_OK)
        return rc;
    uint32_t wire = 0;
    if (!flags_fit(flags, &wire) || (wire & ~(TMSTARTRSCAN | TMENDRSCAN)) != 0)
        return XAER_INVAL;
    if (count < 0 || count > INT32_MAX || (xids == nullptr && count > 0))
        return XAER_INVAL;
    if (sqli_xa_send_recover(static_cast<int32_t>(count), rmid, wire, s) != 0)
        return after_rmfail(XAER_RMFAIL, s);
    int32_t got = static_cast<int32_t>(count);
    sqli_xa_recover_reply(xids, &got, s);
    if (server_gone(s)) {
        s->xa_mode = 0;
        return XAER_RMFAIL;
    }
    return after_rmfail(got, s);
}

int xa_complete_entry(int *, int *, int, long) { return XAER_PROTO; }

// The two tables differ in their open alone.
#define VLM_XA_SWITCH(open)                                                                   \
    {VLM_XA_RMNAME, TMNOMIGRATE, 0, open, xa_close_entry, xa_start_entry, xa_end_entry,       \
     xa_rollback_entry, xa_prepare_entry, xa_commit_entry, xa_recover_entry, xa_forget_entry, \
     xa_complete_entry}
constinit xa_switch_t switch_plain = VLM_XA_SWITCH(xa_open_plain);
constinit xa_switch_t switch_shared = VLM_XA_SWITCH(xa_open_shared);
#undef VLM_XA_SWITCH

// SentXaOpenMsg and XaOpenMsgSent: SQ_XOPEN on the thread's connection.
int32_t open_msg(const char *info, int32_t rmid, long flags, bool open_implicit)
{
    sqlitcb *s = nullptr;
    uint32_t wire = 0;
    if (int32_t rc = open_checks(info, flags, &s, &wire); rc != XA_OK)
        return rc;
    if (started(s) && s->xa_mode != 0)
        return XA_OK;
    sqli_xa_info parsed;
    const int32_t code = sqli_xa_parse_info(info, &parsed);
    sqli_xa_info_wipe(&parsed);
    if (code != XA_OK || (!open_implicit && !parsed.parsed))
        return XAER_RMERR;
    s->xa_own_conn = 1;
    if (!started(s)) {
        if (!open_implicit || sqli_default_open(s) != 0)
            return XAER_RMERR;
        set_forkflag_tcb(1, s->back);
    }
    if (sqli_cur_conn(s) == nullptr)
        return XAER_RMERR;
    return send_open(parsed.parsed ? parsed.db : info, rmid, wire, s);
}

} // namespace

extern "C" {

VLM_API struct xa_switch_t *fn_xa_switch(void) { return &switch_plain; }

VLM_API int GetXaSwitch(unsigned long, struct xa_switch_t **sw)
{
    if (sw != nullptr)
        *sw = &switch_shared;
    return 0;
}

VLM_API int SentXaOpenMsg(char *info, int rmid, long flags) { return open_msg(info, rmid, flags, false); }
VLM_API int XaOpenMsgSent(char *info, int rmid, long flags) { return open_msg(info, rmid, flags, true); }
VLM_API int SentXaCloseMsg(char *info, int rmid, long flags) { return close_x(info, rmid, flags, false); }

VLM_API int _iqixa_state(XID *xid)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr || _sqclrca(s) != 0)
        return VLM_XA_STATE_FAILED;
    if (s->xa_mode == 0)
        return VLM_XA_STATE_NOTOPEN;
    if (!started(s)) {
        _iqseterr_tcb(E_NOTSTARTED, s->back);
        return VLM_XA_STATE_FAILED;
    }
    sqli_xid x{};
    if (!sqli_xid_from(xid, &x) || sqli_xa_send_state(&x, s) != 0)
        return VLM_XA_STATE_FAILED;
    int32_t state = VLM_XA_STATE_FAILED;
    sqli_xa_state_reply(&state, s);
    return state;
}

} // extern "C"
