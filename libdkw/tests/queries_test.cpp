// The query path over the recording double of the runtime: the state table row by row with
// the runtime calls each step makes (the statement and cursor located by their modes, the
// timeout bracket, the drain of pending results by the next tq_exec), the describe step's
// doubling and fallback, the bad arguments, and the command table.
#include "dkw_fixture.h"

#include <algorithm>

namespace {

using namespace dkw_test;

// Each test starts with an open session on the double and with the logs of calls and events empty,
// so that what it checks was caused by its own calls and not by opening the session. TearDown
// closes the session before the base fixture ends, while the runtime double is still there.
class DkwQueries : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        rt->messages[-7426] = "No current query.\n";
        rt->messages[-7436] = "Not a row result.\n";
        rt->messages[-7562] = "The query could not be finished.\n";
        ASSERT_NO_FATAL_FAILURE(open_session(&conn));
        rt->calls.clear();
        seen().clear();
    }
    void TearDown() override
    {
        tq_close(conn);
        dkw_fixture::TearDown();
    }
    // The calls since the last look, without the lookups by name (each is named in the call
    // that uses it) unless asked for.
    std::vector<std::string> calls(bool locates = false)
    {
        // Reading the log also empties it, so each look covers the calls since the one before. A
        // test that wants to know about a lookup has to ask located first, because after this call
        // the entries are gone.
        std::vector<std::string> out;
        for (const std::string &c : rt->calls)
            if (locates || c.rfind("locate ", 0) != 0)
                out.push_back(c);
        rt->calls.clear();
        return out;
    }
    bool located(const std::string &what)
    {
        return std::find(rt->calls.begin(), rt->calls.end(), "locate " + what) != rt->calls.end();
    }
    void select_columns()
    {
        rt->describe_type = 0;
        // Each column is type, length and name: a is type 2, read as a four-byte integer, and b is
        // type 0, a character column of length 5. The row text "NULL" stands for a null value,
        // which gives the second row a NULL in b.
        rt->columns = {{2, 4, "a"}, {0, 5, "b"}};
        rt->rows = {{"1", "x"}, {"2", "NULL"}};
    }
    // The states the tests check are 2 for a prepared statement, 3 while rows are being fetched, 5
    // when the rows have ended or a fetch failed, and 4 for a finished query that has no more
    // results.
    int32_t query_state() const { return conn->q->state; }

    tq_connection *conn = nullptr;
};

using calls_t = std::vector<std::string>;

TEST_F(DkwQueries, ARowResultStepByStep)
{
    select_columns();
    rt->est_rows = 7;
    rt->est_cost = 11;
    ASSERT_EQ(tq_exec(conn, "select a, b from t", TQ_CTL_BINARY), 0);
    EXPECT_EQ(query_state(), 2);
    const std::string stmt = conn->q->stmt_name;
    EXPECT_EQ(stmt.rfind("stmt", 0), 0u);
    EXPECT_TRUE(located(stmt + " 257")) << "the describe's statement";
    const calls_t exec_calls = calls();
    // The describe borrows a descriptor for its own use: prepare, allocate with 10 entries,
    // describe into it and deallocate again, and the four are over before tq_exec returns.
    ASSERT_EQ(exec_calls.size(), 4u);
    EXPECT_EQ(exec_calls[0], "prepare " + stmt + " select a, b from t");
    EXPECT_EQ(exec_calls[1].rfind("allocate desc", 0), 0u);
    EXPECT_EQ(exec_calls[1].substr(exec_calls[1].size() - 3), " 10");
    EXPECT_EQ(exec_calls[2].rfind("describe " + stmt + " into desc", 0), 0u);
    EXPECT_EQ(exec_calls[3].rfind("deallocate desc", 0), 0u);
    EXPECT_EQ(tq_estimated_query_row_count(conn), 7);
    EXPECT_EQ(tq_estimated_query_cost(conn), 11);
    EXPECT_EQ(rt->current, "") << "dormant after tq_exec";

    // 2 -> 3: the cursor declared over the statement and opened.
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    EXPECT_EQ(query_state(), 3);
    const std::string curs = conn->q->curs_name;
    EXPECT_TRUE(located(curs + " 0") && located(stmt + " 1") && located(curs + " 256"));
    EXPECT_EQ(calls(), (calls_t{"declare " + curs + " for " + stmt, "open " + curs}));

    long err = 9;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_FALSE(located(curs + " 256")) << "the cursor's block is looked up once, at the open";
    EXPECT_EQ(calls(), (calls_t{"fetch " + curs + " 1"}));
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(row, 0, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 1);
    ASSERT_NE(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(tq_value(row, 1, &v, &len), 1) << "NULL";
    // 3 -> 5 at the end of the rows; the cursor stays open.
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(query_state(), 5);
    calls();
    // 5 -> 4: the cursor closed and freed, then its statement; result 3 with the rows.
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    EXPECT_EQ(query_state(), 4);
    EXPECT_EQ(tq_result_row_count(conn), 2);
    // The order matters: the cursor is declared over the statement, so it is closed and freed
    // before the statement's own name goes.
    EXPECT_EQ(calls(), (calls_t{"close " + curs, "free " + curs, "free " + stmt}));
    // 4 -> 4: no more results, and no runtime call.
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(calls(), calls_t{});
    EXPECT_EQ(tq_command_is_finished(conn), 1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(DkwQueries, StatementsWithoutRows)
{
    struct case_ {
        const char *what;
        int32_t type;
        int32_t rows;
        int32_t kind;
        const char *name;
    };
    const case_ cases[] = {
        {"insert", 6, 1, TQ_RESULT_DML, "insert"},
        {"update", 4, 3, TQ_RESULT_DML, "update"},
        {"create table", 14, 0, TQ_RESULT_DDL, "create"},
        {"a type the table does not know", 64, 0, TQ_RESULT_DDL, "unknown"},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        rt->describe_type = c.type;
        // The insert is described with a column although it returns no rows; as an insert it is
        // still executed, whereas a described column on type 64 is refused with -7436 in the
        // failure test.
        rt->columns = c.type == 6 ? std::vector<rt_double_column>{{6, 4, "id"}} : std::vector<rt_double_column>{};
        rt->exec_rows = c.rows;
        rt->exec_serial = 41;
        rt->serial8 = 4100;
        ASSERT_EQ(tq_exec(conn, c.what, 0), 0);
        const std::string stmt = conn->q->stmt_name;
        calls();
        // 2 -> 4: executed with the statement located by name.
        EXPECT_EQ(tq_get_result(conn), c.kind);
        EXPECT_TRUE(located(stmt + " 257"));
        // The expected calls are built per case: an insert also reads the eight-byte serial, and
        // it does so between the execute and the freeing of the statement.
        calls_t want{"execute " + stmt};
        if (c.type == 6)
            want.push_back("serial8");
        want.push_back("free " + stmt);
        EXPECT_EQ(calls(), want);
        EXPECT_EQ(query_state(), 4);
        EXPECT_EQ(tq_result_row_count(conn), c.rows);
        EXPECT_STREQ(tq_result_command_name(conn), c.name);
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    }
    long serial = 0;
    ASSERT_EQ(tq_last_serial(conn, &serial), 0);
    EXPECT_EQ(serial, 41);
    // Read after three further statements, none of which made a serial8 call, so the 4100 of the
    // insert has been kept since then.
    vlm_int8_t s8{};
    ASSERT_EQ(tq_last_serial8(conn, &s8), 0);
    EXPECT_EQ(s8.data[0], 4100u);
}

TEST_F(DkwQueries, FailuresLeaveTheQueryFinished)
{
    // A failing prepare: state 4, the error to the callbacks, the next result 0.
    rt->prep_result = -201;
    EXPECT_EQ(tq_exec(conn, "selec", 0), -1);
    EXPECT_EQ(query_state(), 4);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen()[0].type, TQ_EVENT_SERVER_ERROR);
    EXPECT_EQ(seen()[0].code, -201);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    rt->prep_result = 0;

    // A failing execute: -1, finished, the statement freed.
    rt->describe_type = 4;
    rt->columns = {};
    rt->exec_result = -255;
    ASSERT_EQ(tq_exec(conn, "update t set a = 1", 0), 0);
    const std::string stmt = conn->q->stmt_name;
    calls();
    EXPECT_EQ(tq_get_result(conn), -1);
    EXPECT_EQ(calls(), (calls_t{"execute " + stmt, "free " + stmt}));
    EXPECT_EQ(query_state(), 4);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    rt->exec_result = 0;

    // Described columns of a statement that returns no rows: -7436, the state stays 2.
    rt->describe_type = 64;
    rt->columns = {{2, 4, "x"}};
    seen().clear();
    ASSERT_EQ(tq_exec(conn, "pragma things", 0), 0);
    EXPECT_EQ(tq_get_result(conn), -1);
    EXPECT_EQ(last_code(), -7436);
    EXPECT_EQ(seen().back().level, TQ_LIB_USAGE);
    // Unlike the failures above, this one leaves a query that is not finished, so the tq_exec of
    // the next step meets a query in state 2 and still has to return 0.
    EXPECT_EQ(query_state(), 2);

    // A failing fetch: null with the error -1, state 5.
    select_columns();
    // Fetches count from 0 here: with 1 the first row comes and the second fetch fails, so the
    // test sees a good row before the error.
    rt->fetch_error_at = 1;
    ASSERT_EQ(tq_exec(conn, "select a, b from t", TQ_CTL_BINARY), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long err = 0;
    ASSERT_NE(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(err, -1);
    EXPECT_EQ(query_state(), 5);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
}

// A connection holds one query, so tq_exec first takes the results the caller left. For open rows
// this means closing and freeing cursor and statement; for a prepared UPDATE it means running it,
// so the statement is executed even though the caller did not ask for its result.
TEST_F(DkwQueries, TheNextExecDrainsPendingResults)
{
    select_columns();
    ASSERT_EQ(tq_exec(conn, "select a, b from t", TQ_CTL_BINARY), 0);
    const std::string first = conn->q->stmt_name;
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    const std::string curs = conn->q->curs_name;
    long err = 0;
    ASSERT_NE(tq_next_row(conn, &err), nullptr);
    calls();
    // Rows still pending: the result taken, which closes the cursor, then the new text
    // prepared.
    ASSERT_EQ(tq_exec(conn, "select a, b from u", TQ_CTL_BINARY), 0);
    const calls_t c = calls();
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c[0], "close " + curs);
    EXPECT_EQ(c[1], "free " + curs);
    EXPECT_EQ(c[2], "free " + first);
    EXPECT_EQ(c[3].rfind("prepare stmt", 0), 0u);
    EXPECT_EQ(query_state(), 2);

    // A pending statement without rows is executed by the drain.
    rt->describe_type = 4;
    rt->columns = {};
    ASSERT_EQ(tq_exec(conn, "update t set a = 2", 0), 0);
    const std::string upd = conn->q->stmt_name;
    calls();
    ASSERT_EQ(tq_exec(conn, "update t set a = 3", 0), 0);
    const calls_t d = calls();
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[0], "execute " + upd);
}

// The timeout function asks for the interrupt on its first interval.
struct timeout_note {
    tq_connection *conn;
    int calls = 0;
};

void interrupt_on_timeout(void *data)
{
    auto *n = static_cast<timeout_note *>(data);
    // The count is tested before it is raised, so the interrupt is sent on the first interval only
    // and later ones just count. It runs inside the runtime call that is waiting, on the query
    // being executed.
    if (n->calls++ == 0)
        tq_query_interrupt(n->conn, 0);
}

TEST_F(DkwQueries, TheTimeoutBracketAndAnInterruptedCall)
{
    timeout_note note{conn};
    ASSERT_EQ(tq_timeout_query_callback(conn, &interrupt_on_timeout, 250, &note), 0);
    rt->describe_type = 4;
    rt->columns = {};
    // With waits at 3 the callback could run again; the single call counted below shows that the
    // interrupt ended the wait at the first interval.
    rt->waits = 3;
    ASSERT_EQ(tq_exec(conn, "update t set a = velm_sleep(1000)", 0), 0);
    const std::string stmt = conn->q->stmt_name;
    const calls_t prep = calls();
    ASSERT_GE(prep.size(), 3u);
    EXPECT_EQ(prep[0], "break callback 250");
    EXPECT_EQ(prep[2], "break callback -1") << "the prepare alone is bracketed";
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_INTERRUPTED);
    EXPECT_EQ(note.calls, 1) << "the interval passed once before the interrupt";
    // The whole bracket in order: the callback is set, the statement starts, the interval passes
    // and the callback's interrupt goes through sqldone and sqlbreak, then the callback is
    // removed. The statement is freed outside the bracket.
    EXPECT_EQ(calls(), (calls_t{"break callback 250", "execute " + stmt, "sqldone", "sqlbreak", "break callback -1",
                                "free " + stmt}));
    EXPECT_EQ(query_state(), 4);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);

    // Nothing to interrupt in state 4.
    EXPECT_EQ(tq_query_interrupt(conn, 0), 0);
    EXPECT_EQ(calls(), calls_t{});
    // Removed: no bracket.
    ASSERT_EQ(tq_timeout_query_callback(conn, nullptr, -1, nullptr), 0);
    ASSERT_EQ(tq_exec(conn, "update t set a = 1", 0), 0);
    const calls_t plain = calls();
    EXPECT_EQ(std::count_if(plain.begin(), plain.end(), [](const std::string &c) { return c.rfind("break", 0) == 0; }),
              0);
}

TEST_F(DkwQueries, TimeoutSettingsAreChecked)
{
    auto fn = &interrupt_on_timeout;
    int data = 0;
    // An error of 0 marks settings that are accepted and must raise no event; a null text leaves
    // the message unchecked. A timeout of -1 means removal and goes only with a null function and
    // null data, while an interval such as 100 needs a function.
    struct case_ {
        const char *what;
        long timeout;
        void (*func)(void *);
        void *data;
        int32_t result;
        long error;
        const char *text;
    };
    const case_ cases[] = {
        {"-1 with a function", -1, fn, nullptr, -1, -7401, "timeout_callback is not NULL"},
        {"-1 with data", -1, nullptr, &data, -1, -7401, "timeout_callback_data is not NULL"},
        {"below -1", -2, fn, nullptr, -1, -7400, nullptr},
        {"no function", 100, nullptr, nullptr, -1, -7400, "timeout_callback is NULL"},
        {"set", 100, fn, &data, 0, 0, nullptr},
        {"removed", -1, nullptr, nullptr, 0, 0, nullptr},
    };
    for (const case_ &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(tq_timeout_query_callback(conn, c.func, c.timeout, c.data), c.result);
        if (c.error == 0) {
            EXPECT_TRUE(seen().empty());
            continue;
        }
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen().back().code, c.error);
        EXPECT_EQ(seen().back().level, TQ_LIB_USAGE);
        if (c.text != nullptr) {
            EXPECT_NE(seen().back().text.find(c.text), std::string::npos) << seen().back().text;
        }
    }
    // Holds because the last case removes the callback that the case before it set; a case added
    // after it must leave the callback removed as well.
    EXPECT_EQ(conn->timeout_flag, 0);
}

TEST_F(DkwQueries, TheDescribeStepDoublesItsDescriptorAndFallsBackToAnSqlda)
{
    // 25 columns: 10 entries, then 20, then 40.
    rt->describe_type = 0;
    rt->columns.clear();
    // 25 is more than 20, so the doubling has to happen twice: 10 and 20 entries are too few and
    // 40 are enough.
    for (int i = 0; i < 25; ++i)
        rt->columns.push_back({2, 4, "c" + std::to_string(i)});
    sqlda *da = nullptr;
    otherdesc *extras = nullptr;
    // vlm_midescribe works on a statement name that is already prepared, so s1 is made directly
    // through the runtime table, outside the connection's query.
    ASSERT_NE(dkw_rt.sqli_prep(1, "s1", "select", nullptr, nullptr, -1, 0, 0), nullptr);
    calls();
    EXPECT_EQ(vlm_midescribe("s1", &da, &extras), 0);
    const calls_t c = calls();
    // Nine calls are three rounds of allocate, describe and deallocate. The allocations are
    // entries 0, 3 and 6 and the deallocations 2, 5 and 8, so a descriptor that is too small is
    // released before a larger one is made.
    ASSERT_EQ(c.size(), 9u);
    EXPECT_EQ(c[0].substr(c[0].size() - 3), " 10");
    EXPECT_EQ(c[2].rfind("deallocate desc", 0), 0u);
    EXPECT_EQ(c[3].substr(c[3].size() - 3), " 20");
    EXPECT_EQ(c[6].substr(c[6].size() - 3), " 40");
    EXPECT_EQ(c[8].rfind("deallocate desc", 0), 0u) << "released on the path that ends with a result";
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->sqld, 25);
    EXPECT_STREQ(da->sqlvar[24].sqlname, "c24") << "trailing blanks gone";
    ASSERT_NE(extras, nullptr);
    EXPECT_EQ(extras[0].nullable, 1);
    // The caller owns both results, and they are released differently: the description with
    // vlm_freeda, the extras with free.
    vlm_freeda(da);
    std::free(extras);

    // Character columns: scale 0 and the length as precision.
    rt->columns = {{0, 20, "name"}, {5, (10 << 8) | 2, "amount"}};
    ASSERT_EQ(vlm_midescribe("s1", &da, &extras), 0);
    EXPECT_EQ(extras[0].precision, 20);
    EXPECT_EQ(extras[0].scale, 0);
    // A decimal's length packs precision and scale: (10 << 8) | 2 is 2562, with 10 in the high
    // byte and 2 in the low byte.
    EXPECT_EQ(extras[1].precision, 10);
    EXPECT_EQ(extras[1].scale, 2);
    vlm_freeda(da);
    std::free(extras);

    // -486: described into an sqlda of the runtime's; no extras.
    rt->describe_named_refused = true;
    rt->columns = {{2, 4, "a"}};
    calls();
    EXPECT_EQ(vlm_midescribe("s1", &da, &extras), 0);
    EXPECT_EQ(extras, nullptr);
    ASSERT_NE(da, nullptr);
    EXPECT_STREQ(da->sqlvar[0].sqlname, "a");
    EXPECT_NE(da->sqlvar[0].sqlname, rt->columns[0].name.data()) << "a copy of the library's";
    const calls_t f = calls();
    // Allocate, the refused describe, deallocate and then the describe into an sqlda. The
    // descriptor goes back before the fallback starts.
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[2].rfind("deallocate", 0), 0u);
    EXPECT_EQ(f[3], "describe s1 sqlda");
    vlm_freeda(da);
}

TEST_F(DkwQueries, BadArgumentsAndAConnectionNotConnected)
{
    EXPECT_EQ(tq_exec(conn, nullptr, 0), -1);
    EXPECT_EQ(last_code(), -7520);
    EXPECT_EQ(tq_exec(nullptr, "select 1", 0), -1);
    EXPECT_EQ(tq_result_row_count(nullptr), -1);
    EXPECT_EQ(tq_command_is_finished(nullptr), -1);
    EXPECT_EQ(tq_binary_query(nullptr), -1);
    char ref[16] = {'k'};
    EXPECT_EQ(tq_result_reference(conn, ref), -1);
    EXPECT_EQ(ref[0], 'k');
    seen().clear();
    EXPECT_EQ(tq_current_command_name(conn), nullptr);
    EXPECT_EQ(last_code(), -7568);
    EXPECT_EQ(seen().back().level, TQ_LIB_NOIMP);
    // A connection whose runtime connection went: -7470 at level 6 for each call.
    conn->conn_flags &= ~DKW_CONN_CONNECTED;
    // The unary plus turns each lambda into a plain function pointer; without it the four would be
    // different types and could not stand in one braced list.
    for (auto call : {+[](tq_connection *c) { return tq_exec(c, "select 1", 0); },
                      +[](tq_connection *c) { return tq_get_result(c); },
                      +[](tq_connection *c) { return tq_query_finish(c); },
                      +[](tq_connection *c) { return tq_query_interrupt(c, 0); }}) {
        seen().clear();
        EXPECT_EQ(call(conn), -1);
        EXPECT_EQ(last_code(), -7470);
        EXPECT_EQ(seen().back().level, TQ_LIB_USAGE);
    }
    // The flag is put back so that the close in TearDown finds a connected session again.
    conn->conn_flags |= DKW_CONN_CONNECTED;
    // No current query: tq_get_row_desc_without_row says so.
    tq_query *q = conn->q;
    conn->q = nullptr;
    EXPECT_EQ(tq_get_row_desc_without_row(conn), nullptr);
    EXPECT_EQ(last_code(), -7426);
    EXPECT_EQ(tq_estimated_query_cost(conn), -1);
    // Without a query the cost is -1 but the row count is 0; a row count of -1 is what a null
    // connection gives.
    EXPECT_EQ(tq_result_row_count(conn), 0);
    conn->q = q;
}

TEST_F(DkwQueries, RowValuesAndTheirColumns)
{
    select_columns();
    rt->describe_named_refused = true;   // described into an sqlda: no scale/precision records
    ASSERT_EQ(tq_exec(conn, "select a, b from t", TQ_CTL_BINARY), 0);
    tq_row_desc *rd = tq_get_row_desc_without_row(conn);
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(tq_column_count(rd), 2);
    EXPECT_EQ(tq_column_nullable(rd, 0), 1) << "without records every column is nullable";
    EXPECT_EQ(tq_column_nullable(rd, 1), 1);
    // The result has columns 0 and 1, so 2 is the first number out of range. The descriptor's
    // functions answer with -1 or null, while tq_value below also raises -7401.
    EXPECT_EQ(tq_column_nullable(rd, 2), -1);
    EXPECT_EQ(tq_column_name(rd, -1), nullptr);
    EXPECT_EQ(tq_column_id(rd, "b"), 1);
    EXPECT_EQ(tq_column_id(rd, "B"), -1) << "names match exactly";
    EXPECT_EQ(tq_column_id(rd, nullptr), -1);
    ASSERT_NE(tq_column_type_id(rd, 0), nullptr);
    EXPECT_EQ(tq_column_type_id(rd, 0)->tid, 2);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(tq_value_length(row, 0), 4);
    // A column number equal to the count: -1 and -7401 at level 6.
    seen().clear();
    void *v = nullptr;
    long len = 0;
    EXPECT_EQ(tq_value(row, 2, &v, &len), -1);
    EXPECT_EQ(last_code(), -7401);
    EXPECT_EQ(seen().back().level, TQ_LIB_USAGE);
    EXPECT_EQ(tq_value(row, -1, &v, &len), -1);
    EXPECT_EQ(tq_value_length(row, 2), -1);
    EXPECT_EQ(tq_value_by_name(row, "zz", &v, &len), -1);
    // A CHAR column in binary mode: a varying-length value, measured within its buffer.
    ASSERT_EQ(tq_value(row, 1, &v, &len), 0);
    EXPECT_EQ(static_cast<TQ_LVARCHAR *>(v)->magic, DKW_LVARCHAR | DKW_ALIVE);
    EXPECT_STREQ(tq_get_vardata(static_cast<TQ_LVARCHAR *>(v)), "x");
    EXPECT_EQ(len, 1);
    // Bad rows.
    EXPECT_EQ(tq_value(nullptr, 0, &v, &len), -1);
    EXPECT_EQ(tq_row_free(nullptr), -1);
    EXPECT_EQ(tq_get_row_desc(nullptr), nullptr);
    EXPECT_EQ(tq_query_finish(conn), 0);
}

TEST_F(DkwQueries, RowsMadeFromValuesAndPackedIntoARowValue)
{
    select_columns();
    ASSERT_EQ(tq_exec(conn, "select a, b from t", TQ_CTL_BINARY), 0);
    tq_row_desc *rd = tq_get_row_desc_without_row(conn);
    ASSERT_NE(rd, nullptr);
    TQ_LVARCHAR *text = tq_string_to_lvarchar("abc");
    // The integer travels in the pointer itself, widened through intptr_t, and the character value
    // as a pointer to a TQ_LVARCHAR. The row gets its own copy, so text stays the caller's and is
    // freed at the end.
    void *values[2] = {reinterpret_cast<void *>(static_cast<intptr_t>(17)), text};
    char no_nulls[2] = {0, 0};
    tq_row *row = tq_row_create(conn, rd, values, no_nulls);
    ASSERT_NE(row, nullptr);
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(row, 0, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 17) << "a type passed by value is given as the value";
    ASSERT_EQ(tq_value(row, 1, &v, &len), 0);
    EXPECT_STREQ(tq_get_vardata(static_cast<TQ_LVARCHAR *>(v)), "abc");
    EXPECT_NE(v, text) << "the bytes are copied into the row's own value";
    // A null flag: kind 1 for that column.
    char nulls[2] = {0, 1};
    tq_row *with_null = tq_row_create(conn, rd, values, nulls);
    ASSERT_NE(with_null, nullptr);
    EXPECT_EQ(tq_value(with_null, 1, &v, &len), 1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(len, 0);
    // A value that must be a varying-length value and is not: no row.
    void *bad[2] = {values[0], &len};
    // &len is a real address but points to a long without the marker that a TQ_LVARCHAR carries in
    // magic, and tq_row_create answers with null.
    EXPECT_EQ(tq_row_create(conn, rd, bad, no_nulls), nullptr);

    // Packed: the client-side update with two literal entries per field, the last ending
    // the list, and the field names.
    vlm_collection_t value{};
    vlm_pack_row(&value, row);
    ASSERT_FALSE(rt->stmts.empty());
    EXPECT_EQ(rt->stmts.back().text, "update table(?)");
    EXPECT_EQ(rt->stmts.back().values.size(), 3u) << "the row value and the two fields";
    // The pairs are type and length. 2, 4 is column a and 0, 5 is column b; the entry after a is
    // -4, -4, and 0, 0 after b ends the list.
    EXPECT_EQ(rt->literals, (std::vector<std::pair<int16_t, int16_t>>{{2, 4}, {-4, -4}, {0, 5}, {0, 0}}));
    EXPECT_EQ(rt->literal_names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(rt->stmt_kind, 33);

    EXPECT_EQ(tq_row_free(row), 0);
    EXPECT_EQ(tq_row_free(with_null), 0);
    tq_var_free(text);
    // Row descriptors are not made or freed by callers.
    seen().clear();
    tq_typeid id{22, 0};
    EXPECT_EQ(tq_row_desc_create(&id), nullptr);
    EXPECT_EQ(last_code(), -7568);
    EXPECT_EQ(tq_row_desc_free(rd), -1);
    EXPECT_EQ(last_code(), -7568);
    EXPECT_EQ(seen().back().level, TQ_LIB_NOIMP);
    EXPECT_EQ(seen().back().conn, conn) << "with the descriptor's connection";
    EXPECT_EQ(tq_column_count(rd), 2) << "nothing freed";
    EXPECT_EQ(tq_query_finish(conn), 0);
}

TEST_F(DkwQueries, TheCommandTable)
{
    struct case_ {
        int32_t type;
        const char *name;
        int32_t kind;
    };
    // Kind 3 takes in the statements on data and transactions and execute function, kind 4 the
    // definitions and permissions. A number the table does not have, such as 1 or 64, is named
    // unknown and falls under kind 4, the same as create.
    const case_ cases[] = {
        {0, "select", 3},       {2, "select", 3},   {6, "insert", 3},         {33, "update", 3},
        {32, "delete", 3},      {26, "recover", 3}, {34, "begin work", 3},    {35, "commit work", 3},
        {36, "rollback work", 3}, {56, "execute function", 3}, {14, "create", 4}, {101, "create", 4},
        {15, "drop", 4},        {102, "drop", 4},   {18, "grant", 4},         {19, "revoke", 4},
        {21, "rename", 4},      {29, "alter", 4},   {100, "alter", 4},        {1, "unknown", 4},
        {64, "unknown", 4},
    };
    for (const case_ &c : cases) {
        int32_t kind = -1;
        EXPECT_STREQ(vlm_lookup_command_type(c.type, &kind), c.name) << c.type;
        EXPECT_EQ(kind, c.kind) << c.type;
    }
    // The kind is optional: with a null pointer only the name is given.
    EXPECT_STREQ(vlm_lookup_command_type(6, nullptr), "insert");
}

TEST_F(DkwQueries, TrailingBlanksGoWholeCharactersStay)
{
    struct case_ {
        const char *in;
        const char *out;
    };
    // Only blanks at the end go: the one inside 'a b ' stays, and a text of blanks alone becomes
    // an empty string, not null. A null input gives null.
    for (const case_ &c : {case_{"name   ", "name"}, case_{"a b ", "a b"}, case_{"", ""}, case_{"   ", ""},
                           case_{"plain", "plain"}}) {
        char *t = vlm_trimdup(c.in);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, c.out) << '"' << c.in << '"';
        std::free(t);
    }
    EXPECT_EQ(vlm_trimdup(nullptr), nullptr);
}

} // namespace
