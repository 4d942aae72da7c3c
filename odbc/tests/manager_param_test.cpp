// Data at execution through the driver manager, in the fixture of odbc_manager_test.sh, both
// drivers: a long character value put in three pieces with SQLPutData and a short integer
// value beside it, named by SQLParamData with their bound pointers, then found in the table.
#include "manager_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

namespace {

using manager_test::fixture_env;
using manager_test::sql_text;

class ManagerParams : public manager_test::SourceConnection {
protected:
    ManagerParams() : SourceConnection("dae") {}
    // The first column of the first row of a query, as an integer.
    SQLINTEGER scalar(const std::string &query)
    {
        SQLHSTMT q = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &q);
        SQLINTEGER v = -1;
        if (SQL_SUCCEEDED(SQLExecDirect(q, sql_text(query), SQL_NTS)) && SQLFetch(q) == SQL_SUCCESS)
            SQLGetData(q, 1, SQL_C_LONG, &v, 0, nullptr);
        SQLFreeHandle(SQL_HANDLE_STMT, q);
        return v;
    }
};

TEST_P(ManagerParams, LongValueInPieces)
{
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, sql_text("CREATE TABLE " + table + " (k INTEGER, v VARCHAR(250))"), SQL_NTS)));
    ASSERT_EQ(SQLPrepare(stmt, sql_text("INSERT INTO " + table + " VALUES (?, ?)"), SQL_NTS), SQL_SUCCESS);
    char key_token[] = "key", text_token[] = "text";
    SQLLEN key_len = SQL_DATA_AT_EXEC, text_len = SQL_LEN_DATA_AT_EXEC(240);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, key_token, 0, &key_len),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 250, 0, text_token, 0, &text_len),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    const std::string pieces[] = {std::string(100, 'a'), std::string(100, 'b'), std::string(40, 'c')};
    const std::string whole = pieces[0] + pieces[1] + pieces[2];
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, static_cast<SQLPOINTER>(key_token));
    SQLINTEGER key = 42;
    ASSERT_EQ(SQLPutData(stmt, &key, sizeof key), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, static_cast<SQLPOINTER>(text_token));
    for (const std::string &p : pieces)
        ASSERT_EQ(SQLPutData(stmt, const_cast<char *>(p.data()), static_cast<SQLLEN>(p.size())), SQL_SUCCESS);
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_SUCCESS);
    EXPECT_EQ(scalar("SELECT LENGTH(v) FROM " + table + " WHERE k = 42"), 240);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM " + table + " WHERE v = '" + whole + "'"), 1);
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerParams, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
