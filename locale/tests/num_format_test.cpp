// Formatting and parsing numbers by printf- and scanf-like formats in a locale's numeric
// conventions: every conversion and flag, widths and precisions from the format and from
// arguments, the locale's signs, decimal point and grouping, the output bounds, the format
// errors, and values that parse back to what was formatted.
#include <cmath>
#include <cstring>
#include <limits>

#include "numfmt_test_util.h"

namespace {

using numfmt_test::a;
using numfmt_test::err;
using numfmt_test::w;

// Runs the wide formatter zq_wcsfnum and the wide parser zq_wcspnum, with their multibyte
// counterparts zq_mbsfnum and zq_mbspnum, against expected texts, values and error codes. Most
// formatting checks go through fmt, which widens the format, runs the engine and returns the
// narrow text or "error N", so one string comparison covers success and failure. The parsing tests
// compare the stored count, the values and the error code separately. Both directions meet in
// FormattedValuesParseBack, where the formatter's output is the parser's input. Each test loads
// its own ctx, so conventions set through numeric end with the test.
class NumFormat : public numfmt_test::ShippedLocale {
protected:
    // The wide engine into a buffer of 64 characters.
    template <typename... Args> std::string fmt(const char *format, Args... args)
    {
        std::vector<zq_wchar> f = w(format);
        // Room for 128 characters and a terminator, since the size passed to the wide engine
        // leaves the terminator out. The zero fill makes the scan for the length below end in any
        // case.
        std::vector<zq_wchar> out(129, 0);
        // The arguments pass through an untyped variable list, so their types must fit the
        // conversions in the format. Taking them by value turns string literals into plain
        // pointers first.
        int32_t n = zq_wcsfnum(ctx, out.data(), 128, f.data(), args...);
        // A failure becomes text such as "error 14", so a table row can expect it like any other
        // result.
        if (n < 0)
            return "error " + std::to_string(err(ctx));
        size_t len = 0;
        while (out[len] != 0)
            ++len;
        // The engine returns the characters written without the terminator; this holds every
        // successful call of fmt to that count.
        EXPECT_EQ(static_cast<size_t>(n), len);
        return a(out.data());
    }
};

// The value is passed as an int in every row, so the h rows show how it is cut to 16 bits: 65537
// is 0x10001 and "%hd" prints 1, while 32768 prints as -32768.
struct int_row {
    const char *format;
    int value;
    const char *text;
};

TEST_F(NumFormat, Integers)
{
    // Precision works before width: "%6.4d" of -7 makes 0007, adds the sign and pads to six
    // columns, " -0007". '+' wins over the blank flag and '-' over '0'. "%#.4o" of 8 gets no
    // further zero because the precision already put one in front. "%q" writes base 4, so 7 = 1*4
    // + 3 gives "13". Zero with precision 0 still prints "0", unlike C's printf.
    const int_row rows[] = {
        {"%'d", 1234567, "1,234,567"},
        {"%'d", -1234, "-1,234"},
        {"%'d", 123, "123"},
        {"%d", 0, "0"},
        {"%.0d", 0, "0"},
        {"%i", -12, "-12"},
        {"%+d", 5, "+5"},
        {"%+d", -5, "-5"},
        {"% d", 5, " 5"},
        {"%+ d", 5, "+5"},
        {"%5d", 42, "   42"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%-05d|", 42, "42   |"},
        {"%.4d", 7, "0007"},
        {"%6.4d", -7, " -0007"},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        // Zeros go between the prefix and the digits, so the text stays a number.
        {"%#08x", 255, "0x0000ff"},
        {"%o", 8, "10"},
        {"%#o", 8, "010"},
        {"%#o", 0, "0"},
        {"%#.4o", 8, "0010"},
        {"%b", 5, "101"},
        {"%q", 7, "13"},
        {"%u", -1, "4294967295"},
        {"%x", -1, "ffffffff"},
        {"%hd", 65537, "1"},
        {"%hd", 32768, "-32768"},
        {"%hu", -1, "65535"},
        {"%ld", -3, "-3"},
        {"%2$d", 9, "9"},
        // Signs are for signed conversions.
        {"%+u", 5, "5"},
        {"%d%%", 50, "50%"},
    };
    for (const int_row &r : rows)
        EXPECT_EQ(fmt(r.format, r.value), r.text) << r.format << " of " << r.value;
}

// The text is a std::string because the row for "%99f" builds its expectation from 91 blanks and
// the eight characters of "1.000000".
struct double_row {
    const char *format;
    double value;
    std::string text;
};

TEST_F(NumFormat, FloatingPoint)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Exact halves round to the even digit, so "%.0f" turns 2.5 into 2 and 3.5 into 4. "%g"
    // changes to an exponent below 1e-4 and from 1e6 on, its default precision being six digits. A
    // width of 99 works and 100 fails, although 100 characters would fit the buffer of fmt, so
    // this limit does not come from the output size.
    const double_row rows[] = {
        {"%08.3f", -1.5, "-001.500"},
        {"%6.2f", -3.14159, " -3.14"},
        {"%f", 1.5, "1.500000"},
        {"%.0f", 2.5, "2"},
        {"%.0f", 3.5, "4"},
        {"%#.0f", 3.0, "3."},
        {"%.2f", -0.0, "-0.00"},
        {"%e", 1500.0, "1.500000e+03"},
        {"%E", 0.00015, "1.500000E-04"},
        {"%.0e", 5.0, "5e+00"},
        {"%#.0e", 5.0, "5.e+00"},
        {"%e", 1e100, "1.000000e+100"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 1e-5, "1e-05"},
        {"%g", 100000.0, "100000"},
        {"%g", 1e6, "1e+06"},
        {"%G", 1e20, "1E+20"},
        {"%.0g", 7.0, "7"},
        {"%#g", 1.0, "1.00000"},
        {"%#g", 1e-5, "1.00000e-05"},
        {"%#.3g", 1234.0, "1.23e+03"},
        {"%'.2f", 1234567.891, "1,234,567.89"},
        {"%'.2f", -999.5, "-999.50"},
        {"%'e", 1234.0, "1.234000e+03"},
        {"%+.1f", 2.0, "+2.0"},
        {"% .1f", 2.0, " 2.0"},
        {"%-8.2f|", 1.0, "1.00    |"},
        {"%+08.2f", 1.0, "+0001.00"},
        {"%f", inf, "Inf"},
        {"%5f", inf, "  Inf"},
        {"%-5f|", std::nan(""), "NaN  |"},
        {"%5f", -inf, "-Inf"},
        {"%.401f", 1.0, "error 14"},
        {"%.300f", 1.0, "error 14"},
        {"%99f", 1.0, std::string(91, ' ') + "1.000000"},
        {"%100f", 1.0, "error 14"},
    };
    for (const double_row &r : rows)
        EXPECT_EQ(fmt(r.format, r.value), r.text) << r.format << " of " << r.value;
}

TEST_F(NumFormat, FloatingPointInTheLocalesOwnSigns)
{
    // A decimal comma, '.' between groups of three, and the letters p and m as signs, so that a
    // sign or point written without asking the locale shows up in the text.
    numeric(",", ".", {3}, "p", "m");
    EXPECT_EQ(fmt("%.2f", 3.5), "3,50");
    EXPECT_EQ(fmt("%'.1f", 1234.5), "1.234,5");
    EXPECT_EQ(fmt("%.1f", -1.0), "m1,0");
    // The exponent takes the locale's sign too: 0.015 is 1.5e-02 and becomes "1,5em02".
    EXPECT_EQ(fmt("%.1e", 0.015), "1,5em02");
    // 15.0 is 1.5e+01, a tie that rounds to the even digit 2; both the number and its exponent
    // then carry the p.
    EXPECT_EQ(fmt("%+.0e", 15.0), "p2ep01");
    EXPECT_EQ(fmt("%+d", 7), "p7");
    // Sign strings of different lengths line up: the shorter one is preceded by blanks.
    numeric(".", ",", {3}, "", "minus");
    // The positive sign is empty and the negative one has five characters, so five blanks stand
    // before 1.0 and the digits start in the same column as in "minus1.0".
    EXPECT_EQ(fmt("%+.1f|", 1.0), "     1.0|");
    EXPECT_EQ(fmt("% .1f|", 1.0), "     1.0|");
    EXPECT_EQ(fmt("%.1f|", -1.0), "minus1.0|");
}

TEST_F(NumFormat, CharactersAndStrings)
{
    std::vector<zq_wchar> wide = w("xyz");
    EXPECT_EQ(fmt("%s", "abc"), "abc");
    EXPECT_EQ(fmt("%5s", "abc"), "  abc");
    EXPECT_EQ(fmt("%-5s|", "abc"), "abc  |");
    // The '0' flag pads strings and characters as well as numbers.
    EXPECT_EQ(fmt("%05s", "abc"), "00abc");
    EXPECT_EQ(fmt("%.2s", "abc"), "ab");
    // For strings the width is also an upper limit when no precision is given: "abcdef" is cut to
    // two characters, where C's printf would print it whole.
    EXPECT_EQ(fmt("%2s", "abcdef"), "ab");
    EXPECT_EQ(fmt("%4.1s|", "abc"), "   a|");
    EXPECT_EQ(fmt("%ls", wide.data()), "xyz");
    // The byte E9 widens to the value 0xE9, which the helper a shows as "<E9>" because it is not
    // ASCII.
    EXPECT_EQ(fmt("%s", "\xE9t\xE9"), "<E9>t<E9>");
    // "%c" takes a pointer to the character's bytes, not a char value, which lets one character
    // span several bytes in UTF-8. "%lc" below takes the wide character itself.
    EXPECT_EQ(fmt("%c", "q"), "q");
    EXPECT_EQ(fmt("%3c", "q"), "  q");
    EXPECT_EQ(fmt("%-3c|", "q"), "q  |");
    EXPECT_EQ(fmt("%03c", "q"), "00q");
    EXPECT_EQ(fmt("%lc", zq_wchar('z')), "z");
    EXPECT_EQ(fmt("%s", static_cast<const char *>(nullptr)), "error 2");
}

TEST_F(NumFormat, WidthAndPrecisionFromArguments)
{
    EXPECT_EQ(fmt("%*d", 5, 42), "   42");
    EXPECT_EQ(fmt("%-*d|", 4, 1), "1   |");
    // A negative width from an argument means left alignment in its absolute value, as "%-4d"
    // would.
    EXPECT_EQ(fmt("%*d|", -4, 1), "1   |");
    EXPECT_EQ(fmt("%.*f", 2, 3.14159), "3.14");
    // Arguments are taken in the order width, precision, value.
    EXPECT_EQ(fmt("%*.*f", 8, 2, 3.14159), "    3.14");
    // A negative precision counts as none given, so the default of six decimals returns.
    EXPECT_EQ(fmt("%.*f", -1, 1.0), "1.000000");
    EXPECT_EQ(fmt("%*s|%d", 3, "a", 7), "  a|7");
}

TEST_F(NumFormat, FormatErrors)
{
    const struct {
        const char *format;
        int32_t error;
    } rows[] = {
        {"abc%", ZQ_ENOOPEN}, {"%-", ZQ_ENOOPEN}, {"%5", ZQ_ENOOPEN},   {"%5.", ZQ_ENOOPEN},
        {"%.;d", 45},         {"%y", ZQ_ENOMATCH}, {"%n", ZQ_ENOMATCH}, {"%hy", ZQ_ENOMATCH},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.format);
        // Cleared for each row, so that the code compared below cannot be left over from the row
        // before.
        numfmt_test::clear(ctx);
        std::vector<zq_wchar> f = w(r.format);
        zq_wchar out[16];
        EXPECT_EQ(zq_wcsfnum(ctx, out, 15, f.data(), 1), -1);
        EXPECT_EQ(err(ctx), r.error);
    }
    // A period without digits is accepted here, while "%.;d" above fails because no conversion
    // follows the period.
    EXPECT_EQ(fmt("%.x", 255), "ff");
    EXPECT_EQ(fmt("no directives"), "no directives");
}

TEST_F(NumFormat, OutputBounds)
{
    std::vector<zq_wchar> f = w("%d");
    // The fill of 0x55 marks untouched places, so a write behind the bound can be seen.
    std::vector<zq_wchar> out(8, 0x55);
    // Size 5 holds five characters and the terminator.
    EXPECT_EQ(zq_wcsfnum(ctx, out.data(), 5, f.data(), 12345), 5);
    EXPECT_EQ(a(out.data()), "12345");
    std::fill(out.begin(), out.end(), 0x55);
    EXPECT_EQ(zq_wcsfnum(ctx, out.data(), 4, f.data(), 12345), -1);
    EXPECT_EQ(err(ctx), ZQ_E2BIG);
    // Size 4 covers out[0] to out[3] plus a terminator in out[4]; out[5] is the first place that
    // certainly lies behind both.
    EXPECT_EQ(out[5], 0x55u);
    numfmt_test::clear(ctx);
    // The width fits 32 bits but is far beyond the buffer, so it has to be held against the size
    // before the padding is written.
    f = w("%2000000000d");
    EXPECT_EQ(zq_wcsfnum(ctx, out.data(), 4, f.data(), 1), -1);
    EXPECT_EQ(err(ctx), ZQ_E2BIG);

    // The multibyte size counts the terminator.
    char mb[8];
    std::memset(mb, 'X', sizeof mb);
    numfmt_test::clear(ctx);
    // One byte holds just the terminator, so "x" needs a size of 2, while the empty text below
    // succeeds with 1.
    EXPECT_EQ(zq_mbsfnum(ctx, mb, 1, "x"), -1);
    EXPECT_EQ(err(ctx), ZQ_E2BIG);
    EXPECT_EQ(mb[1], 'X');
    EXPECT_EQ(zq_mbsfnum(ctx, mb, 2, "x"), 1);
    EXPECT_STREQ(mb, "x");
    EXPECT_EQ(zq_mbsfnum(ctx, mb, 1, ""), 0);
    char big[32];
    // The count leaves out the terminator: nine characters of number, the bar and two letters make
    // 12.
    EXPECT_EQ(zq_mbsfnum(ctx, big, 32, "%'d|%s", 1234567, "ok"), 12);
    EXPECT_STREQ(big, "1,234,567|ok");
}

// The UTF-8 locale: multibyte arguments and outputs of several bytes per character.
class NumFormatUtf8 : public numfmt_test::ShippedLocale {
protected:
    NumFormatUtf8() : ShippedLocale("en_us.utf8") {}
};

TEST_F(NumFormatUtf8, MultibyteTextKeepsItsCharacters)
{
    char out[32];
    // Width and precision count characters while the result counts bytes: two blanks and a
    // two-byte letter, a bar, three bytes, a bar and two bytes make 11.
    EXPECT_EQ(zq_mbsfnum(ctx, out, 32, "%3s|%c|%.1s", "\xC3\xA9", "\xE2\x82\xAC", "\xC3\xA9z"),
              11);
    EXPECT_STREQ(out, "  \xC3\xA9|\xE2\x82\xAC|\xC3\xA9");
    // "é" takes two bytes and its terminator one: four bytes do not hold "éé".
    EXPECT_EQ(zq_mbsfnum(ctx, out, 4, "%s", "\xC3\xA9\xC3\xA9"), -1);
    EXPECT_EQ(err(ctx), ZQ_E2BIG);
    numfmt_test::clear(ctx);
    EXPECT_EQ(zq_mbsfnum(ctx, out, 32, "%s", "\xFF"), -1);
    EXPECT_EQ(err(ctx), ZQ_EILSEQ);
    numfmt_test::clear(ctx);
    // The format itself must be valid in the code set: C3 opens a two-byte character and '('
    // cannot continue it.
    EXPECT_EQ(zq_mbsfnum(ctx, out, 32, "\xC3(%d"), -1);
    EXPECT_EQ(err(ctx), ZQ_EILSEQ);
}

// ---- Parsing ------------------------------------------------------------------------------

class NumParse : public numfmt_test::ShippedLocale {};

// The value is compared even when nothing is stored; it is then the 0 the variable started with,
// which shows that the parser left it alone.
struct int_parse_row {
    const char *format;
    const char *input;
    int32_t stored;
    int value;
    int32_t error;
};

TEST_F(NumParse, Integers)
{
    // Text that holds no number stores nothing and sets no error, whereas a literal that does not
    // match gives ZQ_ENOMATCH. An overflowing value is clamped, stored and counted, with ZQ_ERANGE
    // beside it. "%4d" on "12ab" takes all four columns as its field and fails on the "ab" left in
    // it. "%.4d" needs four columns: "12" and two blanks fill them, "12" and one blank do not.
    const int_parse_row rows[] = {
        {"%d", "-12", 1, -12, 0},
        {"%d", "x", 0, 0, 0},
        {"%d", "", 0, 0, 0},
        {"%d", "  +7", 1, 7, 0},
        {"%i", "42", 1, 42, 0},
        {"%x", "ff", 1, 255, 0},
        {"%X", "-0x10", 1, -16, 0},
        {"%x", "ffffffff", 1, -1, 0},
        {"%o", "17", 1, 15, 0},
        {"%b", "101", 1, 5, 0},
        {"%q", "13", 1, 7, 0},
        {"%u", "4294967295", 1, -1, 0},
        {"%u", "-1", 0, 0, ZQ_ENOMATCH},
        {"%d", "3000000000", 1, 2147483647, ZQ_ERANGE},
        {"%d", "-3000000000", 1, -2147483647 - 1, ZQ_ERANGE},
        {"%d", "- 5", 0, 0, 0},
        // A width bounds the field; what the value leaves of it must be blank.
        {"%4d|", "12  |", 1, 12, 0},
        {"%4d", "  12", 1, 12, 0},
        {"%4d", "12ab", 0, 0, 45},
        {"%2d", "1234", 1, 12, 0},
        // A precision asks for the digits and blanks after them to fill that many columns.
        {"%.4d|", "12  |", 1, 12, 0},
        {"%.4d", "12 ", 0, 0, 45},
        // '-' and '0' keep the blanks in front.
        {"%-d", " 5", 0, 0, 0},
        {"%0d", "5", 1, 5, 0},
        {"%%%d", "%5", 1, 5, 0},
        {"%%%d", "5", 0, 0, ZQ_ENOMATCH},
        {"x%d", "y5", 0, 0, ZQ_ENOMATCH},
        {"%y", "5", 0, 0, ZQ_ENOMATCH},
        {"%.;d", "5", 0, 0, 45},
    };
    for (const int_parse_row &r : rows) {
        SCOPED_TRACE(std::string(r.format) + " on '" + r.input + "'");
        std::vector<zq_wchar> f = w(r.format);
        std::vector<zq_wchar> in = w(r.input);
        *_zq_ext_errno(ctx) = 99; // cleared by the call
        int v = 0;
        EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &v), r.stored);
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(err(ctx), r.error);
    }
}

TEST_F(NumParse, SeveralValuesShortsAndSuppression)
{
    std::vector<zq_wchar> f = w("%d %d");
    // One blank in the format matches a whole run of blanks and tabs in the input.
    std::vector<zq_wchar> in = w("1 \t 2");
    int x = 0, y = 0;
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &x, &y), 2);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);

    f = w("%3d%d");
    in = w("12345");
    // The width splits digits that have nothing between them: three go to x and the rest to y.
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &x, &y), 2);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 45);

    f = w("%d,%d");
    in = w("1;2");
    x = y = 0;
    // The ';' does not match the ',' of the format, but the value stored before it still counts,
    // so a caller has to look at the error code as well as the count.
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &x, &y), 1);
    EXPECT_EQ(err(ctx), ZQ_ENOMATCH);
    EXPECT_EQ(y, 0);

    // A '*' width skips the value and takes no pointer.
    f = w("%*d %d");
    in = w("1 2");
    x = 0;
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &x), 1);
    EXPECT_EQ(x, 2);

    f = w("%hd %hd");
    in = w("-7 40000");
    // The h forms store through pointers to short. 40000 is clamped to 32767 and still counts as
    // stored.
    short s1 = 0, s2 = 0;
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &s1, &s2), 2);
    EXPECT_EQ(s1, -7);
    EXPECT_EQ(s2, 32767);
    EXPECT_EQ(err(ctx), ZQ_ERANGE);
}

TEST_F(NumParse, FloatingPoint)
{
    // Without the quote flag the separator ends the number, so "1,234.5" gives 1.0. The expected
    // values have exact binary forms or are infinite, which allows a comparison with ==.
    const struct {
        const char *format;
        const char *input;
        int32_t stored;
        double value;
        int32_t error;
    } rows[] = {
        {"%f", "3.25", 1, 3.25, 0},
        {"%e", "1e3", 1, 1000.0, 0},
        {"%g", "-.5", 1, -0.5, 0},
        {"%'f", "1,234.5", 1, 1234.5, 0},
        {"%f", "1,234.5", 1, 1.0, 0},
        {"%4f|", "1.5 |", 1, 1.5, 0},
        {"%4f", "1.5x", 0, 0.0, 45},
        {"%f", "x", 0, 0.0, 0},
        {"%f", "1e999", 1, HUGE_VAL, ZQ_ERANGE},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(std::string(r.format) + " on '" + r.input + "'");
        std::vector<zq_wchar> f = w(r.format);
        std::vector<zq_wchar> in = w(r.input);
        double v = 0.0;
        EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), &v), r.stored);
        EXPECT_EQ(v, r.value);
        EXPECT_EQ(err(ctx), r.error);
    }
}

TEST_F(NumParse, CharactersAndStrings)
{
    std::vector<zq_wchar> f = w("%s %3s%c");
    std::vector<zq_wchar> in = w("hello world!");
    char s1[16], s2[16], c = 0;
    // "%s" stops at the blank, "%3s" takes "wor" although the word goes on, and "%c" continues
    // with the next character, 'l'.
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), s1, s2, &c), 3);
    EXPECT_STREQ(s1, "hello");
    EXPECT_STREQ(s2, "wor");
    EXPECT_EQ(c, 'l');

    // 'c' with a width of 2 or more reads like 's'.
    f = w("%2c");
    in = w("xyz");
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), s1), 1);
    EXPECT_STREQ(s1, "xy");
    f = w("%2.1c");
    // A precision on 'c' is refused and stores nothing, even with a width that would read like a
    // string.
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), s1), 0);
    EXPECT_EQ(err(ctx), ZQ_ENOMATCH);

    // "%ls" stops at the blank, and "%lc" then skips it and yields 'c', where scanf's %c would
    // return the blank.
    f = w("%ls%lc");
    in = w("ab c");
    zq_wchar ws[8];
    zq_wchar wc = 0;
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), ws, &wc), 2);
    EXPECT_EQ(a(ws), "ab");
    EXPECT_EQ(wc, zq_wchar('c'));

    // A character the code set cannot hold ends the parse with error 1.
    f = w("%s");
    in = {0x4E00, 0};
    EXPECT_EQ(zq_wcspnum(ctx, in.data(), f.data(), s1), 0);
    EXPECT_EQ(err(ctx), ZQ_EILSEQ);
}

TEST_F(NumParse, MultibyteForms)
{
    int n = 0;
    char s[16];
    // The string comes back in the bytes of the locale's code set, so E9 survives the way through
    // the wide parser.
    EXPECT_EQ(zq_mbspnum(ctx, "42 \xE9t\xE9", "%d %s", &n, s), 2);
    EXPECT_EQ(n, 42);
    EXPECT_STREQ(s, "\xE9t\xE9");
}

TEST_F(NumParse, FormattedValuesParseBack)
{
    const double values[] = {0.0, -0.5, 3.14159, 1234567.891, -9.75e-7, 6.02e23};
    for (bool comma : {false, true}) {
        if (comma)
            numeric(",", ".", {3});
        for (double v : values) {
            SCOPED_TRACE(v);
            zq_wchar out[64];
            // Seventeen significant digits identify a double, so the first value must return
            // exactly. The second is rounded to three decimals and may differ by half a unit of
            // the last: -9.75e-7 is written as zero.
            std::vector<zq_wchar> f = w("%.17g %'.3f");
            ASSERT_GT(zq_wcsfnum(ctx, out, 63, f.data(), v, v), 0);
            double back = 0.0, grouped = 0.0;
            std::vector<zq_wchar> p = w("%g %'f");
            EXPECT_EQ(zq_wcspnum(ctx, out, p.data(), &back, &grouped), 2) << a(out);
            EXPECT_EQ(back, v);
            EXPECT_NEAR(grouped, v, 0.0005);
        }
    }
    const int ints[] = {0, -1, 2147483647, -2147483647 - 1};
    for (int v : ints) {
        // -2147483648 needs 11 characters in decimal, 8 in hexadecimal, 11 in octal and 32 in
        // binary, with three blanks 65, more than the 64 places used for the doubles.
        zq_wchar out[128];
        std::vector<zq_wchar> f = w("%d %x %o %b");
        ASSERT_GT(zq_wcsfnum(ctx, out, 127, f.data(), v, v, v, v), 0);
        // The variables start at 1, which is none of the tested values, so one that is not written
        // fails its comparison.
        int d = 1, x = 1, o = 1, b = 1;
        std::vector<zq_wchar> p = w("%d %x %o %b");
        EXPECT_EQ(zq_wcspnum(ctx, out, p.data(), &d, &x, &o, &b), 4) << a(out);
        EXPECT_EQ(d, v);
        EXPECT_EQ(x, v);
        EXPECT_EQ(o, v);
        EXPECT_EQ(b, v);
    }
}

TEST_F(NumParse, MultibyteInputThatDoesNotWiden)
{
    zq_locale *utf8 = nullptr;
    // This second locale is loaded beside the fixture's ctx, which TearDown does not cover, so the
    // test unloads it itself.
    ASSERT_EQ(zq_lc_load(&utf8, "en_us.utf8", nullptr, nullptr), 0);
    int n = 0;
    // C3 alone is half a character. The result is -1 and not a count of 0, which would mean that
    // the input was read and held no number.
    EXPECT_EQ(zq_mbspnum(utf8, "\xC3", "%d", &n), -1);
    EXPECT_EQ(err(utf8), ZQ_EILSEQ);
    zq_lc_unload(utf8);
}

} // namespace
