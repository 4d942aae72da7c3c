// The catalog functions' entry frame: the statement handle entered and left, a failure the
// connection posted brought to the statement, and the W forms' names converted to the data
// source's code set with the connection's lock held and its database locale current while
// the worker runs as a wide call.
#pragma once

#include "session.h"
#include "util/drv_util.h"

#include "core/lvx_env.h"
#include "platform/threads.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Whether the statement's or its connection's metadata-ID attribute is on.
inline bool cli_cat_metadata_id(const cli_stmt *stmt)
{
    return stmt->metadata_id == 1 || stmt->dbc->metadata_id == 1;
}

// A failure the connection's lower-casing or conversion posted on the connection reaches
// the application on the statement.
inline SQLRETURN cli_cat_settled(cli_stmt *stmt, SQLRETURN rc)
{
    if (rc == CLI_ERROR && cli_diag_newest(&stmt->h) == nullptr && cli_diag_newest(&stmt->dbc->h) != nullptr)
        cli_diag_move(&stmt->h, &stmt->dbc->h);
    return rc;
}

inline const char *cli_cat_narrow(const SQLCHAR *p) { return reinterpret_cast<const char *>(p); }

// handle entered as a statement, body(stmt, &warn) run, and the call left with its result.
template <typename F>
SQLRETURN cli_cat_enter(SQLHSTMT handle, F body)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    rc = body(stmt, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

// A worker of up to four name arguments (an unused one NULL with length 0).
using cli_cat_worker4 = SQLRETURN (*)(cli_stmt *, const char *, int32_t, const char *, int32_t, const char *,
                                      int32_t, const char *, int32_t, int32_t *);

// The narrow form: the diagnostics cleared, the worker run on the arguments as given.
inline SQLRETURN cli_cat_narrow_entry(SQLHSTMT handle, cli_cat_worker4 worker, SQLCHAR *a1, SQLSMALLINT l1,
                                      SQLCHAR *a2, SQLSMALLINT l2, SQLCHAR *a3, SQLSMALLINT l3, SQLCHAR *a4,
                                      SQLSMALLINT l4)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        cli_diag_clear(&stmt->h);
        return cli_cat_settled(stmt, worker(stmt, cli_cat_narrow(a1), l1, cli_cat_narrow(a2), l2, cli_cat_narrow(a3),
                                            l3, cli_cat_narrow(a4), l4, warn));
    });
}

#if defined(CLI_WIDE)
// The W form's names (NULL, or a size of 0: not converted) converted into new buffers of
// the given sizes (a length of characters becomes the converted text's bytes; SQL_NTS or a
// negative length stays as given), the diagnostics cleared, the connection's lock taken, the
// wide-call flag set and the database locale current around worker(names, lengths); all of
// it undone afterwards (a call inside another wide call gets the database locale back).  A
// failed conversion posts its error on the statement.
template <size_t N, typename F>
SQLRETURN cli_cat_wide(cli_stmt *stmt, const SQLWCHAR *const (&names)[N],
                       const SQLSMALLINT (&given)[N], const int32_t (&sizes)[N], int32_t *warn, F worker)
{
    cli_diag_clear(&stmt->h);
    cli_dbc *dbc = stmt->dbc;
    char *narrow[N] = {};
    int32_t lengths[N] = {};
    struct freed {
        char **p;
        ~freed()
        {
            for (size_t i = 0; i < N; ++i)
                std::free(p[i]);
        }
    } hold{narrow};
    for (size_t i = 0; i < N; ++i) {
        lengths[i] = given[i];
        if (names[i] == nullptr || sizes[i] == 0)
            continue;
        const int32_t conv = cli_wide_to_dsn_alloc(&narrow[i], sizes[i], given[i], names[i], dbc, warn);
        if (conv != 0) {
            if (narrow[i] == nullptr) {
                cli_diag_move(&stmt->h, &dbc->h);
                return CLI_ERROR;
            }
            return cli_post_error(&stmt->h, -conv, warn);
        }
        if (given[i] >= 0)
            lengths[i] = static_cast<int32_t>(std::strlen(narrow[i]));
    }
    const int lock = plat_mutex_wait(dbc->h.lock);
    if (lock != PLAT_WAIT_OBJECT_0 && lock != PLAT_WAIT_ABANDONED)
        return cli_post_error(&stmt->h, CLI_E_LOCK, warn);
    const int16_t wide_before = stmt->wide_call;
    stmt->wide_call = 1;
    if (dbc->db_lvx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(dbc->db_lvx));
    const SQLRETURN rc = worker(static_cast<char *const *>(narrow), static_cast<const int32_t *>(lengths));
    stmt->wide_call = wide_before;
    if (wide_before != 0 && dbc->db_lvx != nullptr)
        set_lvx_env(static_cast<lvx_context *>(dbc->db_lvx));
    else
        cli_use_conn_locale(&stmt->h);
    plat_mutex_release(dbc->h.lock);
    return rc;
}

// The W form of a worker of up to four names (sizes per argument).
inline SQLRETURN cli_cat_wide_entry(SQLHSTMT handle, cli_cat_worker4 worker, const int32_t (&sizes)[4],
                                    SQLWCHAR *a1, SQLSMALLINT l1, SQLWCHAR *a2, SQLSMALLINT l2, SQLWCHAR *a3,
                                    SQLSMALLINT l3, SQLWCHAR *a4, SQLSMALLINT l4)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return cli_cat_wide(stmt, {a1, a2, a3, a4}, {l1, l2, l3, l4}, sizes,
                            warn, [&](char *const *n, const int32_t *len) {
                                return cli_cat_settled(stmt, worker(stmt, n[0], len[0], n[1], len[1], n[2], len[2],
                                                                    n[3], len[3], warn));
                            });
    });
}
#endif
