// The server's SQL forms that clients' escape-clause translation writes: their SQLite texts,
// and over raw SQLI the rows of every such text compared with those of the same query
// written in SQLite's own syntax.
#include "core/tcb.h"
#include "sql_forms.h"
#include "sqli_batch.h"

namespace {

using namespace srv_test;

// Checks the rewriting of the server's SQL forms in two ways. The first test compares the text
// returned by vs::server_forms(), character for character, with an expected SQLite text. The
// second works through a running server: its fixture sends raw batches over one connection, puts
// each translated query and its SQLite counterpart through the same prepare, open and fetch steps,
// and compares the bytes of their rows. Batches and replies must alternate, since a reply left
// unread would be taken for the answer to the next batch.
TEST(ServerForms, TheirSqliteTexts)
{
    // The literals are read by the runtime's date and time routines.
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // The sqlite text is the exact output expected, spacing included. An AND term that ties in the
    // outer table moves to ON and the others stay: of a.k = b.k AND a.x = 1 only the first term
    // moves, and WHERE disappears when nothing is left in it. A condition joined by OR can't be
    // split that way, so it moves whole. Where both texts are equal, the row checks that a
    // similar-looking word is left alone.
    struct row {
        const char *why;
        const char *text;
        const char *sqlite;
    } rows[] = {
        {"an outer table before WHERE", "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k AND  a.x = 1",
         "SELECT * FROM a LEFT JOIN b ON (a.k = b.k) WHERE a.x = 1"},
        {"an outer table and no other condition", "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k ",
         "SELECT * FROM a LEFT JOIN b ON (a.k = b.k)"},
        {"OUTER without parentheses", "SELECT * FROM a, OUTER b WHERE a.k = b.k ORDER BY a.k",
         "SELECT * FROM a LEFT JOIN b ON (a.k = b.k) ORDER BY a.k"},
        {"two outer tables", "SELECT * FROM  a  , OUTER ( b   ) , OUTER ( c ) WHERE b.k = c.k AND a.k = b.k ",
         "SELECT * FROM a LEFT JOIN b ON (a.k = b.k) LEFT JOIN c ON (b.k = c.k)"},
        {"an outer table with an alias and no condition", "SELECT * FROM a, OUTER (b bb)", "SELECT * FROM a LEFT JOIN b bb ON 1"},
        {"a WHERE with OR stays whole", "SELECT * FROM a, OUTER b WHERE a.k = b.k OR a.x = 1",
         "SELECT * FROM a LEFT JOIN b ON (a.k = b.k OR a.x = 1)"},
        {"BETWEEN keeps its AND", "SELECT * FROM a, OUTER b WHERE a.k = b.k AND a.x BETWEEN 1 AND 2",
         "SELECT * FROM a LEFT JOIN b ON (a.k = b.k) WHERE a.x BETWEEN 1 AND 2"},
        {"a subquery's outer table", "SELECT k FROM (SELECT a.k FROM a, OUTER b WHERE a.k = b.k)",
         "SELECT k FROM (SELECT a.k FROM a LEFT JOIN b ON (a.k = b.k))"},
        {"each branch of a UNION", "SELECT a.k FROM a, OUTER b WHERE a.k = b.k UNION SELECT k FROM c",
         "SELECT a.k FROM a LEFT JOIN b ON (a.k = b.k) UNION SELECT k FROM c"},
        {"a timestamp to the second", "SELECT k FROM t WHERE c = DATETIME (1999-12-31 23:59:59.) YEAR TO SECOND",
         "SELECT k FROM t WHERE c = '1999-12-31 23:59:59'"},
        {"a timestamp with a fraction", "SELECT k FROM t WHERE c = DATETIME (1999-12-31 23:59:59.25) YEAR TO FRACTION(5)",
         "SELECT k FROM t WHERE c = '1999-12-31 23:59:59.25000'"},
        {"an interval", "SELECT k FROM t WHERE i = interval (-1 2) DAY TO HOUR", "SELECT k FROM t WHERE i = '-1 02'"},
        {"an interval of days", "SELECT k FROM t WHERE i = INTERVAL (5) DAY", "SELECT k FROM t WHERE i = '5'"},
        {"a literal its qualifier refuses stays", "SELECT DATETIME (junk) YEAR TO DAY", "SELECT DATETIME (junk) YEAR TO DAY"},
        {"CURRENT and TODAY", "SELECT CURRENT, CURRENT HOUR TO SECOND, TODAY",
         "SELECT (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')), (strftime('%H:%M:%S', 'now', 'localtime')), "
         "(date('now', 'localtime'))"},
        {"CURRENT with a fraction", "SELECT CURRENT YEAR TO FRACTION(3)",
         "SELECT (strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'))"},
        {"CURRENT OF stays", "UPDATE t SET a = 1 WHERE CURRENT OF c1", "UPDATE t SET a = 1 WHERE CURRENT OF c1"},
        {"a window frame's CURRENT ROW stays", "SELECT sum(k) OVER (ORDER BY k ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM t",
         "SELECT sum(k) OVER (ORDER BY k ROWS BETWEEN 1 PRECEDING AND CURRENT ROW) FROM t"},
        {"SQLite's own datetime()", "SELECT datetime('now'), date('now') FROM t", "SELECT datetime('now'), date('now') FROM t"},
        {"TRIM with LEADING and TRAILING", "SELECT TRIM(LEADING FROM s), TRIM(TRAILING FROM s) FROM t",
         "SELECT ltrim(s), rtrim(s) FROM t"},
        {"USER", "SELECT USER FROM t", "SELECT (user()) FROM t"},
        {"column types with qualifiers",
         "CREATE TABLE t (a DATETIME YEAR TO SECOND, b interval day to second, c DATETIME HOUR TO FRACTION(3))",
         "CREATE TABLE t (a DATETIME YEAR_TO_SECOND, b interval day_to_second, c DATETIME HOUR_TO_FRACTION(3))"},
        {"a single-field qualifier and a CAST target", "SELECT CAST(a AS DATETIME YEAR TO DAY), b FROM t",
         "SELECT CAST(a AS DATETIME YEAR_TO_DAY), b FROM t"},
        {"a qualifier with a leading precision has no SQLite form and stays",
         "CREATE TABLE t (a INTERVAL DAY(5) TO SECOND)", "CREATE TABLE t (a INTERVAL DAY(5) TO SECOND)"},
        {"a column named datetime stays", "SELECT datetime, interval FROM t", "SELECT datetime, interval FROM t"},
        {"forms in strings and names stay", "SELECT 'OUTER b', 'TODAY', t.today FROM t", "SELECT 'OUTER b', 'TODAY', t.today FROM t"},
    };
    // EXPECT, not ASSERT, so that one wrong form doesn't hide the others and the detach below is
    // still reached.
    for (const row &r : rows)
        EXPECT_EQ(vs::server_forms(r.text), r.sqlite) << r.why;
    // Pairs with the attach at the top. A fatal assertion added above would return early and leave
    // the runtime attached for later tests in the same process.
    clientrt_dll_main(RT_PROCESS_DETACH);
}


class ServerFormsRows : public Server {
protected:
    // The fixture's own exchanges all go through here. It returns a value, so it checks with
    // EXPECT: the fatal ASSERT macros compile only in functions returning void.
    reply_read ask(int fd, const bytes &batch)
    {
        EXPECT_TRUE(raw_send(fd, batch));
        return read_reply(fd);
    }
    void must_run(int fd, const bytes &text)
    {
        // A refused setup statement is recorded with its raw reply in hex and the test goes on, so
        // row mismatches after such a failure may only be its consequence.
        reply_read r = ask(fd, run(text));
        EXPECT_EQ(r.error(), 0) << text << ": " << to_hex(r.raw);
    }
    // The described columns and the rows of a query, as the server sends them; its error
    // number in *error.
    std::vector<bytes> rows(int fd, const bytes &text, int *error)
    {
        // Stays empty on each early return, so a caller must also look at *error to tell a refused
        // query from one without rows.
        std::vector<bytes> out;
        reply_read p = ask(fd, prepare(text));
        *error = p.error();
        // The empty check protects p.msgs[0] below. A reply with neither messages nor an error
        // gives no rows and leaves *error at 0, which the caller's row count then catches.
        if (*error != 0 || p.msgs.empty())
            return out;
        // The statement's number comes from offset 2 of the first message of the prepare reply,
        // and this prefix addresses all later batches to that statement.
        const bytes stmt = hex("0004") + be16(short_at(p.msgs[0].body, 2));
        // Each open gets a cursor name of its own, cf1, cf2 and so on, because many queries share
        // one connection.
        reply_read o = ask(fd, stmt + hex("0003") + counted("cf" + std::to_string(++cursors_)) + hex("0006") + eot);
        *error = o.error();
        if (*error != 0)
            return out;
        // There is a single fetch and no loop, so test data must stay small enough for all rows to
        // arrive in one reply.
        reply_read r = ask(fd, stmt + hex("0009") + be16(32000) + be16(0) + eot);
        *error = r.error();
        // Only tuple bodies are kept, so differing column names or other messages in the reply
        // don't count as a difference between two queries.
        for (const message &m : r.msgs)
            if (m.code == SQ_TUPLE)
                out.push_back(m.body);
        // The replies to the two closing batches are read but not checked; reading them keeps the
        // connection in step for the next query.
        ask(fd, stmt + hex("000A") + eot);
        ask(fd, stmt + hex("000B") + eot);
        return out;
    }
    // Counted up before use. Each test gets a new fixture object, so the names start again at cf1.
    int cursors_ = 0;
};

// Every text the translation writes for the server against the same query in SQLite's
// syntax: the same rows, in the same form.
TEST_F(ServerFormsRows, TranslatedTextsGiveTheRowsOfTheirSqliteForms)
{
    int fd = open_stores({});
    ASSERT_GE(fd, 0);
    must_run(fd, "CREATE TABLE a (k INTEGER, x INTEGER)");
    must_run(fd, "INSERT INTO a VALUES (1, 1), (2, 1), (3, 2)");
    must_run(fd, "CREATE TABLE b (k INTEGER, v CHAR(3))");
    // Key 2 is missing here, so the outer join has to produce a row of a with NULLs for b. With
    // a.x = 1 the rows are k 1 and 2, which gives 2; without it all three rows of a remain.
    must_run(fd, "INSERT INTO b VALUES (1, 'p'), (3, 'q')");
    must_run(fd, "CREATE TABLE dt (k INTEGER, d DATE, s VARCHAR(20), n FLOAT)");
    // The values are picked for the functions below: blanks on both sides for the trims, a Friday
    // and a Sunday for the weekday forms (5 + 1 = 6 and 0 + 1 = 1), a fraction for TRUNC, and a
    // row of NULLs that each function must pass through as its SQLite form does.
    must_run(fd, "INSERT INTO dt VALUES (1, '1999-12-31', '  ab  ', 4.0), (2, '2024-01-07', 'xyz', 2.5), "
                 "(3, NULL, NULL, NULL)");
    // The qualifier is written with underscores, the form that the first test expects
    // server_forms() to give a column type.
    must_run(fd, "CREATE TABLE tm (k INTEGER, c DATETIME YEAR_TO_SECOND)");
    must_run(fd, "INSERT INTO tm VALUES (1, '1999-12-31 23:59:59'), (2, '2000-01-01 00:00:00')");
    must_run(fd, "CREATE TABLE iv (k INTEGER, i INTERVAL DAY_TO_HOUR)");
    must_run(fd, "INSERT INTO iv VALUES (1, '-1 02'), (2, '3 04')");

    // The two queries of a pair must agree in type as well as value, which is why the SQLite side
    // of TRUNC casts back to FLOAT: 2.5 becomes 2 and then 2.0. For SUBSTR(s, -3, 3) the
    // counterpart computes the start: a length of 6 gives 6 - 2 = 4, the third character from the
    // end.
    struct pair {
        const char *why;
        const char *translated;
        const char *sqlite;
        size_t count;
    } pairs[] = {
        {"outer join with WHERE", "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k AND  a.x = 1",
         "SELECT * FROM a LEFT JOIN b ON a.k = b.k WHERE a.x = 1", 2},
        {"outer join without WHERE", "SELECT * FROM  a  , OUTER ( b ) WHERE a.k = b.k ",
         "SELECT * FROM a LEFT JOIN b ON a.k = b.k", 3},
        {"{fn DAYOFWEEK}", "SELECT (WEEKDAY(d)+1) FROM dt ORDER BY k",
         "SELECT CAST(strftime('%w', d) AS INTEGER) + 1 FROM dt ORDER BY k", 3},
        {"{ts ...} against a DATETIME column", "SELECT k FROM tm WHERE c = DATETIME (1999-12-31 23:59:59.) YEAR TO SECOND",
         "SELECT k FROM tm WHERE c = '1999-12-31 23:59:59'", 1},
        {"{d ...} under DBDATE Y4MD-", "SELECT k FROM dt WHERE d = '1999-12-31'", "SELECT k FROM dt WHERE d = date('1999-12-31')", 1},
        {"{INTERVAL ...} against an INTERVAL column", "SELECT k FROM iv WHERE i = interval (-1 2) DAY TO HOUR",
         "SELECT k FROM iv WHERE i = '-1 02'", 1},
        {"{fn CONCAT}", "SELECT ( s || v ) FROM dt, b WHERE dt.k = b.k ORDER BY dt.k", "SELECT s || v FROM dt JOIN b ON dt.k = b.k ORDER BY dt.k", 2},
        {"{fn DAYNAME}", "SELECT TO_CHAR(d, '%A') FROM dt ORDER BY k",
         "SELECT trim(CASE strftime('%w', d) WHEN '5' THEN 'Friday' WHEN '0' THEN 'Sunday' END) FROM dt ORDER BY k", 3},
        {"{fn MONTHNAME}", "SELECT TO_CHAR(d, '%B') FROM dt ORDER BY k",
         "SELECT trim(CASE strftime('%m', d) WHEN '12' THEN 'December' WHEN '01' THEN 'January' END) FROM dt ORDER BY k", 3},
        {"{fn IFNULL}", "SELECT NVL(s,'none') FROM dt ORDER BY k", "SELECT ifnull(s, 'none') FROM dt ORDER BY k", 3},
        {"{fn UCASE} and {fn LCASE}", "SELECT UPPER(s), LOWER(s) FROM dt ORDER BY k", "SELECT upper(s), lower(s) FROM dt ORDER BY k", 3},
        {"{fn LEFT}", "SELECT SUBSTR(s, 1, 3) FROM dt ORDER BY k", "SELECT substr(s, 1, 3) FROM dt ORDER BY k", 3},
        {"{fn RIGHT}", "SELECT SUBSTR(s, -3, 3) FROM dt ORDER BY k", "SELECT substr(s, length(s) - 2, 3) FROM dt ORDER BY k", 3},
        {"{fn SUBSTRING}", "SELECT SUBSTR(s,2,3) FROM dt ORDER BY k", "SELECT substr(s, 2, 3) FROM dt ORDER BY k", 3},
        {"{fn REPLACE}", "SELECT REPLACE(s , 'a' , 'b') FROM dt ORDER BY k", "SELECT replace(s, 'a', 'b') FROM dt ORDER BY k", 3},
        {"{fn CHAR_LENGTH}", "SELECT CHAR_LENGTH(s) FROM dt ORDER BY k", "SELECT length(s) FROM dt ORDER BY k", 3},
        {"{fn OCTET_LENGTH}", "SELECT OCTET_LENGTH(s) FROM dt ORDER BY k", "SELECT length(CAST(s AS BLOB)) FROM dt ORDER BY k", 3},
        {"{fn LTRIM}", "SELECT TRIM(LEADING FROM s) FROM dt ORDER BY k", "SELECT ltrim(s) FROM dt ORDER BY k", 3},
        {"{fn RTRIM}", "SELECT TRIM(TRAILING FROM s) FROM dt ORDER BY k", "SELECT rtrim(s) FROM dt ORDER BY k", 3},
        {"{fn POWER}", "SELECT POW(n , 2) FROM dt ORDER BY k", "SELECT n * n FROM dt ORDER BY k", 3},
        {"{fn LOG}", "SELECT ROUND(LOGN(n), 6) FROM dt ORDER BY k", "SELECT round(ln(n), 6) FROM dt ORDER BY k", 3},
        {"{fn TRUNCATE}", "SELECT TRUNC(n , 0) FROM dt ORDER BY k", "SELECT CAST(CAST(n AS INTEGER) AS FLOAT) FROM dt ORDER BY k", 3},
        {"{fn DAYOFMONTH}, MONTH, YEAR", "SELECT DAY(d), MONTH(d), YEAR(d) FROM dt ORDER BY k",
         "SELECT CAST(strftime('%d', d) AS INTEGER), CAST(strftime('%m', d) AS INTEGER), CAST(strftime('%Y', d) AS INTEGER) "
         "FROM dt ORDER BY k", 3},
        {"{fn USER()}", "SELECT USER FROM a WHERE k = 1", "SELECT trim('alice') FROM a WHERE k = 1", 1},
        {"{fn CURDATE()}", "SELECT TODAY FROM a WHERE k = 1", "SELECT date('now', 'localtime') FROM a WHERE k = 1", 1},
        {"a server function", "SELECT COUNT(*) FROM a", "SELECT count(*) FROM a", 1},
    };
    for (const pair &p : pairs) {
        SCOPED_TRACE(p.why);
        int error = 0;
        const std::vector<bytes> got = rows(fd, p.translated, &error);
        EXPECT_EQ(error, 0);
        int sqlite_error = 0;
        const std::vector<bytes> want = rows(fd, p.sqlite, &sqlite_error);
        // Fatal, because without the reference rows there is nothing to compare with; an error in
        // the translated query is only recorded.
        ASSERT_EQ(sqlite_error, 0);
        // Keeps a pair from passing because both queries wrongly return nothing: each count is at
        // least 1.
        EXPECT_EQ(want.size(), p.count);
        // Must be fatal, since the loop below indexes want by the size of got.
        ASSERT_EQ(got.size(), want.size());
        // Rows are compared by position and as sent, so a query with several rows needs a settled
        // order, mostly given by ORDER BY.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(to_hex(got[i]), to_hex(want[i])) << "row " << i;
    }
}

} // namespace
