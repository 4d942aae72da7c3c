// The directive syntax the number, money and date/time engines share: argument numbers,
// flag runs, widths, precisions, size letters and the errors of a directive cut short or a
// precision point followed by nothing usable.
#include <gtest/gtest.h>

#include "fmt_directive.h"
#include "numfmt_test_util.h"

namespace {

using numfmt_test::w;

struct directive_case {
    const char *text; // what follows the '%'
    zq_fmt_syntax syntax;
    int32_t rc;
    uint32_t flags;
    int32_t width;
    int32_t precision;
    int32_t left_precision;
    char size;
    char conv;
    const char *rest; // what follows the directive
};

constexpr auto num = zq_fmt_syntax::number;
constexpr auto mon = zq_fmt_syntax::money;

const directive_case directive_cases[] = {
    // Argument numbers are read and dropped; digits without '$' are the width.
    {"2$d", num, 0, 0, -1, -1, -1, 0, 'd', ""},
    {"12d", num, 0, 0, 12, -1, -1, 0, 'd', ""},
    // Flags in any order; '0' ends them and means nothing after '-'.
    {"'+ #dx", num, 0, ZQ_FMT_GROUP | ZQ_FMT_PLUS | ZQ_FMT_SPACE | ZQ_FMT_ALT, -1, -1, -1, 0,
     'd', "x"},
    {"08.3f", num, 0, ZQ_FMT_ZERO, 8, 3, -1, 0, 'f', ""},
    {"-08.3f", num, 0, ZQ_FMT_LEFT, 8, 3, -1, 0, 'f', ""},
    {"0-5d", num, 0, ZQ_FMT_ZERO, -1, -1, -1, 0, '-', "5d"},
    // A point alone or before a letter is precision 0.
    {".f", num, 0, 0, -1, 0, -1, 0, 'f', ""},
    {".hd", num, 0, 0, -1, 0, -1, 'h', 'd', ""},
    {"lc", num, 0, 0, -1, -1, -1, 'l', 'c', ""},
    {"Ls", num, 0, 0, -1, -1, -1, 'L', 's', ""},
    {"99999999999d", num, 0, 0, 2147483647, -1, -1, 0, 'd', ""},
    {"%", num, 0, 0, -1, -1, -1, 0, '%', ""},
    // The errors.
    {"", num, ZQ_ENOOPEN, 0, 0, 0, 0, 0, 0, nullptr},
    {"-+", num, ZQ_ENOOPEN, 0, 0, 0, 0, 0, 0, nullptr},
    {"12", num, ZQ_ENOOPEN, 0, 0, 0, 0, 0, 0, nullptr},
    {"5.", num, ZQ_ENOOPEN, 0, 0, 0, 0, 0, 0, nullptr},
    {"5.;d", num, 45, 0, 0, 0, 0, 0, 0, nullptr},
    {".-d", num, 45, 0, 0, 0, 0, 0, 0, nullptr},
    // Money: its own flags with the fill character, the left precision after '#'.
    {"=*!(+-^12#5.2n", mon,
     0, ZQ_FMT_FILL | ZQ_FMT_NOSYMBOL | ZQ_FMT_PAREN | ZQ_FMT_PLUS | ZQ_FMT_LEFT | ZQ_FMT_NOGROUP,
     12, 2, 5, 0, 'n', ""},
    {"#3i", mon, 0, 0, -1, -1, 3, 0, 'i', ""},
    {"==n", mon, 0, ZQ_FMT_FILL, -1, -1, -1, 0, 'n', ""},
    {"=", mon, ZQ_ENOOPEN, 0, 0, 0, 0, 0, 0, nullptr},
    {"#", mon, ZQ_ENOOPEN, 0, 0, 0, 0, 0, 0, nullptr},
    {".#n", mon, 45, 0, 0, 0, 0, 0, 0, nullptr},
    // In money formats '*' and the number flags are conversion letters.
    {"*n", mon, 0, 0, -1, -1, -1, 0, '*', "n"},
};

TEST(FormatDirective, ParsesEachPartOrReportsTheError)
{
    for (const directive_case &c : directive_cases) {
        SCOPED_TRACE(c.text);
        std::vector<zq_wchar> text = w(c.text);
        zq_fmt_directive d{};
        const zq_wchar *next = nullptr;
        int32_t rc = zq_fmt_parse(text.data(), c.syntax, "hHlL", &d, &next);
        ASSERT_EQ(rc, c.rc);
        if (rc != 0)
            continue;
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.precision, c.precision);
        EXPECT_EQ(d.left_precision, c.left_precision);
        EXPECT_EQ(d.size, static_cast<zq_wchar>(c.size));
        EXPECT_EQ(d.conv, static_cast<zq_wchar>(c.conv));
        EXPECT_EQ(numfmt_test::a(next), c.rest);
    }
}

TEST(FormatDirective, StarsAndFillAreReported)
{
    std::vector<zq_wchar> text = w("*.*d");
    zq_fmt_directive d{};
    const zq_wchar *next = nullptr;
    ASSERT_EQ(zq_fmt_parse(text.data(), num, nullptr, &d, &next), 0);
    EXPECT_TRUE(d.width_star);
    EXPECT_TRUE(d.precision_star);
    EXPECT_EQ(d.conv, zq_wchar('d'));

    text = w("=0n");
    ASSERT_EQ(zq_fmt_parse(text.data(), mon, nullptr, &d, &next), 0);
    EXPECT_EQ(d.fill, zq_wchar('0'));
    text = w("n");
    ASSERT_EQ(zq_fmt_parse(text.data(), mon, nullptr, &d, &next), 0);
    EXPECT_EQ(d.fill, zq_wchar(' '));
    // Without size letters 'h' is the conversion.
    text = w("hd");
    ASSERT_EQ(zq_fmt_parse(text.data(), num, nullptr, &d, &next), 0);
    EXPECT_EQ(d.conv, zq_wchar('h'));
}

} // namespace
