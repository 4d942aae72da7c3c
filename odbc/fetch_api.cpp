// The fetch calls: SQLFetch, SQLFetchScroll and SQLExtendedFetch over one worker, the
// positioning of static cursors (every orientation mapped onto the server's NEXT, LAST and
// ABSOLUTE requests), learning a static result's size, and SQLGetData, which converts one
// column of the current row through a borrowed application record.
#include "fetch.h"

#include "conv/conv.h"
#include "conv/values.h"
#include "proto/proto.h"
#include "session.h"
#include "types/sqltype.h"

namespace {

bool fa_is_static(const cli_stmt *stmt) { return stmt->cursor_type == SQL_CURSOR_STATIC; }

// An abandoned mutex counts as taken too: the wait has still made this thread its owner, so the
// caller has to release it as after a plain wait.
bool fa_lock_taken(plat_mutex *m)
{
    const int rc = plat_mutex_wait(m);
    return rc == PLAT_WAIT_OBJECT_0 || rc == PLAT_WAIT_ABANDONED;
}

// The diagnostics of a call are cleared; the row count of the last execution stays.
void fa_clear_diag(cli_stmt *stmt)
{
    const SQLLEN rows = stmt->h.row_count;
    cli_diag_clear(&stmt->h);
    stmt->h.row_count = rows;
}

// The common way out of the API calls. They pass a null handle after CLI_BADHANDLE, so that a
// pointer which is no statement is not handed on as a handle.
SQLRETURN fa_leave(SQLHSTMT handle, SQLRETURN rc, int32_t warn)
{
    return cli_api_exit(rc == CLI_BADHANDLE && handle == nullptr ? nullptr : static_cast<cli_handle *>(handle), rc,
                        warn);
}

// At least 1, so the position arithmetic can rely on it. SQLExtendedFetch puts its own rowset size
// into the same ARD field for the length of its call, so both kinds of fetch read it here.
int32_t fa_rowset_size(const cli_stmt *stmt)
{
    return stmt->cur_ard != nullptr && stmt->cur_ard->array_size > 0 ? stmt->cur_ard->array_size : 1;
}

// The outcome of a positioning: a row position was requested, or the cursor stands before
// the start or after the end of the result.
enum class place { moved, stays, failed };

// Works on a snapshot of the cursor's place, taken by cli_scroll_target. Each outcome is written
// to the statement: a request in scroll_kind and scroll_pos when the cursor moves, or the marks of
// before the start or after the end when it stays.
struct positioner {
    cli_stmt *stmt;
    int32_t *warn;
    int32_t r;                          // rowset size
    int32_t f;                          // first row of the current rowset
    int32_t p;                          // size of the previous rowset
    bool after_end;
    bool before_start;

    place absolute(int32_t pos)
    {
        stmt->scroll_kind = CLI_SCROLL_ABSOLUTE;
        stmt->scroll_pos = pos;
        return place::moved;
    }
    // A first_row of 0 is the mark that the next positioning reads as before the start.
    // end_of_data stays set, since cli_scroll_target clears it just for a cursor that moved.
    place before()
    {
        stmt->first_row = 0;
        stmt->end_of_data = 1;
        return place::stays;
    }
    // end_of_data together with a current_row_number of 0 is the pair that cli_scroll_target reads
    // as after the end.
    place after()
    {
        stmt->current_row_number = 0;
        stmt->end_of_data = 1;
        return place::stays;
    }
    // For a rowset that would begin before row 1 but still reach into the result. It is fetched
    // from row 1 with a warning, which cli_scroll_target notices by the changed *warn.
    place moved_to_start()
    {
        cli_post_error(&stmt->h, CLI_E_ROWSET_MOVED, warn);
        return absolute(1);
    }
    // The row count: false when counting failed (the error is posted).
    bool count()
    {
        const SQLRETURN rc = cli_count_rows(stmt, warn);
        // An empty result is a successful count: n() stays 0 and the callers go on with that.
        if (rc == SQL_NO_DATA) {
            stmt->end_of_data = 1;
            return true;
        }
        return rc == CLI_OK || rc == CLI_INFO;
    }
    // 0 stands for a size not learned yet as well as for an empty result, so the tests against the
    // end let a position through while it is 0 and leave it to the fetch to find the end.
    int32_t n() const { return stmt->result_rows; }

    place by_absolute(int64_t k)
    {
        // A negative position counts back from the last row, which needs the row count: with 10
        // rows, -3 gives 10 - 3 + 1 = row 8.
        if (k < 0) {
            if (!count())
                return place::failed;
            if (-k <= n())
                return absolute(static_cast<int32_t>(n() + k + 1));
            // The position lies before row 1. With 3 rows and a rowset of 5, -4 is moved to row 1
            // with a warning, while -6 reaches back further than a whole rowset and leaves the
            // cursor before the start.
            if (-k > r)
                return before();
            return moved_to_start();
        }
        if (k == 0)
            return before();
        if (n() == 0 || k <= n())
            return absolute(static_cast<int32_t>(k));
        return after();
    }

    place by_relative(int64_t k)
    {
        // From after the end a negative offset works like an absolute one, so -1 is the last row.
        // From before the start a positive offset k is likewise row k.
        if (after_end)
            return k >= 0 ? after() : by_absolute(k);
        if (before_start)
            return k > 0 ? by_absolute(k) : before();
        if (f == 1 && k < 0)
            return before();
        // With the rowset at row 4 and a size of 5, an offset of -5 is moved to row 1 with a
        // warning; -6 is more than a rowset back and ends before the start.
        if (f > 1 && f + k < 1)
            return -k > r ? before() : moved_to_start();
        // Uses the size just when it is already known; a relative move forward does not cost a
        // counting request.
        if (n() != 0 && f + k > n())
            return after();
        return absolute(static_cast<int32_t>(f + k));
    }
};

} // namespace

// Fetches the last row and takes its row number as the size of the result. The scroll request in
// the statement is borrowed for this and put back whatever the outcome, so a caller may count in
// the middle of working out a position.
SQLRETURN cli_count_rows(cli_stmt *stmt, int32_t *warn)
{
    if (stmt->result_rows != 0)
        return CLI_OK;
    const int16_t kind = stmt->scroll_kind;
    const int32_t pos = stmt->scroll_pos;
    stmt->scroll_kind = CLI_SCROLL_LAST;
    stmt->scroll_pos = 0;
    stmt->counting_rows = 1;
    const SQLRETURN rc = cli_fetch_from_server(stmt, warn);
    stmt->counting_rows = 0;
    stmt->scroll_kind = kind;
    stmt->scroll_pos = pos;
    if (rc == CLI_OK || rc == CLI_INFO)
        stmt->result_rows = stmt->server_row;
    return rc;
}

SQLRETURN cli_scroll_target(cli_stmt *stmt, int32_t orientation, SQLLEN offset, int32_t *warn)
{
    // A cursor that is not static can just go forward, so there is no position to work out and the
    // marks are left alone.
    if (!fa_is_static(stmt)) {
        stmt->scroll_kind = CLI_SCROLL_NEXT;
        return CLI_OK;
    }
    positioner at{};
    at.stmt = stmt;
    at.warn = warn;
    at.r = fa_rowset_size(stmt);
    at.f = stmt->first_row;
    // NEXT advances by the size of the rowset fetched before, not by the present one: after 10
    // rows from row 1, a size changed to 5 still continues at row 11. Without an earlier rowset
    // the present size stands in.
    at.p = at.f == 0 || stmt->prev_rowset <= 0 ? at.r : stmt->prev_rowset;
    at.after_end = stmt->end_of_data != 0 && stmt->current_row_number == 0;
    at.before_start = at.f == 0;
    // Kept to find out at the end whether the positioning itself posted a warning.
    const int32_t before_warn = *warn;
    place outcome = place::failed;
    switch (orientation) {
    case SQL_FETCH_NEXT:
        if (at.after_end)
            outcome = at.after();
        else if (at.before_start)
            outcome = at.absolute(1);
        else if (at.n() != 0 && at.f + at.p > at.n())
            outcome = at.after();
        else
            outcome = at.absolute(at.f + at.p);
        break;
    case SQL_FETCH_FIRST:
        outcome = at.absolute(1);
        break;
    case SQL_FETCH_LAST:
        // A rowset of one row is the last row itself, so the server's LAST request does it without
        // counting first.
        if (at.r == 1) {
            stmt->scroll_kind = CLI_SCROLL_LAST;
            stmt->scroll_pos = 0;
            outcome = place::moved;
        } else if (!at.count()) {
            outcome = place::failed;
        } else {
            // With 12 rows, a rowset of 5 starts at 12 - 5 + 1 = row 8. A rowset larger than the
            // result starts at row 1, here without a warning.
            outcome = at.r > at.n() ? at.absolute(1) : at.absolute(at.n() - at.r + 1);
        }
        break;
    case SQL_FETCH_PRIOR:
        // From after the end the prior rowset is the last full one. If the result is shorter than
        // a rowset, it starts at row 1 with a warning.
        if (at.after_end) {
            if (!at.count())
                outcome = place::failed;
            else
                outcome = at.n() >= at.r ? at.absolute(at.n() - at.r + 1) : at.moved_to_start();
        } else if (at.before_start || at.f == 1) {
            outcome = at.before();
        } else if (at.f <= at.r) {
            // Fewer rows than a rowset precede this one, or just as many less one: from row 4 with
            // a size of 5 the start becomes row 1. From row 11 it would be 11 - 5 = row 6.
            outcome = at.moved_to_start();
        } else {
            outcome = at.absolute(at.f - at.r);
        }
        break;
    case SQL_FETCH_ABSOLUTE:
        outcome = at.by_absolute(offset);
        break;
    case SQL_FETCH_RELATIVE:
        outcome = at.by_relative(offset);
        break;
    case SQL_FETCH_BOOKMARK:
        if (stmt->use_bookmarks == SQL_UB_OFF)
            return cli_post_error(&stmt->h, CLI_E_ORIENTATION, warn);
        if (stmt->fetch_bookmark_ptr == nullptr)
            return cli_post_error(&stmt->h, CLI_E_NO_BOOKMARK_PTR, warn);
        // A bookmark is a 32-bit row number. The offset is added before the position is judged, so
        // bookmark 7 with offset -2 is row 5, and a sum of 0 falls before the start.
        outcome = at.by_absolute(static_cast<int64_t>(*static_cast<const int32_t *>(stmt->fetch_bookmark_ptr)) +
                                 offset);
        break;
    case CLI_FETCH_NEXT_ROW:
        // Counts from the last row the server delivered, not from the start of the rowset as the
        // other orientations do.
        outcome = at.absolute(stmt->server_row + 1);
        break;
    default:
        return cli_post_error(&stmt->h, CLI_E_ORIENTATION, warn);
    }
    if (outcome == place::failed)
        return CLI_ERROR;
    // An earlier fetch may have left the end mark set; a cursor that has a new row to go to must
    // lose it.
    if (outcome == place::moved)
        stmt->end_of_data = 0;
    return *warn != before_warn ? CLI_INFO : CLI_OK;
}

// The connection's lock is held over positioning and fetching, because the requests go through the
// one message buffer of the connection. Once it is taken, each way out has to release it.
SQLRETURN cli_stmt_fetch_scroll(cli_stmt *stmt, int32_t orientation, SQLLEN offset, SQLULEN *rows,
                                int32_t extended, int32_t *warn)
{
    *rows = 0;
    cli_dbc *dbc = stmt->dbc;
    if (dbc == nullptr || !fa_lock_taken(dbc->h.lock))
        return cli_post_error(&stmt->h, CLI_E_GENERAL, warn);
    SQLRETURN rc = CLI_OK;
    stmt->wide_call = 0;
    // State 1 is an open that was put off until the first fetch. State 2 makes
    // cli_stmt_open_cursor write the open request, with the parameter values saved earlier; it
    // does not read a reply then, so the open stays in the buffer for the fetch that follows.
    if (dbc->settings.optofc != 0 && stmt->insert_cursor_open == 0 && stmt->optofc_state == 1) {
        stmt->optofc_state = 2;
        // The prepare has to come before the open that names its statement.
        if (extended == 0 && stmt->deferred_prepare != 0 && stmt->deferred_sent == 0)
            rc = cli_send_deferred_prepare(stmt, warn);
        if (rc == CLI_OK || rc == CLI_INFO)
            rc = cli_stmt_open_cursor(stmt, stmt->stmt_type, warn);
        if (rc != CLI_OK && rc != CLI_INFO) {
            plat_mutex_release(dbc->h.lock);
            return rc;
        }
    }
    // The gate comes after the delayed open, so it judges the state that the open has left.
    rc = cli_stmt_gate(stmt, extended != 0 ? CLI_CALL_EXTENDED_FETCH : CLI_CALL_FETCH, warn);
    if (rc == CLI_OK && !fa_is_static(stmt) && orientation != SQL_FETCH_NEXT) {
        rc = extended != 0 ? cli_post_error_sec(&stmt->h, CLI_E_GENERAL, CLI_E_FORWARD_ONLY_SEC, warn)
                           : cli_post_error(&stmt->h, CLI_E_ORIENTATION, warn);
    }
    if (rc == CLI_OK) {
        rc = cli_scroll_target(stmt, orientation, offset, warn);
        if (rc == CLI_OK || rc == CLI_INFO) {
            const SQLRETURN fetched = cli_fetch_rowset(stmt, rows, extended, warn);
            // A positioning warning must survive a plain fetch, so it turns CLI_OK into CLI_INFO.
            // SQL_NO_DATA and errors of the fetch take precedence.
            rc = fetched == CLI_OK && rc == CLI_INFO ? CLI_INFO : fetched;
            // SQL_NO_DATA counts as a completed fetch too. prev_rowset is what the next
            // SQL_FETCH_NEXT advances by, and a rowset_row of 0 makes SQLGetData read the first
            // row of the new rowset.
            if (rc == CLI_OK || rc == CLI_INFO || rc == SQL_NO_DATA) {
                stmt->h.state = extended != 0 ? CLI_STMT_EXT_FETCHED : CLI_STMT_FETCHED;
                stmt->prev_rowset = fa_rowset_size(stmt);
                stmt->rowset_row = 0;
            }
        }
    }
    plat_mutex_release(dbc->h.lock);
    return rc;
}

CLI_API SQLRETURN SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return fa_leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    fa_clear_diag(stmt);
    stmt->ext_status = nullptr;
    SQLULEN rows = 0;
    rc = cli_stmt_fetch_scroll(stmt, orientation, offset, &rows, 0, &warn);
    // Written after a failed call as well; the worker sets the count to 0 before anything can
    // fail.
    if (SQLULEN *out = stmt->ird.rows_processed_ptr; out != nullptr)
        *out = rows;
    return fa_leave(handle, rc, warn);
}

CLI_API SQLRETURN SQLFetch(SQLHSTMT handle) { return SQLFetchScroll(handle, SQL_FETCH_NEXT, 0); }

CLI_API SQLRETURN SQLExtendedFetch(SQLHSTMT handle, SQLUSMALLINT orientation, SQLLEN offset, SQLULEN *row_count,
                                   SQLUSMALLINT *row_status)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return fa_leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    fa_clear_diag(stmt);
    cli_desc *ard = stmt->cur_ard;
    // This call takes its rowset size from the statement, not from the ARD. The ARD's size is
    // replaced during the call, since the worker reads it there, and is put back whatever the
    // result.
    const int32_t saved_size = ard->array_size;
    ard->array_size = stmt->rowset_size > 0 ? stmt->rowset_size : 1;
    stmt->ext_status = row_status;
    SQLULEN rows = 0;
    rc = cli_stmt_fetch_scroll(stmt, orientation, offset, &rows, 1, &warn);
    stmt->ext_status = nullptr;
    ard->array_size = saved_size;
    if (row_count != nullptr)
        *row_count = rows;
    return fa_leave(handle, rc, warn);
}

// ---- SQLGetData ------------------------------------------------------------------------

namespace {

// The fields of an ARD record that SQLGetData borrows.
struct borrowed {
    SQLPOINTER data_ptr;
    SQLLEN *indicator_ptr;
    SQLLEN *octet_length_ptr;
    int32_t octet_length;
    int32_t length;
    int16_t concise_type;
    int16_t type;
    int16_t dt_code;
    int32_t dt_precision;
    int16_t precision;
    int16_t scale;
};

borrowed fa_save(const cli_descrec &r)
{
    // The values are matched by position, so their order has to follow the members of the struct.
    // A field added there must be added here and in fa_restore.
    return {r.data_ptr, r.indicator_ptr, r.octet_length_ptr, r.octet_length, r.length, r.concise_type,
            r.type, r.dt_code, r.dt_precision, r.precision, r.scale};
}

void fa_restore(cli_descrec &r, const borrowed &b)
{
    r.data_ptr = b.data_ptr;
    r.indicator_ptr = b.indicator_ptr;
    r.octet_length_ptr = b.octet_length_ptr;
    r.octet_length = b.octet_length;
    r.length = b.length;
    r.concise_type = b.concise_type;
    r.type = b.type;
    r.dt_code = b.dt_code;
    r.dt_precision = b.dt_precision;
    r.precision = b.precision;
    r.scale = b.scale;
}

// Whether a value may be read over several SQLGetData calls. For the other types the first
// successful call completes the value, and the next one returns SQL_NO_DATA.
bool fa_pieces_allowed(const cli_descrec *ird)
{
    const cli_sqltype *t = ird->type_entry;
    if (t == nullptr)
        return false;
    return t->ext_id == 10 || t->ext_id == 11 || t->char_data != 0 || t->long_data != 0 || t->ext_id == 1 ||
           (ird->server_type_word & 0xFF) == 40 || (ird->server_type_word & 0xFF) == 41;
}

// A choice that rests on the C type, the server type word and the described type alone: a
// resolved built-in type that is not a row, collection or user-defined type, a C type given,
// and a buffer length given or that of a fixed-size C type.  Its routine is then the one
// chosen for the same three before.
bool fa_choice_plain(const cli_descrec *ird, const cli_descrec *app, int32_t column)
{
    const int32_t code = ird->server_type_word & 0xFF;
    const bool complex = (code >= 19 && code <= 23) || code == 40 || code == 41;
    return column > 0 && ird->catcol.present == 0 && ird->type_entry != nullptr && ird->type_entry->ext_id == 0 &&
           !complex && app->concise_type != SQL_C_DEFAULT &&
           (app->octet_length != 0 || cli_ctype_fixed_size(app->concise_type) > 0);
}

// Repeated SQLGetData calls on a column with the same types reuse the routine found before, which
// saves the full setup for each row. The routine is remembered on the IRD record with the three
// values it was chosen for.
SQLRETURN fa_choose_conv(cli_stmt *stmt, int32_t column, cli_descrec *ird, cli_descrec *app, int32_t *warn)
{
    const bool plain = fa_choice_plain(ird, app, column);
    if (plain && ird->gd_conv != nullptr && ird->gd_ctype == app->concise_type &&
        ird->gd_type_word == ird->server_type_word && ird->gd_concise == ird->concise_type) {
        // The shortcut skips cli_col_conv_setup, so the length of a fixed-size C type is filled in
        // here; the caller puts the old length back afterwards.
        if (app->octet_length == 0)
            app->octet_length = cli_ctype_fixed_size(app->concise_type);
        ird->conv = ird->gd_conv;
        ird->conv_ready = 1;
        return CLI_OK;
    }
    // Forgotten before the new choice, so that a failed setup, or a choice that is not plain,
    // leaves no routine behind for other types.
    ird->gd_conv = nullptr;
    const SQLRETURN rc = cli_col_conv_setup(stmt, column, ird, app, warn);
    if (rc == CLI_OK && plain) {
        ird->gd_conv = ird->conv;
        ird->gd_ctype = app->concise_type;
        ird->gd_type_word = ird->server_type_word;
        ird->gd_concise = ird->concise_type;
    }
    return rc;
}

} // namespace

// Lends the column's ARD record to this call: the target, length and type go in, the value is
// converted through it, and the application's fields are put back. The checks that return early
// all come before the record is touched.
SQLRETURN cli_stmt_get_data(cli_stmt *stmt, int32_t column, int16_t target_type, SQLPOINTER target,
                            SQLLEN buffer_length, SQLLEN *length, int32_t *warn)
{
    SQLRETURN rc = cli_stmt_gate(stmt, CLI_CALL_GET_DATA, warn);
    if (rc != CLI_OK)
        return rc;
    // A forward-only cursor that has run past its end has no current row to read from.
    if (stmt->h.state == CLI_STMT_FETCHED && !fa_is_static(stmt) && stmt->end_of_data != 0 &&
        stmt->current_row_number == 0)
        return cli_post_error(&stmt->h, CLI_E_CURSOR_STATE, warn);
    if (column > stmt->ird.count || column < 0 || (column == 0 && stmt->use_bookmarks == SQL_UB_OFF))
        return cli_post_error(&stmt->h, CLI_E_RECORD, warn);
    if (buffer_length < 0)
        return cli_post_error(&stmt->h, CLI_E_BUFFER_LENGTH, warn);
    if (target == nullptr)
        return cli_post_error(&stmt->h, CLI_E_NULL_POINTER, warn);
    if (fa_is_static(stmt)) {
        // rowset_row counts from 1, while the status array counts from 0. With 0, no row chosen,
        // the first row of the rowset is read.
        const int32_t row = stmt->rowset_row > 0 ? stmt->rowset_row - 1 : 0;
        if (row >= stmt->row_status_cap || stmt->row_status == nullptr)
            return cli_post_error(&stmt->h, CLI_E_ROW_STATE, warn);
        const uint16_t st = stmt->row_status[row];
        if (st == SQL_ROW_DELETED || st == SQL_ROW_NOROW || st == SQL_ROW_ERROR)
            return cli_post_error(&stmt->h, CLI_E_ROW_STATE, warn);
    }
    cli_desc *ard = stmt->cur_ard;
    if (ard->capacity <= column && cli_desc_grow(ard, column, warn) != CLI_OK)
        return CLI_ERROR;
    if (ard->count < column)
        ard->count = static_cast<int16_t>(column);
    // Taken after the descriptor may have grown, as growing can move the records.
    cli_descrec *app = &ard->recs[column];
    cli_descrec *ird = &stmt->ird.recs[column];
    if (ird->value_complete != 0)
        return SQL_NO_DATA;
    const borrowed kept = fa_save(*app);
    // Remembered to notice a change of conversion halfway through a value.
    const cli_convfn conv_before = ird->conv;
    const int16_t ready_before = ird->conv_ready;
    app->data_ptr = target;
    app->indicator_ptr = length;
    // One pointer serves as both length and null indicator, as SQLGetData has a single argument
    // for them.
    app->octet_length_ptr = length;
    // The record holds a 32-bit length, so a larger buffer is treated as one of INT32_MAX bytes.
    app->octet_length = static_cast<int32_t>(buffer_length > INT32_MAX ? INT32_MAX : buffer_length);
    rc = CLI_OK;
    // SQL_ARD_TYPE keeps the type the application has set in the record.
    if (target_type != SQL_ARD_TYPE)
        rc = cli_descrec_set_type(&stmt->h, ard, column, target_type, -1, warn);
    if (rc == CLI_OK || rc == CLI_INFO) {
        ird->conv_ready = 0;
        rc = fa_choose_conv(stmt, column, ird, app, warn);
        const int32_t code = ird->server_type_word & 0xFF;
        // Part of the value has already been returned by another routine. For these types the rest
        // cannot be continued with a different one, so a changed C type is refused in the middle
        // of a value.
        if (rc == CLI_OK && (code == 40 || code == 41) && ird->returned > 0 && ready_before != 0 &&
            ird->conv != conv_before)
            rc = cli_post_error(&stmt->h, CLI_E_RESTRICTED_TYPE, warn);
        if (rc == CLI_OK) {
            stmt->cur_impl = ird;
            stmt->cur_app = app;
            stmt->blob_defer_on = CLI_BLOB_DEFER_GET_DATA;
            rc = ird->conv(stmt, ird, app, warn);
            stmt->blob_defer_on = 0;
            // A TEXT or BYTE value of a rowset fetched several rows a request is a deferred
            // read of its own, into this call's buffer.
            if (rc == CLI_BLOB_DEFERRED)
                rc = cli_fetch_blobs(stmt, warn);
            if ((rc == CLI_OK || rc == CLI_INFO) && !fa_pieces_allowed(ird))
                ird->value_complete = 1;
        }
    }
    // The record is the application's again on every path, the failed ones too.
    fa_restore(*app, kept);
    ird->conv_ready = 0;
    // A column that is also bound needs the conversion for its own binding again, or the next
    // fetch would use the one chosen for this call. The separate warning variable keeps this setup
    // from changing the result of SQLGetData.
    if (app->data_ptr != nullptr) {
        int32_t w = 0;
        if (cli_col_conv_setup(stmt, column, ird, app, &w) != CLI_OK)
            ird->conv_ready = 0;
    }
    return rc;
}

CLI_API SQLRETURN SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT target_type, SQLPOINTER target,
                             SQLLEN buffer_length, SQLLEN *length)
{
    int32_t warn = 0;
    SQLRETURN rc = cli_handle_enter(handle, CLI_STMT, &warn);
    if (rc != CLI_OK)
        return fa_leave(rc == CLI_BADHANDLE ? nullptr : handle, rc, warn);
    auto *stmt = static_cast<cli_stmt *>(handle);
    fa_clear_diag(stmt);
    stmt->wide_call = 0;
    rc = cli_stmt_get_data(stmt, column, target_type, target, buffer_length, length, &warn);
    return fa_leave(handle, rc, warn);
}
