// Fetching rows: the server row fetcher every cursor uses, the rowset fetch behind SQLFetch,
// SQLFetchScroll and SQLExtendedFetch, the selection of the bound columns' fetch
// conversions, the positioning of static cursors, and SQLGetData's worker.  Shared by the
// driver's files only.
#ifndef ODBC_FETCH_H
#define ODBC_FETCH_H

#include "cli.h"
#include "desc.h"
#include "stmt.h"

// Driver numbers of fetching.
enum cli_fetch_errno : int32_t {
    CLI_E_ROW_WARNING = 11006,          // warning of SQLExtendedFetch: a row not fetched plainly
    CLI_E_ROWSET_MOVED = 11011,         // warning: the rowset was moved to start at row 1
    CLI_E_ORIENTATION = 11086,
    CLI_E_ROW_STATE = 11089,
    CLI_E_NO_BOOKMARK_PTR = 11091,
    CLI_E_FORWARD_ONLY_SEC = 11307,
    CLI_SRV_FETCH_TYPE_CHANGED = -1820
};

// Server fetch request kinds.
constexpr int16_t CLI_SCROLL_NEXT = 1;
constexpr int16_t CLI_SCROLL_LAST = 4;
constexpr int16_t CLI_SCROLL_ABSOLUTE = 6;
// The rowset fetch's own orientation: the row after the previous one.
constexpr int16_t CLI_FETCH_NEXT_ROW = -1;

// The fetch position of a cursor that was just opened.
void cli_fetch_state_reset(cli_stmt *stmt);

// The row fetcher: the next row into the row buffer (from the buffered rows, or a new round
// of SQ_NFETCH / SQ_SFETCH) and its bound columns converted.  0, 1 (a value converted with
// information), SQL_NO_DATA or an error.
SQLRETURN cli_fetch_from_server(cli_stmt *stmt, int32_t *warn);
// One rowset into the bound buffers; *rows the rows fetched by this call.  extended: the
// statuses go to SQLExtendedFetch's array with ODBC 2 values and warnings 11006.
SQLRETURN cli_fetch_rowset(cli_stmt *stmt, SQLULEN *rows, int32_t extended, int32_t *warn);
// The fetch conversions of every bound column, and of one column for an ARD record.
SQLRETURN cli_cols_conv_setup(cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_col_conv_setup(cli_stmt *stmt, int32_t column, cli_descrec *ird, cli_descrec *ard, int32_t *warn);

// Where the next rowset starts (the scroll request, or before the start / after the end).
SQLRETURN cli_scroll_target(cli_stmt *stmt, int32_t orientation, SQLLEN offset, int32_t *warn);
// Learns the number of rows of a static cursor's result (once per cursor).
SQLRETURN cli_count_rows(cli_stmt *stmt, int32_t *warn);
// The worker of the fetch calls; the caller holds the statement.
SQLRETURN cli_stmt_fetch_scroll(cli_stmt *stmt, int32_t orientation, SQLLEN offset, SQLULEN *rows,
                                int32_t extended, int32_t *warn);
// SQLGetData's worker.
SQLRETURN cli_stmt_get_data(cli_stmt *stmt, int32_t column, int16_t target_type, SQLPOINTER target,
                            SQLLEN buffer_length, SQLLEN *length, int32_t *warn);

// The bookmark column's conversion routine.
SQLRETURN cli_conv_bookmark(cli_stmt *stmt, cli_descrec *ird, cli_descrec *ard, int32_t *warn);

#endif
