// Prepared statements over the runtime as a program loads it, against the stand-in server:
// names, parameter descriptions, executes and cursors with values by type names and by the
// description in text and binary form, cursor clauses with WHERE CURRENT OF, fetch requests
// with limits, a scroll cursor in every orientation, a hold cursor across COMMIT, INTO TEMP,
// result types, and a collection value as a parameter.
#include "dkw_standin_fixture.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace {

using dkw_e2e::standin_event;

constexpr char ps_user[] = "petra";
constexpr char ps_password[] = "pw-of-petra";

// This reference is bound to the vector that standin_seen() returns, so ps_seen.clear() empties
// that list itself and not a copy. The tests clear it right before a call whose events they check,
// so that front() and back() belong to that call.
std::vector<standin_event> &ps_seen = dkw_e2e::standin_seen();

// A test here starts with a connected conn, an empty event list and a table "five" holding ids 1
// to 5, names n1 to n5 and amounts 1.25 to 5.25. The helpers work on the current request of conn,
// so they have to be called at the right point of the result sequence.
class DkwPreparedStandin : public dkw_e2e::connected_fixture {
protected:
    void SetUp() override
    {
        // A fatal assertion inside connect() leaves only connect() itself. The macro makes such a
        // failure end SetUp too, so the table is not created over a missing connection.
        ASSERT_NO_FATAL_FAILURE(connect("e2eprep", ps_user, ps_password));
        ASSERT_EQ(run("create table five (id integer, name varchar(20), amount decimal(10,2))"), TQ_RESULT_DDL)
            << events();
        for (int i = 1; i <= 5; ++i) {
            // For i = 3 this builds "insert into five values (3, 'n3', 3.25)". The expected lists
            // in the tests are worked out from these rows.
            const std::string sql = "insert into five values (" + std::to_string(i) + ", 'n" + std::to_string(i) +
                                    "', " + std::to_string(i) + ".25)";
            ASSERT_EQ(run(sql.c_str()), TQ_RESULT_DML) << events();
        }
        ps_seen.clear();
    }
    // With no event the answer is 0. An expectation of a negative code then fails as a plain
    // mismatch, where back() on an empty vector would be undefined behaviour.
    long last_code() const { return ps_seen.empty() ? 0 : ps_seen.back().code; }
    int32_t last_level() const { return ps_seen.empty() ? 0 : ps_seen.back().level; }
    // The first column of a row: a binary INTEGER, or the text of a text-mode one.
    static long first_id(tq_row *row, bool binary)
    {
        void *v = nullptr;
        long len = 0;
        // A column that does not come back with 0 yields -1000. No expected list holds that value,
        // so the failure shows up in the comparison of the ids. A collection column, for instance,
        // returns another code and cannot be read with this helper.
        if (tq_value(row, 0, &v, &len) != 0)
            return -1000;
        // The flag has to match the mode the request was executed or opened with. In binary mode
        // the value points to an int32_t, in text mode to characters whose number is in len, and
        // reading one as the other gives a wrong number.
        if (binary)
            return *static_cast<int32_t *>(v);
        return std::stol(std::string(static_cast<char *>(v), static_cast<size_t>(len)));
    }
    // The rows of the current request (after its result 1): their first columns, then the
    // out error of the null that ended them in *end_error.
    std::vector<long> rows_of_request(bool binary, long *end_error = nullptr)
    {
        std::vector<long> ids;
        long err = 0;
        // The null row that ends the loop has two meanings, told apart by err: 0 after the last
        // row, and -1 when fetching failed, as HoldCursorAcrossCommit expects for its plain
        // cursor. The result that follows the rows (TQ_RESULT_DML) is left for the caller to read.
        while (tq_row *row = tq_next_row(conn, &err))
            ids.push_back(first_id(row, binary));
        if (end_error != nullptr)
            *end_error = err;
        return ids;
    }
    // The ids of the table in order, through tq_exec.
    std::vector<long> table_ids(const char *sql)
    {
        std::vector<long> ids;
        // If the query cannot run or gives no rows, the answer is {-1}. That differs from an empty
        // list, which means that the query ran and found nothing.
        if (tq_exec(conn, sql, TQ_CTL_BINARY) != 0 || tq_get_result(conn) != TQ_RESULT_ROWS)
            return {-1};
        ids = rows_of_request(true);
        // The caller gets no chance to read the remaining results of this query, so they are
        // finished here and conn is free for the next request.
        tq_query_finish(conn);
        return ids;
    }

};

TEST_F(DkwPreparedStandin, StatementsAndTheirErrors)
{
    // The cases run in this order on one connection and one table, and later ones see the changes
    // of earlier ones: the UPDATE renames rows 4 and 5 to 'big', and the null VARCHAR case leaves
    // a row with id 9. The lambdas return void, as the ASSERT macros need, and a failed ASSERT
    // leaves just its own case.
    const struct {
        const char *what;
        std::function<void()> check;
    } cases[] = {
        {"a duplicate statement name, and two without names",
         [&] {
             tq_statement *a = tq_prepare(conn, "select id from five", "sel");
             ASSERT_NE(a, nullptr) << events();
             // A name that is in use is refused by the library with a null statement. The first
             // statement stays usable: its command name is read below and it is dropped normally.
             EXPECT_EQ(tq_prepare(conn, "select name from five", "sel"), nullptr);
             EXPECT_EQ(last_code(), -7439);
             EXPECT_EQ(last_level(), TQ_LIB_BADARG);
             tq_statement *b = tq_prepare(conn, "select id from five", nullptr);
             tq_statement *c = tq_prepare(conn, "select id from five", nullptr);
             ASSERT_NE(b, nullptr);
             ASSERT_NE(c, nullptr);
             EXPECT_NE(b, c);
             EXPECT_STREQ(tq_statement_command_name(a), "select");
             EXPECT_EQ(tq_drop_prepared_statement(c), 0);
             EXPECT_EQ(tq_drop_prepared_statement(b), 0);
             EXPECT_EQ(tq_drop_prepared_statement(a), 0);
             // The name is free again.
             tq_statement *again = tq_prepare(conn, "select id from five", "sel");
             EXPECT_NE(again, nullptr);
             EXPECT_EQ(tq_drop_prepared_statement(again), 0);
             EXPECT_EQ(tq_prepare(conn, nullptr, nullptr), nullptr);
             EXPECT_EQ(last_code(), -7520);
             // Unlike the null text before it, this text gets as far as the server. The last event
             // is therefore a server error and not one of the library's own codes.
             EXPECT_EQ(tq_prepare(conn, "selec id frm five", nullptr), nullptr);
             EXPECT_EQ(ps_seen.back().type, TQ_EVENT_SERVER_ERROR);
         }},
        {"an INSERT describes its three parameters, a SELECT none",
         [&] {
             tq_statement *ins = tq_prepare(conn, "insert into five values (?, ?, ?)", nullptr);
             ASSERT_NE(ins, nullptr) << events();
             // The descriptions follow the columns of "five": integer, varchar(20), decimal(10,2).
             // Indexes count from 0, so index 2 is the decimal with precision 10 and scale 2, and
             // index 3 is the first one out of range.
             EXPECT_EQ(tq_parameter_count(ins), 3);
             EXPECT_STREQ(tq_parameter_type_name(ins, 0), "integer");
             EXPECT_STREQ(tq_parameter_type_name(ins, 1), "varchar");
             EXPECT_STREQ(tq_parameter_type_name(ins, 2), "decimal");
             EXPECT_EQ(tq_parameter_precision(ins, 2), 10);
             EXPECT_EQ(tq_parameter_scale(ins, 2), 2);
             // The older names of those two.
             EXPECT_EQ(tq_parameter_bound(ins, 2), 10);
             EXPECT_EQ(tq_parameter_parameter(ins, 2), 2);
             ASSERT_NE(tq_parameter_type_id(ins, 0), nullptr);
             EXPECT_EQ(tq_parameter_type_id(ins, 0)->tid, 2);
             EXPECT_EQ(tq_parameter_nullable(ins, 0), 1);
             EXPECT_EQ(tq_parameter_type_name(ins, 3), nullptr);
             EXPECT_EQ(last_code(), -7420);
             EXPECT_EQ(last_level(), TQ_LIB_USAGE);
             tq_statement *sel = tq_prepare(conn, "select id from five", nullptr);
             ASSERT_NE(sel, nullptr);
             EXPECT_EQ(tq_parameter_count(sel), 0);
             // The check before left -7420 in the list too. Without this clear, the next
             // expectation would pass on that old event even if the call reported nothing.
             ps_seen.clear();
             EXPECT_EQ(tq_parameter_type_name(sel, 0), nullptr);
             EXPECT_EQ(last_code(), -7420);
             // For the functions that return a number, an index out of range gives -1, where the
             // type name gives a null pointer.
             EXPECT_EQ(tq_parameter_scale(sel, -1), -1);
             EXPECT_EQ(tq_parameter_parameter(sel, -1), -1);
             tq_drop_prepared_statement(sel);
             tq_drop_prepared_statement(ins);
         }},
        {"an UPDATE with two values by type names: 0, then 3 and its row count",
         [&] {
             tq_statement *up = tq_prepare(conn, "update five set name = ? where id > ?", nullptr);
             ASSERT_NE(up, nullptr) << events();
             // In text mode the INTEGER is passed as characters too. With "3" the condition
             // becomes id > 3, which matches rows 4 and 5, hence the row count of 2 below.
             void *values[] = {const_cast<char *>("big"), const_cast<char *>("3")};
             long lengths[] = {0, 0};
             long nulls[] = {0, 0};
             char *types[] = {const_cast<char *>("varchar(20)"), const_cast<char *>("integer")};
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, 2, values, lengths, nulls, types, 0, nullptr), 0)
                 << events();
             EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
             EXPECT_EQ(tq_result_row_count(conn), 2);
             EXPECT_STREQ(tq_result_command_name(conn), "update");
             EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
             EXPECT_EQ(table_ids("select id from five where name = 'big' order by id"), (std::vector<long>{4, 5}));
             // Without types and without a parameter description nothing binds.
             ps_seen.clear();
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, 2, values, lengths, nulls, nullptr, 0, nullptr), -1);
             EXPECT_EQ(last_code(), -7420);
             tq_drop_prepared_statement(up);
         }},
        {"bad input arrays",
         [&] {
             tq_statement *up = tq_prepare(conn, "update five set name = ? where id = 1", nullptr);
             ASSERT_NE(up, nullptr);
             void *values[] = {const_cast<char *>("x")};
             long lengths[] = {0};
             long bad_length[] = {-1};
             long nulls[] = {0};
             char *types[] = {const_cast<char *>("varchar(20)")};
             char *result_types[] = {const_cast<char *>("integer")};
             ps_seen.clear();
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, -1, values, lengths, nulls, types, 0, nullptr), -1);
             // A negative count reports two events, the specific -7400 first and -7420 after it.
             // The size is asserted first because both elements are indexed. last_code() would
             // show just the second one.
             ASSERT_GE(ps_seen.size(), 2u);
             EXPECT_EQ(ps_seen[0].code, -7400);
             EXPECT_EQ(ps_seen[1].code, -7420);
             ps_seen.clear();
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, 1, values, bad_length, nulls, types, 0, nullptr), -1);
             ASSERT_FALSE(ps_seen.empty());
             EXPECT_EQ(ps_seen[0].code, -7400);
             ps_seen.clear();
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, 1, nullptr, lengths, nulls, types, 0, nullptr), -1);
             EXPECT_EQ(ps_seen[0].code, -7520);
             ps_seen.clear();
             // The number of result types and their array have to agree. An array with a count of
             // 0 and a count of 1 without an array are both refused with -7423, before the
             // question whether the count fits the statement arises.
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, 1, values, lengths, nulls, types, 0, result_types), -1);
             EXPECT_EQ(last_code(), -7423);
             EXPECT_EQ(tq_exec_prepared_statement(up, 0, 0, 1, values, lengths, nulls, types, 1, nullptr), -1);
             EXPECT_EQ(last_code(), -7423);
             tq_drop_prepared_statement(up);
         }},
        {"a null VARCHAR pointer: -7520 without its null flag, a NULL with it",
         [&] {
             tq_statement *ins = tq_prepare(conn, "insert into five values (?, ?, ?)", nullptr);
             ASSERT_NE(ins, nullptr);
             void *values[] = {const_cast<char *>("9"), nullptr, const_cast<char *>("1.5")};
             long lengths[] = {0, 0, 0};
             long nulls[] = {0, 0, 0};
             ps_seen.clear();
             // No type names are passed here. An INSERT describes its parameters, so the types
             // come from that description, which the UPDATE in the case above could not offer.
             EXPECT_EQ(tq_exec_prepared_statement(ins, 0, 0, 3, values, lengths, nulls, nullptr, 0, nullptr), -1);
             ASSERT_FALSE(ps_seen.empty());
             EXPECT_EQ(ps_seen[0].code, -7520);
             EXPECT_EQ(ps_seen[0].level, TQ_LIB_BADARG);
             // The null flag decides, not the pointer: the same null pointer that was refused a
             // moment ago is now stored as NULL. The other two values are unchanged, so the flag
             // is the single difference between the two executes.
             nulls[1] = 1;
             EXPECT_EQ(tq_exec_prepared_statement(ins, 0, 0, 3, values, lengths, nulls, nullptr, 0, nullptr), 0)
                 << events();
             EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
             EXPECT_EQ(tq_result_row_count(conn), 1);
             EXPECT_EQ(table_ids("select id from five where name is null"), (std::vector<long>{9}));
             tq_drop_prepared_statement(ins);
         }},
        {"an execute the server refuses: -1 with its error, then 0",
         [&] {
             ASSERT_EQ(run("create table strict_t (a integer not null)"), TQ_RESULT_DDL) << events();
             tq_statement *up = tq_prepare(conn, "insert into strict_t values (?)", nullptr);
             ASSERT_NE(up, nullptr);
             void *values[] = {nullptr};
             long lengths[] = {0};
             long nulls[] = {1};
             char *types[] = {const_cast<char *>("integer")};
             // The execute itself succeeds, although the NULL breaks the column's NOT NULL. The
             // statement runs in tq_get_result, so the refusal appears there as -1, and one more
             // call gives TQ_RESULT_END, after which the connection can go on.
             ASSERT_EQ(tq_exec_prepared_statement(up, 0, 0, 1, values, lengths, nulls, types, 0, nullptr), 0);
             ps_seen.clear();
             EXPECT_EQ(tq_get_result(conn), -1);
             ASSERT_FALSE(ps_seen.empty());
             EXPECT_EQ(ps_seen.front().type, TQ_EVENT_SERVER_ERROR) << events();
             EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
             tq_drop_prepared_statement(up);
         }},
        {"an open cursor is not opened again until it is closed",
         [&] {
             tq_statement *sel = tq_prepare(conn, "select id from five order by id", nullptr);
             ASSERT_NE(sel, nullptr);
             ASSERT_EQ(tq_open_prepared_statement(sel, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, "c_one", 0,
                                                  nullptr),
                       0)
                 << events();
             tq_statement *other = tq_prepare(conn, "select id from five", nullptr);
             ASSERT_NE(other, nullptr);
             ps_seen.clear();
             // Two different conflicts are checked here. Another statement may not take the cursor
             // name "c_one" while it is in use (-7439, the code of a duplicate statement name),
             // and a statement whose own cursor is open may not be opened again even without a
             // name (-7563).
             EXPECT_EQ(tq_open_prepared_statement(other, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, "c_one", 0,
                                                  nullptr),
                       -1);
             EXPECT_EQ(last_code(), -7439);
             EXPECT_EQ(tq_open_prepared_statement(sel, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                  nullptr),
                       -1);
             EXPECT_EQ(last_code(), -7563);
             EXPECT_EQ(last_level(), TQ_LIB_BADARG);
             EXPECT_EQ(tq_close_statement(sel), 0);
             EXPECT_EQ(tq_open_prepared_statement(sel, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                                  nullptr),
                       0)
                 << events();
             ASSERT_EQ(tq_fetch_statement(sel, TQ_CURSOR_NEXT, 0, 1), 0);
             ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
             EXPECT_EQ(rows_of_request(false), (std::vector<long>{1}));
             tq_drop_prepared_statement(other);
             tq_drop_prepared_statement(sel);
         }},
        {"fetch requests of two rows on five, then the rest, and a limit below 0",
         [&] {
             // The condition id <= 5 keeps out the row with id 9 that an earlier case inserted.
             // Without it, the third request below would return {5, 9} instead of {5}.
             tq_statement *sel = tq_prepare(conn, "select id from five where id <= 5 order by id", nullptr);
             ASSERT_NE(sel, nullptr);
             ASSERT_EQ(tq_open_prepared_statement(sel, TQ_CTL_BINARY, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, 0, nullptr),
                       0)
                 << events();
             ps_seen.clear();
             // The refused fetch does not move the cursor: the first request of the loop below
             // still starts at row 1.
             EXPECT_EQ(tq_fetch_statement(sel, TQ_CURSOR_NEXT, 0, -1), -1);
             EXPECT_EQ(last_code(), -7420);
             EXPECT_EQ(last_level(), TQ_LIB_BADARG);
             // Five rows in requests of two give 2, 2, 1 and 0 rows. The request past the end is
             // not an error: it still gives TQ_RESULT_ROWS, then no row, then a row count of 0.
             const std::vector<std::vector<long>> requests = {{1, 2}, {3, 4}, {5}, {}};
             for (const auto &expected : requests) {
                 ASSERT_EQ(tq_fetch_statement(sel, TQ_CURSOR_NEXT, 0, 2), 0);
                 ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
                 long end = -5;
                 EXPECT_EQ(rows_of_request(true, &end), expected);
                 EXPECT_EQ(end, 0);
                 EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
                 // The row count belongs to this fetch request alone and does not add up over the
                 // cursor, so it is 2, 2, 1 and 0 in turn.
                 EXPECT_EQ(tq_result_row_count(conn), static_cast<long>(expected.size()));
                 EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
             }
             EXPECT_EQ(tq_close_statement(sel), 0);
             EXPECT_EQ(tq_drop_prepared_statement(sel), 0);
         }},
        {"result types of the wrong count",
         [&] {
             tq_statement *sel = tq_prepare(conn, "select id, name from five", nullptr);
             ASSERT_NE(sel, nullptr);
             char *result_types[] = {const_cast<char *>("char(10)")};
             ps_seen.clear();
             // The query has two columns but one result type is given. The count and the array
             // agree with each other, so this is -7420 and not the -7423 of a missing or
             // unexpected array.
             EXPECT_EQ(tq_exec_prepared_statement(sel, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 1, result_types),
                       -1);
             EXPECT_EQ(last_code(), -7420);
             tq_drop_prepared_statement(sel);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ps_seen.clear();
        c.check();
        // A case may stop with results unread, either through a failed ASSERT or because it reads
        // just the rows, as the open cursor case does. Finishing the query here gives the next
        // case a connection without a pending request.
        tq_query_finish(conn);
    }
}

TEST_F(DkwPreparedStandin, ValuesByTypeNamesAndByTheDescriptionInTextAndBinary)
{
    // One prepared INSERT is executed three times, with its values passed in a different way each
    // time. The rows get the ids 10, 11 and 12, so the SELECT at the end can pick them out with id
    // >= 10 and show that all three ways store the same kind of row.
    tq_statement *ins = tq_prepare(conn, "insert into five values (?, ?, ?)", nullptr);
    ASSERT_NE(ins, nullptr) << events();
    // Text: every value its text, the types from the description.
    {
        void *values[] = {const_cast<char *>("10"), const_cast<char *>("text"), const_cast<char *>("10.50")};
        long lengths[] = {0, 0, 0};
        long nulls[] = {0, 0, 0};
        ASSERT_EQ(tq_exec_prepared_statement(ins, 0, 0, 3, values, lengths, nulls, nullptr, 0, nullptr), 0)
            << events();
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
    }
    // Binary by pointer, the types by name.
    {
        int32_t id = 11;
        TQ_LVARCHAR *name = tq_string_to_lvarchar("binary");
        dec_t *amount = tq_string_to_decimal("11.75");
        // In binary mode the slots point to the C form of each type: an int32_t, a TQ_LVARCHAR and
        // a dec_t. The type names have to describe exactly these forms, in the same order.
        void *values[] = {&id, name, amount};
        long lengths[] = {0, 0, 0};
        long nulls[] = {0, 0, 0};
        char *types[] = {const_cast<char *>("integer"), const_cast<char *>("varchar(20)"),
                         const_cast<char *>("decimal(10,2)")};
        // The binary flag stands in the third argument, which is for the input values. The second
        // one is for the rows that come back, as the binary SELECTs in this file show, and stays 0
        // for an INSERT.
        ASSERT_EQ(tq_exec_prepared_statement(ins, 0, TQ_CTL_BINARY, 3, values, lengths, nulls, types, 0, nullptr), 0)
            << events();
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
        // The values are released after tq_get_result, because that is where the statement runs.
        // The two kinds have their own functions: tq_var_free for the TQ_LVARCHAR and tq_free for
        // the decimal.
        tq_var_free(name);
        tq_free(amount);
    }
    // Binary with the INTEGER passed as the value itself.
    {
        TQ_LVARCHAR *name = tq_string_to_lvarchar("byvalue");
        dec_t *amount = tq_string_to_decimal("12");
        // With TQ_CTL_BYVALUE the slot holds the number 12 itself and not an address. It is
        // widened to intptr_t first so that the cast to a pointer keeps the value. The varchar and
        // the decimal are still passed as pointers under the same flag.
        void *values[] = {reinterpret_cast<void *>(static_cast<intptr_t>(12)), name, amount};
        long lengths[] = {0, 0, 0};
        long nulls[] = {0, 0, 0};
        ASSERT_EQ(tq_exec_prepared_statement(ins, 0, TQ_CTL_BINARY | TQ_CTL_BYVALUE, 3, values, lengths, nulls,
                                             nullptr, 0, nullptr),
                  0)
            << events();
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
        tq_var_free(name);
        tq_free(amount);
    }
    EXPECT_EQ(tq_drop_prepared_statement(ins), 0);
    // A SELECT with a parameter, as a cursor in text mode.
    tq_statement *sel = tq_prepare(conn, "select id, name, amount from five where id >= ? order by id", nullptr);
    ASSERT_NE(sel, nullptr);
    void *values[] = {const_cast<char *>("10")};
    long lengths[] = {0};
    long nulls[] = {0};
    char *types[] = {const_cast<char *>("integer")};
    ASSERT_EQ(tq_exec_prepared_statement(sel, 0, 0, 1, values, lengths, nulls, types, 0, nullptr), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    std::vector<std::string> got;
    long err = 0;
    while (tq_row *row = tq_next_row(conn, &err)) {
        std::string line;
        for (long c = 0; c < 3; ++c) {
            void *v = nullptr;
            long len = 0;
            ASSERT_EQ(tq_value(row, c, &v, &len), 0);
            // The columns are joined with "|", so the first row becomes "10|text|10.50". The
            // amount given as "12" comes back as "12.00", because the column has a scale of 2.
            line += std::string(static_cast<char *>(v), static_cast<size_t>(len)) + (c < 2 ? "|" : "");
        }
        got.push_back(line);
    }
    EXPECT_EQ(err, 0);
    EXPECT_EQ(got, (std::vector<std::string>{"10|text|10.50", "11|binary|11.75", "12|byvalue|12.00"}));
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    EXPECT_EQ(tq_result_row_count(conn), 3);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(tq_drop_prepared_statement(sel), 0);
    EXPECT_FALSE(server_errors()) << events();
}

TEST_F(DkwPreparedStandin, ScrollCursorInEveryOrientation)
{
    tq_statement *sel = tq_prepare(conn, "select id from five order by id", nullptr);
    ASSERT_NE(sel, nullptr);
    ASSERT_EQ(tq_open_prepared_statement(sel, TQ_CTL_BINARY | TQ_CTL_SCROLL | TQ_CTL_READ_ONLY, 0, 0, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              0)
        << events();
    // One request after the other on the same cursor: where each starts follows from the
    // one before.
    const struct {
        const char *what;
        int32_t orientation;
        // The jump matters for ABSOLUTE, where it is a row number counted from 1, and for
        // RELATIVE, where it is a distance from the current row. From row 5, RELATIVE -3 lands on
        // row 2. The other orientations pass 0.
        long jump;
        // A limit of 0 means no limit: the request runs on to the end of the rows in its
        // direction. LAST and PRIOR run backwards after their first row, so LAST with no limit
        // gives 5, 4, 3, 2, 1.
        long limit;
        std::vector<long> rows;
    } requests[] = {
        {"LAST with a limit of 2: the last, then the one before it", TQ_CURSOR_LAST, 0, 2, {5, 4}},
        {"FIRST, then onwards", TQ_CURSOR_FIRST, 0, 3, {1, 2, 3}},
        {"NEXT", TQ_CURSOR_NEXT, 0, 1, {4}},
        {"PRIOR, then backwards", TQ_CURSOR_PRIOR, 0, 2, {3, 2}},
        {"ABSOLUTE 4, then onwards", TQ_CURSOR_ABSOLUTE, 4, 2, {4, 5}},
        {"RELATIVE -3", TQ_CURSOR_RELATIVE, -3, 1, {2}},
        {"CURRENT", TQ_CURSOR_CURRENT, 0, 1, {2}},
        {"RELATIVE 2, then onwards to the end", TQ_CURSOR_RELATIVE, 2, 0, {4, 5}},
        {"ABSOLUTE beyond the rows", TQ_CURSOR_ABSOLUTE, 9, 1, {}},
        {"LAST without a limit, backwards to the first", TQ_CURSOR_LAST, 0, 0, {5, 4, 3, 2, 1}},
    };
    // The entries cannot be reordered or left out on their own. NEXT gives 4 because FIRST stopped
    // at 3, and RELATIVE 2 gives 4 because CURRENT left the cursor on 2. That is why a failed
    // fetch ends the whole test.
    for (const auto &r : requests) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(tq_fetch_statement(sel, r.orientation, r.jump, r.limit), 0);
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
        long end = -5;
        EXPECT_EQ(rows_of_request(true, &end), r.rows) << events();
        EXPECT_EQ(end, 0);
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    }
    EXPECT_EQ(tq_drop_prepared_statement(sel), 0);
    EXPECT_FALSE(server_errors()) << events();
}

TEST_F(DkwPreparedStandin, CursorClausesAndWhereCurrentOf)
{
    // The text ends in a semicolon, and it is still opened below with a cursor clause, first for
    // update and then for read only. The one statement serves both opens, each under its own
    // cursor name.
    tq_statement *sel = tq_prepare(conn, "select id, name from five where id < ? order by id;", nullptr);
    ASSERT_NE(sel, nullptr);
    void *values[] = {const_cast<char *>("3")};
    long lengths[] = {0};
    long nulls[] = {0};
    char *types[] = {const_cast<char *>("integer")};
    // The default: for update, so the current row can be changed.
    ASSERT_EQ(tq_open_prepared_statement(sel, 0, 0, 1, values, lengths, nulls, types, "upd_c", 0, nullptr), 0)
        << events();
    // The limit of 1 leaves the cursor on row 1, although id < 3 also matches row 2. WHERE CURRENT
    // OF then changes exactly that row, which the row count of 1 and the id list confirm.
    ASSERT_EQ(tq_fetch_statement(sel, TQ_CURSOR_NEXT, 0, 1), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    EXPECT_EQ(rows_of_request(false), (std::vector<long>{1}));
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    EXPECT_EQ(run("update five set name = 'current' where current of upd_c"), TQ_RESULT_DML) << events();
    EXPECT_EQ(tq_result_row_count(conn), 1);
    // The cursor has to be closed before the statement can be opened again as "ro_c", since an
    // open statement is refused with -7563.
    EXPECT_EQ(tq_close_statement(sel), 0);
    EXPECT_EQ(table_ids("select id from five where name = 'current'"), (std::vector<long>{1}));
    // For read only: the server refuses to change through it.
    ASSERT_EQ(tq_open_prepared_statement(sel, TQ_CTL_READ_ONLY, 0, 1, values, lengths, nulls, types, "ro_c", 0,
                                         nullptr),
              0)
        << events();
    ASSERT_EQ(tq_fetch_statement(sel, TQ_CURSOR_NEXT, 0, 1), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    EXPECT_EQ(rows_of_request(false), (std::vector<long>{1}));
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    ps_seen.clear();
    EXPECT_EQ(run("delete from five where current of ro_c"), -1);
    ASSERT_FALSE(ps_seen.empty());
    // The first event is checked, not the last, so that the server's own error counts even if
    // further events follow it.
    EXPECT_EQ(ps_seen.front().code, -265) << events();
    EXPECT_EQ(tq_drop_prepared_statement(sel), 0);
    // A text with its clause already is opened as it is.
    tq_statement *own = tq_prepare(conn, "select id from five where id = 2 for update", nullptr);
    ASSERT_NE(own, nullptr);
    // No flags are given, as in the first open of this test, but here the clause comes from the
    // text. A second one added to it would leave "for update" twice in the statement.
    ASSERT_EQ(tq_open_prepared_statement(own, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, "own_c", 0, nullptr), 0)
        << events();
    ASSERT_EQ(tq_fetch_statement(own, TQ_CURSOR_NEXT, 0, 0), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    EXPECT_EQ(rows_of_request(false), (std::vector<long>{2}));
    EXPECT_EQ(tq_drop_prepared_statement(own), 0);
}

TEST_F(DkwPreparedStandin, HoldCursorAcrossCommit)
{
    tq_statement *hold = tq_prepare(conn, "select id from five order by id", nullptr);
    tq_statement *plain = tq_prepare(conn, "select id from five order by id", nullptr);
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(run("begin work"), TQ_RESULT_DML) << events();
    ASSERT_EQ(tq_open_prepared_statement(hold, TQ_CTL_BINARY | TQ_CTL_HOLD | TQ_CTL_READ_ONLY, 0, 0, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, 0, nullptr),
              0)
        << events();
    ASSERT_EQ(tq_open_prepared_statement(plain, TQ_CTL_BINARY | TQ_CTL_READ_ONLY, 0, 0, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, 0, nullptr),
              0)
        << events();
    // Both cursors are moved to row 1 inside the transaction. The same query and the same position
    // leave TQ_CTL_HOLD as the one difference between them when COMMIT comes.
    for (tq_statement *s : {hold, plain}) {
        ASSERT_EQ(tq_fetch_statement(s, TQ_CURSOR_NEXT, 0, 1), 0);
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
        EXPECT_EQ(rows_of_request(true), (std::vector<long>{1}));
    }
    ASSERT_EQ(run("commit work"), TQ_RESULT_DML) << events();
    ASSERT_EQ(tq_fetch_statement(hold, TQ_CURSOR_NEXT, 0, 2), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    EXPECT_EQ(rows_of_request(true), (std::vector<long>{2, 3})) << events();
    // This has to be checked before the fetch on the plain cursor, since that fetch is expected to
    // leave a server error in the events.
    EXPECT_FALSE(server_errors()) << events();
    // The plain cursor ended with the transaction.
    ASSERT_EQ(tq_fetch_statement(plain, TQ_CURSOR_NEXT, 0, 2), 0);
    // The lost cursor does not show at the fetch nor at the result, which is still TQ_RESULT_ROWS.
    // It shows when the first row is asked for: the row is null and the out error is -1. Code that
    // looks at the row alone would take this for an empty result.
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long end = 0;
    EXPECT_EQ(rows_of_request(true, &end), (std::vector<long>{}));
    EXPECT_EQ(end, -1);
    EXPECT_TRUE(server_errors());
    EXPECT_EQ(tq_drop_prepared_statement(plain), 0);
    EXPECT_EQ(tq_drop_prepared_statement(hold), 0);
}

TEST_F(DkwPreparedStandin, IntoTempAndResultTypes)
{
    tq_statement *temp = tq_prepare(conn, "select id, amount from five where id > 2 into temp later", nullptr);
    ASSERT_NE(temp, nullptr) << events();
    ASSERT_EQ(tq_exec_prepared_statement(temp, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0)
        << events();
    // A SELECT with INTO TEMP sends its rows to the table and not to the client, so its result is
    // TQ_RESULT_DML with no TQ_RESULT_ROWS before it.
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(table_ids("select id from later order by id"), (std::vector<long>{3, 4, 5}));
    EXPECT_EQ(tq_drop_prepared_statement(temp), 0);

    tq_statement *sel = tq_prepare(conn, "select id, amount, name from five where id <= 2 order by id", nullptr);
    ASSERT_NE(sel, nullptr);
    const struct {
        const char *what;
        int32_t control;
        // One type per column, or an empty list to execute without result types. The requested
        // type shapes the text: char(10) pads 1 to ten characters, char(4) turns n1 into "n1  ",
        // and integer cuts 2.25 to 2.
        std::vector<const char *> types;
        std::vector<std::string> rows;   // the columns' texts, "|" between them
        int32_t first_code;              // the first column's type in the statement's row descriptor
    } cases[] = {
        {"INTEGER as char(10) in text mode", 0, {"char(10)", "decimal(10,2)", "varchar(20)"},
         {"1         |1.25|n1", "2         |2.25|n2"}, 0},
        {"numbers as their text, in text mode", 0, {"float", "integer", "char(4)"}, {"1|1|n1  ", "2|2|n2  "}, 3},
        {"INTEGER as char(10) in binary mode", TQ_CTL_BINARY, {"char(10)", "decimal(10,2)", "varchar(20)"},
         {"1         |d|n1", "2         |d|n2"}, 0},
        {"without result types the described ones come back", 0, {}, {"1|1.25|n1", "2|2.25|n2"}, 2},
    };
    // A binary execute whose rows stop after the first: the next execute starts afresh.
    ASSERT_EQ(tq_exec_prepared_statement(sel, TQ_CTL_BINARY, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long first_err = 0;
    // The query gives two rows, and just the first is read. tq_get_result then moves on to the
    // next result without the second row having been fetched.
    ASSERT_NE(tq_next_row(conn, &first_err), nullptr);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char *> names;
        for (const char *t : c.types)
            names.push_back(const_cast<char *>(t));
        // With no types a null pointer is passed explicitly. An empty vector's data() may be
        // non-null, and an array with a count of 0 is refused with -7423. The last case also shows
        // that the types of the execute before it do not stick to the statement.
        ASSERT_EQ(tq_exec_prepared_statement(sel, c.control, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                             static_cast<int32_t>(names.size()),
                                             names.empty() ? nullptr : names.data()),
                  0)
            << events();
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
        tq_row_desc *rd = tq_get_statement_row_desc(sel);
        ASSERT_NE(rd, nullptr);
        EXPECT_EQ(tq_column_count(rd), 3);
        ASSERT_NE(tq_column_type_id(rd, 0), nullptr);
        // The mask keeps the low byte of the type id, so any higher bits do not disturb the
        // comparison. The descriptor is fetched anew for each case because the first column's type
        // changes with the requested result types.
        EXPECT_EQ(tq_column_type_id(rd, 0)->tid & 0xff, c.first_code);
        std::vector<std::string> got;
        long err = 0;
        while (tq_row *row = tq_next_row(conn, &err)) {
            std::string line;
            for (long col = 0; col < 3; ++col) {
                void *v = nullptr;
                long len = 0;
                ASSERT_EQ(tq_value(row, col, &v, &len), 0);
                // A binary decimal is not text, so the letter "d" stands in for it in the line.
                // The branch below can treat the other two columns as TQ_LVARCHAR because the
                // binary case asks for char(10) and varchar(20). A binary case with another type
                // there would need its own branch.
                if ((c.control & TQ_CTL_BINARY) != 0 && col == 1)
                    line += "d";
                else if ((c.control & TQ_CTL_BINARY) != 0)
                    line += std::string(tq_get_vardata(static_cast<TQ_LVARCHAR *>(v)),
                                        static_cast<size_t>(tq_get_varlen(static_cast<TQ_LVARCHAR *>(v))));
                else
                    line += std::string(static_cast<char *>(v), static_cast<size_t>(len));
                if (col < 2)
                    line += "|";
            }
            got.push_back(line);
        }
        EXPECT_EQ(err, 0) << events();
        EXPECT_EQ(got, c.rows) << events();
        EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
        tq_query_finish(conn);
    }
    EXPECT_EQ(tq_drop_prepared_statement(sel), 0);
}

TEST_F(DkwPreparedStandin, ACollectionInsertedThroughAPreparedInsertComesBackEqual)
{
    // The elements' NOT NULL does not reach the type rows of a collection the client makes,
    // so the column is declared without it.
    ASSERT_EQ(run("create table bags (id integer, s set(integer))"), TQ_RESULT_DDL) << events();
    tq_typeid *set_type = tq_typestring_to_id(conn, "set(integer)");
    ASSERT_NE(set_type, nullptr) << events();
    tq_collection *coll = tq_collection_create(conn, set_type);
    ASSERT_NE(coll, nullptr) << events();
    tq_coll_desc *cd = tq_collection_open(conn, coll);
    ASSERT_NE(cd, nullptr);
    // The elements are integers passed in the pointer itself, as with TQ_CTL_BYVALUE above, and
    // not addresses. They go in as 3, 1, 2 through the descriptor, which is closed before the
    // collection is used as a parameter.
    for (intptr_t v : {3, 1, 2})
        ASSERT_EQ(tq_collection_insert(conn, cd, reinterpret_cast<void *>(v), TQ_CURSOR_NEXT, 0), 0) << events();
    ASSERT_EQ(tq_collection_close(conn, cd), 0);
    tq_statement *ins = tq_prepare(conn, "insert into bags values (?, ?)", nullptr);
    ASSERT_NE(ins, nullptr) << events();
    int32_t id = 7;
    void *values[] = {&id, coll};
    long lengths[] = {0, 0};
    long nulls[] = {0, 0};
    char *types[] = {const_cast<char *>("integer"), const_cast<char *>("set(integer)")};
    ASSERT_EQ(tq_exec_prepared_statement(ins, 0, TQ_CTL_BINARY, 2, values, lengths, nulls, types, 0, nullptr), 0)
        << events();
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML) << events();
    EXPECT_EQ(tq_drop_prepared_statement(ins), 0);

    tq_statement *sel = tq_prepare(conn, "select s from bags where id = 7", nullptr);
    ASSERT_NE(sel, nullptr);
    ASSERT_EQ(tq_exec_prepared_statement(sel, TQ_CTL_BINARY, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0)
        << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    void *v = nullptr;
    long len = 0;
    // A collection column returns its own code, not 0, so the usual check for 0 would reject it.
    // The value is a tq_collection and has to be opened before its elements can be read.
    ASSERT_EQ(tq_value(row, 0, &v, &len), TQ_VALUE_COLLECTION) << events();
    tq_coll_desc *back = tq_collection_open(conn, static_cast<tq_collection *>(v));
    ASSERT_NE(back, nullptr);
    std::vector<long> elements;
    void *e = nullptr;
    long elen = 0;
    // The loop ends at the first code other than TQ_VALUE_NORMAL, which includes the end of the
    // elements. Each element again arrives in the pointer itself, so e is converted and not
    // dereferenced.
    while (tq_collection_fetch(conn, back, TQ_CURSOR_NEXT, 0, &e, &elen) == TQ_VALUE_NORMAL)
        elements.push_back(static_cast<long>(reinterpret_cast<intptr_t>(e)));
    tq_collection_close(conn, back);
    // A set has no order of its own, so the elements are sorted before they are compared with 1,
    // 2, 3.
    std::sort(elements.begin(), elements.end());
    EXPECT_EQ(elements, (std::vector<long>{1, 2, 3}));
    tq_query_finish(conn);
    EXPECT_EQ(tq_drop_prepared_statement(sel), 0);
    tq_collection_free(conn, coll);
    EXPECT_FALSE(server_errors()) << events();
}

TEST_F(DkwPreparedStandin, LongCallsInterruptedFromTheTimeoutCallback)
{
    tq_statement *slow_update = tq_prepare(conn, "update five set amount = velm_sleep(5000) where id = ?", nullptr);
    tq_statement *slow_cursor = tq_prepare(conn, "select velm_sleep(5000) from five", nullptr);
    ASSERT_NE(slow_update, nullptr) << events();
    ASSERT_NE(slow_cursor, nullptr) << events();
    void *values[] = {const_cast<char *>("1")};
    long lengths[] = {0};
    long nulls[] = {0};
    char *types[] = {const_cast<char *>("integer")};
    // The callback gets the address of this local object. It therefore has to stay alive for as
    // long as the callback is registered, and the callback is taken off again further down in this
    // test.
    dkw_e2e::interrupt_note note{conn, 0, -5};
    ASSERT_EQ(tq_timeout_query_callback(conn, &dkw_e2e::interrupt_from_timeout, 50, &note), 0);
    // The execution runs in tq_get_result.
    ASSERT_EQ(tq_exec_prepared_statement(slow_update, 0, 0, 1, values, lengths, nulls, types, 0, nullptr), 0)
        << events();
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_INTERRUPTED) << events();
    EXPECT_EQ(note.result, 0);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END) << "finished";
    // A scroll cursor steps its rows at the open.
    note = {conn, 0, -5};
    // Here the open itself returns TQ_RESULT_INTERRUPTED, which is neither 0 nor -1. A caller that
    // tests for -1 alone would go on with a cursor that is not open.
    EXPECT_EQ(tq_open_prepared_statement(slow_cursor, TQ_CTL_SCROLL | TQ_CTL_READ_ONLY, 0, 0, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, 0, nullptr),
              TQ_RESULT_INTERRUPTED)
        << events();
    EXPECT_EQ(note.result, 0);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    ASSERT_EQ(tq_timeout_query_callback(conn, nullptr, -1, nullptr), 0);
    // Both go on: the cursor's name was released with it.
    ps_seen.clear();
    // The execute returns without waiting for the sleep, since the statement would run in
    // tq_get_result. Dropping it before that call discards the pending execution, and the
    // connection takes the next prepare.
    ASSERT_EQ(tq_exec_prepared_statement(slow_update, 0, 0, 1, values, lengths, nulls, types, 0, nullptr), 0);
    EXPECT_EQ(tq_drop_prepared_statement(slow_update), 0);
    tq_statement *quick = tq_prepare(conn, "select id from five where id = 3", nullptr);
    ASSERT_NE(quick, nullptr);
    ASSERT_EQ(tq_open_prepared_statement(quick, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr), 0);
    ASSERT_EQ(tq_fetch_statement(quick, TQ_CURSOR_NEXT, 0, 0), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    EXPECT_EQ(rows_of_request(false), (std::vector<long>{3}));
    EXPECT_EQ(tq_drop_prepared_statement(slow_cursor), 0);
    EXPECT_EQ(tq_drop_prepared_statement(quick), 0);
    EXPECT_FALSE(server_errors()) << events();
}

TEST_F(DkwPreparedStandin, KeepCurrentAndAConnectionThatLostItsServer)
{
    tq_statement *sel = tq_prepare(conn, "select id from five where id <= 2", nullptr);
    ASSERT_NE(sel, nullptr);
    thread_ctx *t = vlm_get_thread();
    ASSERT_EQ(tq_exec_prepared_statement(sel, TQ_CTL_BINARY | TQ_CTL_KEEP_CURRENT, 0, 0, nullptr, nullptr, nullptr,
                                         nullptr, 0, nullptr),
              0);
    EXPECT_EQ(t->curr_conn_name, nullptr) << "dormant after the execute";
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    // With TQ_CTL_KEEP_CURRENT the connection becomes current again at tq_get_result and stays so
    // while rows are read. conn_var is compared as a pointer, so it has to be the very same string
    // object and not just an equal name.
    EXPECT_EQ(t->curr_conn_name, conn->conn_var);
    long err = 0;
    ASSERT_NE(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(t->curr_conn_name, conn->conn_var);
    EXPECT_EQ(tq_query_finish(conn), 0);
    vlm_make_connection_dormant(conn);
    // Without the connected bit every call that reaches the server is refused.
    conn->conn_flags &= ~DKW_CONN_CONNECTED;
    const struct {
        const char *what;
        std::function<bool()> call;
    } refused[] = {
        {"prepare", [&] { return tq_prepare(conn, "select 1", nullptr) == nullptr; }},
        {"execute",
         [&] {
             return tq_exec_prepared_statement(sel, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr) == -1;
         }},
        {"open",
         [&] {
             return tq_open_prepared_statement(sel, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                               nullptr) == -1;
         }},
        {"fetch", [&] { return tq_fetch_statement(sel, TQ_CURSOR_NEXT, 0, 0) == -1; }},
        {"close", [&] { return tq_close_statement(sel) == -1; }},
        {"drop", [&] { return tq_drop_prepared_statement(sel) == -1; }},
    };
    // The calls are refused before they change anything: sel survives the refused drop and is used
    // again after the loop. The clear in each round keeps a -7470 of the call before from
    // satisfying the check.
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        ps_seen.clear();
        EXPECT_TRUE(r.call());
        EXPECT_EQ(last_code(), -7470);
        EXPECT_EQ(last_level(), TQ_LIB_USAGE);
    }
    conn->conn_flags |= DKW_CONN_CONNECTED;
    // A statement missing from its connection's list is not freed.
    ASSERT_EQ(conn->stmt_list, sel);
    conn->stmt_list = sel->next;
    ps_seen.clear();
    EXPECT_EQ(tq_drop_prepared_statement(sel), -1);
    EXPECT_EQ(last_code(), -7402);
    EXPECT_EQ(last_level(), TQ_LIB_INTERR);
    // Because the failed drop did not free sel, its next pointer can still be written. It is
    // linked to the rest of the list first and then made the head, which restores the list as it
    // was.
    sel->next = conn->stmt_list;
    conn->stmt_list = sel;
    // tq_close frees what is left.
}

} // namespace
