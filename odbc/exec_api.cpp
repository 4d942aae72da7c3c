// Executing statements: the direct execution that the rest of the driver runs its own SQL
// through, the DATABASE statement's reconnection, and the entry points SQLExecDirect,
// SQLExecDirectW and SQLExecute.
#include "session.h"
#include "sql/sqlxlat.h"
#include "stmt.h"

#include "proto/proto.h"
#include "types/row_layout.h"
#include "util/drv_util.h"
#include "xlat/xlat.h"

#include "core/lvx_env.h"

#include <cstdlib>
#include <cstring>

namespace {

bool good(SQLRETURN rc) { return rc == CLI_OK || rc == CLI_INFO; }

bool lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// Every other statement of the connection loses its server statement: the session they
// were prepared in is gone, and the new one numbers its statements afresh.
void forget_server_statements(cli_stmt *stmt)
{
    for (cli_handle *h = stmt->dbc->h.first_child; h != nullptr; h = h->next_sibling) {
        if (h->type != CLI_STMT || h == &stmt->h || cli_registry_has(h) == 0)
            continue;
        auto *other = reinterpret_cast<cli_stmt *>(h);
        other->stmt_id = -1;
        other->prepared = 0;
        other->deferred_sent = 0;
        if (other->h.state >= CLI_STMT_PREPARED_NO_RESULT && other->h.state <= CLI_STMT_EXT_FETCHED)
            other->h.state = CLI_STMT_ALLOCATED;
    }
}

// The database name the translator found, as the connection keeps its names.
void set_database(cli_dbc *dbc, const char *name)
{
    cli_char *dst = dbc->settings.database;
    std::memset(dst, 0, sizeof dbc->settings.database);
#if defined(CLI_WIDE)
    int32_t in = static_cast<int32_t>(std::strlen(name));
    int32_t out = static_cast<int32_t>(sizeof dbc->settings.database) - 2;
    if (cli_dsn_to_wide(dbc, name, &in, dst, &out) != 0)
        std::memset(dst, 0, sizeof dbc->settings.database);
#else
    std::strncpy(reinterpret_cast<char *>(dst), name, sizeof dbc->settings.database - 1);
#endif
    dbc->settings.present |= CLI_KW_DATABASE;
}

// The work of a query, a DATABASE statement, a client function or any other statement once
// it is prepared (direct execution and SQLExecute).
SQLRETURN run_prepared(cli_stmt *stmt, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    cli_sqltext &st = stmt->sql;
    if (st.client_func != nullptr)
        return cli_client_func_exec(stmt, warn);
    if (stmt->stmt_type == CLI_KIND_DATABASE) {
        // A DATABASE statement whose name the translator did not take would move the
        // session to no database at all.
        if (st.xl.database[0] == 0)
            return cli_post_error(&stmt->h, CLI_SQLE_SYNTAX, warn);
        cli_char old[CLI_PATH_WIDTH];
        std::memcpy(old, dbc->settings.database, sizeof old);
        set_database(dbc, st.xl.database);
        return cli_stmt_switch_database(stmt, old, warn);
    }
    if (st.xl.kind == CLI_KIND_SELECT || stmt->result_described != 0) {
        const bool optofc_wait = dbc->settings.optofc != 0 && stmt->insert_cursor_open == 0;
        if (!optofc_wait || stmt->optofc_state == 2) {
            if (const SQLRETURN rc = cli_send_deferred_prepare(stmt, warn); rc != CLI_OK)
                return rc;
        }
        const SQLRETURN rc = cli_stmt_open_cursor(stmt, stmt->stmt_type, warn);
        bool supplied1 = false;
        if (stmt->cur_apd->capacity > 1) {
            cli_descrec &app1 = stmt->cur_apd->recs[1];
            cli_descrec_offset_on(stmt->cur_apd, &app1);
            supplied1 = cli_param_supplied(&app1);
            cli_descrec_offset_off(&app1);
        }
        if (stmt->cur_apd->capacity > 1 && stmt->ipd.capacity > 1 && supplied1 &&
            (stmt->ipd.recs[1].param_type == SQL_PARAM_OUTPUT ||
             stmt->ipd.recs[1].param_type == SQL_PARAM_INPUT_OUTPUT))
            st.call_param_flags |= 0x02;
        return rc;
    }
    if (const SQLRETURN rc = cli_send_deferred_prepare(stmt, warn); rc != CLI_OK)
        return rc;
    const int32_t type = stmt->stmt_type >= 0 ? stmt->stmt_type : st.xl.kind;
    return cli_stmt_execute(stmt, type, 0, warn);
}

// Under ODBC 3 an UPDATE or DELETE that changed no row ends with SQL_NO_DATA.
bool no_rows_changed(cli_stmt *stmt, SQLRETURN rc, int32_t warn)
{
    return rc == CLI_OK && warn == 0 && cli_is_odbc3(&stmt->h) != 0 &&
           (stmt->stmt_type == CLI_KIND_UPDATE || stmt->stmt_type == CLI_KIND_DELETE) && stmt->h.row_count == 0 &&
           stmt->h.state == CLI_STMT_EXECUTED && !(stmt->optimize_message != 0 && stmt->result_described == 0);
}

// The body of SQLExecDirect inside its API frame.
SQLRETURN exec_direct_body(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn)
{
    SQLRETURN rc = cli_stmt_exec_direct(stmt, text, length, warn);
    cli_diag_set_function(&stmt->h, stmt->stmt_type);
    if (no_rows_changed(stmt, rc, *warn) && cli_stmt_close_cursor(stmt, warn) == CLI_OK) {
        // The server statement is gone, but the statement stays executed: SQLRowCount
        // answers 0 for it.
        stmt->h.state = CLI_STMT_EXECUTED;
        stmt->h.row_count = 0;
        rc = SQL_NO_DATA;
    }
    return rc;
}

} // namespace

SQLRETURN cli_stmt_switch_database(cli_stmt *stmt, const cli_char *old_name, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    if (const SQLRETURN rc = cli_stmts_close(dbc, 1, warn); !good(rc))
        return rc;
    const int16_t saved = dbc->settings.no_database;
    int32_t own = 0;
    SQLRETURN rc = cli_session_close(dbc, 0, 1, &own);
    forget_server_statements(stmt);
    stmt->stmt_id = -1;
    if (good(rc)) {
        dbc->settings.no_database = 0;
        rc = cli_connect_session(dbc, &own);
    }
    if (good(rc)) {
        cli_diag_clear(&dbc->h);
        stmt->h.state = CLI_STMT_EXECUTED;
        if (saved == 0)
            return cli_post_error_sec(&stmt->h, CLI_E_DB_SWITCHED, CLI_E_DB_SWITCHED_SEC, warn);
        return CLI_OK;
    }
    // Back to the old database, so that the connection goes on where it was.
    cli_diag_move(&stmt->h, &dbc->h);
    std::memcpy(dbc->settings.database, old_name, sizeof dbc->settings.database);
    dbc->settings.no_database = saved;
    if (dbc->msgbuf != nullptr)
        (void)cli_session_close(dbc, 1, 1, &own);
    if (!good(cli_connect_session(dbc, &own)))
        cli_set_state(&dbc->h, CLI_DBC_ALLOCATED);
    cli_diag_clear(&dbc->h);
    return cli_post_error(&stmt->h, CLI_E_RECONNECTED_OLD, warn);
}

SQLRETURN cli_stmt_exec_direct(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    stmt->direct_exec = 1;
    SQLRETURN rc = cli_stmt_prepare(stmt, text, length, warn);
    bool locked = false;
    if (good(rc)) {
        if (!lock_taken(dbc->h.lock)) {
            rc = cli_post_error(&stmt->h, CLI_E_LOCK, warn);
        } else {
            locked = true;
            if (dbc->coordinator_open != 0 && dbc->enlist_state != 2) {
                rc = cli_post_error(&stmt->h, CLI_E_STATE, warn);
            } else {
                stmt->prepared = 0;
                stmt->exec_kind = 1;
                const SQLRETURN run = run_prepared(stmt, warn);
                rc = run == CLI_OK ? rc : run;
            }
        }
    }
    stmt->direct_exec = 0;
    if (stmt->h.state < CLI_STMT_EXECUTED)
        stmt->exec_immediate = 0;
    if (locked)
        plat_mutex_release(dbc->h.lock);
    return rc;
}

// Prepares and executes a statement text (narrow characters; length in bytes or SQL_NTS).
// 0, 1, 100 (ODBC 3: an UPDATE or DELETE changed no row), -1 with the failure posted.
CLI_API SQLRETURN SQLExecDirect(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    rc = exec_direct_body(stmt, reinterpret_cast<const char *>(text), length, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

#if defined(CLI_WIDE)
// SQLExecDirect of a wide text (length in characters or SQL_NTS): converted to the data
// source's code set and run as a wide call, with the connection's database locale current.
CLI_API SQLRETURN SQLExecDirectW(SQLHSTMT handle, SQLWCHAR *text, SQLINTEGER length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    cli_dbc *dbc = stmt->dbc;
    char *narrow = nullptr;
    if (rc = cli_stmt_wide_text(stmt, text, length, &narrow, &warn); rc != CLI_OK)
        return cli_api_exit(&stmt->h, rc, warn);
    const int16_t wide_before = stmt->wide_call;
    stmt->wide_call = 1;
    if (dbc->db_lvx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(dbc->db_lvx));
    // The converted text is terminated: it is read to its end.
    const char *arg = narrow != nullptr ? narrow : reinterpret_cast<const char *>(text);
    rc = exec_direct_body(stmt, arg, narrow != nullptr ? SQL_NTS : length, &warn);
    stmt->wide_call = wide_before;
    cli_use_conn_locale(&stmt->h);
    plat_mutex_release(dbc->h.lock);
    std::free(narrow);
    return cli_api_exit(&stmt->h, rc, warn);
}
#endif

// Executes the prepared statement.  0, 1, 100 (ODBC 3: an UPDATE or DELETE changed no row),
// -1 with 11067 (nothing prepared, data at execution pending), 11031 (a cursor open) or the
// failure posted.
CLI_API SQLRETURN SQLExecute(SQLHSTMT handle)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    cli_diag_clear(&stmt->h);
    cli_dbc *dbc = stmt->dbc;
    if (!lock_taken(dbc->h.lock))
        return cli_api_exit(&stmt->h, cli_post_error(&stmt->h, CLI_E_LOCK, &warn), warn);
    const int32_t state = stmt->h.state;
    const bool deferred = stmt->deferred_prepare != 0;
    if (state == 0) {
        rc = CLI_BADHANDLE;
    } else if (state >= CLI_STMT_NEED_DATA) {
        rc = cli_post_error(&stmt->h, CLI_E_STATE, &warn);
    } else if ((state == CLI_STMT_ALLOCATED || stmt->prepared == 0) && !deferred) {
        rc = cli_post_error(&stmt->h, CLI_E_STATE, &warn);
    } else if (state >= CLI_STMT_CURSOR_OPEN && !deferred) {
        rc = cli_post_error(&stmt->h, CLI_E_CURSOR_STATE, &warn);
    } else if (stmt->sql.len == 0 && stmt->sql.client_func == nullptr && stmt->stmt_type != CLI_KIND_DATABASE) {
        // Deferred prepare, and never a text to prepare.
        rc = cli_post_error(&stmt->h, CLI_E_STATE, &warn);
    } else {
        stmt->exec_kind = 2;
        if (dbc->coordinator_open != 0 && dbc->enlist_state != 2)
            rc = cli_post_error(&stmt->h, CLI_E_STATE, &warn);
        else
            rc = run_prepared(stmt, &warn);
        cli_diag_set_function(&stmt->h, stmt->stmt_type);
        if (no_rows_changed(stmt, rc, warn))
            rc = SQL_NO_DATA;
    }
    plat_mutex_release(dbc->h.lock);
    if (rc == CLI_BADHANDLE)
        return cli_api_exit(nullptr, rc, warn);
    return cli_api_exit(&stmt->h, rc, warn);
}
