// An internal statement of the connection for the queries a catalog function runs for
// itself (synonym lists, routine texts): allocated without leaving diagnostics on the
// connection, its text in the code set of the call that builds it, dropped on every path,
// with autocommit off while it lives when asked.  It is driven through the driver's own
// steps, not its entry points: the caller already holds the connection (a fetch's row
// fetcher holds its lock), and an entry point would take the internal statement's handle
// lock under it, the reverse of the order the entry points take them in.
#ifndef ODBC_CATALOG_CAT_INTERNAL_H
#define ODBC_CATALOG_CAT_INTERNAL_H

#include "bind_describe.h"
#include "cli.h"
#include "fetch.h"
#include "stmt.h"

#include <string>

// A step of it that succeeded, with or without a warning.
inline bool cli_cat_ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

struct cli_cat_internal {
    cli_stmt *stmt = nullptr;
    cli_dbc *dbc;
    int32_t autocommit;
    bool autocommit_off;

    cli_cat_internal(cli_dbc *connection, int16_t wide_call, bool without_autocommit = false)
        : dbc(connection), autocommit(connection->autocommit), autocommit_off(without_autocommit)
    {
        SQLHANDLE h = nullptr;
        int32_t w = 0;
        // A refused allocation leaves the connection's diagnostics as they were (when it had
        // none: a refusal posts on the connection).
        const bool had = cli_diag_newest(&dbc->h) != nullptr;
        if (cli_stmt_alloc(dbc, &h, &w) == CLI_OK) {
            stmt = static_cast<cli_stmt *>(h);
            stmt->wide_call = wide_call;
        } else if (!had) {
            cli_diag_clear(&dbc->h);
        }
        if (autocommit_off)
            dbc->autocommit = SQL_AUTOCOMMIT_OFF;
    }
    ~cli_cat_internal()
    {
        if (stmt != nullptr) {
            int32_t w = 0;
            (void)cli_stmt_free(stmt, SQL_DROP, &w);
        }
        if (autocommit_off)
            dbc->autocommit = autocommit;
    }
    cli_cat_internal(const cli_cat_internal &) = delete;
    cli_cat_internal &operator=(const cli_cat_internal &) = delete;

    bool run(const std::string &text)
    {
        int32_t w = 0;
        const SQLRETURN rc = cli_stmt_exec_direct(stmt, text.c_str(), SQL_NTS, &w);
        return rc == CLI_OK || rc == CLI_INFO;
    }
    SQLRETURN bind(int32_t column, int16_t type, SQLPOINTER target, SQLLEN size, SQLLEN *ind)
    {
        int32_t w = 0;
        const SQLRETURN rc = cli_stmt_bind_col(stmt, column, type, target, size, ind, &w);
        return rc == CLI_OK && w != 0 ? CLI_INFO : rc;
    }
    // The next row (its diagnostics only).
    SQLRETURN fetch()
    {
        cli_diag_clear(&stmt->h);
        SQLULEN rows = 0;
        int32_t w = 0;
        const SQLRETURN rc = cli_stmt_fetch_scroll(stmt, SQL_FETCH_NEXT, 0, &rows, 0, &w);
        return rc == CLI_OK && w != 0 ? CLI_INFO : rc;
    }
    SQLRETURN get(int32_t column, int16_t type, SQLPOINTER target, SQLLEN size, SQLLEN *ind)
    {
        int32_t w = 0;
        const SQLRETURN rc = cli_stmt_get_data(stmt, column, type, target, size, ind, &w);
        return rc == CLI_OK && w != 0 ? CLI_INFO : rc;
    }
};

#endif
