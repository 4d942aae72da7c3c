// Conversions whose routine is not built into the driver are refused with 11013 and leave
// the record as it was; those that are built are selected.  This program links the driver
// without stand-ins, so it sees exactly the routines that exist.
#include "conv/conv.h"

#include "stmt_fixture.h"
#include "types/sqltype.h"

#include <gtest/gtest.h>

namespace {

TEST(ConvPending, OnlyBuiltRoutinesAreSelected)
{
    stmt_fixture fx;
    const int32_t words[] = {0, 1, 2, 3, 4, 5, 7, 10, 11, 12, 13, 14, 17, 18, 19, 22};
    const int16_t ctypes[] = {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_NUMERIC, SQL_C_SLONG, SQL_C_USHORT, SQL_C_FLOAT,
                              SQL_C_DOUBLE, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP,
                              SQL_C_INTERVAL_DAY, SQL_C_STINYINT, SQL_C_SBIGINT, SQL_C_BIT, SQL_C_BINARY};
    int cells = 0;
    for (int32_t word : words) {
        for (int16_t ctype : ctypes) {
            for (int16_t direction : {CLI_CONV_PARAM, CLI_CONV_COLUMN}) {
                const cli_conv_choice choice =
                    cli_conv_matrix(cli_ctype_group(ctype), cli_server_family(word), direction);
                if (choice.cell == nullptr)
                    continue;
                ++cells;
                SCOPED_TRACE(choice.cell->name);
                cli_descrec rec{};
                rec.concise_type = SQL_TYPE_TIMESTAMP;
                const SQLRETURN rc = cli_select_conv(&fx.stmt, ctype, word, &rec, direction, &fx.warn);
                if (choice.cell->routine == nullptr) {
                    EXPECT_EQ(rc, SQL_ERROR);
                    EXPECT_EQ(fx.last_error(), CLI_E_RESTRICTED_TYPE);
                    EXPECT_EQ(rec.conv, nullptr);
                    EXPECT_EQ(rec.conv_ready, 0);
                } else {
                    EXPECT_EQ(rc, SQL_SUCCESS);
                    EXPECT_EQ(rec.conv, choice.cell->routine);
                }
                cli_diag_clear(&fx.stmt.h);
            }
        }
    }
    EXPECT_GT(cells, 0);
    // The extended types likewise: a user-defined type's return type is set only with a
    // routine to return it to.
    const cli_conv_cell *udt = cli_conv_extended("cli_cconv_udt");
    ASSERT_NE(udt, nullptr);
    cli_descrec rec{};
    rec.type_entry = &cli_sqltypes[21];
    const SQLRETURN rc = cli_select_conv(&fx.stmt, SQL_C_CHAR, 40, &rec, CLI_CONV_COLUMN, &fx.warn);
    EXPECT_EQ(rc, udt->routine != nullptr ? SQL_SUCCESS : SQL_ERROR);
    EXPECT_EQ(rec.return_type, udt->routine != nullptr ? 43 : 0);
    cli_diag_clear(&fx.stmt.h);
}

} // namespace
