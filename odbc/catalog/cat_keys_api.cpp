// SQLStatistics, SQLSpecialColumns, SQLPrimaryKeys and SQLForeignKeys: the workers (their
// arguments, the statements they run first, the query prepared as the statement's own and
// its cursor opened, the result columns defined), their column routines, and the narrow
// and W entry points.
#include "catalog/cat_keys.h"

#include "catalog/cat_coldesc.h"
#include "catalog/cat_cols.h"
#include "catalog/cat_entry.h"
#include "catalog/cat_frame.h"
#include "bind_describe.h"
#include "catalog/cat_result.h"
#include "desc.h"
#include "fetch.h"
#include "session.h"
#include "util/drv_util.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- the column routines of SQLStatistics and SQLForeignKeys -------------------------------

// The first character of result column 7 of the current row: NUL 0, "C" 1 (clustered), "S"
// 0 (the statistics row), any other 3.
int32_t keys_index_kind(cli_stmt *stmt, int32_t *warn, SQLRETURN *rc)
{
    // Filled in by cli_catcol_row_text. The text is read again for each column that needs the
    // kind, so nothing about the row is cached between calls.
    const char *text = nullptr;
    int32_t len = 0;
    bool null = false;
    *rc = cli_catcol_row_text(stmt, cli_catcol_rec(stmt, 7), &text, &len, &null, warn);
    // A failed read gives 0 as well, the same value as a statistics row, so a caller that gets 0
    // has to look at *rc before it acts on the kind. The length test comes before text[0] is
    // touched, so an empty text is never dereferenced.
    if (*rc != CLI_OK || null || len == 0 || text[0] == 0)
        return 0;
    // These are the ODBC values for TYPE: SQL_TABLE_STAT 0, SQL_INDEX_CLUSTERED 1 and
    // SQL_INDEX_OTHER 3. A text of "C" gives 1 and "D" gives 3.
    return text[0] == 'C' ? 1 : text[0] == 'S' ? 0 : 3;
}

// Delivers v as a two-byte integer, the form of the CLI_CATCOL_SMALLINT columns. The target must
// have room for two bytes, and a value outside the int16_t range would be cut by the cast.
SQLRETURN keys_short(void *target, SQLLEN *length, int32_t v)
{
    *static_cast<int16_t *>(target) = static_cast<int16_t>(v);
    *length = 2;
    return CLI_OK;
}

// TYPE is never null: a statistics row delivers 0 here, while the other routines built on
// keys_index_kind turn that same 0 into a null.
SQLRETURN keys_index_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    // The kind is held back until rc is known, so a failed read leaves target and length as they
    // were.
    const int32_t kind = keys_index_kind(stmt, warn, &rc);
    return rc != CLI_OK ? rc : keys_short(target, length, kind);
}

// NON_UNIQUE has no meaning for a statistics row, so it is null there. For an index row the answer
// is the inverse of the server's letter: "U" gives 0 (unique), and other or empty text gives 1.
SQLRETURN keys_non_unique(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                          int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    // Kind 0 covers both a failed read and a statistics row; rc separates them, and a null is
    // delivered only when the read itself went well.
    if (keys_index_kind(stmt, warn, &rc) == 0)
        return rc != CLI_OK ? rc : cli_catcol_deliver_null(ird, length);
    // The first read was of column 7, for the kind; this one is of the routine's own column, found
    // through ird.
    const char *text = nullptr;
    int32_t len = 0;
    bool null = false;
    if (rc = cli_catcol_row_text(stmt, ird, &text, &len, &null, warn); rc != CLI_OK)
        return rc;
    return keys_short(target, length, len > 0 && text[0] == 'U' ? 0 : 1);
}

// The ordinal position is null on a statistics row and otherwise the row's integer narrowed to a
// SMALLINT. The kind is checked first, so the column's own value is not read for a statistics row.
SQLRETURN keys_stat_seq(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *,
                        int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    if (keys_index_kind(stmt, warn, &rc) == 0)
        return rc != CLI_OK ? rc : cli_catcol_deliver_null(ird, length);
    int32_t v = 0;
    if (rc = cli_catcol_row_long(stmt, ird, &v, warn); rc != CLI_OK)
        return rc;
    return keys_short(target, length, v);
}

// Delivers one letter instead of a number, and so goes through cli_catcol_put_bytes, which also
// takes the application's descriptor record. As with the other index columns, a statistics row
// gives null.
SQLRETURN keys_asc_desc(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                        int32_t *warn)
{
    SQLRETURN rc = CLI_OK;
    if (keys_index_kind(stmt, warn, &rc) == 0)
        return rc != CLI_OK ? rc : cli_catcol_deliver_null(ird, length);
    // The part number's sign: the top bit of its first big-endian byte.
    int32_t part = 0;
    if (rc = cli_catcol_row_long(stmt, ird, &part, warn); rc != CLI_OK)
        return rc;
    // One byte is handed over, without the literal's terminator. A part of -2 gives "D" and a part
    // of 2 gives "A"; zero would count as ascending.
    return cli_catcol_put_bytes(stmt, target, length, 1, part < 0 ? "D" : "A", ird, ard, warn);
}

// "C" cascade 0, "R" restrict 1, anything else set null 2.
SQLRETURN keys_ref_rule(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *, int32_t *warn)
{
    // The column comes in as ird, so this one routine serves both UPDATE_RULE and DELETE_RULE.
    const char *text = nullptr;
    int32_t len = 0;
    bool null = false;
    if (const SQLRETURN rc = cli_catcol_row_text(stmt, ird, &text, &len, &null, warn); rc != CLI_OK)
        return rc;
    // An empty text has no first character to read; it becomes 0 here and so ends up as set null
    // on the next line.
    const char c = len > 0 ? text[0] : 0;
    return keys_short(target, length, c == 'C' ? SQL_CASCADE : c == 'R' ? SQL_RESTRICT : SQL_SET_NULL);
}

// Each entry gives the ODBC 3 name, the ODBC 2 name, the type, a 0 or 1 flag and the column's
// routine, if it has one. Positions matter: keys_index_kind reads column 7 by number, and
// statistics_worker replaces the routines at indexes 10 and 11 (CARDINALITY and PAGES). Moving or
// inserting an entry means changing those numbers and the count of 13 as well.
const cli_catcol_def statistics_columns[13] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
    {"TABLE_SCHEM", "TABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
    {"TABLE_NAME", "TABLE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"NON_UNIQUE", "NON_UNIQUE", CLI_CATCOL_SMALLINT, 1, keys_non_unique},
    {"INDEX_QUALIFIER", "INDEX_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_null},
    {"INDEX_NAME", "INDEX_NAME", CLI_CATCOL_VARCHAR128, 1, cli_catcol_text_trimmed},
    {"TYPE", "TYPE", CLI_CATCOL_SMALLINT, 0, keys_index_type},
    {"ORDINAL_POSITION", "SEQ_IN_INDEX", CLI_CATCOL_SMALLINT, 1, keys_stat_seq},
    {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 1, cli_catcol_text_blank_null},
    {"ASC_OR_DESC", "COLLATION", CLI_CATCOL_CHAR1, 1, keys_asc_desc},
    {"CARDINALITY", "CARDINALITY", CLI_CATCOL_INTEGER, 1, nullptr},
    {"PAGES", "PAGES", CLI_CATCOL_INTEGER, 1, nullptr},
    {"FILTER_CONDITION", "FILTER_CONDITION", CLI_CATCOL_VARCHAR128, 1, cli_catcol_null},
};

// The ROWID form's names are the row's texts as they stand, their blanks included.
const cli_catcol_def special_rowid_columns[8] = {
    {"SCOPE", "SCOPE", CLI_CATCOL_SMALLINT, 1, cli_catcol_long},
    {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, cli_catcol_text_blank_null},
    {"DATA_TYPE", "DATA_TYPE", CLI_CATCOL_SMALLINT, 0, cli_catcol_long},
    {"TYPE_NAME", "TYPE_NAME", CLI_CATCOL_VARCHAR128, 0, cli_catcol_text_blank_null},
    {"COLUMN_SIZE", "PRECISION", CLI_CATCOL_INTEGER, 1, nullptr},
    {"BUFFER_LENGTH", "LENGTH", CLI_CATCOL_INTEGER, 1, nullptr},
    {"DECIMAL_DIGITS", "SCALE", CLI_CATCOL_SMALLINT, 1, cli_catcol_long},
    {"PSEUDO_COLUMN", "PSEUDO_COLUMN", CLI_CATCOL_SMALLINT, 1, cli_catcol_long},
};

// The primary-key columns of a fragmented table, described from the row's type word
// (result column 3) and length word (result column 6).
const cli_catcol_def special_key_columns[8] = {
    {"SCOPE", "SCOPE", CLI_CATCOL_SMALLINT, 1, cli_catcol_long},
    {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"DATA_TYPE", "DATA_TYPE", CLI_CATCOL_SMALLINT, 0, cli_catcol_data_type},
    {"TYPE_NAME", "TYPE_NAME", CLI_CATCOL_VARCHAR128, 0, cli_catcol_type_name},
    {"COLUMN_SIZE", "PRECISION", CLI_CATCOL_INTEGER, 1, cli_catcol_column_size},
    {"BUFFER_LENGTH", "LENGTH", CLI_CATCOL_INTEGER, 1, cli_catcol_buffer_length},
    {"DECIMAL_DIGITS", "SCALE", CLI_CATCOL_SMALLINT, 1, cli_catcol_decimal_digits},
    {"PSEUDO_COLUMN", "PSEUDO_COLUMN", CLI_CATCOL_SMALLINT, 1, cli_catcol_long},
};

// KEY_SEQ goes through cli_catcol_long and the table's catalog through the qualifier routine; the
// other entries name no routine. The length 6 is repeated in the keys_run call of
// primary_keys_worker and must change with it.
const cli_catcol_def primary_key_columns[6] = {
    {"TABLE_CAT", "TABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
    {"TABLE_SCHEM", "TABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
    {"TABLE_NAME", "TABLE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"COLUMN_NAME", "COLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"KEY_SEQ", "KEY_SEQ", CLI_CATCOL_SMALLINT, 0, cli_catcol_long},
    {"PK_NAME", "PK_NAME", CLI_CATCOL_VARCHAR128, 1, nullptr},
};

// The two catalog columns use different routines because the primary and the foreign side each
// have a qualifier of their own, which foreign_keys_worker stores separately on the statement. The
// two rule columns share keys_ref_rule.
const cli_catcol_def foreign_key_columns[13] = {
    {"PKTABLE_CAT", "PKTABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_qualifier},
    {"PKTABLE_SCHEM", "PKTABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
    {"PKTABLE_NAME", "PKTABLE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"PKCOLUMN_NAME", "PKCOLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"FKTABLE_CAT", "FKTABLE_QUALIFIER", CLI_CATCOL_VARCHAR128, 1, cli_catcol_fk_qualifier},
    {"FKTABLE_SCHEM", "FKTABLE_OWNER", CLI_CATCOL_VARCHAR128, 1, nullptr},
    {"FKTABLE_NAME", "FKTABLE_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"FKCOLUMN_NAME", "FKCOLUMN_NAME", CLI_CATCOL_VARCHAR128, 0, nullptr},
    {"KEY_SEQ", "KEY_SEQ", CLI_CATCOL_SMALLINT, 0, cli_catcol_long},
    {"UPDATE_RULE", "UPDATE_RULE", CLI_CATCOL_SMALLINT, 1, keys_ref_rule},
    {"DELETE_RULE", "DELETE_RULE", CLI_CATCOL_SMALLINT, 1, keys_ref_rule},
    {"FK_NAME", "FK_NAME", CLI_CATCOL_VARCHAR128, 1, nullptr},
    {"PK_NAME", "PK_NAME", CLI_CATCOL_VARCHAR128, 1, nullptr},
};

// ---- the shared steps ----------------------------------------------------------------------

// The connection's lock for the call (the W forms hold it already; it may be taken again).
struct keys_lock {
    // Null means the lock is not held by this object, and the destructor then has nothing to
    // release.
    plat_mutex *m = nullptr;
    explicit keys_lock(cli_dbc *dbc)
    {
        // An abandoned mutex has still been acquired by the waiter, so it is recorded, and later
        // released, just like a normal wait.
        const int rc = plat_mutex_wait(dbc->h.lock);
        if (rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED)
            m = dbc->h.lock;
    }
    // Runs on every return of a worker, early ones included, so no error path needs its own
    // release. The mutex may be taken again by its holder, and each acquisition is paired with one
    // release.
    ~keys_lock()
    {
        if (m != nullptr)
            plat_mutex_release(m);
    }
    // A copy would carry the same m and release the mutex a second time.
    keys_lock(const keys_lock &) = delete;
    keys_lock &operator=(const keys_lock &) = delete;
};

// The query prepared as the statement's own (a catalog result of kind id), its columns
// defined and its cursor opened; the server's rows are fetched.
SQLRETURN keys_run(cli_stmt *stmt, int16_t id, const std::string &text, const cli_catcol_def *cols, int32_t n,
                   int32_t *warn)
{
    // The same id that keys_start stored for this call; the two literals in a worker have to
    // agree.
    stmt->catalog_kind = id;
    // The definitions are copied into a vector, so cols may be a local array of the caller, as it
    // is in statistics_worker. n must not exceed the length of that array.
    const SQLRETURN rc = cli_catalog_run(stmt, text, std::vector<cli_catcol_def>(cols, cols + n), warn);
    // Cleared whether or not the run succeeded. SQLProcedureColumns installs a row fetcher on its
    // statement, and these results must not be read through one.
    stmt->row_fetcher = nullptr;
    return rc;
}

// Posts the error for a missing table name on the statement and returns the posting's own code, so
// a worker can return the result directly.
SQLRETURN keys_null_table(cli_stmt *stmt, int32_t *warn)
{
    return cli_post_error_v(&stmt->h, &stmt->h, CLI_E_NULL_POINTER, CLI_E_CAT_NULL, warn);
}

// The catalog, owner and table arguments of SQLStatistics, SQLSpecialColumns and
// SQLPrimaryKeys, checked and copied into 129 bytes each (the owner against owner_limit, the
// others against ident).
struct keys_names {
    // The buffers are handed to cli_cat_arg together with the pointers below, which may therefore
    // point into b. The struct has to stay alive and uncopied until the query text is built; the
    // workers keep it as a local for the whole call. 129 bytes hold 128 characters and the
    // terminator.
    char b[3][129];
    const char *catalog = nullptr, *owner = nullptr, *table = nullptr;
    // Only the catalog's length is kept, because keys_start passes it on with the pointer; the
    // owner and the table are used through their pointers alone.
    int32_t catalog_len = 0;
};

// The checks run in argument order and stop at the first failure, so later arguments are then
// neither checked nor copied. The workers call this before taking the lock and readying the
// statement, so a refused argument ends the call before either.
bool keys_take(cli_stmt *stmt, bool mid, int32_t ident, int32_t owner_limit, const char *catalog, int32_t l1,
               const char *schema, int32_t l2, const char *table, int32_t l3, keys_names *n, int32_t *warn)
{
    // With the metadata-id setting on, the arguments are taken as identifiers, otherwise as
    // ordinary arguments. The one kind applies to all three.
    const int32_t kind = mid ? CLI_CAT_IDENTIFIER : CLI_CAT_ORDINARY;
    return cli_cat_arg(stmt, catalog, l1, kind, n->b[0], 129, ident, &n->catalog, &n->catalog_len, warn) == CLI_OK &&
           cli_cat_arg(stmt, schema, l2, kind, n->b[1], 129, owner_limit, &n->owner, nullptr, warn) == CLI_OK &&
           cli_cat_arg(stmt, table, l3, kind, n->b[2], 129, ident, &n->table, nullptr, warn) == CLI_OK;
}

// The statement readied for a catalog result of kind id and its qualifier taken from the
// catalog argument: 0, the readying's failure, or CLI_ERROR.
SQLRETURN keys_start(cli_stmt *stmt, int16_t id, const char *catalog, int32_t catalog_len, int32_t *warn)
{
    // cli_catalog_begin needs somewhere to put this; the value is not used here.
    int32_t state = 0;
    if (const SQLRETURN rc = cli_catalog_begin(stmt, &state, warn); rc != CLI_OK)
        return rc;
    // Set only once the statement has been readied, so a failure above leaves the previous kind in
    // place.
    stmt->catalog_kind = id;
    // A missing catalog goes in as null with length 0, whatever length the application gave. The
    // result is stored in stmt->cat_qualifier, from which the query builders are fed, so this has
    // to come before any query text is made. Every failure here is reported as CLI_ERROR.
    if (cli_cat_qualifier(stmt, catalog, catalog != nullptr ? catalog_len : 0, false, stmt->cat_qualifier, warn) !=
        CLI_OK)
        return CLI_ERROR;
    return CLI_OK;
}

// ---- the workers ---------------------------------------------------------------------------

SQLRETURN statistics_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                            const char *table, int32_t l3, int32_t unique, int32_t reserved, int32_t *warn)
{
    // Diagnostics of an earlier call go first, ahead of the null check, so what the application
    // finds afterwards belongs to this call.
    cli_diag_clear(&stmt->h);
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    const bool mid = cli_cat_metadata_id(stmt);
    if (table == nullptr)
        return keys_null_table(stmt, warn);
    keys_names n;
    // Both limits are a fixed 128 here, while the other workers take theirs from the connection
    // (ident_limit and owner_width).
    if (!keys_take(stmt, mid, 128, 128, catalog, l1, schema, l2, table, l3, &n, warn))
        return CLI_ERROR;
    // Held until the worker returns, so readying the statement, the optional update and the
    // query's run form one step on the connection.
    keys_lock hold(stmt->dbc);
    if (const SQLRETURN rc = keys_start(stmt, 3, n.catalog, n.catalog_len, warn); rc != CLI_OK)
        return rc;
    // Holds only the pointers, so n has to outlive a.
    const cli_keys_table a{n.owner, n.table};
    // SQL_ENSURE asks for current figures, so the table's statistics are updated before the query
    // that reads them is even built. With any other value of reserved the stored figures are
    // reported as they are.
    if (reserved == SQL_ENSURE) {
        std::string update;
        if (cli_statistics_update_text(stmt, a, stmt->cat_qualifier, &update, warn) != CLI_OK)
            return CLI_ERROR;
        // Runs on the connection with its diagnostics going to this statement. A result with
        // information is accepted; anything else ends the call before the catalog query.
        if (const SQLRETURN rc = cli_exec_immediate(&stmt->h, stmt->dbc, update.c_str(), warn);
            rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    std::string text;
    if (cli_statistics_text(stmt, a, mid, odbc3, stmt->dbc->other_family == 0, unique == SQL_INDEX_UNIQUE,
                            stmt->cat_qualifier, &text, warn) != CLI_OK)
        return CLI_ERROR;
    // statistics_columns is const and shared by all calls, so the change that depends on the
    // connection is made in a local copy. Only the routines of CARDINALITY and PAGES change;
    // names, types and order stay the same.
    cli_catcol_def cols[13];
    std::memcpy(cols, statistics_columns, sizeof cols);
    if (stmt->dbc->other_family == 0) {
        cols[10].routine = cli_catcol_null_zero;
        cols[11].routine = cli_catcol_null_zero;
    }
    return keys_run(stmt, 3, text, cols, 13, warn);
}

// The table's fragments, counted on an internal statement of the connection: 0, or the
// error of that statement (moved to this one).
SQLRETURN keys_fragment_count(cli_stmt *stmt, const char *qualifier, const char *owner, const char *table,
                              int32_t *count, int32_t *warn)
{
    *count = 0;
    cli_dbc *dbc = stmt->dbc;
    // A second statement is needed because the application's own is already readied for the
    // catalog result and will hold its cursor.
    SQLHANDLE h = nullptr;
    if (const SQLRETURN rc = cli_stmt_alloc(dbc, &h, warn); rc != CLI_OK) {
        // The allocation's error lies on the connection; it is moved so that the application finds
        // it on the statement it called with.
        cli_diag_move(&stmt->h, &dbc->h);
        return rc;
    }
    auto *inner = static_cast<cli_stmt *>(h);
    const std::string text = cli_fragment_count_text(qualifier, owner, table);
    SQLRETURN rc = cli_stmt_exec_direct(inner, text.c_str(), SQL_NTS, warn);
    if (rc == CLI_OK || rc == CLI_INFO) {
        // The count's target. It starts at 0 and is copied to *count only after a fetch that
        // delivered a row.
        SQLINTEGER n = 0;
        SQLLEN len = 0;
        (void)cli_stmt_bind_col(inner, 1, SQL_C_SLONG, &n, 0, &len, warn);
        SQLULEN rows = 0;
        // One row is enough. SQL_NO_DATA is not an error here: it leaves *count at 0 and is turned
        // into CLI_OK.
        rc = cli_stmt_fetch_scroll(inner, SQL_FETCH_NEXT, 0, &rows, 0, warn);
        if (rc == CLI_OK || rc == CLI_INFO)
            *count = n;
        else if (rc == SQL_NO_DATA)
            rc = CLI_OK;
    }
    // Has to come before the drop below, which does away with the inner statement and its
    // diagnostics.
    if (rc != CLI_OK && rc != CLI_INFO)
        cli_diag_move(&stmt->h, &inner->h);
    // The drop gets its own variable so that it cannot disturb the caller's warn, and its result
    // does not replace rc.
    int32_t ignored = 0;
    (void)cli_stmt_free(inner, SQL_DROP, &ignored);
    // Information is folded into CLI_OK because special_worker treats everything but CLI_OK as a
    // reason to stop.
    return rc == CLI_INFO ? CLI_OK : rc;
}

SQLRETURN special_worker(cli_stmt *stmt, int32_t identifier_type, const char *catalog, int32_t l1,
                         const char *schema, int32_t l2, const char *table, int32_t l3, int32_t scope, int32_t *warn)
{
    cli_diag_clear(&stmt->h);
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    const bool mid = cli_cat_metadata_id(stmt);
    // Uses the plain posting function and not keys_null_table, so the CLI_E_CAT_NULL code of the
    // other three functions is not given here.
    if (table == nullptr)
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    cli_dbc *dbc = stmt->dbc;
    keys_names n;
    // The limits come from the connection; the buffers behind them stay 129 bytes long.
    if (!keys_take(stmt, mid, dbc->ident_limit, dbc->owner_width, catalog, l1, schema, l2, table, l3, &n, warn))
        return CLI_ERROR;
    keys_lock hold(dbc);
    if (const SQLRETURN rc = keys_start(stmt, 6, n.catalog, n.catalog_len, warn); rc != CLI_OK)
        return rc;
    const char *s = n.owner, *t = n.table;
    std::string cond;
    // Filled by cli_special_condition along with the condition. These texts, not the raw
    // arguments, go to the fragment count.
    char owner[67], name[257];
    if (cli_special_condition(stmt, cli_keys_table{s, t}, identifier_type, scope, mid, odbc3, &cond, owner, name,
                              warn) != CLI_OK)
        return CLI_ERROR;
    int32_t fragments = 0;
    // The owner is passed on only if the application named one; otherwise null tells the count
    // that there is no owner. This runs before the main query because its answer decides which
    // query and which columns are used.
    if (const SQLRETURN rc = keys_fragment_count(stmt, stmt->cat_qualifier, s != nullptr ? owner : nullptr, name,
                                                 &fragments, warn);
        rc != CLI_OK)
        return rc;
    // The flag given to cli_special_text and the column table must change together, since each
    // table describes the rows of its own query. A count of 3 selects the primary-key form; a
    // count of 0, which also stands for no row at all, selects the ROWID form below.
    if (fragments > 0)
        return keys_run(stmt, 6, cli_special_text(stmt->cat_qualifier, true, cond), special_key_columns, 8, warn);
    return keys_run(stmt, 6, cli_special_text(stmt->cat_qualifier, false, cond), special_rowid_columns, 8, warn);
}

// The plainest of the workers: arguments, lock, readying, text and run, with no statement of its
// own in between. The table name is required, while catalog and schema may be null.
SQLRETURN primary_keys_worker(cli_stmt *stmt, const char *catalog, int32_t l1, const char *schema, int32_t l2,
                              const char *table, int32_t l3, int32_t *warn)
{
    cli_diag_clear(&stmt->h);
    const bool mid = cli_cat_metadata_id(stmt);
    if (table == nullptr)
        return keys_null_table(stmt, warn);
    cli_dbc *dbc = stmt->dbc;
    keys_names n;
    if (!keys_take(stmt, mid, dbc->ident_limit, dbc->owner_width, catalog, l1, schema, l2, table, l3, &n, warn))
        return CLI_ERROR;
    keys_lock hold(dbc);
    // The 7 here and in the keys_run call below is the catalog kind and has to be the same in both
    // places.
    if (const SQLRETURN rc = keys_start(stmt, 7, n.catalog, n.catalog_len, warn); rc != CLI_OK)
        return rc;
    std::string text;
    if (cli_primary_keys_text(stmt, cli_keys_table{n.owner, n.table}, stmt->cat_qualifier, &text, warn) != CLI_OK)
        return CLI_ERROR;
    return keys_run(stmt, 7, text, primary_key_columns, 6, warn);
}

// The key positions in use: the first k from 2 whose probe finds no index part k, less 1
// (16 when every probe finds one).  0, or the probe's failure.
SQLRETURN keys_probe(cli_stmt *stmt, const char *pk_table, const char *fk_table, int32_t *positions, int32_t *warn)
{
    *positions = 16;
    cli_dbc *dbc = stmt->dbc;
    SQLHANDLE h = nullptr;
    // This return comes before autocommit is touched, so it has nothing to restore.
    if (const SQLRETURN rc = cli_stmt_alloc(dbc, &h, warn); rc != CLI_OK) {
        cli_diag_move(&stmt->h, &dbc->h);
        return rc;
    }
    auto *inner = static_cast<cli_stmt *>(h);
    // The autocommit is off while the internal statement exists and comes back on every path.
    const int32_t autocommit = dbc->autocommit;
    dbc->autocommit = SQL_AUTOCOMMIT_OFF;
    SQLRETURN result = CLI_OK;
    // Each round asks about one more index part. If parts 2 and 3 are found and part 4 is not,
    // *positions becomes 3; if part 2 is already missing it becomes 1. When all fifteen probes
    // find a part, the 16 set at the start stands.
    for (int32_t k = 2; k <= 16; ++k) {
        const std::string text =
            cli_foreign_keys_probe(stmt->cat_qualifier, stmt->cat_fk_qualifier, pk_table, fk_table, k);
        SQLRETURN rc = cli_stmt_exec_direct(inner, text.c_str(), SQL_NTS, warn);
        // A probe that ran with information still has a row to fetch, so the loop goes on; any
        // other result stops it, and *positions then means nothing to the caller.
        if (rc != CLI_OK) {
            result = rc == CLI_INFO ? CLI_INFO : rc;
            if (rc != CLI_INFO)
                break;
        }
        SQLULEN rows = 0;
        rc = cli_stmt_fetch_scroll(inner, SQL_FETCH_NEXT, 0, &rows, 0, warn);
        // Only negative codes are failures. SQL_NO_DATA is positive and passes on to the test
        // below, where it ends the search.
        if (rc < 0) {
            result = rc;
            break;
        }
        // Closes the cursor so the same statement can run the next probe; it is not dropped until
        // after the loop. The fetch's code stays in rc for the test that follows.
        int32_t ignored = 0;
        (void)cli_stmt_free(inner, SQL_CLOSE, &ignored);
        if (rc != CLI_OK) {
            *positions = k - 1;
            break;
        }
    }
    // Moved before the drop, while the inner statement still has its diagnostics.
    if (result != CLI_OK && result != CLI_INFO)
        cli_diag_move(&stmt->h, &inner->h);
    int32_t ignored = 0;
    (void)cli_stmt_free(inner, SQL_DROP, &ignored);
    // Put back only after the drop, so that the internal statement is closed and freed with
    // autocommit still off.
    dbc->autocommit = autocommit;
    return result == CLI_INFO ? CLI_OK : result;
}

SQLRETURN foreign_keys_worker(cli_stmt *stmt, const char *pc, int32_t l1, const char *ps, int32_t l2, const char *pt,
                              int32_t l3, const char *fc, int32_t l4, const char *fs, int32_t l5, const char *ft,
                              int32_t l6, int32_t *warn)
{
    cli_diag_clear(&stmt->h);
    const bool mid = cli_cat_metadata_id(stmt);
    // Either table alone is enough: the primary-key table asks for the foreign keys that refer to
    // it, the foreign-key table for the keys it contains. Only when both are missing is the call
    // refused.
    if (pt == nullptr && ft == nullptr)
        return keys_null_table(stmt, warn);
    const int32_t kind = mid ? CLI_CAT_IDENTIFIER : CLI_CAT_ORDINARY;
    cli_dbc *dbc = stmt->dbc;
    char b[6][129];
    // Indexes 0 to 2 are catalog, owner and table of the primary side, 3 to 5 those of the foreign
    // side. The pointers may refer to b, so both arrays stay in scope until the text is built.
    const char *v[6] = {};
    int32_t n1 = 0, n4 = 0;
    const int32_t id = dbc->ident_limit;
    // The first failing argument ends the chain. Only the two catalog lengths, n1 and n4, are
    // kept, because the qualifier calls below need them.
    if (cli_cat_arg(stmt, pc, l1, kind, b[0], 129, id, &v[0], &n1, warn) != CLI_OK ||
        cli_cat_arg(stmt, ps, l2, kind, b[1], 129, dbc->owner_width, &v[1], nullptr, warn) != CLI_OK ||
        cli_cat_arg(stmt, pt, l3, kind, b[2], 129, id, &v[2], nullptr, warn) != CLI_OK ||
        cli_cat_arg(stmt, fc, l4, kind, b[3], 129, id, &v[3], &n4, warn) != CLI_OK ||
        cli_cat_arg(stmt, fs, l5, kind, b[4], 129, id, &v[4], nullptr, warn) != CLI_OK ||
        cli_cat_arg(stmt, ft, l6, kind, b[5], 129, id, &v[5], nullptr, warn) != CLI_OK)
        return CLI_ERROR;
    keys_lock hold(dbc);
    if (const SQLRETURN rc = keys_start(stmt, 8, v[0], n1, warn); rc != CLI_OK)
        return rc;
    // keys_start has set the primary side's qualifier only. The foreign side's goes into its own
    // field, and both must be in place before keys_probe, which reads them from the statement.
    if (cli_cat_qualifier(stmt, v[3], v[3] != nullptr ? n4 : 0, false, stmt->cat_fk_qualifier, warn) != CLI_OK)
        return CLI_ERROR;
    const cli_keys_table pk{v[1], v[2]}, fk{v[4], v[5]};
    std::string cond;
    char pk_table[257], fk_table[257];
    if (cli_foreign_keys_condition(stmt, pk, fk, &cond, pk_table, fk_table, warn) != CLI_OK)
        return CLI_ERROR;
    int32_t positions = 0;
    // Run before the text is built, since the number of key positions found is an input to it.
    if (const SQLRETURN rc = keys_probe(stmt, pk_table, fk_table, &positions, warn); rc != CLI_OK)
        return rc;
    std::string text;
    if (cli_foreign_keys_text(stmt, pk, fk, cond, positions, stmt->cat_qualifier, stmt->cat_fk_qualifier, &text,
                              warn) != CLI_OK)
        return CLI_ERROR;
    return keys_run(stmt, 8, text, foreign_key_columns, 13, warn);
}

}   // namespace

// cli_cat_enter turns the handle into the statement and the warn pointer that the worker gets. The
// 16-bit lengths widen with their sign, so SQL_NTS (-3) reaches the worker unchanged.
CLI_API SQLRETURN SQLStatistics(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema, SQLSMALLINT l2,
                                SQLCHAR *table, SQLSMALLINT l3, SQLUSMALLINT unique, SQLUSMALLINT reserved)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return statistics_worker(stmt, cli_cat_narrow(catalog), l1, cli_cat_narrow(schema), l2,
                                 cli_cat_narrow(table), l3, unique, reserved, warn);
    });
}

// The nullable argument is accepted for the ODBC signature but has no effect: SQL_NO_NULLS and
// SQL_NULLABLE give the same result.
CLI_API SQLRETURN SQLSpecialColumns(SQLHSTMT handle, SQLUSMALLINT identifier_type, SQLCHAR *catalog, SQLSMALLINT l1,
                                    SQLCHAR *schema, SQLSMALLINT l2, SQLCHAR *table, SQLSMALLINT l3,
                                    SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    (void)nullable;
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return special_worker(stmt, identifier_type, cli_cat_narrow(catalog), l1, cli_cat_narrow(schema), l2,
                              cli_cat_narrow(table), l3, scope, warn);
    });
}

// Has no options besides the three names, so the lambda only converts the pointers and calls the
// worker.
CLI_API SQLRETURN SQLPrimaryKeys(SQLHSTMT handle, SQLCHAR *catalog, SQLSMALLINT l1, SQLCHAR *schema, SQLSMALLINT l2,
                                 SQLCHAR *table, SQLSMALLINT l3)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return primary_keys_worker(stmt, cli_cat_narrow(catalog), l1, cli_cat_narrow(schema), l2,
                                   cli_cat_narrow(table), l3, warn);
    });
}

// The first three pairs describe the primary-key table and the last three the foreign-key table.
// Their order must be kept, since the types would not reveal a swap.
CLI_API SQLRETURN SQLForeignKeys(SQLHSTMT handle, SQLCHAR *pc, SQLSMALLINT l1, SQLCHAR *ps, SQLSMALLINT l2,
                                 SQLCHAR *pt, SQLSMALLINT l3, SQLCHAR *fc, SQLSMALLINT l4, SQLCHAR *fs,
                                 SQLSMALLINT l5, SQLCHAR *ft, SQLSMALLINT l6)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return foreign_keys_worker(stmt, cli_cat_narrow(pc), l1, cli_cat_narrow(ps), l2, cli_cat_narrow(pt), l3,
                                   cli_cat_narrow(fc), l4, cli_cat_narrow(fs), l5, cli_cat_narrow(ft), l6, warn);
    });
}

#if defined(CLI_WIDE)
// The three lists run in parallel: argument, its length, its size. cli_cat_wide hands the narrow
// forms to the inner lambda in the same order, so n[1] and len[1] are the schema. The worker still
// applies its own limits to these texts.
CLI_API SQLRETURN SQLStatisticsW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                                 SQLSMALLINT l2, SQLWCHAR *table, SQLSMALLINT l3, SQLUSMALLINT unique,
                                 SQLUSMALLINT reserved)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return cli_cat_wide(stmt, {catalog, schema, table}, {l1, l2, l3}, {257, 67, 257}, warn,
                            [&](char *const *n, const int32_t *len) {
                                return statistics_worker(stmt, n[0], len[0], n[1], len[1], n[2], len[2], unique,
                                                         reserved, warn);
                            });
    });
}

// Only the three names go through the conversion; identifier_type and scope are captured and
// passed on directly. As in the narrow form, nullable is ignored.
CLI_API SQLRETURN SQLSpecialColumnsW(SQLHSTMT handle, SQLUSMALLINT identifier_type, SQLWCHAR *catalog,
                                     SQLSMALLINT l1, SQLWCHAR *schema, SQLSMALLINT l2, SQLWCHAR *table,
                                     SQLSMALLINT l3, SQLUSMALLINT scope, SQLUSMALLINT nullable)
{
    (void)nullable;
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return cli_cat_wide(stmt, {catalog, schema, table}, {l1, l2, l3}, {257, 67, 257}, warn,
                            [&](char *const *n, const int32_t *len) {
                                return special_worker(stmt, identifier_type, n[0], len[0], n[1], len[1], n[2], len[2],
                                                      scope, warn);
                            });
    });
}

// The same sizes as for the other three-name functions, with the same worker as the narrow form
// behind it.
CLI_API SQLRETURN SQLPrimaryKeysW(SQLHSTMT handle, SQLWCHAR *catalog, SQLSMALLINT l1, SQLWCHAR *schema,
                                  SQLSMALLINT l2, SQLWCHAR *table, SQLSMALLINT l3)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return cli_cat_wide(stmt, {catalog, schema, table}, {l1, l2, l3}, {257, 67, 257}, warn,
                            [&](char *const *n, const int32_t *len) {
                                return primary_keys_worker(stmt, n[0], len[0], n[1], len[1], n[2], len[2], warn);
                            });
    });
}

// All six arguments have a size of 129 here, unlike the 257, 67 and 257 of the functions above.
// Indexes 0 to 5 follow the narrow form's argument order.
CLI_API SQLRETURN SQLForeignKeysW(SQLHSTMT handle, SQLWCHAR *pc, SQLSMALLINT l1, SQLWCHAR *ps, SQLSMALLINT l2,
                                  SQLWCHAR *pt, SQLSMALLINT l3, SQLWCHAR *fc, SQLSMALLINT l4, SQLWCHAR *fs,
                                  SQLSMALLINT l5, SQLWCHAR *ft, SQLSMALLINT l6)
{
    return cli_cat_enter(handle, [&](cli_stmt *stmt, int32_t *warn) {
        return cli_cat_wide(stmt, {pc, ps, pt, fc, fs, ft}, {l1, l2, l3, l4, l5, l6},
                            {129, 129, 129, 129, 129, 129}, warn, [&](char *const *n, const int32_t *len) {
                                return foreign_keys_worker(stmt, n[0], len[0], n[1], len[1], n[2], len[2], n[3], len[3],
                                                           n[4], len[4], n[5], len[5], warn);
                            });
    });
}
#endif
