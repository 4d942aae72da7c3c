// The table of SQL types against the two tables it is written from (every value of every
// entry, and the attribute routines by their roles), the width table of date and time
// texts, and the values the attribute routines compute from a record's length word.  The
// narrow build runs these tests on its own copy of the table.
#include "types/sqltype.h"

#include "datetime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#if defined(CLI_WIDE)
// The suite name tells which build ran: the wide one reports SqlTypeTableWide, the narrow one
// SqlTypeTableNarrow. TEST expands its arguments before it joins them into a class name, so a
// macro call can stand in the place of the suite name.
#define BUILD_SUITE(name) name##Wide
#else
#define BUILD_SUITE(name) name##Narrow
#endif

namespace {

// The columns are compared by position and a mismatch is reported by its column number, so the
// order inside the two arrays has to follow the order in which the test below collects the fields
// of an entry.
struct expected_entry {
    // The index is written out because the list has gaps: 13, 22 and 45 are left out, so from
    // entry 14 on a row's position is no longer its index.
    int index;
    const char *name;
    // ODBC type, server type, default C type, extended id, display size, column size,
    // interval precision, scale, octet length.
    int32_t first[9];
    // radix, unsigned, nullable, searchable, case sensitive, auto unique, fixed precision
    // and scale, minimum scale, maximum scale, character data, long data, minimum server
    // version, server families.
    int32_t second[13];
    // The texts are compared as C strings, so an entry without a prefix, suffix or parameter list
    // must hold an empty string; a null pointer would not be equal to it.
    const char *prefix;
    const char *suffix;
    const char *create_params;
    // Roles of the display size, octet length, scale, precision and radix routines.
    const char *roles[5];
};

// Rows that look alike differ in a few columns that matter. SERIAL is INTEGER with server type 6,
// not nullable and auto unique. MONEY keeps DECIMAL's server type 5 and differs by its name and
// the fixed precision flag. BOOLEAN (14) and the unnamed entry 25 share ODBC type -7, but 25 has
// server type 1 and minimum version 500 instead of 45 and 900. Interval rows come in pairs with
// one ODBC type, such as 37 and 38 with 110, where the one ending in a fraction has 5 as minimum
// and maximum scale.
const expected_entry expected[] = {
    {0, "SMALLINT", {5, 1, -15, 0, 6, 5, -1, 0, 2},
     {10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {1, "INTEGER", {4, 2, -16, 0, 11, 10, -1, 0, 4},
     {10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {2, "SERIAL", {4, 6, -16, 0, 11, 10, -1, 0, 4},
     {10, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {3, "SMALLFLOAT", {7, 4, 7, 0, 13, 7, -1, 0, 4},
     {10, 0, 1, 2, 0, 0, 0, -1, -1, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {4, "FLOAT", {8, 3, 8, 0, 22, 15, -1, 0, 8},
     {10, 0, 1, 2, 0, 0, 0, -1, -1, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {5, "DECIMAL", {3, 5, 1, 0, 0, 32, -1, 32, 0},
     {10, 0, 1, 2, 0, 0, 0, 0, 32, 0, 0, 500, 3}, "", "", "precision,scale",
     {"precision+2", "precision+2", "low byte", "high byte", "radix"}},
    {6, "MONEY", {3, 5, 1, 0, 0, 32, -1, 32, 0},
     {10, 0, 1, 2, 0, 0, 1, 0, 32, 0, 0, 500, 3}, "", "", "precision,scale",
     {"precision+2", "precision+2", "low byte", "high byte", "radix"}},
    {7, "CHAR", {1, 0, 1, 0, 32767, 0, -1, 0, -1},
     {0, 1, 1, 3, 1, 0, 0, -1, -1, 1, 0, 500, 3}, "'", "'", "length",
     {"length", "length", "fixed scale", "length", "radix"}},
    {8, "VARCHAR", {12, 13, 1, 0, 255, 0, -1, 0, -1},
     {0, 1, 1, 3, 1, 0, 0, -1, -1, 1, 0, 500, 2}, "'", "'", "max,length",
     {"low byte", "low byte", "fixed scale", "low byte", "radix"}},
    {9, "TEXT", {-1, 12, 1, 0, 2147483647, 2147483647, -1, 0, 2147483647},
     {0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 1, 500, 2}, "'", "'", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {10, "BYTE", {-4, 11, -2, 0, 2147483647, 2147483647, -1, 0, 2147483647},
     {0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 1, 500, 2}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {11, "DATE", {91, 7, 91, 0, 10, 10, -1, 0, 6},
     {0, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 500, 3}, "{d'", "'}", "",
     {"datetime display", "fixed octets", "fraction digits", "datetime display", "radix"}},
    {12, "DATETIME YEAR TO FRACTION(5)", {93, 10, 93, 0, 25, 25, -1, 5, 16},
     {0, 1, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3}, "{ts'", "'}", "",
     {"datetime display", "fixed octets", "fraction digits", "datetime display", "radix"}},
    {14, "BOOLEAN", {-7, 45, -7, 5, 1, 1, -1, 0, 1},
     {10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 900, 2}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {15, "", {-6, 1, -6, 0, 4, 3, -1, 0, 1},
     {10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {16, "DATETIME HOUR TO SECOND", {92, 10, 92, 0, 8, 8, -1, 0, 6},
     {0, 1, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "{t'", "'}", "",
     {"datetime display", "fixed octets", "fraction digits", "datetime display", "radix"}},
    {17, "INT8", {-5, 17, 1, 0, 20, 20, -1, 0, 20},
     {10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 900, 2}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {18, "SERIAL8", {-5, 18, 1, 0, 20, 20, -1, 0, 20},
     {10, 1, 0, 2, 0, 1, 0, 0, 0, 0, 0, 900, 2}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {19, "LVARCHAR", {12, 43, 1, 1, 2147483647, 2147483647, -1, 0, 2147483647},
     {0, 1, 1, 3, 1, 0, 0, -1, -1, 1, 0, 900, 2}, "'", "'", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {20, "SQLUDTFIXED", {-100, 41, -2, 0, -1, 32767, -1, 0, -1},
     {-1, 1, 1, 0, 0, 0, 0, -1, -1, 1, 0, 900, 2}, "", "", "",
     {"length", "length", "fixed scale", "length", "radix"}},
    {21, "SQLUDTVAR", {-101, 40, -2, 0, -1, 32767, -1, 0, -1},
     {-1, 1, 1, 0, 0, 0, 0, -1, -1, 1, 0, 900, 2}, "", "", "",
     {"length", "length", "fixed scale", "length", "radix"}},
    {23, "BLOB", {-102, 44, -2, 10, 2147483647, 2147483647, -1, 0, 2147483647},
     {0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 0, 900, 2}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {24, "CLOB", {-103, 44, -2, 11, 2147483647, 2147483647, -1, 0, 2147483647},
     {0, 1, 1, 0, 0, 0, 0, -1, -1, 0, 0, 900, 2}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {25, "", {-7, 1, -7, 0, 1, 1, -1, 0, 1},
     {10, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "", "", "",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {26, "INTERVAL YEAR(%d) TO YEAR", {101, 14, 101, 0, 0, 9, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {27, "INTERVAL MONTH(%d) TO MONTH", {102, 14, 102, 0, 0, 9, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {28, "INTERVAL DAY(%d) TO DAY", {103, 14, 103, 0, 0, 9, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {29, "INTERVAL HOUR(%d) TO HOUR", {104, 14, 104, 0, 0, 9, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {30, "INTERVAL MINUTE(%d) TO MINUTE", {105, 14, 105, 0, 0, 9, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {31, "INTERVAL SECOND(%d) TO SECOND", {106, 14, 106, 0, 0, 9, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {32, "INTERVAL SECOND(%d) TO FRACTION(%d)", {106, 14, 106, 0, 1, 15, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {33, "INTERVAL FRACTION TO FRACTION(%d)", {106, 14, 106, 0, 1, 6, 0, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {34, "INTERVAL YEAR(%d) TO MONTH", {107, 14, 107, 0, 3, 12, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {35, "INTERVAL DAY(%d) TO HOUR", {108, 14, 108, 0, 3, 12, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {36, "INTERVAL DAY(%d) TO MINUTE", {109, 14, 109, 0, 6, 15, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {37, "INTERVAL DAY(%d) TO SECOND", {110, 14, 110, 0, 9, 18, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {38, "INTERVAL DAY(%d) TO FRACTION(%d)", {110, 14, 110, 0, 10, 24, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {39, "INTERVAL HOUR(%d) TO MINUTE", {111, 14, 111, 0, 3, 12, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {40, "INTERVAL HOUR(%d) TO SECOND", {112, 14, 112, 0, 6, 15, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {41, "INTERVAL HOUR(%d) TO FRACTION(%d)", {112, 14, 112, 0, 7, 21, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {42, "INTERVAL MINUTE(%d) TO SECOND", {113, 14, 113, 0, 3, 12, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {43, "INTERVAL MINUTE(%d) TO FRACTION(%d)", {113, 14, 113, 0, 4, 18, 9, 0, 28},
     {0, 0, 1, 2, 0, 0, 0, 5, 5, 0, 0, 500, 3}, "'", "'", "precision",
     {"interval display", "fixed octets", "fraction digits", "interval fraction", "radix"}},
    {44, "NUMERIC", {2, 5, 2, 0, 0, 32, -1, 0, 0},
     {10, 0, 1, 2, 0, 0, 0, 0, 32, 0, 0, 500, 3}, "'", "'", "precision",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {46, "ROW", {-105, 22, -2, 0, 4, 4, -1, 0, 4},
     {-1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2}, "'", "'", "'",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {47, "LIST", {-107, 21, -2, 0, 4, 4, -1, 0, 4},
     {-1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2}, "'", "'", "'",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {48, "SET", {-108, 19, -2, 0, 4, 4, -1, 0, 4},
     {-1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2}, "'", "'", "'",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
    {49, "MULTISET", {-109, 20, -2, 0, 4, 4, -1, 0, 4},
     {-1, 1, 1, 2, 0, 0, 0, -1, -1, 0, 0, 900, 2}, "'", "'", "'",
     {"fixed display", "fixed octets", "fixed scale", "fixed size", "radix"}},
};

// These names let a row say which calculation fills which slot. One routine may fill several:
// VARCHAR uses "low byte" for display size, octet length and precision, and the precision of a
// DATETIME is its display width. A new routine has to be entered here before a row can name it,
// because the test looks roles up with at, which throws for an unknown one.
const std::map<std::string, cli_sqltype_attr> by_role = {
    {"fixed display", cli_sqltype_fixed_display}, {"fixed octets", cli_sqltype_fixed_octets},
    {"fixed scale", cli_sqltype_fixed_scale},     {"fixed size", cli_sqltype_fixed_size},
    {"radix", cli_sqltype_radix},                 {"precision+2", cli_sqltype_dec_display},
    {"low byte", cli_sqltype_len_low},            {"high byte", cli_sqltype_dec_prec},
    {"length", cli_sqltype_col_len},              {"fraction digits", cli_sqltype_frac_digits},
    {"datetime display", cli_sqltype_dt_display}, {"interval display", cli_sqltype_iv_display},
    {"interval fraction", cli_sqltype_iv_frac},
};

TEST(BUILD_SUITE(SqlTypeTable), EveryEntryHoldsTheValuesOfBothTables)
{
    // ASSERT ends the test at once if the count differs, before any row is used as an index into
    // the table. The total checked at the end follows from it: 50 entries less the 3 unlisted ones
    // leave 47.
    ASSERT_EQ(CLI_SQLTYPE_COUNT, 50);
    int listed = 0;
    for (const expected_entry &x : expected) {
        SCOPED_TRACE(x.index);
        const cli_sqltype &e = *cli_sqltype_entry(static_cast<int16_t>(x.index));
        // Comparing addresses shows that the accessor returns the table's own element at that
        // index and not a copy. Code that gets an index by subtracting cli_sqltypes from a
        // record's entry pointer depends on this.
        EXPECT_EQ(&e, &cli_sqltypes[x.index]);
        EXPECT_STREQ(e.type_name, x.name);
        // Copying the fields into int32_t lets members of different types be compared in one loop.
        // A new column has to be added here, in expected_entry and in the loop bound together, or
        // the later columns are compared with the wrong values.
        const int32_t first[] = {e.odbc_type, e.server_type, e.default_ctype, e.ext_id, e.display_size,
                                 e.column_size, e.iv_precision, e.scale, e.octet_length};
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(first[i], x.first[i]) << "first table, column " << i;
        // The same arrangement holds for the second array, with 13 columns. The radix here is the
        // stored number; the routine that reports it is a separate member, checked with the other
        // routines below.
        const int32_t second[] = {e.radix, e.unsigned_attr, e.nullable, e.searchable, e.case_sensitive,
                                  e.auto_unique, e.fixed_prec_scale, e.min_scale, e.max_scale, e.char_data,
                                  e.long_data, e.min_version, e.families};
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(second[i], x.second[i]) << "second table, column " << i;
        EXPECT_STREQ(e.literal_prefix, x.prefix);
        EXPECT_STREQ(e.literal_suffix, x.suffix);
        EXPECT_STREQ(e.create_params, x.create_params);
        // The order must be that of roles: display size, octet length, scale, precision, radix.
        // The pointers are compared and not their results, so a wrong routine shows even where it
        // would return the right number for some records, as "length" and "low byte" both do for a
        // length of 40.
        const cli_sqltype_attr routines[] = {e.display, e.octets, e.scale_of, e.precision, e.radix_of};
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(routines[i], by_role.at(x.roles[i])) << "routine " << i << " (" << x.roles[i] << ")";
        ++listed;
    }
    // The loop cannot notice an entry that has no row, so the count does. A new table entry needs
    // both a new row and a higher number here.
    EXPECT_EQ(listed, 47);
}

// The three entries that nothing selects are never listed by SQLGetTypeInfo either, and the
// two unnamed entries are no type a server reports.
TEST(BUILD_SUITE(SqlTypeTable), UnselectedAndUnnamedEntries)
{
    // The listed entries have a minimum version of 500 or 900 and families of 2 or 3, so a version
    // above 2000 together with families of 0 sets these three apart on both counts.
    for (int i : {13, 22, 45}) {
        EXPECT_STREQ(cli_sqltypes[i].type_name, "") << i;
        EXPECT_GT(cli_sqltypes[i].min_version, 2000) << i;
        EXPECT_EQ(cli_sqltypes[i].families, 0) << i;
    }
    // An empty name does not mean an unused entry. Both have an ODBC type through which a lookup
    // can reach them, and both carry server type 1, that of SMALLINT.
    EXPECT_STREQ(cli_sqltypes[15].type_name, "");
    EXPECT_EQ(cli_sqltypes[15].odbc_type, SQL_TINYINT);
    EXPECT_STREQ(cli_sqltypes[25].type_name, "");
    EXPECT_EQ(cli_sqltypes[25].odbc_type, SQL_BIT);
}

TEST(BUILD_SUITE(SqlTypeTable), DateTimeWidths)
{
    // The widths count digits without separators: YEAR TO DAY has 4 + 2 + 2 = 8 digits, and two
    // separators make the display width of 10 expected further down. The pairs are compared by
    // position, so their order is checked too, and the one with unit -1 has to stay last.
    const int16_t want[][2] = {{TU_YEAR, 4}, {TU_MONTH, 2}, {TU_DAY, 2}, {TU_HOUR, 2},
                               {TU_MINUTE, 2}, {TU_SECOND, 2}, {-1, 0}};
    for (size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(cli_dt_widths[i].unit, want[i][0]) << i;
        // Only the unit of the closing pair is compared; its width is left open.
        if (want[i][0] != -1) {
            EXPECT_EQ(cli_dt_widths[i].width, want[i][1]) << i;
        }
    }
}

// A record of the entry with the length word.
cli_descrec record(int index, int32_t length_word)
{
    // Value initialisation zeroes the remaining fields, so the routines have nothing but the entry
    // and the length word to work from. The entry pointer leads into the global table and stays
    // valid when the record is returned by value.
    cli_descrec rec{};
    rec.type_entry = &cli_sqltypes[index];
    rec.length_word = length_word;
    return rec;
}

// The entry is named by its index and not looked up, so these cases test the routines without
// depending on the lookups that would choose the entry.
struct attr_case {
    const char *what;
    int index;
    // How this is read depends on the entry: two bytes of precision and scale for DECIMAL, reserve
    // and maximum for VARCHAR, a plain length for CHAR, a packed unit range for DATETIME and
    // INTERVAL.
    int32_t length_word;
    int32_t display, octets, scale, precision, radix;
};

// The entry's routines over a described record, in slot order.
TEST(BUILD_SUITE(SqlTypeTable), AttributeRoutinesOverTheLengthWord)
{
    // DECIMAL(16,2) is 0x1002: the high byte 0x10 is precision 16, the low byte scale 2, and the
    // width is 16 + 2 = 18. VARCHAR reads only the low byte, so (10 << 8) | 100 gives 100, while
    // CHAR takes the whole word, as 32767 shows. MONTH TO MINUTE is four units of two digits and
    // three separators, 11. An interval's width is the sum of its leading digits, the entry's
    // display size and its fraction digits: DAY(2) TO FRACTION(3) is 2 + 10 + 3 = 15.
    const attr_case cases[] = {
        {"DECIMAL(16,2)", 5, 0x1002, 18, 18, 2, 16, 10},
        {"MONEY(8,2)", 6, 0x0802, 10, 10, 2, 8, 10},
        {"VARCHAR(100) reserving 10", 8, (10 << 8) | 100, 100, 100, 0, 100, 0},
        {"VARCHAR(255)", 8, 255, 255, 255, 0, 255, 0},
        {"CHAR(40)", 7, 40, 40, 40, 0, 40, 0},
        {"CHAR(32767)", 7, 32767, 32767, 32767, 0, 32767, 0},
        {"SQLUDTFIXED of 72", 20, 72, 72, 72, 0, 72, -1},
        {"INTEGER", 1, 4, 11, 4, 0, 10, 10},
        {"DATE", 11, 4, 10, 6, 0, 10, 0},
        {"DATETIME YEAR TO DAY", 11, TU_DTENCODE(TU_YEAR, TU_DAY), 10, 6, 0, 10, 0},
        {"DATETIME YEAR TO FRACTION(5)", 12, TU_DTENCODE(TU_YEAR, TU_F5), 25, 16, 5, 25, 0},
        {"DATETIME YEAR TO FRACTION(3)", 12, TU_DTENCODE(TU_YEAR, TU_F3), 23, 16, 3, 23, 0},
        {"DATETIME YEAR TO SECOND", 12, TU_DTENCODE(TU_YEAR, TU_SECOND), 19, 16, 0, 19, 0},
        {"DATETIME HOUR TO SECOND", 16, TU_DTENCODE(TU_HOUR, TU_SECOND), 8, 6, 0, 8, 0},
        {"DATETIME MONTH TO MINUTE", 12, TU_DTENCODE(TU_MONTH, TU_MINUTE), 11, 16, 0, 11, 0},
        {"INTERVAL DAY(2) TO SECOND", 37, TU_IENCODE(2, TU_DAY, TU_SECOND), 11, 28, 0, 0, 0},
        {"INTERVAL DAY(2) TO FRACTION(3)", 38, TU_IENCODE(2, TU_DAY, TU_F3), 15, 28, 3, 3, 0},
        {"INTERVAL YEAR(4) TO MONTH", 34, TU_IENCODE(4, TU_YEAR, TU_MONTH), 7, 28, 0, 0, 0},
        {"INTERVAL HOUR(9) TO HOUR", 29, TU_IENCODE(9, TU_HOUR, TU_HOUR), 9, 28, 0, 0, 0},
        {"INTERVAL SECOND(3) TO FRACTION(2)", 32, TU_IENCODE(3, TU_SECOND, TU_F2), 3 + 1 + 2, 28, 2, 2, 0},
        {"INTERVAL FRACTION TO FRACTION(3)", 33, TU_IENCODE(0, TU_FRACTION, TU_F3), 13 + 1 - 10, 28, 3, 0, 0},
    };
    for (const attr_case &c : cases) {
        SCOPED_TRACE(c.what);
        const cli_descrec rec = record(c.index, c.length_word);
        // The calls below go through the slots of the entry, so a routine stored in the wrong slot
        // gives wrong numbers here as well as failing the pointer comparison above.
        const cli_sqltype &e = cli_sqltypes[c.index];
        int32_t warn = 0;
        // No handle is passed, so for these rows a routine has to manage with the record alone and
        // must not follow the pointer.
        EXPECT_EQ(e.display(nullptr, &rec, &warn), c.display);
        // Entries with a fixed octet length return it whatever the length word holds: DATE gives 6
        // both for a plain 4 and for a YEAR TO DAY range. DECIMAL, CHAR and VARCHAR compute it,
        // and it then equals the display size.
        EXPECT_EQ(e.octets(nullptr, &rec, &warn), c.octets);
        EXPECT_EQ(e.scale_of(nullptr, &rec, &warn), c.scale);
        // Precision means different things for the two time families. DATETIME YEAR TO FRACTION(3)
        // reports its full width, 23, next to a scale of 3, while INTERVAL DAY(2) TO FRACTION(3)
        // reports 3 for both. FRACTION TO FRACTION(3) is the exception among the intervals with a
        // fraction: its scale is 3 but its precision 0.
        EXPECT_EQ(e.precision(nullptr, &rec, &warn), c.precision);
        // The radix comes from the entry and not from the length word: 10 for the numeric rows, 0
        // for character and time types, -1 for the fixed user-defined type.
        EXPECT_EQ(e.radix_of(nullptr, &rec, &warn), c.radix);
        // One check after the five calls is enough, as warn starts at 0 for each row and the test
        // itself does not reset it in between.
        EXPECT_EQ(warn, 0);
    }
}

// A record that is not resolved yet reads zeros rather than another type's values.
TEST(BUILD_SUITE(SqlTypeTable), RoutinesOfARecordWithoutEntry)
{
    // Value initialisation leaves type_entry null, the state of a record that no lookup has
    // filled.
    cli_descrec rec{};
    // The word is not zero, so the zeros expected from the first two routines can come only from
    // the missing entry.
    rec.length_word = 0x1002;
    int32_t warn = 0;
    EXPECT_EQ(cli_sqltype_fixed_display(nullptr, &rec, &warn), 0);
    EXPECT_EQ(cli_sqltype_fixed_size(nullptr, &rec, &warn), 0);
    // This routine needs no entry: it takes the precision from the high byte of the length word,
    // 0x1002 >> 8 = 16, and so answers for an unresolved record too.
    EXPECT_EQ(cli_sqltype_dec_prec(nullptr, &rec, &warn), 16);
}

} // namespace
