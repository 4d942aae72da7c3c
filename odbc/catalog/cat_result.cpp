// The set-up of catalog result sets (cat_result.h).
#include "catalog/cat_result.h"

#include "catalog/cat_cols.h"
#include "catalog/cat_frame.h"

#include "desc.h"
#include "session.h"

#include "stmt.h"

#include <cstring>

// Prepares a statement for a catalog result and turns a query text into an open cursor with
// redefined columns. cli_catalog_begin or cli_catalog_start comes first, then cli_catalog_run
// prepares the text, sizes the row descriptor, defines each column and opens the cursor. The
// column definitions stay on the descriptor records until cli_catalog_forget removes them, so that
// an ordinary query does not inherit them.
SQLRETURN cli_catalog_begin(cli_stmt *stmt, int32_t *state, int32_t *warn)
{
    const int32_t s = stmt->h.state;
    *state = s;
    if (s == 0)
        return CLI_BADHANDLE;
    if (s >= CLI_STMT_CURSOR_OPEN && s <= CLI_STMT_EXT_FETCHED)
        return cli_post_error(&stmt->h, CLI_E_CURSOR_STATE, warn);
    if (s >= CLI_STMT_NEED_DATA)
        return cli_post_error(&stmt->h, CLI_E_STATE, warn);
    // An executed statement without an open cursor may still hold a result on the server side, so
    // it is closed first; CLI_INFO counts as success.
    if (s == CLI_STMT_EXECUTED) {
        const SQLRETURN rc = cli_stmt_close_cursor(stmt, warn);
        if (rc != CLI_OK && rc != CLI_INFO)
            return rc;
    }
    // The state is read again instead of using s, since closing the cursor may have changed it.
    if (stmt->h.state >= CLI_STMT_PREPARED_NO_RESULT && stmt->h.state <= CLI_STMT_EXECUTED) {
        const SQLRETURN rc = cli_stmt_release(stmt, warn);
        if (rc != CLI_OK && rc != CLI_INFO)
            return rc;
        stmt->prepared = 0;
        stmt->expects_result = 0;
        stmt->h.state = CLI_STMT_ALLOCATED;
    }
    // A driver-made result installs its own row_fetcher later; clearing it here keeps an earlier
    // one from serving the new result.
    stmt->end_of_data = 0;
    stmt->row_fetcher = nullptr;
    return CLI_OK;
}

SQLRETURN cli_catalog_start(cli_stmt *stmt, int16_t kind, const char *catalog, int32_t length, int32_t *warn)
{
    int32_t state = 0;
    if (const SQLRETURN rc = cli_catalog_begin(stmt, &state, warn); rc != CLI_OK)
        return rc;
    // Set only once the statement is ready, so a refused call leaves the previous kind in place.
    stmt->catalog_kind = kind;
    return cli_cat_qualifier(stmt, catalog, length, false, stmt->cat_qualifier, warn);
}

void cli_catalog_column(cli_stmt *stmt, int16_t server_type, int32_t column, int16_t length, int16_t precision,
                        int16_t scale, int32_t display_size, const char *name, int16_t nullable, cli_colfn routine)
{
    cli_descrec &r = stmt->ird.recs[column];
    // Saved before the catalog type and length overwrite them below, as the routine may need the
    // row's real layout.
    r.row_type_word = static_cast<uint16_t>(r.server_type_word);
    r.row_length_word = r.length_word;
    // A CHAR field shown as VARCHAR loses its padding.
    if (routine == nullptr && server_type == 13 && (r.row_type_word & 0xFF) == 0)
        routine = cli_catcol_row_varchar;
    r.col_routine = routine;
    if (routine != nullptr) {
        // Read in the catalog shape: a VARCHAR's or CHAR's bytes, a SMALLINT, an INTEGER.
        r.server_type_word = server_type;
        r.length_word = length;
        // Dropping the entry and the conversion forces both to be chosen again for the catalog
        // type.
        r.type_entry = nullptr;
        r.conv_ready = 0;
    }
    // This mark lets cli_catalog_forget find the record even when the column has no routine.
    r.catcol.present = 1;
    r.catcol.server_type = server_type;
    r.catcol.length = length;
    r.catcol.precision = precision;
    r.catcol.scale = scale;
    r.catcol.nullable = nullable;
    r.catalog_display_size = display_size;
    std::memset(r.catalog_column_name, 0, sizeof r.catalog_column_name);
    std::strncpy(r.catalog_column_name, name != nullptr ? name : "", sizeof r.catalog_column_name - 1);
}

void cli_catalog_forget(cli_stmt *stmt)
{
    stmt->catalog_kind = 0;
    stmt->row_fetcher = nullptr;
    // Walks the capacity, not the count: a wider earlier result may have left definitions in
    // records beyond the current count.
    for (int32_t i = 0; i < stmt->ird.capacity; ++i) {
        cli_descrec &r = stmt->ird.recs[i];
        if (r.catcol.present == 0 && r.col_routine == nullptr)
            continue;
        r.catcol = cli_catcol{};
        r.col_routine = nullptr;
        std::memset(r.catalog_column_name, 0, sizeof r.catalog_column_name);
        r.conv_ready = 0;
    }
}

namespace {

void define_catalog_column(cli_stmt *stmt, int32_t column, const cli_catcol_def &d, bool odbc3)
{
    const char *name = odbc3 ? d.odbc3_name : d.odbc2_name;
    struct dims {
        int16_t type, length, size, display;
    };
    // Indexed by cli_catcol_shape, so the rows must stay in the order of that enum.
    // CLI_CATCOL_SMALLINT, for example, takes {1, 2, 5, 6}: server type 1, 2 bytes, size 5,
    // display size 6.
    static const dims by_shape[] = {{13, 128, 128, 128}, {13, 254, 254, 254}, {13, 3, 3, 3},
                                    {1, 2, 5, 6},        {2, 4, 10, 11},      {0, 1, 1, 1}};
    if (d.shape < CLI_CATCOL_VARCHAR128 || d.shape > CLI_CATCOL_CHAR1)
        return;
    const dims &m = by_shape[d.shape];
    cli_catalog_column(stmt, m.type, column, m.length, m.size, 0, m.display, name, d.nullable, d.routine);
}

} // namespace

SQLRETURN cli_catalog_run(cli_stmt *stmt, const std::string &text, const std::vector<cli_catcol_def> &columns,
                          int32_t *warn)
{
    const int16_t deferred = stmt->deferred_prepare;
    // The columns are defined on the prepare's description: it cannot wait for the open.
    stmt->deferred_prepare = 0;
    stmt->catalog_call = 1;
    SQLRETURN rc = cli_stmt_prepare(stmt, text.c_str(), SQL_NTS, warn);
    stmt->catalog_call = 0;
    // Both fields are put back before rc is looked at, so a failed prepare does not leave the
    // statement in catalog mode.
    stmt->deferred_prepare = deferred;
    if (rc != CLI_OK && rc != CLI_INFO)
        return rc;
    const SQLRETURN prepared = rc;
    const auto n = static_cast<int32_t>(columns.size());
    if (cli_desc_set_count(&stmt->ird, n, warn) != CLI_OK) {
        // The error was posted on the descriptor, but the application asks the statement, so it is
        // moved there.
        cli_diag_move(&stmt->h, &stmt->ird.h);
        return CLI_ERROR;
    }
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    for (int32_t i = 0; i < n; ++i)
        define_catalog_column(stmt, i + 1, columns[static_cast<size_t>(i)], odbc3);
    stmt->bindings_ready = 0;
    rc = cli_stmt_open_cursor(stmt, stmt->stmt_type, warn);
    if (rc != CLI_OK && rc != CLI_INFO)
        return rc;
    // A warning from either step survives: CLI_INFO from the prepare and CLI_OK from the open give
    // CLI_INFO.
    return rc == CLI_INFO ? rc : prepared;
}
