// The normaliser that the DECIMAL conversions share: a raw buffer of base-100 digits into
// the normal form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dec_test_util.h"
#include "genlib/decimal_internal.h"

using dectest::digits;
using dectest::str;

namespace {

// One call of decnorm and what it should leave. Rows with an error code leave want empty because
// only their exponent and digits are checked.
struct norm_case {
    const char *name;
    // Uses the codes of dec_pos: 1 positive, 0 negative, or DEC_POS_NULL.
    int32_t sign;
    // The buffer reads as 0.d1d2... in base 100 times 100^exp, so {1, 23, 45} with exponent 2 is
    // 123.45.
    int32_t exp;
    std::vector<uint8_t> buf;
    int32_t rc;
    std::string want;               // the value
    std::vector<int> want_digits;   // the record's digits
};

std::vector<uint8_t> repeat(uint8_t d, size_t n) { return std::vector<uint8_t>(n, d); }

std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Widens the bytes to the int vector that digits() returns, so the two can be compared.
std::vector<int> ints(const std::vector<uint8_t> &v) { return {v.begin(), v.end()}; }

// head, then `zeros` zeros, then tail.
std::string digit_string(const char *head, size_t zeros, const char *tail)
{
    std::string s(head);
    s.append(zeros, '0');
    s.append(tail);
    return s;
}

// Leading zeros come off first, each lowering the exponent: forty of them bring 40 down to 0 and
// leave 0.07. Then the 17th digit rounds up from 50. Trailing zeros go when the digits fit, as in
// {5, 0, 0, 0}, but stay after a cut to 16, as in 3 followed by fifteen zeros. The range is
// checked after these steps, so a carry at exponent 62 overflows and a leading zero at -64
// underflows.
TEST(DecimalNorm, BuildsTheNormalForm)
{
    const std::vector<norm_case> cases = {
        {"plain", 1, 2, {1, 23, 45}, 0, "123.45", {1, 23, 45}},
        {"leading_zeros_lower_exponent", 1, 3, {0, 0, 12}, 0, "12", {12}},
        {"trailing_zeros_dropped", 0, 1, {5, 0, 0, 0}, 0, "-5", {5}},
        {"all_zero_is_positive_zero", 0, 7, {0, 0, 0}, 0, "0", {}},
        {"no_digits", 1, 0, {}, 0, "0", {}},
        {"null", DEC_POS_NULL, 5, {1, 2}, 0, "NULL", {}},
        {"seventeen_rounds_down", 1, 1, cat(repeat(11, 16), {49}), 0,
         "11.111111111111111111111111111111", std::vector<int>(16, 11)},
        {"seventeen_rounds_up", 1, 1, cat(repeat(11, 16), {50}), 0,
         "11.111111111111111111111111111112", ints(cat(repeat(11, 15), {12}))},
        {"rounded_keeps_trailing_zeros", 1, 1, cat(cat({3}, repeat(0, 16)), {7}), 0, "3",
         ints(cat({3}, repeat(0, 15)))},
        {"round_carries_to_new_digit", 1, 1, cat(repeat(99, 16), {50}), 0,
         "100", ints(cat({1}, repeat(0, 15)))},
        // Only the 17th digit decides; a long tail of 99s after a 49 does not round up.
        {"long_buffer_tail_ignored", 1, 1, cat(cat(repeat(22, 16), {49}), repeat(99, 30)), 0,
         "22.222222222222222222222222222222", std::vector<int>(16, 22)},
        {"long_buffer_rounds", 1, 1, cat(cat(repeat(22, 16), {50}), repeat(0, 30)), 0,
         "22.222222222222222222222222222223", ints(cat(repeat(22, 15), {23}))},
        {"long_buffer_leading_zeros", 1, 40, cat(repeat(0, 40), {7, 0, 0}), 0, "0.07", {7}},
        {"exponent_62", 1, 62, {1}, 0, digit_string("1", 122, ""), {1}},
        {"exponent_63_overflows", 1, 63, {1}, DEC_E_OVERFLOW, "", {1}},
        {"carry_overflows", 1, 62, cat(repeat(99, 16), {99}), DEC_E_OVERFLOW, "",
         ints(cat({1}, repeat(0, 15)))},
        {"exponent_minus_64", 1, -64, {1}, 0, digit_string("0.", 129, "1"), {1}},
        {"leading_zero_underflows", 0, -64, {0, 1}, DEC_E_UNDERFLOW, "", {1}},
    };
    for (const norm_case &c : cases) {
        SCOPED_TRACE(c.name);
        // decnorm gets a writable buffer, so each row passes a copy and the table stays as
        // written.
        std::vector<uint8_t> buf = c.buf;
        dec_t r;
        // Filling the record with a pattern first makes a field that decnorm fails to set show up
        // in the checks.
        std::memset(&r, 0x77, sizeof r);
        EXPECT_EQ(decnorm(&r, c.sign, c.exp, buf.data(), static_cast<int32_t>(buf.size())), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(str(r), c.want);
        } else {
            // An error leaves the limit exponent in the record, so its text would not be the true
            // value.
            EXPECT_EQ(r.dec_exp, c.rc == DEC_E_OVERFLOW ? DEC_EXP_OVERFLOW : DEC_EXP_MIN);
        }
        if (r.dec_pos != DEC_POS_NULL) {
            EXPECT_EQ(digits(r), c.want_digits);
        }
    }
}

// The same zero digit gives two results depending on the sign: a negative sign becomes positive
// zero, while a NULL sign stays NULL. The exponent 3 passed in survives in neither.
TEST(DecimalNorm, ZeroAndNullRecords)
{
    uint8_t none[1] = {0};
    dec_t r;
    ASSERT_EQ(decnorm(&r, DEC_POS_NEG, 3, none, 1), 0);
    EXPECT_EQ(r.dec_pos, DEC_POS_POS);
    EXPECT_EQ(r.dec_exp, DEC_EXP_ZERO);
    EXPECT_EQ(r.dec_ndgts, 0);
    EXPECT_TRUE(deciszero(&r));
    ASSERT_EQ(decnorm(&r, DEC_POS_NULL, 3, none, 1), 0);
    EXPECT_EQ(r.dec_pos, DEC_POS_NULL);
    EXPECT_EQ(r.dec_exp, 0);
    EXPECT_EQ(r.dec_ndgts, 0);
}

} // namespace
