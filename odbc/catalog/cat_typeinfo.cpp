// SQLGetTypeInfo (cat_typeinfo.h).
#include "catalog/cat_typeinfo.h"

#include "catalog/cat_cols.h"
#include "catalog/cat_result.h"
#include "desc.h"
#include "fetch.h"
#include "session.h"
#include "types/row_layout.h"
#include "types/sqltype.h"
#include "util/drv_util.h"

#include <cstring>

// Answers SQLGetTypeInfo from the driver's own type table, without a query to the server.
// cli_get_type_info readies the statement, flags the wanted entries, defines the result columns
// and installs cli_typeinfo_fetch as the row fetcher. Each fetch asks cli_typeinfo_next for the
// next flagged entry that suits the server and stores it in stmt->typeinfo_entry. The column
// routines read their values from that entry, so it has to be set before a column is converted.
#define TI_LATER 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43

// Each row is a listing order of type table indexes: add 2 to the row number when lo_automatic is
// 1, and 1 under ODBC 3. The order follows the reported type code, which is why the ODBC 3 rows
// put VARCHAR (entries 8 and 19, code 12) before the date and time entries 11, 16 and 12 (codes 91
// to 93), while ODBC 2 has those at 9 to 11, ahead of VARCHAR.
const int16_t cli_typeinfo_orders[4][CLI_TYPEINFO_ROWS] = {
    {49, 48, 47, 46, 24, 23, 14, 17, 18, 10, 9, 7, 5, 6, 1, 2, 0, 3, 4, 11, 16, 12, 8, 19, TI_LATER},
    {49, 48, 47, 46, 24, 23, 14, 17, 18, 10, 9, 7, 5, 6, 1, 2, 0, 3, 4, 8, 19, 11, 16, 12, TI_LATER},
    {14, 17, 18, 10, 23, 9, 24, 7, 49, 48, 47, 46, 5, 6, 1, 2, 0, 3, 4, 11, 16, 12, 8, 19, TI_LATER},
    {14, 17, 18, 10, 23, 9, 24, 7, 49, 48, 47, 46, 5, 6, 1, 2, 0, 3, 4, 8, 19, 11, 16, 12, TI_LATER},
};

#undef TI_LATER

namespace {

// The secondary number of the refusal of a scrollable cursor.
constexpr int32_t CLI_E_TYPEINFO_SCROLL_SEC = 11305;

// The DataType selection: the entries each DataType lists (an empty list: none).
struct ti_choice {
    int16_t data_type;
    int16_t entries[3];
    // Tells how many of the entries are meant. Unused places are 0, and 0 is itself a valid index
    // (SMALLINT), so the values alone cannot show where the list ends.
    int16_t count;
};
// ODBC 2 and ODBC 3 date and time codes lead to the same entries. The types at the end with count
// 0 are accepted but list nothing, whereas a code missing from this table makes the call fail.
const ti_choice ti_choices[] = {
    {SQL_CHAR, {7}, 1},
    {SQL_DECIMAL, {5, 6}, 2},
    {SQL_INTEGER, {1, 2}, 2},
    {SQL_SMALLINT, {0}, 1},
    {SQL_REAL, {3}, 1},
    {SQL_DOUBLE, {4}, 1},
    {SQL_VARCHAR, {8, 19}, 2},
    {SQL_DATE, {11}, 1},
    {SQL_TYPE_DATE, {11}, 1},
    {SQL_TIME, {16}, 1},
    {SQL_TYPE_TIME, {16}, 1},
    {SQL_TIMESTAMP, {12}, 1},
    {SQL_TYPE_TIMESTAMP, {12}, 1},
    {SQL_LONGVARCHAR, {9}, 1},
    {SQL_LONGVARBINARY, {10}, 1},
    {SQL_BIGINT, {17, 18}, 2},
    {SQL_BIT, {14}, 1},
    {SQL_INTERVAL_YEAR, {26}, 1},
    {SQL_INTERVAL_MONTH, {27}, 1},
    {SQL_INTERVAL_DAY, {28}, 1},
    {SQL_INTERVAL_HOUR, {29}, 1},
    {SQL_INTERVAL_MINUTE, {30}, 1},
    {SQL_INTERVAL_SECOND, {31, 32, 33}, 3},
    {SQL_INTERVAL_YEAR_TO_MONTH, {34}, 1},
    {SQL_INTERVAL_DAY_TO_HOUR, {35}, 1},
    {SQL_INTERVAL_DAY_TO_MINUTE, {36}, 1},
    {SQL_INTERVAL_DAY_TO_SECOND, {37, 38}, 2},
    {SQL_INTERVAL_HOUR_TO_MINUTE, {39}, 1},
    {SQL_INTERVAL_HOUR_TO_SECOND, {40, 41}, 2},
    {SQL_INTERVAL_MINUTE_TO_SECOND, {42, 43}, 2},
    {-102, {23}, 1},
    {-103, {24}, 1},
    {-105, {46}, 1},
    {-107, {47}, 1},
    {-108, {48}, 1},
    {-109, {49}, 1},
    {SQL_NUMERIC, {}, 0},
    {SQL_FLOAT, {}, 0},
    {SQL_TINYINT, {}, 0},
    {SQL_VARBINARY, {}, 0},
    {SQL_BINARY, {}, 0},
};

// Null until the first fetch has chosen a row, so the routines below may run only for a current
// row.
const cli_sqltype *ti_entry(cli_stmt *stmt) { return stmt->typeinfo_entry; }

// The type code as the application is to see it. DATA_TYPE, SQL_DATA_TYPE and the radix all start
// from this value and so agree with each other.
int16_t ti_app_type(cli_stmt *stmt) { return cli_app_sqltype(stmt, ti_entry(stmt)->odbc_type); }

// The table marks "not applicable" with -1, but -1 is also the code of SQL_LONGVARCHAR. The caller
// therefore says whether it means NULL; for DATA_TYPE it must not.
SQLRETURN ti_short(SQLLEN *length, void *target, int32_t v, bool minus_one_null)
{
    if (minus_one_null && v == -1) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<int16_t *>(target) = static_cast<int16_t>(v);
    *length = 2;
    return CLI_OK;
}

// The text is measured with strlen, so the table's strings must be zero-terminated and not null.
SQLRETURN ti_text(cli_stmt *stmt, void *target, SQLLEN *length, const char *text, cli_descrec *ird,
                  cli_descrec *ard, int32_t *warn)
{
    return cli_catcol_put_text(stmt, target, length, static_cast<int32_t>(std::strlen(text)), text, ird, ard, warn);
}

// Serves both TYPE_NAME and LOCAL_TYPE_NAME, which thus always show the same text.
SQLRETURN ti_name(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    return ti_text(stmt, target, length, ti_entry(stmt)->type_name, ird, ard, warn);
}

SQLRETURN ti_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *)
{
    return ti_short(length, target, ti_app_type(stmt), false);
}

// A column size of 0 in the entry means that none is stored, and the display size is reported in
// its place.
SQLRETURN ti_column_size(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *)
{
    const cli_sqltype *e = ti_entry(stmt);
    *static_cast<int32_t *>(target) = e->column_size != 0 ? e->column_size : e->display_size;
    *length = 4;
    return CLI_OK;
}

SQLRETURN ti_prefix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    return ti_text(stmt, target, length, ti_entry(stmt)->literal_prefix, ird, ard, warn);
}

SQLRETURN ti_suffix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard, int32_t *warn)
{
    return ti_text(stmt, target, length, ti_entry(stmt)->literal_suffix, ird, ard, warn);
}

SQLRETURN ti_create_params(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *ird, cli_descrec *ard,
                           int32_t *warn)
{
    return ti_text(stmt, target, length, ti_entry(stmt)->create_params, ird, ard, warn);
}

// Makes a column routine for one SMALLINT field of the current entry. The last argument is true
// for the fields in which -1 is reported as NULL.
#define TI_SHORT(fn, field, null)                                                                                  \
    SQLRETURN fn(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *)          \
    {                                                                                                             \
        return ti_short(length, target, ti_entry(stmt)->field, null);                                             \
    }
TI_SHORT(ti_nullable, nullable, false)
TI_SHORT(ti_case, case_sensitive, false)
TI_SHORT(ti_searchable, searchable, false)
TI_SHORT(ti_fixed, fixed_prec_scale, false)
TI_SHORT(ti_unsigned, unsigned_attr, true)
TI_SHORT(ti_auto_unique, auto_unique, true)
TI_SHORT(ti_min_scale, min_scale, true)
TI_SHORT(ti_max_scale, max_scale, true)
TI_SHORT(ti_interval_prec, iv_precision, true)
#undef TI_SHORT

SQLRETURN ti_sql_data_type(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *)
{
    int32_t t = ti_app_type(stmt);
    // Reduces a concise type to its verbose one: SQL_TYPE_DATE gives SQL_DATETIME, and an interval
    // code such as 101 gives SQL_INTERVAL. Other codes pass unchanged.
    if (t == SQL_TYPE_DATE || t == SQL_TYPE_TIME || t == SQL_TYPE_TIMESTAMP)
        t = SQL_DATETIME;
    else if (t > 100)
        t = SQL_INTERVAL;
    return ti_short(length, target, t, false);
}

SQLRETURN ti_datetime_sub(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *)
{
    // From the entry's default C type: an interval's code (101 .. 113 give 1 .. 13), a
    // date, time or timestamp's (91 .. 93 give 1 .. 3).
    const int32_t c = ti_entry(stmt)->default_ctype;
    // Intervals are tested first, since their codes would also pass the test for 91 and above.
    if (c > 100)
        return ti_short(length, target, c - 100, false);
    if (c >= 91)
        return ti_short(length, target, c - 90, false);
    *length = SQL_NULL_DATA;
    return CLI_OK;
}

SQLRETURN ti_radix(cli_stmt *stmt, void *target, SQLLEN *length, cli_descrec *, cli_descrec *, int32_t *)
{
    const int32_t t = ti_app_type(stmt);
    int32_t radix = 0;
    if ((t >= 2 && t <= 8) || t == SQL_TINYINT || t == SQL_BIGINT || t == SQL_BINARY)
        radix = 10;
    else if (t == SQL_BIT)
        radix = 2;
    // 0 stands for a type without a radix, such as a character or date type, and becomes NULL.
    if (radix == 0) {
        *length = SQL_NULL_DATA;
        return CLI_OK;
    }
    *static_cast<int32_t *>(target) = radix;
    *length = 4;
    return CLI_OK;
}

// The result's columns: name (ODBC 3, ODBC 2), shape and routine.
enum ti_shape : int16_t { TI_VARCHAR, TI_SMALLINT, TI_INTEGER };
struct ti_column {
    const char *name3, *name2;
    ti_shape shape;
    int16_t nullable;
    cli_colfn routine;
};
// The array order is the column order of the result. ODBC 2 applications receive only the first
// 15, so new or moved columns must respect that boundary. Names differ between the versions in
// columns 3, 11 and 12.
const ti_column ti_columns[19] = {
    {"TYPE_NAME", "TYPE_NAME", TI_VARCHAR, 0, ti_name},
    {"DATA_TYPE", "DATA_TYPE", TI_SMALLINT, 0, ti_data_type},
    {"COLUMN_SIZE", "PRECISION", TI_INTEGER, 1, ti_column_size},
    {"LITERAL_PREFIX", "LITERAL_PREFIX", TI_VARCHAR, 1, ti_prefix},
    {"LITERAL_SUFFIX", "LITERAL_SUFFIX", TI_VARCHAR, 1, ti_suffix},
    {"CREATE_PARAMS", "CREATE_PARAMS", TI_VARCHAR, 1, ti_create_params},
    {"NULLABLE", "NULLABLE", TI_SMALLINT, 0, ti_nullable},
    {"CASE_SENSITIVE", "CASE_SENSITIVE", TI_SMALLINT, 0, ti_case},
    {"SEARCHABLE", "SEARCHABLE", TI_SMALLINT, 0, ti_searchable},
    {"UNSIGNED_ATTRIBUTE", "UNSIGNED_ATTRIBUTE", TI_SMALLINT, 1, ti_unsigned},
    {"FIXED_PREC_SCALE", "MONEY", TI_SMALLINT, 0, ti_fixed},
    {"AUTO_UNIQUE_VALUE", "AUTO_INCREMENT", TI_SMALLINT, 1, ti_auto_unique},
    {"LOCAL_TYPE_NAME", "LOCAL_TYPE_NAME", TI_VARCHAR, 1, ti_name},
    {"MINIMUM_SCALE", "MINIMUM_SCALE", TI_SMALLINT, 1, ti_min_scale},
    {"MAXIMUM_SCALE", "MAXIMUM_SCALE", TI_SMALLINT, 1, ti_max_scale},
    {"SQL_DATA_TYPE", "SQL_DATA_TYPE", TI_SMALLINT, 0, ti_sql_data_type},
    {"SQL_DATETIME_SUB", "SQL_DATETIME_SUB", TI_SMALLINT, 0, ti_datetime_sub},
    {"NUM_PREC_RADIX", "NUM_PREC_RADIX", TI_INTEGER, 1, ti_radix},
    {"INTERVAL_PRECISION", "INTERVAL_PRECISION", TI_SMALLINT, 1, ti_interval_prec},
};

// Turns a shape into the server type and sizes that cli_catalog_column expects: 13 with 128 bytes
// for text, 1 with 2 bytes for SMALLINT, 2 with 4 bytes for INTEGER. These widths must fit what
// the routines write to their target.
void ti_define(cli_stmt *stmt, int32_t column, const ti_column &c, bool odbc3)
{
    const char *name = odbc3 ? c.name3 : c.name2;
    switch (c.shape) {
    case TI_VARCHAR: cli_catalog_column(stmt, 13, column, 128, 128, 0, 128, name, c.nullable, c.routine); break;
    case TI_SMALLINT: cli_catalog_column(stmt, 1, column, 2, 5, 0, 6, name, c.nullable, c.routine); break;
    case TI_INTEGER: cli_catalog_column(stmt, 2, column, 4, 10, 0, 11, name, c.nullable, c.routine); break;
    }
}

}   // namespace

// Marks in flags the type table entries to be listed; the array must have room for
// CLI_SQLTYPE_COUNT elements. False means that the type code is unknown.
bool cli_typeinfo_select(int16_t data_type, uint16_t *flags)
{
    // Cleared as a whole, since the array belongs to the statement and may hold the choice of an
    // earlier call.
    std::memset(flags, 0, CLI_SQLTYPE_COUNT * sizeof flags[0]);
    if (data_type == SQL_ALL_TYPES) {
        // Flags every entry, even those the connected server lacks; cli_typeinfo_next leaves these
        // out.
        for (int32_t i = 0; i < CLI_SQLTYPE_COUNT; ++i)
            flags[i] = 1;
        return true;
    }
    for (const ti_choice &c : ti_choices) {
        if (c.data_type != data_type)
            continue;
        for (int16_t k = 0; k < c.count; ++k)
            flags[c.entries[k]] = 1;
        // Also reached with a count of 0: the call then succeeds and its result set is empty.
        return true;
    }
    return false;
}

// Returns a position in the listing order, not a type table index, or -1 when nothing is left. It
// changes nothing on the statement, so it can also be used to look ahead.
int32_t cli_typeinfo_next(const cli_stmt *stmt, int32_t from)
{
    const cli_dbc *dbc = stmt->dbc;
    const bool odbc3 = cli_is_odbc3(const_cast<cli_handle *>(&stmt->h)) != 0;
    const int16_t *order = cli_typeinfo_orders[(stmt->lo_automatic == 1 ? 2 : 0) + (odbc3 ? 1 : 0)];
    // The families field of an entry is a bit mask; 1 and 2 are the two server families, and an
    // entry may belong to both.
    const int16_t family = dbc->other_family != 0 ? 2 : 1;
    for (int32_t p = from < 0 ? 0 : from; p < CLI_TYPEINFO_ROWS; ++p) {
        const int16_t index = order[p];
        const cli_sqltype *e = cli_sqltype_entry(index);
        // An entry is passed over when it was not asked for, when it is entry 19 and the
        // no_lvarchar setting is on, when it needs a newer server version, or when it does not
        // belong to the server's family.
        if (stmt->typeinfo_flags[index] == 0 || (index == 19 && dbc->settings.no_lvarchar != 0) ||
            e->min_version > dbc->server_version || (e->families & family) == 0)
            continue;
        return p;
    }
    return -1;
}

// Moves to the next listed type and fills the application's bound columns from it.
SQLRETURN cli_typeinfo_fetch(cli_stmt *stmt, int32_t *warn)
{
    const int32_t p = cli_typeinfo_next(stmt, stmt->typeinfo_pos);
    // The position goes back to the start along with the end mark, so end_of_data is what tells
    // that the rows are used up.
    if (p < 0) {
        stmt->end_of_data = 1;
        stmt->typeinfo_pos = 0;
        return SQL_NO_DATA;
    }
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    // Points past the row just found, so that the next call continues behind it. With p = 6 the
    // search resumes at 7.
    stmt->typeinfo_pos = static_cast<int16_t>(p + 1);
    // The row of the order table must be picked exactly as in cli_typeinfo_next, or the position
    // would name a different type.
    stmt->typeinfo_entry = cli_sqltype_entry(cli_typeinfo_orders[(stmt->lo_automatic == 1 ? 2 : 0) + (odbc3 ? 1 : 0)][p]);
    stmt->buffered_row = 1;
    // Starts at record 0 and clears the marks left by the previous row, so that values of this row
    // count as not yet read.
    for (int32_t c = 0; c <= stmt->ird.count; ++c) {
        stmt->ird.recs[c].returned = 0;
        stmt->ird.recs[c].value_complete = 0;
    }
    // With retrieval off the cursor still moves and the entry is set, but no bound buffer is
    // written.
    if (stmt->retrieve_data == SQL_RD_OFF)
        return CLI_OK;
    cli_desc *ard = stmt->cur_ard;
    SQLRETURN result = CLI_OK;
    // Stops at the shorter descriptor: the application may have bound fewer columns than the
    // result has, or more.
    for (int32_t c = 1; c <= stmt->ird.count && c <= ard->count; ++c) {
        cli_descrec *ird = &stmt->ird.recs[c];
        cli_descrec *app = &ard->recs[c];
        if (app->data_ptr == nullptr)
            continue;
        // The conversion is chosen on first use and kept for later rows. A failure here ends the
        // fetch at once, unlike a failed conversion below.
        if (ird->conv_ready == 0 || ird->conv == nullptr) {
            if (const SQLRETURN rc = cli_col_conv_setup(stmt, c, ird, app, warn); rc != CLI_OK)
                return rc;
        }
        stmt->cur_impl = ird;
        stmt->cur_app = app;
        ird->returned = 0;
        // The offset applies only during the conversion and is taken off before rc is examined, so
        // no outcome leaves the record shifted.
        cli_descrec_offset_on(ard, app);
        int32_t w = 0;
        const SQLRETURN rc = ird->conv(stmt, ird, app, &w);
        cli_descrec_offset_off(app);
        if (w != 0)
            *warn = 1;
        // The first code other than CLI_OK is kept, and the remaining columns are still converted.
        if (rc != CLI_OK && result == CLI_OK)
            result = rc;
    }
    return result;
}

// Sets up the whole result before the first fetch; a refused type or cursor leaves no open cursor.
SQLRETURN cli_get_type_info(cli_stmt *stmt, int16_t data_type, int32_t *warn)
{
    const bool odbc3 = cli_is_odbc3(&stmt->h) != 0;
    // The diagnostics of an earlier call go first, so that a refusal here stands alone.
    cli_diag_clear(&stmt->h);
    int32_t state = 0;
    if (const SQLRETURN rc = cli_catalog_begin(stmt, &state, warn); rc != CLI_OK)
        return rc;
    // Checked after cli_catalog_begin, so an invalid statement state is reported ahead of the
    // cursor type.
    if (stmt->cursor_type != SQL_CURSOR_FORWARD_ONLY)
        return cli_post_error_sec(&stmt->h, CLI_E_LOCK, CLI_E_TYPEINFO_SCROLL_SEC, warn);
    if (!cli_typeinfo_select(data_type, stmt->typeinfo_flags))
        return cli_post_error(&stmt->h, CLI_E_TYPE, warn);
    stmt->catalog_kind = 11;
    // No server statement: the result is the driver's own, so the prepare step has nothing
    // to send; the statement only takes the shape of a prepared query.
    stmt->kind = CLI_KIND_SELECT;
    stmt->prepared = 1;
    stmt->expects_result = 1;
    // ODBC 3 adds the last four columns of ti_columns, from SQL_DATA_TYPE to INTERVAL_PRECISION.
    const int32_t n = odbc3 ? 19 : 15;
    if (cli_desc_set_count(&stmt->apd, 0, warn) != CLI_OK || cli_desc_set_count(&stmt->ipd, 0, warn) != CLI_OK ||
        cli_desc_set_count(&stmt->ird, n, warn) != CLI_OK)
        return CLI_ERROR;
    // Result columns count from 1 and the array from 0; record 0 of the descriptor is left alone.
    for (int32_t c = 1; c <= n; ++c)
        ti_define(stmt, c, ti_columns[c - 1], odbc3);
    stmt->bindings_ready = 0;
    // Must follow cli_catalog_begin, which clears the fetcher.
    stmt->row_fetcher = cli_typeinfo_fetch;
    stmt->typeinfo_pos = 0;
    stmt->typeinfo_entry = nullptr;
    cli_fetch_state_reset(stmt);
    stmt->current_row_number = 0;
    stmt->first_row = 0;
    stmt->rows_fetched_total = 0;
    stmt->end_of_data = 0;
    // Comes last, so that the statement counts as having an open cursor only when columns, fetcher
    // and position are all in place.
    cli_set_state(&stmt->h, CLI_STMT_CURSOR_OPEN);
    return CLI_OK;
}

CLI_API SQLRETURN SQLGetTypeInfo(SQLHSTMT handle, SQLSMALLINT data_type)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    // A bad handle cannot carry diagnostics, so null is passed on instead; after any other failure
    // the handle is usable and is passed as it is.
    if (rc != CLI_OK)
        return cli_api_exit(rc == CLI_BADHANDLE ? nullptr : static_cast<cli_handle *>(handle), rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    rc = cli_get_type_info(stmt, data_type, &warn);
    return cli_api_exit(&stmt->h, rc, warn);
}

#if defined(CLI_WIDE)
// The call takes no strings, so nothing needs converting and the plain entry point does all the
// work.
CLI_API SQLRETURN SQLGetTypeInfoW(SQLHSTMT handle, SQLSMALLINT data_type)
{
    return SQLGetTypeInfo(handle, data_type);
}
#endif
