// The row writer against the packed columns the client's row reader is checked against:
// each hand-written column packed from the value SQLite gives.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "core/tcb.h"
#include "sql_engine.h"
#include "sqlrt/tests/sqli_row_golden.h"

namespace {

// The value library converts the values: the runtime attached as the program does.
class RowGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(db);
        clientrt_dll_main(RT_PROCESS_DETACH);
    }
    sqlite3 *db = nullptr;
};

TEST_F(RowGolden, WriterPacksTheClientsColumns)
{
    std::string row;
    std::string expected_row;
    for (const row_golden::column &c : row_golden::columns) {
        SCOPED_TRACE(c.why);
        sqlite3_stmt *st = nullptr;
        const std::string sql = std::string("SELECT ") + c.sql;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        vs::wire_form form;
        form.caps = c.caps;
        form.varchar_actual = (c.caps & vs::cap_varchar_actual) != 0;
        std::string col;
        EXPECT_EQ(vs::pack_column(st, 0, {c.type, c.len}, form, &col), 0);
        sqlite3_finalize(st);
        EXPECT_EQ(col, std::string(c.wire.begin(), c.wire.end()));
        // The columns follow each other in a row with nothing between them.
        row += col;
        expected_row.append(c.wire.begin(), c.wire.end());
    }
    EXPECT_EQ(row, expected_row);
}

} // namespace
