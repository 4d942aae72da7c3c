// Fetching through the driver manager, in the fixture of odbc_manager_test.sh, both drivers:
// 100,000 rows in rowsets of 100 into column-wise and row-wise bound arrays, with their row
// statuses and the rows-fetched count, and a static cursor walked with every orientation
// against the row numbers.
#include "manager_support.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using manager_test::fixture_env;
using manager_test::sql_text;

// Checks that block fetches deliver the right rows in the right places, using tables whose
// contents can be computed from the row number. The fixture opens a connection and statement per
// test, and numbers() fills a table that the test then queries on the same statement. One test
// reads a large table forward twice, once per binding style; the other moves a static cursor
// through a small table by a scripted list of steps. The driver writes into buffers bound to the
// statement, so these must stay in place and in scope for as long as rows are fetched.
class ManagerFetch : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (std::string(fixture_env("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        const std::string text = std::string("DSN=") + GetParam() + ";UID=" + fixture_env("STANDIN_USER") +
                                 ";PWD=" + fixture_env("STANDIN_PASSWORD") + ";ENABLESCROLLABLECURSORS=1";
        SQLCHAR out[1024];
        SQLSMALLINT out_len = 0;
        // SQL_SUCCEEDED also accepts success with information, which a connect may return.
        // SQL_DRIVER_NOPROMPT makes incomplete settings fail instead of opening a dialog.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, sql_text(text), SQL_NTS, out, sizeof out, &out_len,
                                                   SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        static int tables = 0;
        table = std::string("fetch_") + GetParam() + "_" + std::to_string(getpid()) + "_" + std::to_string(++tables);
    }
    void TearDown() override
    {
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    SQLRETURN direct(const std::string &text)
    {
        const SQLRETURN rc = SQLExecDirect(stmt, sql_text(text), SQL_NTS);
        return rc;
    }
    // A table of a = 1 .. n and b = 2a.
    void numbers(int n)
    {
        ASSERT_EQ(direct("CREATE TABLE " + table + " (a INTEGER, b INTEGER)"), SQL_SUCCESS);
        ASSERT_EQ(direct("INSERT INTO " + table + " VALUES (1, 2)"), SQL_SUCCESS);
        // Each pass copies the whole table shifted by its current size, doubling it; adding 2 *
        // have to b preserves b = 2a. For n = 20 the sizes run 1, 2, 4, 8, 16, 32, and the DELETE
        // then removes 21 to 32.
        for (int have = 1; have < n; have *= 2)
            ASSERT_EQ(direct("INSERT INTO " + table + " SELECT a + " + std::to_string(have) + ", b + " +
                             std::to_string(2 * have) + " FROM " + table),
                      SQL_SUCCESS);
        const SQLRETURN rc = direct("DELETE FROM " + table + " WHERE a > " + std::to_string(n));
        // When n is a power of two the doubling lands exactly on it, and the DELETE finds nothing
        // to remove.
        ASSERT_TRUE(rc == SQL_SUCCESS || rc == SQL_NO_DATA);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string table;
};

// Must stay a multiple of rowset: the loops below require every successful fetch to be full, here
// 1000 of them.
constexpr int many = 100000;
constexpr SQLULEN rowset = 100;

TEST_P(ManagerFetch, HundredThousandRowsInBoundArrays)
{
    numbers(many);
    SQLUSMALLINT status[rowset];
    SQLULEN fetched = 0;
    // Integer attributes travel in the pointer argument itself, so the cast passes the value 100,
    // not an address.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rowset), 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0), SQL_SUCCESS);
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0), SQL_SUCCESS);
    const std::string q = "SELECT a, b FROM " + table + " ORDER BY a";

    // Column-wise.
    std::vector<SQLINTEGER> a(rowset), b(rowset);
    std::vector<SQLLEN> al(rowset), bl(rowset);
    // With column-wise binding, row i of the rowset goes to a[i] and its length to al[i]. The
    // buffer length is 0 because it is ignored for fixed-size types.
    SQLBindCol(stmt, 1, SQL_C_SLONG, a.data(), 0, al.data());
    SQLBindCol(stmt, 2, SQL_C_SLONG, b.data(), 0, bl.data());
    ASSERT_EQ(direct(q), SQL_SUCCESS);
    int next = 1;
    SQLRETURN rc;
    // Only plain SQL_SUCCESS continues the loop; a warning or error ends it and then fails the
    // SQL_NO_DATA check.
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        ASSERT_EQ(fetched, rowset);
        for (SQLULEN i = 0; i < fetched; ++i, ++next) {
            ASSERT_EQ(status[i], SQL_ROW_SUCCESS);
            ASSERT_EQ(a[i], next);
            ASSERT_EQ(b[i], 2 * next);
            // The indicator holds the length in bytes, 4 for an SQLINTEGER.
            ASSERT_EQ(al[i], 4);
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(fetched, 0u);
    // next has moved once per verified row, so ending at 100001 proves that none was missing or
    // repeated.
    EXPECT_EQ(next, many + 1);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Closing the cursor keeps the column bindings, so they are dropped separately before the
    // layout changes. The rowset size and the status and count pointers stay set for the second
    // pass.
    SQLFreeStmt(stmt, SQL_UNBIND);

    // Row-wise.
    struct row {
        SQLINTEGER a;
        SQLLEN al;
        SQLINTEGER b;
        SQLLEN bl;
    };
    std::vector<row> rows(rowset);
    // The bind type is the stride between rows. Only the addresses in rows[0] are bound, and row i
    // is found i * sizeof(row) bytes further on, for values and lengths alike, so padding is
    // accounted for.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(row)), 0),
              SQL_SUCCESS);
    SQLBindCol(stmt, 1, SQL_C_SLONG, &rows[0].a, 0, &rows[0].al);
    SQLBindCol(stmt, 2, SQL_C_SLONG, &rows[0].b, 0, &rows[0].bl);
    ASSERT_EQ(direct(q), SQL_SUCCESS);
    next = 1;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS) {
        ASSERT_EQ(fetched, rowset);
        for (SQLULEN i = 0; i < fetched; ++i, ++next) {
            ASSERT_EQ(status[i], SQL_ROW_SUCCESS);
            ASSERT_EQ(rows[i].a, next);
            ASSERT_EQ(rows[i].b, 2 * next);
            ASSERT_EQ(rows[i].bl, 4);
        }
    }
    EXPECT_EQ(rc, SQL_NO_DATA);
    EXPECT_EQ(next, many + 1);
}

// One scripted cursor step and its expected outcome. Each step starts where the previous one left
// the cursor, so inserting or reordering entries changes what later ones should expect.
struct move {
    SQLSMALLINT orientation;
    SQLLEN offset;
    SQLRETURN rc;
    int first;              // the first row of the rowset (0 for SQL_NO_DATA)
};

TEST_P(ManagerFetch, StaticCursorWalksEveryOrientation)
{
    numbers(20);
    // The cursor type has to be chosen before the query is executed.
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_SUCCESS);
    SQLINTEGER a[4] = {};
    SQLLEN al[4] = {};
    SQLUSMALLINT status[4] = {};
    SQLULEN fetched = 0;
    ASSERT_EQ(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(4), 0), SQL_SUCCESS);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, a, 0, al);
    ASSERT_EQ(direct("SELECT a FROM " + table + " ORDER BY a"), SQL_SUCCESS);
    // With 20 rows in rowsets of 4, LAST starts at 20 - 4 + 1 = 17, and ABSOLUTE -5 counts from
    // the end to 16. A step past either end still moves the cursor: after ABSOLUTE 21, PRIOR
    // returns to 17, and after ABSOLUTE 0, NEXT begins at 1.
    const std::vector<move> moves = {
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1},      {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 5},
        {SQL_FETCH_ABSOLUTE, 10, SQL_SUCCESS, 10}, {SQL_FETCH_RELATIVE, -3, SQL_SUCCESS, 7},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 3},     {SQL_FETCH_LAST, 0, SQL_SUCCESS, 17},
        {SQL_FETCH_NEXT, 0, SQL_NO_DATA, 0},      {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 17},
        {SQL_FETCH_FIRST, 0, SQL_SUCCESS, 1},     {SQL_FETCH_ABSOLUTE, -5, SQL_SUCCESS, 16},
        {SQL_FETCH_RELATIVE, 2, SQL_SUCCESS, 18}, {SQL_FETCH_ABSOLUTE, 21, SQL_NO_DATA, 0},
        {SQL_FETCH_PRIOR, 0, SQL_SUCCESS, 17},    {SQL_FETCH_ABSOLUTE, 0, SQL_NO_DATA, 0},
        {SQL_FETCH_NEXT, 0, SQL_SUCCESS, 1},
    };
    for (size_t i = 0; i < moves.size(); ++i) {
        const move &m = moves[i];
        SCOPED_TRACE("move " + std::to_string(i + 1));
        ASSERT_EQ(SQLFetchScroll(stmt, m.orientation, m.offset), m.rc);
        if (m.rc != SQL_SUCCESS)
            continue;
        for (SQLULEN r = 0; r < 4; ++r) {
            const int want = m.first + static_cast<int>(r);
            if (want <= 20) {
                EXPECT_EQ(status[r], SQL_ROW_SUCCESS);
                EXPECT_EQ(a[r], want);
            } else {
                // Past the last row only the status is checked, as no value is delivered for that
                // slot.
                EXPECT_EQ(status[r], SQL_ROW_NOROW);
            }
        }
        // A rowset starting at 17 ends exactly at 20 and counts 4; one starting at 18 counts 21 -
        // 18 = 3.
        EXPECT_EQ(fetched, static_cast<SQLULEN>(m.first + 3 <= 20 ? 4 : 21 - m.first));
    }
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerFetch, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
