// Queries on a connection's default query: one SQL text prepared and described by tq_exec,
// its results taken one by one with tq_get_result and the rows of a row result with
// tq_next_row; finishing and interrupting a query, the timeout bracket around the runtime
// calls that wait for the server, and the accessors of the current query.
#include "dkw_internal.h"

#include <cstdlib>
#include <initializer_list>

namespace {

// The numeric order of the states carries meaning: values below STATE_STMT_FIRST belong to a text
// given to tq_exec, values from it up to a statement handle, and the code tells them apart with a
// plain comparison. tq_query_finish also lists states as bare numbers, so renumbering one here
// means changing its switch too.
constexpr int32_t STATE_IDLE = 1;
constexpr int32_t STATE_PENDING = 2;
constexpr int32_t STATE_ROWS = 3;
constexpr int32_t STATE_FINISHED = 4;
constexpr int32_t STATE_NO_MORE_ROWS = 5;
constexpr int32_t STATE_INTERRUPTED = 6;
// From this value up, tq_get_result and tq_next_row hand the whole call to their vlm_stmt
// counterparts.
constexpr int32_t STATE_STMT_FIRST = 7;
constexpr int32_t STATE_STMT_FINISHED = 9;
constexpr int32_t STATE_STMT_INTERRUPTED = 14;

// The lookup table names types 3 and 6 "insert", but only 6 records a serial and is executed in
// spite of the columns it describes.
constexpr int32_t STMT_INSERT = 6;

// How the runtime's statement table is searched: cursor, statement, by normalised name.
constexpr int32_t LOCATE_CURSOR = 0;
constexpr int32_t LOCATE_STATEMENT = 1;
constexpr int32_t LOCATE_CURSOR_NAMED = 256;
constexpr int32_t LOCATE_STATEMENT_NAMED = 257;

// The connection whose runtime call the break callback of this thread watches: the runtime
// hands the callback a 32-bit word, too narrow for the connection's address, and calls it
// on the thread that waits.
thread_local tq_connection *watched = nullptr;

// True means the pointer was refused and the caller has to return its failure value at once.
bool bad_query_conn(tq_connection *conn) { return vlm_checkp(conn, DKW_CONNECTION) != 0; }

bool not_connected(tq_connection *conn) { return dkw_not_connected(conn); }

void dormant_unless_kept(tq_connection *conn, const tq_query *q) { dkw_dormant_unless_kept(conn, q); }

int32_t *sqlerrd() { return dkw_rt.fnsqlca()->sqlerrd; }

// Taking the pointer by reference lets the name be nulled here; a null name is how the release
// functions see that nothing is left to free.
void release_name(char *&name)
{
    std::free(name);
    name = nullptr;
}

// Frees the prepared runtime statement of the query and its name.
void release_statement(tq_query *q)
{
    // A null name means no statement is held, so releasing twice does nothing the second time.
    if (q->stmt_name == nullptr)
        return;
    // The runtime finds the statement by its name, so the string may be freed only after this
    // call.
    dkw_rt.sqli_mt_free(q->stmt_name);
    release_name(q->stmt_name);
}

void release_cursor(tq_query *q) { dkw_release_cursor(q); }

// Runs the call inside the bracket of dkw_timeout_enter and dkw_timeout_leave. The callers below
// ignore its result and read the outcome from the query's state and the runtime's diagnostics.
template <typename Call> int32_t with_timeout(tq_connection *conn, Call call) { return dkw_with_timeout(conn, call); }

bool was_interrupted(const tq_query *q) { return dkw_interrupted(q); }

int32_t end_interrupted(tq_connection *conn) { return dkw_end_interrupted(conn); }

// A statement that returns rows.
bool row_returning(const tq_query *q)
{
    // Type 56 counts only when it describes a column, so a function that returns nothing is
    // executed without a cursor. Type 2, also named "select" in the table, is not row returning
    // here and goes to execute_pending when it describes no columns.
    return q->stmt_type == 0 || (q->stmt_type == 56 && q->descda != nullptr && q->descda->sqld > 0);
}

// A prepared statement whose preparation or description failed: finished, dormant, -1.
int32_t prepare_failed(tq_connection *conn, tq_query *q)
{
    // The name stays in the query after a failure; the next tq_exec frees the string before it
    // generates another.
    q->state = STATE_FINISHED;
    vlm_make_connection_dormant(conn);
    return -1;
}

// Declares a cursor on the prepared statement, opens it and leaves the query in STATE_ROWS, from
// which tq_next_row fetches. Gives TQ_RESULT_ROWS, TQ_RESULT_INTERRUPTED or -1. The connection
// must be current already.
int32_t open_rows(tq_connection *conn, tq_query *q)
{
    q->curs_name = vlm_generate_name("curs");
    if (q->curs_name == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return prepare_failed(conn, q);
    }
    // Undoes a failed declare or open. The cursor goes before the statement it was declared on,
    // and the state becomes finished so that the next tq_get_result ends the query and does not
    // try the cursor again.
    auto give_up = [&] {
        q->state = STATE_FINISHED;
        q->curs_block = nullptr;
        dkw_rt.sqli_mt_free(q->curs_name);
        release_name(q->curs_name);
        release_statement(q);
        vlm_make_connection_dormant(conn);
        return -1;
    };
    dkw_rt.sqli_curs_decl_dynm(1, dkw_rt.sqli_curs_locate(1, q->curs_name, LOCATE_CURSOR), q->curs_name,
                               dkw_rt.sqli_curs_locate(1, q->stmt_name, LOCATE_STATEMENT), 0, 0);
    if (vlm_check_error(conn) != 0)
        return give_up();
    // The block is looked up after the declaration and kept in the query, which spares tq_next_row
    // a search by name for each row.
    q->curs_block = dkw_rt.sqli_curs_locate(1, q->curs_name, LOCATE_CURSOR_NAMED);
    with_timeout(conn, [&] { return dkw_rt.sqli_curs_open(1, q->curs_block, nullptr, nullptr, nullptr, 0, 0); });
    // The interrupt is tested before the error: a broken-off open can leave an error behind too,
    // and reading that first would report -1 in place of TQ_RESULT_INTERRUPTED.
    if (was_interrupted(q))
        return end_interrupted(conn);
    if (vlm_check_error(conn) != 0)
        return give_up();
    vlm_checkxactchange(conn);
    q->state = STATE_ROWS;
    // The runtime's cursor shares its statement's buffers: the statement goes with the
    // cursor (release_cursor).
    q->row_count = 0;
    dormant_unless_kept(conn, q);
    return TQ_RESULT_ROWS;
}

// Runs a statement that returns no rows and frees it, whether it succeeded or failed. Gives the
// result kind from vlm_lookup_command_type, TQ_RESULT_INTERRUPTED or -1.
int32_t execute_pending(tq_connection *conn, tq_query *q)
{
    int32_t kind = TQ_RESULT_DML;
    q->row_count = 0;
    with_timeout(conn, [&] {
        return dkw_rt.sqli_exec(1, dkw_rt.sqli_curs_locate(1, q->stmt_name, LOCATE_STATEMENT_NAMED), nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    });
    if (was_interrupted(q))
        return end_interrupted(conn);
    // Both numbers are copied at once because the diagnostics area is shared: a later runtime
    // call, such as freeing the statement, may overwrite it.
    const int32_t serial = sqlerrd()[1];
    const int32_t processed = sqlerrd()[2];
    // Set before the error check, so the query is finished on both paths and the next
    // tq_get_result gives TQ_RESULT_END. After an error row_count keeps the 0 set at the top.
    q->state = STATE_FINISHED;
    if (vlm_check_error(conn) != 0) {
        release_statement(q);
        vlm_make_connection_dormant(conn);
        return -1;
    }
    q->row_count = processed;
    // Other statements leave the last serial values alone, so an UPDATE after an INSERT does not
    // erase them.
    if (q->stmt_type == STMT_INSERT) {
        q->last_serial = serial;
        dkw_rt.vlm_getserial8(&q->last_serial8);
    }
    // Overwrites kind in every case: type 7, an update, gives 3, and type 12, a create, gives 4.
    vlm_lookup_command_type(q->stmt_type, &kind);
    vlm_checkxactchange(conn);
    // Only the runtime statement and its name go; stmt_type and row_count stay for the accessors.
    release_statement(q);
    dormant_unless_kept(conn, q);
    return kind;
}

} // namespace

// The connected bit, else -7470 at level 6.
bool dkw_not_connected(tq_connection *conn)
{
    if ((conn->conn_flags & DKW_CONN_CONNECTED) != 0)
        return false;
    vlm_client_error(conn, TQ_LIB_USAGE, -7470);
    return true;
}

// With DKW_MODE_KEEP_CURRENT in the flags given to tq_exec, the connection stays current between
// calls. The failure paths of open_rows and execute_pending do not ask for this and make it
// dormant regardless.
void dkw_dormant_unless_kept(tq_connection *conn, const tq_query *q)
{
    if ((q->stmt_flags & DKW_MODE_KEEP_CURRENT) == 0)
        vlm_make_connection_dormant(conn);
}

// Closes and frees the query's runtime cursor and its name, then, for the default query,
// the statement it was declared on.
void dkw_release_cursor(tq_query *q)
{
    // Without a cursor nothing happens at all: a statement that was prepared but never opened is
    // not released here, and callers that want it gone call release_statement themselves.
    if (q->curs_name == nullptr)
        return;
    // The runtime needs the name for both the close and the free, so the string is released last.
    dkw_rt.sqli_curs_close(1, dkw_rt.sqli_curs_locate(1, q->curs_name, LOCATE_CURSOR_NAMED));
    q->curs_block = nullptr;
    dkw_rt.sqli_mt_free(q->curs_name);
    release_name(q->curs_name);
    // A query with stmt set belongs to a statement handle, and its runtime statement outlives the
    // cursor.
    if (q->stmt == nullptr)
        release_statement(q);
}

// The bracket of a runtime call that waits for the server: the break callback installed
// for its length when the connection has a timeout.
tq_connection *dkw_timeout_enter(tq_connection *conn)
{
    // The previous value is returned to the caller, who must pass it to dkw_timeout_leave, so that
    // a bracket opened inside another one puts the outer connection back.
    tq_connection *outer = watched;
    watched = conn;
    // A failed installation is reported, but the bracket counts as entered: the caller still makes
    // its runtime call and still has to leave.
    if (dkw_rt.sqlbreakcallback_withparams(static_cast<int32_t>(conn->timeout), &vlm_wraper_timeout_callback, 0) < 0)
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "sqlbreakcallback_withparams failed");
    return outer;
}

// Removes the callback first and restores the watched connection afterwards, so the callback
// cannot meet the outer connection during the inner call.
void dkw_timeout_leave(tq_connection *conn, tq_connection *outer)
{
    if (dkw_rt.sqlbreakcallback_withparams(-1, nullptr, 0) < 0)
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "sqlbreakcallback_withparams failed");
    watched = outer;
}

// State 6 marks an interrupted text of tq_exec, state 14 an interrupted statement handle.
bool dkw_interrupted(const tq_query *q) { return q->state == STATE_INTERRUPTED || q->state == STATE_STMT_INTERRUPTED; }

// After a bracketed call that was interrupted: the query is finished and 7 is the result.
int32_t dkw_end_interrupted(tq_connection *conn)
{
    // tq_query_finish sees the interrupted state, releases the cursor and moves the query to state
    // 4 or 9. If that fails the error is raised, but the caller is still told of the interrupt.
    if (tq_query_finish(conn) == -1)
        vlm_client_error(conn, TQ_LIB_BADARG, -7562);
    vlm_make_connection_dormant(conn);
    return TQ_RESULT_INTERRUPTED;
}


extern "C" {

// Passes on status 2 alone and ignores other statuses. The user's function receives its own data
// pointer, not the connection; it may call tq_query_interrupt, whose state change the caller of
// the bracket then looks for.
void vlm_wraper_timeout_callback(int32_t status, int32_t)
{
    tq_connection *conn = watched;
    if (status == 2 && conn != nullptr && conn->timeout_callback != nullptr)
        conn->timeout_callback(conn->timeout_callback_data);
}

// Maps a statement type to its command name and result kind: 33 gives "update" and 3, 13 gives
// "drop" and 4, an unlisted type such as 1 gives "unknown" and 4. The names are string literals,
// which nobody may free or change.
const char *vlm_lookup_command_type(int32_t stmt_type, int32_t *result_kind)
{
    struct entry {
        const char *name;
        int32_t kind;
        std::initializer_list<int32_t> types;
    };
    // No type stands in two entries, so their order does not affect the answer. Being static also
    // keeps the arrays behind the initializer lists alive between calls.
    static const entry table[] = {
        {"select", 3, {0, 2}},
        {"insert", 3, {3, 6}},
        {"update", 3, {4, 7, 33}},
        {"delete", 3, {5, 8, 32}},
        {"recover", 3, {26}},
        {"begin work", 3, {34}},
        {"commit work", 3, {35}},
        {"rollback work", 3, {36}},
        {"execute function", 3, {56}},
        {"create", 4, {12, 14, 16, 22, 40, 43, 45, 53, 58, 70, 88, 90, 92, 93, 95, 98, 101}},
        {"drop", 4, {13, 15, 17, 25, 41, 44, 54, 60, 71, 89, 91, 94, 96, 99, 102}},
        {"grant", 4, {18}},
        {"revoke", 4, {19}},
        {"rename", 4, {20, 21}},
        {"alter", 4, {29, 47, 59, 75, 97, 100}},
    };
    for (const entry &e : table)
        for (int32_t t : e.types)
            if (t == stmt_type) {
                if (result_kind != nullptr)
                    *result_kind = e.kind;
                return e.name;
            }
    if (result_kind != nullptr)
        *result_kind = 4;
    return "unknown";
}

// Sends one SQL text: 0 (prepared and described, to be run by tq_get_result), -1, or 7.
VLM_API int32_t tq_exec(tq_connection *conn, const char *sql, int32_t flags)
{
    if (bad_query_conn(conn))
        return -1;
    if (sql == nullptr) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7520);
        return -1;
    }
    if (not_connected(conn))
        return -1;
    // What the previous query still has pending is dealt with first, which can execute a statement
    // that was never asked for its result. A failure is raised but does not stop the new text.
    if (tq_query_finish(conn) == -1)
        vlm_client_error(conn, TQ_LIB_BADARG, -7562);
    tq_query *q = conn->default_query;
    if (q == nullptr)
        return -1;
    // The current query may have been that of a statement handle; from here tq_get_result and
    // tq_next_row work on the default query.
    conn->q = q;
    // Drops the query's own reference only: a row that a caller has referenced outlives the new
    // text.
    vlm_release_row(q->cur_row);
    q->cur_row = nullptr;
    vlm_release_typedesc(q->cur_typedesc);
    q->cur_typedesc = nullptr;
    vlm_freeda(q->descda);
    q->descda = nullptr;
    vlm_freeda(q->resltda);
    q->resltda = nullptr;
    // Frees just the string. A name can be left over from a preparation that failed.
    std::free(q->stmt_name);
    q->stmt_name = vlm_generate_name("stmt");
    // Set before the server is asked, so that tq_query_interrupt finds a state below
    // STATE_STMT_FIRST during the preparation and turns it into STATE_INTERRUPTED.
    q->state = STATE_PENDING;
    q->row_count = 0;
    q->est_row_count = 0;
    q->est_cost = 0;
    if (q->stmt_name == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        q->state = STATE_FINISHED;
        return -1;
    }
    if (vlm_make_current_conn(conn) != 0) {
        q->state = STATE_FINISHED;
        return -1;
    }
    with_timeout(conn, [&] {
        dkw_rt.sqli_prep(1, q->stmt_name, sql, nullptr, nullptr, -1, 0, 0);
        return 0;
    });
    if (was_interrupted(q))
        return end_interrupted(conn);
    if (vlm_check_error(conn) != 0)
        return prepare_failed(conn, q);
    // The estimates are read before the describe step, whose runtime calls may overwrite the
    // diagnostics. They are available before the statement is run.
    q->est_row_count = sqlerrd()[0];
    q->est_cost = sqlerrd()[3];
    otherdesc *extras = nullptr;
    // Gives the statement type or a negative number, and fills the column description and the
    // extras, both owned by this function's side until handed on.
    q->stmt_type = vlm_midescribe(q->stmt_name, &q->descda, &extras);
    if (q->stmt_type < 0 || vlm_check_error(conn) != 0) {
        std::free(extras);
        return prepare_failed(conn, q);
    }
    q->stmt_flags = flags;
    // On success the type descriptor takes over the extras; only when none was made are they still
    // to be freed here.
    q->cur_typedesc = vlm_get_type_desc(conn, q->descda, extras);
    if (q->cur_typedesc == nullptr)
        std::free(extras);
    vlm_ref_type_desc(q->cur_typedesc);
    if (q->descda != nullptr)
        vlm_setupdesc(q);
    vlm_make_connection_dormant(conn);
    return 0;
}

// The next result of the current query.
VLM_API int32_t tq_get_result(tq_connection *conn)
{
    if (bad_query_conn(conn) || not_connected(conn))
        return -1;
    tq_query *q = conn->q;
    if (q == nullptr)
        return TQ_RESULT_END;
    // The comparison covers every state of a statement handle, so the code below sees values 1 to
    // 6 only.
    if (q->state >= STATE_STMT_FIRST)
        return vlm_stmt_get_result(conn);
    // A row result ends with one more result before the end. A SELECT therefore gives
    // TQ_RESULT_ROWS, then TQ_RESULT_DML when its cursor is closed here, then TQ_RESULT_END. Rows
    // not yet read are dropped, and row_count keeps the number fetched.
    if (q->state == STATE_ROWS || q->state == STATE_NO_MORE_ROWS) {
        if (vlm_make_current_conn(conn) != 0)
            return -1;
        release_cursor(q);
        q->state = STATE_FINISHED;
        dormant_unless_kept(conn, q);
        return TQ_RESULT_DML;
    }
    if (q->state == STATE_IDLE)
        q->state = STATE_FINISHED;
    if (q->state == STATE_FINISHED) {
        vlm_make_connection_dormant(conn);
        return TQ_RESULT_END;
    }
    // The one state left besides pending is STATE_INTERRUPTED, which tq_query_finish has to clear
    // first.
    if (q->state != STATE_PENDING) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "missing statment name");
        vlm_make_connection_dormant(conn);
        return -1;
    }
    // On failure the state stays pending, so the statement has not been run and the call can be
    // repeated.
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    if (row_returning(q))
        return open_rows(conn, q);
    // The columns an INSERT describes are its targets, not results: it is executed.
    if (q->descda != nullptr && q->descda->sqld > 0 && q->stmt_type != STMT_INSERT) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7436);
        vlm_make_connection_dormant(conn);
        return -1;
    }
    return execute_pending(conn, q);
}

// The next row of the current row result.
VLM_API tq_row *tq_next_row(tq_connection *conn, long *error)
{
    // The check is written out so that a good connection costs no call per row; bad_query_conn is
    // called only to report a bad one. On this path *error is not written.
    if (conn == nullptr || conn->magic != (DKW_CONNECTION | DKW_ALIVE) || conn->q == nullptr) {
        if (conn == nullptr || conn->magic != (DKW_CONNECTION | DKW_ALIVE))
            bad_query_conn(conn);
        return nullptr;
    }
    tq_query *q = conn->q;
    // A null row alone does not tell the end from a failure: *error stays 0 at the end and becomes
    // -1 when the fetch fails.
    if (error != nullptr)
        *error = 0;
    dkw_rt.vlm_lvar_alloc(1);
    if (q->state >= STATE_STMT_FIRST)
        return vlm_stmt_next_row(conn, error);
    if (q->state != STATE_ROWS || vlm_make_current_conn(conn) != 0)
        return nullptr;
    // The row object goes on being filled while nobody else holds it.
    if (q->cur_row == nullptr || q->cur_row->refcnt != 1) {
        // Releases just the query's reference. A caller who wants to keep a row past the next call
        // must hold a reference: with a count of 2 a new row is built, with a count of 1 the same
        // row is filled again.
        vlm_release_row(q->cur_row);
        q->cur_row = vlm_buildrow(conn);
        if (q->cur_row == nullptr) {
            q->state = STATE_NO_MORE_ROWS;
            if (error != nullptr)
                *error = -1;
            dormant_unless_kept(conn, q);
            return nullptr;
        }
    }
    _FetchSpec next{0, 1, 0};
    // The cursor's block stays the runtime's while the cursor is declared: looked up at the
    // open, not for each row.
    if (q->curs_block == nullptr)
        q->curs_block = dkw_rt.sqli_curs_locate(1, q->curs_name, LOCATE_CURSOR_NAMED);
    const int32_t rc = dkw_rt.sqli_curs_fetch(1, q->curs_block, nullptr, q->resltda, nullptr, &next);
    tq_row *row = nullptr;
    // A row that came without an error or a warning has nothing to report: the diagnostics
    // are read only when there is something in them.
    const bool report = rc < 0 || dkw_rt.fnsqlca()->sqlwarn.sqlwarn0 == 'W';
    // A negative code counts as a failure even if vlm_check_error finds nothing to report. With
    // code 0 and a warning that vlm_check_error answers with 0, the row is still delivered.
    if ((report && vlm_check_error(conn) != 0) || rc < 0) {
        q->state = STATE_NO_MORE_ROWS;
        if (error != nullptr)
            *error = -1;
    } else if (rc == 100) {
        // Code 100 is the runtime's end of data. The cursor stays open until the next
        // tq_get_result or tq_query_finish closes it.
        q->state = STATE_NO_MORE_ROWS;
    } else {
        vlm_complete_datarow(conn, q->resltda, q->cur_row);
        // Counts rows as they are delivered, so the total of a SELECT is known only once it has
        // been read to the end.
        ++q->row_count;
        row = q->cur_row;
    }
    dormant_unless_kept(conn, q);
    return row;
}

// Reads and drops what the current query has pending; ends an interrupted one.
VLM_API int32_t tq_query_finish(tq_connection *conn)
{
    if (bad_query_conn(conn) || not_connected(conn))
        return -1;
    tq_query *q = conn->q;
    if (q == nullptr)
        return 0;
    // Noted on entry because the loop below changes the state, while the last step depends on the
    // state the query arrived in.
    const int32_t noted = q->state;
    switch (noted) {
    // The cases are the states with something left to take. From 2 the statement is executed by
    // tq_get_result, so an INSERT passed to tq_exec takes effect even if its result was never
    // asked for. From 3 or 5 the first call closes the cursor without fetching the rest. Idle,
    // finished and interrupted queries skip the loop.
    case 2:
    case 3:
    case 5:
    case 7:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13: {
        bool row_error = false;
        for (;;) {
            const int32_t r = tq_get_result(conn);
            if (r == -1 || (r == TQ_RESULT_END && row_error)) {
                q->state = STATE_FINISHED;
                return -1;
            }
            if (r == TQ_RESULT_END)
                break;
            if (r == TQ_RESULT_ROWS) {
                long err = 0;
                while (tq_next_row(conn, &err) != nullptr)
                    ;
                // A fetch error does not end the loop: tq_get_result must still be called to close
                // the cursor, and -1 is returned once the end is reached.
                row_error = err != 0;
            }
        }
        break;
    }
    default: break;
    }
    // The cursor is closed for both kinds. The text of tq_exec also loses its statement and ends
    // in state 4, while a statement handle keeps its own and goes to state 9.
    if (noted == STATE_INTERRUPTED || noted == STATE_STMT_INTERRUPTED) {
        if (vlm_make_current_conn(conn) != 0)
            return -1;
        release_cursor(q);
        q->row_count = 0;
        if (noted == STATE_INTERRUPTED) {
            release_statement(q);
            q->state = STATE_FINISHED;
        } else {
            q->state = STATE_STMT_FINISHED;
        }
        vlm_make_connection_dormant(conn);
    }
    return 0;
}

// Interrupts the request that the current query is waiting for.
VLM_API int32_t tq_query_interrupt(tq_connection *conn, int32_t)
{
    if (bad_query_conn(conn) || not_connected(conn))
        return -1;
    tq_query *q = conn->q;
    if (q == nullptr || q->state == STATE_FINISHED || q->state == STATE_STMT_FINISHED)
        return 0;
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    // sqldone gives -439 while the server is still working, and only then is sqlbreak called. With
    // no request running the query is marked interrupted all the same, and tq_query_finish cleans
    // it up.
    const int32_t done = dkw_rt.sqldone();
    if (done == -1) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "sqldone failed");
        return -1;
    }
    if (done == -439 && dkw_rt.sqlbreak() != 0) {
        vlm_client_error_param(conn, TQ_LIB_INTERR, -7402, "sqlbreak failed");
        return -1;
    }
    // Keeps the query on its side of the state numbering: 3 becomes 6, and 10 becomes 14.
    q->state = q->state < STATE_STMT_FIRST ? STATE_INTERRUPTED : STATE_STMT_INTERRUPTED;
    vlm_make_connection_dormant(conn);
    return 0;
}

// A timeout of -1 removes the callback and requires func and data to be null; 0 and above install
// one and require func. Each check comes before the fields are written, so a refused call leaves
// the earlier setting in force.
VLM_API int32_t tq_timeout_query_callback(tq_connection *conn, void (*func)(void *), long timeout, void *data)
{
    if (bad_query_conn(conn) || not_connected(conn))
        return -1;
    if (timeout == -1) {
        if (func != nullptr) {
            vlm_client_error_param(conn, TQ_LIB_USAGE, -7401, "timeout_callback is not NULL");
            return -1;
        }
        if (data != nullptr) {
            vlm_client_error_param(conn, TQ_LIB_USAGE, -7401, "timeout_callback_data is not NULL");
            return -1;
        }
        conn->timeout = -1;
        conn->timeout_callback = nullptr;
        conn->timeout_callback_data = nullptr;
        conn->timeout_flag = 0;
        return 0;
    }
    if (timeout < -1) {
        vlm_client_error(conn, TQ_LIB_USAGE, -7400);
        return -1;
    }
    if (func == nullptr) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7400, "timeout_callback is NULL");
        return -1;
    }
    conn->timeout = timeout;
    conn->timeout_callback = func;
    conn->timeout_callback_data = data;
    conn->timeout_flag = 1;
    return 0;
}

VLM_API int32_t tq_command_is_finished(tq_connection *conn)
{
    if (bad_query_conn(conn))
        return -1;
    return conn->q != nullptr && conn->q->state == STATE_FINISHED ? 1 : 0;
}

VLM_API int32_t tq_binary_query(tq_connection *conn)
{
    if (bad_query_conn(conn))
        return -1;
    return conn->q != nullptr && (conn->q->stmt_flags & DKW_MODE_BINARY) != 0 ? 1 : 0;
}

// The string is a literal in spite of the char pointer: the caller must neither change nor free
// it. It stays available after the statement has finished.
VLM_API char *tq_result_command_name(tq_connection *conn)
{
    if (bad_query_conn(conn) || conn->q == nullptr)
        return nullptr;
    return const_cast<char *>(vlm_lookup_command_type(conn->q->stmt_type, nullptr));
}

// Raises -7568 for a valid connection and gives null.
VLM_API char *tq_current_command_name(tq_connection *conn)
{
    if (bad_query_conn(conn))
        return nullptr;
    vlm_client_error(conn, TQ_LIB_NOIMP, -7568);
    return nullptr;
}

VLM_API int32_t tq_result_reference(tq_connection *conn, char *ref)
{
    (void)conn;
    (void)ref;
    return -1;
}

// For a row result this is the number of rows fetched so far, for another statement the number
// processed. Without a current query it is 0, where the estimates below give -1.
VLM_API long tq_result_row_count(tq_connection *conn)
{
    if (bad_query_conn(conn))
        return -1;
    return conn->q != nullptr ? conn->q->row_count : 0;
}

// The estimate comes from the preparation, not from the run, and is reset by each new text.
VLM_API long tq_estimated_query_row_count(tq_connection *conn)
{
    if (bad_query_conn(conn) || conn->q == nullptr)
        return -1;
    return conn->q->est_row_count;
}

VLM_API long tq_estimated_query_cost(tq_connection *conn)
{
    if (bad_query_conn(conn) || conn->q == nullptr)
        return -1;
    return conn->q->est_cost;
}

} // extern "C"
