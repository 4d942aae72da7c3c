// SQLProcedureColumns' column routines over one parameter entry (NULL for negative sizes, a
// radix of 0 and a datetime subcode of 0; the octet length of character types only; the
// empty name as an empty text), and the reading of a procedure row whose id is 0 or
// negative, which gives an empty list without asking the server.
#include "catalog/cat_proccols.h"
#include "catalog/cat_result.h"
#include "catalog/proc_text.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// 'Q', owner, name, procid: as the procedure query's first columns.
std::vector<row_field> proc_row(int32_t id)
{
    const auto u = static_cast<uint32_t>(id);
    return {{0, 1, {'Q'}},
            {13, 32, {1, 'o'}},
            {13, 32, {1, 'p'}},
            {2, 4,
             {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
              static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)}}};
}

struct proc_row_fixture : catalog_row_fixture {
    explicit proc_row_fixture(int32_t id) : catalog_row_fixture(proc_row(id), 10, 20) {}
    ~proc_row_fixture() { std::free(stmt.param_block); }
};

TEST(ProcColumns, ProcedureIdNotPositiveGivesNoParameters)
{
    for (int32_t id : {0, -3}) {
        SCOPED_TRACE(id);
        proc_row_fixture f(id);
        EXPECT_EQ(cli_proccol_parse(&f.stmt, &f.warn), SQL_SUCCESS);
        ASSERT_NE(f.stmt.param_block, nullptr);
        EXPECT_EQ(f.stmt.param_block->entries[0].kind, 0);
        EXPECT_EQ(f.stmt.h.diag_count, 0);
    }
}

TEST(ProcColumns, RoutinesOverTheCurrentEntry)
{
    using routine = SQLRETURN (*)(cli_stmt *, void *, SQLLEN *, cli_descrec *, cli_descrec *, int32_t *);
    struct entry_values {
        int32_t column_size;
        int16_t odbc_type, buffer_length, decimal_digits, radix, datetime_sub;
        int32_t ordinal;
    };
    const struct {
        const char *why;
        entry_values e;
        // COLUMN_SIZE, BUFFER_LENGTH, DECIMAL_DIGITS, NUM_PREC_RADIX, SQL_DATETIME_SUB,
        // CHAR_OCTET_LENGTH, ORDINAL_POSITION; -1 for NULL
        int32_t want[7];
    } cases[] = {
        {"a decimal", {10, 3, 12, 2, 10, 0, 2}, {10, 12, 2, 10, -1, -1, 2}},
        {"a char", {20, 1, 20, -1, -1, 0, 1}, {20, 20, -1, -1, -1, 20, 1}},
        {"a varchar without a size", {-1, 12, -1, -1, -1, 0, 3}, {-1, -1, -1, -1, -1, -1, 3}},
        {"a long varchar's octets", {100, -1, 100, 0, 0, 0, 1}, {100, 100, 0, -1, -1, 100, 1}},
        {"a datetime subcode and a negative ordinal", {25, 93, 16, 3, 0, 3, -1}, {25, 16, 3, -1, 3, -1, -1}},
    };
    const routine routines[7] = {cli_proccol_column_size,  cli_proccol_buffer_length, cli_proccol_decimal_digits,
                                 cli_proccol_radix,        cli_proccol_datetime_sub,  cli_proccol_octet_length,
                                 cli_proccol_ordinal};
    const bool is_short[7] = {false, false, true, true, true, false, false};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        proc_row_fixture f(1);
        f.stmt.param_block = static_cast<cli_cat_param_block *>(std::calloc(1, sizeof(cli_cat_param_block)));
        cli_cat_param_entry &e = f.stmt.param_block->entries[0];
        e.kind = 1;
        e.column_size = c.e.column_size;
        e.odbc_type = c.e.odbc_type;
        e.buffer_length = c.e.buffer_length;
        e.decimal_digits = c.e.decimal_digits;
        e.radix = c.e.radix;
        e.datetime_sub = c.e.datetime_sub;
        e.ordinal = c.e.ordinal;
        f.stmt.param_index = 0;
        cli_descrec ird{};
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(i);
            ird.catcol.present = 1;
            ird.catcol.server_type = is_short[i] ? 1 : 2;
            int32_t v32 = 0;
            int16_t v16 = 0;
            SQLLEN len = 0;
            EXPECT_EQ(routines[i](&f.stmt, is_short[i] ? static_cast<void *>(&v16) : &v32, &len, &ird, nullptr, &f.warn),
                      SQL_SUCCESS);
            if (c.want[i] == -1) {
                EXPECT_EQ(len, SQL_NULL_DATA);
            } else {
                EXPECT_EQ(len, is_short[i] ? 2 : 4);
                EXPECT_EQ(is_short[i] ? v16 : v32, c.want[i]);
            }
        }
        // No current entry: the values are NULL.
        f.stmt.param_index = -1;
        SQLLEN len = 0;
        int32_t v = 0;
        EXPECT_EQ(cli_proccol_column_size(&f.stmt, &v, &len, &ird, nullptr, &f.warn), SQL_SUCCESS);
        EXPECT_EQ(len, SQL_NULL_DATA);
    }
}

}   // namespace
