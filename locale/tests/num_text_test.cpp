// Integers and floating-point numbers between text and values in a locale's conventions:
// blanks, sign strings of several characters, bases, digit grouping and its misplaced
// separators, 32-bit overflow on a 64-bit host, decimal points other than '.', and the end
// positions of wide and multibyte texts.
#include <cerrno>
#include <cmath>
#include <cstring>

#include "numfmt_test_util.h"

namespace {

using numfmt_test::a;
using numfmt_test::err;
using numfmt_test::w;

// Converts integers and doubles from text to value, and integers back to text, in wide and
// multibyte forms. The table tests for reading clear the locale's error code, convert, and compare
// the value, the error code and the end position. Two error channels are kept apart: the wide
// readers report overflow through errno and bad grouping through the locale's code, while the
// multibyte readers report overflow through the locale's code. Size and count rules differ as
// well, since the wide writers count the terminator in their result and the multibyte ones do not.
// Tests that change signs or separators do so in ctx->lc_values, which the fixture restores.
class NumText : public numfmt_test::ShippedLocale {};

struct int_case {
    const char *text;
    int32_t base;
    // Nonzero makes the locale's separators part of the number and requires them in the right
    // places.
    int32_t grouping;
    // On failure this is the value returned instead: 0 when no number is found or the base is
    // invalid, 2147483647 when the grouping is wrong.
    int32_t value;
    long end; // characters used; 0 when nothing converts
    int32_t error;
    bool erange;
};

// Reading stops at the first character that does not fit the base: "102" in base 2 uses "10" and
// gives 2. "0x" without a digit behind it is just the number 0, one character long. With grouping
// on, "999" needs no separator, but "1234567" without any is refused as firmly as "12,34", whose
// last group is too short.
const int_case wcstol_cases[] = {
    // Blanks, signs and the end after the digits.
    {"  -42", 10, 0, -42, 5, 0, false},
    {"+17x", 10, 0, 17, 3, 0, false},
    {"abc", 10, 0, 0, 0, 0, false},
    {"-", 10, 0, 0, 0, 0, false},
    {"--5", 10, 0, 0, 0, 0, false},
    {"- 5", 10, 0, 0, 0, 0, false},
    // Bases: prefixes for 0 and 16, letters of either case.
    {"0x1F", 0, 0, 31, 4, 0, false},
    {"0x1f", 16, 0, 31, 4, 0, false},
    {"0x", 16, 0, 0, 1, 0, false},
    {"017", 0, 0, 15, 3, 0, false},
    {"z", 36, 0, 35, 1, 0, false},
    {"102", 2, 0, 2, 2, 0, false},
    {"12", 1, 0, 0, 0, 0, false},
    {"12", 37, 0, 0, 0, 0, false},
    // 32-bit limits, whatever the width of the host's long.
    {"2147483647", 10, 0, 2147483647, 10, 0, false},
    {"2147483648", 10, 0, 2147483647, 10, 0, true},
    {"-2147483648", 10, 0, -2147483647 - 1, 11, 0, false},
    {"-2147483649", 10, 0, -2147483647 - 1, 11, 0, true},
    {"99999999999999999999", 10, 0, 2147483647, 20, 0, true},
    // Grouping by 3 with a comma: the separators must stand between the groups.
    {"1,234,567", 10, 1, 1234567, 9, 0, false},
    {"-1,234", 10, 1, -1234, 6, 0, false},
    {"999", 10, 1, 999, 3, 0, false},
    {"1234567", 10, 1, 2147483647, 0, ZQ_EINVAL, false},
    {"12,34", 10, 1, 2147483647, 0, ZQ_EINVAL, false},
    {",123", 10, 1, 2147483647, 0, ZQ_EINVAL, false},
    {"1,23,456", 10, 1, 2147483647, 0, ZQ_EINVAL, false},
};

TEST_F(NumText, WideIntegers)
{
    for (const int_case &c : wcstol_cases) {
        SCOPED_TRACE(c.text);
        numfmt_test::clear(ctx);
        std::vector<zq_wchar> s = w(c.text);
        zq_wchar *end = nullptr;
        // A value other than ERANGE, so that an overflow in an earlier row cannot pass for one in
        // this row.
        errno = EDOM;
        EXPECT_EQ(zq_wcstol(ctx, s.data(), &end, c.base, c.grouping), c.value);
        EXPECT_EQ(err(ctx), c.error);
        EXPECT_EQ(errno == ERANGE, c.erange);
        // Positions count wide characters; 0 means that end points back to the start of the text,
        // in front of the blanks and sign too.
        EXPECT_EQ(end - s.data(), c.end);
    }
}

TEST_F(NumText, GroupedTextOfTwoHundredFiftySixCharactersIsRefused)
{
    // 255 digits and the terminator make up the 256 characters.
    std::string digits(255, '1');
    std::vector<zq_wchar> s = w(digits);
    EXPECT_EQ(zq_wcstol(ctx, s.data(), nullptr, 10, 1), 2147483647);
    EXPECT_EQ(err(ctx), ZQ_EINVAL);
    // Without grouping a long text after the number is no concern.
    numfmt_test::clear(ctx);
    s = w("12 " + std::string(5000, 'x'));
    zq_wchar *end = nullptr;
    EXPECT_EQ(zq_wcstol(ctx, s.data(), &end, 10, 0), 12);
    EXPECT_EQ(end - s.data(), 2);
}

TEST_F(NumText, LocaleSignStringsOfSeveralCharacters)
{
    numeric(".", ",", {3}, "plus", "minus");
    std::vector<zq_wchar> s = w("  minus42 rest");
    zq_wchar *end = nullptr;
    EXPECT_EQ(zq_wcstol(ctx, s.data(), &end, 10, 0), -42);
    // Two blanks, the five letters of the sign and two digits are nine characters.
    EXPECT_EQ(end - s.data(), 9);
    s = w("plus1,000");
    EXPECT_EQ(zq_wcstol(ctx, s.data(), &end, 10, 1), 1000);
    EXPECT_EQ(end - s.data(), 9);
    // The unsigned form takes no locale sign.
    EXPECT_EQ(zq_wcstoul(ctx, s.data(), &end, 10, 0), 0u);
    // Nothing was converted, so end returns to the start of "plus1,000".
    EXPECT_EQ(end, s.data());
}

TEST_F(NumText, WideUnsigned)
{
    zq_wchar *end = nullptr;
    std::vector<zq_wchar> s = w("4294967295");
    EXPECT_EQ(zq_wcstoul(ctx, s.data(), &end, 10, 0), 4294967295u);
    EXPECT_NE(errno, ERANGE);
    s = w("-1");
    // A minus sign is accepted and the value wraps to 2^32 - 1, as with C's strtoul on 32 bits.
    EXPECT_EQ(zq_wcstoul(ctx, s.data(), &end, 10, 0), 4294967295u);
    s = w("4294967296");
    EXPECT_EQ(zq_wcstoul(ctx, s.data(), &end, 10, 0), 4294967295u);
    // The clamped result equals the valid 4294967295 read above, so errno alone tells the two
    // apart.
    EXPECT_EQ(errno, ERANGE);
    s = w("4,294,967,295");
    EXPECT_EQ(zq_wcstoul(ctx, s.data(), &end, 10, 1), 4294967295u);
    EXPECT_EQ(end - s.data(), 13);
}

// Unlike int_case this has no field for errno: the multibyte forms report overflow through the
// locale's error code.
struct mb_int_case {
    const char *text;
    int32_t value;
    long end;
    int32_t error;
};

TEST_F(NumText, MultibyteIntegersMapOverflowAndEmptyTextToErrorSix)
{
    // Overflow in either direction returns 2147483647, so a large negative number does not give
    // the lowest value as in the wide form. The empty text is an error, but "x" is a plain 0 with
    // end at the start. The end still lies behind the digits after an overflow: the minus and
    // eleven digits make 12.
    const mb_int_case cases[] = {
        {"  -42 rest", -42, 5, 0},
        {"", 2147483647, 0, ZQ_ERANGE},
        {"2147483648", 2147483647, 10, ZQ_ERANGE},
        {"-99999999999", 2147483647, 12, ZQ_ERANGE},
        {"x", 0, 0, 0},
    };
    for (const mb_int_case &c : cases) {
        SCOPED_TRACE(c.text);
        numfmt_test::clear(ctx);
        char *end = nullptr;
        EXPECT_EQ(zq_mbstol(ctx, c.text, &end, 10, 0), c.value);
        EXPECT_EQ(err(ctx), c.error);
        EXPECT_EQ(end - c.text, c.end);
    }
    numfmt_test::clear(ctx);
    EXPECT_EQ(zq_mbstoul(ctx, "", nullptr, 10, 0), 0xFFFFFFFFu);
    EXPECT_EQ(err(ctx), ZQ_ERANGE);
    numfmt_test::clear(ctx);
    EXPECT_EQ(zq_mbstoul(ctx, "4294967296", nullptr, 10, 0), 0xFFFFFFFFu);
    EXPECT_EQ(err(ctx), ZQ_ERANGE);
    numfmt_test::clear(ctx);
    // Base 0 takes the base from the prefix, here 16.
    EXPECT_EQ(zq_mbstoul(ctx, "0xffff", nullptr, 0, 0), 0xFFFFu);
    EXPECT_EQ(err(ctx), 0);
}

// The size counts places including the terminator. The result counts the terminator too, is 0 for
// an invalid base, and equals the size when the text does not fit.
struct to_text_case {
    int32_t value;
    int32_t base;
    int32_t grouping;
    int32_t size;
    const char *text;
    int32_t result;
};

TEST_F(NumText, IntegersToWideText)
{
    // "1,234,567" has nine characters and needs a size of 10; with 9 the text is empty and 9 is
    // returned. That result alone does not show a failure, since a text that fits exactly also
    // returns its size. The sign is no part of a group, so -123 gets no separator.
    const to_text_case cases[] = {
        {-255, 16, 0, 16, "-FF", 4},
        {255, 1, 0, 16, "", 0},
        {255, 37, 0, 16, "", 0},
        {0, 2, 0, 16, "0", 2},
        {35, 36, 0, 16, "Z", 2},
        {-2147483647 - 1, 10, 0, 16, "-2147483648", 12},
        {1234567, 10, 1, 16, "1,234,567", 10},
        {1234567, 10, 1, 5, "", 5},
        {1234567, 10, 1, 10, "1,234,567", 10},
        {1234567, 10, 1, 9, "", 9},
        {-1234, 10, 1, 16, "-1,234", 7},
        {-123, 10, 1, 16, "-123", 5},
        {12345, 10, 0, 5, "", 5},
    };
    for (const to_text_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base));
        // Larger than any size in the table, so that the place just behind the size can be
        // inspected for a write.
        std::vector<zq_wchar> out(20, 0x55);
        EXPECT_EQ(zq_ltowcs(ctx, out.data(), c.size, c.value, c.base, c.grouping), c.result);
        EXPECT_EQ(a(out.data()), c.text);
        EXPECT_EQ(out[static_cast<size_t>(c.size)], 0x55u) << "written past the size";
    }
    std::vector<zq_wchar> out(40, 0);
    EXPECT_EQ(zq_ultowcs(ctx, out.data(), 40, 0xFFFFFFFFu, 16, 0), 9);
    EXPECT_EQ(a(out.data()), "FFFFFFFF");
    // Ten digits, three separators and the terminator.
    EXPECT_EQ(zq_ultowcs(ctx, out.data(), 40, 4294967295u, 10, 1), 14);
    EXPECT_EQ(a(out.data()), "4,294,967,295");
}

TEST_F(NumText, IntegersToMultibyteText)
{
    char out[32];
    std::memset(out, 'X', sizeof out);
    // The multibyte form leaves the terminator out and returns 9 where the wide form gives 10 for
    // the same number.
    EXPECT_EQ(zq_ltombs(ctx, out, 32, 1234567, 10, 1), 9);
    EXPECT_STREQ(out, "1,234,567");
    EXPECT_EQ(zq_ultombs(ctx, out, 32, 10, 2, 0), 4);
    EXPECT_STREQ(out, "1010");
    // Too small: the empty text of the wide form.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(zq_ltombs(ctx, out, 4, 1234567, 10, 0), 0);
    EXPECT_STREQ(out, "");
    // With a size of 4 the last place that may be written is out[3].
    EXPECT_EQ(out[4], 'X');
}

struct double_case {
    const char *text;
    int32_t grouping;
    double value;
    long end;
    int32_t error;
    bool erange;
};

TEST_F(NumText, WideDoubles)
{
    // An exponent without digits is left unread, so "1e+" is 1.0 and ends after one character. A
    // lone "." is an error, but "abc" is not. "1,234,x" ends before the second comma, as no group
    // follows it. Underflow reports ERANGE just as overflow does. The words and prefixes that C's
    // strtod knows are not read: "inf" converts nothing and "0x10" stops after the 0.
    const double_case cases[] = {
        {".5", 0, 0.5, 2, 0, false},
        {"1e3", 0, 1000.0, 3, 0, false},
        {"  -2.5", 0, -2.5, 6, 0, false},
        {"+2.5", 0, 2.5, 4, 0, false},
        {"1.5e-2x", 0, 0.015, 6, 0, false},
        {"1e", 0, 1.0, 1, 0, false},
        {"1e+", 0, 1.0, 1, 0, false},
        {"7.", 0, 7.0, 2, 0, false},
        {"abc", 0, 0.0, 0, 0, false},
        {"-x", 0, 0.0, 0, 0, false},
        {".", 0, 0.0, 0, ZQ_ENOCONV, false},
        {"inf", 0, 0.0, 0, 0, false},
        {"0x10", 0, 0.0, 1, 0, false},
        {"1e400", 0, HUGE_VAL, 5, 0, true},
        {"-1e400", 0, -HUGE_VAL, 6, 0, true},
        {"1e-400", 0, 0.0, 6, 0, true},
        {"1,234.5", 1, 1234.5, 7, 0, false},
        {"1,234,x", 1, 1234.0, 5, 0, false},
        {"1,234", 0, 1.0, 1, 0, false},
        {"12,34.5", 1, 0.0, 0, ZQ_EINVAL, false},
        {"1234,567.5", 1, 0.0, 0, ZQ_EINVAL, false},
    };
    for (const double_case &c : cases) {
        SCOPED_TRACE(c.text);
        numfmt_test::clear(ctx);
        std::vector<zq_wchar> s = w(c.text);
        zq_wchar *end = nullptr;
        // Compared exactly, so "1.5e-2" must give the same double as the literal 0.015.
        EXPECT_EQ(zq_wcstod(ctx, s.data(), &end, c.grouping), c.value);
        EXPECT_EQ(err(ctx), c.error);
        // errno is not reset between rows, so "1,234.5", which follows the underflow of "1e-400",
        // relies on the conversion to replace the earlier ERANGE.
        EXPECT_EQ(errno == ERANGE, c.erange);
        EXPECT_EQ(end - s.data(), c.end);
    }
}

TEST_F(NumText, DecimalCommaAndMonetaryMode)
{
    numeric(",", ".", {3});
    std::vector<zq_wchar> s = w("3,5");
    zq_wchar *end = nullptr;
    EXPECT_EQ(zq_wcstod(ctx, s.data(), &end, 0), 3.5);
    EXPECT_EQ(end - s.data(), 3);
    s = w("1.234,25");
    EXPECT_EQ(zq_wcstod(ctx, s.data(), &end, 1), 1234.25);
    // A '.' is no decimal point here.
    s = w("3.5");
    // Without grouping the '.' just ends the number after the 3.
    EXPECT_EQ(zq_wcstod(ctx, s.data(), &end, 0), 3.0);
    EXPECT_EQ(end - s.data(), 1);

    // Monetary mode reads the monetary point, separator and signs of en_US.
    ctx->lc_values.negative_sign_w = text("neg");
    s = w("neg1,234.56");
    EXPECT_EQ(zq_wcstod_num_mon(ctx, s.data(), &end, 1, 1), -1234.56);
    EXPECT_EQ(end - s.data(), 11);
    // With a last argument of 0 the numeric signs apply, "neg" is unknown and nothing converts.
    EXPECT_EQ(zq_wcstod_num_mon(ctx, s.data(), &end, 1, 0), 0.0);
}

TEST_F(NumText, MultibyteDoubles)
{
    char *end = nullptr;
    const char *s = "  2.25z";
    EXPECT_EQ(zq_mbstod(ctx, s, &end, 0), 2.25);
    EXPECT_EQ(end - s, 6);
    // The multibyte form returns the largest 32-bit integer as a double on failure, not HUGE_VAL,
    // so the error code must be checked to tell it from a real value.
    EXPECT_EQ(zq_mbstod(ctx, "", &end, 0), 2147483647.0);
    EXPECT_EQ(err(ctx), ZQ_ERANGE);
    numfmt_test::clear(ctx);
    EXPECT_EQ(zq_mbstod(ctx, "1e999", &end, 0), 2147483647.0);
    EXPECT_EQ(err(ctx), ZQ_ERANGE);
}

// A UTF-8 context: multibyte end positions count bytes, wide ones characters.
class NumTextUtf8 : public numfmt_test::ShippedLocale {
protected:
    NumTextUtf8() : ShippedLocale("en_us.utf8") {}
};

TEST_F(NumTextUtf8, EndPositionsStepOverMultibyteCharacters)
{
    // U+2212 MINUS SIGN as the negative sign: three bytes, one wide character.
    std::vector<zq_wchar> minus = {0xE28892, 0};
    ctx->lc_values.num_negative_sign_w = minus.data();
    // The literal is split because a hexadecimal escape would otherwise take the digits 42 as its
    // own.
    const char *s = "\xE2\x88\x92" "42\xC3\xA9";
    char *end = nullptr;
    EXPECT_EQ(zq_mbstol(ctx, s, &end, 10, 0), -42);
    // Three bytes of sign and two digits; the wide text used just three characters, so the end has
    // to be mapped back to bytes.
    EXPECT_EQ(end - s, 5);
    EXPECT_EQ(zq_mbstod(ctx, s, &end, 0), -42.0);
    EXPECT_EQ(end - s, 5);
    // An invalid sequence does not widen.
    numfmt_test::clear(ctx);
    // Text that does not widen returns the same 2147483647 as an overflow, with ZQ_EILSEQ to tell
    // them apart.
    EXPECT_EQ(zq_mbstol(ctx, "\xFF" "1", &end, 10, 0), 2147483647);
    EXPECT_EQ(err(ctx), ZQ_EILSEQ);
}

} // namespace
