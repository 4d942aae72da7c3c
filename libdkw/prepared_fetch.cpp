// The results and rows of a prepared statement's query: its result step (the execution of
// a statement without rows, the start and end of a fetch request), its row step (the
// orientation of a request's first row, the row limit, result types turned into text) and
// the fetch descriptor rebuilt for each request, with the cast set-up of requested types.
#include "dkw_internal.h"

#include "locator.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t STMT_INSERT_KIND = 6;

// Fetch directions of the runtime.
constexpr int32_t DIR_NEXT = 1;
constexpr int32_t DIR_PREVIOUS = 2;
constexpr int32_t DIR_FIRST = 3;
constexpr int32_t DIR_LAST = 4;
constexpr int32_t DIR_CURRENT = 5;
// This direction and DIR_RELATIVE are the two for which vlm_stmt_next_row supplies a jump value.
constexpr int32_t DIR_ABSOLUTE = 6;
constexpr int32_t DIR_RELATIVE = 7;

// Decides in vlm_stmt_get_result whether a statement opens a row request or is executed there and
// then.
bool result_step_rows(const tq_query *q)
{
    return q->stmt_type == 0 || q->stmt_type == 2 ||
           (q->stmt_type == 56 && q->resltda != nullptr && q->resltda->sqld > 0);
}

bool casting(const tq_query *q) { return q->stmt != nullptr && q->stmt->castda != nullptr; }

// The direction of a request's row: the first by the orientation, later ones onwards
// (backwards after PRIOR and LAST).
int32_t fetch_direction(int32_t orient, bool first)
{
    // The orientation places only the first row. A request for LAST fetches the last row and then
    // walks backwards; one for ABSOLUTE 10 fetches row 10 and then moves on to 11 and 12.
    if (!first)
        return orient == TQ_CURSOR_PRIOR || orient == TQ_CURSOR_LAST ? DIR_PREVIOUS : DIR_NEXT;
    switch (orient) {
    case TQ_CURSOR_PRIOR: return DIR_PREVIOUS;
    case TQ_CURSOR_FIRST: return DIR_FIRST;
    case TQ_CURSOR_LAST: return DIR_LAST;
    case TQ_CURSOR_ABSOLUTE: return DIR_ABSOLUTE;
    case TQ_CURSOR_RELATIVE: return DIR_RELATIVE;
    case TQ_CURSOR_CURRENT: return DIR_CURRENT;
    default: return DIR_NEXT;
    }
}

// A column that text mode with result types delivers as its text.
bool text_cast_column(const sqlvar_struct *var)
{
    // Character columns are text already, and in text mode cast_retvar has columns with codes
    // above 18 fetched as character data, so only the remaining codes up to 18 need converting.
    const int32_t code = dkw_code(var->sqltype);
    return code < 19 && !dkw_char_code(code);
}

// Columns that took their text as value gave up the buffer the fetch writes into: each gets
// a new one before the row object is filled again.
int32_t rearm_text_columns(tq_connection *conn, tq_query *q, tq_row *row)
{
    tq_data_row *dr = vlm_get_data_row(row);
    if (dr == nullptr)
        return -1;
    for (int32_t i = 0; i < dr->valcnt && i < q->resltda->sqld; ++i) {
        sqlvar_struct *var = &q->resltda->sqlvar[i];
        tq_data_column *col = &dr->values[i];
        // A value still equal to sqldata is the fetch buffer itself, as after a null or a failed
        // conversion, and can be written into again.
        if (!text_cast_column(var) || col->value == var->sqldata)
            continue;
        vlm_destroy_data_column(col);
        if (vlm_init_data_column(conn, col, var, dr->rowdesc->column_types[i], dr->querymode) != 0)
            return -1;
    }
    return 0;
}

// Runs after a successful fetch and before vlm_complete_datarow. It replaces the buffer each
// column holds with a text, which rearm_text_columns undoes before the next fetch into the same
// row.
void texts_for_values(tq_query *q, tq_row *row)
{
    tq_data_row *dr = vlm_get_data_row(row);
    if (dr == nullptr)
        return;
    for (int32_t i = 0; i < dr->valcnt && i < q->resltda->sqld; ++i) {
        sqlvar_struct *var = &q->resltda->sqlvar[i];
        tq_data_column *col = &dr->values[i];
        if (col->indvar == -1 || !text_cast_column(var))
            continue;
        char *text = vlm_builtin_to_text(var);
        // Without a text the column keeps its fetched value and its buffer.
        if (text == nullptr)
            continue;
        // The order matters: the text is made from var, whose data is the buffer this call gives
        // up.
        vlm_destroy_data_column(col);
        col->value = text;
        col->vallen = static_cast<int32_t>(std::strlen(text));
        // The flags mark the text as heap memory owned by the column, so destroying the column
        // later frees it.
        col->flags = DKW_COL_OWNED | DKW_COL_HEAP;
    }
}

// The end of a request's rows, by the limit, the end of the cursor or an error.
void end_request(tq_query *q)
{
    // The two end states keep apart who closes the cursor: vlm_stmt_get_result releases it after
    // EXHAUSTED but not after REQUEST_DONE.
    q->state = q->state == DKW_QS_REQUEST_ROWS || q->state == DKW_QS_REQUESTED ? DKW_QS_REQUEST_DONE
                                                                                : DKW_QS_EXHAUSTED;
}

// Chooses how one cast column is fetched. Large objects are handled alike in both modes; after
// that, binary mode keeps native types where it can, and text mode fetches codes above 18 as
// character data.
void cast_retvar(int32_t mode, sqlvar_struct *var, const sqlvar_struct *cast)
{
    var->sqlxid = cast->sqlxid;
    var->sqltypename = nullptr;
    var->sqlownername = nullptr;
    // The null indicator is a two-byte short in every case below.
    var->sqlitype = CSHORTTYPE;
    var->sqlilen = 2;
    const int32_t type = cast->sqltype;
    const int32_t code = dkw_code(type);
    const int32_t len = cast->sqllen;
    if (code == vlm_sql::SQLBYTES || code == vlm_sql::SQLTEXT) {
        var->sqltype = CLOCTYPE;
        // The locator starts zero-filled, and sqldata points to the locator, not to the object's
        // bytes.
        var->sqldata = static_cast<char *>(std::calloc(1, sizeof(loc_t)));
        var->sqllen = len;
        return;
    }
    if ((mode & DKW_MODE_BINARY) != 0) {
        if (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED) {
            // These types arrive through a variable-length object created here; only the fixed
            // kind states its length, the varying one gives 0.
            var->sqltype = CVARBINARYTYPE;
            vlm_Varlena *obj = nullptr;
            dkw_rt.vlm_var_init(&obj);
            var->sqldata = reinterpret_cast<char *>(obj);
            var->sqllen = code == vlm_sql::SQLUDTFIXED ? len : 0;
            return;
        }
        var->sqltype = static_cast<int16_t>(type);
        if (dkw_qualified_code(code)) {
            var->sqllen = len;
        } else if (code == vlm_sql::SQLINT || code == vlm_sql::SQLSERIAL) {
            // 32-bit values, fetched as the row's 4-byte columns hold them.
            var->sqltype = CINTTYPE;
            var->sqllen = 4;
        } else {
            var->sqllen = dkw_rt.rtypmsize(type, len);
        }
        // Runs after the general assignment to replace its type: a row type gets a row object to
        // fetch into, and a collection gets the client collection bit added.
        if (dkw_complex_code(code)) {
            var->sqltype = static_cast<int16_t>(dkw_rt.rtoctype(code));
            if (dkw_low7(var->sqltype) == CROWTYPE)
                var->sqldata = reinterpret_cast<char *>(dkw_cl_alloc());
            else if (dkw_low7(var->sqltype) == CCOLLECTIONTYPE)
                var->sqltype = static_cast<int16_t>(var->sqltype | SQLCLIENTCOLLECTION);
        }
        return;
    }
    if (code > 18) {
        var->sqltype = CLVARCHARTYPE;
        var->sqllen = 0;
        return;
    }
    var->sqltype = static_cast<int16_t>(type);
    // Character columns need one byte more for the terminator, so a length of 20 gives 21.
    // Qualified types keep the encoded qualifier, and the rest take the library's size for the
    // type.
    if (dkw_char_code(code))
        var->sqllen = len + 1;
    else if (dkw_qualified_code(code))
        var->sqllen = len;
    else
        var->sqllen = dkw_rt.rtypmsize(type, len);
}

} // namespace

extern "C" {

// The column count comes from the description, while the loop stops at the shorter of the two
// descriptors. The block becomes the query's fetch descriptor.
void vlm_setup_cast_retda(tq_query *q, sqlda *describe, sqlda *cast, sqlda *block)
{
    block->sqld = describe->sqld;
    for (int32_t i = 0; i < block->sqld && i < cast->sqld; ++i)
        cast_retvar(q->stmt_flags, &block->sqlvar[i], &cast->sqlvar[i]);
    q->resltda = block;
}

// The old descriptor is freed and the pointer cleared first, so a failed allocation leaves resltda
// null; vlm_stmt_next_row then ends the request instead of fetching.
void vlm_patch_retda(tq_query *q)
{
    vlm_freeda(q->resltda);
    q->resltda = nullptr;
    sqlda *block = vlm_new_retda(q->descda);
    if (block == nullptr)
        return;
    if (casting(q))
        vlm_setup_cast_retda(q, q->descda, q->stmt->castda, block);
    else
        vlm_setup_retda(q, q->descda, block);
}

// Drives the query's state one step per call. An executed row statement goes from EXECUTED to ROWS
// and, once read, to FINISHED; a fetch request goes from REQUESTED to REQUEST_ROWS to FINISHED. A
// statement without rows is executed here and finishes in the same call.
int32_t vlm_stmt_get_result(tq_connection *conn)
{
    tq_query *q = conn->q;
    if (q->state == DKW_QS_FINISHED)
        return TQ_RESULT_END;
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    // Calling again before all rows are read also ends the result: ROWS is treated like EXHAUSTED
    // and the cursor is released.
    if (q->state == DKW_QS_ROWS || q->state == DKW_QS_EXHAUSTED) {
        dkw_release_cursor(q);
        q->state = DKW_QS_FINISHED;
        dkw_dormant_unless_kept(conn, q);
        return TQ_RESULT_DML;
    }
    // The end of a fetch request leaves the cursor in place, so a further request can go on with
    // it.
    if (q->state == DKW_QS_REQUEST_ROWS || q->state == DKW_QS_REQUEST_DONE) {
        q->state = DKW_QS_FINISHED;
        dkw_dormant_unless_kept(conn, q);
        return TQ_RESULT_DML;
    }
    if (q->stmt_name == nullptr || (q->state != DKW_QS_EXECUTED && q->state != DKW_QS_REQUESTED)) {
        vlm_make_connection_dormant(conn);
        return -1;
    }
    if (result_step_rows(q)) {
        q->state = q->state == DKW_QS_EXECUTED ? DKW_QS_ROWS : DKW_QS_REQUEST_ROWS;
        q->row_count = 0;
        dkw_dormant_unless_kept(conn, q);
        return TQ_RESULT_ROWS;
    }
    int32_t kind = TQ_RESULT_DML;
    dkw_with_timeout(conn, [&] {
        return dkw_rt.sqli_exec(1, dkw_rt.sqli_curs_locate(1, q->stmt_name, DKW_LOCATE_STATEMENT_NAMED),
                                q->paramda, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    });
    // Comes before the diagnostics are read, because an interrupted execution takes its own way
    // out. The parameters are freed on this path too.
    if (dkw_interrupted(q)) {
        vlm_freeda(q->paramda);
        q->paramda = nullptr;
        return dkw_end_interrupted(conn);
    }
    const sqlca_s *ca = dkw_rt.fnsqlca();
    // Both values are copied out at once, since later library calls can overwrite the shared
    // diagnostics area.
    const int32_t serial = ca->sqlerrd[1];
    const int32_t processed = ca->sqlerrd[2];
    // A statement that ran without an error or a warning has nothing to report: its
    // diagnostics (a success or no-data record) are read only when there is more in them.
    const int32_t failed = ca->sqlcode < 0 || ca->sqlwarn.sqlwarn0 == 'W' ? vlm_check_error(conn) : 0;
    // The bound descriptor serves one execution; the next one has to bind again.
    vlm_freeda(q->paramda);
    q->paramda = nullptr;
    q->state = DKW_QS_FINISHED;
    q->row_count = processed;
    if (q->stmt_type == STMT_INSERT_KIND) {
        q->last_serial = serial;
        dkw_rt.vlm_getserial8(&q->last_serial8);
    }
    // The state is already FINISHED here, so after a failure the next call reports the end of the
    // results.
    if (failed != 0) {
        vlm_make_connection_dormant(conn);
        return -1;
    }
    vlm_lookup_command_type(q->stmt_type, &kind);
    dkw_dormant_unless_kept(conn, q);
    return kind;
}

tq_row *vlm_stmt_next_row(tq_connection *conn, long *error)
{
    // The error value is set to -1 up front and cleared only where the outcome is known. A null
    // row with 0 means the rows have ended, a null row with -1 means a failure.
    if (error != nullptr)
        *error = -1;
    if (vlm_checkp(conn, DKW_CONNECTION) != 0 || conn->q == nullptr || conn->q->curs_name == nullptr)
        return nullptr;
    tq_query *q = conn->q;
    if (q->state != DKW_QS_ROWS && q->state != DKW_QS_REQUEST_ROWS) {
        q->curs_count = 0;
        if (error != nullptr)
            *error = 0;
        return nullptr;
    }
    // A limit of 0 or less means no limit. With a limit of 3, the fourth call ends the request
    // without touching the cursor, and the count returns to 0 for the next request.
    if (q->curs_limit > 0 && q->curs_count >= q->curs_limit) {
        end_request(q);
        q->curs_count = 0;
        if (error != nullptr)
            *error = 0;
        return nullptr;
    }
    const bool first = q->curs_count == 0;
    // The descriptor is rebuilt for each request, and the old row has to go with it because its
    // columns were set up for the previous buffers.
    if (first) {
        vlm_patch_retda(q);
        vlm_release_row(q->cur_row);
        q->cur_row = nullptr;
    }
    const bool text_casts = casting(q) && (q->stmt_flags & DKW_MODE_BINARY) == 0;
    // The row object is reused only while the query holds the sole reference. If the caller kept
    // the row, a new one is built, so the kept values are not overwritten.
    if (q->cur_row == nullptr || q->cur_row->refcnt != 1) {
        vlm_release_row(q->cur_row);
        q->cur_row = vlm_buildrow(conn);
    } else if (text_casts && rearm_text_columns(conn, q, q->cur_row) != 0) {
        // A row that could not be given new buffers is dropped, which makes the check below end
        // the request.
        vlm_release_row(q->cur_row);
        q->cur_row = nullptr;
    }
    if (q->cur_row == nullptr || q->resltda == nullptr) {
        end_request(q);
        return nullptr;
    }
    if (vlm_make_current_conn(conn) != 0)
        return nullptr;
    const int32_t dir = fetch_direction(q->curs_orient, first);
    _FetchSpec spec{0, dir, 0};
    sqlda *jump = nullptr;
    int32_t jump_value = static_cast<int32_t>(q->curs_jump);
    if (dir == DIR_ABSOLUTE || dir == DIR_RELATIVE) {
        spec.fval = jump_value;
        jump = dkw_rt.sqli_mt_alloc_isqlda(1, 1);
        // jump_value is bound by its address, so it must stay in scope until the fetch below has
        // run.
        dkw_rt.sqli_mt_ibind(CLONGTYPE, reinterpret_cast<char *>(&jump_value), 4, 0, nullptr, 0, 0, nullptr, 0,
                             nullptr, 0, nullptr, 0, 0);
    }
    // The cursor is looked up by name once and the result kept for the following fetches.
    if (q->curs_block == nullptr)
        q->curs_block = dkw_rt.sqli_curs_locate(1, q->curs_name, DKW_LOCATE_CURSOR_NAMED);
    const int32_t rc = dkw_rt.sqli_curs_fetch(1, q->curs_block, jump, q->resltda, nullptr, &spec);
    tq_row *row = nullptr;
    const bool report = rc < 0 || dkw_rt.fnsqlca()->sqlwarn.sqlwarn0 == 'W';
    // A negative code ends the request even if vlm_check_error reports nothing; a warning ends it
    // only if that check returns nonzero. Error stays -1 either way.
    if ((report && vlm_check_error(conn) != 0) || rc < 0) {
        end_request(q);
    } else if (rc == 100) {
        end_request(q);
        q->curs_count = 0;
        if (error != nullptr)
            *error = 0;
    } else {
        // The texts must be in place before the row is completed from the descriptor.
        if (text_casts)
            texts_for_values(q, q->cur_row);
        vlm_complete_datarow(conn, q->resltda, q->cur_row);
        // curs_count drives the limit and the first-row test of this request, while row_count is
        // the total reported for the result.
        ++q->curs_count;
        ++q->row_count;
        if (error != nullptr)
            *error = 0;
        // The query keeps its own reference in cur_row. A caller that holds no reference of its
        // own sees the row refilled by the next call.
        row = q->cur_row;
    }
    dkw_dormant_unless_kept(conn, q);
    return row;
}

} // extern "C"
