// SQLTables and SQLColumns and their W forms: the entry sequence of the catalog functions
// (arguments checked and copied, the statement readied, the qualifier, the query prepared
// as the statement's own, the result columns defined with their routines, the cursor
// opened), and SQLColumns' synonym lookup.
#include "catalog/cat_api.h"

#include "catalog/cat_coldesc.h"
#include "catalog/cat_cols.h"
#include "catalog/cat_columns.h"
#include "catalog/cat_entry.h"
#include "catalog/cat_frame.h"
#include "catalog/cat_internal.h"
#include "catalog/cat_result.h"
#include "catalog/cat_tables.h"
#include "session.h"
#include "util/drv_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- SQLTables ---------------------------------------------------------------------------

SQLRETURN tables_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                        const char *table, int32_t l3, const char *types, int32_t l4, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    const bool mid = cli_cat_metadata_id(stmt);
    const int32_t names = mid ? CLI_CAT_IDENTIFIER : CLI_CAT_PATTERN;
    // The metadata-id setting makes schema and table identifiers instead of patterns; the catalog
    // follows them only under ODBC 3 behaviour and is an ordinary argument otherwise.
    const int32_t catalog_kind = odbc3 ? names : CLI_CAT_ORDINARY;
    char cbuf[257], sbuf[67], tbuf[257], ybuf[257];
    const char *c = nullptr, *s = nullptr, *t = nullptr, *y = nullptr;
    // All four arguments are checked before cli_catalog_begin readies the statement. The first
    // failure skips the remaining checks, and its code is what the caller gets.
    SQLRETURN rc = cli_cat_arg(stmt, catalog, l1, catalog_kind, cbuf, sizeof cbuf, dbc->ident_limit, &c, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, schema, l2, names, sbuf, sizeof sbuf, dbc->owner_width, &s, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, table, l3, names, tbuf, sizeof tbuf, dbc->ident_limit, &t, nullptr, warn);
    if (rc == CLI_OK)
        rc = cli_cat_arg(stmt, types, l4, CLI_CAT_TYPE_LIST, ybuf, sizeof ybuf, 128, &y, nullptr, warn);
    if (rc != CLI_OK)
        return rc;
    int32_t state = 0;
    if (rc = cli_catalog_begin(stmt, &state, warn); rc != CLI_OK)
        return rc;
    // Kind 1 keeps cli_catcol_describe from reading an extended type id, which it does only for
    // kind 2.
    stmt->catalog_kind = 1;
    // Taken as an identifier, "%" is no wildcard for catalogs, so the call succeeds here before
    // any query text is built or run.
    if (mid && c != nullptr && std::strcmp(c, "%") == 0)
        return CLI_OK;
    // The qualifier must be in stmt->cat_qualifier before cli_tables_text, which receives it for
    // the query text.
    if (rc = cli_cat_qualifier(stmt, c, l1, true, stmt->cat_qualifier, warn); rc != CLI_OK)
        return rc;
    const cli_tables_args a{c, s, t, y, l1, l2, l3, l4, mid, odbc3};
    int32_t form = 0;
    std::string text;
    if (rc = cli_tables_text(stmt, a, stmt->cat_qualifier, &form, &text, warn); rc != CLI_OK)
        return rc;
    // With this form there is no query to run, so the call succeeds without reaching
    // cli_catalog_run.
    if (form == CLI_TABLES_NONE)
        return CLI_OK;
    const bool owners = form == CLI_TABLES_OWNERS, type_list = form == CLI_TABLES_TYPES;
    // The special forms blank the columns they have no values for: a type list keeps only
    // TABLE_TYPE, an owner list keeps TABLE_CAT and TABLE_SCHEM. The two names in an entry are the
    // ODBC 3 and the ODBC 2 name of the same column.
    const std::vector<cli_catcol_def> columns = {
        {"TABLE_CAT", "TABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, type_list ? cli_catcol_null : cli_catcol_qualifier},
        {"TABLE_SCHEM", "TABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, type_list ? cli_catcol_null : nullptr},
        {"TABLE_NAME", "TABLE_NAME", CLI_CATCOL_VARCHAR128, 1, owners || type_list ? cli_catcol_null : nullptr},
        {"TABLE_TYPE", "TABLE_TYPE", CLI_CATCOL_VARCHAR128, 1, owners ? cli_catcol_null : nullptr},
        {"REMARKS", "REMARKS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
    };
    return cli_catalog_run(stmt, text, columns, warn);
}

// ---- SQLColumns --------------------------------------------------------------------------

std::vector<cli_catcol_def> columns_result(bool odbc3, bool v900)
{
    // The order is fixed by more than the ODBC layout: cli_catcol_describe reads the type word
    // from position 5 and the length word from position 8 of the row. Moving or inserting a column
    // here means changing those numbers, and the query's select list, as well.
    std::vector<cli_catcol_def> c = {
        {"TABLE_CAT", "TABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
        {"TABLE_SCHEM", "TABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
        {"TABLE_NAME", "TABLE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
        {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
        {"DATA_TYPE", "DATA_TYPE", CLI_CATCOL_SMALLINT, 0, cli_catcol_data_type},
        {"TYPE_NAME", "TYPE_NAME", CLI_CATCOL_VARCHAR128, 0, cli_catcol_type_name},
        {"COLUMN_SIZE", "PRECISION", CLI_CATCOL_INTEGER, 1, cli_catcol_column_size},
        {"BUFFER_LENGTH", "LENGTH", CLI_CATCOL_INTEGER, 1, cli_catcol_buffer_length},
        {"DECIMAL_DIGITS", "SCALE", CLI_CATCOL_SMALLINT, 1, cli_catcol_decimal_digits},
        {"NUM_PREC_RADIX", "RADIX", CLI_CATCOL_SMALLINT, 1, cli_catcol_radix},
        {"NULLABLE", "NULLABLE", CLI_CATCOL_SMALLINT, 0, cli_catcol_nullable},
        {"REMARKS", "REMARKS", CLI_CATCOL_VARCHAR254, 1, cli_catcol_null},
    };
    // These six take positions 13 to 18. cli_catcol_column_def reads its text from 13, so
    // COLUMN_DEF has to stay first among them.
    if (odbc3) {
        c.push_back({"COLUMN_DEF", "COLUMN_DEF", CLI_CATCOL_VARCHAR254, 1, cli_catcol_column_def});
        c.push_back({"SQL_DATA_TYPE", "SQL_DATA_TYPE", CLI_CATCOL_SMALLINT, 0, cli_catcol_sql_data_type});
        c.push_back({"SQL_DATETIME_SUB", "SQL_DATETIME_SUB", CLI_CATCOL_SMALLINT, 1, cli_catcol_datetime_sub});
        c.push_back({"CHAR_OCTET_LENGTH", "CHAR_OCTET_LENGTH", CLI_CATCOL_INTEGER, 1, cli_catcol_octet_length});
        c.push_back({"ORDINAL_POSITION", "ORDINAL_POSITION", CLI_CATCOL_SMALLINT, 0, nullptr});
        c.push_back({"IS_NULLABLE", "IS_NULLABLE", CLI_CATCOL_VARCHAR254, 1, cli_catcol_is_nullable});
    }
    // Added last, so its position depends on the block above: 12 + 6 + 1 = 19 with the ODBC 3
    // columns, 12 + 1 = 13 without. cli_catcol_describe picks between the same two numbers.
    if (v900)
        c.push_back({"EXTENDED_ID", "EXTENDED_ID", CLI_CATCOL_INTEGER, 1, nullptr});
    return c;
}

// Takes the four names, readies the statement, looks up synonyms matching the table argument, and
// passes them to the query builder so that their columns can be included. The lookup uses
// stmt->cat_qualifier when no catalog is given, so it has to come after cli_catalog_start.
SQLRETURN columns_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                         const char *table, int32_t l3, const char *column, int32_t l4, int32_t *warn)
{
    cli_dbc *dbc = stmt->dbc;
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    const bool v900 = dbc->server_version >= 900;
    const bool mid = cli_cat_metadata_id(stmt);
    cli_cat_names n;
    SQLRETURN rc = cli_cat_names_take(stmt, mid, dbc->owner_width, 4, catalog, l1, schema, l2, table, l3, column, l4,
                                      &n, warn);
    if (rc == CLI_OK)
        rc = cli_catalog_start(stmt, 2, n.catalog, l1, warn);
    if (rc != CLI_OK)
        return rc;
    const char *c = n.catalog, *s = n.owner, *t = n.object, *k = n.column;
    std::vector<cli_cat_synonym> synonyms;
    // Without a table name there is no pattern to match synonyms against, and the list stays
    // empty.
    if (t != nullptr && t[0] != 0) {
        char pattern[257] = {};
        if (cli_cat_object_name(stmt, t, static_cast<int32_t>(std::strlen(t)), pattern, warn) != CLI_OK)
            return CLI_ERROR;
        int32_t remote = 0, local = 0;
        // An empty catalog counts as not given, whether it shows as an empty text or as a zero
        // length; the lookup then falls back on the statement's own qualifier.
        const bool catalog_given = c != nullptr && c[0] != 0 && l1 != 0;
        synonyms = cli_cat_synonyms(&remote, &local, catalog_given ? c : nullptr, pattern, stmt);
    }
    const cli_columns_args a{s, t, k, mid, odbc3, v900};
    std::string text;
    if (rc = cli_columns_text(stmt, a, stmt->cat_qualifier, synonyms, &text, warn); rc != CLI_OK)
        return rc;
    // The same odbc3 and v900 values went into the query's arguments, which keeps the selected
    // columns and the definitions in step.
    return cli_catalog_run(stmt, text, columns_result(odbc3, v900), warn);
}

} // namespace

// ---- synonym lookup ----------------------------------------------------------------------

std::vector<cli_cat_synonym> cli_cat_synonyms(int32_t *remote, int32_t *local, const char *catalog,
                                              const char *pattern, cli_stmt *stmt)
{
    *remote = *local = 0;
    std::vector<cli_cat_synonym> out;
    // Every name enters the text as a qualifier that passed its check or as a literal.
    std::string from;
    if (catalog != nullptr) {
        // A catalog that fails the name check yields an empty list, not an error, before it is put
        // into any text.
        if (!cli_cat_name_allowed(catalog, true))
            return out;
        from = std::string(catalog) + ":velmorta.syssyntable t,  " + catalog + ":velmorta.systables c";
    } else {
        // No colon is added here, unlike above: cat_qualifier has to bring its own separator, or
        // be empty.
        from = std::string(stmt->cat_qualifier) + "velmorta.syssyntable t,  " + stmt->cat_qualifier +
               "velmorta.systables c";
    }
    const std::string where = " where c.tabid = t.tabid and c.tabname like '" + cli_cat_inside(pattern) + "'";
    // Two internal statements, one to count and one to list, so that the application's statement
    // keeps its own state and diagnostics.
    cli_cat_internal counter(stmt->dbc, stmt->wide_call), lister(stmt->dbc, stmt->wide_call);
    if (counter.stmt == nullptr || lister.stmt == nullptr)
        return out;
    SQLINTEGER count = 0;
    SQLLEN count_ind = 0;
    // A failed count, a NULL or a zero all end the lookup with an empty list, and the listing
    // query is not run.
    if (!counter.run("select count(*) from " + from + where) ||
        !cli_cat_ok(counter.bind(1, SQL_C_LONG, &count, 0, &count_ind)) ||
        !cli_cat_ok(counter.fetch()) || count_ind == SQL_NULL_DATA || count <= 0)
        return out;
    if (!lister.run("select t.servername, t.dbname, t.owner, t.tabname, t.btabid from " + from + where))
        return out;
    // 129 bytes hold 128 characters and the terminator; the same size is given to each text bind
    // below.
    char server[129], database[129], owner[129], tabname[129];
    SQLINTEGER base = -1;
    SQLLEN ind[5] = {};
    char *texts[4] = {server, database, owner, tabname};
    for (int i = 0; i < 4; ++i)
        if (!cli_cat_ok(
                lister.bind(static_cast<SQLUSMALLINT>(i + 1), SQL_C_CHAR, texts[i], 129, &ind[i])))
            return {};
    if (!cli_cat_ok(lister.bind(5, SQL_C_LONG, &base, 0, &ind[4])))
        return {};
    out.reserve(static_cast<size_t>(count));
    // The count bounds the loop, so synonyms created since the count are not read. If there are
    // fewer rows now, the failed fetch ends the loop and the entries read so far are returned.
    for (SQLINTEGER i = 0; i < count; ++i) {
        // A NULL column leaves its bound buffer unwritten, so each row starts from cleared values;
        // otherwise the previous row's base id or names could show through.
        base = -1;
        for (char *p : texts)
            p[0] = 0;
        if (!cli_cat_ok(lister.fetch()))
            break;
        cli_cat_synonym e;
        for (int j = 0; j < 4; ++j)
            if (ind[j] == SQL_NULL_DATA)
                texts[j][0] = 0;
        // No base table id means the target lies elsewhere, so it is described by its four names.
        // With an id of, say, 105 the entry carries just that id and the names are not copied.
        if (ind[4] == SQL_NULL_DATA || base == -1) {
            e.base_id = -1;
            e.server = server;
            e.database = database;
            e.owner = owner;
            e.table = tabname;
            ++*remote;
        } else {
            e.base_id = base;
            ++*local;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The narrow and the wide form share tables_worker; the entry helper receives it as a function and
// passes the arguments on.
CLI_API SQLRETURN SQLTables(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema, SQLSMALLINT l2,
                            SQLCHAR *table, SQLSMALLINT l3, SQLCHAR *types, SQLSMALLINT l4)
{
    return cli_cat_narrow_entry(handle, tables_worker, catalog, l1, schema, l2, table, l3, types, l4);
}

// Same path as SQLTables, with columns_worker and a column name as the fourth argument.
CLI_API SQLRETURN SQLColumns(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema, SQLSMALLINT l2,
                             SQLCHAR *table, SQLSMALLINT l3, SQLCHAR *column, SQLSMALLINT l4)
{
    return cli_cat_narrow_entry(handle, columns_worker, catalog, l1, schema, l2, table, l3, column, l4);
}

#if defined(CLI_WIDE)
CLI_API SQLRETURN SQLTablesW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema, SQLSMALLINT l2,
                             SQLWCHAR *table, SQLSMALLINT l3, SQLWCHAR *types, SQLSMALLINT l4)
{
    // One size for each argument in call order, equal to the buffers of tables_worker: 257 for
    // catalog, table and types, 67 for schema.
    static const int32_t sizes[4] = {257, 67, 257, 257};
    return cli_cat_wide_entry(handle, tables_worker, sizes, catalog, l1, schema, l2, table, l3, types, l4);
}

CLI_API SQLRETURN SQLColumnsW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                              SQLSMALLINT l2, SQLWCHAR *table, SQLSMALLINT l3, SQLWCHAR *column, SQLSMALLINT l4)
{
    // The order is catalog, schema, table, column; the catalog is held to 129 here, against 257 in
    // SQLTablesW.
    static const int32_t sizes[4] = {129, 67, 257, 257};
    return cli_cat_wide_entry(handle, columns_worker, sizes, catalog, l1, schema, l2, table, l3, column, l4);
}
#endif
