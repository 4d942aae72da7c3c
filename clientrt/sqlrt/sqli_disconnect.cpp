// DISCONNECT of one connection, of the default, the current or all connections, in orderly,
// detach and abort modes; the session-ending calls; what becomes of a thread's connection
// when the thread ends; the rollback of the current transaction.
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"

#include "core/tcb.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/sqli_xa.h"
#include "sqlrt/wire/sqlidebug.h"

#include <cstring>

namespace {

enum : int32_t {
    E_XA = -701,
    E_TX_OPEN = -1800,
    E_NOCONN = -1803,
    E_NONAME = -1805,
    E_NONE_AT_ALL = -1807,
    E_SHUTDOWN = -1810,
    E_INTERNAL = -1812,
};

enum : int32_t {
    KIND_NAMED = 0,
    KIND_DEFAULT = 1,
    KIND_ALL = 2,
    KIND_CURRENT = 3,
    KIND_DEFAULT_CONN = 4,
    KIND_ARCHIVE = 5,
};

constexpr char archive_name[] = "__NULL_VJTAPE__";
constexpr size_t kept_env_size = 1024;
constexpr int32_t rollback_stmt_kind = 36;

void record_close_error(int32_t code, sqlitcb *s) { _iqseterr_tcb(code, s->back); }

// The sqlcode after a failed close: what the close recorded, or -1.
int32_t failed(const sqlitcb *s) { return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1; }

// Claims c for the thread unless it is current; the table lock is taken for the claim.
int32_t claim_unless_current(sqli_connection *c, sqlitcb *s)
{
    if (c == sqli_cur_conn(s))
        return 0;
    sqli_conntab_guard table(s);
    if (!table.held())
        return -1;
    return sqli_conn_claim(c, s);
}

// Leaves the thread without c as its current connection before c is freed: the switch
// writes the thread's state into the block it leaves.
void leave_if_current(sqli_connection *c, sqlitcb *s)
{
    if (sqli_cur_conn(s) == c)
        sqli_conn_switch(nullptr, s);
}

int32_t close_default(int32_t mode, sqlitcb *s)
{
    sqli_connection *c = sqli_default_conn;
    if (c == nullptr) {
        record_close_error(E_NOCONN, s);
        return E_NOCONN;
    }
    if (claim_unless_current(c, s) != 0)
        return failed(s);
    if (sqli_conn_close_one(c, mode, s) != 0)
        return failed(s);
    leave_if_current(c, s);
    sqli_conntab_guard table(s);
    if (!table.held())
        return failed(s);
    if (sqli_default_conn == c) {
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
    }
    sqli_conn_free(c);
    return 0;
}

int32_t close_current(int32_t mode, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr) {
        record_close_error(E_NOCONN, s);
        return E_NOCONN;
    }
    if (sqli_conn_close_one(c, mode, s) != 0)
        return failed(s);
    sqli_conn_switch(nullptr, s);
    sqli_conntab_guard table(s);
    if (!table.held())
        return failed(s);
    if (c == sqli_default_conn) {
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_conn_free(c);
    } else if (sqli_conn_unlink(c)) {
        sqli_conn_free(c);
    } else {
        // Not in the table: a block we cannot account for is left alone, never freed twice.
        record_close_error(E_INTERNAL, s);
    }
    return 0;
}

int32_t close_named(int32_t kind, const char *name, int32_t mode, char *kept_env, sqlitcb *s)
{
    if (kind == KIND_ARCHIVE && (name == nullptr || name[0] == '\0'))
        name = archive_name;
    if (name == nullptr || name[0] == '\0') {
        record_close_error(E_NONAME, s);
        return E_NONAME;
    }
    sqli_conntab_guard table(s);
    if (!table.held())
        return failed(s);
    sqli_connection *c = sqli_conn_find(name);
    if (c == nullptr) {
        table.unlock();
        record_close_error(E_NOCONN, s);
        return E_NOCONN;
    }
    if (c != sqli_cur_conn(s) && sqli_conn_claim(c, s) != 0) {
        table.unlock();
        return failed(s);
    }
    table.unlock();
    if (c->dbenv != nullptr) {
        std::strncpy(kept_env, c->dbenv, kept_env_size);
        kept_env[kept_env_size] = '\0';
    }
    if (sqli_conn_close_one(c, mode, s) != 0)
        return failed(s);
    leave_if_current(c, s);
    if (!table.lock())
        return failed(s);
    if (sqli_conn_unlink(c))
        sqli_conn_free(c);
    else
        record_close_error(E_INTERNAL, s);
    return 0;
}

// Whether c is still in the table, found by its address alone: a connection that a reply
// ended is freed.  The caller holds the table lock.
bool listed(const sqli_connection *c)
{
    if (c == sqli_default_conn)
        return true;
    for (const sqli_connection *p = sqli_conn_list; p != nullptr; p = p->next)
        if (p == c)
            return true;
    return false;
}

// Step 2 of an orderly close of all: every connection's transaction check, none closed when
// one fails.  The caller holds the table lock.
int32_t check_all(sqlitcb *s)
{
    sqli_connection *cur = sqli_cur_conn(s);
    auto check = [&](sqli_connection *c, bool named) -> int32_t {
        if (c != cur && sqli_conn_claim(c, s) != 0)
            return -1;
        if (named)
            sqli_diag_setnames(c->server, c->name, s);
        else
            sqli_diag_setnames(nullptr, nullptr, s);
        int32_t rc = 0;
        if (c == cur || c->concurrent != 0)
            rc = sqli_conn_txcheck(c, E_TX_OPEN, s);
        if (c != cur && (rc == 0 || listed(c)))
            sqli_conn_release(c);
        return rc;
    };
    if (sqli_default_conn != nullptr && check(sqli_default_conn, false) != 0)
        return -1;
    for (sqli_connection *c = sqli_conn_list; c != nullptr; c = c->next)
        if (check(c, true) != 0)
            return -1;
    return 0;
}

// Closes every connection; the table lock (which its holder may take again) is held from
// the first check to the end, shutdowns included.
int32_t close_all(int32_t mode, sqlitcb *s)
{
    sqli_conntab_guard table(s);
    if (!table.held())
        return failed(s);
    if (sqli_conn_list == nullptr && sqli_cur_conn(s) == nullptr && sqli_default_conn == nullptr) {
        table.unlock();
        if (mode == SQLI_CLOSE_ORDERLY)
            record_close_error(E_NONE_AT_ALL, s);
        return sqli_sqlcode(s);
    }
    if (mode == SQLI_CLOSE_ORDERLY && check_all(s) != 0) {
        table.unlock();
        return failed(s);
    }
    auto shut = [&](sqli_connection *c) {
        if (sqli_conn_shutdown(c, mode, s) != 0)
            record_close_error(E_SHUTDOWN, s);
        leave_if_current(c, s);
        if (c == sqli_default_conn) {
            sqli_default_conn = nullptr;
            sqli_default_kind = 0;
        }
        sqli_conn_free(c);
    };
    while (sqli_connection *c = sqli_conn_list) {
        sqli_table_gen.fetch_add(1, std::memory_order_release);
        sqli_conn_list = c->next;
        c->next = nullptr;
        sqli_diag_setnames(c->server, c->name, s);
        shut(c);
    }
    if (sqli_connection *c = sqli_default_conn) {
        sqli_diag_setnames(nullptr, nullptr, s);
        shut(c);
    }
    sqli_default_conn = nullptr;
    sqli_default_kind = 0;
    sqli_conn_list = nullptr;
    sqli_conn_switch(nullptr, s);
    sqli_connect_mode = 0;
    table.unlock();
    return sqli_sqlcode(s);
}

// Steps 6 and 7: the thread's flags and diagnostics names after the close, the trace record.
void after_close(int32_t kind, const char *name, const char *kept_env, sqlitcb *s)
{
    sqli_connection *cur = sqli_cur_conn(s);
    if (cur == nullptr && s->back != nullptr)
        set_forkflag_tcb(0, s->back);
    if (cur != nullptr) {
        if (cur == sqli_default_conn)
            sqli_diag_setnames(nullptr, nullptr, s);
        else
            sqli_diag_setnames(cur->server, cur->name, s);
    } else {
        sqli_diag_setnames(nullptr, nullptr, s);
        if (sqli_conntab_guard table(s); table.held()) {
            if (sqli_default_conn == nullptr && sqli_conn_list == nullptr)
                sqli_connect_mode = 0;
        }
    }
    // An error recorded on the way already stands in the area.
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    sqli_setwarn(0x10, s);
    sqlidebug_connrec(2, kept_env, name, kind);
}

int32_t connect_close(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca, sqlitcb *s)
{
    if (keep_sqlca == 0) {
        if (int32_t rc = _sqclrca(s); rc != 0)
            return rc;
    }
    if (s->xa_mode != 0) {
        record_close_error(E_XA, s);
        return E_XA;
    }
    if (kind < 0 || kind > KIND_ARCHIVE || mode < SQLI_CLOSE_ORDERLY || mode > SQLI_CLOSE_ABORT) {
        record_close_error(E_INTERNAL, s);
        return E_INTERNAL;
    }
    // The closed connection's environment text, for the trace record written after it.
    char kept_env[kept_env_size + 1] = {};
    const sqli_connection *single = kind == KIND_CURRENT ? sqli_cur_conn(s)
                                    : kind == KIND_DEFAULT || kind == KIND_DEFAULT_CONN
                                        ? sqli_default_conn
                                        : nullptr;
    if (single != nullptr && single->dbenv != nullptr)
        std::strncpy(kept_env, single->dbenv, kept_env_size);
    int32_t rc = 0;
    switch (kind) {
    case KIND_DEFAULT:
    case KIND_DEFAULT_CONN:
        rc = close_default(mode, s);
        break;
    case KIND_ALL:
        rc = close_all(mode, s);
        break;
    case KIND_CURRENT:
        rc = close_current(mode, s);
        break;
    default:
        rc = close_named(kind, name, mode, kept_env, s);
        break;
    }
    if (rc != 0 && kind != KIND_ALL)
        return rc;
    after_close(kind, name, kept_env, s);
    return sqli_sqlcode(s);
}

// The sqlca's status at a session end call; the connected flag clears on success.
int32_t end_session(int32_t kind, int32_t mode)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr || t->sqli == nullptr)
        return -1;
    const int32_t rc = connect_close(kind, nullptr, mode, 0, t->sqli);
    if (rc == 0)
        set_forkflag_tcb(0, t);
    return rc;
}

} // namespace

int32_t sqli_rollback_current(sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    sqli_curs_txend(rollback_stmt_kind, s);
    if (sqli_sqlcode(s) == 0)
        _sqs_(0, s);
    if (sqli_sqlcode(s) == 0 && sqli_cur_conn(s) != nullptr) {
        _sqs_rbwork(s);
        _vlm_cursor none{};
        sqli_roundtrip(&none, 0, s);
        if (sqli_sqlcode(s) == 0)
            sqli_diag_record(s);
    }
    return sqli_sqlcode(s);
}

void sqli_conn_thread_exit(sqlitcb *s)
{
    if (s == nullptr)
        return;
    if (s->xa_mode != 0 && s->xa_exit_hook != 0) {
        // The thread's branch goes to the XA switch, which rolls it back.
        sqli_xa_thread_exit(s);
        sqli_xa_resume_all(s);
        s->xa_mode = 0;
    }
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    if (c->concurrent == 0 && c->iobuf != nullptr && c->iobuf->io_call.ascid != nullptr &&
        sqli_conn_txcheck(c, 0, s) != 0) {
        if (sqli_cur_conn(s) == c)
            sqli_rollback_current(s);
    }
    if (sqli_conntab_guard table(s); table.held())
        sqli_conn_release(sqli_cur_conn(s));
    sqli_conn_switch(nullptr, s);
}

extern "C" {

VLM_API int32_t sqli_connect_close_tcb(int32_t kind, const char *name, int32_t mode,
                                       int32_t keep_sqlca, alltcb *t)
{
    if (t == nullptr || t->sqli == nullptr)
        return -1;
    return connect_close(kind, name, mode, keep_sqlca, t->sqli);
}

VLM_API int32_t sqli_connect_close(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca)
{
    return sqli_connect_close_tcb(kind, name, mode, keep_sqlca, rt_check_alltcb());
}

VLM_API int32_t sqldetach(void) { return end_session(KIND_CURRENT, SQLI_CLOSE_DETACH); }

VLM_API int32_t sqlexit(void) { return end_session(KIND_ALL, SQLI_CLOSE_ABORT); }

} // extern "C"
