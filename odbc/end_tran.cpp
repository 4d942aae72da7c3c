// SQLEndTran: the commit or rollback of one connection's transaction, or of every
// connection of an environment in its list's order, with the cursors closed afterwards
// unless the connection preserves them.
#include "session.h"

namespace {

// One connection of the walk: 0 to go on, or the code that stops it.
SQLRETURN end_one(cli_handle *given, cli_dbc *dbc, bool in_env, SQLSMALLINT completion, int32_t *warn)
{
    if (dbc->global_tx != 0 || dbc->enlisted != 0)
        return cli_post_error(given, CLI_E_LOCK, warn);
    const int32_t state = cli_get_state(&dbc->h);
    if (in_env && state <= 1)
        return CLI_OK;
    if (state < CLI_DBC_CONNECTED)
        return cli_post_error(&dbc->h, CLI_E_NOT_OPEN, warn);
    int32_t force = 0;
    if (dbc->db_has_transactions == 0) {
        if (!in_env)
            return cli_post_error(&dbc->h, CLI_E_NOT_SUPPORTED, warn);
        force = 1;
    } else if (dbc->tx_open != 0) {
        const SQLRETURN rc =
            completion == SQL_ROLLBACK ? cli_tx_rollback(dbc, warn) : cli_tx_commit(dbc, nullptr, warn);
        if (rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    if (dbc->settings.cursor_behavior != 2)
        return cli_stmts_close(dbc, force, warn);
    return CLI_OK;
}

} // namespace

CLI_API SQLRETURN SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, type, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *h = static_cast<cli_handle *>(handle);
    cli_diag_clear(h);
    if ((type != SQL_HANDLE_ENV && type != SQL_HANDLE_DBC) || (completion != SQL_COMMIT && completion != SQL_ROLLBACK))
        return cli_api_exit(h, cli_post_error(h, CLI_E_TX_OPERATION, &warn), warn);
    if (type == SQL_HANDLE_DBC) {
        rc = end_one(h, reinterpret_cast<cli_dbc *>(h), false, completion, &warn);
    } else {
        // Only the environment's lock is held: each connection's session is worked on in turn.
        for (cli_handle *c = h->first_child; c != nullptr && (rc == CLI_OK || rc == CLI_INFO); c = c->next_sibling)
            rc = end_one(h, reinterpret_cast<cli_dbc *>(c), true, completion, &warn);
    }
    return cli_api_exit(h, rc, warn);
}
