// Statement handles: allocation from the environment's statement pool, the options a new
// statement takes from its connection, closing and resetting by state, the release request
// of the server statement, the drop back into the pool and the slot's teardown, and the
// entry points SQLFreeStmt and SQLCloseCursor.
#include "session.h"
#include "sql/sqlxlat.h"
#include "stmt.h"
#include "lo_fns.h"

#include "proto/proto.h"

#include <cstring>

namespace {

bool stmt_lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// A descriptor embedded in a new statement slot: implicit, its kind bits, 5 records.
SQLRETURN embedded_init(cli_stmt *stmt, cli_desc *desc, uint32_t kind, int32_t *warn)
{
    desc->h.type = CLI_DESC;
    desc->h.magic = CLI_MAGIC;
    desc->h.state = CLI_DESC_IMPLICIT;
    desc->h.slot_flags = CLI_SLOT_IN_USE | CLI_SLOT_READY | kind;
    desc->h.parent = &stmt->h;
    if (cli_desc_alloc_records(desc, CLI_DESC_INITIAL_RECORDS, warn) != CLI_OK) {
        cli_diag_move(stmt->h.parent, &desc->h);
        return CLI_ERROR;
    }
    return CLI_OK;
}

void embedded_destroy(cli_desc *desc)
{
    cli_desc_destroy(desc);
    cli_diag_free(&desc->h);
}

// The fetch position, counters and flags of a statement that is reset to state 1.
void position_clear(cli_stmt *stmt)
{
    stmt->first_row = 0;
    stmt->current_row_number = 0;
    stmt->rows_fetched_total = 0;
    stmt->rowset_row = 0;
    stmt->total_rows = 0;
    stmt->h.row_count = 0;
    stmt->end_of_data = 0;
    stmt->closed_by_server = 0;
    stmt->cursor_open = 0;
    stmt->rows_held = 0;
    stmt->exec_kind = 0;
    stmt->exec_immediate = 0;
    stmt->optofc_state = 0;
    stmt->optofc_bytes = 0;
    stmt->deferred_sent = 0;
    stmt->current_param_row = 1;
    stmt->dae_index = 0;
}

// An explicit application descriptor that is current goes back to the implicit one.
SQLRETURN detach_explicit(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->cur_ard != nullptr && stmt->cur_ard != &stmt->ard &&
        cli_desc_detach(stmt, stmt->cur_ard, CLI_ATTR_ARD, warn) != CLI_OK)
        return CLI_ERROR;
    if (stmt->cur_apd != nullptr && stmt->cur_apd != &stmt->apd &&
        cli_desc_detach(stmt, stmt->cur_apd, CLI_ATTR_APD, warn) != CLI_OK)
        return CLI_ERROR;
    return CLI_OK;
}

// The statement's end: the server statement released, explicit descriptors detached, the
// four descriptors without records, the options at their defaults.
void full_reset(cli_stmt *stmt, int32_t *warn)
{
    // A release the server cannot take does not keep the statement: the slot goes back.
    int32_t ignored = 0;
    (void)cli_stmt_release(stmt, &ignored);
    (void)detach_explicit(stmt, warn);
    for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd}) {
        cli_desc_reset(d);
        cli_diag_clear(&d->h);
    }
    position_clear(stmt);
    stmt->prepared = 0;
    stmt->expects_result = 0;
    stmt->catalog_kind = 0;
    stmt->row_fetcher = nullptr;
    stmt->bindings_ready = 0;
    cli_stmt_defaults(stmt, stmt->dbc);
    (void)warn;
}

// The auxiliary links of step 3 and 4 of the free.
void aux_release(cli_stmt *stmt, int32_t option, int32_t *warn)
{
    if (option != SQL_RESET_PARAMS || stmt->literal_retry == 0) {
        if (cli_stmt *aux = stmt->aux_stmt; aux != nullptr) {
            aux->owner_stmt = nullptr;
            aux->internal_call = stmt->internal_call;
            stmt->aux_stmt = nullptr;
            (void)cli_stmt_free(aux, SQL_DROP, warn);
        }
    }
    if (cli_stmt *owner = stmt->owner_stmt; owner != nullptr) {
        owner->aux_stmt = nullptr;
        stmt->owner_stmt = nullptr;
    }
}

// Gives the slot back: the caller holds the connection's lock and the statement's mutex,
// which is released here before the slot is free for another thread.
SQLRETURN slot_return(cli_stmt *stmt, bool *released, int32_t *warn)
{
    cli_env *env = cli_env_of(&stmt->h);
    if (env == nullptr || !stmt_lock_taken(env->h.lock))
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    cli_dbc *dbc = stmt->dbc;
    for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd})
        cli_registry_remove(&d->h);
    cli_registry_remove(&stmt->h);
    cli_set_magic(&stmt->h, 0);
    (void)cli_child_unlink(&dbc->h, &stmt->h);
    stmt->h.parent = nullptr;
    std::free(stmt->param_block);
    stmt->param_block = nullptr;
    // The description area: nothing described, no server statement.
    stmt->col_count = 0;
    stmt->param_count = 0;
    stmt->params_described = 0;
    stmt->result_described = 0;
    stmt->row_size = 0;
    stmt->stmt_id = -1;
    stmt->stmt_type = -1;
    stmt->h.state = 0;
    stmt->h.last_rc = CLI_OK;
    if (released != nullptr) {
        plat_mutex_release(stmt->h.lock);
        *released = true;
    }
    stmt->h.slot_flags &= ~CLI_SLOT_IN_USE;
    plat_mutex_release(env->h.lock);
    return CLI_OK;
}

// The drop: closed first in states 4 to 7 (an error stops it), then reset and returned.
SQLRETURN drop(cli_stmt *stmt, bool *released, int32_t *warn)
{
    cli_lo_read_end(stmt, warn);
    if (stmt->h.state >= CLI_STMT_EXECUTED && stmt->h.state <= CLI_STMT_EXT_FETCHED) {
        // A statement of the driver's own, or one whose session is gone, sends nothing.
        const SQLRETURN rc = stmt->internal_call != 0 ? cli_stmt_close_by_state(stmt, 0, warn)
                                                      : cli_stmt_close_cursor(stmt, warn);
        if (rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    std::memset(stmt->cursor_name, 0, sizeof stmt->cursor_name);
    full_reset(stmt, warn);
    stmt->h.state = 0;
    return slot_return(stmt, released, warn);
}

// The hooks through which the session closes and drops its statements.  A record that is
// not a live statement of the driver (none taken from a pool) is left alone.
SQLRETURN close_by_state(cli_stmt *stmt, int32_t force, int32_t *warn)
{
    if (cli_registry_has(stmt) == 0)
        return CLI_OK;
    const int32_t state = stmt->h.state;
    if (state < CLI_STMT_EXECUTED || state > CLI_STMT_EXT_FETCHED)
        return CLI_OK;
    if (force == 0) {
        // The server closed its cursor itself (the end of a transaction): only the state moves.
        stmt->cursor_open = 0;
        stmt->h.state = stmt->prepared == 0 ? CLI_STMT_ALLOCATED
                        : stmt->expects_result != 0 ? CLI_STMT_PREPARED_RESULT
                                                    : CLI_STMT_PREPARED_NO_RESULT;
        return CLI_OK;
    }
    return cli_stmt_close_cursor(stmt, warn);
}

SQLRETURN drop_by_session(cli_stmt *stmt, int32_t *warn)
{
    if (cli_registry_has(stmt) == 0)
        return CLI_OK;
    // The session's drop runs under the connection's lock; the statement's mutex, which
    // comes before it in the lock order, is not taken.
    int32_t own = 0;
    const SQLRETURN rc = cli_stmt_free(stmt, SQL_DROP, &own, nullptr);
    if (rc != CLI_OK && rc != CLI_INFO)
        cli_diag_move(&stmt->dbc->h, &stmt->h);
    (void)warn;
    return rc == CLI_INFO ? CLI_OK : rc;
}

} // namespace

cli_stmt_close_fn cli_stmt_close_by_state = close_by_state;
cli_stmt_drop_fn cli_stmt_drop = drop_by_session;

void cli_stmt_defaults(cli_stmt *stmt, const cli_dbc *dbc)
{
    stmt->fetch_bookmark_ptr = nullptr;
    stmt->concurrency = SQL_CONCUR_READ_ONLY;
    stmt->cursor_type = SQL_CURSOR_FORWARD_ONLY;
    stmt->keyset_size = 0;
    stmt->max_length = 0;
    stmt->max_rows = 0;
    stmt->no_scan = SQL_NOSCAN_OFF;
    stmt->retrieve_data = SQL_RD_ON;
    stmt->rowset_size = 1;
    stmt->scrollable = SQL_NONSCROLLABLE;
    stmt->metadata_id = 0;
    stmt->use_bookmarks = SQL_UB_OFF;
    stmt->optimize_message = 0;
    stmt->attr_2260 = 0;
    stmt->paramset_explicit = 0;
    if (dbc == nullptr)
        return;
    stmt->exact_char_len = dbc->settings.exact_char_len;
    int32_t fetch_size = dbc->settings.fetch_buffer_size;
    stmt->fetch_buffer_size = fetch_size < 4096 ? 4096 : fetch_size > 32767 ? 32767 : fetch_size;
    stmt->insert_cursors = dbc->settings.insert_cursors;
    stmt->lo_automatic = dbc->lo_automatic;
    stmt->autofree = dbc->autofree;
    stmt->deferred_prepare = dbc->deferred_prepare;
    stmt->odbc_types_only = static_cast<int16_t>(dbc->settings.odbc_types_only);
    stmt->udt_fetch_type = dbc->udt_fetch_type;
}

SQLRETURN cli_stmt_alloc(cli_dbc *dbc, SQLHANDLE *out, int32_t *warn)
{
    cli_diag_clear(&dbc->h);
    if (out == nullptr)
        return cli_post_error(&dbc->h, CLI_E_NULL_POINTER, warn);
    if (dbc->h.state < CLI_DBC_CONNECTED)
        return cli_post_error(&dbc->h, CLI_E_NOT_OPEN, warn);
    cli_env *env = cli_env_of(&dbc->h);
    if (env == nullptr || !stmt_lock_taken(env->h.lock))
        return cli_post_error(&dbc->h, CLI_E_LOCK, warn);
    cli_handle *slot = nullptr;
    if (cli_slot_take(&dbc->h, &env->stmt_pool, &slot, sizeof(cli_stmt), CLI_SLOTS_PER_BLOCK, warn) != CLI_OK) {
        plat_mutex_release(env->h.lock);
        return CLI_ERROR;
    }
    auto *stmt = reinterpret_cast<cli_stmt *>(slot);
    auto give_back = [&](SQLRETURN rc) {
        stmt->h.slot_flags &= ~CLI_SLOT_IN_USE;
        plat_mutex_release(env->h.lock);
        return rc;
    };
    if ((stmt->h.slot_flags & CLI_SLOT_READY) == 0) {
        // A new slot in full: its descriptors, its mutex.
        stmt->h.type = CLI_STMT;
        stmt->h.parent = &dbc->h;
        if (embedded_init(stmt, &stmt->ird, CLI_DESC_IRD, warn) != CLI_OK ||
            embedded_init(stmt, &stmt->ipd, CLI_DESC_IPD, warn) != CLI_OK ||
            embedded_init(stmt, &stmt->ard, CLI_DESC_APP, warn) != CLI_OK ||
            embedded_init(stmt, &stmt->apd, CLI_DESC_APP, warn) != CLI_OK) {
            for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd})
                embedded_destroy(d);
            stmt->h.parent = nullptr;
            return give_back(CLI_ERROR);
        }
        stmt->h.lock = plat_mutex_create();
        if (stmt->h.lock == nullptr) {
            for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd})
                embedded_destroy(d);
            stmt->h.parent = nullptr;
            return give_back(cli_post_error(&dbc->h, CLI_E_LOCK, warn));
        }
        // The SQL text buffer stays with the slot while it is reused.
        if (cli_sqlbuf_grow(&dbc->h, stmt, CLI_SQLBUF_INITIAL, warn) != CLI_OK) {
            plat_mutex_close(stmt->h.lock);
            stmt->h.lock = nullptr;
            for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd})
                embedded_destroy(d);
            stmt->h.parent = nullptr;
            return give_back(CLI_ERROR);
        }
        stmt->h.slot_flags |= CLI_SLOT_READY;
    }
    stmt->cur_ard = &stmt->ard;
    stmt->cur_apd = &stmt->apd;
    stmt->aux_stmt = nullptr;
    stmt->owner_stmt = nullptr;
    stmt->lo_reading = nullptr;
    stmt->internal_call = 0;
    stmt->closed_by_tx = 0;
    stmt->literal_retry = 0;
    stmt->prepared = 0;
    stmt->expects_result = 0;
    stmt->catalog_kind = 0;
    stmt->row_fetcher = nullptr;
    stmt->stmt_id = -1;
    stmt->stmt_type = -1;
    stmt->kind = 0;
    position_clear(stmt);
    std::memset(stmt->cursor_name, 0, sizeof stmt->cursor_name);
    cli_stmt_defaults(stmt, dbc);
    stmt->text_marker = dbc->text_marker;
    stmt->own_locale = static_cast<int16_t>(dbc->own_locale);
    // The statement and its four descriptors are live handles.
    if (!cli_registry_add(&stmt->h))
        return give_back(cli_post_error(&dbc->h, CLI_E_MEMORY, warn));
    for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd}) {
        if (!cli_registry_add(&d->h)) {
            for (cli_desc *e : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd})
                cli_registry_remove(&e->h);
            cli_registry_remove(&stmt->h);
            return give_back(cli_post_error(&dbc->h, CLI_E_MEMORY, warn));
        }
    }
    stmt->h.last_rc = 0;
    stmt->h.cursor_row_count = 0;
    stmt->h.dynamic_function = 0;
    cli_diag_clear(&stmt->h);
    cli_child_link(&dbc->h, &stmt->h);
    stmt->dbc = dbc;
    stmt->h.state = CLI_STMT_ALLOCATED;
    cli_set_magic(&stmt->h, CLI_MAGIC);
    plat_mutex_release(env->h.lock);
    *out = stmt;
    return CLI_OK;
}

SQLRETURN cli_stmt_release(cli_stmt *stmt, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    // No server statement, none the server keeps (SQLGetTypeInfo), a statement of the
    // driver's own, or a session without its buffer: nothing goes out.
    if (stmt->stmt_id < 0 || stmt->catalog_kind == 11 || stmt->internal_call != 0 || dbc == nullptr ||
        dbc->msgbuf == nullptr) {
        stmt->stmt_id = -1;
        return CLI_OK;
    }
    cli_msgbuf *buf = dbc->msgbuf;
    sqli_putshort(SQ_ID, buf);
    sqli_putshort(stmt->stmt_id, buf);
    sqli_putshort(SQ_RELEASE, buf);
    stmt->stmt_id = -1;
    return cli_read_reply(&stmt->h, dbc, stmt, buf, stmt->optimize_message, warn);
}

SQLRETURN cli_stmt_close_cursor(cli_stmt *stmt, int32_t *warn)
{
    cli_lo_read_end(stmt, warn);
    const int32_t state = stmt->h.state;
    if (state <= CLI_STMT_ALLOCATED)
        return CLI_OK;
    SQLRETURN rc = CLI_OK;
    const bool cursor = state >= CLI_STMT_CURSOR_OPEN && state <= CLI_STMT_EXT_FETCHED;
    if (stmt->prepared == 0) {
        // Run directly: the statement goes back to allocated.  An auto-free cursor that
        // reached the server is closed, which frees its statement there; any other
        // statement is released (also an auto-free one whose open waited for a fetch that
        // never came: nothing else would free it).
        const bool reached = stmt->dbc->settings.optofc == 0 || stmt->insert_cursor_open != 0 ||
                             stmt->optofc_state == 3;
        if (cursor && stmt->autofree != 0 && stmt->exec_immediate == 0 && reached) {
            rc = cli_stmt_close_server_cursor(stmt, warn);
            stmt->stmt_id = -1;
        } else if ((stmt->autofree == 0 || (cursor && !reached)) && stmt->deferred_prepare == 0 &&
                   stmt->internal_call == 0) {
            rc = cli_stmt_release(stmt, warn);
        }
        position_clear(stmt);
        stmt->h.state = CLI_STMT_ALLOCATED;
        return rc;
    }
    if (stmt->expects_result != 0 || stmt->insert_cursor_open != 0) {
        if (stmt->insert_cursor_open != 0 || cursor) {
            rc = cli_stmt_close_server_cursor(stmt, warn);
            if (rc != CLI_OK && rc != CLI_INFO)
                return rc;
        }
        stmt->insert_cursor_open = 0;
        stmt->cursor_open = 0;
        stmt->end_of_data = 0;
        stmt->h.state = CLI_STMT_PREPARED_RESULT;
    } else {
        stmt->h.state = CLI_STMT_PREPARED_NO_RESULT;
    }
    return rc;
}

SQLRETURN cli_stmt_free(cli_stmt *stmt, int32_t option, int32_t *warn, bool *released)
{
    if (released != nullptr)
        *released = false;
    if (stmt->internal_call == 0) {
        // Unbinding and resetting the parameters leave the last execution's row count
        // for SQLRowCount.
        const SQLLEN rows = stmt->h.row_count;
        cli_diag_clear(&stmt->h);
        if (option == SQL_UNBIND || option == SQL_RESET_PARAMS)
            stmt->h.row_count = rows;
    }
    cli_dbc *dbc = stmt->dbc;
    if (dbc == nullptr || !stmt_lock_taken(dbc->h.lock))
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    if (stmt->h.state == 0) {
        plat_mutex_release(dbc->h.lock);
        return CLI_BADHANDLE;
    }
    SQLRETURN rc = CLI_OK;
    const cli_stmt_call row = option == SQL_CLOSE  ? CLI_CALL_FREE_CLOSE
                              : option == SQL_DROP ? CLI_CALL_FREE_DROP
                                                   : CLI_CALL_FREE_UNBIND;
    if (option < SQL_CLOSE || option > SQL_RESET_PARAMS) {
        rc = cli_post_error(&stmt->h, CLI_E_VALUE, warn);
    } else if (cli_gate g = CLI_GATE_OK; (rc = cli_stmt_gate(stmt, row, warn, &g)) == CLI_OK) {
        aux_release(stmt, option, warn);
        switch (option) {
        case SQL_CLOSE:
            if (g == CLI_GATE_CLOSE)
                rc = cli_stmt_close_cursor(stmt, warn);
            break;
        case SQL_DROP:
            rc = drop(stmt, released, warn);
            break;
        case SQL_UNBIND: {
            cli_desc *ard = stmt->cur_ard;
            for (int32_t i = 0; i < ard->capacity; ++i)
                ard->recs[i].data_ptr = nullptr;
            cli_desc_mark_rebind(ard, 0, ard->count);
            stmt->bindings_ready = 0;
            break;
        }
        default: {
            cli_desc *apd = stmt->cur_apd;
            for (int32_t i = 0; i < apd->capacity; ++i) {
                apd->recs[i].data_ptr = nullptr;
                apd->recs[i].octet_length_ptr = nullptr;
                apd->recs[i].indicator_ptr = nullptr;
            }
            cli_desc_mark_rebind(apd, 0, apd->count);
            break;
        }
        }
    }
    plat_mutex_release(dbc->h.lock);
    return rc;
}

void cli_stmt_teardown(cli_stmt *stmt)
{
    if (stmt->h.lock != nullptr)
        plat_mutex_close(stmt->h.lock);
    stmt->h.lock = nullptr;
    cli_stmt_proto_free(stmt);
    std::free(stmt->row_status);
    stmt->row_status = nullptr;
    stmt->row_status_cap = 0;
    std::free(stmt->param_block);
    stmt->param_block = nullptr;
    int32_t warn = 0;
    if (stmt->cur_ard != nullptr && stmt->cur_ard != &stmt->ard)
        (void)cli_desc_detach(stmt, stmt->cur_ard, CLI_ATTR_ARD, &warn);
    if (stmt->cur_apd != nullptr && stmt->cur_apd != &stmt->apd)
        (void)cli_desc_detach(stmt, stmt->cur_apd, CLI_ATTR_APD, &warn);
    for (cli_desc *d : {&stmt->ird, &stmt->ipd, &stmt->ard, &stmt->apd})
        embedded_destroy(d);
    cli_sqlbuf_free(stmt);
    stmt->h.slot_flags &= ~CLI_SLOT_READY;
}

CLI_API SQLRETURN SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    bool released = false;
    rc = cli_stmt_free(stmt, option, &warn, &released);
    if (released)
        return rc == CLI_OK && warn != 0 ? CLI_INFO : rc;
    return cli_api_exit(&stmt->h, rc, warn);
}

CLI_API SQLRETURN SQLCloseCursor(SQLHSTMT handle)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    rc = cli_stmt_gate(stmt, CLI_CALL_CLOSE_CURSOR, &warn);
    if (rc == CLI_OK)
        rc = cli_stmt_free(stmt, SQL_CLOSE, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}
