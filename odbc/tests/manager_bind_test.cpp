// Binding and describing through the driver manager, in the fixture of odbc_manager_test.sh:
// the parameters of a prepared INSERT counted, described by their columns and bound, a
// query's columns described through the
// wide and narrow calls, and the row counts of the statements.
#include "manager_support.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using manager_test::fixture_env;
using manager_test::sql_text;

// Runs each test body once per data source, velm_wide and velm_narrow, calling ODBC through the
// driver manager on a real connection. Setup builds the handles in the order ODBC demands,
// environment, version, connection, then one statement, and picks a fresh table name; teardown
// releases them in reverse. A test creates its own table and sends its SQL through that single
// shared statement, so a query that opens a cursor has to come last or be closed first.
class ManagerBind : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (std::string(fixture_env("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        // The version must be set before a connection handle is allocated, or the manager refuses
        // the allocation with a sequence error.
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        ASSERT_EQ(SQLConnect(dbc, sql_text(GetParam()), SQL_NTS, sql_text(fixture_env("STANDIN_USER")), SQL_NTS,
                             sql_text(fixture_env("STANDIN_PASSWORD")), SQL_NTS),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        // The counter outlives the fixture object and teardown drops no table, so the process id
        // and a rising number keep names apart, as in bind_velm_wide_4711_1 and then
        // bind_velm_wide_4711_2.
        static int tables = 0;
        table = std::string("bind_") + GetParam() + "_" + std::to_string(getpid()) + "_" + std::to_string(++tables);
    }
    void TearDown() override
    {
        // Teardown also runs after a skip or a failed assertion in setup, so handles that were
        // never allocated are still null here and are passed over.
        if (stmt != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc != SQL_NULL_HDBC) {
            // A connected handle can't be freed, so the disconnect comes first; if the connect had
            // failed, its error return is simply ignored.
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    SQLRETURN direct(const std::string &text) { return SQLExecDirect(stmt, sql_text(text), SQL_NTS); }
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string table;
};

TEST_P(ManagerBind, ParametersOfAPreparedInsert)
{
    ASSERT_EQ(direct("CREATE TABLE " + table + " (a INTEGER, b CHAR(8))"), SQL_SUCCESS);
    ASSERT_EQ(SQLPrepare(stmt, sql_text("INSERT INTO " + table + " (a, b) VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    SQLSMALLINT n = 0;
    ASSERT_EQ(SQLNumParams(stmt, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 2);
    // The markers of the INSERT are described by their columns, through the manager.
    SQLSMALLINT type = -1, digits = -1, nullable = -1;
    SQLULEN size = 0;
    EXPECT_EQ(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_INTEGER);
    // The type still holds SQL_INTEGER from the first marker, so a call that wrote nothing would
    // fail the next check.
    EXPECT_EQ(SQLDescribeParam(stmt, 2, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_CHAR);
    EXPECT_EQ(size, 8u);
    // Binding a third parameter raises the count.
    static SQLINTEGER v = 0;
    static SQLLEN ind = 0;
    ASSERT_EQ(SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &v, 0, &ind), SQL_SUCCESS);
    ASSERT_EQ(SQLNumParams(stmt, &n), SQL_SUCCESS);
    EXPECT_EQ(n, 3);
}

TEST_P(ManagerBind, ColumnsAndRowCounts)
{
    ASSERT_EQ(direct("CREATE TABLE " + table + " (num INTEGER NOT NULL, label VARCHAR(12), amount DECIMAL(6,2))"),
              SQL_SUCCESS);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(direct("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", 'x', 1.5)"), SQL_SUCCESS);
    // Rows 0, 1 and 2 exist and the condition matches 1 and 2, so the count is 2.
    ASSERT_EQ(direct("UPDATE " + table + " SET label = 'y' WHERE num > 0"), SQL_SUCCESS);
    SQLLEN rows = 0;
    ASSERT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, 2);
    ASSERT_EQ(direct("SELECT num, label, amount FROM " + table), SQL_SUCCESS);
    SQLSMALLINT cols = 0;
    ASSERT_EQ(SQLNumResultCols(stmt, &cols), SQL_SUCCESS);
    ASSERT_EQ(cols, 3);
    // The table holds three rows, but for a query the expected count is -1, meaning not known.
    ASSERT_EQ(SQLRowCount(stmt, &rows), SQL_SUCCESS);
    EXPECT_EQ(rows, -1);
    struct col {
        const char *name;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits, nullable;
    } const want[] = {{"num", SQL_INTEGER, 10, 0, SQL_NO_NULLS},
                      {"label", SQL_VARCHAR, 12, 0, SQL_NULLABLE},
                      {"amount", SQL_DECIMAL, 6, 2, SQL_NULLABLE}};
    // ODBC numbers columns from 1 while the array starts at 0.
    for (SQLUSMALLINT i = 1; i <= 3; ++i) {
        const col &w = want[i - 1];
        SQLCHAR name[32] = {};
        SQLSMALLINT n = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, i, name, sizeof name, &n, &type, &size, &digits, &nullable), SQL_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(name)), w.name);
        EXPECT_EQ(type, w.type);
        EXPECT_EQ(size, w.size);
        EXPECT_EQ(digits, w.digits);
        EXPECT_EQ(nullable, w.nullable);
        SQLWCHAR wname[32] = {};
        // The wide call takes its buffer length in characters, not bytes, so 32 is passed instead
        // of sizeof. Only the name is compared again.
        ASSERT_EQ(SQLDescribeColW(stmt, i, wname, 32, &n, &type, &size, &digits, &nullable), SQL_SUCCESS);
        EXPECT_EQ(std::string(wname, wname + n), w.name);
        SQLCHAR label[32] = {};
        SQLSMALLINT ll = 0;
        ASSERT_EQ(SQLColAttribute(stmt, i, SQL_DESC_LABEL, label, sizeof label, &ll, nullptr), SQL_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(label)), w.name);
        // The length excludes the terminator: 3 for num, 5 for label.
        EXPECT_EQ(ll, static_cast<SQLSMALLINT>(std::string(w.name).size()));
    }
    // No row is fetched; asking for a further result ends the query by itself.
    EXPECT_EQ(SQLMoreResults(stmt), SQL_NO_DATA);
    EXPECT_EQ(SQLNumResultCols(stmt, &cols), SQL_ERROR) << "the cursor is closed and the statement reset";
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerBind, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
