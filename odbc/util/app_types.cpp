// What the driver reports of types and columns to the application, and the connection's
// identifier limits, float transport mode and locale context.
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "util/drv_util.h"

namespace {

// Answers questions about types, parameters and connection settings by combining a handle's own
// fields with those of the objects above it. Type reporting first looks for a statement behind the
// handle, because only a statement carries the settings that replace extended and large-object
// types; otherwise just the environment's ODBC version counts. The connection functions read the
// capabilities in conninfo and treat a missing conninfo as having none.
cli_stmt *stmt_of(cli_handle *h)
{
    if (h->type == CLI_STMT)
        return reinterpret_cast<cli_stmt *>(h);
    if (h->type == CLI_DESC && h->state == CLI_DESC_IMPLICIT && h->parent != nullptr && h->parent->type == CLI_STMT)
        return reinterpret_cast<cli_stmt *>(h->parent);
    return nullptr;
}

bool odbc2(cli_handle *h)
{
    const cli_env *env = cli_env_of(h);
    return env != nullptr && env->odbc_version == SQL_OV_ODBC2;
}

} // namespace

int16_t cli_odbc2_datetime_code(int16_t sqltype)
{
    switch (sqltype) {
    case SQL_TYPE_DATE:
        return SQL_DATE;
    case SQL_TYPE_TIME:
        return SQL_TIME;
    case SQL_TYPE_TIMESTAMP:
        return SQL_TIMESTAMP;
    default:
        return sqltype;
    }
}

int16_t cli_app_sqltype(cli_stmt *stmt, int16_t sqltype)
{
    // With an ODBC 2 environment SQL_TYPE_DATE (91) becomes SQL_DATE (9); other versions keep the
    // code.
    int16_t t = odbc2(&stmt->h) ? cli_odbc2_datetime_code(sqltype) : sqltype;
    if (stmt->odbc_types_only == 1 && (t == -109 || t == -108 || t == -107 || t == -105))
        t = stmt->udt_fetch_type;
    // This step comes last and tests the original sqltype, so its long types override whatever the
    // steps above chose.
    if (stmt->lo_automatic == 1) {
        if (sqltype == -103)
            t = SQL_LONGVARCHAR;
        else if (sqltype == -102)
            t = SQL_LONGVARBINARY;
    }
    return t;
}

int16_t cli_app_sqltype_of(cli_handle *h, int16_t sqltype)
{
    if (cli_stmt *stmt = stmt_of(h); stmt != nullptr)
        return cli_app_sqltype(stmt, sqltype);
    return odbc2(h) ? cli_odbc2_datetime_code(sqltype) : sqltype;
}

// The bit 0x100 means "no nulls", so its absence sets the nullable flag. The bits 0x2000 and
// 0x4000 count only together with 0x800, and 0x2000 wins over 0x4000. For example, 0x2900 gives
// distinct and distinct-lvarchar without nullable, while 0x2000 alone gives just nullable.
int16_t cli_coltype_flags(int32_t type_word)
{
    int16_t flags = 0;
    if ((type_word & 0x100) == 0)
        flags |= CLI_COL_NULLABLE;
    if ((type_word & 0x800) != 0) {
        flags |= CLI_COL_DISTINCT;
        if ((type_word & 0x2000) != 0)
            flags |= CLI_COL_DISTINCT_LVARCHAR;
        else if ((type_word & 0x4000) != 0)
            flags |= CLI_COL_DISTINCT_BOOLEAN;
    }
    return flags;
}

int32_t cli_count_params(cli_stmt *stmt, int32_t output)
{
    int32_t n = 0;
    const cli_desc &ipd = stmt->ipd;
    // Records are numbered from 1 for parameters, so the highest usable index is capacity - 1,
    // even if param_count is larger.
    const int32_t last = stmt->param_count < ipd.capacity - 1 ? stmt->param_count : ipd.capacity - 1;
    for (int32_t i = 1; i <= last; ++i) {
        const int16_t dir = ipd.recs[i].param_type;
        // An input-output parameter counts in both directions: with one input, one output and one
        // input-output parameter, either call returns 2.
        if (dir == SQL_PARAM_INPUT_OUTPUT || dir == (output != 0 ? SQL_PARAM_OUTPUT : SQL_PARAM_INPUT))
            ++n;
    }
    return n;
}

void cli_set_name_limits(cli_dbc *dbc)
{
    const uint32_t caps = dbc->conninfo != nullptr ? dbc->conninfo->capabilities : 0;
    if (dbc->server_version >= 900 && (caps & 0x200) != 0) {
        dbc->long_identifiers = 1;
        dbc->ident_limit = 128;
        return;
    }
    // Below server version 900 long_identifiers keeps its value; only the limit is set.
    if (dbc->server_version >= 900)
        dbc->long_identifiers = 0;
    dbc->ident_limit = 18;
}

int32_t cli_float_format(cli_dbc *dbc, cli_stmt *stmt)
{
    if (dbc == nullptr)
        dbc = stmt != nullptr ? stmt->dbc : nullptr;
    if (dbc == nullptr)
        return 0;
    // The capability bit takes precedence over db_decimal_floats, which is consulted only without
    // it.
    if (dbc->conninfo != nullptr && (dbc->conninfo->capabilities & 0x400) != 0)
        return 1;
    return dbc->db_decimal_floats != 0 ? 2 : 0;
}

void cli_set_float_format(cli_dbc *dbc) { set_fltmode(cli_float_format(dbc, nullptr)); }

void cli_use_conn_locale(cli_handle *h)
{
    cli_dbc *dbc = nullptr;
    bool own = false;
    if (h->type == CLI_DBC) {
        dbc = reinterpret_cast<cli_dbc *>(h);
        own = dbc->own_locale != 0;
    } else if (h->type == CLI_STMT) {
        auto *stmt = reinterpret_cast<cli_stmt *>(h);
        dbc = stmt->dbc;
        own = stmt->own_locale != 0;
    } else if (h->type == CLI_DESC) {
        dbc = cli_desc_dbc(reinterpret_cast<cli_desc *>(h));
        own = dbc != nullptr && dbc->own_locale != 0;
    }
    if (!cli_wide_build)
        own = false;
    void *ctx = nullptr;
    // The connection's own context is used only in the wide build. If the chosen context is null,
    // the global lvx_env is installed, which also covers environment handles, so a previous call's
    // context does not stay current.
    if (dbc != nullptr)
        ctx = own ? dbc->db_lvx : dbc->conninfo != nullptr ? dbc->conninfo->client_lvx : nullptr;
    set_lvx_env(ctx != nullptr ? static_cast<lvx_context *>(ctx) : &lvx_env);
}
