// FETCH, SELECT ... INTO and a procedure's outputs against the stand-in server: every
// column type into the host types that take it, checked against the server's database
// file at the narrow and the object-relational profile; open-fetch-close with the OPEN in
// the first FETCH's batch and a CLOSE with nothing left to send; an auto-freed cursor
// forgotten after its last row; ten thousand rows under several fetch-buffer sizes and
// with OPTOFC=1 through an auto-freed cursor (these three also against an older server,
// internal version 0, "7.31"); rows the fault rules cut or lengthen, after which the next
// CONNECT works; and the names in the diagnostics of FETCHes on two connections.
#include <gtest/gtest.h>

#include "standin_dbfile.h"
#include "standin_fixture.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "decimal.h"
#include "int8.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqli_requests.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqltypes.h"
#include "vlmdate.h"

namespace {

using namespace standin_test;

// The second value is the direction: 1 takes the next row, and the 2 used further down is refused
// on a sequential cursor. The third switches on the NULL check, which the test of NULL indicators
// sets to 1 in a spec of its own.
_FetchSpec next_row{0, 1, 0};

// The server at internal version 311 and an older one (internal version 0, "7.31").
struct server_profile {
    const char *what;
    // Handed to the server as its command-line options when a round starts; an empty list leaves
    // it at its defaults.
    std::vector<std::string> options;
};
const server_profile server_profiles[] = {{"N 311", {}},
                                          {"N 0, 7.31", {"--version-number", "0", "--version-text", "7.31"}}};

// Builds one output item around storage the caller owns: the item keeps the two pointers, so data
// and ind must outlive every FETCH that uses it. A null ind means a host variable without
// indicator, which matters for NULL values and for cut text.
sqlvar_struct hv(int type, int32_t len, void *data, int16_t *ind)
{
    sqlvar_struct v{};
    v.sqltype = static_cast<int16_t>(type);
    v.sqllen = len;
    v.sqldata = static_cast<char *>(data);
    v.sqlind = ind;
    return v;
}

class FetchE2e : public fixture {
protected:
    // Starts a server and connects to database e2e as connection c1. The ASSERT leaves just this
    // helper when the connect fails; the calling test goes on and fails at its next statement.
    void open_db(const std::vector<std::string> &options = {}, const std::string &faults = {})
    {
        start(options, faults);
        ASSERT_EQ(open_named("e2e", "c1"), 0) << sqlcode();
    }
    void TearDown() override
    {
        // Connections are closed before the base class tears down what they run on, and just when
        // the runtime is attached.
        if (attached)
            close_all();
        fixture::TearDown();
    }
    // The file behind the database name e2e that open_db connects to, so the two names have to
    // change together. Tests read it to check fetched values, or create it themselves before the
    // first connect.
    std::filesystem::path db_path() const { return dir / "data" / "e2e.db"; }

};

// One host variable of the matrix: its type and length, the storage, the indicator, and
// the value as the database file writes it ("NULL" for an indicator of -1).
struct host {
    int type;
    int len;
    // Turns the raw bytes in data into text that same_value can compare; it is not called when the
    // indicator says NULL, as data then holds no value of this row.
    std::function<std::string(const char *)> text;
    // Aligned and sized for the largest item of the matrix, because the runtime writes decimals,
    // int8 values, doubles and up to 31 characters straight into it.
    alignas(16) char data[64] = {};
    int16_t ind = 0;
};

// Drops trailing blanks alone, since char hosts come back padded to their length while the
// database file holds the text as inserted. A value of nothing but blanks becomes the empty
// string.
std::string trimmed(std::string t)
{
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    return t;
}

// dectoasc pads with blanks and writes no terminating null. The buffer is therefore zeroed and its
// last byte held back, so the text ends even when all 39 characters are used, and the padding is
// trimmed afterwards.
std::string dec_text(const char *p)
{
    char buf[40] = {};
    dectoasc(reinterpret_cast<const dec_t *>(p), buf, sizeof buf - 1, -1);
    return trimmed(buf);
}

// rjulmdy yields month, day and year in that order; they are put back as year-month-day, the form
// in which the rows are inserted and the file returns them.
std::string date_text(const char *p)
{
    int32_t day = 0;
    std::memcpy(&day, p, sizeof day);
    int16_t mdy[3] = {};
    rjulmdy(day, mdy);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", mdy[2], mdy[0], mdy[1]);
    return buf;
}

// Copies the bytes out instead of casting the pointer, so neither alignment nor aliasing matters.
// For floating types to_string prints six decimals, so 0.25 gives "0.250000"; same_value is what
// makes that equal to the file's "0.25".
template <class T>
std::string num_text(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return std::to_string(v);
}

// Numbers are compared as numbers: the file keeps SQLite's own text of them.
bool same_value(const std::string &got, const std::string &want)
{
    // Equal text settles character values, dates and NULL before any number is parsed.
    if (got == want)
        return true;
    char *e1 = nullptr;
    char *e2 = nullptr;
    const double a = std::strtod(got.c_str(), &e1);
    const double b = std::strtod(want.c_str(), &e2);
    // Both texts must parse to their very end, so "2026-12-17", where strtod stops after 2026, is
    // never compared as a number. The checks for empty text are needed because strtod consumes
    // nothing of "" and returns 0, which would make it equal to "0". The tolerance is 1e-6 for
    // values up to 1 and relative above that: 2.5 may differ by 0.0000025.
    return *e1 == '\0' && *e2 == '\0' && !got.empty() && !want.empty() &&
           std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b));
}

const char matrix_table[] =
    "create table m (c char(10), n nchar(4), s smallint, i integer, f float, r smallfloat, "
    "d decimal(12,2), y money(8,2), dt date, v varchar(30), b int8)";
// An ordinary row, a row of nothing but NULLs, and one near the limits: text that fills char(10)
// and nchar(4) exactly, the largest INTEGER, a SMALLINT of -32767 (one lower is the NULL pattern),
// negative fractions and an empty varchar.
const char *const matrix_rows[] = {
    "insert into m values ('abc', 'xy', 7, -12345, 2.5, 0.25, 1234.56, 9.99, '2026-12-17', 'hello', 9000000000)",
    "insert into m values (null, null, null, null, null, null, null, null, null, null, null)",
    "insert into m values ('0123456789', 'wxyz', -32767, 2147483647, -1e10, -3.5, -0.01, 0, '1900-01-01', '', -5)",
};
// Columns are repeated so that one value lands in several host types. The 19 items stand in the
// order of matrix_hosts, and a change to one list needs the same change in the other. The order by
// rowid gives the server's cursor and the direct query of the file the same sequence of rows.
const char matrix_select[] = "select c, c, n, s, s, i, i, i, f, f, r, d, d, y, dt, v, v, b, b from m order by rowid";

// Returns the hosts in the order of the select list, with indicators at 0 and storage zeroed.
// Lengths of null-terminated hosts include the terminator, so CCHARTYPE 11 takes a whole char(10).
std::vector<host> matrix_hosts()
{
    auto str = [](const char *p) { return trimmed(p); };
    // A fixed char host has no terminating null, so exactly its 12 bytes are read; reading on to a
    // null would depend on what follows them.
    auto fix12 = [](const char *p) { return trimmed(std::string(p, 12)); };
    // Works as dec_text does: a zeroed buffer with one byte held back, then the padding trimmed.
    auto int8text = [](const char *p) {
        char buf[32] = {};
        vlm_int8toasc(reinterpret_cast<const vlm_int8_t *>(p), buf, sizeof buf - 1);
        return trimmed(buf);
    };
    return {
        {CCHARTYPE, 11, str},
        {CFIXCHARTYPE, 12, fix12},
        {CSTRINGTYPE, 5, str},
        {CSHORTTYPE, 2, num_text<int16_t>},
        {CCHARTYPE, 8, str},                  // SMALLINT as text, through a value
        {CINTTYPE, 4, num_text<int>},
        {CLONGTYPE, 8, num_text<long>},
        {CDOUBLETYPE, 8, num_text<double>},   // INTEGER into a double, through a value
        {CDOUBLETYPE, 8, num_text<double>},
        {CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text},
        {CFLOATTYPE, 4, num_text<float>},
        {CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text},
        {CDOUBLETYPE, 8, num_text<double>},
        {CMONEYTYPE, static_cast<int>(sizeof(dec_t)), dec_text},
        {CDATETYPE, 4, date_text},
        {CCHARTYPE, 31, str},
        {CVARCHARTYPE, 31, str},
        {CINT8TYPE, static_cast<int>(sizeof(vlm_int8_t)), int8text},
        {CLONGTYPE, 8, num_text<long>},       // INT8 beyond 32 bits into a 64-bit long
    };
}

TEST_F(FetchE2e, EveryPairingAgainstTheDatabaseFile)
{
    struct profile {
        const char *what;
        std::vector<std::string> options;
    } profiles[] = {
        {"narrow profile (6.00)", {"--version-number", "0", "--version-text", "6.00"}},
        {"object-relational profile (311)", {}},
    };
    for (const profile &p : profiles) {
        SCOPED_TRACE(p.what);
        open_db(p.options);
        ASSERT_EQ(run(matrix_table), 0) << sqlcode();
        for (const char *r : matrix_rows)
            ASSERT_EQ(run(r), 0) << sqlcode() << " " << r;
        // Opened after the inserts have gone through the server, giving a second view of the same
        // rows that does not pass through the client's conversions.
        db_file file(db_path());
        ASSERT_TRUE(file.ok());

        std::vector<host> hosts = matrix_hosts();
        std::vector<sqlvar_struct> items(hosts.size());
        // The items point into the elements of hosts, so that vector must not grow or be
        // reassigned while the cursor uses them.
        for (size_t i = 0; i < hosts.size(); ++i) {
            items[i].sqltype = static_cast<int16_t>(hosts[i].type);
            items[i].sqllen = hosts[i].len;
            items[i].sqldata = hosts[i].data;
            items[i].sqlind = &hosts[i].ind;
        }
        sqlda out{};
        out.sqld = static_cast<int16_t>(items.size());
        out.sqlvar = items.data();
        vlm_cursor_t *c = declare("mx", matrix_select);
        ASSERT_NE(c, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        // One pass for each row of matrix_rows. The hosts are not reset between passes: after the
        // row of NULLs has left every indicator at -1, the third row passes only if FETCH writes
        // the indicators again.
        for (int rowno = 0; rowno < 3; ++rowno) {
            SCOPED_TRACE("row " + std::to_string(rowno + 1));
            const int32_t rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row);
            ASSERT_TRUE(rc == 0) << rc << " " << fnsqlca()->sqlerrm;
            // The same select, narrowed to a single row of the file: for the third row this is
            // "limit 1 offset 2". Sharing the text keeps the columns and their order identical on
            // both sides.
            const std::vector<std::string> want =
                file.row(std::string(matrix_select) + " limit 1 offset " + std::to_string(rowno));
            // Checked before the loop below, which indexes want by the position of the host.
            ASSERT_EQ(want.size(), hosts.size());
            for (size_t i = 0; i < hosts.size(); ++i) {
                // Only -1 counts as NULL. A positive indicator would mean cut text, and the value
                // is then compared and fails on its own.
                const std::string got = hosts[i].ind == -1 ? "NULL" : hosts[i].text(hosts[i].data);
                EXPECT_TRUE(same_value(got, want[i])) << "item " << i << ": " << got << " against " << want[i];
            }
        }
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row), 100);
        EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
        // Ends this round's server, so that open_db can start one with the next profile's options
        // and create table m again.
        stop_round();
    }
}

TEST_F(FetchE2e, CutTextAndNullIndicators)
{
    open_db();
    ASSERT_EQ(run("create table t (c char(10), s smallint)"), 0) << sqlcode();
    ASSERT_EQ(run("insert into t values ('abc', null)"), 0) << sqlcode();
    vlm_cursor_t *c = declare("c1", "select c, c, s, s from t");
    ASSERT_NE(c, nullptr);
    char four[4];
    char fix[12];
    int16_t s1 = 5;
    int16_t s2 = 5;
    int16_t ind[3] = {0, 0, 0};
    sqlvar_struct items[4] = {};
    // Four bytes hold three characters and the terminator. The column is char(10), so the value
    // counts as cut even though 'abc' fits and just padding is lost.
    items[0] = hv(CCHARTYPE, 4, four, &ind[0]);
    items[1] = hv(CFIXCHARTYPE, 12, fix, nullptr);
    items[2] = hv(CSHORTTYPE, 2, &s1, &ind[2]);
    // A NULL with nowhere to report it. With the check off in next_row the first FETCH accepts it;
    // the second FETCH, with the check on, refuses it.
    items[3] = hv(CSHORTTYPE, 2, &s2, nullptr);
    sqlda out{};
    out.sqld = 4;
    out.sqlvar = items;
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row), 0) << sqlcode();
    EXPECT_STREQ(four, "abc");
    // The indicator of a cut value gives the length that would have been needed, here the 10 of
    // char(10) and not the 3 characters inserted.
    EXPECT_EQ(ind[0], 10) << "cut: the column's length";
    EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn1, 'W');
    EXPECT_EQ(std::string(fix, 12), "abc         ");
    EXPECT_EQ(ind[2], -1);
    EXPECT_EQ(sqli_curs_close(1, c), 0);
    // The same NULL without indicator under the NULL check.
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    // Differs from next_row in the last value alone, so the -467 comes from the NULL check and
    // from s2, the one NULL item without an indicator.
    _FetchSpec check{0, 1, 1};
    EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &check), -467);
    EXPECT_EQ(sqli_curs_free(1, c), 0);
}

TEST_F(FetchE2e, ExpressionsIntoTheHostTypesOfTheirDescriptions)
{
    open_db();
    ASSERT_EQ(run("create table t (i integer not null, d decimal(8,2), c char(4), v varchar(10))"), 0) << sqlcode();
    ASSERT_EQ(run("insert into t values (3, 12.5, 'ab', 'xyz')"), 0) << sqlcode();
    ASSERT_EQ(run("insert into t values (4, 1.5, 'cd', null)"), 0) << sqlcode();
    auto str = [](const char *p) { return trimmed(p); };
    using namespace vlm_sql;
    // One expression per row: how the server must describe it, the host to fetch it into, and the
    // value expected. The values follow from the two rows inserted above: count(v) is 1 as the
    // second v is NULL, sum(d) is 12.5 + 1.5 = 14, i * d is 3 * 12.5 = 37.5, and the cast of 12.5
    // to integer drops the fraction.
    struct row {
        const char *text;
        int described;   // the SQL type the client reads in the description
        // False for the bare column i alone, which is declared not null. Anything computed is
        // described as nullable, even i + 1 over that same column.
        bool nullable;
        int type, len;   // the host variable
        std::function<std::string(const char *)> read;
        // Compared through same_value, so "7" matches both a decimal's text and a double printed
        // as "7.000000".
        const char *value;
    } rows[] = {
        {"select count(*) from t", SQLINT, true, CINTTYPE, 4, num_text<int>, "2"},
        {"select count(v) from t", SQLINT, true, CLONGTYPE, 8, num_text<long>, "1"},
        {"select sum(i) from t", SQLDECIMAL, true, CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text, "7"},
        {"select sum(d) from t", SQLDECIMAL, true, CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text, "14"},
        {"select avg(d) from t", SQLDECIMAL, true, CDOUBLETYPE, 8, num_text<double>, "7"},
        {"select min(c) from t", SQLCHAR, true, CCHARTYPE, 5, str, "ab"},
        {"select max(d) from t", SQLDECIMAL, true, CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text, "12.5"},
        {"select i from t where i = 3", SQLINT, false, CINTTYPE, 4, num_text<int>, "3"},
        {"select i + 1 from t where i = 3", SQLINT, true, CINTTYPE, 4, num_text<int>, "4"},
        {"select i * d from t where i = 3", SQLDECIMAL, true, CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text,
         "37.5"},
        {"select i + 0.5e0 from t where i = 3", SQLFLOAT, true, CDOUBLETYPE, 8, num_text<double>, "3.5"},
        {"select c || v from t where i = 3", SQLVARCHAR, true, CVARCHARTYPE, 15, str, "abxyz"},
        {"select 1.25 from t where i = 3", SQLDECIMAL, true, CDECIMALTYPE, static_cast<int>(sizeof(dec_t)), dec_text,
         "1.25"},
        {"select 'abc' from t where i = 3", SQLCHAR, true, CCHARTYPE, 4, str, "abc"},
        {"select case when i > 3 then 'big' else 'small' end from t where i = 3", SQLCHAR, true, CCHARTYPE, 6, str,
         "small"},
        {"select cast(d as integer) from t where i = 3", SQLINT, true, CSHORTTYPE, 2, num_text<int16_t>, "12"},
        {"select cast(i as decimal(6,3)) from t where i = 3", SQLDECIMAL, true, CDECIMALTYPE,
         static_cast<int>(sizeof(dec_t)), dec_text, "3"},
        {"select typeof(i) from t where i = 3", SQLVARCHAR, true, CCHARTYPE, 10, str, "integer"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        vlm_cursor_t *c = declare("ex", r.text);
        ASSERT_NE(c, nullptr) << sqlcode();
        // Fresh storage for each expression, so a FETCH that delivers nothing cannot pass on the
        // value left by the one before.
        alignas(16) char data[64] = {};
        int16_t ind = 0;
        sqlvar_struct item = hv(r.type, r.len, data, &ind);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        // The description is there once OPEN has returned, so it is checked before any row is
        // fetched and a wrong type is not mistaken for a wrong conversion.
        ASSERT_EQ(c->_SQCnfields, 1);
        const auto *col = static_cast<const sqli_coldesc *>(c->_SQCfields);
        EXPECT_EQ(col->cd_type, r.described);
        EXPECT_EQ((col->cd_flags & SQLI_CD_NULLABLE) != 0, r.nullable);
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row), 0) << sqlcode();
        // Neither NULL nor cut: each host is long enough for its value.
        EXPECT_EQ(ind, 0);
        const std::string got = r.read(data);
        EXPECT_TRUE(same_value(got, r.value)) << got << " against " << r.value;
        EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
    }
}

TEST_F(FetchE2e, MoreColumnsThanHostsInAnAnsiDatabase)
{
    // The same FETCH of four columns into three hosts under two kinds of database: a warning in a
    // plain one, an error in an ANSI one.
    struct row {
        const char *what;
        std::vector<std::string> options;
        int32_t expect;
    } rows[] = {{"plain database", {}, 0}, {"ANSI database", {"--ansi"}, -485}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_db(r.options);
        ASSERT_EQ(run("create table t (a integer, b integer, c integer, d integer)"), 0) << sqlcode();
        ASSERT_EQ(run("insert into t values (1, 2, 3, 4)"), 0) << sqlcode();
        vlm_cursor_t *c = declare("c1", "select * from t");
        ASSERT_NE(c, nullptr);
        long v[3] = {};
        sqlvar_struct items[3] = {};
        for (int i = 0; i < 3; ++i)
            items[i] = hv(CLONGTYPE, 8, &v[i], nullptr);
        sqlda out{};
        out.sqld = 3;
        out.sqlvar = items;
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row), r.expect);
        EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn3, 'W');
        // Holds in both rounds: the FETCH that returns -485 has still filled the three hosts it
        // was given.
        EXPECT_EQ(v[2], 3);
        EXPECT_EQ(sqli_curs_free(1, c), 0);
        stop_round();
    }
}

// The diagnostics of each FETCH name the connection it ran on: cursors of two connections
// fetched in turn with SET CONNECTION between them, a failed FETCH and a FETCH that
// warns of a cut value between successful FETCHes; each successful FETCH leaves one
// record, "00000", of the current server and connection.
TEST_F(FetchE2e, EveryFetchRecordsTheNamesOfItsConnection)
{
    open_db();
    ASSERT_EQ(open_named("e2e_two", "c2"), 0) << sqlcode();
    // A connection with the cursor that belongs to it. The cursor is usable only while its
    // connection is the current one, which is why the steps below switch both together.
    struct side {
        const char *conn;
        const char *cursor_name;
        vlm_cursor_t *cursor = nullptr;
    } sides[2] = {{"c1", "ca"}, {"c2", "cb"}};
    for (side &d : sides) {
        ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, d.conn, 0), 0) << sqlcode();
        ASSERT_EQ(run("create table t (k integer, c char(10))"), 0) << sqlcode();
        // Six rows are enough for the steps below, which take five from each cursor; the failing
        // FETCH takes none. Adding steps means adding rows, or a FETCH would return 100.
        for (int k = 1; k <= 6; ++k)
            ASSERT_EQ(run("insert into t values (" + std::to_string(k) + ", 'abcdef')"), 0) << sqlcode();
        d.cursor = declare(d.cursor_name, "select k, c from t");
        ASSERT_NE(d.cursor, nullptr) << sqlcode();
        ASSERT_EQ(sqli_curs_open(1, d.cursor, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    }
    long k = 0;
    char text[11] = {};
    char short_text[4] = {};
    int16_t ind[2] = {};
    // Both item lists write to the same k and indicators and differ in the text host: 11 bytes
    // take a whole char(10), while 4 bytes cut 'abcdef' and raise the warning.
    sqlvar_struct whole[2] = {hv(CLONGTYPE, sizeof k, &k, &ind[0]), hv(CCHARTYPE, sizeof text, text, &ind[1])};
    sqlvar_struct cut[2] = {hv(CLONGTYPE, sizeof k, &k, &ind[0]),
                            hv(CCHARTYPE, sizeof short_text, short_text, &ind[1])};
    enum action { fetch, fetch_cut, fail };
    const struct step {
        const char *what;
        int on;          // the side made current first, -1 none
        action act;
        // Null for the failing step, whose records are not counted or compared; its server and
        // connection names are still checked.
        const char *state;   // of the one record a FETCH leaves
    } steps[] = {
        {"first FETCH of c1", 0, fetch, "00000"},
        {"the next one", -1, fetch, "00000"},
        {"after SET CONNECTION c2", 1, fetch, "00000"},
        {"the next one on c2", -1, fetch, "00000"},
        {"a FETCH that fails on c2", -1, fail, nullptr},
        {"a FETCH after the failure", -1, fetch, "00000"},
        {"back on c1", 0, fetch, "00000"},
        {"a FETCH that cuts its text", -1, fetch_cut, "01004"},
        {"a FETCH after the warning", -1, fetch, "00000"},
        {"c2 once more", 1, fetch_cut, "01004"},
        {"and whole again", -1, fetch, "00000"},
    };
    // The loop that opened the cursors left c2 as the current connection. The first step switches
    // to c1, so this start value is not used for a FETCH unless the steps are reordered.
    int current = 1;
    for (const step &st : steps) {
        SCOPED_TRACE(st.what);
        if (st.on >= 0) {
            ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, sides[st.on].conn, 0), 0) << sqlcode();
            current = st.on;
        }
        sqlda out{};
        out.sqld = 2;
        out.sqlvar = st.act == fetch_cut ? cut : whole;
        if (st.act == fail) {
            // A direction a sequential cursor does not take.
            _FetchSpec prior{0, 2, 0};
            EXPECT_LT(sqli_curs_fetch(1, sides[current].cursor, nullptr, &out, nullptr, &prior), 0);
        } else {
            EXPECT_EQ(sqli_curs_fetch(1, sides[current].cursor, nullptr, &out, nullptr, &next_row), 0)
                << fnsqlca()->sqlerrm;
            // The blank matters as much as the 'W': a FETCH following a cut one has to clear the
            // warning it left.
            EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn1, st.act == fetch_cut ? 'W' : ' ');
        }
        if (st.state != nullptr) {
            // Starts at 0, so a call that stored nothing would not pass for one record.
            int number = 0;
            sqli_diag_item statement[2] = {{&number, SQLI_DIAG_NUMBER, CINTTYPE, 4, {}}, {}};
            sqli_diag_get(1, statement, -1);
            EXPECT_EQ(number, 1);
            EXPECT_EQ(diag_name(SQLI_DIAG_RETURNED_SQLSTATE), st.state);
        }
        // Both connections are to the same server, so it is the connection name that tells the two
        // apart. These checks run after the failing step as well.
        EXPECT_EQ(diag_name(SQLI_DIAG_SERVER_NAME), "velmsrv");
        EXPECT_EQ(diag_name(SQLI_DIAG_CONNECTION_NAME), sides[current].conn);
    }
    // Each cursor is closed and freed with its own connection made current first.
    for (int i : {1, 0}) {
        ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, sides[i].conn, 0), 0) << sqlcode();
        EXPECT_EQ(sqli_curs_close(1, sides[i].cursor), 0) << sqlcode();
        EXPECT_EQ(sqli_curs_free(1, sides[i].cursor), 0) << sqlcode();
    }
}

TEST_F(FetchE2e, OpenFetchCloseAndAutoFree)
{
    // Set before open_db because the connection takes the setting when it is made; the first
    // assertion in the loop makes sure that it did.
    env.set("OPTOFC", "1");
    for (const server_profile &p : server_profiles) {
        SCOPED_TRACE(p.what);
        open_db(p.options);
        ASSERT_NE(sqli_cur_conn(rt_check_sqli())->optofc, 0);
        ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode();
        for (const char *r : {"insert into t values (1)", "insert into t values (2)", "insert into t values (3)"})
            ASSERT_EQ(run(r), 0) << sqlcode();
        long v = 0;
        sqlvar_struct item = hv(CLONGTYPE, 8, &v, nullptr);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;

        vlm_cursor_t *c = declare("c1", "select a from t order by a");
        ASSERT_NE(c, nullptr);
        // The second pass opens the same cursor again after its server side was closed by the last
        // row, which shows that this state does not survive into the next OPEN.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE("open " + std::to_string(round + 1));
            ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
            long sum = 0;
            int32_t rc;
            while ((rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row)) == 0)
                sum += v;
            EXPECT_EQ(rc, 100);
            // The sum 1 + 2 + 3, so a row lost or delivered twice on the way to the end shows
            // here.
            EXPECT_EQ(sum, 6);
            EXPECT_NE(c->_SQCflags & VLM_SQC_SERVER_CLOSED, 0u) << "closed with its last row";
            EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode();
        }
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();

        // Auto-freed: forgotten at the end of its rows, its statement gone at the server.
        vlm_cursor_t *f = declare("c2", "select a from t");
        ASSERT_NE(f, nullptr);
        // Asked for before OPEN. No CLOSE or free of f follows, because the FETCH that finds the
        // end gives the cursor up.
        ASSERT_EQ(sqli_autofree_set(1, f, 0), 0);
        ASSERT_EQ(sqli_curs_open(1, f, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        int rows = 0;
        int16_t id = -1;
        while (sqli_curs_fetch(1, f, nullptr, &out, nullptr, &next_row) == 0) {
            // Saved while rows are still coming: after the FETCH that returns 100, f must not be
            // read any more.
            id = f->_SQCsqlid;
            ++rows;
        }
        // The loop ends on any result other than 0, so this is what tells the end of the rows from
        // an error.
        EXPECT_EQ(sqlcode(), 100);
        EXPECT_EQ(rows, 3);
        EXPECT_EQ(statement_entries(), 0);
        // Releasing the saved id once more is refused, which shows that the server had already
        // dropped the statement.
        EXPECT_EQ(release(id), -210);
        stop_round();
    }
}

TEST_F(FetchE2e, SingletonSelectAndProcedures)
{
    open_db();
    ASSERT_EQ(run("create table t (a integer, b varchar(10))"), 0) << sqlcode();
    ASSERT_EQ(run("insert into t values (5, 'five')"), 0) << sqlcode();
    long a = 0;
    char b[11] = {};
    sqlvar_struct outs[2] = {hv(CLONGTYPE, 8, &a, nullptr),
                             hv(CCHARTYPE, 11, b, nullptr)};
    const char *const found[] = {"select a, b from t where a = 5", nullptr};
    // A singleton SELECT works on a cursor block supplied by the caller; each call here gets a
    // zeroed one of its own.
    _vlm_cursor block{};
    EXPECT_EQ(sqli_slct(1, &block, found, 0, nullptr, 2, outs, 0, 0, nullptr, 0), 0) << sqlcode();
    EXPECT_EQ(a, 5);
    EXPECT_STREQ(b, "five      ") << "a char host is blank-padded to its length";
    const char *const none[] = {"select a, b from t where a = 6", nullptr};
    _vlm_cursor block2{};
    // No row is reported as 100 and not as an error.
    EXPECT_EQ(sqli_slct(1, &block2, none, 0, nullptr, 2, outs, 0, 0, nullptr, 0), 100);

    // The server's routines are its database functions.
    const char *const proc[] = {"execute procedure abs(-3)", nullptr};
    long r[2] = {0, 0};
    sqlvar_struct routs[2] = {hv(CLONGTYPE, 8, &r[0], nullptr),
                              hv(CLONGTYPE, 8, &r[1], nullptr)};
    _vlm_cursor p1{};
    EXPECT_EQ(sqli_proc_exec(1, &p1, proc, 0, nullptr, 1, routs, 0, 1), 0) << sqlcode() << fnsqlca()->sqlerrm;
    EXPECT_EQ(r[0], 3);
    _vlm_cursor p2{};
    // The routine returns one value and two hosts are offered, so the count does not match. The
    // insert that follows shows that the refusal left the connection able to run the next
    // statement.
    EXPECT_EQ(sqli_proc_exec(1, &p2, proc, 0, nullptr, 2, routs, 0, 1), -685);
    EXPECT_EQ(run("insert into t values (7, 'seven')"), 0) << "in step afterwards: " << sqlcode();
}

TEST_F(FetchE2e, SelectIntoTempThatFindsNothing)
{
    struct row {
        const char *what;
        std::vector<std::string> options;
        int32_t none;   // the sqlcode of the one that made an empty table
    } rows[] = {{"ANSI database", {"--ansi"}, 100}, {"plain database", {}, 0}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_db(r.options);
        ASSERT_EQ(run("create table t (a integer)"), 0) << sqlcode();
        // Table t is still empty here, so temp table x gets no rows. The insert comes afterwards
        // on purpose: y then gets exactly one.
        const char *const empty[] = {"select a from t into temp x", nullptr};
        _vlm_cursor b1{};
        // No host variables are passed, since the rows go to the temp table and not to the
        // program.
        EXPECT_EQ(sqli_slct(1, &b1, empty, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0), r.none);
        EXPECT_EQ(b1._SQCstmttype, 3);
        ASSERT_EQ(run("insert into t values (1)"), 0) << sqlcode();
        const char *const one[] = {"select a from t into temp y with no log", nullptr};
        _vlm_cursor b2{};
        EXPECT_EQ(sqli_slct(1, &b2, one, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0), 0) << sqlcode();
        // For INTO TEMP this counts the rows put into the table.
        EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
        stop_round();
    }
}

// Every row of the table, fetched one by one through a cursor on it, equal to the one
// the file holds; the cursor auto-freed when asked.
void fetch_big_table(bool autofree)
{
    // Expects a current connection to a database holding table big, with a running from 1 to 10000
    // and b as 'row ' followed by a.
    vlm_cursor_t *c = declare("big", "select a, b from big order by a");
    ASSERT_NE(c, nullptr);
    if (autofree) {
        ASSERT_EQ(sqli_autofree_set(1, c, 0), 0);
    }
    long a = 0;
    char b[31];
    sqlvar_struct items[2] = {hv(CLONGTYPE, 8, &a, nullptr), hv(CCHARTYPE, 31, b, nullptr)};
    sqlda out{};
    out.sqld = 2;
    out.sqlvar = items;
    ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
    long n = 0;
    long sum = 0;
    // Together with the count and the sum this catches rows lost, repeated or mixed up: one row
    // missing and another delivered twice would keep n at 10000 but move the sum away from
    // 50005000.
    bool texts = true;
    while (sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row) == 0) {
        ++n;
        sum += a;
        // The varchar arrives padded with blanks in its char host, so it is trimmed before the
        // comparison.
        texts = texts && trimmed(b) == "row " + std::to_string(a);
    }
    EXPECT_EQ(sqlcode(), 100);
    EXPECT_EQ(n, 10000);
    EXPECT_EQ(sum, 10000L * 10001 / 2);
    EXPECT_TRUE(texts);
    // After an auto-free c is gone and must not be passed to sqli_curs_free; the empty statement
    // table is checked in its place.
    if (autofree)
        EXPECT_EQ(statement_entries(), 0) << "forgotten after its last row";
    else
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
}

TEST_F(FetchE2e, TenThousandRowsUnderSeveralBufferSizes)
{
    for (const server_profile &p : server_profiles) {
        // The variable is set or removed before the connect, which is when a connection takes it
        // up.
        for (bool optofc : {false, true}) {
            SCOPED_TRACE(std::string(p.what) + (optofc ? ", OPTOFC=1 and an auto-freed cursor" : ""));
            if (optofc)
                env.set("OPTOFC", "1");
            else
                env.unset("OPTOFC");
            // Started without open_db, because the file has to be filled before the first connect
            // to it.
            start(p.options);
            {
                std::filesystem::create_directories(dir / "data");
                // The inner block closes this handle before the client connects. Writing the file
                // directly makes the ten thousand rows in one statement instead of as many
                // requests.
                db_file made(db_path(), true);
                ASSERT_TRUE(made.exec("create table big (a integer, b varchar(30));"
                                      "with recursive n(i) as (select 1 union all select i + 1 from n where i < 10000) "
                                      "insert into big select i, 'row ' || i from n;"));
            }
            ASSERT_EQ(open_named("e2e", "c1"), 0) << sqlcode();
            if (optofc) {
                ASSERT_NE(sqli_cur_conn(rt_check_sqli())->optofc, 0);
                fetch_big_table(true);
            } else {
                // A null pointer stands for the variable being unset; its cast gives the list a
                // single element type, which a bare nullptr beside string literals would not.
                // 40000 lies beyond 32767, the largest signed 16-bit size.
                for (const char *size : {static_cast<const char *>(nullptr), "2000", "32000", "40000"}) {
                    SCOPED_TRACE(size != nullptr ? size : "unset");
                    if (size != nullptr)
                        env.set("FET_BUF_SIZE", size);
                    else
                        env.unset("FET_BUF_SIZE");
                    fetch_big_table(false);
                }
                // The last pass leaves 40000 set, and the OPTOFC round that follows does not touch
                // the variable itself.
                env.unset("FET_BUF_SIZE");
            }
            stop_round();
        }
    }
}

TEST_F(FetchE2e, DisturbedRowsEndTheFetch)
{
    struct row {
        const char *what;
        // A rule for the server, passed to start; both rules name the database e2e, so the second
        // database opened at the end of the round is not disturbed.
        std::string faults;
    } rows[] = {
        {"the connection dropped in the middle of the fifth row", "on e2e drop row 5\n"},
        {"a row length past its message", "on e2e badlen row\n"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        start({}, r.faults);
        {
            std::filesystem::create_directories(dir / "data");
            db_file made(db_path(), true);
            ASSERT_TRUE(made.exec("create table t (a integer);"
                                  "with recursive n(i) as (select 1 union all select i + 1 from n where i < 50) "
                                  "insert into t select i from n;"));
        }
        ASSERT_EQ(open_named("e2e", "c1"), 0) << sqlcode();
        vlm_cursor_t *c = declare("c1", "select a from t order by a");
        ASSERT_NE(c, nullptr) << sqlcode();
        long a = 0;
        sqlvar_struct item = hv(CLONGTYPE, 8, &a, nullptr);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        // The result of OPEN feeds the loop condition, so a fault that already shows at OPEN skips
        // the loop and meets the same checks as one met by a FETCH.
        int32_t rc = sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0);
        long last = 0;
        bool in_order = true;
        while (rc == 0) {
            rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row);
            if (rc == 0) {
                // Values run from 1 and last starts at 0, so each delivered row must be exactly
                // one more than the row before it. A repeated, skipped or garbled row clears the
                // flag for good.
                in_order = in_order && a == last + 1;
                last = a;
            }
        }
        // The end of rows, 100, stops the loop too but fails here: a disturbed fetch must not look
        // like a complete one.
        EXPECT_LT(rc, 0);
        EXPECT_TRUE(in_order) << "no row past the legitimate ones";
        // The fifth row is the one cut, so 4 is the highest value that can have arrived whole.
        // Fewer is accepted, as good rows may be lost along with the message that failed.
        EXPECT_LE(last, 4);
        // A fresh connection to another database works.
        EXPECT_EQ(open_named("other", "c2"), 0) << sqlcode();
        EXPECT_EQ(run("create table u (a integer)"), 0) << sqlcode();
        stop_round();
    }
}

// A statement that fails while a cursor is open leaves the cursor as it was: its next row
// comes, and it closes and frees.
TEST_F(FetchE2e, AFailedStatementLeavesAnOpenCursorAsItWas)
{
    // Statements that fail for different reasons, each run between the two rows of an open cursor.
    // The last one depends on the row put into u before the loop, which makes the second insert of
    // the same key fail.
    const struct {
        const char *what;
        const char *text;
    } failing[] = {
        {"a table that exists", "create table t (k integer)"},
        {"a table that does not", "select k from no_such_table"},
        {"a syntax error", "selec k from t"},
        {"a constraint at execution", "insert into u values (1)"},
    };
    open_db();
    ASSERT_EQ(run("create table t (k integer)"), 0) << sqlcode();
    ASSERT_EQ(run("create table u (k integer primary key)"), 0) << sqlcode();
    for (const char *r : {"insert into t values (1)", "insert into t values (2)", "insert into u values (1)"})
        ASSERT_EQ(run(r), 0) << sqlcode();
    for (const auto &f : failing) {
        SCOPED_TRACE(f.what);
        // The same name is declared in every pass, which works because each pass ends by freeing
        // the cursor.
        vlm_cursor_t *c = declare("cz", "select k from t order by k");
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0), 0) << sqlcode();
        long k = 0;
        sqlvar_struct item = hv(CLONGTYPE, sizeof k, &k, nullptr);
        sqlda out{};
        out.sqld = 1;
        out.sqlvar = &item;
        ASSERT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row), 0) << sqlcode();
        EXPECT_EQ(k, 1);
        EXPECT_LT(run(f.text), 0);
        // Table t has two rows and the first was taken before the failure, so k must now be 2: 1
        // again would mean a restarted cursor, and 100 a lost row.
        EXPECT_EQ(sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next_row), 0) << sqlcode();
        EXPECT_EQ(k, 2);
        EXPECT_EQ(sqli_curs_close(1, c), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
        EXPECT_EQ(sqli_curs_free(1, c), 0) << sqlcode();
    }
}

} // namespace
