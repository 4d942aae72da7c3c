// DECIMAL rounding and truncation to decimal places, and the precision word.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "decimal.h"
#include "dec_test_util.h"

using dectest::dec;
using dectest::digits;
using dectest::str;

namespace {

// Feeds decimal text through dec(), changes the value in place with decround or dectrunc, and
// compares the text that str() gives back. Places count digits after the point, and negative
// places count to the left of it, so an odd count splits a base-100 pair. A helper builds a 2 that
// still carries zero pairs, a form plain text does not give, and all three functions are tried on
// it.
struct places_case {
    const char *value;
    int32_t places;
    const char *want;
};

// A value rounded to 16 pairs that keeps its trailing zero pairs: (2/3)*3.
dec_t two_with_zero_pairs()
{
    // 2/3 does not end, so multiplying it back by 3 needs 17 pairs. Rounding to 16 leaves the pair
    // 2 followed by 15 pairs of 00, which are still counted.
    const dec_t two = dec("2"), three = dec("3");
    dec_t r{};
    decdiv(&two, &three, &r);
    decmul(&r, &three, &r);
    return r;
}

TEST(DecimalRound, RoundsHalfAwayFromZero)
{
    // Only the first dropped digit decides: 1249.99 to -2 looks at the 4 and gives 1200, with no
    // rounding of the tail first. A carry may lengthen the number, as when 32 nines become 1 with
    // 32 zeros. The INT32 limits check that extreme places do not overflow the arithmetic.
    const places_case cases[] = {
        {"2.345", 2, "2.35"},     {"-2.345", 2, "-2.35"},  {"2.344", 2, "2.34"},
        {"1234", -2, "1200"},     {"1250", -2, "1300"},    {"-1250", -2, "-1300"},
        {"1249.99", -2, "1200"},  {"1234.5", -1, "1230"},  {"15", -1, "20"},
        {"-15", -1, "-20"},       {"0.5", 0, "1"},         {"-0.5", 0, "-1"},
        {"0.49", 0, "0"},         {"1.25", 1, "1.3"},      {"1.24", 1, "1.2"},
        {"0.05", 1, "0.1"},       {"99.95", 1, "100"},     {"9999", -4, "10000"},
        {"4999", -4, "0"},        {"5000", -4, "10000"},   {"12", 5, "12"},
        {"0.0005", 3, "0.001"},   {"0.00049", 3, "0"},     {"0", 2, "0"},
        {"NULL", 2, "NULL"},      {"123.456", INT32_MAX, "123.456"},
        {"123.456", INT32_MIN, "0"},
        {"0.99999999999999999999999999999999", 31, "1"},
        {"99999999999999999999999999999999", -1, "100000000000000000000000000000000"},
    };
    for (const places_case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places));
        dec_t d = dec(c.value);
        decround(&d, c.places);
        EXPECT_EQ(str(d), c.want);
    }
}

TEST(DecimalRound, ValueWithTrailingZeroPairsIsAlreadyRounded)
{
    dec_t d = two_with_zero_pairs();
    // Makes sure the helper still yields the long form; otherwise the test would pass without
    // trying it.
    ASSERT_EQ(d.dec_ndgts, 16);
    decround(&d, 0);
    EXPECT_EQ(str(d), "2");
}

TEST(DecimalTrunc, DropsDigitsBeyondThePlace)
{
    const places_case cases[] = {
        {"1.239", 2, "1.23"},   {"1.239", 0, "1"},      {"0.001", 2, "0"},
        {"-1.239", 2, "-1.23"}, {"-1.239", 1, "-1.2"},  {"1234", -2, "1200"},
        {"1299", -3, "1000"},   {"1299", -1, "1290"},   {"0.999", 0, "0"},
        {"0.999", 2, "0.99"},   {"12.5", 5, "12.5"},    {"0", 1, "0"},
        {"NULL", 1, "NULL"},    {"7.7", INT32_MAX, "7.7"}, {"7.7", INT32_MIN, "0"},
        {"0.10", 1, "0.1"},     {"0.19", 1, "0.1"},     {"0.09", 1, "0"},
    };
    for (const places_case &c : cases) {
        SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.places));
        dec_t d = dec(c.value);
        dectrunc(&d, c.places);
        EXPECT_EQ(str(d), c.want);
        if (d.dec_pos != DEC_POS_NULL && d.dec_ndgts == 0) {
            // A value cut to nothing must take the one form of zero, not keep its old exponent.
            EXPECT_EQ(d.dec_exp, DEC_EXP_ZERO);
            EXPECT_EQ(d.dec_pos, DEC_POS_POS);
        }
    }
}

TEST(DecimalTrunc, OneFractionalDigitKeepsItsPair)
{
    dec_t d = dec("1.20");
    dectrunc(&d, 1);
    EXPECT_EQ(d.dec_exp, 1);
    // The place kept is the tens half of the second pair, so 20 stays as it is and is not
    // shortened to 2.
    EXPECT_EQ(digits(d), (std::vector<int>{1, 20}));
}

TEST(DecimalTrunc, TruncationAfterTrailingZeroPairs)
{
    dec_t d = two_with_zero_pairs();
    dectrunc(&d, 3);
    EXPECT_EQ(str(d), "2");
    const dec_t two = dec("2");
    EXPECT_EQ(deccmp(&d, &two), 0);
}

struct prec_case {
    const char *value;
    int32_t prec;
    int32_t scale;
};

TEST(DecimalPrec, PrecisionWordOfValue)
{
    // Zeros after the point count as digits: 0.001 has precision 3 and scale 3. So do pairs
    // implied by the exponent: 100 stores one pair but has precision 3. The padding in a last pair
    // does not: -12.5 is stored as 12 50 and has scale 1.
    const prec_case cases[] = {
        {"123.45", 5, 2}, {"0", 0, 0},      {"NULL", 0, 0},     {"100", 3, 0},
        {"0.001", 3, 3},  {"5", 1, 0},      {"50", 2, 0},       {"-12.5", 3, 1},
        {"0.33333333333333333333333333333333", 32, 32},
        {"3.333333333333333333333333333333", 31, 30},
        {"12345678901234567890123456789012", 32, 0},
        {"1e40", 41, 0},
    };
    for (const prec_case &c : cases) {
        SCOPED_TRACE(c.value);
        const dec_t d = dec(c.value);
        const int32_t w = decprec(&d);
        EXPECT_EQ(w, DEC_PREC_WORD(c.prec, c.scale));
        EXPECT_EQ(DEC_PREC_DIGITS(w), c.prec);
        EXPECT_EQ(DEC_PREC_SCALE(w), c.scale);
    }
}

TEST(DecimalPrec, TrailingZeroPairsAddNoPlaces)
{
    const dec_t d = two_with_zero_pairs();
    // Counting the stored pairs would give a scale of 30.
    EXPECT_EQ(decprec(&d), DEC_PREC_WORD(1, 0));
}

} // namespace
