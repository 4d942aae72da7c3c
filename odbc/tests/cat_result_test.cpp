// Catalog result sets: the statement readied by its state (refused while a cursor is open
// or data at execution is awaited, a prepared or executed statement released and back to
// allocated, end of data cleared) and the columns defined on the IRD.
#include "catalog/cat_result.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Each row starts a fresh fixture in one state and checks four things: the return code, the
// recorded native number, the state reported back and the state left on the handle. State 0 must
// give SQL_INVALID_HANDLE with no native number.
TEST(CatalogResult, BeginByState)
{
    // Both 0 and 1 for prepared are tried with CLI_STMT_EXECUTED, and both must end in allocated.
    // The last row uses the state one above CLI_STMT_NEED_DATA, which must be refused with 11067
    // like that state itself.
    const struct {
        int32_t state;
        int16_t prepared;
        SQLRETURN rc;
        int32_t native;
        int32_t after;   // the state afterwards
    } cases[] = {
        {0, 0, SQL_INVALID_HANDLE, 0, 0},
        {CLI_STMT_ALLOCATED, 0, SQL_SUCCESS, 0, CLI_STMT_ALLOCATED},
        {CLI_STMT_PREPARED_NO_RESULT, 1, SQL_SUCCESS, 0, CLI_STMT_ALLOCATED},
        {CLI_STMT_PREPARED_RESULT, 1, SQL_SUCCESS, 0, CLI_STMT_ALLOCATED},
        {CLI_STMT_EXECUTED, 0, SQL_SUCCESS, 0, CLI_STMT_ALLOCATED},
        {CLI_STMT_EXECUTED, 1, SQL_SUCCESS, 0, CLI_STMT_ALLOCATED},
        {CLI_STMT_CURSOR_OPEN, 0, SQL_ERROR, 11031, CLI_STMT_CURSOR_OPEN},
        {CLI_STMT_FETCHED, 1, SQL_ERROR, 11031, CLI_STMT_FETCHED},
        {CLI_STMT_EXT_FETCHED, 1, SQL_ERROR, 11031, CLI_STMT_EXT_FETCHED},
        {CLI_STMT_NEED_DATA, 1, SQL_ERROR, 11067, CLI_STMT_NEED_DATA},
        {CLI_STMT_NEED_DATA + 1, 1, SQL_ERROR, 11067, CLI_STMT_NEED_DATA + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        stmt_fixture f;
        f.stmt.h.state = c.state;
        f.stmt.prepared = c.prepared;
        f.stmt.expects_result = c.prepared;
        // Set beforehand so that both outcomes show: success must clear it and a refusal must
        // leave it at 1.
        f.stmt.end_of_data = 1;
        f.stmt.stmt_id = -1;   // no server statement: nothing goes out
        // The call must report the starting state on refused rows too, so the check below is made
        // for every row.
        int32_t state = -1;
        EXPECT_EQ(cli_catalog_begin(&f.stmt, &state, &f.warn), c.rc);
        EXPECT_EQ(state, c.state);
        // The table holds native numbers as positive values while the handle records them negated,
        // so 11031 is read back as -11031.
        EXPECT_EQ(stmt_fixture::last_native(&f.stmt.h), -c.native);
        EXPECT_EQ(f.stmt.h.state, c.after);
        if (c.rc == SQL_SUCCESS) {
            EXPECT_EQ(f.stmt.end_of_data, 0);
            EXPECT_EQ(f.stmt.prepared, 0);
        } else {
            EXPECT_EQ(f.stmt.end_of_data, 1) << "a refusal changes nothing";
        }
    }
}

TEST(CatalogResult, ColumnsDefined)
{
    stmt_fixture f;
    const std::string long_name(140, 'n');
    cli_catalog_column(&f.stmt, 13, 1, 128, 128, 0, 128, "TABLE_CAT", 1);
    // The distinct values 5 and 6 tell precision and display size apart, which the 128s of the
    // first column cannot do.
    cli_catalog_column(&f.stmt, 1, 2, 2, 5, 0, 6, long_name.c_str(), 0);
    const cli_descrec &a = f.stmt.ird.recs[1];
    EXPECT_EQ(a.catcol.present, 1);
    EXPECT_EQ(a.catcol.server_type, 13);
    EXPECT_EQ(a.catcol.length, 128);
    EXPECT_EQ(a.catcol.precision, 128);
    EXPECT_EQ(a.catcol.nullable, 1);
    EXPECT_EQ(a.catalog_display_size, 128);
    EXPECT_EQ(std::string(a.catalog_column_name), "TABLE_CAT");
    // The rest of the name field must be zero up to its end, not just at the terminator.
    for (size_t i = std::strlen("TABLE_CAT"); i < sizeof a.catalog_column_name; ++i)
        EXPECT_EQ(a.catalog_column_name[i], 0);
    const cli_descrec &b = f.stmt.ird.recs[2];
    EXPECT_EQ(b.catcol.server_type, 1);
    EXPECT_EQ(b.catcol.precision, 5);
    EXPECT_EQ(b.catalog_display_size, 6);
    EXPECT_EQ(b.catcol.nullable, 0);
    // The name of 140 characters is cut to 128 and still terminated.
    EXPECT_EQ(std::string(b.catalog_column_name), std::string(128, 'n'));
}

}   // namespace
