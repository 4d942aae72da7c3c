// Number pictures: digit positions, floating signs and currency symbols, overflow asterisks,
// NULL blanks, the separators DBMONEY chooses, and the limits of mask and text.
#include "numtext_fixture.h"

#include "genlib/value_types.h"
#include "vlmpicture.h"

#include <cstring>
#include <string>

namespace {

using namespace vlm_sql;
using dectest::dec;

// Formats numbers under picture masks and compares the whole output text, blanks included. Most
// rows go through run, which has the helper of turn the number text into a DECIMAL, format it with
// rfmtdec and hand back both text and status. The remaining tests call the typed entries directly,
// for NULLs, text values and size limits. Tests that depend on currency symbols or separators set
// DBMONEY before their first formatting call, because the conventions are taken from it.
class Picture : public numtext_test::NumText {
protected:
    // The text of a DECIMAL value under a mask, with the status in *rc.
    static std::string of(const char *number, const char *mask, int32_t *rc)
    {
        char out[VLM_PICTURE_SIZE + 8];
        // Filled with a non-zero byte, so that a terminator found in the buffer was put there by
        // the call and is not left over from the stack.
        std::memset(out, 'x', sizeof out);
        dec_t d = dec(number);
        *rc = rfmtdec(&d, mask, out);
        return out[VLM_PICTURE_SIZE] == 'x' || std::memchr(out, '\0', VLM_PICTURE_SIZE) != nullptr
                   ? std::string(out)
                   : std::string("(unterminated)");
    }

    struct row {
        const char *why;
        const char *number;
        const char *mask;
        const char *out;
    };
    static void run(const row *rows, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            const row &r = rows[i];
            SCOPED_TRACE(std::string(r.why) + ": " + r.number + " under " + r.mask);
            // Starts at a value that no row accepts; the call to of in the next line sets it
            // before it is checked.
            int32_t rc = -99;
            EXPECT_EQ(of(r.number, r.mask, &rc), r.out);
            EXPECT_EQ(rc, 0);
        }
    }
};

TEST_F(Picture, DigitPositionsSignsAndOverflowWithDollarPoint)
{
    env.set("DBMONEY", "$.");
    // Output is lined up from the right. "###,###.##" has six integer positions, so 1234.5 leaves
    // two blanks in front of "1,234.50"; in "***,***.**" the value 5.5 fills five digit positions
    // and the comma, which makes six asterisks. A floating symbol uses up one position of its run,
    // so "$$$" holds only two digits and 123 overflows. Overflow is reported by asterisks over the
    // full mask width, with status 0.
    const row rows[] = {
        {"# fills with blanks", "1234.5", "###,###.##", "  1,234.50"},
        {"& fills with zeros", "1234.5", "&&&,&&&.&&", "001,234.50"},
        {"* fills with asterisks", "1234.5", "***,***.**", "**1,234.50"},
        {"< closes up", "1234.5", "<<<,<<<.##", "1,234.50"},
        {"a comma left of the digits takes its right neighbour", "5.5", "***,***.**", "******5.50"},
        {"a single minus stays at the left", "-1234.5", "-###,###.##", "-  1,234.50"},
        {"a run of minus floats", "-1234.5", "---,---.##", " -1,234.50"},
        {"a floating minus of a positive value is blank", "1234.5", "---,---.##", "  1,234.50"},
        {"parentheses of a negative value", "-1234.5", "(###,###.##)", "(  1,234.50)"},
        {"parentheses of a positive value are blanks", "1234.5", "(###,###.##)", "   1,234.50 "},
        {"floating parenthesis", "-12", "(((.##)", "(12.00)"},
        {"plus of a positive value", "5.5", "+###.##", "+  5.50"},
        {"plus of a negative value", "-5.5", "+###.##", "-  5.50"},
        {"floating dollar", "1234.5", "$$$,$$$.##", " $1,234.50"},
        {"floating dollar, a small value", "5", "$$$$.##", "  $5.00"},
        {"fixed dollar", "5", "$###.##", "$  5.00"},
        {"rounds half up", "2.345", "##.##", " 2.35"},
        {"rounds a negative half away from zero", "-2.345", "-##.##", "- 2.35"},
        {"no point: the last integer digit at the right", "1234.5", "######", "  1235"},
        {"zero shows only the fraction", "0", "###.##", "   .00"},
        {"no sign position, no sign", "-3", "###", "  3"},
        {"other characters are kept", "5551234", "###/####", "555/1234"},
        {"a minus is a digit position", "5551234", "###-####", "********"},
        {"a digit left over: asterisks", "1234567", "###,###", "*******"},
        {"a floating sign needs a position of its own", "123", "$$$", "***"},
        {"a floating minus needs one too", "-123", "---", "***"},
    };
    run(rows, std::size(rows));
}

TEST_F(Picture, CommaDecimalUnderDbmoney)
{
    env.set("DBMONEY", "DM,");
    // Masks are written with ',' and '.' whatever the conventions are; only the output changes. A
    // symbol of two bytes stands in one mask position, so the ten characters of "$$$,$$$.##" give
    // eleven bytes of text, and a caller must allow for the growth.
    const row rows[] = {
        {"DBMONEY changes the numeric separators", "1234.5", "###,###.##", "  1.234,50"},
        {"money mode uses the monetary ones", "1234.5", "$$$,$$$.##", " DM1.234,50"},
        {"the front symbol takes its bytes", "5", "$$$$$.##", "   DM5,00"},
    };
    run(rows, std::size(rows));
}

TEST_F(Picture, BackSymbol)
{
    env.set("DBMONEY", ".EUR");
    // The mask is worked from the right. In "@###.##@" the last @ is met while digits remain and
    // writes EUR; the first is reached after the 5 has been placed and writes one blank, which
    // joins the two blanks of the unused digit positions.
    const row rows[] = {
        {"@ writes the back symbol while digits remain", "1234.5", "###,###.##@", "  1,234.50EUR"},
        {"a later @ writes a blank after the digits", "5", "@###.##@", "   5.00EUR"},
        {"an empty front symbol is a blank", "5", "$###.##", "   5.00"},
    };
    run(rows, std::size(rows));
}

TEST_F(Picture, EmptySymbolsWriteBlanks)
{
    env.set("DBMONEY", ".");
    const row rows[] = {{"both symbols empty", "5", "##.##@", " 5.00 "}};
    run(rows, std::size(rows));
}

TEST_F(Picture, NullValuesAreBlanksOfTheMask)
{
    char out[VLM_PICTURE_SIZE];
    value v{};
    v.v_type = SQLINT;
    // The indicator alone makes the value NULL, whatever v_val holds. The result has one blank for
    // each mask character, the point included, so six here.
    v.v_ind = -1;
    ASSERT_EQ(rfmtnum(&v, "###.##", out), 0);
    EXPECT_STREQ(out, "      ");
    // The NULL forms of the host types are NULL values as well.
    ASSERT_EQ(rfmtlong(INT32_MIN, "$##.##", out), 0);
    EXPECT_STREQ(out, "      ");
    dec_t d;
    rsetnull(CDECIMALTYPE, &d);
    ASSERT_EQ(rfmtdec(&d, "##", out), 0);
    EXPECT_STREQ(out, "  ");
}

TEST_F(Picture, TypedEntriesAgree)
{
    env.set("DBMONEY", "$.");
    char a[VLM_PICTURE_SIZE];
    char b[VLM_PICTURE_SIZE];
    // An exact fit: after the fixed minus, the five '$' positions take one symbol and the four
    // digits of 1234.
    ASSERT_EQ(rfmtlong(-1234, "-$$,$$$.##", a), 0);
    EXPECT_STREQ(a, "-$1,234.00");
    ASSERT_EQ(rfmtdouble(-1234.0, "-$$,$$$.##", b), 0);
    EXPECT_STREQ(b, a);
    // A MONEY value is written with the money conventions without a currency position.
    value m{};
    m.v_type = SQLMONEY;
    m.v_prec = 0x0802;
    m.v_val.vdecstruct.vdec = dec("7.25");
    ASSERT_EQ(rfmtnum(&m, "##.##", a), 0);
    EXPECT_STREQ(a, " 7.25");
}

TEST_F(Picture, TextValuesConvertOrReportTheirError)
{
    env.set("DBMONEY", "$.");
    char out[VLM_PICTURE_SIZE];
    value t{};
    t.v_type = SQLCHAR;
    char number[] = "12.5";
    t.v_val.vchar.vcp = number;
    // The text's length comes from vlen and has to be changed along with vcp each time the value
    // is reused below.
    t.v_val.vchar.vlen = 4;
    ASSERT_EQ(rfmtnum(&t, "###.##", out), 0);
    EXPECT_STREQ(out, " 12.50");
    // Money text loses its currency symbol before it is read.
    char money[] = "$3.10";
    t.v_val.vchar.vcp = money;
    t.v_val.vchar.vlen = 5;
    ASSERT_EQ(rfmtnum(&t, "$$.##", out), 0);
    EXPECT_STREQ(out, "$3.10");
    // Text that is no number is not shown as zero.
    char word[] = "abc";
    t.v_val.vchar.vcp = word;
    t.v_val.vchar.vlen = 3;
    EXPECT_EQ(rfmtnum(&t, "###.##", out), -1213);
    // The output is made an empty string on failure, so a caller that ignores the status does not
    // show an old or half-written number.
    EXPECT_STREQ(out, "");
    value blob{};
    blob.v_type = SQLBYTES;
    EXPECT_NE(rfmtnum(&blob, "###", out), 0);
    EXPECT_STREQ(out, "");
}

TEST_F(Picture, LimitsOfMaskAndText)
{
    env.set("DBMONEY", "$.");
    char out[VLM_PICTURE_SIZE + 8];
    const std::string mask80(80, '#');
    const std::string mask81(81, '#');
    // The limit is on the mask itself: 81 characters are refused with -1217 even though the value
    // has a single digit.
    EXPECT_EQ(rfmtlong(7, mask81.c_str(), out), -1217);
    ASSERT_EQ(rfmtlong(7, mask80.c_str(), out), 0);
    EXPECT_EQ(std::string(out), std::string(79, ' ') + "7");
    // 80 fraction positions: 80 digits fit, and one more integer digit does not.
    const std::string frac80 = "." + std::string(79, '&');
    ASSERT_EQ(rfmtlong(0, frac80.c_str(), out), 0);
    EXPECT_EQ(std::strlen(out), 80u);
    const std::string frac_more = "#." + std::string(78, '&');
    // This mask is 80 characters long and so is allowed, but six integer digits and 78 fraction
    // digits make 84, more than the work area holds. The result is the error -1273 and not the
    // asterisks a shorter mask gives for a digit left over.
    EXPECT_EQ(rfmtlong(123456, frac_more.c_str(), out), -1273);
}

TEST_F(Picture, TextLongerThanTheWorkAreaIsRefused)
{
    // A long front symbol makes the text longer than the mask; past 80 bytes it is refused.
    env.set("DBMONEY", "ABCDEFGHIJKLMNOPQRSTUVWXYZAB.");
    char out[VLM_PICTURE_SIZE + 8];
    // The front symbol has 28 bytes and takes the place of one '$'. With 53 digit positions the
    // text is 28 + 53 = 81 bytes and is refused; with 52 it is exactly 80 and passes.
    const std::string money = "$" + std::string(53, '#');
    EXPECT_EQ(rfmtlong(5, money.c_str(), out), -1273);
    const std::string money_fits = "$" + std::string(52, '#');
    ASSERT_EQ(rfmtlong(5, money_fits.c_str(), out), 0);
    EXPECT_EQ(std::strlen(out), 80u);
}

} // namespace
