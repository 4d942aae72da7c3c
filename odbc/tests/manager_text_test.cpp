// Character columns read in wide pieces through the driver manager, in the fixture of
// odbc_manager_test.sh, both drivers: a value of 300 characters (one, two and three bytes
// long in UTF-8) read as SQL_C_WCHAR in pieces of 64 bytes, each piece whole characters
// with the wide bytes still to come as its length, the pieces together the value.
#include "manager_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

namespace {

using manager_test::fixture_env;
using manager_test::sql_text;

class ManagerText : public manager_test::SourceConnection {
protected:
    ManagerText() : SourceConnection("text") {}
    SQLRETURN direct(const std::string &text) { return SQLExecDirect(stmt, sql_text(text), SQL_NTS); }
};

TEST_P(ManagerText, ThreeHundredCharactersInWidePiecesOf64Bytes)
{
    // "a", "é" and "日", a hundred times: 300 characters, 600 bytes of UTF-8.
    std::string utf8;
    std::vector<SQLWCHAR> want;
    for (int i = 0; i < 100; ++i) {
        utf8 += "a\xc3\xa9\xe6\x97\xa5";
        want.insert(want.end(), {0x61, 0xE9, 0x65E5});
    }
    ASSERT_EQ(direct("CREATE TABLE " + table + " (v CHAR(600))"), SQL_SUCCESS);
    ASSERT_EQ(direct("INSERT INTO " + table + " VALUES ('" + utf8 + "')"), SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_EQ(direct("SELECT v FROM " + table), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    std::vector<SQLWCHAR> got;
    SQLWCHAR piece[40];
    SQLLEN len = 0;
    SQLRETURN rc;
    int pieces = 0;
    while ((rc = SQLGetData(stmt, 1, SQL_C_WCHAR, piece, 64, &len)) != SQL_NO_DATA) {
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << "piece " << pieces;
        const SQLLEN left = static_cast<SQLLEN>((want.size() - got.size()) * sizeof(SQLWCHAR));
        EXPECT_EQ(len, left) << "the wide bytes still to come, piece " << pieces;
        size_t n = 0;
        while (n < 32 && piece[n] != 0)
            ++n;
        ASSERT_LT(n, 32u) << "a terminator within the 64 bytes";
        EXPECT_EQ(rc, got.size() + n < want.size() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS);
        got.insert(got.end(), piece, piece + n);
        ++pieces;
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(pieces, 10) << "31 characters to a piece";
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerText, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
