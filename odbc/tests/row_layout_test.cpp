// The offsets of the columns in a fetched row, rows cut short or carrying lengths that run
// past them, and the bind offset applied to a record's pointers around a conversion.
#include "types/row_layout.h"

#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One described column. A `return_type` of 0 means the column comes back as its own type, and a
// `described_length_word` of 0 means it wasn't described from another type.
struct column {
    int16_t server_type;
    int32_t length_word;
    int32_t return_type = 0;
    int32_t described_length_word = 0;
};

// The row bytes with a 4-byte big-endian length at `at`.
void put_length(std::vector<unsigned char> &row, size_t at, uint32_t n)
{
    // High byte first, so a length of 72 is stored as 00 00 00 48. The caller must make sure that
    // four bytes are there from `at` on.
    row[at] = static_cast<unsigned char>(n >> 24);
    row[at + 1] = static_cast<unsigned char>(n >> 16);
    row[at + 2] = static_cast<unsigned char>(n >> 8);
    row[at + 3] = static_cast<unsigned char>(n);
}

void describe(stmt_fixture &fx, const std::vector<column> &cols)
{
    fx.stmt.ird.count = static_cast<int16_t>(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        // Records count from 1. Each is reset first, so nothing from the fixture's setup can
        // affect the layout.
        cli_descrec &rec = fx.stmt.ird.recs[i + 1];
        rec = cli_descrec{};
        rec.server_type_word = cols[i].server_type;
        rec.length_word = cols[i].length_word;
        rec.return_type = cols[i].return_type;
        rec.described_length_word = cols[i].described_length_word;
        rec.described_float = cols[i].described_length_word != 0 ? 1 : 0;
        // No real offset is negative, so a -1 left afterwards marks a column the layout never
        // placed.
        rec.row_offset = -1;
    }
}

std::vector<int32_t> offsets(stmt_fixture &fx)
{
    std::vector<int32_t> out;
    for (int i = 1; i <= fx.stmt.ird.count; ++i)
        out.push_back(fx.stmt.ird.recs[i].row_offset);
    return out;
}

struct layout_case {
    const char *what;
    std::vector<column> cols;
    // (offset, length) pairs of 4-byte lengths stored in the row.
    std::vector<std::pair<size_t, uint32_t>> lengths;
    // The exact size of the row in bytes. A well-formed row ends where its last column ends.
    size_t row_size;
    // The offset expected for each column, -1 for one that couldn't be placed.
    std::vector<int32_t> want;
};

// Lays the case's row out: the result and the offsets it left.
std::pair<SQLRETURN, std::vector<int32_t>> lay_out(const layout_case &c, int32_t *error)
{
    // The fixture is new for each case, so the error read below can only come from this layout.
    stmt_fixture fx;
    describe(fx, c.cols);
    // The vector holds exactly the row's bytes: a read past them is an overflow.
    std::vector<unsigned char> row(c.row_size, 0);
    for (const auto &[at, n] : c.lengths)
        put_length(row, at, n);
    const SQLRETURN rc = cli_row_layout(&fx.stmt, row.data(), row.size(), &fx.warn);
    *error = fx.last_error();
    // Whatever cut the row short, the application sees SQLSTATE 08S01, a communication link
    // failure.
    if (rc != SQL_SUCCESS) {
        EXPECT_EQ(fx.last_state(), "08S01");
    }
    return {rc, offsets(fx)};
}

TEST(RowLayout, Offsets)
{
    // Widths follow from type and length word. VARCHAR(20) takes a length byte and 20 bytes, so
    // the DECIMAL after it starts at 2 + 21 = 23. An LVARCHAR or UDT has one byte, a 4-byte length
    // and the data: 1 + 4 + 12 = 17. ROW has the 4-byte length but no byte before it. Only the low
    // byte of NVARCHAR's word counts: 1 + 255 = 256. A CHAR(0) may start right at the row's end
    // because it takes no bytes.
    const layout_case cases[] = {
        {"SMALLINT, VARCHAR(20), DECIMAL(10,3)", {{1, 2}, {13, 20}, {5, 0x0A03}}, {}, 30, {0, 2, 23}},
        {"LVARCHAR of 12 then INTEGER", {{43, 2048}, {2, 4}}, {{1, 12}}, 21, {0, 17}},
        {"BOOLEAN, UDT, INTEGER", {{45, 1}, {41, 72}, {2, 4}}, {{1, 1}, {7, 72}}, 6 + 77 + 4, {0, 6, 83}},
        {"DATETIME YEAR TO FRACTION(5) then MONEY(8,2)", {{10, 0x130F}, {8, 0x0802}}, {}, 11 + 5, {0, 11}},
        {"INTERVAL DAY(2) TO SECOND then CHAR(3)", {{14, 0x084A}, {0, 3}}, {}, 5 + 3, {0, 5}},
        {"NVARCHAR(255) reserving 10, DATE", {{16, (10 << 8) | 255}, {7, 4}}, {}, 256 + 4, {0, 256}},
        {"FLOAT described from DECIMAL(16), SERIAL", {{3, 8, 0, 0x10FF}, {6, 4}}, {}, 10 + 4, {0, 10}},
        {"SMALLFLOAT, FLOAT", {{4, 4}, {3, 8}}, {}, 12, {0, 4}},
        {"INT8, TEXT, SMALLINT", {{17, 10}, {12, 56}, {1, 2}}, {}, 68, {0, 10, 66}},
        {"SET returned as LVARCHAR, ROW as itself", {{19, 0, 43}, {22, 0}}, {{1, 3}, {8, 2}}, 8 + 6, {0, 8}},
        {"CHAR(0) at the end", {{2, 4}, {0, 0}}, {}, 4, {0, 4}},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t error = 0;
        EXPECT_EQ(lay_out(c, &error), std::make_pair(SQLRETURN{SQL_SUCCESS}, c.want));
        EXPECT_EQ(error, 0);
    }
}

// A row whose columns run past the bytes received is malformed: the fetch reports it and
// nothing beyond the row is read (the sanitizers see to the last part).
TEST(RowLayout, RowsCutShort)
{
    // Columns before the cut keep their offsets; the one that doesn't fit stays at -1. The DECIMAL
    // needs bytes 23 to 29, but a row of 29 ends at byte 28. An LVARCHAR of 13 needs 1 + 4 + 13 =
    // 18 bytes of the 17. 0xFFFFFFF0 is -16 as a signed length, and 0x7FFFFFFF would overflow 32
    // bits once an offset was added, so both have to be refused before any sum is trusted.
    const layout_case cases[] = {
        {"cut inside the DECIMAL", {{1, 2}, {13, 20}, {5, 0x0A03}}, {}, 29, {0, 2, -1}},
        {"cut inside the VARCHAR", {{1, 2}, {13, 20}}, {}, 10, {0, -1}},
        {"LVARCHAR length past the row", {{43, 2048}}, {{1, 13}}, 17, {-1}},
        {"LVARCHAR length field cut", {{2, 4}, {43, 2048}}, {}, 4 + 3, {0, -1}},
        {"UDT with a negative length", {{40, 0}}, {{1, 0xFFFFFFF0u}}, 40, {-1}},
        {"ROW length field cut", {{22, 0}}, {}, 3, {-1}},
        {"collection length past the row", {{21, 0}}, {{0, 0x7FFFFFFFu}}, 16, {-1}},
        {"empty row for an INTEGER", {{2, 4}}, {}, 0, {-1}},
    };
    for (const layout_case &c : cases) {
        SCOPED_TRACE(c.what);
        int32_t error = 0;
        EXPECT_EQ(lay_out(c, &error), std::make_pair(SQLRETURN{SQL_ERROR}, c.want));
        EXPECT_EQ(error, CLI_E_REPLY);
    }
}

TEST(RowLayout, NoColumns)
{
    stmt_fixture fx;
    // With no columns nothing is read, so a null row of size 0 is accepted.
    EXPECT_EQ(cli_row_layout(&fx.stmt, nullptr, 0, &fx.warn), SQL_SUCCESS);
}

// One row of an application's row-wise binding. Value, length and indicator sit together, so a
// single byte offset moves all three pointers to another row.
struct bound {
    char data[64];
    SQLLEN length;
    SQLLEN indicator;
};

TEST(BindOffset, AppliedOnceAcrossNestingAndRemovedAtTheLast)
{
    stmt_fixture fx;
    bound rows[3] = {};
    // Two whole rows in bytes, which takes each pointer from `rows[0]` to the same member of
    // `rows[2]`.
    SQLLEN offset = static_cast<SQLLEN>(2 * sizeof(bound));
    // The descriptor keeps a pointer to the offset, not its value, so the change made further down
    // is visible to it.
    fx.stmt.ard.bind_offset_ptr = &offset;
    cli_descrec &rec = fx.stmt.ard.recs[1];
    rec.data_ptr = rows[0].data;
    rec.octet_length_ptr = &rows[0].length;
    rec.indicator_ptr = &rows[0].indicator;

    cli_descrec_offset_on(&fx.stmt.ard, &rec);
    EXPECT_EQ(rec.data_ptr, rows[2].data);
    EXPECT_EQ(rec.octet_length_ptr, &rows[2].length);
    EXPECT_EQ(rec.indicator_ptr, &rows[2].indicator);
    // A second level, even with another offset in place, changes nothing.
    offset = static_cast<SQLLEN>(sizeof(bound));
    cli_descrec_offset_on(&fx.stmt.ard, &rec);
    EXPECT_EQ(rec.data_ptr, rows[2].data);
    // The second call is only counted. The pointers are shifted at the first level, and it takes
    // as many removals to undo that.
    EXPECT_EQ(rec.offset_nesting, 2);
    cli_descrec_offset_off(&rec);
    EXPECT_EQ(rec.data_ptr, rows[2].data) << "removed once of twice: still shifted";
    // The last removal must take off the offset that was applied, not the current one. The
    // variable now holds one row, and subtracting that from `rows[2]` would end at `rows[1]`.
    cli_descrec_offset_off(&rec);
    EXPECT_EQ(rec.data_ptr, rows[0].data);
    EXPECT_EQ(rec.octet_length_ptr, &rows[0].length);
    EXPECT_EQ(rec.indicator_ptr, &rows[0].indicator);
    EXPECT_EQ(rec.offset_nesting, 0);
    EXPECT_EQ(rec.offset_applied, 0);
    // One removal too many leaves the count at 0 and the pointers alone.
    cli_descrec_offset_off(&rec);
    EXPECT_EQ(rec.offset_nesting, 0);
    EXPECT_EQ(rec.data_ptr, rows[0].data);
}

TEST(BindOffset, NullPointersStayNull)
{
    stmt_fixture fx;
    bound row{};
    SQLLEN offset = 128;
    fx.stmt.ard.bind_offset_ptr = &offset;
    cli_descrec &rec = fx.stmt.ard.recs[1];
    // Only the indicator is bound; the data and length pointers stay null.
    rec.indicator_ptr = &row.indicator;
    cli_descrec_offset_on(&fx.stmt.ard, &rec);
    // Adding 128 to a null pointer would make an unbound column look bound, so null is left alone
    // on the way in and on the way out.
    EXPECT_EQ(rec.data_ptr, nullptr);
    EXPECT_EQ(rec.octet_length_ptr, nullptr);
    EXPECT_EQ(reinterpret_cast<char *>(rec.indicator_ptr), reinterpret_cast<char *>(&row.indicator) + 128);
    cli_descrec_offset_off(&rec);
    EXPECT_EQ(rec.data_ptr, nullptr);
    EXPECT_EQ(rec.indicator_ptr, &row.indicator);
}

TEST(BindOffset, NothingWithoutAnOffsetPointer)
{
    stmt_fixture fx;
    bound row{};
    cli_descrec &rec = fx.stmt.ard.recs[1];
    rec.data_ptr = row.data;
    cli_descrec_offset_on(&fx.stmt.ard, &rec);
    EXPECT_EQ(rec.data_ptr, row.data);
    // Without an offset pointer the call isn't even counted, so the removal that follows finds a
    // count of 0 and must change nothing.
    EXPECT_EQ(rec.offset_nesting, 0);
    cli_descrec_offset_off(&rec);
    EXPECT_EQ(rec.data_ptr, row.data);
}

} // namespace
