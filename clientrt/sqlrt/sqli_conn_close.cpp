// The end of one connection: its shutdown in one of the three close modes, and its removal
// from the process connection table, for a DISCONNECT of the current connection, for the
// drop after a protocol failure and after the server has ended the session.
#include "sqlrt/sqli_conn.h"

#include "core/tcb.h"
#include "net/asf.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/sqli_xa.h"
#include "sqlrt/wire/sqlidebug.h"

namespace {

enum : int32_t {
    E_TX_OPEN = -1800,
    E_NOCONN = -1803,
};

// The association of c, whatever becomes of it, is no longer the block's.
void forget_assoc(sqli_connection *c)
{
    sqli_iobuf *io = c->iobuf;
    if (io == nullptr)
        return;
    io->io_call.ascid = nullptr;
    io->io_wbroken = 1;
    io->io_wspace = 0;
    io->io_rcount = 0;
    io->io_wbufobj = nullptr;
    io->io_rbufobj = nullptr;
    c->assoc_status[0] = 1;
}

// Releases the association in order; one that cannot be released is aborted at once and
// the release fails.
int32_t release_assoc(sqli_connection *c, sqlitcb *s)
{
    asf_assoc *a = c->iobuf != nullptr ? c->iobuf->io_call.ascid : nullptr;
    if (a == nullptr)
        return 0;
    int32_t rc = 0;
    if (sqli_asf_release(a, s) != 0) {
        sqli_asf_abort(a, SQLI_CLOSE_DETACH, s);
        rc = -1;
    }
    forget_assoc(c);
    return rc;
}

// What the connection's server state leaves behind on the client side.
void reset_sql_state(sqli_connection *c, sqlitcb *s)
{
    // The statements and cursors of the connection go with it, those set aside for
    // suspended XA branches too; c is current here.
    if (sqli_cur_conn(s) == c) {
        sqli_xa_resume_all(s);
        sqli_curs_freeall(s);
    }
    set_ansimode(0);
    c->warn2 = 0;
    c->warn4 = 0;
    c->warn7 = 0;
    if (c->iobuf != nullptr)
        c->iobuf->io_fltmode = 0;
    if (s->back != nullptr)
        set_fltmode_tcb(0, s->back);
}

// Takes c out of the table and frees it; false (nothing freed) when it is in neither the
// default slot nor the named list.  The caller holds the table lock.
bool take_from_table(sqli_connection *c)
{
    if (c == sqli_default_conn) {
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_conn_free(c);
        return true;
    }
    for (sqli_connection **p = &sqli_conn_list; *p != nullptr; p = &(*p)->next)
        if (*p == c) {
            *p = c->next;
            sqli_conn_free(c);
            return true;
        }
    return false;
}

// The end of the current connection after its shutdown: out of the table, no current
// connection, the connected flag and the connect mode following.
void finish_current(sqli_connection *c, sqlitcb *s)
{
    sqli_conn_switch(nullptr, s);
    if (sqli_conntab_guard table(s); table.held()) {
        take_from_table(c);
        if (sqli_default_conn == nullptr && sqli_conn_list == nullptr)
            sqli_connect_mode = 0;
    }
    if (s->back != nullptr)
        set_forkflag_tcb(0, s->back);
}

} // namespace

int32_t sqli_conn_close_one(sqli_connection *c, int32_t mode, sqlitcb *s)
{
    if (mode == SQLI_CLOSE_ORDERLY && sqli_conn_txcheck(c, E_TX_OPEN, s) != 0)
        return -1;
    return sqli_conn_shutdown(c, mode, s);
}

int32_t sqli_conn_shutdown(sqli_connection *c, int32_t mode, sqlitcb *s)
{
    sqli_connection *prev = sqli_cur_conn(s);
    sqli_conn_switch(c, s);
    int32_t rc = 0;
    sqli_iobuf *io = c->iobuf;
    asf_assoc *a = io != nullptr ? io->io_call.ascid : nullptr;
    if (mode == SQLI_CLOSE_ORDERLY) {
        if ((c->caps & SQLI_CAP_INFO) != 0 && a != nullptr) {
            sqli_putshort(SQ_EXIT, io);
            sqli_flush(io);
            // The server answers its own SQ_EXIT; what it says changes nothing.
            (void)sqli_getshort(io);
            s->req_active = 0;
        }
        rc = release_assoc(c, s);
        if (rc == 0)
            _sqclrca(s);
    } else if (a != nullptr) {
        rc = sqli_asf_abort(a, mode, s);
        forget_assoc(c);
    }
    reset_sql_state(c, s);
    if (prev != c)
        sqli_conn_switch(prev, s);
    if (rc != 0 && prev != c) {
        if (sqli_conntab_guard table(s); table.held())
            sqli_conn_release(c);
    }
    return rc;
}

int32_t sqli_conn_close_current(int32_t mode, sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr) {
        _iqseterr_tcb(E_NOCONN, s->back);
        return E_NOCONN;
    }
    if (sqli_conn_close_one(c, mode, s) != 0)
        return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
    sqlidebug_connrec(2, c->dbenv, nullptr, 3);
    finish_current(c, s);
    return sqli_sqlcode(s);
}

int32_t sqli_conn_drop(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return sqli_sqlcode(s) != 0 ? sqli_sqlcode(s) : -1;
    // The association goes at once whatever the abort answers: the sqlca keeps the error
    // that ended the connection.
    sqlca_s kept{};
    const int32_t code = sqli_sqlcode(s);
    if (s->sqlca != nullptr)
        kept = *s->sqlca;
    if (asf_assoc *a = c->iobuf != nullptr ? c->iobuf->io_call.ascid : nullptr; a != nullptr)
        sqli_asf_abort(a, SQLI_CLOSE_DETACH, s);
    forget_assoc(c);
    reset_sql_state(c, s);
    if (s->sqlca != nullptr)
        *s->sqlca = kept;
    if (s->sqlcode != nullptr)
        *s->sqlcode = code;
    finish_current(c, s);
    return code != 0 ? code : -1;
}

void sqli_conn_end_after_exit(sqlitcb *s)
{
    sqli_connection *c = sqli_cur_conn(s);
    if (c == nullptr)
        return;
    const int32_t code = sqli_sqlcode(s);
    sqlca_s kept{};
    if (s->sqlca != nullptr)
        kept = *s->sqlca;
    release_assoc(c, s);
    reset_sql_state(c, s);
    if (s->sqlca != nullptr)
        *s->sqlca = kept;
    if (s->sqlcode != nullptr)
        *s->sqlcode = code;
    finish_current(c, s);
}
