// The process connection table and the operations that open, switch and make dormant the
// connections of a thread: CONNECT, SET CONNECTION, the dormant mode and the implicit
// default connection.  The table lock is never held across a transaction check or an
// association call: both wait on the server.
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_diag.h"

#include "core/lvx_contexts.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "net/asf.h"
#include "net/asfc_records.h"
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/wire/sqlidebug.h"
#include "vlmenv.h"

#include <cstring>
#include <mutex>

sqli_connection *sqli_conn_list = nullptr;
sqli_connection *sqli_default_conn = nullptr;
int32_t sqli_default_kind = 0;
std::atomic<int32_t> sqli_connect_mode{0};
int16_t sqli_dormant_mode = 1;
std::atomic<uint32_t> sqli_table_gen{0};

namespace {

constexpr int32_t abort_at_once = 0x8000;
constexpr char archive_name[] = "__NULL_VJTAPE__";

enum : int32_t {
    E_NOMEM = -406,
    E_BUSY = -439,
    E_NOEVENTS = -554,
    E_XA = -701,
    E_TX_DORMANT = -1800,
    E_TX_LEAVE = -1801,
    E_TAKEN = -1802,
    E_NOCONN = -1803,
    E_NOENV = -1804,
    E_NONAME = -1805,
    E_EXPLICIT = -1811,
    E_INTERNAL = -1812,
    E_NOTCURRENT = -1813,
    E_NOEVENT = -1822,
    E_CONN_ENDED = -25582
};

// The two process locks, made on first use (the table lock is taken by every connect).
void *g_table_lock = nullptr;
void *g_dormant_lock = nullptr;
std::once_flag locks_made;

void make_locks()
{
    std::call_once(locks_made, [] {
        vlmOS_mutex_create(&g_table_lock, "sqli_conntab", 0);
        vlmOS_mutex_create(&g_dormant_lock, "sqli_dormant", 0);
    });
}

void record(int32_t code, sqlitcb *s) { _iqseterr_tcb(code, s->back); }

char *dup_or_null(const char *text, bool *ok)
{
    if (text == nullptr)
        return nullptr;
    char *d = crtv_dup(text);
    if (d == nullptr)
        *ok = false;
    return d;
}

void wipe_free(char *secret)
{
    if (secret == nullptr)
        return;
    volatile char *p = secret;
    while (*p != '\0')
        *p++ = '\0';
    crtv_free(secret);
}

// The user record an application passes to CONNECT ... USER.
struct user_pair {
    const char *user;
    const char *password;
};
struct user_record {
    int32_t kind;
    union {
        user_pair *pair;
        int32_t cred;
    } u;
};

sqli_connection *conn_new(const char *dbenv, const char *name, const void *user,
                          int32_t concurrent, sqlitcb *s)
{
    auto *c = static_cast<sqli_connection *>(crtv_zalloc(sizeof(sqli_connection)));
    if (c == nullptr)
        return nullptr;
    bool ok = true;
    c->dbenv = dup_or_null(dbenv, &ok);
    c->name = dup_or_null(name, &ok);
    if (const auto *u = static_cast<const user_record *>(user); u != nullptr) {
        if (u->kind == 1) {
            c->user_kind = 1;
            if (u->u.pair != nullptr) {
                c->user = dup_or_null(u->u.pair->user, &ok);
                c->password = dup_or_null(u->u.pair->password, &ok);
            }
        } else {
            c->user_kind = 16;
            c->cred = u->u.cred;
        }
    }
    c->concurrent = concurrent;
    c->release_mode = 1;
    c->brk_timeout = -1;
    c->xact_event = -1;
    c->dormant_mode = sqli_dormant_mode;
    c->iobuf = static_cast<sqli_iobuf *>(crtv_zalloc(sizeof(sqli_iobuf)));
    if (c->iobuf == nullptr)
        ok = false;
    else
        c->iobuf->io_ostcb = s->back != nullptr ? s->back->os : nullptr;
    if (!ok) {
        sqli_conn_free(c);
        return nullptr;
    }
    return c;
}


// Binds the thread to the locale context of its current settings.  0, or the error.
int32_t bind_locale(sqlitcb *s)
{
    lvx_key *key = lvx_env_key();
    if (key == nullptr)
        return E_NOMEM;
    lvx_context *ctx = nullptr;
    int32_t rc = 0;
    if (lvx_env_find(key, &ctx) == 0)
        rc = lvx_env_switch(ctx);
    else
        rc = lvx_env_create(key, &ctx, 1);
    lvx_env_key_free(key);
    (void)s;
    return rc;
}

void switch_locale(const sqli_connection *c)
{
    if (c->locale != nullptr)
        set_lvx_env(static_cast<lvx_context *>(c->locale));
}

void set_warnings(int32_t flags, sqlitcb *s)
{
    sqlca_s *ca = s->sqlca;
    if (ca == nullptr)
        return;
    if (flags == 0)
        return;
    ca->sqlwarn.sqlwarn0 = 'W';
    ca->sqlwarn.sqlwarn1 = (flags & 0x1) != 0 ? 'W' : ' ';
    ca->sqlwarn.sqlwarn2 = (flags & 0x2) != 0 ? 'W' : ' ';
    ca->sqlwarn.sqlwarn3 = (flags & 0x4) != 0 ? 'W' : ' ';
    ca->sqlwarn.sqlwarn4 = (flags & 0x8) != 0 ? 'W' : ' ';
    ca->sqlwarn.sqlwarn6 = (flags & 0x20) != 0 ? 'W' : ' ';
    ca->sqlwarn.sqlwarn7 = (flags & 0x40) != 0 ? 'W' : ' ';
}

int32_t warn_flags(const sqli_connection *c)
{
    return 0x10 | (c->warn1 != 0 ? 0x1 : 0) | (c->warn2 != 0 ? 0x2 : 0) |
           (c->warn3 != 0 ? 0x4 : 0) | (c->warn4 != 0 ? 0x8 : 0) | (c->warn6 != 0 ? 0x20 : 0) |
           (c->warn7 != 0 ? 0x40 : 0);
}

int32_t connect_open(int32_t kind, const char *dbenv, const char *given, void *user,
                     int32_t concurrent, sqlitcb *s)
{
    alltcb *t = s->back;
    if (int32_t rc = bind_locale(s); rc != 0) {
        record(rc, s);
        return rc;
    }
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (sqli_net_init(s) != 0)
        return -1;
    if (s->xa_mode != 0) {
        record(E_XA, s);
        return E_XA;
    }
    sqli_diag_connmark(s);
    if (kind == SQLI_CONNECT_NAMED && (dbenv == nullptr || dbenv[0] == '\0')) {
        record(E_NOENV, s);
        return E_NOENV;
    }
    const char *name = given;
    if (given == nullptr)
        name = kind == SQLI_CONNECT_ARCHIVE && dbenv == nullptr ? archive_name : dbenv;
    else if (given[0] == '\0') {
        record(E_NONAME, s);
        return E_NONAME;
    }
    sqli_connection *prev = sqli_cur_conn(s);
    if (prev != nullptr && prev->concurrent == 0 && sqli_conn_txcheck(prev, E_TX_LEAVE, s) != 0)
        return sqli_sqlcode(s);

    sqli_conntab_guard table(s);
    if (!table.held())
        return sqli_sqlcode(s);
    int32_t err = 0;
    if (kind == SQLI_CONNECT_IMPLICIT && sqli_connect_mode == 2)
        err = E_EXPLICIT;
    else if (kind == SQLI_CONNECT_DEFAULT || kind == SQLI_CONNECT_IMPLICIT)
        err = sqli_default_conn != nullptr ? E_TAKEN : 0;
    else if (kind == SQLI_CONNECT_NAMED || kind == SQLI_CONNECT_ARCHIVE)
        err = sqli_conn_find(name) != nullptr ? E_TAKEN : 0;
    else
        err = E_INTERNAL;
    sqli_connection *c = nullptr;
    if (err == 0 && (c = conn_new(dbenv, name, user, concurrent, s)) == nullptr)
        err = E_NOMEM;
    if (err != 0) {
        record(err, s);
        return err;
    }
    c->locale = t != nullptr ? t->lvx : nullptr;
    if (sqli_conn_claim(c, s) != 0) {
        sqli_conn_free(c);
        table.unlock();
        return sqli_sqlcode(s);
    }
    const int32_t old_kind = sqli_default_kind;
    const int32_t old_mode = sqli_connect_mode;
    const bool named = kind == SQLI_CONNECT_NAMED || kind == SQLI_CONNECT_ARCHIVE;
    if (kind == SQLI_CONNECT_DEFAULT) {
        sqli_default_conn = c;
        sqli_default_kind = 2;
        sqli_connect_mode = 2;
    } else if (kind == SQLI_CONNECT_IMPLICIT) {
        sqli_default_conn = c;
        sqli_default_kind = 1;
        sqli_connect_mode = 1;
    } else {
        // An archive connection stays in the named list alone: pointing the default slot at
        // the connection that was current would put one block in two places, and a close of
        // the default connection would free a block that is still listed.
        sqli_connect_mode = 2;
        sqli_table_gen.fetch_add(1, std::memory_order_release);
        c->next = sqli_conn_list;
        sqli_conn_list = c;
    }
    table.unlock();

    // The activation makes the new connection current; a failure after it leaves the thread
    // without one.
    // What the open records carries the names of the connection being made.
    sqli_diag_opening(s, c);
    int32_t rc = sqli_conn_request(c, nullptr, kind == SQLI_CONNECT_IMPLICIT, s,
                                   kind == SQLI_CONNECT_ARCHIVE);
    if (rc == 0) {
        char *server = nullptr;
        asf_assoc *a = c->iobuf->io_call.ascid;
        rc = sqli_conn_srvinfo(a, &server, s);
        if (rc == 0) {
            c->server = server;
            rc = sqli_conn_activate(c, s);
        } else {
            sqli_asf_abort(a, 1, s);
            c->iobuf->io_call.ascid = nullptr;
        }
    }
    sqli_diag_opening(s, nullptr);
    if (rc != 0) {
        if (sqli_cur_conn(s) == c)
            sqli_conn_switch(nullptr, s);
        if (c->iobuf != nullptr && c->iobuf->io_call.ascid != nullptr) {
            // The association was opened; nothing of it may outlive the block.
            const int32_t keep = sqli_sqlcode(s);
            sqli_asf_abort(c->iobuf->io_call.ascid, 1, s);
            c->iobuf->io_call.ascid = nullptr;
            record(keep, s);
        }
        // The block goes even when the lock cannot be had: it must not stay listed.
        table.lock();
        if (named) {
            if (!sqli_conn_unlink(c))
                record(E_INTERNAL, s);
        } else {
            sqli_default_conn = nullptr;
            sqli_default_kind = old_kind;
        }
        sqli_connect_mode = old_mode;
        sqli_conn_free(c);
        table.unlock();
        return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
    }
    if (prev != nullptr && prev != c && table.lock()) {
        sqli_conn_release(prev);
        table.unlock();
    }

    uint32_t caps = 0;
    if (sqli_negotiate(s, &caps, c->srv_protocap) != 0)
        return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
    c->caps = caps;
    if ((caps & SQLI_CAP_INFO) == 0) {
        c->warn4 = 1;
        if (s->sqlca != nullptr)
            s->sqlca->sqlwarn.sqlwarn4 = 'W';
    }
    if ((kind == SQLI_CONNECT_NAMED && c->dbenv[0] != '@') || kind == SQLI_CONNECT_IMPLICIT)
        c->db_open = 1;
    // Diagnostics of the statements that follow name a named connection and its server.
    if (named)
        sqli_diag_setnames(c->server, c->name, s);
    else
        sqli_diag_setnames(nullptr, nullptr, s);
    const char *v = vlm_getenv("OPTOFC");
    c->optofc = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
    v = vlm_getenv("OPTMSG");
    c->optmsg = v != nullptr && std::strcmp(v, "1") == 0 ? 1 : 0;
    c->delimident = vlm_getenv("DELIMIDENT");
    if (t != nullptr)
        set_forkflag_tcb(1, t);
    sqli_conn_sendenv(c, s);
    // A server that ended the session on the settings took the connection with it.
    if (sqli_cur_conn(s) == c)
        sqlidebug_connrec(0, c->dbenv, given, kind);
    return sqli_sqlcode(s);
}

// SET CONNECTION name DORMANT by the thread that made that connection current by the same
// name, with the table unchanged since: the lookup under the table lock would find the
// current connection again (names are unique in the named list, and no other thread unlinks
// a connection this one holds), so the step needs no lock.  The thread's fields are saved
// into the connection before its claim goes, so that the next claimer finds them.  False,
// with nothing done, when any of this does not hold; then the full step runs.  A connection
// opened without concurrent transactions needs its transaction check: the full step.
bool dormant_by_name_again(const char *name, sqlitcb *s)
{
    sqli_connection *cur = sqli_cur_conn(s);
    if (cur == nullptr || cur != s->set_listed || name == nullptr || name[0] == '\0' ||
        sqli_table_gen.load(std::memory_order_acquire) != s->set_listed_gen)
        return false;
    if (cur->concurrent == 0 || cur->name == nullptr || std::strcmp(cur->name, name) != 0)
        return false;
    sqli_conn_switch(nullptr, s);
    sqli_conn_release(cur);
    sqlidebug_connrec(1, cur->dbenv, name, SQLI_SET_NAMED);
    return true;
}

int32_t connect_set(int32_t kind, const char *name, int32_t dormant, sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->xa_mode != 0) {
        record(E_XA, s);
        return E_XA;
    }
    sqli_diag_connmark(s);
    if (dormant != 0 && kind == SQLI_SET_NAMED && dormant_by_name_again(name, s))
        return sqli_sqlcode(s);
    sqli_conntab_guard table(s);
    if (!table.held())
        return sqli_sqlcode(s);
    sqli_connection *cur = sqli_cur_conn(s);
    sqli_connection *target = nullptr;
    int32_t err = 0;
    if (kind == SQLI_SET_NAMED) {
        if (name == nullptr || name[0] == '\0')
            err = E_NONAME;
        else if ((target = sqli_conn_find(name)) == nullptr)
            err = E_NOCONN;
    } else if (kind == SQLI_SET_DEFAULT) {
        if ((target = sqli_default_conn) == nullptr)
            err = E_NOCONN;
    } else if (kind == SQLI_SET_CURRENT) {
        if ((target = cur) == nullptr)
            err = E_NOCONN;
    } else {
        err = E_INTERNAL;
    }
    if (err == 0 && dormant != 0 && target != cur)
        err = E_NOTCURRENT;
    if (err != 0) {
        record(err, s);
        return err;
    }
    if (dormant != 0) {
        if (target->concurrent == 0) {
            table.unlock();
            if (sqli_conn_txcheck(target, E_TX_DORMANT, s) != 0)
                return sqli_sqlcode(s);
            if (!table.lock())
                return sqli_sqlcode(s);
        }
        sqli_conn_release(target);
        sqli_conn_switch(nullptr, s);
        table.unlock();
        sqlidebug_connrec(1, target->dbenv, name, kind);
        return sqli_sqlcode(s);
    }
    if (cur == nullptr || cur->concurrent != 0) {
        if (target != cur && sqli_conn_claim(target, s) != 0) {
            table.unlock();
            return sqli_sqlcode(s);
        }
        switch_locale(target);
    } else {
        switch_locale(target);
        if (target != cur && sqli_conn_claim(target, s) != 0) {
            table.unlock();
            return sqli_sqlcode(s);
        }
        table.unlock();
        if (sqli_conn_txcheck(cur, E_TX_LEAVE, s) != 0) {
            const int32_t keep = sqli_sqlcode(s);
            if (table.lock()) {
                if (target != cur)
                    sqli_conn_release(target);
                table.unlock();
            }
            record(keep, s);
            return keep;
        }
        if (!table.lock())
            return sqli_sqlcode(s);
    }
    if (cur != nullptr && cur != target)
        sqli_conn_release(cur);
    const uint32_t gen = sqli_table_gen.load(std::memory_order_relaxed);
    table.unlock();
    sqli_conn_switch(target, s);
    if (kind == SQLI_SET_NAMED) {
        s->set_listed = target;
        s->set_listed_gen = gen;
        sqli_diag_setnames(target->server, target->name, s);
    } else
        sqli_diag_setnames(nullptr, nullptr, s);
    set_warnings(warn_flags(target), s);
    set_ansimode(target->warn2 != 0 ? 1 : 0);
    if (s->back != nullptr)
        set_fltmode_tcb(target->iobuf != nullptr ? target->iobuf->io_fltmode : 0, s->back);
    sqlidebug_connrec(1, target->dbenv, name, kind);
    return sqli_sqlcode(s);
}

} // namespace

sqli_connection *sqli_conn_new(const char *dbenv, const char *name, const void *user,
                               int32_t concurrent, sqlitcb *s)
{
    return conn_new(dbenv, name, user, concurrent, s);
}

int32_t sqli_default_open(sqlitcb *s)
{
    constexpr int32_t connect_kind_default = 4;
    return sqli_connect_open_tcb(1, connect_kind_default, nullptr, nullptr, nullptr, 0, s->back);
}

void sqli_conn_free(sqli_connection *c)
{
    if (c == nullptr)
        return;
    sqli_table_gen.fetch_add(1, std::memory_order_release);
    crtv_free_if(c->dbenv);
    crtv_free_if(c->name);
    crtv_free_if(c->user);
    wipe_free(c->password);
    crtv_free_if(c->server);
    crtv_free_if(c->iobuf);
    crtv_free(c);
}

namespace {

void *conntab_handle()
{
    make_locks();
    return g_table_lock;
}

} // namespace

sqli_conntab_guard::sqli_conntab_guard(sqlitcb *s) : lock_(conntab_handle()), s_(s)
{
    if (!lock_.held())
        record(E_INTERNAL, s_);
}

bool sqli_conntab_guard::lock()
{
    if (lock_.held())
        return true;
    if (!lock_.lock())
        record(E_INTERNAL, s_);
    return lock_.held();
}

void sqli_conntab_guard::unlock()
{
    if (lock_.held() && lock_.unlock() != 0)
        record(E_INTERNAL, s_);
}

int32_t sqli_conn_claim(sqli_connection *c, sqlitcb *s)
{
    if (c->dormant_mode != 1)
        return 0;
    // A claim goes under the table lock, a release of the thread's own connection may go
    // without it: the word is read with acquire, so a claimer sees what the releaser left
    // in the block.
    std::atomic_ref<int32_t> in_use(c->in_use);
    if (in_use.load(std::memory_order_acquire) != 0) {
        record(E_TAKEN, s);
        return -1;
    }
    in_use.store(1, std::memory_order_relaxed);
    return 0;
}

void sqli_conn_release(sqli_connection *c)
{
    if (c != nullptr && c->dormant_mode == 1)
        std::atomic_ref<int32_t>(c->in_use).store(0, std::memory_order_release);
}

sqli_connection *sqli_conn_find(const char *name)
{
    if (name == nullptr)
        return nullptr;
    for (sqli_connection *c = sqli_conn_list; c != nullptr; c = c->next)
        if (c->name != nullptr && std::strcmp(c->name, name) == 0)
            return c;
    return nullptr;
}

void sqli_conn_switch(sqli_connection *c, sqlitcb *s)
{
    sqli_connection *cur = sqli_cur_conn(s);
    if (cur == c && c != nullptr)
        return;
    s->set_listed = nullptr;
    if (cur != nullptr) {
        cur->saved_active = s->req_active;
        cur->saved_xa = s->xa_mode;
        cur->saved_branches = s->xa_branches;
    }
    if (c == nullptr) {
        s->cur_conn = nullptr;
        s->req_active = 0;
        s->xa_mode = 0;
        s->xa_branches = nullptr;
        return;
    }
    s->cur_conn = c;
    s->req_active = c->saved_active;
    s->xa_mode = c->saved_xa;
    s->xa_branches = c->saved_branches;
    if (sqli_iobuf *io = c->iobuf; io != nullptr) {
        io->io_conn = c;
        io->io_reqflag = &s->req_active;
        io->io_ostcb = s->back != nullptr ? s->back->os : nullptr;
    }
}

namespace {

// The reply to a transaction check ended c (dropped or closed, and freed): the connection
// that was current before comes back, and the check fails, so that no caller goes on
// with c.
int32_t lost_in_check(sqli_connection *prev, const sqli_connection *c, sqlitcb *s)
{
    if (prev != c && sqli_cur_conn(s) == nullptr)
        sqli_conn_switch(prev, s);
    if (sqli_sqlcode(s) >= 0)
        record(E_CONN_ENDED, s);
    return sqli_sqlcode(s);
}

} // namespace

int32_t sqli_conn_txcheck(sqli_connection *c, int32_t err, sqlitcb *s)
{
    if (c->dormant_mode == 1 && std::atomic_ref<int32_t>(c->in_use).load(std::memory_order_relaxed) == 0) {
        record(E_INTERNAL, s);
        return -1;
    }
    if ((c->caps & SQLI_CAP_INFO) == 0) {
        if (c->db_open == 0)
            return 0;
        if (err != 0)
            record(err, s);
        return err != 0 ? err : -1;
    }
    sqli_connection *prev = sqli_cur_conn(s);
    sqli_conn_switch(c, s);
    sqli_iobuf *io = c->iobuf;
    sqli_putshort(SQ_TXSTATE, io);
    _sqs_eot(s);
    int32_t code = sqli_getshort(io);
    s->req_active = 0;
    int32_t result = 0;
    if (code == SQ_ERR) {
        _sqg_err(s);
    } else if (code == SQ_TXSTATE) {
        const int32_t state = sqli_getshort(io);
        if (sqli_recv_failed(io)) {
            // The state is the fill of a failed receive, not the server's.
            _sqg_unexpected(s, -1);
            return lost_in_check(prev, c, s);
        }
        if (state != 0) {
            if (err != 0)
                record(err, s);
            result = err != 0 ? err : -1;
        }
    } else {
        _sqg_unexpected(s, code);
        return lost_in_check(prev, c, s);
    }
    code = sqli_getshort(io);
    sqli_reply_tail(code, s);
    if (sqli_cur_conn(s) != c)
        return lost_in_check(prev, c, s);
    sqli_conn_switch(prev, s);
    return result;
}

int32_t sqli_connect_open_tcb(int32_t, int32_t kind, const char *dbenv, const char *name,
                              void *user, int32_t concurrent, alltcb *t)
{
    if (t == nullptr || t->sqli == nullptr)
        return -1;
    return connect_open(kind, dbenv, name, user, concurrent, t->sqli);
}

extern "C" {

VLM_API int32_t sqli_connect_open(int32_t version, int32_t kind, const char *dbenv,
                                  const char *name, void *user, int32_t concurrent)
{
    return sqli_connect_open_tcb(version, kind, dbenv, name, user, concurrent, rt_check_alltcb());
}

VLM_API int32_t sqli_connect_open_tcb2(int32_t version, int32_t kind, const char *dbenv,
                                       const char *name, void *user, int32_t concurrent,
                                       alltcb *t)
{
    return sqli_connect_open_tcb(version, kind, dbenv, name, user, concurrent, t);
}

VLM_API int32_t sqli_connect_set_tcb(int32_t kind, const char *name, int32_t dormant, alltcb *t)
{
    if (t == nullptr || t->sqli == nullptr)
        return -1;
    return connect_set(kind, name, dormant, t->sqli);
}

VLM_API int32_t sqli_connect_set(int32_t kind, const char *name, int32_t dormant)
{
    return sqli_connect_set_tcb(kind, name, dormant, rt_check_alltcb());
}

VLM_API int32_t sqli_setdormant_tcb(int16_t mode, alltcb *t)
{
    if (t == nullptr || t->sqli == nullptr)
        return -1;
    sqlitcb *s = t->sqli;
    make_locks();
    os_mutex_guard dormant(g_dormant_lock);
    if (!dormant.held()) {
        record(E_INTERNAL, s);
        return E_INTERNAL;
    }
    sqli_dormant_mode = mode;
    if (sqli_connection *c = sqli_cur_conn(s); c != nullptr)
        c->dormant_mode = mode;
    if (dormant.unlock() != 0) {
        record(E_INTERNAL, s);
        return E_INTERNAL;
    }
    return 0;
}

VLM_API int32_t _sqs_(int32_t, sqlitcb *s)
{
    if (s == nullptr)
        return -1;
    // Other threads connect and disconnect meanwhile: one reading of the mode decides.
    const int32_t mode = sqli_connect_mode.load();
    if (mode == 0 || (mode == 1 && (s->back == nullptr || get_forkflag_tcb(s->back) == 0)))
        return sqli_connect_open_tcb(1, SQLI_CONNECT_IMPLICIT, nullptr, nullptr, nullptr, 0,
                                     s->back);
    if (sqli_cur_conn(s) == nullptr) {
        if (mode == 2)
            record(E_EXPLICIT, s);
        else if (mode == 1)
            record(E_NOCONN, s);
    }
    return sqli_sqlcode(s);
}

VLM_API int32_t sqldone(void)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    return s->req_active != 0 ? E_BUSY : 0;
}

VLM_API void *service13(void)
{
    sqlitcb *s = rt_check_sqli();
    return s != nullptr ? s->cur_conn : nullptr;
}

VLM_API char *vlm_getcur_conn_name(void)
{
    sqli_connection *c = sqli_cur_conn(rt_check_sqli());
    return c != nullptr ? c->name : nullptr;
}

VLM_API int32_t _iqftodflag(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr ? c->warn4 : 0;
}

VLM_API int32_t vlm_xactevent(int16_t *r)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return -1;
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr) {
        record(E_NOCONN, s);
        return E_NOCONN;
    }
    if ((c->caps & SQLI_CAP_KWS) == 0) {
        record(E_NOEVENTS, s);
        return E_NOEVENTS;
    }
    if (r == nullptr || c->xact_event < 0) {
        record(E_NOEVENT, s);
        return E_NOEVENT;
    }
    r[0] = c->xact_event;
    r[1] = c->xact_newlevel;
    r[2] = c->xact_oldlevel;
    c->xact_event = -1;
    return 0;
}

VLM_API int32_t vlm_lvar_alloc(int16_t mode)
{
    if (sqlitcb *s = rt_check_sqli(); s != nullptr)
        s->lvar_mode = mode;
    return 0;
}

} // extern "C"

// Takes c out of the named list; false when it is not there.  The caller holds the table
// lock.
bool sqli_conn_unlink(sqli_connection *c)
{
    for (sqli_connection **p = &sqli_conn_list; *p != nullptr; p = &(*p)->next)
        if (*p == c) {
            sqli_table_gen.fetch_add(1, std::memory_order_release);
            *p = c->next;
            c->next = nullptr;
            return true;
        }
    return false;
}
