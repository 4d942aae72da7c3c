// SQLTablePrivileges, SQLColumnPrivileges, SQLProcedures and SQLProcedureColumns and their W
// forms: the catalog entry sequence of each (arguments checked and copied, the statement
// readied, the qualifier, the query and its result columns run by cli_catalog_run) and
// SQLProcedureColumns' row fetcher set.
#include "catalog/cat_cols.h"
#include "catalog/cat_entry.h"
#include "catalog/cat_frame.h"
#include "catalog/cat_privs.h"
#include "catalog/cat_proccols.h"
#include "catalog/cat_procs.h"
#include "catalog/cat_result.h"
#include "session.h"
#include "util/drv_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- the workers -------------------------------------------------------------------------

SQLRETURN table_privileges_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                                  const char *table, int32_t l3, const char *, int32_t, int32_t *warn)
{
    // The two unnamed parameters are the column name and its length. Table privileges have no use
    // for them, but the worker needs the same signature as the others so that the common entry
    // functions can call it.
    const bool mid = cli_cat_metadata_id(stmt);
    cli_cat_names n;
    // Takes three names, so the column goes in as null with length 0. The owner is held to the
    // connection's owner_width.
    SQLRETURN rc = cli_cat_names_take(stmt, mid, stmt->dbc->owner_width, 3, catalog, l1, schema, l2, table, l3,
                                      nullptr, 0, &n, warn);
    // Started only when the names were accepted; one test then handles a failure of either step.
    // The 4 is the catalog kind of this result.
    if (rc == CLI_OK)
        rc = cli_catalog_start(stmt, 4, n.catalog, l1, warn);
    if (rc != CLI_OK)
        return rc;
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    std::string text;
    // The third member, the column, is null here; column_privileges_worker fills it. The
    // identifier treatment reaches the query only when the setting is on and the application also
    // has ODBC 3 behaviour.
    if (rc = cli_table_privileges_text(stmt, {n.owner, n.object, nullptr, mid && odbc3}, stmt->cat_qualifier, &text,
                                       warn);
        rc != CLI_OK)
        return rc;
    return cli_catalog_run(stmt, text,
                  {
                      {"TABLE_CAT", "TABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
                      {"TABLE_SCHEM", "TABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"TABLE_NAME", "TABLE_NAME", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"GRANTOR", "GRANTOR", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"GRANTEE", "GRANTEE", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"PRIVILEGE", "PRIVILEGE", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"IS_GRANTABLE", "IS_GRANTABLE", CLI_CATCOL_VARCHAR3, 1, cli_catcol_grantable},
                  },
                  warn);
}

SQLRETURN column_privileges_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                                   const char *table, int32_t l3, const char *column, int32_t l4, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    // Checked before any argument is copied: a table name is required here, while catalog, schema
    // and column may be left out.
    if (table == nullptr)
        return cli_post_error_v(&stmt->h, &stmt->h, 11066, CLI_E_CAT_NULL, warn);
    const bool mid = cli_cat_metadata_id(stmt);
    // This kind applies to catalog, schema and table. The column differs: without the metadata-id
    // setting it is a search pattern, so it gets its own kind further down.
    const int32_t plain = mid ? CLI_CAT_IDENTIFIER : CLI_CAT_ORDINARY;
    // The pointers c, s, t and k may refer to these buffers, so the buffers must live until the
    // query text is built. The column's buffer is larger than the other three.
    char cbuf[129], sbuf[129], tbuf[129], kbuf[257];
    const char *c = nullptr, *s = nullptr, *t = nullptr, *k = nullptr;
    // Each later step runs only if the ones before succeeded, so rc holds the first failure and
    // the single test after the chain returns it.
    SQLRETURN rc = cli_cat_arg(stmt, catalog, l1, plain, cbuf, sizeof cbuf, dbc->ident_limit, &c, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, schema, l2, plain, sbuf, sizeof sbuf, dbc->owner_width, &s, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, table, l3, plain, tbuf, sizeof tbuf, dbc->ident_limit, &t, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, column, l4, mid ? CLI_CAT_IDENTIFIER : CLI_CAT_PATTERN, kbuf, sizeof kbuf,
                         dbc->ident_limit, &k, nullptr, warn);
    if (rc != CLI_OK)
        return rc;
    // Comes after all four arguments have been checked, so a bad column pattern stops the call
    // before the statement is readied. The kind of this result is 5.
    if (rc = cli_catalog_start(stmt, 5, c, l1, warn); rc != CLI_OK)
        return rc;
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    std::string text;
    // The same argument structure as for table privileges, here with the column k in third place.
    if (rc = cli_column_privileges_text(stmt, {s, t, k, mid && odbc3}, stmt->cat_qualifier, &text, warn);
        rc != CLI_OK)
        return rc;
    return cli_catalog_run(stmt, text,
                  {
                      {"TABLE_CAT", "TABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
                      {"TABLE_SCHEM", "TABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"TABLE_NAME", "TABLE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
                      {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
                      {"GRANTOR", "GRANTOR", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"GRANTEE", "GRANTEE", CLI_CATCOL_VARCHAR128, 0, nullptr},
                      {"PRIVILEGE", "PRIVILEGE", CLI_CATCOL_VARCHAR128, 0, nullptr},
                      {"IS_GRANTABLE", "IS_GRANTABLE", CLI_CATCOL_VARCHAR3, 1, cli_catcol_grantable},
                  },
                  warn);
}

SQLRETURN procedures_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                            const char *proc, int32_t l3, const char *, int32_t, int32_t *warn)
{
    // Has the same two unused column parameters as table_privileges_worker, for the same shared
    // signature.
    const bool mid = cli_cat_metadata_id(stmt);
    cli_cat_names n;
    // The procedure name takes the object slot that holds the table name in the privilege workers.
    SQLRETURN rc = cli_cat_names_take(stmt, mid, stmt->dbc->owner_width, 3, catalog, l1, schema, l2, proc, l3, nullptr,
                                      0, &n, warn);
    // Catalog kind 1; a failure in the names or in the start leaves through the one test below.
    if (rc == CLI_OK)
        rc = cli_catalog_start(stmt, 1, n.catalog, l1, warn);
    if (rc != CLI_OK)
        return rc;
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    std::string text;
    if (rc = cli_procedures_text(stmt, {n.owner, n.object, mid && odbc3}, stmt->cat_qualifier, &text, warn);
        rc != CLI_OK)
        return rc;
    // The same names under both behaviours.
    return cli_catalog_run(stmt, text,
                  {
                      {"PROCEDURE_QUALIFIER", "PROCEDURE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
                      {"PROCEDURE_OWNER", "PROCEDURE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"PROCEDURE_NAME", "PROCEDURE_NAME", CLI_CATCOL_VARCHAR128, 1, nullptr},
                      {"NUM_INPUT_PARAMS", "NUM_INPUT_PARAMS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
                      {"NUM_OUTPUT_PARAMS", "NUM_OUTPUT_PARAMS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
                      {"NUM_RESULT_SETS", "NUM_RESULT_SETS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
                      {"REMARKS", "REMARKS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
                      {"PROCEDURE_TYPE", "PROCEDURE_TYPE", CLI_CATCOL_SMALLINT, 0, cli_catcol_long},
                  },
                  warn);
}

SQLRETURN procedure_columns_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                                   const char *proc, int32_t l3, const char *column, int32_t l4, int32_t *warn)
{
    const bool mid = cli_cat_metadata_id(stmt);
    // Owns the copied names that c, s, p and k below refer to, so it has to stay in scope until
    // the query text is built.
    cli_cat_names n;
    // The owner counts against the identifier limit here.
    SQLRETURN rc = cli_cat_names_take(stmt, mid, stmt->dbc->ident_limit, 4, catalog, l1, schema, l2, proc, l3, column,
                                      l4, &n, warn);
    if (rc != CLI_OK)
        return rc;
    const char *c = n.catalog, *s = n.owner, *p = n.object, *k = n.column;
    // The start is written out step by step here, because the column pattern and param_index are
    // reset between readying the statement and taking the qualifier. The value in state is not
    // used afterwards.
    int32_t state = 0;
    if (rc = cli_catalog_begin(stmt, &state, warn); rc != CLI_OK)
        return rc;
    // Cleared so that no part of an earlier call's pattern remains, even if this call fails before
    // a new one is stored.
    std::memset(stmt->col_pattern, 0, sizeof stmt->col_pattern);
    // Reset together with the pattern, so that no position from an earlier SQLProcedureColumns on
    // the same statement is carried over.
    stmt->param_index = -1;
    stmt->catalog_kind = 10;
    if (rc = cli_cat_qualifier(stmt, c, l1, false, stmt->cat_qualifier, warn); rc != CLI_OK)
        return rc;
    // The column name is not handed to the query builder with the owner and the procedure; it
    // stays on the statement in col_pattern. The copied name is terminated, so strlen gives its
    // length and the caller's l4 is no longer needed.
    if (k != nullptr) {
        if (cli_cat_object_name(stmt, k, static_cast<int32_t>(std::strlen(k)), stmt->col_pattern, warn) != CLI_OK)
            return CLI_ERROR;
    } else {
        // No column argument means every column: "%" is the SQL wildcard that matches any name,
        // including an empty one.
        std::strcpy(stmt->col_pattern, "%");
    }
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    std::string text;
    // Owner and procedure are the only names passed here, and the flag again needs both the
    // metadata-id setting and ODBC 3 behaviour.
    if (rc = cli_procedure_columns_text(stmt, {s, p, mid && odbc3}, stmt->cat_qualifier, &text, warn);
        rc != CLI_OK)
        return rc;
    // A vector, and not a list written into the call, because the number of columns depends on the
    // behaviour: 13 for ODBC 2 and 19 for ODBC 3.
    std::vector<cli_catcol_def> columns = {
        {"PROCEDURE_CAT", "PROCEDURE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
        {"PROCEDURE_SCHEM", "PROCEDURE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
        {"PROCEDURE_NAME", "PROCEDURE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
        {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, cli_proccol_name},
        {"COLUMN_TYPE", "COLUMN_TYPE", CLI_CATCOL_SMALLINT, 0, cli_proccol_kind},
        {"DATA_TYPE", "DATA_TYPE", CLI_CATCOL_SMALLINT, 0, cli_proccol_data_type},
        {"TYPE_NAME", "TYPE_NAME", CLI_CATCOL_VARCHAR128, 0, cli_proccol_type_name},
        {"COLUMN_SIZE", "PRECISION", CLI_CATCOL_INTEGER, 1, cli_proccol_column_size},
        {"BUFFER_LENGTH", "LENGTH", CLI_CATCOL_INTEGER, 1, cli_proccol_buffer_length},
        {"DECIMAL_DIGITS", "SCALE", CLI_CATCOL_SMALLINT, 1, cli_proccol_decimal_digits},
        {"NUM_PREC_RADIX", "RADIX", CLI_CATCOL_SMALLINT, 1, cli_proccol_radix},
        {"NULLABLE", "NULLABLE", CLI_CATCOL_SMALLINT, 0, cli_catcol_long},
        {"REMARKS", "REMARKS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
    };
    // The additions take positions 14 to 19 in the order ODBC 3 fixes, from COLUMN_DEF to
    // IS_NULLABLE. Applications bind by number, so the order of the push_back calls matters.
    if (odbc3) {
        columns.push_back({"COLUMN_DEF", "COLUMN_DEF", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null});
        // Uses the same routine as DATA_TYPE in position 6.
        columns.push_back({"SQL_DATA_TYPE", "SQL_DATA_TYPE", CLI_CATCOL_SMALLINT, 0, cli_proccol_data_type});
        columns.push_back({"SQL_DATETIME_SUB", "SQL_DATETIME_SUB", CLI_CATCOL_SMALLINT, 1, cli_proccol_datetime_sub});
        columns.push_back({"CHAR_OCTET_LENGTH", "CHAR_OCTET_LENGTH", CLI_CATCOL_INTEGER, 1, cli_proccol_octet_length});
        columns.push_back({"ORDINAL_POSITION", "ORDINAL_POSITION", CLI_CATCOL_INTEGER, 1, cli_proccol_ordinal});
        columns.push_back({"IS_NULLABLE", "IS_NULLABLE", CLI_CATCOL_VARCHAR254, 1, cli_proccol_is_nullable});
    }
    rc = cli_catalog_run(stmt, text, columns, warn);
    // The row fetcher is installed only after a successful run, with or without information,
    // because it works on the open result. After a failure the statement is left without these two
    // settings.
    if (rc == CLI_OK || rc == CLI_INFO) {
        stmt->row_fetcher = cli_proccol_fetch;
        // Set along with the fetcher, so that the first fetch begins from a fresh state and not
        // from that of an earlier result.
        stmt->next_proc = 1;
    }
    // Information from the run is passed to the application as it is, not folded into success.
    return rc;
}

}   // namespace

// The null and the 0 at the end fill the column slot of the common entry function; the worker
// leaves them unnamed.
CLI_API SQLRETURN SQLTablePrivileges(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema,
                                     SQLSMALLINT l2, SQLCHAR *table, SQLSMALLINT l3)
{
    return cli_cat_narrow_entry(handle, table_privileges_worker, catalog, l1, schema, l2, table, l3, nullptr, 0);
}

// Uses all four name slots, the last for the column pattern.
CLI_API SQLRETURN SQLColumnPrivileges(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema,
                                      SQLSMALLINT l2, SQLCHAR *table, SQLSMALLINT l3, SQLCHAR *column, SQLSMALLINT l4)
{
    return cli_cat_narrow_entry(handle, column_privileges_worker, catalog, l1, schema, l2, table, l3, column, l4);
}

// The procedure name travels in the slot that the privilege functions use for the table.
CLI_API SQLRETURN SQLProcedures(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema, SQLSMALLINT l2,
                                SQLCHAR *proc, SQLSMALLINT l3)
{
    return cli_cat_narrow_entry(handle, procedures_worker, catalog, l1, schema, l2, proc, l3, nullptr, 0);
}

// A null column is allowed and is turned into "%" by the worker.
CLI_API SQLRETURN SQLProcedureColumns(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema,
                                      SQLSMALLINT l2, SQLCHAR *proc, SQLSMALLINT l3, SQLCHAR *column, SQLSMALLINT l4)
{
    return cli_cat_narrow_entry(handle, procedure_columns_worker, catalog, l1, schema, l2, proc, l3, column, l4);
}

#if defined(CLI_WIDE)
// The sizes follow the order catalog, schema, object, column. The 0 belongs to the column, which
// this function does not have.
CLI_API SQLRETURN SQLTablePrivilegesW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                                      SQLSMALLINT l2, SQLWCHAR *table, SQLSMALLINT l3)
{
    static const int32_t sizes[4] = {257, 67, 257, 0};
    return cli_cat_wide_entry(handle, table_privileges_worker, sizes, catalog, l1, schema, l2, table, l3, nullptr, 0);
}

// The column pattern gets the same 257 as catalog and table, matching the size of the worker's
// kbuf.
CLI_API SQLRETURN SQLColumnPrivilegesW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                                       SQLSMALLINT l2, SQLWCHAR *table, SQLSMALLINT l3, SQLWCHAR *column,
                                       SQLSMALLINT l4)
{
    static const int32_t sizes[4] = {257, 67, 257, 257};
    return cli_cat_wide_entry(handle, column_privileges_worker, sizes, catalog, l1, schema, l2, table, l3, column, l4);
}

// The catalog's size is 129 here, against 257 in the two privilege functions; schema and procedure
// keep 67 and 257.
CLI_API SQLRETURN SQLProceduresW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                                 SQLSMALLINT l2, SQLWCHAR *proc, SQLSMALLINT l3)
{
    static const int32_t sizes[4] = {129, 67, 257, 0};
    return cli_cat_wide_entry(handle, procedures_worker, sizes, catalog, l1, schema, l2, proc, l3, nullptr, 0);
}

// The sizes of SQLProceduresW, with 257 added for the column name.
CLI_API SQLRETURN SQLProcedureColumnsW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                                       SQLSMALLINT l2, SQLWCHAR *proc, SQLSMALLINT l3, SQLWCHAR *column,
                                       SQLSMALLINT l4)
{
    static const int32_t sizes[4] = {129, 67, 257, 257};
    return cli_cat_wide_entry(handle, procedure_columns_worker, sizes, catalog, l1, schema, l2, proc, l3, column, l4);
}
#endif
