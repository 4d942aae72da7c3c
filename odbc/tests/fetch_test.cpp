// Fetching against the stand-in: the positioning of a static cursor over every orientation
// (one table of steps), forward-only fetching (rounds, a short last rowset, the refusals,
// a maximum of rows), the row-status and result rules of rowsets whose rows fail under
// ODBC 3 and ODBC 2 fetching, SQLGetData's rules, and the numeric column conversions (one
// table of server type, value, C type and buffer against value, length and result).
#include "connect_fixture.h"

#include "fetch.h"
#include "stmt.h"
#include "vlmodbc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>

using namespace conn_test;

namespace {

// ODBC declares input text as non-const SQLCHAR, so the cast drops const without copying. The
// pointer is good only while `s` lives, which a temporary does up to the end of the call it is
// passed in.
SQLCHAR *text_of(const std::string &s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s.c_str())); }

// Shared by the tests of one process and increased before use, so the first table gets number 1.
int tables = 0;
// The process id keeps apart the tables of separate runs on one database, the counter those of one
// run. Tests that reuse a stem, such as "fc", therefore still get tables of their own.
std::string fresh_table(const char *stem) { return std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(++tables); }

// A logged-on statement with the helpers the tests read diagnostics through. `more` is extra
// connection-string text, and `version` selects ODBC 2 or ODBC 3 behaviour, which decides the
// diagnostics of failed rows.
struct session : stmt_session {
    explicit session(SQLINTEGER version = SQL_OV_ODBC3, const std::string &more = "")
        : stmt_session("logged", more, version)
    {
    }
    // The natives of every record, in order.
    std::string natives() const
    {
        std::string out;
        // Diagnostic records are numbered from 1, and the first number without a record ends the
        // loop. A statement with no records gives an empty string.
        for (int32_t i = 1;; ++i) {
            cli_diagrec *r = cli_diag_find(&s()->h, i);
            if (r == nullptr)
                break;
            out += (out.empty() ? "" : " ") + std::to_string(r->native);
        }
        return out;
    }
    // The second code kept beside the native of the newest record, or 0 when the statement has no
    // record. It tells apart refusals that share one native.
    int32_t secondary() const
    {
        cli_diagrec *r = cli_diag_newest(&s()->h);
        return r != nullptr ? r->secondary : 0;
    }
};

// A table of the integers 1 .. n in column a.
std::string numbers(session &x, int n)
{
    // Rows go in one statement at a time in rising order, but the tests still select with ORDER
    // BY, as the order of a plain SELECT is not guaranteed. The failures here are EXPECTs, so a
    // broken insert is reported and the test goes on.
    const std::string t = fresh_table("fe");
    EXPECT_EQ(x.direct("CREATE TABLE " + t + " (a INTEGER)"), SQL_SUCCESS);
    for (int i = 1; i <= n; ++i)
        EXPECT_EQ(x.direct("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ")"), SQL_SUCCESS);
    // Closes whatever the last INSERT left open, so that the caller can set cursor attributes and
    // run its query on the same statement.
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    return t;
}

// A bound rowset of up to 10 integers with their statuses, rendered "1 2 3" with "-" for a
// row that is not there.
struct rowset {
    // Ten elements is the limit for the size given to bind() and text(): the driver writes as many
    // elements as the rowset size says, without knowing the length of the arrays.
    SQLINTEGER v[10] = {};
    SQLLEN ind[10] = {};
    SQLUSMALLINT status[10] = {};
    SQLULEN fetched = 0;
    // The driver keeps the addresses of these members and writes to them at each later fetch, so
    // the object must stay where it is while it is bound. Calling bind() again with another size
    // only changes how many elements are filled.
    void bind(session &x, SQLULEN size)
    {
        // An integer attribute travels in the pointer argument itself. The cast passes the number
        // 3 as a pointer value, not the address of a 3.
        SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(size), 0);
        SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
        SQLSetStmtAttr(x.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        EXPECT_EQ(SQLBindCol(x.stmt, 1, SQL_C_SLONG, v, sizeof v[0], ind), SQL_SUCCESS);
    }
    // Goes by the size asked for and not by `fetched`, so missing rows show up. With row 10 alone
    // in a rowset of 3 the result is "10 - -". A row that failed is not marked: it shows whatever
    // its element held.
    std::string text(SQLULEN size) const
    {
        std::string out;
        for (SQLULEN i = 0; i < size; ++i) {
            out += i == 0 ? "" : " ";
            out += status[i] == SQL_ROW_NOROW ? std::string("-") : std::to_string(v[i]);
        }
        return out;
    }
};

// Adds nothing to Connect. It gives these tests a suite name of their own over the same fixture.
class Fetch : public Connect {};

// One step on a static cursor: the rowset size, the call, and what it gives.
struct step {
    // Set before the step's call, so the steps of one walk may use different sizes on the same
    // open cursor.
    SQLULEN size;
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLRETURN rc;
    const char *rows;       // the values of the rowset ("" for SQL_NO_DATA)
    // Also holds the native of a step that expects SQL_ERROR. A 0 is not compared when the call
    // returns something other than SQL_ERROR.
    int32_t warning;        // native of a warning, 0 for none
    // Left at nullptr, the requests of the step are not looked at. Only the steps where the number
    // of round trips matters give a list.
    const char *requests = nullptr;     // the SQ_SFETCH requests sent, "kind:position ..."
};

// The SQ_SFETCH requests of the wire trace since `from`, as "kind:position" pairs.
std::string scroll_requests(size_t from)
{
    // The trace is read as printed text, one item to a line. A request shows its direction first
    // and its offset on a later line, so the direction is held in `kind` until the offset turns
    // up.
    std::istringstream in(Servers::get().wire_printed_since(from));
    std::string line, out, kind;
    while (std::getline(in, line)) {
        // Both labels are 18 characters long, which is where the 18 in the substr calls comes
        // from. An offset line seen before any direction is skipped. A request of direction 6 and
        // offset 8 comes out as "6:8".
        if (const size_t at = line.find("Scroll direction: "); at != std::string::npos)
            kind = line.substr(at + 18);
        else if (const size_t off = line.find("Offset..........: "); off != std::string::npos && !kind.empty())
            out += (out.empty() ? "" : " ") + kind + ":" + line.substr(off + 18);
    }
    return out;
}

// The steps of a walk run on one open cursor, so each starts from the position the one before it
// left. Inserting or removing a step changes what the later ones must give.
struct walk {
    const char *why;
    std::vector<step> steps;
};

TEST_F(Fetch, PositionsAStaticCursorOfTenRows)
{
    // The tests that ask for a static cursor switch this connection option on. The forward-only
    // tests leave it out.
    session x(SQL_OV_ODBC3, "ENABLESCROLLABLECURSORS=1");
    const std::string t = numbers(x, 10);
    // One-letter names keep a step of the table on a short line.
    const SQLSMALLINT N = SQL_FETCH_NEXT, F = SQL_FETCH_FIRST, L = SQL_FETCH_LAST, P = SQL_FETCH_PRIOR,
                      A = SQL_FETCH_ABSOLUTE, R = SQL_FETCH_RELATIVE;
    // The expected rows follow from the start of the rowset on 10 rows. LAST with size 3 starts at
    // 10 - 3 + 1 = 8, and ABSOLUTE -2 at 10 - 2 + 1 = 9. PRIOR from row 2 would start at 2 - 3 =
    // -1, so it is moved to row 1 with a warning. RELATIVE -3 from row 3 is moved in the same way,
    // while -4 is more than a rowset and gives SQL_NO_DATA. From before the start RELATIVE 2 acts
    // as ABSOLUTE 2, and from after the end RELATIVE -2 acts as ABSOLUTE -2.
    const std::vector<walk> walks = {
        {"FIRST, then NEXT by rowsets of 3 to the end and past it",
         {{3, F, 0, SQL_SUCCESS, "1 2 3", 0}, {3, N, 0, SQL_SUCCESS, "4 5 6", 0}, {3, N, 0, SQL_SUCCESS, "7 8 9", 0},
          {3, N, 0, SQL_SUCCESS, "10 - -", 0}, {3, N, 0, SQL_NO_DATA, "", 0}, {3, N, 0, SQL_NO_DATA, "", 0}}},
        {"LAST with a rowset of 1 (one LAST request), then PRIOR",
         {{1, L, 0, SQL_SUCCESS, "10", 0, "4:0"}, {1, P, 0, SQL_SUCCESS, "9", 0}}},
        {"LAST with a rowset of 3 learns the count first",
         {{3, L, 0, SQL_SUCCESS, "8 9 10", 0, "4:0 6:8 6:9 6:10"}}},
        {"PRIOR from rows 2-4 moves to row 1 with 11011",
         {{3, A, 2, SQL_SUCCESS, "2 3 4", 0}, {3, P, 0, SQL_SUCCESS_WITH_INFO, "1 2 3", -11011}}},
        {"PRIOR from rows 1-3 is before the start; NEXT then gives rows 1-3",
         {{3, F, 0, SQL_SUCCESS, "1 2 3", 0}, {3, P, 0, SQL_NO_DATA, "", 0}, {3, N, 0, SQL_SUCCESS, "1 2 3", 0}}},
        {"PRIOR after the end gives the last rowset",
         {{3, A, 11, SQL_NO_DATA, "", 0}, {3, P, 0, SQL_SUCCESS, "8 9 10", 0}}},
        {"ABSOLUTE -2 starts at row 9", {{3, A, -2, SQL_SUCCESS, "9 10 -", 0}}},
        {"ABSOLUTE -11 with rowset 3 is before the start", {{3, A, -11, SQL_NO_DATA, "", 0}}},
        {"ABSOLUTE -11 after a fetch is before the start as well",
         {{1, F, 0, SQL_SUCCESS, "1", 0}, {3, A, -11, SQL_NO_DATA, "", 0}}},
        {"ABSOLUTE 0 is before the start", {{3, A, 0, SQL_NO_DATA, "", 0}}},
        {"ABSOLUTE 11 before the count is known: the server has no such row", {{3, A, 11, SQL_NO_DATA, "", 0}}},
        {"ABSOLUTE 11 once the count is known", {{3, L, 0, SQL_SUCCESS, "8 9 10", 0}, {3, A, 11, SQL_NO_DATA, "", 0}}},
        {"RELATIVE forward and back, before the start and after the end",
         {{3, A, 4, SQL_SUCCESS, "4 5 6", 0}, {3, R, 2, SQL_SUCCESS, "6 7 8", 0}, {3, R, -3, SQL_SUCCESS, "3 4 5", 0},
          {3, R, -3, SQL_SUCCESS_WITH_INFO, "1 2 3", -11011}, {3, R, -1, SQL_NO_DATA, "", 0},
          {3, R, 2, SQL_SUCCESS, "2 3 4", 0}, {3, L, 0, SQL_SUCCESS, "8 9 10", 0}, {3, R, 5, SQL_NO_DATA, "", 0},
          {3, R, -2, SQL_SUCCESS, "9 10 -", 0}}},
        {"RELATIVE past the start by more than a rowset is before the start",
         {{3, A, 3, SQL_SUCCESS, "3 4 5", 0}, {3, R, -4, SQL_NO_DATA, "", 0}}},
        {"an unknown orientation", {{3, 7, 0, SQL_ERROR, "", -11086}}},
        {"BOOKMARK without bookmarks in use", {{3, SQL_FETCH_BOOKMARK, 0, SQL_ERROR, "", -11086}}},
    };
    for (const walk &w : walks) {
        SCOPED_TRACE(w.why);
        // A cursor type can be set only while no cursor is open, which the SQL_CLOSE at the end of
        // each walk provides for the next one.
        EXPECT_EQ(SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
                  SQL_SUCCESS);
        rowset r;
        // The size here only sets up the binding; each step puts its own size in place before it
        // fetches.
        r.bind(x, 3);
        ASSERT_EQ(x.direct("SELECT a FROM " + t + " ORDER BY a"), SQL_SUCCESS);
        for (size_t i = 0; i < w.steps.size(); ++i) {
            const step &s = w.steps[i];
            SCOPED_TRACE("step " + std::to_string(i + 1));
            // ODBC lets the rowset size change between fetches, and the next fetch uses the new
            // one. That is how a walk goes from a rowset of 1 to one of 3 without running the
            // query again.
            SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(s.size), 0);
            // Marks the end of the trace just before the call, so that only the requests of this
            // step are compared and not those of the steps before or of the execute.
            const size_t from = Servers::get().wire_size();
            const SQLRETURN rc = SQLFetchScroll(x.stmt, s.orientation, s.offset);
            EXPECT_EQ(rc, s.rc) << x.natives();
            // For LAST the list tells two ways apart. A rowset of 1 needs the single request
            // "4:0", since the last row is the whole rowset. A rowset of 3 must first learn that
            // there are 10 rows and then asks for 8, 9 and 10 by number.
            if (s.requests != nullptr) {
                EXPECT_EQ(scroll_requests(from), s.requests);
            }
            // After SQL_NO_DATA or an error the buffers hold no rowset to compare, and the table
            // leaves the rows of such steps empty.
            if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_EQ(r.text(s.size), s.rows);
            }
            // An error is compared even when the step names no native, so an unexpected SQL_ERROR
            // shows its code in the failure text.
            if (s.warning != 0 || rc == SQL_ERROR) {
                EXPECT_EQ(x.native(), s.warning);
            }
        }
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        SQLFreeStmt(x.stmt, SQL_UNBIND);
    }
}

TEST_F(Fetch, BookmarksOfAStaticCursor)
{
    session x(SQL_OV_ODBC3, "ENABLESCROLLABLECURSORS=1");
    const std::string t = numbers(x, 10);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    // Bookmarks have to be asked for before the statement runs. Column 0 then exists beside the
    // columns of the select list.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0);
    rowset r;
    r.bind(x, 1);
    SQLINTEGER mark = 0;
    SQLLEN mark_len = 0;
    // A variable-length bookmark is bound as binary. This one takes four bytes, so an SQLINTEGER
    // is large enough to hold it.
    EXPECT_EQ(SQLBindCol(x.stmt, 0, SQL_C_BINARY, &mark, sizeof mark, &mark_len), SQL_SUCCESS);
    ASSERT_EQ(x.direct("SELECT a FROM " + t + " ORDER BY a"), SQL_SUCCESS);
    // Refused because no bookmark has been handed over yet: SQL_ATTR_FETCH_BOOKMARK_PTR is set
    // only further down. The refusal leaves the cursor usable for the ABSOLUTE fetch that follows.
    EXPECT_EQ(SQLFetchScroll(x.stmt, SQL_FETCH_BOOKMARK, 0), SQL_ERROR);
    EXPECT_EQ(x.native(), -11091);
    EXPECT_EQ(SQLFetchScroll(x.stmt, SQL_FETCH_ABSOLUTE, 6), SQL_SUCCESS);
    EXPECT_EQ(r.v[0], 6);
    // The bookmark of a row is its number in the result, so row 6 gives 6. The fetches below rely
    // on no more than handing the same bytes back.
    EXPECT_EQ(mark, 6);
    EXPECT_EQ(mark_len, 4);
    // A copy is needed because `mark` is still bound: the FIRST below overwrites it with the
    // bookmark of row 1.
    const SQLINTEGER kept = mark;
    // The attribute takes the address and not the value, so `kept` has to live until the bookmark
    // fetch is done.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_FETCH_BOOKMARK_PTR, const_cast<SQLINTEGER *>(&kept), 0);
    EXPECT_EQ(SQLFetchScroll(x.stmt, SQL_FETCH_FIRST, 0), SQL_SUCCESS);
    EXPECT_EQ(r.v[0], 1);
    // The offset counts from the bookmarked row and not from the current one. The cursor stands on
    // row 1, the bookmark is row 6, and 6 + 2 gives row 8.
    EXPECT_EQ(SQLFetchScroll(x.stmt, SQL_FETCH_BOOKMARK, 2), SQL_SUCCESS);
    EXPECT_EQ(r.v[0], 8);
}

// The calls refused by the state of the statement or of the row: fetching and reading a
// column before anything ran (11067), reading the column of a static cursor's row that
// failed (11089), and a bookmark column bound as a type a bookmark cannot be (11116).
TEST_F(Fetch, StateAndRowRefusals)
{
    session x(SQL_OV_ODBC3, "ENABLESCROLLABLECURSORS=1");
    SQLINTEGER v = 0;
    SQLLEN len = 0;
    SQLULEN n = 0;
    SQLUSMALLINT st[2] = {};
    // The refusal must be the same for the three ways to reach a row, so each is called on a
    // statement that has not run anything.
    EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
    EXPECT_EQ(x.native(), -11067);
    EXPECT_EQ(SQLExtendedFetch(x.stmt, SQL_FETCH_NEXT, 0, &n, st), SQL_ERROR);
    EXPECT_EQ(x.native(), -11067);
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11067);

    const std::string t = fresh_table("fr");
    ASSERT_EQ(x.direct("CREATE TABLE " + t + " (k INTEGER, a INTEGER)"), SQL_SUCCESS);
    // 70000 is above 32767, the largest SQL_C_SSHORT, so this row fails when `a` is bound as a
    // short, while the 5 of the next row fits.
    ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (1, 70000)"), SQL_SUCCESS);
    ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (2, 5)"), SQL_SUCCESS);
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
    SQLSMALLINT small[2] = {};
    SQLLEN small_len[2] = {};
    SQLUSMALLINT status[2] = {};
    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(2), 0);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    ASSERT_EQ(SQLBindCol(x.stmt, 2, SQL_C_SSHORT, small, sizeof small[0], small_len), SQL_SUCCESS);
    const std::string q = "SELECT k, a FROM " + t + " ORDER BY k";
    ASSERT_EQ(x.direct(q), SQL_SUCCESS);
    // One good row is enough to make the result SQL_SUCCESS_WITH_INFO. Had both rows failed, the
    // fetch would return SQL_ERROR.
    EXPECT_EQ(SQLFetch(x.stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(status[0], SQL_ROW_ERROR);
    EXPECT_EQ(status[1], SQL_ROW_SUCCESS);
    EXPECT_EQ(small[1], 5);
    // SQLGetData reads the first row of the rowset, which is the failed one. Column 1 holds a
    // plain 1 that would convert, so the refusal comes from the state of the row and not from the
    // value.
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11089);
    // The cursor must be closed before the bookmark attribute below can be set, and the short
    // binding is dropped so that the failure of row 1 does not return and hide the one looked for.
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    SQLFreeStmt(x.stmt, SQL_UNBIND);

    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0);
    SQLINTEGER mark = 0;
    // SQLBindCol refuses it at once; a record set through the descriptor meets the fetch.
    EXPECT_EQ(SQLBindCol(x.stmt, 0, SQL_C_SLONG, &mark, sizeof mark, &len), SQL_ERROR);
    // This is the row descriptor that SQLBindCol writes to. Going through it directly sets the
    // record of column 0 without the type check of SQLBindCol.
    SQLHDESC ard = nullptr;
    SQLGetStmtAttr(x.stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr);
    // The type goes in before the data pointer, since under ODBC a change of type may clear the
    // pointer of a record. The data pointer is what makes the column bound.
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_SLONG), 0),
              SQL_SUCCESS);
    ASSERT_EQ(SQLSetDescField(ard, 0, SQL_DESC_DATA_PTR, &mark, 0), SQL_SUCCESS);
    ASSERT_EQ(x.direct(q), SQL_SUCCESS);
    // With the bad record in place the execute still succeeds, and it is the fetch that looks at
    // the type and refuses.
    EXPECT_EQ(SQLFetch(x.stmt), SQL_ERROR);
    EXPECT_EQ(x.native(), -11116);
}

TEST_F(Fetch, ForwardOnlyCursors)
{
    session x;
    const std::string t = numbers(x, 10);
    const std::string q = "SELECT a FROM " + t + " ORDER BY a";
    rowset r;

    // A rowset of 1: the first fetch brings a round of rows, the next ones take them from
    // the buffer without a request.
    r.bind(x, 1);
    ASSERT_EQ(x.direct(q), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    // The number of rows the first reply left in the driver's buffer. It has to be above 1, or the
    // next fetch could not be served from the buffer and the checks below would prove nothing.
    const int32_t held = x.s()->rows_held;
    EXPECT_GT(held, 1);
    const unsigned char *first = x.s()->cur_row;
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    EXPECT_EQ(r.v[0], 2);
    // Three signs that the second row came out of the buffer: the row counter went on to 2, the
    // row pointer moved forward in the same memory, and the number of rows held is the same. A new
    // round would start the counter again.
    EXPECT_EQ(x.s()->buffered_row, 2);
    EXPECT_GT(x.s()->cur_row, first);
    EXPECT_EQ(x.s()->rows_held, held);

    // The refusals of other orientations.
    EXPECT_EQ(SQLFetchScroll(x.stmt, SQL_FETCH_PRIOR, 0), SQL_ERROR);
    EXPECT_EQ(x.native(), -11086);
    // The statement is closed and run again so that the next refusal is seen on a fresh cursor.
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    ASSERT_EQ(x.direct(q), SQL_SUCCESS);
    SQLULEN n = 0;
    SQLUSMALLINT st[10] = {};
    // The same kind of refusal has other codes through the ODBC 2 call: -11060 with a secondary
    // code, where SQLFetchScroll gives -11086.
    EXPECT_EQ(SQLExtendedFetch(x.stmt, SQL_FETCH_FIRST, 0, &n, st), SQL_ERROR);
    EXPECT_EQ(x.native(), -11060);
    EXPECT_EQ(x.secondary(), -11307);
    SQLFreeStmt(x.stmt, SQL_CLOSE);

    // A rowset of 10 with 4 rows left: 4 rows, the others SQL_ROW_NOROW; then SQL_NO_DATA.
    r.bind(x, 1);
    ASSERT_EQ(x.direct(q), SQL_SUCCESS);
    // Six fetches of one row each use up rows 1 to 6 and leave 7 to 10 for the wide rowset.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    // Changed in the middle of an open cursor: the following fetch must fill ten elements although
    // those before it filled one.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(10), 0);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    EXPECT_EQ(r.fetched, 4u);
    EXPECT_EQ(r.text(10), "7 8 9 10 - - - - - -");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(r.status[i], SQL_ROW_SUCCESS);
    // The short rowset did return SQL_SUCCESS. Only the fetch after it reports the end, and that
    // one also sets the count to 0 and marks all ten statuses as missing, so no status of the last
    // rowset is left behind.
    EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
    EXPECT_EQ(r.fetched, 0u);
    EXPECT_EQ(r.text(10), "- - - - - - - - - -");
    // SQLGetData after the last row.
    SQLINTEGER v = 0;
    SQLLEN len = 0;
    // Past the end there is no current row, which is refused with the same native as a read before
    // the first fetch in GetDataRules.
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11031);
    SQLFreeStmt(x.stmt, SQL_CLOSE);

    // At most 5 rows, rowset 3: 3 rows, then 2 and a missing one, then SQL_NO_DATA.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(5), 0);
    r.bind(x, 3);
    ASSERT_EQ(x.direct(q), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    EXPECT_EQ(r.text(3), "1 2 3");
    EXPECT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    EXPECT_EQ(r.text(3), "4 5 -");
    EXPECT_EQ(r.fetched, 2u);
    EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
    SQLFreeStmt(x.stmt, SQL_CLOSE);
}

TEST_F(Fetch, ColumnWiseAndRowWiseArrays)
{
    session x;
    const std::string t = fresh_table("fa");
    ASSERT_EQ(x.direct("CREATE TABLE " + t + " (a INTEGER, b FLOAT)"), SQL_SUCCESS);
    // 250 rows make two full rowsets of 100 and one of 50. The halves in column b are exact in
    // binary, so the values can be compared with == below.
    for (int i = 1; i <= 250; ++i)
        ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (" + std::to_string(i) + ", " + std::to_string(i) + ".5)"),
                  SQL_SUCCESS);
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    const std::string q = "SELECT a, b FROM " + t + " ORDER BY a";
    SQLUSMALLINT st[100] = {};
    SQLULEN fetched = 0;
    // These attributes hold for both parts of the test, which differ only in how the column
    // buffers are laid out.
    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(100), 0);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_STATUS_PTR, st, 0);
    SQLSetStmtAttr(x.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    {
        SCOPED_TRACE("column-wise");
        static SQLINTEGER a[100];
        static SQLLEN al[100];
        static double b[100];
        static SQLLEN bl[100];
        // The buffer length is given as 0 because ODBC ignores it for fixed-size C types. In
        // column-wise binding the element size follows from the C type: 4 bytes for `a` and 8 for
        // `b`.
        SQLBindCol(x.stmt, 1, SQL_C_SLONG, a, 0, al);
        SQLBindCol(x.stmt, 2, SQL_C_DOUBLE, b, 0, bl);
        ASSERT_EQ(x.direct(q), SQL_SUCCESS);
        // Runs on across the rowsets, so it proves that no row is lost or repeated where one
        // rowset ends and the next begins.
        int next = 1;
        SQLRETURN rc;
        // The last rowset, with only 50 rows, also returns SQL_SUCCESS, so the loop takes it in
        // and ends on the return after it.
        while ((rc = SQLFetch(x.stmt)) == SQL_SUCCESS) {
            for (SQLULEN i = 0; i < fetched; ++i, ++next) {
                ASSERT_EQ(st[i], SQL_ROW_SUCCESS);
                ASSERT_EQ(a[i], next);
                ASSERT_EQ(b[i], next + 0.5);
                ASSERT_EQ(al[i], 4);
            }
        }
        EXPECT_EQ(rc, SQL_NO_DATA);
        // One past the last value: `next` was increased once for each of the 250 rows.
        EXPECT_EQ(next, 251);
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        // Drops the column-wise addresses before the same columns are bound into the structures.
        SQLFreeStmt(x.stmt, SQL_UNBIND);
    }
    {
        SCOPED_TRACE("row-wise");
        // The value and the length of a column lie side by side here, so both addresses advance by
        // the size of the whole structure.
        struct row {
            SQLINTEGER a;
            SQLLEN al;
            double b;
            SQLLEN bl;
        };
        static row rows[100];
        // The bind type is the distance in bytes from one row to the next. The value of column 1
        // in row i is written at &rows[0].a + i * sizeof(row), counted in bytes. Without this
        // attribute the driver would place the values as in packed arrays and write over the
        // neighbouring fields.
        SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(row)), 0);
        // Only the addresses in the first structure are given; the driver works out those of the
        // other 99.
        SQLBindCol(x.stmt, 1, SQL_C_SLONG, &rows[0].a, 0, &rows[0].al);
        SQLBindCol(x.stmt, 2, SQL_C_DOUBLE, &rows[0].b, 0, &rows[0].bl);
        ASSERT_EQ(x.direct(q), SQL_SUCCESS);
        int next = 1;
        SQLRETURN rc;
        while ((rc = SQLFetch(x.stmt)) == SQL_SUCCESS) {
            // `next` is 1, 101 and 201 at the start of the three rowsets, so the first two must
            // have 100 rows and the last one 50.
            EXPECT_EQ(fetched, next <= 200 ? 100u : 50u);
            for (SQLULEN i = 0; i < fetched; ++i, ++next) {
                ASSERT_EQ(rows[i].a, next);
                ASSERT_EQ(rows[i].b, next + 0.5);
                ASSERT_EQ(rows[i].bl, 8);
            }
            // Looks at the first element after the last row, which is index 50 in the last rowset.
            // A full rowset has no such element, hence the condition.
            if (fetched < 100) {
                EXPECT_EQ(st[fetched], SQL_ROW_NOROW);
            }
        }
        EXPECT_EQ(rc, SQL_NO_DATA);
        EXPECT_EQ(next, 251);
        SQLFreeStmt(x.stmt, SQL_CLOSE);
    }
}

// Rows whose conversion fails: -1 into SQL_C_ULONG is out of range (22003).
struct failing_rows {
    // The case fixes the values put in the table, the rowset size and the way of fetching, against
    // the result, the row statuses and the natives in record order.
    const char *why;
    SQLINTEGER version;
    // True fetches with SQLExtendedFetch, which takes its own count and status arguments. False
    // uses SQLFetch, which finds them through statement attributes.
    bool extended;
    std::vector<int> values;
    SQLULEN size;
    SQLRETURN rc;
    std::vector<SQLUSMALLINT> statuses;
    std::string natives;
};

TEST_F(Fetch, RowsThatFailInARowset)
{
    // Two rules show in the table. The fetch returns SQL_ERROR only if no row of the rowset is
    // good; one good row turns it into SQL_SUCCESS_WITH_INFO, wherever that row stands. Each
    // failed row leaves one -11025, and under ODBC 2 a -11006 for each failed row follows after
    // all of these. Two failures thus give four records under ODBC 2 and two under ODBC 3.
    const std::vector<failing_rows> cases = {
        {"rowset 1, ODBC 3 fetching", SQL_OV_ODBC3, false, {-1}, 1, SQL_ERROR, {SQL_ROW_ERROR}, "-11025"},
        {"rowset 1, ODBC 2 fetching", SQL_OV_ODBC2, true, {-1}, 1, SQL_ERROR, {SQL_ROW_ERROR}, "-11025 -11006"},
        {"all three fail, ODBC 3", SQL_OV_ODBC3, false, {-1, -1, -1}, 3, SQL_ERROR,
         {SQL_ROW_ERROR, SQL_ROW_ERROR, SQL_ROW_ERROR}, "-11025 -11025 -11025"},
        {"the first two fail, ODBC 3", SQL_OV_ODBC3, false, {-1, -1, 5}, 3, SQL_SUCCESS_WITH_INFO,
         {SQL_ROW_ERROR, SQL_ROW_ERROR, SQL_ROW_SUCCESS}, "-11025 -11025"},
        {"a later row fails, ODBC 3", SQL_OV_ODBC3, false, {4, -1, 5}, 3, SQL_SUCCESS_WITH_INFO,
         {SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS}, "-11025"},
        {"the first two fail, ODBC 2: two warnings 11006", SQL_OV_ODBC2, true, {-1, -1, 5}, 3,
         SQL_SUCCESS_WITH_INFO, {SQL_ROW_ERROR, SQL_ROW_ERROR, SQL_ROW_SUCCESS}, "-11025 -11025 -11006 -11006"},
    };
    for (const failing_rows &c : cases) {
        SCOPED_TRACE(c.why);
        // The ODBC version is chosen when the connection is made, so each case needs a session of
        // its own.
        session x(c.version);
        const std::string t = fresh_table("ff");
        // The statuses are compared by position, so the rows must come back as they were inserted.
        // Ordering by `k` does that, as the column numbers the rows itself although 0 is given for
        // it.
        ASSERT_EQ(x.direct("CREATE TABLE " + t + " (k SERIAL, a INTEGER)"), SQL_SUCCESS);
        for (int v : c.values)
            ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (0, " + std::to_string(v) + ")"), SQL_SUCCESS);
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        SQLUINTEGER v[3] = {};
        SQLLEN ind[3] = {};
        // 9 is no row status, so an element that the driver left alone is noticed. Starting from 0
        // would hide it, because SQL_ROW_SUCCESS is 0.
        SQLUSMALLINT st[3] = {9, 9, 9};
        SQLULEN n = 0;
        // Bound before the execute and with the default column-wise layout. The arrays hold three
        // elements, the largest rowset in the table.
        SQLBindCol(x.stmt, 1, SQL_C_ULONG, v, 0, ind);
        ASSERT_EQ(x.direct("SELECT a FROM " + t + " ORDER BY k"), SQL_SUCCESS);
        SQLRETURN rc;
        if (c.extended) {
            // SQLExtendedFetch takes its rowset size from this attribute and SQLFetch from
            // SQL_ATTR_ROW_ARRAY_SIZE, so each branch sets the one its call reads.
            SQLSetStmtAttr(x.stmt, SQL_ROWSET_SIZE, reinterpret_cast<SQLPOINTER>(c.size), 0);
            rc = SQLExtendedFetch(x.stmt, SQL_FETCH_NEXT, 0, &n, st);
        } else {
            SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(c.size), 0);
            SQLSetStmtAttr(x.stmt, SQL_ATTR_ROW_STATUS_PTR, st, 0);
            SQLSetStmtAttr(x.stmt, SQL_ATTR_ROWS_FETCHED_PTR, &n, 0);
            rc = SQLFetch(x.stmt);
        }
        EXPECT_EQ(rc, c.rc);
        // Failed rows count as fetched: with three failures out of three the count is still 3.
        EXPECT_EQ(n, c.size);
        for (size_t i = 0; i < c.statuses.size(); ++i)
            EXPECT_EQ(st[i], c.statuses[i]) << "row " << i;
        EXPECT_EQ(x.natives(), c.natives);
    }
}

TEST_F(Fetch, GetDataRules)
{
    session x;
    const std::string t = fresh_table("fg");
    ASSERT_EQ(x.direct("CREATE TABLE " + t + " (a INTEGER, b DECIMAL(8,2))"), SQL_SUCCESS);
    ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (42, 3.75)"), SQL_SUCCESS);
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    ASSERT_EQ(x.direct("SELECT a, b FROM " + t), SQL_SUCCESS);
    SQLINTEGER v = 0;
    SQLLEN len = 0;
    // The statement has run, but no row is current until the first fetch. This is another state
    // than a statement that has not run, which gives -11067 in StateAndRowRefusals.
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11031);
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    // SQL_ARD_TYPE takes the type of the column's ARD record.
    SQLSetDescField(x.s()->cur_ard, 2, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_CHAR), 0);
    char text[16] = {};
    EXPECT_EQ(SQLGetData(x.stmt, 2, SQL_ARD_TYPE, text, sizeof text, &len), SQL_SUCCESS);
    EXPECT_STREQ(text, "3.75");
    // The length counts the characters of the text without its terminator.
    EXPECT_EQ(len, 4);
    // A fixed-size value is returned once: the next call has no data.
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len), SQL_SUCCESS);
    EXPECT_EQ(v, 42);
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_SLONG, &v, 0, &len), SQL_NO_DATA);
    // The argument checks.
    EXPECT_EQ(SQLGetData(x.stmt, 3, SQL_C_SLONG, &v, 0, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11103);
    EXPECT_EQ(SQLGetData(x.stmt, 0, SQL_C_SLONG, &v, 0, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11103);
    // A negative length and a missing buffer are refused with separate natives, on a column that
    // could otherwise still be read.
    EXPECT_EQ(SQLGetData(x.stmt, 2, SQL_C_CHAR, text, -1, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11071);
    EXPECT_EQ(SQLGetData(x.stmt, 2, SQL_C_CHAR, nullptr, 4, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11066);
    // The borrowed record is the application's again, also after a failed conversion, and
    // its binding still converts.
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    SQLINTEGER bound = 0;
    SQLLEN bound_len = 0;
    // Binds the column as a number so that the later read of the same column as text has to use
    // the record with another type, pointer and length.
    EXPECT_EQ(SQLBindCol(x.stmt, 1, SQL_C_SLONG, &bound, 0, &bound_len), SQL_SUCCESS);
    ASSERT_EQ(x.direct("SELECT a, b FROM " + t), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
    EXPECT_EQ(bound, 42);
    // A copy of the whole record, taken before SQLGetData, to compare with what the record holds
    // after it.
    const cli_descrec before = x.s()->cur_ard->recs[1];
    // The text "42" needs three bytes with its terminator and gets two, so the conversion fails
    // after the record was borrowed. A record not put back on this path would show in the
    // comparisons below.
    EXPECT_EQ(SQLGetData(x.stmt, 1, SQL_C_CHAR, text, 2, &len), SQL_ERROR);
    EXPECT_EQ(x.native(), -11025);
    const cli_descrec &rec = x.s()->cur_ard->recs[1];
    EXPECT_EQ(rec.data_ptr, before.data_ptr);
    EXPECT_EQ(rec.indicator_ptr, before.indicator_ptr);
    EXPECT_EQ(rec.octet_length_ptr, before.octet_length_ptr);
    EXPECT_EQ(rec.concise_type, SQL_C_SLONG);
    EXPECT_EQ(rec.octet_length, before.octet_length);
    EXPECT_NE(x.s()->ird.recs[1].conv_ready, 0);
}

// SQLGetData chooses a column's routine again only when what the choice rests on changed:
// a read after another C type, an ARD record retyped, a binding, a statement whose column
// at that position is of another type, or a buffer length of 0, must each convert as if
// no read had come before.  Values are rendered "value/length".
TEST_F(Fetch, GetDataChoiceFollowsWhatChanged)
{
    session x;
    const std::string t = fresh_table("fc");
    ASSERT_EQ(x.direct("CREATE TABLE " + t + " (a INTEGER, b DECIMAL(8,2), c VARCHAR(10))"), SQL_SUCCESS);
    // The two rows are alike, so when the second read is on the next row a different result can
    // come only from the change in between.
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (12345, 3.75, '77')"), SQL_SUCCESS);
    SQLFreeStmt(x.stmt, SQL_CLOSE);
    // What happens after the first read: nothing but the next fetch, a new type in the ARD record,
    // a binding, or another statement.
    enum change { next_row, ard_as_double, bound_as_char, other_select };
    // The arguments of one SQLGetData call. A buffer of 0 is right for a fixed-size type, where it
    // is ignored, but for text it means that there is no room at all.
    struct read {
        SQLUSMALLINT column;
        SQLSMALLINT ctype;
        SQLLEN buffer;
    };
    struct row {
        const char *what;
        read first;
        const char *first_want;
        change between;
        const char *select_after;       // other_select: the statement run before the second read
        read second;
        SQLRETURN rc;
        const char *want;               // the second read, or the bound buffer
    };
    // The lengths tell which routine ran: 12345 is 5 long as text, 4 as an integer and 8 as a
    // double. Reading the DECIMAL 3.75 as an integer gives 3 with a warning for the lost fraction.
    // Text into a buffer of 0 stores nothing but still reports the full length 2, hence "/2".
    const row rows[] = {
        {"another C type on the next row", {1, SQL_C_SLONG, 0}, "12345/4", next_row, nullptr,
         {1, SQL_C_CHAR, 16}, SQL_SUCCESS, "12345/5"},
        {"text, then a fixed type", {1, SQL_C_CHAR, 16}, "12345/5", next_row, nullptr, {1, SQL_C_DOUBLE, 0},
         SQL_SUCCESS, "12345/8"},
        {"the ARD record retyped, read with its type", {1, SQL_C_SLONG, 0}, "12345/4", ard_as_double, nullptr,
         {1, SQL_ARD_TYPE, 8}, SQL_SUCCESS, "12345/8"},
        {"the column bound as text after a read", {1, SQL_C_SLONG, 0}, "12345/4", bound_as_char, nullptr,
         {1, SQL_C_CHAR, 16}, SQL_SUCCESS, "12345/5"},
        {"a DECIMAL where the INTEGER was", {1, SQL_C_SLONG, 0}, "12345/4", other_select, "SELECT b, a FROM ",
         {1, SQL_C_SLONG, 0}, SQL_SUCCESS_WITH_INFO, "3/4"},
        {"a VARCHAR where the INTEGER was", {1, SQL_C_CHAR, 16}, "12345/5", other_select, "SELECT c, a FROM ",
         {1, SQL_C_CHAR, 16}, SQL_SUCCESS, "77/2"},
        {"a VARCHAR as text, then as a number", {3, SQL_C_CHAR, 16}, "77/2", next_row, nullptr,
         {3, SQL_C_SLONG, 0}, SQL_SUCCESS, "77/4"},
        {"a VARCHAR as a number, then as text", {3, SQL_C_SLONG, 0}, "77/4", next_row, nullptr,
         {3, SQL_C_CHAR, 16}, SQL_SUCCESS, "77/2"},
        {"the same text into no buffer", {3, SQL_C_CHAR, 16}, "77/2", next_row, nullptr, {3, SQL_C_CHAR, 0},
         SQL_SUCCESS_WITH_INFO, "/2"},
    };
    // Reads a value and renders it by the C type it came as.
    auto get = [&](const read &r, SQLSMALLINT as, SQLRETURN *rc) {
        // One piece of memory for the three kinds of value. It starts out zeroed, so a read that
        // stores nothing renders as an empty text.
        union {
            SQLINTEGER l;
            SQLDOUBLE d;
            char text[16];
        } v{};
        SQLLEN len = 0;
        *rc = SQLGetData(x.stmt, r.column, r.ctype, &v, r.buffer, &len);
        char out[48];
        if (as == SQL_C_SLONG)
            std::snprintf(out, sizeof out, "%d/%ld", static_cast<int>(v.l), static_cast<long>(len));
        else if (as == SQL_C_DOUBLE)
            std::snprintf(out, sizeof out, "%g/%ld", v.d, static_cast<long>(len));
        else
            std::snprintf(out, sizeof out, "%.*s/%ld", 15, v.text, static_cast<long>(len));
        return std::string(out);
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(x.direct("SELECT a, b, c FROM " + t), SQL_SUCCESS) << x.message();
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        SQLRETURN rc = SQL_ERROR;
        EXPECT_EQ(get(r.first, r.first.ctype, &rc), r.first_want);
        EXPECT_EQ(rc, SQL_SUCCESS);
        char bound[16] = {};
        SQLLEN bound_len = 0;
        // Follows the C type of the second read, except where the ARD record decides the type and
        // the switch replaces it.
        SQLSMALLINT as = r.second.ctype;
        switch (r.between) {
        case next_row:
            break;
        case ard_as_double:
            ASSERT_EQ(SQLSetDescField(x.s()->cur_ard, r.second.column, SQL_DESC_CONCISE_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQL_C_DOUBLE), 0),
                      SQL_SUCCESS);
            as = SQL_C_DOUBLE;
            break;
        case bound_as_char:
            // From here the fetch itself fills the column, so the second value is taken from
            // `bound` and the read in the table is not made for this row.
            ASSERT_EQ(SQLBindCol(x.stmt, r.second.column, SQL_C_CHAR, bound, sizeof bound, &bound_len), SQL_SUCCESS);
            break;
        case other_select:
            // The statement handle stays the same while the column at position 1 gets another
            // type. The fetch below then brings the first row of the new result, where the other
            // changes move on to the second row of the old one.
            SQLFreeStmt(x.stmt, SQL_CLOSE);
            ASSERT_EQ(x.direct(r.select_after + t), SQL_SUCCESS) << x.message();
            break;
        }
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        // `bound` was filled by the fetch just done, with its length in `bound_len`, and is
        // rendered in the same "value/length" form.
        if (r.between == bound_as_char) {
            EXPECT_EQ(std::string(bound) + "/" + std::to_string(bound_len), r.want);
        } else {
            EXPECT_EQ(get(r.second, as, &rc), r.want);
            EXPECT_EQ(rc, r.rc) << x.message();
        }
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        // `bound` ends with this turn of the loop, and a column left bound would also change how
        // the next row of the table starts.
        SQLFreeStmt(x.stmt, SQL_UNBIND);
    }
}

// Under OPTOFC the open waits for the first fetch, which opens the cursor and fetches in one
// request.  With deferred prepare the prepare travels in that request too, and the columns
// are described only by its reply: the bound pointers are the application's again after
// the rowset, so that the later rounds fill the same buffers, also when the statement runs
// again (executed directly, its prepare travels again) and for a static cursor.
TEST_F(Fetch, OpenFetchCloseOpensAtTheFirstFetch)
{
    // The three switches are independent, but only five of the eight combinations are run: all
    // four without a static cursor, and the static one with deferred prepare and SQLExecDirect.
    struct variant {
        bool deferred;
        bool prepared;      // SQLPrepare and SQLExecute, else SQLExecDirect
        bool scrolls;       // a static cursor
    };
    const variant variants[] = {{false, false, false}, {true, false, false}, {false, true, false},
                                {true, true, false},   {true, false, true}};
    for (const variant v : variants) {
        const bool deferred = v.deferred;
        SCOPED_TRACE(std::string(deferred ? "deferred prepare" : "prepared at once") +
                     (v.prepared ? ", SQLExecute" : ", SQLExecDirect") + (v.scrolls ? ", static" : ""));
        session x(SQL_OV_ODBC3, "OPTIMIZEAUTOCOMMIT=1;OPTOFC=1;ENABLESCROLLABLECURSORS=1;");
        const std::string t = numbers(x, 5);
        // The cursor type and the deferred prepare are both set before the statement is prepared,
        // since they decide what the execute sends.
        if (v.scrolls) {
            SQLSetStmtAttr(x.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0);
        }
        if (deferred) {
            EXPECT_EQ(SQLSetStmtAttr(x.stmt, SQL_VLM_ATTR_DEFERRED_PREPARE, reinterpret_cast<SQLPOINTER>(1), 0),
                      SQL_SUCCESS);
        }
        rowset r;
        // With 5 rows and a rowset of 2 the result takes three fetches: two full ones and a last
        // one with a single row.
        r.bind(x, 2);
        const std::string q = "SELECT a FROM " + t + " ORDER BY a";
        // Runs the query in the way the variant asks for. If the prepare fails, its code is
        // returned and nothing is executed.
        auto run = [&] {
            if (!v.prepared)
                return x.direct(q);
            const SQLRETURN rc = SQLPrepare(x.stmt, text_of(q), SQL_NTS);
            return rc != SQL_SUCCESS ? rc : SQLExecute(x.stmt);
        };
        ASSERT_EQ(run(), SQL_SUCCESS) << x.natives();
        // After a successful execute the open is still waiting, which is what 1 stands for here. A
        // driver that opened at once would give the same rows and be noticed only by this check.
        EXPECT_EQ(x.s()->optofc_state, 1);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS) << x.natives();
        EXPECT_EQ(r.text(2), "1 2");
        // Compares the addresses in the ARD record with those that bind() set. If the first rowset
        // left other pointers there, the fetches below would fill the wrong memory.
        EXPECT_EQ(x.s()->cur_ard->recs[1].data_ptr, static_cast<SQLPOINTER>(r.v));
        EXPECT_EQ(x.s()->cur_ard->recs[1].indicator_ptr, r.ind);
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        // The first fetch after the open takes a different path from this one, which goes through
        // the restored pointers.
        EXPECT_EQ(r.text(2), "3 4");
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
        EXPECT_EQ(r.text(2), "5 -");
        EXPECT_EQ(SQLFetch(x.stmt), SQL_NO_DATA);
        EXPECT_EQ(SQLFreeStmt(x.stmt, SQL_CLOSE), SQL_SUCCESS);
        // The statement runs again, to its end.
        ASSERT_EQ(v.prepared ? SQLExecute(x.stmt) : x.direct(q), SQL_SUCCESS) << x.natives();
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS) << x.natives();
        EXPECT_EQ(r.text(2), "1 2");
        ASSERT_EQ(SQLFetch(x.stmt), SQL_SUCCESS) << x.natives();
        EXPECT_EQ(r.text(2), "3 4");
    }
}

// ---- faults of the server's rows ---------------------------------------------------------------

struct row_fault {
    const char *why;
    const char *rule;
};

// A reply cut inside a row, and a row announced longer than it is: the fetch that meets it
// fails (08S01), no part of that round's rows is handed out, nothing hangs, and the
// statement can be freed (ASan watches for leaks).
TEST_F(Fetch, RowFaultsFailTheirFetch)
{
    // In the first case the reply ends early, in the second the announced length and the message
    // do not agree. Both must end in the same way for the application.
    const std::vector<row_fault> cases = {
        {"the connection drops in the middle of the 4th row", "drop row 4\n"},
        {"a row length past its message", "badlen row\n"},
    };
    for (const row_fault &c : cases) {
        SCOPED_TRACE(c.why);
        kit_test::scratch_dir dir("odbcfetchfault");
        // Each case starts a server process of its own, as the rule is fixed for its lifetime, and
        // gives it a scratch directory of its own.
        const int pid = standin_test::start_standin(standin_test::standin_command(
            VELMSRV_PATH, STANDIN_ENV, dir.str(), user, password, c.rule, {"--server-name", "velm_fault"}));
        ASSERT_GT(pid, 0);
        const char *port = std::getenv("STANDIN_PORT");
        const std::string where = std::string("SERVER=velm_fault;HOST=127.0.0.1;SERVICE=") + (port ? port : "") +
                                  ";PROTOCOL=vxsoctcp;DATABASE=conndb;UID=" + user + ";PWD=" + password +
                                  ";CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8";
        unsetenv("VELMORTASERVER");
        {
            conn c2;
            ASSERT_TRUE(SQL_SUCCEEDED(c2.driver_connect(where)));
            SQLHANDLE st = nullptr;
            ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, c2.handle, &st), SQL_SUCCESS);
            auto run = [&](const std::string &q) { return SQLExecDirect(st, text_of(q), SQL_NTS); };
            // A fixed name is enough here, because each case works on a server started for it
            // alone.
            ASSERT_EQ(run("CREATE TABLE rf (a INTEGER)"), SQL_SUCCESS);
            for (int i = 1; i <= 10; ++i)
                ASSERT_EQ(run("INSERT INTO rf VALUES (" + std::to_string(i) + ")"), SQL_SUCCESS);
            SQLFreeStmt(st, SQL_CLOSE);
            SQLINTEGER v = 0;
            SQLLEN ind = 0;
            SQLBindCol(st, 1, SQL_C_SLONG, &v, 0, &ind);
            ASSERT_EQ(run("SELECT a FROM rf ORDER BY a"), SQL_SUCCESS);
            int rows = 0;
            SQLRETURN rc;
            // SQLFetch is repeated until it gives anything but SQL_SUCCESS. The fault must show up
            // as SQL_ERROR and not as SQL_NO_DATA, which would pass off a cut result as a complete
            // one.
            while ((rc = SQLFetch(st)) == SQL_SUCCESS) {
                ++rows;
                EXPECT_EQ(v, rows);
            }
            EXPECT_EQ(rc, SQL_ERROR);
            // In the drop case the rows before the 4th had arrived whole. They are still not
            // handed out, since the round counts as failed altogether.
            EXPECT_EQ(rows, 0) << "no row of a failed round";
            cli_diagrec *r = cli_diag_newest(&static_cast<cli_stmt *>(st)->h);
            ASSERT_NE(r, nullptr);
            EXPECT_STREQ(r->sqlstate, "08S01");
            // A further fetch after the failure must come back, and must not claim a row.
            EXPECT_NE(SQLFetch(st), SQL_SUCCESS);
            // The statement is freed while its cursor is in the failed state and before the
            // connection goes, which is the path on which a kept buffer would leak.
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        standin_test::stop_standin(pid);
    }
}

// ---- the numeric column conversions ------------------------------------------------------

struct conversion {
    const char *column;     // the column's type
    const char *value;      // its value as a literal
    SQLSMALLINT ctype;
    SQLLEN buffer;          // bytes of the buffer
    SQLRETURN rc;
    int32_t native;         // the record's native, 0 for none
    const char *shown;      // the value stored, as text ("" when not looked at)
    SQLLEN length;          // the length/indicator stored (-99: not written)
};

// The stored value as text by the C type.
std::string shown(SQLSMALLINT ctype, const unsigned char *b, SQLLEN length)
{
    std::ostringstream o;
    switch (ctype) {
    case SQL_C_CHAR: o << std::string(reinterpret_cast<const char *>(b), strnlen(reinterpret_cast<const char *>(b), 64)); break;
    case SQL_C_WCHAR: {
        // Each unit is cut down to one char, which is enough for the plain digits and signs of
        // numbers.
        const auto *w = reinterpret_cast<const SQLWCHAR *>(b);
        for (; *w != 0; ++w)
            o << static_cast<char>(*w);
        break;
    }
    case SQL_C_SLONG: case SQL_C_LONG: { SQLINTEGER v; std::memcpy(&v, b, 4); o << v; break; }
    case SQL_C_ULONG: { SQLUINTEGER v; std::memcpy(&v, b, 4); o << v; break; }
    case SQL_C_SSHORT: case SQL_C_SHORT: { SQLSMALLINT v; std::memcpy(&v, b, 2); o << v; break; }
    case SQL_C_USHORT: { SQLUSMALLINT v; std::memcpy(&v, b, 2); o << v; break; }
    case SQL_C_STINYINT: case SQL_C_TINYINT: o << static_cast<int>(static_cast<signed char>(b[0])); break;
    case SQL_C_UTINYINT: case SQL_C_BIT: o << static_cast<int>(b[0]); break;
    case SQL_C_SBIGINT: { SQLBIGINT v; std::memcpy(&v, b, 8); o << v; break; }
    case SQL_C_UBIGINT: { SQLUBIGINT v; std::memcpy(&v, b, 8); o << v; break; }
    // Printed with the stream's default of six significant digits, so 9000000000 as a double
    // appears as "9e+09" in the table.
    case SQL_C_FLOAT: { float v; std::memcpy(&v, b, 4); o << v; break; }
    case SQL_C_DOUBLE: { double v; std::memcpy(&v, b, 8); o << v; break; }
    case SQL_C_NUMERIC: {
        // Rendered as precision, scale, sign and digits. The sign is 1 for positive and 0 for
        // negative, and val holds the digits as an integer with its lowest byte first: 300 is 44 +
        // 1 * 256. Three bytes are put together, which covers values up to 16777215, so -300
        // becomes "3,0,0,300" and 123.45 becomes "5,2,1,12345".
        SQL_NUMERIC_STRUCT n;
        std::memcpy(&n, b, sizeof n);
        o << static_cast<int>(n.precision) << "," << static_cast<int>(n.scale) << "," << static_cast<int>(n.sign)
          << "," << (n.val[0] | (n.val[1] << 8) | (n.val[2] << 16));
        break;
    }
    case SQL_C_INTERVAL_DAY: {
        SQL_INTERVAL_STRUCT iv;
        std::memcpy(&iv, b, sizeof iv);
        o << (iv.interval_sign ? "-" : "") << iv.intval.day_second.day;
        break;
    }
    // Each byte is followed by a space, the last one too, so the integer 258 reads "2 1 0 0 " with
    // the space at the end. At most 12 bytes are shown.
    case SQL_C_BINARY: for (SQLLEN i = 0; i < length && i < 12; ++i) o << static_cast<int>(b[i]) << ' '; break;
    default: o << "?";
    }
    return o.str();
}

// Each row of the table gets a fresh table with one value. The value is fetched into a bound
// buffer filled with a marker, then the result, the native, the length, the stored value and the
// byte after the buffer are compared.
TEST_F(Fetch, NumericColumnConversions)
{
    // The rows sit in pairs around a limit. 12345 as text needs 6 bytes: with 5 the fetch fails,
    // though "1234" is already stored. 2147483647 fits an SQL_C_SLONG and 2147483648 does not. A
    // value out of range is an error and leaves the length unwritten, while a lost fraction is
    // only a warning, so 3.7 gives 3 and -0.5 gives 0 even in an unsigned type. That warning is
    // -11278 in general but -11003 for DECIMAL into SQL_C_USHORT.
    const std::vector<conversion> rows = {
        // INTEGER
        {"INTEGER", "NULL", SQL_C_SLONG, 4, SQL_SUCCESS, 0, "", SQL_NULL_DATA},
        {"INTEGER", "-1", SQL_C_SLONG, 4, SQL_SUCCESS, 0, "-1", 4},
        {"INTEGER", "-1", SQL_C_ULONG, 4, SQL_ERROR, -11025, "", -99},
        {"INTEGER", "70000", SQL_C_SSHORT, 2, SQL_ERROR, -11025, "", -99},
        {"INTEGER", "65535", SQL_C_USHORT, 2, SQL_SUCCESS, 0, "65535", 2},
        {"INTEGER", "-128", SQL_C_STINYINT, 1, SQL_SUCCESS, 0, "-128", 1},
        {"INTEGER", "256", SQL_C_UTINYINT, 1, SQL_ERROR, -11025, "", -99},
        {"INTEGER", "2", SQL_C_BIT, 1, SQL_ERROR, -11025, "", -99},
        {"INTEGER", "-7", SQL_C_SBIGINT, 8, SQL_SUCCESS, 0, "-7", 8},
        {"INTEGER", "-7", SQL_C_UBIGINT, 8, SQL_ERROR, -11025, "", -99},
        {"INTEGER", "12345", SQL_C_CHAR, 5, SQL_ERROR, -11025, "1234", -99},
        {"INTEGER", "12345", SQL_C_CHAR, 6, SQL_SUCCESS, 0, "12345", 5},
        {"INTEGER", "12345", SQL_C_DOUBLE, 8, SQL_SUCCESS, 0, "12345", 8},
        {"INTEGER", "-300", SQL_C_NUMERIC, 19, SQL_SUCCESS, 0, "3,0,0,300", 19},
        {"INTEGER", "-3", SQL_C_INTERVAL_DAY, 28, SQL_SUCCESS, 0, "-3", 28},
        {"INTEGER", "258", SQL_C_BINARY, 4, SQL_SUCCESS, 0, "2 1 0 0 ", 4},
        {"INTEGER", "258", SQL_C_BINARY, 2, SQL_ERROR, -11025, "", -99},
        // SMALLINT
        {"SMALLINT", "-5", SQL_C_USHORT, 2, SQL_ERROR, -11025, "", -99},
        {"SMALLINT", "-5", SQL_C_SLONG, 4, SQL_SUCCESS, 0, "-5", 4},
        {"SMALLINT", "200", SQL_C_STINYINT, 1, SQL_ERROR, -11025, "", -99},
        {"SMALLINT", "-32767", SQL_C_CHAR, 6, SQL_ERROR, -11025, "", -99},
        {"SMALLINT", "-32767", SQL_C_CHAR, 7, SQL_SUCCESS, 0, "-32767", 6},
        {"SMALLINT", "NULL", SQL_C_CHAR, 8, SQL_SUCCESS, 0, "", SQL_NULL_DATA},
        // INT8
        {"INT8", "-5", SQL_C_SLONG, 4, SQL_SUCCESS, 0, "-5", 4},
        {"INT8", "-5", SQL_C_ULONG, 4, SQL_ERROR, -11025, "", -99},
        {"INT8", "3000000000", SQL_C_SLONG, 4, SQL_ERROR, -11025, "", -99},
        {"INT8", "3000000000", SQL_C_ULONG, 4, SQL_SUCCESS, 0, "3000000000", 4},
        {"INT8", "-9000000000", SQL_C_SBIGINT, 8, SQL_SUCCESS, 0, "-9000000000", 8},
        {"INT8", "-9000000000", SQL_C_CHAR, 20, SQL_SUCCESS, 0, "-9000000000", 11},
        {"INT8", "-9000000000", SQL_C_CHAR, 11, SQL_ERROR, -11025, "", -99},
        {"INT8", "9000000000", SQL_C_DOUBLE, 8, SQL_SUCCESS, 0, "9e+09", 8},
        {"INT8", "5", SQL_C_BINARY, 8, SQL_ERROR, -11025, "", -99},
        {"INT8", "NULL", SQL_C_SBIGINT, 8, SQL_SUCCESS, 0, "", SQL_NULL_DATA},
        // DECIMAL and MONEY
        {"DECIMAL(8,2)", "3.7", SQL_C_SSHORT, 2, SQL_SUCCESS_WITH_INFO, -11278, "3", 2},
        {"DECIMAL(8,2)", "3.7", SQL_C_USHORT, 2, SQL_SUCCESS_WITH_INFO, -11003, "3", 2},
        {"DECIMAL(8,2)", "-0.5", SQL_C_USHORT, 2, SQL_SUCCESS_WITH_INFO, -11003, "0", 2},
        {"DECIMAL(8,2)", "-1", SQL_C_USHORT, 2, SQL_ERROR, -11025, "", -99},
        {"DECIMAL(12,2)", "3000000000", SQL_C_SLONG, 4, SQL_ERROR, -11025, "", -99},
        {"DECIMAL(8,2)", "12.50", SQL_C_SBIGINT, 8, SQL_SUCCESS_WITH_INFO, -11278, "12", 8},
        {"DECIMAL(8,2)", "12", SQL_C_SBIGINT, 8, SQL_SUCCESS, 0, "12", 8},
        {"DECIMAL(8,2)", "123.45", SQL_C_CHAR, 10, SQL_SUCCESS, 0, "123.45", 6},
        {"DECIMAL(8,0)", "123", SQL_C_CHAR, 10, SQL_SUCCESS, 0, "123", 3},
        {"DECIMAL(8,2)", "123.45", SQL_C_NUMERIC, 19, SQL_SUCCESS, 0, "5,2,1,12345", 19},
        {"DECIMAL(8,2)", "-2.5", SQL_C_DOUBLE, 8, SQL_SUCCESS, 0, "-2.5", 8},
        {"DECIMAL(8,2)", "1.5", SQL_C_BIT, 1, SQL_SUCCESS_WITH_INFO, -11278, "1", 1},
        {"DECIMAL(8,2)", "2", SQL_C_BIT, 1, SQL_ERROR, -11025, "", -99},
        {"MONEY", "9.99", SQL_C_CHAR, 10, SQL_SUCCESS, 0, "9.99", 4},
        {"MONEY", "NULL", SQL_C_DOUBLE, 8, SQL_SUCCESS, 0, "", SQL_NULL_DATA},
        // FLOAT and SMALLFLOAT
        {"FLOAT", "2147483647.0", SQL_C_SLONG, 4, SQL_SUCCESS, 0, "2147483647", 4},
        {"FLOAT", "2147483648.0", SQL_C_SLONG, 4, SQL_ERROR, -11025, "", -99},
        {"SMALLFLOAT", "2147483648.0", SQL_C_SLONG, 4, SQL_ERROR, -11025, "", -99},
        {"FLOAT", "2.5", SQL_C_SSHORT, 2, SQL_SUCCESS_WITH_INFO, -11278, "2", 2},
        {"FLOAT", "0.5", SQL_C_BIT, 1, SQL_SUCCESS_WITH_INFO, -11278, "0", 1},
        {"FLOAT", "1e-40", SQL_C_FLOAT, 4, SQL_ERROR, -11025, "", -99},
        {"FLOAT", "0.0", SQL_C_FLOAT, 4, SQL_SUCCESS, 0, "0", 4},
        {"FLOAT", "1e300", SQL_C_FLOAT, 4, SQL_ERROR, -11025, "", -99},
        {"FLOAT", "-2.25", SQL_C_CHAR, 10, SQL_SUCCESS, 0, "-2.25", 5},
        {"SMALLFLOAT", "0.25", SQL_C_CHAR, 10, SQL_SUCCESS, 0, "0.25", 4},
        {"FLOAT", "-2.25", SQL_C_NUMERIC, 19, SQL_SUCCESS, 0, "3,2,0,225", 19},
        {"FLOAT", "1.5", SQL_C_BINARY, 4, SQL_ERROR, -11025, "", -99},
        {"FLOAT", "NULL", SQL_C_CHAR, 10, SQL_SUCCESS, 0, "", SQL_NULL_DATA},
        // BOOLEAN (declared BOOL on the stand-in), from its literals and from 1 and 0
        {"BOOL", "'t'", SQL_C_CHAR, 2, SQL_SUCCESS, 0, "1", 1},
        {"BOOL", "'f'", SQL_C_CHAR, 2, SQL_SUCCESS, 0, "0", 1},
        {"BOOL", "1", SQL_C_CHAR, 1, SQL_ERROR, -11025, "", -99},
        {"BOOL", "'f'", SQL_C_BIT, 1, SQL_SUCCESS, 0, "0", 1},
        {"BOOL", "1", SQL_C_BIT, 1, SQL_SUCCESS, 0, "1", 1},
        {"BOOL", "'t'", SQL_C_BINARY, 1, SQL_SUCCESS, 0, "1 ", 1},
        {"BOOL", "'t'", SQL_C_SLONG, 4, SQL_ERROR, -11013, "", -99},
        {"BOOL", "NULL", SQL_C_BIT, 1, SQL_SUCCESS, 0, "", SQL_NULL_DATA},
    };
    // One session serves all rows of the table, so whatever a row leaves on the statement has to
    // be cleared at the end of its turn.
    session x;
    for (const conversion &c : rows) {
        SCOPED_TRACE(std::string(c.column) + " " + c.value + " as C type " + std::to_string(c.ctype) + " into " +
                     std::to_string(c.buffer));
        const std::string t = fresh_table("fc");
        ASSERT_EQ(x.direct("CREATE TABLE " + t + " (v " + c.column + ")"), SQL_SUCCESS);
        ASSERT_EQ(x.direct("INSERT INTO " + t + " VALUES (" + c.value + ")"), SQL_SUCCESS);
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        // The indicator and the length share one location, as SQLBindCol arranges it.
        unsigned char buf[64];
        // The marker fills all 64 bytes. The largest buffer in the table is 28, so the byte after
        // the buffer is still inside the array and shows a write that went too far.
        std::memset(buf, 0x55, sizeof buf);
        // -99 is neither a length nor SQL_NULL_DATA, so finding it afterwards proves that a failed
        // conversion did not write the length.
        SQLLEN len = -99;
        ASSERT_EQ(SQLBindCol(x.stmt, 1, c.ctype, buf, c.buffer, &len), SQL_SUCCESS);
        ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(x.stmt), c.rc);
        // A row expected to succeed without a warning has 0 here, so a stray diagnostic record is
        // caught even when the return code is right.
        EXPECT_EQ(x.native(), c.native);
        EXPECT_EQ(len, c.length);
        // An empty text means that the buffer is not judged, as for a NULL or for most failed
        // conversions. The row with "1234" is the failed one whose partial text is compared.
        if (*c.shown != '\0') {
            EXPECT_EQ(shown(c.ctype, buf, c.buffer), c.shown);
        }
        EXPECT_EQ(buf[c.buffer], 0x55) << "nothing written past the buffer";
        SQLFreeStmt(x.stmt, SQL_CLOSE);
        SQLFreeStmt(x.stmt, SQL_UNBIND);
        // A NULL fetched with no indicator bound succeeds and leaves the buffer untouched.
        if (std::strcmp(c.value, "NULL") == 0) {
            // The marker is laid down again so that this fetch is judged by itself and not by what
            // the first one left.
            std::memset(buf, 0x55, sizeof buf);
            ASSERT_EQ(SQLBindCol(x.stmt, 1, c.ctype, buf, c.buffer, nullptr), SQL_SUCCESS);
            ASSERT_EQ(x.direct("SELECT v FROM " + t), SQL_SUCCESS);
            EXPECT_EQ(SQLFetch(x.stmt), SQL_SUCCESS);
            EXPECT_EQ(buf[0], 0x55);
            SQLFreeStmt(x.stmt, SQL_CLOSE);
            SQLFreeStmt(x.stmt, SQL_UNBIND);
        }
    }
}

} // namespace
