// Sums and differences of zero and a caller's record that is not in normal form: a leading
// zero digit at exponent -64 or an exponent below -64 puts the operand below zero's own
// exponent, which once gave a negative alignment and an undefined shift.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "decimal.h"

namespace {

dec_t record(int16_t exp, int16_t pos, std::vector<char> digits)
{
    dec_t d{};
    d.dec_exp = exp;
    d.dec_pos = pos;
    d.dec_ndgts = static_cast<int16_t>(digits.size());
    if (!digits.empty())
        std::memcpy(d.dec_dgts, digits.data(), digits.size());
    return d;
}

const dec_t zero = record(DEC_EXP_ZERO, DEC_POS_POS, {});

struct caller_case {
    const char *why;
    dec_t operand;
    bool subtract;       // zero - operand (or operand - zero) instead of the sum
    int32_t rc;
    int16_t exp;         // of the result
    int16_t pos;
    std::vector<char> digits;
};

class DecimalCallerForm : public ::testing::TestWithParam<caller_case> {};

void expect_record(const dec_t &r, const caller_case &c, const char *order)
{
    SCOPED_TRACE(std::string(c.why) + ", " + order);
    EXPECT_EQ(r.dec_exp, c.exp);
    EXPECT_EQ(r.dec_ndgts, static_cast<int16_t>(c.digits.size()));
    EXPECT_EQ(std::vector<char>(r.dec_dgts, r.dec_dgts + r.dec_ndgts), c.digits);
}

TEST_P(DecimalCallerForm, ZeroAndTheOperand)
{
    const caller_case &c = GetParam();
    dec_t r{};
    // zero + x (or zero - x): x has the larger magnitude and gives the sign.
    EXPECT_EQ((c.subtract ? decsub : decadd)(&zero, &c.operand, &r), c.rc) << c.why;
    expect_record(r, c, "zero first");
    EXPECT_EQ(r.dec_pos, c.pos) << c.why;
    // x + zero (or x - zero): the operand's own sign.
    EXPECT_EQ((c.subtract ? decsub : decadd)(&c.operand, &zero, &r), c.rc) << c.why;
    expect_record(r, c, "zero second");
    EXPECT_EQ(r.dec_pos, c.operand.dec_pos) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecimalCallerForm,
    ::testing::Values(
        // The reproducers.
        caller_case{"a leading zero pair at exponent -64", record(-64, 1, {0, 5}), false,
                    DEC_E_UNDERFLOW, DEC_EXP_MIN, 1, {5}},
        caller_case{"an exponent below -64", record(-70, 1, {7}), false, DEC_E_UNDERFLOW,
                    DEC_EXP_MIN, 1, {7}},
        caller_case{"an exponent far below -64, subtracted", record(-30000, 1, {7, 8}), true,
                    DEC_E_UNDERFLOW, DEC_EXP_MIN, 0, {7, 8}},
        caller_case{"sixteen digits below -64", record(-65, 0, std::vector<char>(16, 99)), false,
                    DEC_E_UNDERFLOW, DEC_EXP_MIN, 0, std::vector<char>(16, 99)},
        // Neighbours that were right before and stay so.
        caller_case{"a leading zero pair in range", record(1, 1, {0, 5}), false, 0, 0, 1, {5}},
        caller_case{"the smallest normal value", record(-64, 1, {1}), false, 0, -64, 1, {1}},
        caller_case{"zero with a stray exponent", record(12, 1, {}), false, 0, DEC_EXP_ZERO, 1,
                    {}}),
    [](const ::testing::TestParamInfo<caller_case> &info) {
        std::string name;
        for (const char *p = info.param.why; *p != '\0'; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
