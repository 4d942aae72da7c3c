// The fixture of the manager harness's tests that work on one data source of each driver
// (the test's parameter): a connection through the manager with the fixture's user and
// password, a statement on it and a table name of the test's own.  Outside the fixture of
// odbc_manager_test.sh the tests are skipped.
#ifndef ODBC_TESTS_MANAGER_FIXTURE_H
#define ODBC_TESTS_MANAGER_FIXTURE_H

#include "manager_support.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace manager_test {

class SourceConnection : public ::testing::TestWithParam<const char *> {
protected:
    // prefix names the test's tables: PREFIX_SOURCE_PID.
    explicit SourceConnection(const char *prefix) : prefix_(prefix) {}
    void SetUp() override
    {
        if (std::string(fixture_env("ODBC_FIXTURE")).empty())
            GTEST_SKIP() << "runs in the fixture of odbc_manager_test.sh";
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env), SQL_SUCCESS);
        ASSERT_EQ(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
                  SQL_SUCCESS);
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
        const std::string text = std::string("DSN=") + GetParam() + ";UID=" + fixture_env("STANDIN_USER") +
                                 ";PWD=" + fixture_env("STANDIN_PASSWORD");
        SQLCHAR out[1024];
        SQLSMALLINT out_len = 0;
        ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, sql_text(text), SQL_NTS, out, sizeof out, &out_len,
                                                   SQL_DRIVER_NOPROMPT)));
        ASSERT_EQ(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
        table = std::string(prefix_) + "_" + GetParam() + "_" + std::to_string(getpid());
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
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::string table;

private:
    const char *prefix_;
};

} // namespace manager_test

#endif
