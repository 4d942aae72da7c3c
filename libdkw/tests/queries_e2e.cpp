// Queries over the runtime as a program loads it, against the stand-in server at the two
// capability words (0xfebd of the current server, 0x143 of an older one): definitions,
// inserts with their serial values, a SELECT of every built-in type in binary and text
// mode, TEXT, BYTE, LVARCHAR, BOOLEAN, ROW and SET columns, a syntax error, a long call
// interrupted from the timeout callback, and the connection kept current by 0x8000.
#include "dkw_standin_fixture.h"

#include "locator.h"
#include "sqltypes.h"

#include <cstring>

namespace {

using dkw_e2e::standin_event;

constexpr char q_user[] = "quinn";
constexpr char q_password[] = "pw-of-quinn";

// A reference to the fixture's own list rather than a copy. The syntax error test reads entry 0
// without clearing the list first, so it counts on connecting having left no events behind.
std::vector<standin_event> &q_seen = dkw_e2e::standin_seen();

// One run of the suite: the name becomes the suffix of the test names, so it has to be unique and
// hold only letters, digits and underscores; the options go to connect, and extended decides
// whether the tests of opaque, row and collection types run.
struct server_kind {
    const char *name;
    std::vector<std::string> options;
    bool extended;   // the server has the extended types
};

// Each test runs once per server_kind on the connection that SetUp opens. A failed connect is a
// fatal failure in SetUp, and googletest then leaves out the test body, so the tests can use conn
// without checking it.
class DkwQueryStandin : public dkw_e2e::connected_fixture, public ::testing::WithParamInterface<server_kind> {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connect("e2equery", q_user, q_password, {}, GetParam().options));
    }
    // A value of column n as text (its kind first).
    static std::string text_of(tq_row *row, long n)
    {
        void *v = nullptr;
        long len = -1;
        const int32_t kind = tq_value(row, n, &v, &len);
        // A kind other than 0 (1 for NULL, others for a nested row or a collection, -1 for an
        // error) is returned as text such as "kind 1", because the value need not be characters
        // then.
        if (kind != 0)
            return "kind " + std::to_string(kind);
        return std::string(static_cast<const char *>(v), static_cast<size_t>(len));
    }
    // The text of a varying-length value that a binary-mode character column holds.
    static std::string var_text(tq_row *row, long n)
    {
        void *v = nullptr;
        long len = -1;
        EXPECT_EQ(tq_value(row, n, &v, &len), 0);
        auto *var = static_cast<TQ_LVARCHAR *>(v);
        return std::string(tq_get_vardata(var), static_cast<size_t>(tq_get_varlen(var)));
    }
};

// The tests address these columns by position, counting from 0: id is 0, c is 6, d is 8, ts is 11
// and n is 12. A column added or moved shifts the numbers in the binary SELECT and its count of
// 13.
const char create_all[] =
    "create table every (id serial, i integer, s smallint, b int8, f float, r smallfloat, c char(10), "
    "v varchar(40), d decimal(10,2), m money(8,2), dt date, ts datetime, n integer)";
// A 0 for the serial column asks the server for the next number, so the same text can be run twice
// and gives ids 1 and 2. 'abc' is shorter than its CHAR(10) so that the padding shows.
const char insert_one[] = "insert into every values (0, 42, -5, 1234567890123, 2.5, 1.25, 'abc', 'hello', 12.5, "
                          "3.25, '2026-12-28', '2026-12-28 07:15:30', null)";

TEST_P(DkwQueryStandin, DefinitionsInsertsAndSerials)
{
    EXPECT_EQ(run(create_all), TQ_RESULT_DDL) << events();
    EXPECT_STREQ(tq_result_command_name(conn), "create");
    EXPECT_EQ(run(insert_one), TQ_RESULT_DML) << events();
    EXPECT_EQ(tq_result_row_count(conn), 1);
    long serial = 0;
    ASSERT_EQ(tq_last_serial(conn, &serial), 0);
    EXPECT_EQ(serial, 1);
    EXPECT_EQ(run(insert_one), TQ_RESULT_DML);
    ASSERT_EQ(tq_last_serial(conn, &serial), 0);
    EXPECT_EQ(serial, 2);
    vlm_int8_t serial8{};
    EXPECT_EQ(tq_last_serial8(conn, &serial8), 0);
    EXPECT_EQ(run("update every set i = 7"), TQ_RESULT_DML);
    EXPECT_EQ(tq_result_row_count(conn), 2);
    EXPECT_STREQ(tq_result_command_name(conn), "update");
    EXPECT_FALSE(server_errors()) << events();
}

// Follows one binary query through its whole life: tq_exec prepares and describes, tq_get_result
// opens the rows, tq_next_row delivers them until null, and further results give the row count and
// then the end. The first row's values are read before the next fetch fills the row again.
TEST_P(DkwQueryStandin, SelectInBinaryMode)
{
    ASSERT_EQ(run(create_all), TQ_RESULT_DDL) << events();
    ASSERT_EQ(run(insert_one), TQ_RESULT_DML) << events();
    ASSERT_EQ(run(insert_one), TQ_RESULT_DML);
    ASSERT_EQ(tq_exec(conn, "select * from every order by id", TQ_CTL_BINARY), 0) << events();
    EXPECT_EQ(tq_binary_query(conn), 1);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    tq_row_desc *rd = tq_get_row_desc_without_row(conn);
    ASSERT_NE(rd, nullptr);
    EXPECT_EQ(tq_column_count(rd), 13);
    EXPECT_STREQ(tq_column_name(rd, 6), "c");
    EXPECT_EQ(tq_column_id(rd, "ts"), 11);
    EXPECT_EQ(tq_column_precision(rd, 8), 10);
    EXPECT_EQ(tq_column_scale(rd, 8), 2);
    long err = 5;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tq_get_row_desc(row), rd);
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(row, 0, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 1);
    ASSERT_EQ(tq_value(row, 1, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 42);
    EXPECT_EQ(len, 4);
    ASSERT_EQ(tq_value(row, 2, &v, &len), 0);
    EXPECT_EQ(*static_cast<int16_t *>(v), -5);
    ASSERT_EQ(tq_value(row, 4, &v, &len), 0);
    EXPECT_EQ(*static_cast<double *>(v), 2.5);
    ASSERT_EQ(tq_value(row, 5, &v, &len), 0);
    EXPECT_EQ(*static_cast<float *>(v), 1.25f);
    EXPECT_EQ(var_text(row, 6), "abc       ");
    EXPECT_EQ(var_text(row, 7), "hello");
    ASSERT_EQ(tq_value(row, 8, &v, &len), 0);
    // The text of the decimal is not padded to the column's scale: 12.5 here, where text mode
    // gives 12.50 for the same column. The string is a separate allocation that the caller gives
    // back with tq_free.
    char *dec = tq_decimal_to_string(static_cast<dec_t *>(v));
    ASSERT_NE(dec, nullptr);
    EXPECT_STREQ(dec, "12.5");
    tq_free(dec);
    ASSERT_EQ(tq_value(row, 9, &v, &len), 0);
    char *money = tq_decimal_to_string(static_cast<dec_t *>(v));
    ASSERT_NE(money, nullptr);
    EXPECT_STREQ(money, "3.25");
    tq_free(money);
    ASSERT_EQ(tq_value(row, 10, &v, &len), 0);
    char *date = tq_date_to_string(*static_cast<int32_t *>(v));
    ASSERT_NE(date, nullptr);
    tq_free(date);
    ASSERT_EQ(tq_value(row, 11, &v, &len), 0);
    char *ts = tq_datetime_to_string(static_cast<dtime_t *>(v));
    ASSERT_NE(ts, nullptr);
    EXPECT_STREQ(ts, "2026-12-28 07:15:30");
    tq_free(ts);
    // NULL: kind 1 with value and length 0.
    v = &len;
    // Both outputs hold something other than the expected null and 0 beforehand, so the checks
    // show that tq_value wrote them for a NULL column.
    len = 9;
    EXPECT_EQ(tq_value(row, 12, &v, &len), 1);
    EXPECT_EQ(v, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(tq_value_by_name(row, "i", &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 42);
    // The row object is the query's and is filled again.
    tq_row *second = tq_next_row(conn, &err);
    EXPECT_EQ(second, row);
    ASSERT_EQ(tq_value(second, 0, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 2);
    // Two rows were inserted, so the third fetch gives null; err at 0 tells this end from a failed
    // fetch, which also gives null but sets -1.
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(err, 0);
    // A row result is followed by a DML result that carries the number of rows fetched, here 2,
    // and then by the end, which a second call gives again.
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    EXPECT_EQ(tq_result_row_count(conn), 2);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(tq_command_is_finished(conn), 1);
    EXPECT_FALSE(server_errors()) << events();
}

TEST_P(DkwQueryStandin, ValuesByValueAndPlainCharacterBuffers)
{
    ASSERT_EQ(run(create_all), TQ_RESULT_DDL) << events();
    ASSERT_EQ(run(insert_one), TQ_RESULT_DML);
    // The flags change what tq_value hands out: BYVALUE puts the two integers in the pointer
    // itself but leaves the FLOAT behind a pointer, and PLAIN_CHARS gives character data without
    // the TQ_LVARCHAR around it.
    ASSERT_EQ(tq_exec(conn, "select i, s, f, v from every", TQ_CTL_BINARY | TQ_CTL_BYVALUE | TQ_CTL_PLAIN_CHARS), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(row, 0, &v, &len), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(v), 42) << "the integer itself";
    ASSERT_EQ(tq_value(row, 1, &v, &len), 0);
    // A SMALLINT of -5 has to be widened with its sign; zero-extended from 16 bits it would read
    // as 65531.
    EXPECT_EQ(reinterpret_cast<intptr_t>(v), -5) << "sign-extended";
    ASSERT_EQ(tq_value(row, 2, &v, &len), 0);
    EXPECT_EQ(*static_cast<double *>(v), 2.5) << "a FLOAT by pointer";
    ASSERT_EQ(tq_value(row, 3, &v, &len), 0);
    EXPECT_EQ(std::string(static_cast<char *>(v), static_cast<size_t>(len)), "hello") << "a plain buffer";
    // One row was fetched and the end of the rows was not reached. tq_query_finish ends the query
    // from there, so the next result is the end at once, without the DML result that a complete
    // fetch loop gets.
    EXPECT_EQ(tq_query_finish(conn), 0);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
}

TEST_P(DkwQueryStandin, SelectInTextMode)
{
    ASSERT_EQ(run(create_all), TQ_RESULT_DDL) << events();
    ASSERT_EQ(run(insert_one), TQ_RESULT_DML);
    ASSERT_EQ(tq_exec(conn, "select i, s, f, c, v, d, dt, ts, n from every", 0), 0) << events();
    EXPECT_EQ(tq_binary_query(conn), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    EXPECT_EQ(text_of(row, 0), "42");
    EXPECT_EQ(text_of(row, 1), "-5");
    EXPECT_EQ(text_of(row, 2).rfind("2.5", 0), 0u) << text_of(row, 2);
    EXPECT_EQ(text_of(row, 3), "abc       ");
    EXPECT_EQ(text_of(row, 4), "hello");
    EXPECT_EQ(text_of(row, 5), "12.50");
    EXPECT_EQ(text_of(row, 7), "2026-12-28 07:15:30");
    EXPECT_EQ(text_of(row, 8), "kind 1");
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    EXPECT_EQ(tq_result_row_count(conn), 1);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_FALSE(server_errors()) << events();
}

TEST_P(DkwQueryStandin, ASyntaxErrorReachesTheCallbacksAndLeavesNoResults)
{
    // The text is prepared inside tq_exec, so a syntax error already fails this call instead of
    // the first tq_get_result.
    EXPECT_EQ(tq_exec(conn, "selec nonsense from", 0), -1);
    ASSERT_FALSE(q_seen.empty());
    EXPECT_EQ(q_seen[0].type, TQ_EVENT_SERVER_ERROR);
    EXPECT_EQ(q_seen[0].code, -201);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    EXPECT_EQ(tq_command_is_finished(conn), 1);
    // The connection goes on.
    EXPECT_EQ(run("create table after_error (a integer)"), TQ_RESULT_DDL);
}

TEST_P(DkwQueryStandin, ALongCallInterruptedFromTheTimeoutCallback)
{
    ASSERT_EQ(run("create table sleepy (a integer)"), TQ_RESULT_DDL);
    // The UPDATE calls velm_sleep for a row it changes, so without this row there would be nothing
    // long enough to interrupt.
    ASSERT_EQ(run("insert into sleepy values (1)"), TQ_RESULT_DML);
    // The result starts at -5 so that the 0 checked later has to come from the interrupt call made
    // in the callback. The note lives in this function, so the callback is removed further down,
    // before the note is gone.
    dkw_e2e::interrupt_note note{conn, 0, -5};
    ASSERT_EQ(tq_timeout_query_callback(conn, &dkw_e2e::interrupt_from_timeout, 50, &note), 0);
    ASSERT_EQ(tq_exec(conn, "update sleepy set a = velm_sleep(5000)", TQ_CTL_BINARY), 0) << events();
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_INTERRUPTED) << events();
    EXPECT_GE(note.calls, 1);
    EXPECT_EQ(note.result, 0);
    EXPECT_EQ(tq_command_is_finished(conn), 1) << "state 4";
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_END);
    ASSERT_EQ(tq_timeout_query_callback(conn, nullptr, -1, nullptr), 0);
    // The connection goes on.
    EXPECT_EQ(run("create table after_break (a integer)"), TQ_RESULT_DDL) << events();
}

TEST_P(DkwQueryStandin, KeepCurrentLeavesTheConnectionCurrent)
{
    ASSERT_EQ(run("create table kept (a integer)"), TQ_RESULT_DDL);
    ASSERT_EQ(run("insert into kept values (1)"), TQ_RESULT_DML);
    thread_ctx *t = vlm_get_thread();
    ASSERT_EQ(tq_exec(conn, "select a from kept", TQ_CTL_BINARY | TQ_CTL_KEEP_CURRENT), 0);
    // The flag does not reach tq_exec itself, which leaves the connection dormant; it takes effect
    // from the tq_get_result that opens the rows.
    EXPECT_EQ(t->curr_conn_name, nullptr) << "dormant after tq_exec";
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    EXPECT_EQ(t->curr_conn_name, conn->conn_var);
    long err = 0;
    ASSERT_NE(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(t->curr_conn_name, conn->conn_var);
    EXPECT_EQ(tq_query_finish(conn), 0);
    ASSERT_EQ(tq_exec(conn, "select a from kept", TQ_CTL_BINARY), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    ASSERT_NE(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(t->curr_conn_name, nullptr) << "dormant between calls";
}

// A fetch reuses its row object as long as the caller has not taken a hold on it. Rows 1 and 2
// therefore share one object, and once vlm_copy_row holds row 2, the fetch of row 3 has to use
// another.
TEST_P(DkwQueryStandin, AFetchLoopMakesNoRowWhileTheCallerHoldsNoneAndNeverOverwritesOneItHolds)
{
    ASSERT_EQ(run("create table loop_rows (a integer, t varchar(10))"), TQ_RESULT_DDL);
    for (const char *sql : {"insert into loop_rows values (1, 'one')", "insert into loop_rows values (2, 'two')",
                            "insert into loop_rows values (3, 'three')"})
        ASSERT_EQ(run(sql), TQ_RESULT_DML);
    ASSERT_EQ(tq_exec(conn, "select a, t from loop_rows order by a", TQ_CTL_BINARY), 0);
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS);
    long err = 0;
    tq_row *first = tq_next_row(conn, &err);
    ASSERT_NE(first, nullptr);
    tq_row *again = tq_next_row(conn, &err);
    EXPECT_EQ(again, first) << "the same object while the caller holds none";
    // The caller keeps the row: the next fetch fills a new one.
    tq_row *held = vlm_copy_row(again);
    tq_row *third = tq_next_row(conn, &err);
    ASSERT_NE(third, nullptr);
    EXPECT_NE(third, held);
    void *v = nullptr;
    long len = 0;
    ASSERT_EQ(tq_value(held, 0, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 2);
    EXPECT_EQ(var_text(held, 1), "two");
    ASSERT_EQ(tq_value(third, 0, &v, &len), 0);
    EXPECT_EQ(*static_cast<int32_t *>(v), 3);
    EXPECT_EQ(tq_row_free(held), 0);
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
}

// TEXT and BYTE values go in through the runtime's own statement call with locators.
TEST_P(DkwQueryStandin, TextByteLvarcharAndBoolean)
{
    if (!GetParam().extended)
        GTEST_SKIP() << "the older server has no opaque types";
    ASSERT_EQ(run("create table blobs (id integer, t text, b byte, l lvarchar(100), ok boolean)"), TQ_RESULT_DDL)
        << events();
    // sqli_stmt works on the thread's current connection, and this one is dormant between library
    // calls, so it is made current for the insert and dormant again afterwards.
    ASSERT_EQ(tq_make_current_conn(conn), 0);
    char text[] = "a text value";
    // The zero in the middle shows whether lengths are kept: data taken as a C string would stop
    // after two bytes instead of four.
    char bytes[] = {1, 2, 0, 4};
    loc_t tl{}, bl{};
    // Two locators over memory buffers: 12 characters of text without the terminator, with locator
    // type 12, and 4 bytes, with locator type 11. Buffer size and data size are equal, because the
    // buffers are full and only read from.
    for (auto [loc, data, size, type] : {std::tuple{&tl, text, 12, 12}, std::tuple{&bl, bytes, 4, 11}}) {
        loc->loc_loctype = VLM_LOC_MEMORY;
        loc->lc_union.lc_mem.lc_buffer = data;
        loc->lc_union.lc_mem.lc_bufsize = size;
        loc->loc_size = size;
        loc->loc_type = type;
    }
    sqlvar_struct in[2]{};
    in[0].sqltype = CLOCTYPE;
    in[0].sqldata = reinterpret_cast<char *>(&tl);
    in[1].sqltype = CLOCTYPE;
    in[1].sqldata = reinterpret_cast<char *>(&bl);
    const char *stmt[] = {"insert into blobs values (1, ?, ?, 'long text', 1)", nullptr};
    _vlm_statement r{0, -1};
    // The entry point is looked up by name and called through this type, so the parameter list has
    // to match the runtime's function exactly; the compiler cannot check it.
    auto sqli_stmt = fn<int32_t (*)(int32_t, _vlm_statement *, const char *const *, int32_t, sqlvar_struct *, value *,
                                    void *, void *, void *, void *, void *, int32_t)>("sqli_stmt");
    ASSERT_EQ(sqli_stmt(1, &r, stmt, 2, in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0), 0);
    tq_make_connection_dormant(conn);
    // The LVARCHAR alone, and before the BOOLEAN in one description.
    for (const char *sql : {"select t, b, ok from blobs", "select l from blobs", "select l, ok from blobs"}) {
        for (int32_t mode : {TQ_CTL_BINARY, 0}) {
            SCOPED_TRACE(std::string(sql) + " " + std::to_string(mode));
            // "select " is seven characters long, so index 7 is the first letter of the first
            // column: t for the first text, l for the other two.
            const bool lvarchar = sql[7] == 'l';
            const bool boolean_after = std::strstr(sql, "l, ok") != nullptr;
            ASSERT_EQ(tq_exec(conn, sql, mode), 0) << events();
            ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
            long err = 0;
            tq_row *row = tq_next_row(conn, &err);
            ASSERT_NE(row, nullptr) << events();
            void *v = nullptr;
            long len = 0;
            if (lvarchar) {
                // Binary mode gives the LVARCHAR as a TQ_LVARCHAR and text mode as plain
                // characters, so the helper that reads it has to follow the mode.
                EXPECT_EQ(mode == TQ_CTL_BINARY ? var_text(row, 0) : text_of(row, 0), "long text");
                if (boolean_after && mode != TQ_CTL_BINARY) {
                    EXPECT_EQ(text_of(row, 1), "1");
                } else if (boolean_after) {
                    ASSERT_EQ(tq_value(row, 1, &v, &len), 0);
                    ASSERT_GE(len, 1);
                    EXPECT_EQ(static_cast<char *>(v)[0], 1) << len;
                }
            } else {
                EXPECT_EQ(text_of(row, 0), "a text value");
                ASSERT_EQ(tq_value(row, 1, &v, &len), 0);
                ASSERT_EQ(len, 4);
                EXPECT_EQ(std::memcmp(v, bytes, 4), 0);
                if (mode == TQ_CTL_BINARY) {
                    // The BOOLEAN's bytes as the server's opaque type has them.
                    ASSERT_EQ(tq_value(row, 2, &v, &len), 0);
                    ASSERT_GE(len, 1);
                    EXPECT_EQ(static_cast<char *>(v)[0], 1) << len;
                } else {
                    EXPECT_EQ(text_of(row, 2), "1") << "the server's text of the BOOLEAN";
                }
            }
            EXPECT_EQ(tq_query_finish(conn), 0);
        }
    }
    EXPECT_FALSE(server_errors()) << events();
}

TEST_P(DkwQueryStandin, RowColumnsAsRows)
{
    if (!GetParam().extended)
        GTEST_SKIP() << "the older server has no row or collection types";
    ASSERT_EQ(run("create table complexes (id integer, r row(a integer, b char(10)), s set(integer not null))"),
              TQ_RESULT_DDL)
        << events();
    ASSERT_EQ(run("insert into complexes values (1, row(7, 'hi'), set{1, 2, 3})"), TQ_RESULT_DML) << events();
    ASSERT_EQ(tq_exec(conn, "select r from complexes", TQ_CTL_BINARY), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << events();
    void *v = nullptr;
    long len = 0;
    // The kind tells how to read v: for TQ_VALUE_ROW it points to another tq_row, which has its
    // own descriptor with the fields a and b.
    EXPECT_EQ(tq_value(row, 0, &v, &len), TQ_VALUE_ROW);
    ASSERT_NE(v, nullptr);
    tq_row_desc *nested = tq_get_row_desc(static_cast<tq_row *>(v));
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(tq_column_count(nested), 2);
    EXPECT_STREQ(tq_column_name(nested, 1), "b");
    // The row type was completed from the value's type rows: it is cached with its fields.
    tq_type_desc *rt = tq_column_typedesc(tq_get_row_desc_without_row(conn), 0);
    ASSERT_NE(rt, nullptr);
    EXPECT_EQ(rt->flags & DKW_TD_INCOMPLETE, 0u);
    // The same pointer: the cached type and the fetched value share one descriptor, so fields
    // learned from a value serve the query that follows.
    EXPECT_EQ(tq_get_row_desc_from_type_desc(rt), nested);
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(tq_get_result(conn), TQ_RESULT_DML);
    // The same column in text mode once the binary fetch has completed its row type: a row
    // again, of the cached type.
    ASSERT_EQ(tq_exec(conn, "select r from complexes", 0), 0) << events();
    ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
    row = tq_next_row(conn, &err);
    ASSERT_NE(row, nullptr) << err << events();
    v = nullptr;
    EXPECT_EQ(tq_value(row, 0, &v, &len), TQ_VALUE_ROW);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(tq_column_count(tq_get_row_desc(static_cast<tq_row *>(v))), 2);
    EXPECT_EQ(tq_next_row(conn, &err), nullptr);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(tq_query_finish(conn), 0);
    // The SET column: a collection handle in binary mode, the server's literal text in text mode.
    for (int32_t mode : {TQ_CTL_BINARY, 0}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(tq_exec(conn, "select s from complexes", mode), 0) << events();
        ASSERT_EQ(tq_get_result(conn), TQ_RESULT_ROWS) << events();
        row = tq_next_row(conn, &err);
        ASSERT_NE(row, nullptr) << err << events();
        if (mode == TQ_CTL_BINARY) {
            EXPECT_EQ(tq_value(row, 0, &v, &len), TQ_VALUE_COLLECTION) << events();
            EXPECT_NE(v, nullptr);
        } else {
            EXPECT_EQ(text_of(row, 0), "SET{1, 2, 3}");
        }
        EXPECT_EQ(tq_query_finish(conn), 0);
    }
}

// The name function gives the tests the suffixes current and older. The older server is started
// with version options and has extended set to false, so the two tests that check the flag are
// skipped for it.
INSTANTIATE_TEST_SUITE_P(Caps, DkwQueryStandin,
                         ::testing::Values(server_kind{"current", {}, true},
                                           server_kind{"older", {"--version-number", "0", "--version-text", "7.30"},
                                                       false}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
