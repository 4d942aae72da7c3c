// DECIMAL addition, subtraction, multiplication, division, comparison and copying.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "decimal.h"
#include "dec_test_util.h"

using dectest::dec;
using dectest::digits;
using dectest::str;

namespace {

using dec_op = int32_t (*)(const dec_t *, const dec_t *, dec_t *);

// One table row. Operands and expected value are plain text, so a row can be checked by hand; want
// is compared even when rc is an error, which is why div_by_zero still lists "0".
struct arith_case {
    const char *name;
    dec_op op;
    const char *a;
    const char *b;
    const char *want;
    int32_t rc;
};

// Table rows keep c_str() pointers into this string, so it must stay alive and unchanged while the
// tests run.
const std::string nines32(32, '9');
// 16 digit pairs whose last pair sits on the units.
const char *const full32 = "12345678901234567890123456789012";

// Rows near the 17-pair window depend on what is cut before rounding. In window_sub_drops_beyond,
// 0.5001 is cut to 0.50, so the units pair 12 becomes 11.50 and rounds back up to 12; the uncut
// 11.4999 would give 11. In window_sub_within, 0.51 leaves 11.49, which rounds down to 11.
std::vector<arith_case> arith_cases()
{
    return {
        {"half_plus_half", decadd, "0.5", "0.5", "1", 0},
        {"cancel_to_zero", decsub, "1", "1", "0", 0},
        {"neg_plus_pos_zero", decadd, "-5", "5", "0", 0},
        {"larger_magnitude_sign", decadd, "-7", "5", "-2", 0},
        {"carry_into_new_pair", decadd, "99", "1", "100", 0},
        {"borrow_across_pairs", decsub, "100", "0.01", "99.99", 0},
        {"sub_to_negative", decsub, "1.5", "2.25", "-0.75", 0},
        {"sub_of_negative", decsub, "-1.5", "-2.25", "0.75", 0},
        {"add_zero", decadd, "0", "-3.5", "-3.5", 0},
        {"nines_plus_half", decadd, nines32.c_str(), "0.5", "100000000000000000000000000000000", 0},
        // The smaller addend's digits beyond 17 digit positions of the larger are ignored.
        {"window_17_pairs_below", decadd, full32, "0.0099", full32, 0},
        {"window_16_pairs_below", decadd, full32, "0.99", "12345678901234567890123456789013", 0},
        {"window_sub_drops_beyond", decsub, full32, "0.5001", full32, 0},
        {"window_sub_within", decsub, full32, "0.51", "12345678901234567890123456789011", 0},
        {"mul_simple", decmul, "1.5", "2", "3", 0},
        {"mul_signs", decmul, "-2", "3", "-6", 0},
        {"mul_neg_neg", decmul, "-0.5", "-0.5", "0.25", 0},
        {"mul_zero_positive", decmul, "0", "-5", "0", 0},
        {"mul_rounds_to_16_pairs", decmul, nines32.c_str(), nines32.c_str(),
         "9999999999999999999999999999999800000000000000000000000000000000", 0},
        {"mul_tiny", decmul, "0.001", "0.001", "0.000001", 0},
        {"div_one_third", decdiv, "1", "3", "0.33333333333333333333333333333333", 0},
        {"div_two_thirds", decdiv, "2", "3", "0.66666666666666666666666666666667", 0},
        {"div_ten_thirds", decdiv, "10", "3", "3.333333333333333333333333333333", 0},
        {"div_neg", decdiv, "-1", "8", "-0.125", 0},
        {"div_exact_long", decdiv, "121932631112635269", "123456789", "987654321", 0},
        {"div_small_by_large", decdiv, "1", nines32.c_str(), "0.00000000000000000000000000000001", 0},
        {"div_by_one_digit", decdiv, "7", "0.07", "100", 0},
        {"div_zero_by", decdiv, "0", "5", "0", 0},
        {"div_by_zero", decdiv, "5", "0", "0", DEC_E_DIVZERO},
        {"div_null_by_zero", decdiv, "NULL", "0", "NULL", 0},
        {"add_null", decadd, "NULL", "1", "NULL", 0},
        {"sub_null", decsub, "1", "NULL", "NULL", 0},
        {"mul_null", decmul, "NULL", "NULL", "NULL", 0},
        {"div_null", decdiv, "1", "NULL", "NULL", 0},
    };
}

class DecimalArith : public ::testing::TestWithParam<arith_case> {};

// Checks the value through the test's own text helper, then the stored form, since records with
// the same value can differ in exponent, sign or leading pairs.
TEST_P(DecimalArith, GivesExpectedValue)
{
    const arith_case &c = GetParam();
    const dec_t a = dec(c.a);
    const dec_t b = dec(c.b);
    dec_t r;
    r.dec_pos = 7;   // make sure every field is written
    r.dec_exp = 99;
    r.dec_ndgts = 5;
    EXPECT_EQ(c.op(&a, &b, &r), c.rc);
    EXPECT_EQ(str(r), c.want);
    // A NULL result must carry exponent 0 and no digits, whatever the operands held.
    if (r.dec_pos == DEC_POS_NULL) {
        EXPECT_EQ(r.dec_exp, 0);
        EXPECT_EQ(r.dec_ndgts, 0);
    } else if (r.dec_ndgts == 0) {
        // Zero has one stored form with a positive sign, also for -5 + 5 and 0 * -5.
        EXPECT_EQ(r.dec_exp, DEC_EXP_ZERO);
        EXPECT_EQ(r.dec_pos, DEC_POS_POS);
    } else {
        // A leading 00 pair would use up one of the 16 places, so a nonzero result has to start
        // with a nonzero pair.
        EXPECT_NE(r.dec_dgts[0], 0);
        EXPECT_LE(r.dec_ndgts, DECSIZE);
    }
}

// The row's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, DecimalArith, ::testing::ValuesIn(arith_cases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The digit pairs and exponent a result is stored with, not only its value.
TEST(DecimalArithForm, ResultsKeepTheirPairsAndExponent)
{
    const std::vector<int> thirds(16, 33);
    std::vector<int> two_thirds(15, 66);
    two_thirds.push_back(67);
    std::vector<int> ten_thirds = thirds;
    ten_thirds[0] = 3;   // the leading pair 03 holds one decimal digit, so 31 digits in all
    // 32 nines plus 0.5 has 50 as its 17th pair, which rounds up and carries through all sixteen
    // 99 pairs. The result is 01 and fifteen 00 pairs with the exponent raised from 16 to 17;
    // these zeros stay, whereas 0.5 + 0.5 is stored as the single pair 1.
    std::vector<int> one_then_zeros(16, 0);
    one_then_zeros[0] = 1;
    const struct {
        const char *name;
        dec_op op;
        std::string a;
        const char *b;
        int16_t exp;
        std::vector<int> digits;
    } cases[] = {
        {"nines_plus_half_keeps_sixteen_pairs", decadd, nines32, "0.5", 17, one_then_zeros},
        {"one_third", decdiv, "1", "3", 0, thirds},
        {"two_thirds", decdiv, "2", "3", 0, two_thirds},
        {"ten_thirds", decdiv, "10", "3", 1, ten_thirds},
        {"half_plus_half_is_one_digit", decadd, "0.5", "0.5", 1, {1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const dec_t a = dec(c.a);
        const dec_t b = dec(c.b);
        dec_t r;
        ASSERT_EQ(c.op(&a, &b, &r), 0);
        EXPECT_EQ(r.dec_exp, c.exp);
        // digits() takes its length from the record, so this comparison also checks the digit
        // count.
        EXPECT_EQ(digits(r), c.digits);
    }
}

// Exponent limits: 62 is the largest usable exponent, -64 the smallest.
struct limit_case {
    const char *name;
    dec_op op;
    dec_t a;
    dec_t b;
    int32_t rc;
    int16_t exp;   // exponent left in the result
};

// The value is digit * 100^(exp-1), so one_pair(1, 1) is 1. A digit of 0 gives a record that has a
// pair but is worth zero, which is not the normal form.
dec_t one_pair(int digit, int exp, bool neg = false)
{
    dec_t d{};
    d.dec_pos = neg ? DEC_POS_NEG : DEC_POS_POS;
    d.dec_exp = static_cast<int16_t>(exp);
    d.dec_ndgts = 1;
    d.dec_dgts[0] = static_cast<char>(digit);
    return d;
}

// The text gives sixteen 99 pairs with exponent 16; raising only the exponent turns them into the
// largest value in range.
dec_t max_value()
{
    dec_t d = dec(nines32);
    d.dec_exp = DEC_EXP_MAX;
    return d;
}

// Out-of-range results hold a fixed exponent, not the true one. For mul_neg_overflow, 50 * 100^39
// times -2 * 100^23 is -100^63, which would need exponent 64, yet 63 is left; mul_below_min would
// need -65 and leaves -64. In add_carry_overflows the addend is one unit in the last pair
// (exponent 62 - 15 = 47), so the carry runs through every 99.
TEST(DecimalArithLimits, OverflowAndUnderflowEdges)
{
    const limit_case cases[] = {
        {"mul_reaches_62", decmul, one_pair(1, 61), one_pair(1, 2), 0, 62},
        {"mul_reaches_63", decmul, one_pair(1, 62), one_pair(1, 2), DEC_E_OVERFLOW, 63},
        {"mul_neg_overflow", decmul, one_pair(50, 40), one_pair(2, 24, true), DEC_E_OVERFLOW, 63},
        {"mul_reaches_min", decmul, one_pair(1, -63), one_pair(1, 0), 0, -64},
        {"mul_below_min", decmul, one_pair(1, -64), one_pair(1, 0), DEC_E_UNDERFLOW, -64},
        {"add_carry_overflows", decadd, max_value(), one_pair(1, DEC_EXP_MAX - 15), DEC_E_OVERFLOW, 63},
        {"add_max_stays", decadd, max_value(), one_pair(0, 0), 0, 62},
        {"div_overflows", decdiv, one_pair(1, 62), one_pair(1, 0), DEC_E_OVERFLOW, 63},
        {"div_underflows", decdiv, one_pair(1, -64), one_pair(1, 2), DEC_E_UNDERFLOW, -64},
        {"sub_underflow_free", decsub, one_pair(2, -64), one_pair(1, -64), 0, -64},
    };
    for (const limit_case &c : cases) {
        SCOPED_TRACE(c.name);
        dec_t r{};
        EXPECT_EQ(c.op(&c.a, &c.b, &r), c.rc);
        EXPECT_EQ(r.dec_exp, c.exp);
        // An out-of-range result keeps its digits; it is not replaced by zero.
        EXPECT_GT(r.dec_ndgts, 0);
    }
}

TEST(DecimalArithLimits, OverflowKeepsDigitsAndSign)
{
    const dec_t a = one_pair(50, 40);
    const dec_t b = one_pair(2, 24, true);   // -2 * 100^23
    dec_t r{};
    ASSERT_EQ(decmul(&a, &b, &r), DEC_E_OVERFLOW);
    EXPECT_EQ(r.dec_pos, DEC_POS_NEG);
    // 50 * 2 is 100, the pairs 01 00, and the trailing zero pair is dropped.
    EXPECT_EQ(digits(r), std::vector<int>{1});
}

// The result may share a record with the left operand, the right one or both, so an operation has
// to finish reading its operands before it overwrites them.
TEST(DecimalArithAlias, ResultMayBeAnOperand)
{
    dec_t a = dec("1.25");
    const dec_t b = dec("-0.75");
    ASSERT_EQ(decadd(&a, &b, &a), 0);
    EXPECT_EQ(str(a), "0.5");
    ASSERT_EQ(decmul(&a, &a, &a), 0);
    EXPECT_EQ(str(a), "0.25");
    dec_t c = dec("3");
    // Here the result replaces the divisor: 0.25 / 3, kept to 16 pairs.
    ASSERT_EQ(decdiv(&a, &c, &c), 0);
    EXPECT_EQ(str(c), "0.08333333333333333333333333333333");
    ASSERT_EQ(decsub(&c, &c, &c), 0);
    EXPECT_EQ(str(c), "0");
    dec_t z = dec("0");
    dec_t x = dec("4");
    // Division by zero still stores a zero result, here over the dividend 4.
    EXPECT_EQ(decdiv(&x, &z, &x), DEC_E_DIVZERO);
    EXPECT_EQ(str(x), "0");
}

// A count above the record's size is read as 16 and a negative one as no digits.
TEST(DecimalArithInput, DigitCountOutsideRecordIsClamped)
{
    dec_t a = dec(full32);
    a.dec_ndgts = 300;   // only 16 digits exist
    const dec_t one = dec("1");
    dec_t r{};
    ASSERT_EQ(decmul(&a, &one, &r), 0);
    EXPECT_EQ(str(r), full32);
    // The exponent is still 16 here, but with no digits the operand counts as zero and the sum is
    // 1.
    a.dec_ndgts = -4;
    ASSERT_EQ(decadd(&a, &one, &r), 0);
    EXPECT_EQ(str(r), "1");
}

// A hand-built record with leading zero digits: 00 05 with exponent 1 is 0.05.
dec_t leading_zero_form(int digit)
{
    dec_t d{};
    d.dec_pos = DEC_POS_POS;
    d.dec_exp = 1;
    d.dec_ndgts = 2;
    d.dec_dgts[0] = 0;
    d.dec_dgts[1] = static_cast<char>(digit);
    return d;
}

// These operands have an exponent one higher than their value calls for, so code that trusts the
// exponent alone would misplace them.
TEST(DecimalArithInput, LeadingZeroDigitsReadAsTheirValue)
{
    const dec_t five_hundredths = leading_zero_form(5);
    const dec_t one_hundredth = leading_zero_form(1);
    const dec_t one = dec("1"), n99 = dec("99"), x = dec("0.06"), y = dec("0.95");
    dec_t r{};
    ASSERT_EQ(decdiv(&one, &five_hundredths, &r), 0);
    EXPECT_EQ(str(r), "20");
    ASSERT_EQ(decdiv(&n99, &one_hundredth, &r), 0);
    EXPECT_EQ(str(r), "9900");
    ASSERT_EQ(decadd(&five_hundredths, &y, &r), 0);
    EXPECT_EQ(str(r), "1");
    ASSERT_EQ(decmul(&five_hundredths, &n99, &r), 0);
    EXPECT_EQ(str(r), "4.95");
    // 0.05 is stored here with exponent 1 and 0.06 with exponent 0; comparing exponents first
    // would call 0.05 the larger.
    EXPECT_EQ(deccmp(&five_hundredths, &x), -1);
    EXPECT_EQ(deccmp(&x, &five_hundredths), 1);
}

struct cmp_case {
    const char *a;
    const char *b;
    int32_t want;
};

// A NULL on either side, or both, gives -2, which is distinct from the "less" result -1. When one
// number's pairs begin the other's, as in 1.23 and 1.2345, the longer has the larger magnitude,
// and the order turns round for negatives.
TEST(DecimalCompare, OrdersValues)
{
    const cmp_case cases[] = {
        {"NULL", "1", -2}, {"1", "NULL", -2}, {"NULL", "NULL", -2},
        {"-1", "1", -1},   {"1", "-1", 1},    {"1.5", "1.50", 0},
        {"0", "0", 0},     {"0", "0.01", -1}, {"0", "-0.01", 1},
        {"100", "99.99", 1}, {"-100", "-99.99", -1}, {"1.23", "1.2345", -1},
        {"-1.23", "-1.2345", 1}, {"12", "12", 0}, {"0.05", "0.005", 1},
    };
    for (const cmp_case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const dec_t a = dec(c.a), b = dec(c.b);
        EXPECT_EQ(deccmp(&a, &b), c.want);
    }
}

TEST(DecimalCompare, TrailingZeroPairsOfRoundedResultCountAsZeros)
{
    // (2/3)*3 is rounded to 16 pairs, 02 followed by fifteen 00 pairs.
    const dec_t two = dec("2"), three = dec("3");
    dec_t r{};
    // The quotient ends in 67, so three times it is 2 plus 1 in the 32nd decimal. That 01 is the
    // 17th pair and is rounded away.
    ASSERT_EQ(decdiv(&two, &three, &r), 0);
    ASSERT_EQ(decmul(&r, &three, &r), 0);
    // Without all 16 pairs stored, the comparisons below would no longer meet trailing zeros.
    ASSERT_EQ(r.dec_ndgts, 16);
    EXPECT_EQ(deccmp(&r, &two), 0);
    EXPECT_EQ(deccmp(&two, &r), 0);
    // This gives 2 plus 1 in the 30th decimal, so it differs from r only in the 16th pair, and a
    // comparison that stopped early would miss it.
    std::string more_text = "2.";
    more_text.append(29, '0');
    more_text.append("1");
    const dec_t more = dec(more_text);
    EXPECT_EQ(deccmp(&r, &more), -1);
}

// The signs differ but both are zero, so a comparison by sign alone would wrongly give -1.
TEST(DecimalCompare, NegativeZeroRecordEqualsZero)
{
    dec_t negzero = dec("0");
    negzero.dec_pos = DEC_POS_NEG;
    const dec_t zero = dec("0");
    EXPECT_EQ(deccmp(&negzero, &zero), 0);
}

// -123.45 takes three pairs, 01 23 45, so index 3 is the first one outside the copy.
TEST(DecimalCopy, CopiesHeaderAndDigitsInUse)
{
    const dec_t src = dec("-123.45");
    dec_t dst;
    std::memset(&dst, 0x5A, sizeof dst);
    deccopy(&src, &dst);
    EXPECT_EQ(dst.dec_exp, src.dec_exp);
    EXPECT_EQ(dst.dec_pos, src.dec_pos);
    EXPECT_EQ(dst.dec_ndgts, 3);
    EXPECT_EQ(digits(dst), digits(src));
    EXPECT_EQ(dst.dec_dgts[3], 0x5A);   // digits beyond the count are not touched
    // Copying a record onto itself must leave it as it was.
    deccopy(&dst, &dst);
    EXPECT_EQ(str(dst), "-123.45");
    const dec_t null = dec("NULL");
    deccopy(&null, &dst);
    EXPECT_EQ(dst.dec_pos, DEC_POS_NULL);
}

} // namespace
