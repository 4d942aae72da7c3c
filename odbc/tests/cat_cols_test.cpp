// The catalog column routines through the column conversions: a row as the server lays it
// out, columns defined with cli_catalog_column (with and without a routine), and the value
// the application's buffer receives by C type, buffer size and SQL_ATTR_MAX_LENGTH; the text
// delivery read in pieces; row fields the row does not hold; an ordinary prepare forgetting
// the routines.
#include "catalog/cat_api.h"
#include "catalog/cat_coldesc.h"
#include "catalog/cat_cols.h"
#include "catalog/cat_result.h"
#include "fetch.h"
#include "stmt_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<unsigned char>;

using field = row_field;

// Lays out a text as the row holds it, a length byte and then the characters: "velmorta" becomes
// the byte 8 and eight letters, 9 bytes in all. The length must fit in one byte, so 255 is the
// limit.
bytes varchar(const std::string &s)
{
    bytes b{static_cast<unsigned char>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Most significant byte first, whatever the byte order of the machine: 7 becomes 0, 0, 0, 7. The
// value goes through an unsigned type so that the shifts are well defined for negative numbers
// too.
bytes be32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return {static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
            static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

// The same order in two bytes: -32768 becomes 0x80, 0x00, the pattern that column 9 uses for NULL.
bytes be16(int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    return {static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)};
}

// The row of the tests' catalog result.
const std::vector<field> &row_fields()
{
    // Column numbers are positions in this list counted from 1. The row has no separate NULL
    // marks: the lowest integer, or a VARCHAR of length 1 holding a zero byte, stands for NULL.
    // Column 10 has to stay last, since DeliveryAndShortRows relies on the row ending after its 3
    // bytes.
    static const std::vector<field> f = {
        {0, 1, {'Q'}},                          // 1 CHAR(1)
        {13, 32, varchar("velmorta")},           // 2 VARCHAR
        {2, 4, be32(7)},                         // 3 INTEGER
        {2, 4, be32(INT32_MIN)},                 // 4 INTEGER NULL
        {13, 32, varchar(" ")},                  // 5 one blank
        {13, 32, varchar("   x")},               // 6 three blanks first
        {0, 6, {' ', ' ', 'a', 'b', ' ', ' '}},  // 7 CHAR(6)
        {13, 32, {1, 0}},                        // 8 VARCHAR NULL
        {1, 2, be16(-32768)},                    // 9 SMALLINT NULL
        {13, 32, varchar("  ")},                 // 10 two blanks
    };
    return f;
}

// A statement positioned on one row, by default the one above. The description tests pass a row of
// their own.
struct row_fixture : catalog_row_fixture {
    explicit row_fixture(const std::vector<field> &fields = row_fields()) : catalog_row_fixture(fields, 1, 16) {}
    // Column `column` read into a C buffer of the type, through its conversion.
    SQLRETURN read(int32_t column, SQLSMALLINT ctype, void *buf, SQLLEN size, SQLLEN *ind)
    {
        // Uses the statement's own descriptors, indexed by column number. What a read leaves in
        // them is still there for the next read of the same column.
        cli_descrec &ird = stmt.ird.recs[column];
        cli_descrec &ard = stmt.ard.recs[column];
        ard.concise_type = ctype;
        ard.data_ptr = buf;
        ard.octet_length = static_cast<int32_t>(size);
        // The indicator and the length share one variable, so a test sees either SQL_NULL_DATA or
        // a length in the same place.
        ard.indicator_ptr = ind;
        ard.octet_length_ptr = ind;
        // The conversion is chosen only while none is ready, so repeated reads go straight to it
        // and continue the value. If no conversion can be set up, the read fails before the buffer
        // is touched.
        if (ird.conv_ready == 0 && cli_col_conv_setup(&stmt, column, &ird, &ard, &warn) != SQL_SUCCESS)
            return SQL_ERROR;
        return ird.conv(&stmt, &ird, &ard, &warn);
    }
};

// Shapes: VARCHAR 128, SMALLINT, INTEGER.
void define(row_fixture &f, int32_t column, int16_t shape, cli_colfn routine)
{
    // A shape other than 13 and 1 is treated as INTEGER: shape 2 gets a length of 4, shape 1 a
    // length of 2.
    const int16_t len = shape == 13 ? 128 : shape == 1 ? 2 : 4;
    cli_catalog_column(&f.stmt, shape, column, len, shape == 13 ? 128 : shape == 1 ? 5 : 10, 0,
                       shape == 13 ? 128 : shape == 1 ? 6 : 11, "C", 1, routine);
}

// Covers the rules for blanks among others. In the blank-to-NULL routine a single blank or three
// leading blanks mean NULL, but two blanks are an empty text of length 0. The trimming routine
// removes blanks on both sides and makes a text of nothing but blanks NULL.
TEST(CatalogColumnRoutines, ValuesThroughTheConversions)
{
    const struct {
        const char *why;
        int32_t column;
        int16_t shape;
        // A null routine leaves the column to the ordinary conversion of the row's own value, as
        // the last three cases show.
        cli_colfn routine;
        SQLSMALLINT ctype;
        SQLLEN buffer;
        // 0 sets no limit. With "db1:", a limit of 2 gives "db" with length 2 and no diagnostic,
        // while a buffer of 3 gives the same "db" with the full length 3 and diagnostic 11003.
        int32_t max_length;
        // Copied into the statement before the read. The qualifier routine delivers it without the
        // final colon and ignores the row, so the column number hardly matters for those cases.
        const char *qualifier;
        int32_t native;        // the posted diagnostic (0: none)
        SQLLEN ind;
        std::string value;     // text, or the integer as text
    } cases[] = {
        {"qualifier without its colon", 1, 13, cli_catcol_qualifier, SQL_C_CHAR, 64, 0, "db1:", 0, 3, "db1"},
        {"empty qualifier is NULL", 1, 13, cli_catcol_qualifier, SQL_C_CHAR, 64, 0, "", 0, SQL_NULL_DATA, ""},
        {"qualifier cut by the buffer", 1, 13, cli_catcol_qualifier, SQL_C_CHAR, 3, 0, "db1:", 11003, 3, "db"},
        {"qualifier cut by the maximum length", 1, 13, cli_catcol_qualifier, SQL_C_CHAR, 64, 2, "db1:", 0, 2, "db"},
        {"qualifier as a number", 1, 13, cli_catcol_qualifier, SQL_C_SLONG, 4, 0, "12:", 0, 4, "12"},
        {"NULL on a character column", 1, 13, cli_catcol_null, SQL_C_CHAR, 64, 0, "db:", 0, SQL_NULL_DATA, ""},
        {"NULL on a SMALLINT column", 3, 1, cli_catcol_null, SQL_C_SSHORT, 2, 0, "", 0, SQL_NULL_DATA, ""},
        {"zero and NULL", 3, 2, cli_catcol_null_zero, SQL_C_SLONG, 4, 0, "", 0, SQL_NULL_DATA, ""},
        {"an INTEGER as SMALLINT", 3, 1, cli_catcol_long, SQL_C_SSHORT, 2, 0, "", 0, 2, "7"},
        {"an INTEGER as SMALLINT into a long", 3, 1, cli_catcol_long, SQL_C_SLONG, 4, 0, "", 0, 4, "7"},
        {"the integer NULL", 4, 1, cli_catcol_long, SQL_C_SSHORT, 2, 0, "", 0, SQL_NULL_DATA, ""},
        {"row text", 2, 13, cli_catcol_text_blank_null, SQL_C_CHAR, 64, 0, "", 0, 8, "velmorta"},
        {"one blank is NULL", 5, 13, cli_catcol_text_blank_null, SQL_C_CHAR, 64, 0, "", 0, SQL_NULL_DATA, ""},
        {"three blanks first is NULL", 6, 13, cli_catcol_text_blank_null, SQL_C_CHAR, 64, 0, "", 0, SQL_NULL_DATA,
         ""},
        {"two blanks stay text", 10, 13, cli_catcol_text_blank_null, SQL_C_CHAR, 64, 0, "", 0, 0, ""},
        {"CHAR text keeps its leading blanks", 7, 13, cli_catcol_text_blank_null, SQL_C_CHAR, 64, 0, "", 0, 4,
         "  ab"},
        {"row NULL", 8, 13, cli_catcol_text_blank_null, SQL_C_CHAR, 64, 0, "", 0, SQL_NULL_DATA, ""},
        {"trimmed CHAR text", 7, 13, cli_catcol_text_trimmed, SQL_C_CHAR, 64, 0, "", 0, 2, "ab"},
        {"trimmed: all blanks is NULL", 10, 13, cli_catcol_text_trimmed, SQL_C_CHAR, 64, 0, "", 0, SQL_NULL_DATA,
         ""},
        {"trimmed: three blanks first is NULL", 6, 13, cli_catcol_text_trimmed, SQL_C_CHAR, 64, 0, "", 0,
         SQL_NULL_DATA, ""},
        {"no routine: the row's VARCHAR", 2, 13, nullptr, SQL_C_CHAR, 64, 0, "", 0, 8, "velmorta"},
        {"no routine: the row's CHAR", 1, 13, nullptr, SQL_C_CHAR, 64, 0, "", 0, 1, "Q"},
        {"no routine: the row's SMALLINT NULL", 9, 1, nullptr, SQL_C_SSHORT, 2, 0, "", 0, SQL_NULL_DATA, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // A new statement for each case, because a column that has been read would continue its
        // value instead of starting again.
        row_fixture f;
        std::strcpy(f.stmt.cat_qualifier, c.qualifier);
        f.stmt.max_length = c.max_length;
        define(f, c.column, c.shape, c.routine);
        // Larger than the biggest buffer size in the table, 64, so the byte just after the stated
        // size can be examined.
        unsigned char buf[80];
        std::memset(buf, 0x7E, sizeof buf);
        // -99 is neither a length nor SQL_NULL_DATA, so a routine that forgets to report one is
        // noticed.
        SQLLEN ind = -99;
        const SQLRETURN rc = f.read(c.column, c.ctype, buf, c.buffer, &ind);
        // A cut text also returns SQL_SUCCESS from the conversion. The cut shows only in the
        // warning flag and the posted diagnostic, which the next checks tie together.
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(f.last_error(), c.native);
        EXPECT_EQ(f.warn != 0, c.native != 0);
        EXPECT_EQ(ind, c.ind);
        // For NULL only the indicator counts; the contents of the buffer are not looked at.
        if (c.ind == SQL_NULL_DATA)
            continue;
        // The value is turned into text whatever its C type, so that one column of expected values
        // serves texts and integers alike.
        std::string got;
        if (c.ctype == SQL_C_CHAR)
            got.assign(reinterpret_cast<const char *>(buf));
        else if (c.ctype == SQL_C_SSHORT)
            got = std::to_string(*reinterpret_cast<const int16_t *>(buf));
        else
            got = std::to_string(*reinterpret_cast<const int32_t *>(buf));
        EXPECT_EQ(got, c.value);
        EXPECT_EQ(buf[c.buffer], 0x7E) << "nothing past the buffer";
    }
}

// SQLGetData in pieces: each call continues where the last one ended, then no data; a NULL
// is reported once.
TEST(CatalogColumnRoutines, TextInPieces)
{
    row_fixture f;
    // Without the colon this is 9 characters. A buffer of 4 takes three and a terminator each
    // time, so the text needs exactly three reads.
    std::strcpy(f.stmt.cat_qualifier, "database1:");
    define(f, 1, 13, cli_catcol_qualifier);
    define(f, 8, 13, cli_catcol_text_blank_null);
    const struct {
        SQLRETURN rc;
        // The length still to come before the call, not the size of the piece: 9, then 6, then 3.
        // The last call finds nothing left and must leave the -99 in place.
        SQLLEN ind;
        const char *piece;
    } steps[] = {{SQL_SUCCESS, 9, "dat"}, {SQL_SUCCESS, 6, "aba"}, {SQL_SUCCESS, 3, "se1"}, {SQL_NO_DATA, -99, ""}};
    int n = 0;
    for (const auto &s : steps) {
        SCOPED_TRACE(++n);
        char buf[4] = {};
        SQLLEN ind = -99;
        // The same column is read again without being defined anew, which is what makes each call
        // go on from the last.
        EXPECT_EQ(f.read(1, SQL_C_CHAR, buf, sizeof buf, &ind), s.rc);
        EXPECT_EQ(ind, s.ind);
        if (s.rc == SQL_SUCCESS) {
            EXPECT_STREQ(buf, s.piece);
        }
    }
    char buf[8];
    SQLLEN ind = 0;
    EXPECT_EQ(f.read(8, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
    EXPECT_EQ(ind, SQL_NULL_DATA);
    // A NULL counts as delivered after one read, so the second one reports no data and not NULL
    // again.
    EXPECT_EQ(f.read(8, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_NO_DATA);
}

// The delivery of driver texts directly: bytes are not translated, and a 0-led text longer
// than the buffer is cut rather than NULL; a row too short for a field is 11020.
TEST(CatalogColumnRoutines, DeliveryAndShortRows)
{
    const struct {
        const char *why;
        // Selects the delivery function: the bytes form when true, the text form when false.
        bool bytes_form;
        // Texts with a zero byte are built with an explicit length; from a plain literal they
        // would end at that byte.
        std::string text;
        int32_t cap;
        int32_t native;
        SQLLEN length;
        std::string out;
    } cases[] = {
        {"text", false, "abc", 8, 0, 3, "abc"},
        {"text cut", false, "abcdef", 4, 11003, 6, "abc"},
        {"text 0-led is NULL", false, std::string("\0ab", 3), 8, 0, SQL_NULL_DATA, ""},
        {"bytes 0-led and short is NULL", true, std::string("\0ab", 3), 8, 0, SQL_NULL_DATA, ""},
        {"bytes 0-led and long is cut", true, std::string("\0abcdef", 7), 4, 11003, 7, ""},
        {"bytes", true, "xyz", 8, 0, 3, "xyz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        row_fixture f;
        // Only gives the column a catalog definition. The routine named here is not run by the
        // loop, which calls the delivery functions directly with its own text.
        define(f, 2, 13, cli_catcol_null);
        cli_descrec *ird = &f.stmt.ird.recs[2];
        // A separate application descriptor that carries just the C type and the buffer size. The
        // buffer and the length are passed to the delivery as arguments.
        cli_descrec ard{};
        ard.concise_type = SQL_C_CHAR;
        ard.octet_length = c.cap;
        char buf[16];
        std::memset(buf, 0x7E, sizeof buf);
        SQLLEN len = 0;
        const auto n = static_cast<int32_t>(c.text.size());
        const auto put = c.bytes_form ? cli_catcol_put_bytes : cli_catcol_put_text;
        const SQLRETURN rc = put(&f.stmt, buf, &len, n, c.text.data(), ird, &ard, &f.warn);
        EXPECT_EQ(rc, SQL_SUCCESS);
        EXPECT_EQ(f.last_error(), c.native);
        EXPECT_EQ(len, c.length);
        if (c.length != SQL_NULL_DATA) {
            // Building the string stops at the first zero byte, so the 0-led bytes that were cut
            // compare as empty although their length is reported as 7.
            EXPECT_EQ(std::string(buf), c.out);
        }
        // The byte after the stated size must keep its fill: "abcdef" into 4 bytes may write "abc"
        // and a terminator and no more.
        EXPECT_EQ(buf[c.cap], 0x7E);
    }
    row_fixture f;
    define(f, 10, 1, cli_catcol_long);   // the row's last field has 3 bytes, the routine reads 4
    int16_t v = 0;
    SQLLEN ind = 0;
    // In contrast to a cut text, a field that runs past the end of the row makes the read itself
    // fail.
    EXPECT_EQ(f.read(10, SQL_C_SSHORT, &v, 2, &ind), SQL_ERROR);
    EXPECT_EQ(f.last_error(), 11020);
}

// An ordinary prepare forgets the catalog definitions: the column reads its row value again.
TEST(CatalogColumnRoutines, ForgottenByAnOrdinaryPrepare)
{
    row_fixture f;
    std::strcpy(f.stmt.cat_qualifier, "db:");
    define(f, 2, 13, cli_catcol_qualifier);
    char buf[16] = {};
    SQLLEN ind = 0;
    ASSERT_EQ(f.read(2, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
    // The row holds "velmorta" in this column, so "db" proves that the routine was used and not
    // the row.
    EXPECT_STREQ(buf, "db");
    cli_catalog_forget(&f.stmt);
    EXPECT_EQ(f.stmt.catalog_kind, 0);
    cli_descrec &r = f.stmt.ird.recs[2];
    // Both traces must be gone, the routine and the catalog definition, or the next statement's
    // column would still deliver the qualifier.
    EXPECT_EQ(r.col_routine, nullptr);
    EXPECT_EQ(r.catcol.present, 0);
    // The describe of the new statement sets the row's type again.
    r.server_type_word = 13;
    // The same type and length as the second field of the row, so that the ordinary conversion can
    // read it.
    r.length_word = 32;
    r.returned = 0;
    ASSERT_EQ(f.read(2, SQL_C_CHAR, buf, sizeof buf, &ind), SQL_SUCCESS);
    EXPECT_STREQ(buf, "velmorta");
}

// SQLColumns' description of a column from its row: the type word (column 5), the length
// word (column 8) and the default (column 13), as SMALLINTs and a CHAR(20).
struct described_case {
    const char *why;
    // Adding 256 to the type marks the column NOT NULL: the INTEGER case uses 2 + 256 and expects
    // a nullable answer of 0.
    int16_t type_word;
    // Its meaning depends on the type. For DECIMAL, 0x0802 is precision 8 and scale 2. For
    // DATETIME and INTERVAL the high byte counts the digits and the two low hex digits are the
    // first and last unit: in 0x094A, DAY(3) TO SECOND, 3 + 2 + 2 + 2 = 9 digits run from unit 4
    // to unit 10.
    int16_t length_word;
    const char *type_name;
    int16_t data_type, sql_data_type;
    std::string sub, size, digits, nullable, octets;   // "NULL" for NULL
};

// Builds a row of 13 fields, all SMALLINT 0 at first, and fills in the three that the description
// routines are given. Indexes are one below the column numbers, so f[4] is column 5.
std::vector<field> columns_row(int16_t type_word, int16_t length_word, const std::string &def)
{
    std::vector<field> f(13, field{1, 2, be16(0)});
    f[4] = {1, 2, be16(type_word)};
    f[7] = {1, 2, be16(length_word)};
    std::string d = def;
    // Padded with blanks to the full width of a CHAR(20), as a shorter default would be stored.
    d.resize(20, ' ');
    f[12] = {0, 20, bytes(d.begin(), d.end())};
    // The word NULL is not stored as text: twenty zero bytes take its place, and a text that
    // begins with a zero byte is read as NULL.
    if (def == "NULL")
        f[12].data.assign(20, 0);
    return f;
}

// Defines the column with the routine, reads it as a long and turns the outcome into a string, so
// that a number, NULL and a failure can all be compared in one way. A failure reads like "error
// 11064".
std::string number_or_null(row_fixture &f, int32_t column, cli_colfn routine, int16_t shape)
{
    define(f, column, shape, routine);
    int32_t v = 0;
    SQLLEN ind = 0;
    if (f.read(column, SQL_C_SLONG, &v, 4, &ind) != SQL_SUCCESS)
        return "error " + std::to_string(f.last_error());
    return ind == SQL_NULL_DATA ? "NULL" : std::to_string(v);
}

// The text counterpart. The size passed in may not exceed the 64 bytes of the local buffer; a
// smaller one lets a test provoke a cut.
std::string text_or_null(row_fixture &f, int32_t column, cli_colfn routine, SQLLEN size = 64)
{
    define(f, column, 13, routine);
    char buf[64] = {};
    SQLLEN ind = 0;
    if (f.read(column, SQL_C_CHAR, buf, size, &ind) != SQL_SUCCESS)
        return "error " + std::to_string(f.last_error());
    return ind == SQL_NULL_DATA ? "NULL" : buf;
}

TEST(CatalogColumnDescription, TypesFromTheRow)
{
    const described_case cases[] = {
        {"INTEGER NOT NULL", 2 + 256, 4, "INTEGER", 4, 4, "NULL", "10", "0", "0", "NULL"},
        {"DECIMAL(8,2)", 5, 0x0802, "DECIMAL", 3, 3, "NULL", "8", "2", "1", "NULL"},
        {"VARCHAR(20)", 13, 20, "VARCHAR", 12, 12, "NULL", "20", "NULL", "1", "20"},
        {"DATETIME YEAR TO SECOND", 10, 0x0E0A, "DATETIME YEAR TO SECOND", 93, 9, "3", "19", "NULL", "1", "NULL"},
        {"DATETIME YEAR TO FRACTION(3)", 10, 0x110D, "DATETIME YEAR TO FRACTION(3)", 93, 9, "3", "23", "3", "1",
         "NULL"},
        {"DATETIME HOUR TO SECOND", 10, 0x066A, "DATETIME HOUR TO SECOND", 92, 9, "2", "8", "NULL", "1", "NULL"},
        {"INTERVAL DAY(3) TO SECOND", 14, 0x094A, "INTERVAL DAY(3) TO SECOND", 110, 10, "10", "12", "0", "1", "NULL"},
        {"INTERVAL HOUR(2) TO FRACTION(3)", 14, 0x096D, "INTERVAL HOUR(2) TO FRACTION(3)", 112, 10, "12", "12",
         "3", "1", "NULL"},
        {"INTERVAL YEAR(4) TO MONTH", 14, 0x0602, "INTERVAL YEAR(4) TO MONTH", 107, 10, "7", "7", "0", "1", "NULL"},
        {"INTERVAL FRACTION TO FRACTION(3)", 14, 0x03BD, "INTERVAL FRACTION TO FRACTION(3)", 106, 10, "6", "4", "3",
         "1", "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        row_fixture f(columns_row(c.type_word, c.length_word, "NULL"));
        EXPECT_EQ(number_or_null(f, 5, cli_catcol_data_type, 1), std::to_string(c.data_type));
        EXPECT_EQ(text_or_null(f, 6, cli_catcol_type_name), c.type_name);
        // The size is the length of the value written out. DATETIME YEAR TO SECOND gives 19 for
        // "yyyy-mm-dd hh:mm:ss", and FRACTION(3) adds a point and three digits to make 23.
        EXPECT_EQ(number_or_null(f, 7, cli_catcol_column_size, 2), c.size);
        EXPECT_EQ(number_or_null(f, 9, cli_catcol_decimal_digits, 1), c.digits);
        EXPECT_EQ(number_or_null(f, 11, cli_catcol_nullable, 1), c.nullable);
        EXPECT_EQ(text_or_null(f, 12, cli_catcol_is_nullable), c.nullable == "1" ? "YES" : "NO");
        // Read through column 2, whose own value in the row is just 0. The routine takes the type
        // from column 5, so any column can be defined with it, and the next two lines do the same
        // with columns 3 and 4.
        EXPECT_EQ(number_or_null(f, 2, cli_catcol_sql_data_type, 1), std::to_string(c.sql_data_type));
        EXPECT_EQ(number_or_null(f, 3, cli_catcol_datetime_sub, 1), c.sub);
        // Of these cases only the VARCHAR has an octet length; the others report NULL.
        EXPECT_EQ(number_or_null(f, 4, cli_catcol_octet_length, 2), c.octets);
    }
    // A type word the type table does not know, and a unit without a name, fail the row.
    row_fixture unknown(columns_row(99, 4, "NULL"));
    EXPECT_EQ(number_or_null(unknown, 5, cli_catcol_data_type, 1), "error 11064");
    row_fixture unnamed(columns_row(10, 0x0E1A, "NULL"));   // DATETIME from unit 1
    EXPECT_EQ(text_or_null(unnamed, 6, cli_catcol_type_name), "error 11064");
}

TEST(CatalogColumnDescription, ColumnDefaults)
{
    const struct {
        const char *why;
        std::string stored;   // "NULL": no default row
        // Decides between three outcomes. The quoted 'abcdefghijkl' takes 14 characters, so a
        // buffer of 12 receives the word TRUNCATED instead, without a diagnostic. A buffer of 5
        // cannot hold that word either, so it is cut to TRUN and 11003 is posted.
        SQLLEN buffer;
        // A default is shown between single quotes, which count towards the length.
        std::string shown;
        int32_t native;
    } cases[] = {
        {"a word", "abc", 64, "'abc'", 0},
        {"cut at the first blank after the text", "abc def", 64, "'abc'", 0},
        {"leading blanks stay", "  ab", 64, "'  ab'", 0},
        {"one blank is NULL", " ", 64, "NULL", 0},
        {"three blanks first is NULL", "   x", 64, "NULL", 0},
        {"no default", "NULL", 64, "NULL", 0},
        {"too long for the buffer", "abcdefghijkl", 12, "TRUNCATED", 0},
        {"TRUNCATED cut too", "abcdefghijkl", 5, "TRUN", 11003},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        row_fixture f(columns_row(13, 20, c.stored));
        EXPECT_EQ(text_or_null(f, 13, cli_catcol_column_def, c.buffer), c.shown);
        // Checked after the read, so that a default replaced by TRUNCATED is seen to post nothing.
        EXPECT_EQ(f.last_error(), c.native);
    }
}

// A synonym lookup that cannot run (here: no session) finds nothing and posts nothing.
TEST(CatalogSynonyms, FailedLookupIsSilent)
{
    stmt_fixture f;
    // Start at -1 so that the zeros expected below show the lookup really wrote both.
    int32_t remote = -1, local = -1;
    // Three forms of qualifier are tried: none, a database with a server, and one with a blank in
    // it. Each must return an empty result. The checks on outputs and diagnostics come once, after
    // all three.
    EXPECT_TRUE(cli_cat_synonyms(&remote, &local, nullptr, "t", &f.stmt).empty());
    EXPECT_TRUE(cli_cat_synonyms(&remote, &local, "db@srv", "t", &f.stmt).empty());
    EXPECT_TRUE(cli_cat_synonyms(&remote, &local, "bad name", "t", &f.stmt).empty());
    EXPECT_EQ(remote, 0);
    EXPECT_EQ(local, 0);
    EXPECT_EQ(f.last_error(), 0);
    // The connection's records are checked as well as the statement's, since a failed lookup could
    // post on either handle.
    EXPECT_EQ(stmt_fixture::last_native(&f.dbc()->h), 0);
}

} // namespace
