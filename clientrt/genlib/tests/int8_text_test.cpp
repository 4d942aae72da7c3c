// Reading an INT8 from text under given decimal and thousands separators: signs, fractions,
// exponents, hexadecimal bit patterns, the range, and text that is not a number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genlib/int8_service.h"

namespace {

std::string text_of(const vlm_int8_t &v)
{
    if (v.sign == INT8_SIGN_NULL)
        return "NULL";
    return (v.sign < 0 ? "-" : "") + std::to_string(int8_mag(&v));
}

struct cvasc_case {
    const char *why;
    std::string text;
    int32_t len;   // -1: the text's length
    int32_t rc;
    const char *want;   // "7" (untouched) on failure
};

void run_cases(const std::vector<cvasc_case> &cases, const int8_text_seps &seps)
{
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        vlm_int8_t v{{7, 0}, INT8_SIGN_POS};
        const int32_t len = c.len < 0 ? static_cast<int32_t>(c.text.size()) : c.len;
        EXPECT_EQ(int8_cvasc_seps(c.text.c_str(), len, &v, seps), c.rc) << c.text;
        EXPECT_EQ(text_of(v), c.want) << c.text;
    }
}

TEST(Int8FromText, DecimalTextWithPointAndComma)
{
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
    run_cases(cases, {"\xC2\xB7", "."});
    const std::vector<cvasc_case> plain = {
        {"no separators: a point is not a number", "12.5", -1, -1213, "7"},
        {"digits", "12", -1, 0, "12"},
    };
    run_cases(plain, {"", ""});
}

} // namespace
