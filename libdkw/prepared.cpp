// Prepared statements: an SQL text prepared and described once, with its own query record,
// then executed or opened as a cursor with input values many times; fetch requests with an
// orientation and a row limit; closing and dropping; the description of its results and of
// an INSERT's input parameters; and the cursor text with its "for update" or "for read
// only" clause.
#include "dkw_internal.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps each prepared statement as a record with a query of its own, linked into the connection's
// stmt_list. Executing or opening first finishes what the connection was running, makes the
// statement's query the current one, binds the values and, for a statement that returns rows,
// declares and opens a runtime cursor. Fetching only files a request in that query. Runtime work
// is bracketed by vlm_make_current_conn and vlm_make_connection_dormant, so a new exit between the
// two has to restore the dormant state as the existing ones do. Dropping releases the cursor, the
// runtime's statement and the record, in that order.
constexpr int32_t STMT_INSERT_TYPE = 6;
// The control bits the statement calls keep in their query (0x2 to 0x80 are cleared).
constexpr int32_t STORED_CONTROL_MASK = ~0xfe;
// Flag bits for the runtime's cursor declaration, translated from TQ_CTL_SCROLL and TQ_CTL_HOLD by
// tq_open_prepared_statement. A scrolling hold cursor gets 0x1020.
constexpr int32_t CURSOR_SCROLL = 0x20;
constexpr int32_t CURSOR_HOLD = 0x1000;

// A live statement whose connection is a live handle: its connection, else null (the
// error raised).
tq_connection *statement_conn(tq_statement *stmt)
{
    // The statement is checked before its conn field is read, because a bad handle has no field to
    // rely on.
    if (vlm_checkp(stmt, DKW_STATEMENT) != 0)
        return nullptr;
    if (vlm_checkp(stmt->conn, DKW_CONNECTION) != 0)
        return nullptr;
    return stmt->conn;
}

// As statement_conn, and the connection must be connected (-7470 at level 6).
tq_connection *connected_statement_conn(tq_statement *stmt)
{
    tq_connection *conn = statement_conn(stmt);
    if (conn == nullptr || dkw_not_connected(conn))
        return nullptr;
    return conn;
}

// Takes the pointer by reference so that the field itself becomes null and a second call frees
// nothing.
void free_text(char *&text)
{
    std::free(text);
    text = nullptr;
}

// A statement that returns rows (the execute and open calls).
bool stmt_row_returning(const tq_query *q)
{
    // Type 0 always counts as returning rows. Type 56 counts only when the describe found columns:
    // with sqld 2 it gets a cursor, with sqld 0 it does not.
    return q->stmt_type == 0 || (q->stmt_type == 56 && q->descda != nullptr && q->descda->sqld > 0);
}

// The pairing of the number of result types with their array: false after -7423.
bool result_types_pair(tq_connection *conn, int32_t nresults, char **result_types)
{
    // Either both are given or neither is: a count of 0 needs a null array, and any other count
    // needs an array.
    if ((nresults == 0 && result_types != nullptr) || (nresults != 0 && result_types == nullptr)) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7423);
        return false;
    }
    return true;
}

// The implicit finish of what the connection was running, then the statement's query made
// current with its control word.
void take_over_connection(tq_connection *conn, tq_query *q, int32_t control)
{
    // A finish that fails is reported, but the takeover goes on. tq_close_statement, by contrast,
    // gives up at this point.
    if (tq_query_finish(conn) == -1)
        vlm_client_error(conn, TQ_LIB_BADARG, -7562);
    conn->q = q;
    // Only the stored copy loses bits: a control of 0x1021 is kept as 0x1001. The scroll, hold and
    // read-only choices are taken from the caller's own control argument.
    q->stmt_flags = control & STORED_CONTROL_MASK;
}

// The statement's runtime cursor opened with the bound values: 0, -1 (state 9, the
// cursor released) or 7.
int32_t open_cursor(tq_connection *conn, tq_query *q)
{
    q->curs_block = dkw_rt.sqli_curs_locate(1, q->curs_name, DKW_LOCATE_CURSOR_NAMED);
    dkw_with_timeout(conn, [&] {
        return dkw_rt.sqli_curs_open(1, q->curs_block, q->paramda, nullptr, nullptr, 1, 0);
    });
    if (dkw_interrupted(q))
        return dkw_end_interrupted(conn);
    // The runtime has read the bound values once the open returns, so they are freed on success
    // and on error alike. The null keeps a later release of the query from freeing them twice.
    vlm_freeda(q->paramda);
    q->paramda = nullptr;
    if (vlm_check_error(conn) != 0) {
        q->state = DKW_QS_FINISHED;
        dkw_release_cursor(q);
        vlm_make_connection_dormant(conn);
        return -1;
    }
    return 0;
}

// The runtime cursor declared on the statement under the query's cursor name: 0, or -1
// (state 9, the name freed, dormant).
int32_t declare_cursor(tq_connection *conn, tq_query *q, int32_t flags)
{
    dkw_rt.sqli_curs_decl_dynm(1, dkw_rt.sqli_curs_locate(1, q->curs_name, DKW_LOCATE_CURSOR), q->curs_name,
                               dkw_rt.sqli_curs_locate(1, q->stmt_name, DKW_LOCATE_STATEMENT), flags, 0);
    if (vlm_check_error(conn) != 0) {
        q->state = DKW_QS_FINISHED;
        // A name left behind would make the next tq_open_prepared_statement refuse with -7563, as
        // if a cursor were still open.
        free_text(q->curs_name);
        vlm_make_connection_dormant(conn);
        return -1;
    }
    return 0;
}

// For use after vlm_make_current_conn has succeeded, since it makes the connection dormant again.
int32_t bind_failed(tq_connection *conn)
{
    vlm_client_error(conn, TQ_LIB_BADARG, -7420);
    vlm_make_connection_dormant(conn);
    return -1;
}

bool text_is_blank(unsigned char c) { return std::isspace(c) != 0; }

// The parameters' row descriptor when the index is below the parameter count, else null
// (a bad handle raised, or -7420 at level 6).
tq_row_desc *parameter_desc(tq_statement *stmt, long index)
{
    if (vlm_checkp(stmt, DKW_STATEMENT) != 0)
        return nullptr;
    tq_type_desc *pd = stmt->q->param_desc;
    tq_row_desc *rd = pd != nullptr ? pd->row_desc : nullptr;
    // Indexes start at 0: with 3 parameters, 0 to 2 pass and 3 is refused. A statement with no
    // parameter description refuses every index.
    if (rd == nullptr || index < 0 || index >= rd->colcnt) {
        vlm_client_error(stmt->conn, TQ_LIB_USAGE, -7420);
        return nullptr;
    }
    return rd;
}

tq_type_desc *parameter_type(tq_statement *stmt, long index)
{
    tq_row_desc *rd = parameter_desc(stmt, index);
    return rd != nullptr ? rd->column_types[index] : nullptr;
}

} // namespace

// Frees the record only. Unlinking it from stmt_list and freeing the runtime's statement are up to
// the caller. It also serves half-built records from tq_prepare, whose unset fields are null.
void dkw_free_statement(tq_statement *stmt)
{
    if (stmt == nullptr)
        return;
    dkw_free_query(stmt->q);
    stmt->q = nullptr;
    std::free(stmt->sql);
    vlm_freeda(stmt->castda);
    std::free(stmt->rti_id);
    vlm_release_typedesc(stmt->ori_cur_typedesc);
    vlm_clstfree(stmt, DKW_STATEMENT);
}

int32_t dkw_drop_first_statement(tq_connection *conn)
{
    tq_statement *first = conn->stmt_list;
    if (first == nullptr)
        return 0;
    // On success the drop has already unlinked and freed the record, so first must not be used
    // after this line. Its failing exits all come before the free, which is why first is still
    // valid below.
    if ((conn->conn_flags & DKW_CONN_CONNECTED) != 0 && tq_drop_prepared_statement(first) == 0)
        return 0;
    // Without a runtime connection the runtime's statements are gone already; a drop that
    // failed still frees the record, so that the list always gets shorter.
    const bool dropped = (conn->conn_flags & DKW_CONN_CONNECTED) == 0;
    conn->stmt_list = first->next;
    // The connection must not keep pointing at a query that is about to be freed.
    if (conn->q == first->q)
        conn->q = conn->default_query;
    dkw_free_statement(first);
    return dropped ? 0 : -1;
}

extern "C" {

// Returns a new text with the cursor clause added, to be freed by the caller, or null when the
// statement is to keep its text: another type, a clause already present, or no memory.
char *modified_query(int32_t stmt_type, const char *sql, int32_t control)
{
    if (sql == nullptr || (stmt_type != 0 && stmt_type != 2 && stmt_type != 3))
        return nullptr;
    const char *last_semicolon = nullptr;
    const char *last_significant = nullptr;
    const char *into = nullptr;
    const char *p = sql;
    while (*p != '\0') {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The step is at least 1, so the scan moves on even where no whole character is
        // recognised.
        const int32_t nbytes = vlm_lvx_nbytes(p) > 0 ? vlm_lvx_nbytes(p) : 1;
        if (nbytes == 1 && std::tolower(c) == 'f') {
            if (vlm_matchstr(p, "for", "update", nullptr) != nullptr ||
                vlm_matchstr(p, "for", "read", "only") != nullptr)
                return nullptr;
        }
        // A semicolon is not counted as significant, so it can be cut off and put back behind the
        // clause. Bytes from 0x80 up are never taken for blanks.
        if (nbytes == 1 && c == ';')
            last_semicolon = p;
        else if (c != 0 && !(c < 0x80 && text_is_blank(c)))
            last_significant = p + nbytes - 1;
        if (nbytes == 1 && std::tolower(c) == 'i') {
            if (const char *after = vlm_matchstr(p, "into", "temp", nullptr); after != nullptr) {
                // The clause has to stand before "into temp", so the place is remembered and the
                // scan resumes behind the match.
                into = p;
                p = after;
                continue;
            }
        }
        p += nbytes;
    }
    const char *clause = (control & TQ_CTL_READ_ONLY) != 0 ? "for read only" : "for update";
    // The longest clause, "for read only", has 13 characters. With two spaces around it and the
    // terminator that makes exactly the 16 extra bytes of the "into temp" form.
    const size_t size = std::strlen(sql) + 16;
    auto *text = static_cast<char *>(std::calloc(size, 1));
    if (text == nullptr)
        return nullptr;
    int n;
    if (into != nullptr) {
        n = std::snprintf(text, size, "%.*s %s %s", static_cast<int>(into - sql), sql, clause, into);
    } else {
        // Keeps the text up to its last significant character: "select a from t ; " becomes
        // "select a from t for update;".
        const int keep = last_significant != nullptr ? static_cast<int>(last_significant - sql + 1) : 0;
        const bool semicolon = last_semicolon != nullptr && last_semicolon > last_significant;
        n = std::snprintf(text, size, "%.*s %s%s", keep, sql, clause, semicolon ? ";" : "");
    }
    // The text was sized for the clause: one that does not fit is refused, not cut.
    if (n < 0 || static_cast<size_t>(n) >= size) {
        std::free(text);
        return nullptr;
    }
    return text;
}

VLM_API tq_statement *tq_prepare(tq_connection *conn, const char *sql, const char *name)
{
    if (vlm_checkp(conn, DKW_CONNECTION) != 0 || dkw_not_connected(conn))
        return nullptr;
    if (sql == nullptr) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7520);
        return nullptr;
    }
    // Statement names are unique within a connection. This is settled before anything is
    // allocated, so a duplicate leaves nothing to undo.
    if (name != nullptr)
        for (tq_statement *s = conn->stmt_list; s != nullptr; s = s->next)
            if (s->q != nullptr && s->q->stmt_name != nullptr && dkw_rt.stcmpr(name, s->q->stmt_name) == 0) {
                vlm_client_error(conn, TQ_LIB_BADARG, -7439);
                return nullptr;
            }
    auto *stmt = static_cast<tq_statement *>(vlm_clstalloc(sizeof(tq_statement), DKW_STATEMENT));
    if (stmt == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    // The allocator has put the handle's tag into the block. It is saved across the clearing,
    // because vlm_checkp would otherwise not recognise the statement.
    const uint32_t tag = stmt->magic;
    std::memset(static_cast<void *>(stmt), 0, sizeof *stmt);
    stmt->magic = tag;
    stmt->conn = conn;
    stmt->q = dkw_new_query(conn, stmt);
    stmt->sql = vlm_strdup(sql);
    tq_query *q = stmt->q;
    if (q != nullptr)
        q->stmt_name = name != nullptr ? vlm_strdup(name) : vlm_generate_name("stmt");
    if (q == nullptr || stmt->sql == nullptr || q->stmt_name == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        dkw_free_statement(stmt);
        return nullptr;
    }
    if (vlm_make_current_conn(conn) != 0) {
        dkw_free_statement(stmt);
        return nullptr;
    }
    dkw_with_timeout(conn, [&] {
        dkw_rt.sqli_prep(1, q->stmt_name, sql, nullptr, nullptr, -1, 0, 0);
        return 0;
    });
    if (conn->q != nullptr && dkw_interrupted(conn->q)) {
        if (tq_query_finish(conn) == -1)
            vlm_client_error(conn, TQ_LIB_BADARG, -7562);
        vlm_make_connection_dormant(conn);
        dkw_free_statement(stmt);
        return nullptr;
    }
    // The order matters: the name is read from q, and dkw_free_statement releases q.
    auto failed = [&] {
        // Nothing stays behind: the runtime's statement goes with the record.
        dkw_rt.sqli_mt_free(q->stmt_name);
        vlm_make_connection_dormant(conn);
        dkw_free_statement(stmt);
        return nullptr;
    };
    if (vlm_check_error(conn) != 0)
        return failed();
    // Copied before the describe makes its own runtime call, so that the numbers are those of the
    // prepare.
    q->est_row_count = dkw_rt.fnsqlca()->sqlerrd[0];
    q->est_cost = dkw_rt.fnsqlca()->sqlerrd[3];
    otherdesc *extras = nullptr;
    q->stmt_type = vlm_midescribe(q->stmt_name, &q->descda, &extras);
    if (q->stmt_type < 0 || vlm_check_error(conn) != 0) {
        std::free(extras);
        return failed();
    }
    // The extra descriptions are freed here only when no type descriptor was built from them.
    tq_type_desc *described = vlm_get_type_desc(conn, q->descda, extras);
    if (described == nullptr)
        std::free(extras);
    vlm_ref_type_desc(described);
    if (q->stmt_type == STMT_INSERT_TYPE && q->descda != nullptr && q->descda->sqld > 0) {
        // An INSERT's description is that of its input values.
        q->param_desc = described;
    } else {
        q->cur_typedesc = described;
        stmt->ori_cur_typedesc = described;
        // Two fields now point to the descriptor, the query's and the statement's, and each needs
        // its own reference because each is released separately.
        vlm_ref_type_desc(described);
        if (q->descda != nullptr)
            vlm_setupdesc(q);
    }
    // Linked only once nothing can fail any more, so the list never holds a half-built statement
    // and the failure paths need no unlinking.
    stmt->next = conn->stmt_list;
    conn->stmt_list = stmt;
    vlm_make_connection_dormant(conn);
    return stmt;
}

VLM_API int32_t tq_exec_prepared_statement(tq_statement *stmt, int32_t control, int32_t mode, int32_t count,
                                           void **values, long *lengths, long *nulls, char **types,
                                           int32_t nresults, char **result_types)
{
    tq_connection *conn = connected_statement_conn(stmt);
    if (conn == nullptr)
        return -1;
    // The arguments are checked before take_over_connection, so a refused call leaves the
    // connection's running query undisturbed.
    if (vlm_check_input_params(conn, count, values, lengths, nulls, types) != 0) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7420);
        return -1;
    }
    if (!result_types_pair(conn, nresults, result_types))
        return -1;
    tq_query *q = stmt->q;
    take_over_connection(conn, q, control);
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    if (vlm_bind_param(stmt, mode, count, values, lengths, nulls, types, nresults, result_types) != 0)
        return bind_failed(conn);
    if (stmt_row_returning(q)) {
        // A cursor from an earlier execute is released before its name is replaced. Executing
        // again therefore needs no close in between, unlike tq_open_prepared_statement.
        dkw_release_cursor(q);
        q->curs_name = vlm_generate_name("curs");
        if (q->curs_name == nullptr) {
            vlm_client_error(conn, TQ_LIB_INTERR, -208);
            q->state = DKW_QS_FINISHED;
            vlm_make_connection_dormant(conn);
            return -1;
        }
        if (declare_cursor(conn, q, 0) != 0)
            return -1;
        if (const int32_t rc = open_cursor(conn, q); rc != 0)
            return rc;
    }
    q->curs_orient = 0;
    q->curs_jump = 0;
    q->curs_limit = 0;
    // The rows start a request of their own: the fetch descriptor is rebuilt for this
    // execute's mode and result types even when an earlier request stopped midway.
    q->curs_count = 0;
    q->state = DKW_QS_EXECUTED;
    vlm_make_connection_dormant(conn);
    return 0;
}

VLM_API int32_t tq_open_prepared_statement(tq_statement *stmt, int32_t control, int32_t mode, int32_t count,
                                           void **values, long *lengths, long *nulls, char **types,
                                           const char *cursor_name, int32_t nresults, char **result_types)
{
    tq_connection *conn = connected_statement_conn(stmt);
    if (conn == nullptr)
        return -1;
    // The search includes this statement. Reopening it under the name of its own open cursor is
    // thus reported as the duplicate name -7439, and not as -7563 from the test below.
    if (cursor_name != nullptr)
        for (tq_statement *s = conn->stmt_list; s != nullptr; s = s->next)
            if (s->q != nullptr && s->q->curs_name != nullptr && dkw_rt.stcmpr(cursor_name, s->q->curs_name) == 0) {
                vlm_client_error(conn, TQ_LIB_BADARG, -7439);
                return -1;
            }
    if (vlm_check_input_params(conn, count, values, lengths, nulls, types) != 0)
        return -1;
    if (!result_types_pair(conn, nresults, result_types))
        return -1;
    tq_query *q = stmt->q;
    // One statement has at most one open cursor. The test stands before the takeover, so a refusal
    // does not finish another query.
    if (q->curs_name != nullptr) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7563);
        return -1;
    }
    take_over_connection(conn, q, control);
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    if (vlm_bind_param(stmt, mode, count, values, lengths, nulls, types, nresults, result_types) != 0)
        return bind_failed(conn);
    // Here a statement without rows is a failure. The values just bound are freed, since no cursor
    // will be opened to consume them.
    if (!stmt_row_returning(q)) {
        q->state = DKW_QS_FINISHED;
        vlm_freeda(q->paramda);
        q->paramda = nullptr;
        vlm_make_connection_dormant(conn);
        return -1;
    }
    if (stmt->sql == nullptr) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7424);
        vlm_make_connection_dormant(conn);
        return -1;
    }
    // Of the types that get this far, 0 and 56, only 0 can receive a clause. In the other cases
    // null comes back and the statement stays as it was prepared.
    if (char *text = modified_query(q->stmt_type, stmt->sql, control); text != nullptr) {
        // The new text is prepared under the same name, so the runtime's old statement has to go
        // first.
        dkw_rt.sqli_mt_free(q->stmt_name);
        dkw_with_timeout(conn, [&] {
            dkw_rt.sqli_prep(1, q->stmt_name, text, nullptr, nullptr, -1, 0, 0);
            return 0;
        });
        std::free(text);
        if (dkw_interrupted(q))
            return dkw_end_interrupted(conn);
        if (vlm_check_error(conn) != 0) {
            q->state = DKW_QS_FINISHED;
            vlm_make_connection_dormant(conn);
            return -1;
        }
    }
    q->curs_name = cursor_name != nullptr ? vlm_strdup(cursor_name) : vlm_generate_name("curs");
    if (q->curs_name == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        q->state = DKW_QS_FINISHED;
        vlm_make_connection_dormant(conn);
        return -1;
    }
    int32_t flags = 0;
    if ((control & TQ_CTL_SCROLL) != 0)
        flags |= CURSOR_SCROLL;
    if ((control & TQ_CTL_HOLD) != 0)
        flags |= CURSOR_HOLD;
    if (declare_cursor(conn, q, flags) != 0)
        return -1;
    if (const int32_t rc = open_cursor(conn, q); rc != 0)
        return rc;
    // An opened cursor waits in the idle state until tq_fetch_statement files a request, whereas
    // an execute goes straight to DKW_QS_EXECUTED.
    q->state = DKW_QS_IDLE;
    vlm_make_connection_dormant(conn);
    return 0;
}

// No row is read here. The request, with its orientation, jump and limit, is stored in the query,
// and the state DKW_QS_REQUESTED marks it as waiting. A negative limit is refused before the
// running query is finished.
VLM_API int32_t tq_fetch_statement(tq_statement *stmt, int32_t orientation, long jump, long limit)
{
    tq_connection *conn = connected_statement_conn(stmt);
    if (conn == nullptr)
        return -1;
    if (limit < 0) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7420);
        return -1;
    }
    if (tq_query_finish(conn) == -1)
        vlm_client_error(conn, TQ_LIB_BADARG, -7562);
    tq_query *q = stmt->q;
    conn->q = q;
    q->curs_limit = limit;
    q->curs_jump = jump;
    q->curs_orient = orientation;
    // A new request counts its rows from 0, whatever the one before it had reached.
    q->curs_count = 0;
    q->state = DKW_QS_REQUESTED;
    return 0;
}

VLM_API int32_t tq_close_statement(tq_statement *stmt)
{
    tq_connection *conn = connected_statement_conn(stmt);
    if (conn == nullptr)
        return -1;
    if (tq_query_finish(conn) == -1) {
        vlm_client_error(conn, TQ_LIB_BADARG, -7562);
        return -1;
    }
    tq_query *q = stmt->q;
    conn->q = q;
    // Without a cursor there is nothing to close in the runtime, and the connection is not made
    // current. Closing twice does no harm.
    if (q->curs_name != nullptr) {
        if (vlm_make_current_conn(conn) != 0)
            return -1;
        dkw_release_cursor(q);
        vlm_make_connection_dormant(conn);
    }
    // A request that was delivering rows, or had delivered them, becomes exhausted, because its
    // cursor is gone. Other states are kept.
    if (q->state == DKW_QS_REQUEST_ROWS || q->state == DKW_QS_REQUEST_DONE)
        q->state = DKW_QS_EXHAUSTED;
    return 0;
}

VLM_API int32_t tq_drop_prepared_statement(tq_statement *stmt)
{
    tq_connection *conn = connected_statement_conn(stmt);
    if (conn == nullptr)
        return -1;
    tq_query *q = stmt->q;
    if (vlm_make_current_conn(conn) != 0)
        return -1;
    dkw_release_cursor(q);
    // Done before the record is freed, so that the connection falls back to its default query and
    // not to a dangling one.
    if (conn->q == q)
        conn->q = conn->default_query;
    if (q->stmt_name != nullptr)
        dkw_rt.sqli_mt_free(q->stmt_name);
    vlm_make_connection_dormant(conn);
    // Walks the links themselves and not the records, so removing the first statement needs no
    // special case. A statement missing from the list gives -7402 and its record is not freed.
    tq_statement **link = &conn->stmt_list;
    while (*link != nullptr && *link != stmt)
        link = &(*link)->next;
    if (*link == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -7402);
        return -1;
    }
    *link = stmt->next;
    dkw_free_statement(stmt);
    return 0;
}

// For an INSERT with input values the prepare stores the description as param_desc instead; those
// columns are reached through the tq_parameter_ calls.
VLM_API tq_row_desc *tq_get_statement_row_desc(tq_statement *stmt)
{
    if (vlm_checkp(stmt, DKW_STATEMENT) != 0)
        return nullptr;
    tq_type_desc *td = stmt->q->cur_typedesc;
    return td != nullptr ? td->row_desc : nullptr;
}

VLM_API int32_t tq_statement_type(tq_statement *stmt)
{
    return vlm_checkp(stmt, DKW_STATEMENT) != 0 ? -1 : stmt->q->stmt_type;
}

VLM_API char *tq_statement_command_name(tq_statement *stmt)
{
    if (vlm_checkp(stmt, DKW_STATEMENT) != 0)
        return nullptr;
    // The const is cast away only to suit the return type; callers must not write to the name.
    return const_cast<char *>(vlm_lookup_command_type(stmt->q->stmt_type, nullptr));
}

VLM_API long tq_estimated_statement_row_count(tq_statement *stmt)
{
    return vlm_checkp(stmt, DKW_STATEMENT) != 0 ? -1 : stmt->q->est_row_count;
}

VLM_API long tq_estimated_statement_cost(tq_statement *stmt)
{
    return vlm_checkp(stmt, DKW_STATEMENT) != 0 ? -1 : stmt->q->est_cost;
}

VLM_API int32_t tq_parameter_count(tq_statement *stmt)
{
    if (vlm_checkp(stmt, DKW_STATEMENT) != 0)
        return -1;
    tq_type_desc *pd = stmt->q->param_desc;
    // A statement without a parameter description counts 0 parameters, while -1 is kept for a bad
    // handle.
    return pd != nullptr && pd->row_desc != nullptr ? pd->row_desc->colcnt : 0;
}

VLM_API char *tq_parameter_type_name(tq_statement *stmt, long index)
{
    tq_type_desc *td = parameter_type(stmt, index);
    return td != nullptr ? tq_type_typename(td) : nullptr;
}

VLM_API tq_typeid *tq_parameter_type_id(tq_statement *stmt, long index)
{
    tq_type_desc *td = parameter_type(stmt, index);
    // Points into the statement's descriptor, so it is valid only as long as that descriptor lives
    // and is not the caller's to free.
    return td != nullptr ? &td->tyid : nullptr;
}

VLM_API int32_t tq_parameter_precision(tq_statement *stmt, long index)
{
    tq_type_desc *td = parameter_type(stmt, index);
    return td != nullptr ? td->precision : -1;
}

VLM_API int32_t tq_parameter_scale(tq_statement *stmt, long index)
{
    tq_type_desc *td = parameter_type(stmt, index);
    return td != nullptr ? td->scale : -1;
}

VLM_API int32_t tq_parameter_qualifier(tq_statement *stmt, long index)
{
    tq_type_desc *td = parameter_type(stmt, index);
    return td != nullptr ? td->qualifier : -1;
}

VLM_API int32_t tq_parameter_nullable(tq_statement *stmt, long index)
{
    tq_row_desc *rd = parameter_desc(stmt, index);
    // The nullable flags are kept beside the column types in an array that may be absent; -1 then
    // means unknown, just as for a bad index.
    if (rd == nullptr || rd->other_column_stuff == nullptr)
        return -1;
    return rd->other_column_stuff[index].nullable;
}

} // extern "C"
