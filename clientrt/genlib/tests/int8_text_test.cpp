// Reading an INT8 from text under given decimal and thousands separators: signs, fractions,
// exponents, hexadecimal bit patterns, the range, and text that is not a number.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "genlib/int8_service.h"

namespace {

// Runs tables of rows against the INT8 text readers and writers and the magnitude comparison. For
// reading, each row's text is parsed into a value preset to 7, and the result is turned back into
// text, so one string comparison covers sign, magnitude, NULL and the untouched target of a failed
// call. Writing is checked from the other side: values are built from integers and written into
// buffers of a stated size. The comparison rows build both operands from a sign and a 64-bit
// magnitude.
std::string text_of(const vlm_int8_t &v)
{
    if (v.sign == INT8_SIGN_NULL)
        return "NULL";
    // A zero that kept a negative sign would come out here as "-0", so the row for "-0.5", which
    // wants "0", also checks that a fraction cut to zero loses its sign.
    return (v.sign < 0 ? "-" : "") + std::to_string(int8_mag(&v));
}

struct cvasc_case {
    const char *why;
    // A std::string rather than a C string, because some rows hold a zero byte: "12", a zero byte
    // and "34" must arrive as five bytes to show that parsing stops at the terminator and not at
    // the length.
    std::string text;
    int32_t len;   // -1: the text's length
    int32_t rc;
    const char *want;   // "7" (untouched) on failure
};

void run_cases(const std::vector<cvasc_case> &cases, const int8_text_seps &seps)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // Set afresh for each row: the words are low first, so {7, 0} with a positive sign is 7. A
        // failing call that wrote a partial result would no longer show "7".
        vlm_int8_t v{{7, 0}, INT8_SIGN_POS};
        // The length is in bytes, not characters: the row with the multibyte character passes 5
        // for two digits and one three-byte character.
        const int32_t len = c.len < 0 ? static_cast<int32_t>(c.text.size()) : c.len;
        EXPECT_EQ(int8_cvasc_seps(c.text.c_str(), len, &v, seps), c.rc) << c.text;
        EXPECT_EQ(text_of(v), c.want) << c.text;
    }
}

TEST(Int8FromText, DecimalTextWithPointAndComma)
{
    // The value is a sign with a magnitude, and the range is symmetric: 2^63-1 is accepted with
    // either sign, while the hexadecimal pattern of -2^63 is refused. The fraction may be cut only
    // after the exponent has been applied, since 1.5e1 must give 15 and not 10, and 1234e-2 is
    // 12.34 and gives 12. Zero bytes of text give NULL with status 0, but blanks alone are an
    // error.
    const std::vector<cvasc_case> cases = {
        {"max", "9223372036854775807", -1, 0, "9223372036854775807"},
        {"max + 1", "9223372036854775808", -1, INT8_E_RANGE, "7"},
        {"min", "-9223372036854775807", -1, 0, "-9223372036854775807"},
        {"leading zeros do not overflow", "000000000000000000000000012", -1, 0, "12"},
        {"fraction cut", "12.9", -1, 0, "12"},
        {"negative fraction cut", "-12.9", -1, 0, "-12"},
        {"below one is zero", "-0.5", -1, 0, "0"},
        {"starts with the point", ".5e1", -1, 0, "5"},
        {"thousands separator", "1,234", -1, 0, "1234"},
        {"separators wherever they stand", "1,2,3", -1, 0, "123"},
        {"exponent", "12e3", -1, 0, "12000"},
        {"negative exponent cuts", "1234e-2", -1, 0, "12"},
        {"exponent on the whole mantissa", "1.5e1", -1, 0, "15"},
        {"exponent with sign and fraction", "-2.25E+2", -1, 0, "-225"},
        {"exponent to the limit", "1e18", -1, 0, "1000000000000000000"},
        {"exponent beyond it", "1e19", -1, INT8_E_RANGE, "7"},
        {"huge exponent of zero", "0e2000000000", -1, 0, "0"},
        {"huge negative exponent", "12e-2000000000", -1, 0, "0"},
        {"exponent beyond a long", "1e99999999999", -1, -1213, "7"},
        {"exponent missing", "12e", -1, -1213, "7"},
        {"exponent not a number", "12ex", -1, -1213, "7"},
        {"blank before, blanks after", " +7  ", -1, 0, "7"},
        {"newline after", "7\n", -1, 0, "7"},
        {"length counts", " 12", 3, 0, "12"},
        {"only the first bytes", "123456", 3, 0, "123"},
        {"a terminator ends it", std::string("12\0" "34", 5), 5, 0, "12"},
        {"first byte a terminator", std::string("\0" "12", 3), 3, 0, "NULL"},
        {"no bytes", "12", 0, 0, "NULL"},
        {"letters", "abc", -1, -1213, "7"},
        {"blanks only", "   ", -1, -1213, "7"},
        {"sign alone", "-", -1, -1213, "7"},
        {"point alone", ".", -1, -1213, "7"},
        {"bad fraction", "12.9abc", -1, -1213, "7"},
        {"blank inside", "1 2", -1, -1213, "7"},
        {"multibyte character", "12\xE2\x82\xAC", -1, -1213, "7"},
        {"hex", "0xFF", -1, 0, "255"},
        {"hex ignores the sign", "-0xff", -1, 0, "255"},
        {"hex all ones is -1", "0xFFFFFFFFFFFFFFFF", -1, 0, "-1"},
        {"hex of -2^63", "0x8000000000000000", -1, INT8_E_RANGE, "7"},
        {"hex beyond 64 bits", "0x10000000000000000", -1, INT8_E_RANGE, "7"},
        {"hex largest", "0x7FFFFFFFFFFFFFFF", -1, 0, "9223372036854775807"},
        {"not a hex digit", "0x1G", -1, -1213, "7"},
        {"hex without digits", "0x", -1, -1213, "7"},
    };
    // The decimal separator comes first and the thousands separator second; swapped, "12.9" would
    // read as 129.
    run_cases(cases, {".", ","});
}

TEST(Int8FromText, OtherConventions)
{
    // A multibyte decimal separator and '.' for thousands.
    const std::vector<cvasc_case> cases = {
        {"multibyte point", "1.234\xC2\xB7" "9", -1, 0, "1234"},
        {"point groups", "1.234.567", -1, 0, "1234567"},
        {"comma is no separator here", "1,5", -1, -1213, "7"},
        {"starts with the separator's first byte", "\xC2\xB7" "5e1", -1, 0, "5"},
    };
    // With these separators "1.234", the two-byte point and "9" lose the '.' as grouping and the 9
    // as fraction, which leaves 1234. The separator has to be matched as a whole, both bytes
    // together.
    run_cases(cases, {"\xC2\xB7", "."});
    const std::vector<cvasc_case> plain = {
        {"no separators: a point is not a number", "12.5", -1, -1213, "7"},
        {"digits", "12", -1, 0, "12"},
    };
    run_cases(plain, {"", ""});
}

// The text of a value in radix 10 and 16: 0, -1, the extremes, NULL, and buffers one short
// and exact.
TEST(Int8RadixText, BothRadixesTheExtremesNullAndBufferSizes)
{
    auto value = [](int64_t x) {
        vlm_int8_t v{};
        vlm_int8cvint64(x, &v);
        return v;
    };
    vlm_int8_t null_value{};
    int8_set_null(&null_value);
    // The negative extreme is -top, because -2^63 has no INT8 form. Its two's complement is 2^64 -
    // (2^63 - 1), which is the 0x8000000000000001 expected below.
    const int64_t top = INT64_MAX;
    struct row {
        const char *why;
        vlm_int8_t v;
        // The size counts the terminator. Radix 16 needs 2 bytes of prefix, 16 digits and 1
        // terminator, so 19 fits and 18 does not; "-12" needs 4. A NULL fills the buffer with size
        // - 1 blanks, and a buffer that is too short gets an empty string.
        int32_t size, radix, rc;
        const char *text;
    } rows[] = {
        {"0 in 10", value(0), 25, 10, 0, "0"},
        {"0 in 16", value(0), 25, 16, 0, "0x0000000000000000"},
        {"-1 in 10", value(-1), 25, 10, 0, "-1"},
        {"-1 in 16: its two's complement", value(-1), 25, 16, 0, "0xffffffffffffffff"},
        {"the largest in 10", value(top), 25, 10, 0, "9223372036854775807"},
        {"the largest in 16", value(top), 25, 16, 0, "0x7fffffffffffffff"},
        {"the smallest in 16", value(-top), 25, 16, 0, "0x8000000000000001"},
        {"the smallest in 10", value(-top), 25, 10, 0, "-9223372036854775807"},
        {"a small value in 16", value(0x1234), 25, 16, 0, "0x0000000000001234"},
        {"NULL: blanks", null_value, 6, 16, 0, "     "},
        {"NULL in 10", null_value, 4, 10, 0, "   "},
        {"16 digits in an exact buffer", value(255), 19, 16, 0, "0x00000000000000ff"},
        {"one byte short in 16", value(255), 18, 16, INT8_E_WIDTH, ""},
        {"an exact buffer in 10", value(-12), 4, 10, 0, "-12"},
        {"one byte short in 10", value(-12), 3, 10, INT8_E_WIDTH, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        char buf[40];
        // Filled with a visible character so that bytes the call failed to write, or a terminator
        // in the wrong place, show in the comparison.
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(vlm_int8toasc_radix(&r.v, buf, r.size, r.radix), r.rc);
        EXPECT_STREQ(buf, r.text);
    }
    char untouched[8] = "keep";
    const vlm_int8_t one = value(1);
    // Radix 8 is refused before the buffer is touched, unlike a short buffer, which is left
    // holding an empty string.
    EXPECT_LT(vlm_int8toasc_radix(&one, untouched, sizeof untouched, 8), 0);
    EXPECT_STREQ(untouched, "keep");
}

} // namespace

TEST(Int8Magnitudes, ComparedWithoutTheirSigns)
{
    // The operands are kept as sign and magnitude so that a row can state a negative zero, which a
    // plain int64_t could not. For 0x100000000 against 0xFFFFFFFF the low words are 0 and
    // 0xFFFFFFFF, so a comparison that began with them would give the opposite answer.
    struct mag_case {
        bool neg_a;
        uint64_t a;
        bool neg_b;
        uint64_t b;
        int32_t want;
    } const cases[] = {
        {false, 5, false, 3, 1},
        {true, 5, false, 3, 1},          // the sign plays no part
        {false, 3, true, 5, -1},
        {true, 7, false, 7, 0},
        {false, 0x100000000, false, 0xFFFFFFFF, 1},   // the high word decides first
        {false, 0xFFFFFFFF, false, 0x100000000, -1},
        {false, 0x7FFFFFFFFFFFFFFF, true, 0x7FFFFFFFFFFFFFFF, 0},
        {false, 0, true, 0, 0},
    };
    for (const auto &c : cases) {
        vlm_int8_t a{}, b{};
        int8_set(&a, c.neg_a, c.a);
        int8_set(&b, c.neg_b, c.b);
        EXPECT_EQ(int8_magcmp(&a, &b), c.want) << c.a << " vs " << c.b;
    }
    vlm_int8_t null{}, one{};
    int8_set_null(&null);
    int8_set(&one, false, 1);
    EXPECT_EQ(int8_magcmp(&null, &one), -1) << "NULL counts as 0";
    EXPECT_EQ(int8_magcmp(&null, &null), 0);
}
