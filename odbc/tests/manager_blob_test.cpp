// TEXT and BYTE through the driver manager, in the fixture of odbc_manager_test.sh, both
// drivers: 64 MiB of text and 64 MiB of bytes written with SQLPutData in 1 MiB pieces and
// read back with SQLGetData in 1 MiB pieces, each piece equal and its length what was left;
// TEXT and BYTE values of rowsets of several rows read by SQLGetData.
#include "manager_fixture.h"

#include <sql.h>
#include <sqlext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using manager_test::sql_text;

class ManagerBlobs : public manager_test::SourceConnection {
protected:
    ManagerBlobs() : SourceConnection("blob") {}
};

constexpr SQLLEN MIB = 1 << 20;
constexpr int PIECES = 64;

// Piece p of the value: a byte pattern that differs from piece to piece (text: letters).
// The pattern repeats every 26 (text) or 256 bytes: one period is written byte by byte and
// then doubled, which costs a sanitized build a small part of writing each byte.
std::string piece_of(int p, bool text)
{
    std::string s;
    for (SQLLEN i = 0; i < (text ? 26 : 256); ++i)
        s += text ? static_cast<char>('a' + (i + p) % 26) : static_cast<char>((i * 31 + p) & 0xFF);
    while (s.size() < static_cast<size_t>(MIB))
        s += s;
    s.resize(static_cast<size_t>(MIB));
    return s;
}

TEST_P(ManagerBlobs, SixtyFourMebibytesInPieces)
{
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, sql_text("CREATE TABLE " + table + " (k INTEGER, tx TEXT, b BYTE)"), SQL_NTS)));
    ASSERT_EQ(SQLPrepare(stmt, sql_text("INSERT INTO " + table + " VALUES (1, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    char tx_token[] = "tx", b_token[] = "b";
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_EQ(SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, tx_token, 0, &at_exec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, b_token, 0, &at_exec),
              SQL_SUCCESS);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    SQLRETURN rc = SQL_NEED_DATA;
    while ((rc = SQLParamData(stmt, &token)) == SQL_NEED_DATA) {
        const bool text = token == static_cast<SQLPOINTER>(tx_token);
        for (int p = 0; p < PIECES; ++p) {
            std::string piece = piece_of(p, text);
            ASSERT_EQ(SQLPutData(stmt, piece.data(), MIB), SQL_SUCCESS);
        }
    }
    ASSERT_EQ(rc, SQL_SUCCESS);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sql_text("SELECT tx, b FROM " + table), SQL_NTS)));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    std::vector<char> buf(static_cast<size_t>(MIB) + 1);
    for (SQLUSMALLINT col = 1; col <= 2; ++col) {
        SCOPED_TRACE(col == 1 ? "TEXT" : "BYTE");
        const bool text = col == 1;
        const SQLSMALLINT ctype = text ? SQL_C_CHAR : SQL_C_BINARY;
        // A text piece holds its terminator: the buffer is one byte longer.
        const SQLLEN size = text ? MIB + 1 : MIB;
        for (int p = 0; p < PIECES; ++p) {
            SQLLEN ind = 0;
            const SQLRETURN got = SQLGetData(stmt, col, ctype, buf.data(), size, &ind);
            ASSERT_EQ(got, p + 1 < PIECES ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS) << "piece " << p;
            ASSERT_EQ(ind, (PIECES - p) * MIB);
            ASSERT_EQ(std::string(buf.data(), static_cast<size_t>(MIB)), piece_of(p, text)) << "piece " << p;
        }
        SQLLEN ind = 0;
        EXPECT_EQ(SQLGetData(stmt, col, ctype, buf.data(), size, &ind), SQL_NO_DATA);
    }
}

// Rowsets of several rows: SQLGetData reads the TEXT and BYTE values of the row the cursor
// stands on (its rowset's last), in pieces, each value that row's own; the last rowset ends
// short of the array.
TEST_P(ManagerBlobs, RowsetsReadByGetData)
{
    const std::string rows = table + "_rows";
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(stmt, sql_text("CREATE TABLE " + rows + " (k INTEGER, tx TEXT, b BYTE)"), SQL_NTS)));
    constexpr int ROWS = 5;
    constexpr SQLULEN ROWSET = 2;
    const auto value = [](int r, bool text) { return piece_of(r, text).substr(0, static_cast<size_t>(r) * 1500); };
    ASSERT_EQ(SQLPrepare(stmt, sql_text("INSERT INTO " + rows + " VALUES (?, ?, ?)"), SQL_NTS), SQL_SUCCESS);
    for (int r = 1; r <= ROWS; ++r) {
        SQLINTEGER k = r;
        std::string tx = value(r, true), b = value(r, false);
        SQLLEN tl = static_cast<SQLLEN>(tx.size()), bl = static_cast<SQLLEN>(b.size());
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &k, 0, nullptr);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, tx.data(), 0, &tl);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, 0, 0, b.data(), 0, &bl);
        ASSERT_EQ(SQLExecute(stmt), SQL_SUCCESS) << "row " << r;
    }
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    std::vector<SQLINTEGER> keys(ROWSET);
    SQLULEN fetched = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(ROWSET), 0)));
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    SQLBindCol(stmt, 1, SQL_C_SLONG, keys.data(), 0, nullptr);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, sql_text("SELECT k, tx, b FROM " + rows + " ORDER BY k"), SQL_NTS)));
    int last = 0;
    std::vector<char> buf(1000);
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        ASSERT_GT(fetched, 0U);
        const int r = keys[fetched - 1];
        EXPECT_EQ(r, std::min(last + static_cast<int>(ROWSET), ROWS));
        last = r;
        for (SQLUSMALLINT col = 2; col <= 3; ++col) {
            SCOPED_TRACE("row " + std::to_string(r) + (col == 2 ? " TEXT" : " BYTE"));
            const bool text = col == 2;
            const SQLLEN room = text ? 999 : 1000;
            std::string got;
            SQLLEN ind = 0, first = 0;
            SQLRETURN rc = SQL_SUCCESS;
            for (int p = 0; (rc = SQLGetData(stmt, col, text ? SQL_C_CHAR : SQL_C_BINARY, buf.data(), 1000, &ind)) !=
                            SQL_NO_DATA;
                 ++p) {
                ASSERT_TRUE(SQL_SUCCEEDED(rc)) << "piece " << p;
                if (p == 0)
                    first = ind;
                got.append(buf.data(), static_cast<size_t>(std::min(ind, room)));
            }
            EXPECT_EQ(first, static_cast<SQLLEN>(value(r, text).size()));
            EXPECT_EQ(got, value(r, text));
        }
    }
    EXPECT_EQ(last, ROWS);
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ManagerBlobs, ::testing::Values("velm_wide", "velm_narrow"));

} // namespace
