// Connection handles: taken from their environment's pool, every field set to its default
// on each allocation (a reused slot keeps what its last user left), freed back to the pool.
#include "cli.h"
#include "desc.h"
#include "lo_fns.h"
#include "proto/proto.h"
#include "xa_conn.h"
#include "xlat/xlat.h"

#include <cstdlib>
#include <cstring>

namespace {

// Every field after the header at its default; the slot's header, lock and information
// record are the caller's.
void dbc_defaults(cli_dbc *dbc)
{
    cli_conninfo *info = dbc->conninfo;
    const cli_handle head = dbc->h;
    std::memset(static_cast<void *>(dbc), 0, sizeof *dbc);
    dbc->h = head;
    dbc->conninfo = info;
    dbc->autocommit = SQL_AUTOCOMMIT_ON;
    dbc->text_marker = 2;
    dbc->isolation = SQL_TXN_READ_COMMITTED;
    dbc->odbc_cursors = SQL_CUR_USE_DRIVER;
    dbc->long_identifiers = -1;
    std::memcpy(dbc->trace_file, "\\SQL.LOG", sizeof "\\SQL.LOG");
    dbc->xid.format_id = -1;
}

void pending_free(cli_dbc *dbc)
{
    cli_pending_attr *p = dbc->pending;
    while (p != nullptr) {
        cli_pending_attr *next = p->next;
        std::free(p);
        p = next;
    }
    dbc->pending = nullptr;
}

void conninfo_free(cli_dbc *dbc)
{
    cli_routine_cache_drop(dbc);
    if (dbc->conninfo == nullptr)
        return;
    cli_conninfo_free(dbc);
    std::free(dbc->conninfo);
    dbc->conninfo = nullptr;
}

} // namespace

SQLRETURN cli_dbc_lock_new(cli_handle *diag, cli_dbc *dbc, int32_t *warn)
{
    dbc->h.type = CLI_DBC;
    dbc->h.lock = plat_mutex_create();
    if (dbc->h.lock == nullptr)
        return cli_post_error(diag, CLI_E_LOCK, warn);
    dbc->h.slot_flags |= CLI_SLOT_READY;
    return CLI_OK;
}

void cli_dbc_lock_close(cli_dbc *dbc)
{
    if (dbc->h.lock != nullptr)
        plat_mutex_close(dbc->h.lock);
    dbc->h.lock = nullptr;
    dbc->h.slot_flags &= ~CLI_SLOT_READY;
}

SQLRETURN cli_dbc_alloc(cli_env *env, SQLHANDLE *out, int32_t *warn)
{
    cli_diag_clear(&env->h);
    if (cli_check_state(&env->h, 1, warn) != CLI_OK)
        return CLI_ERROR;
    if (out == nullptr)
        return cli_post_error(&env->h, CLI_E_NULL_POINTER, warn);
    cli_handle *slot = nullptr;
    if (cli_slot_take(&env->h, &env->dbc_pool, &slot, sizeof(cli_dbc), CLI_SLOTS_PER_BLOCK, warn) != CLI_OK)
        return CLI_ERROR;
    auto *dbc = reinterpret_cast<cli_dbc *>(slot);
    auto give_back = [&](SQLRETURN rc) {
        dbc->h.slot_flags &= ~CLI_SLOT_IN_USE;
        return rc;
    };
    if ((dbc->h.slot_flags & CLI_SLOT_READY) == 0 && cli_dbc_lock_new(&env->h, dbc, warn) != CLI_OK)
        return give_back(CLI_ERROR);
    dbc_defaults(dbc);
    if (dbc->conninfo == nullptr) {
        dbc->conninfo = static_cast<cli_conninfo *>(std::calloc(1, sizeof(cli_conninfo)));
        if (dbc->conninfo == nullptr)
            return give_back(cli_post_server_error(&env->h, CLI_SRV_NO_MEMORY, nullptr, warn));
    }
    if (!cli_registry_add(&dbc->h))
        return give_back(cli_post_error(&env->h, CLI_E_MEMORY, warn));
    // The diagnostic header starts afresh too.
    cli_diag_free(&dbc->h);
    dbc->h.last_rc = 0;
    dbc->h.cursor_row_count = 0;
    dbc->h.dynamic_function = 0;
    cli_child_link(&env->h, &dbc->h);
    cli_set_magic(&dbc->h, CLI_MAGIC);
    env->h.state = 2;
    dbc->h.state = 2;
    *out = dbc;
    return CLI_OK;
}

SQLRETURN cli_dbc_free(cli_dbc *dbc, int32_t *warn, bool *released)
{
    *released = false;
    // An enlisted connection is freed by the transaction manager when it completes.
    if (dbc->enlisted != 0 && (dbc->enlist_state == 4 || dbc->enlist_state == 11)) {
        dbc->enlist_state = dbc->enlist_state == 4 ? 8 : 12;
        return CLI_OK;
    }
    cli_diag_clear(&dbc->h);
    if (dbc->h.state > 2)
        return cli_post_error(&dbc->h, CLI_E_STATE, warn);
    // A connection that was opened for enlistment leaves the XA list with its free.
    cli_dtc_forget(dbc);
    // The connection's explicit descriptors go with it.
    cli_dbc_descs_free(dbc);
    cli_handle *envh = dbc->h.parent;
    int rc = plat_mutex_wait(envh->lock);
    if (rc != PLAT_WAIT_OBJECT_0 && rc != PLAT_WAIT_ABANDONED)
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    if (cli_child_unlink(envh, &dbc->h) != 0) {
        plat_mutex_release(envh->lock);
        return cli_post_error(&dbc->h, CLI_E_MEMORY, warn);
    }
    cli_registry_remove(&dbc->h);
    // A library loaded by a translation attribute before any connect goes with the handle.
    cli_xlat_unload(dbc, warn);
    std::free(dbc->msgbuf);
    dbc->msgbuf = nullptr;
    // The output connection string of a session that ended without SQLDisconnect.
    std::free(dbc->out_connstr);
    dbc->out_connstr = nullptr;
    conninfo_free(dbc);
    cli_set_magic(&dbc->h, 0);
    // The call's own lock goes before the slot does: once it is free, another thread may take
    // it (and its lock) for a new connection, and nothing of it is touched again here.
    dbc->h.last_rc = CLI_OK;
    plat_mutex_release(dbc->h.lock);
    *released = true;
    dbc->h.slot_flags &= ~CLI_SLOT_IN_USE;
    pending_free(dbc);
    if (envh->first_child == nullptr)
        envh->state = 1;
    plat_mutex_release(envh->lock);
    return CLI_OK;
}
