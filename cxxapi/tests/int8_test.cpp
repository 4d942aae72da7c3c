// ITInt8 over the runtime's INT8 routines: construction, arithmetic, NULL's comparisons,
// conversions and text, the stream operators, and the values that stand for the routines'
// errors (overflow and division by zero NULL, int out of range its NULL marker, float an
// infinity).
#include "cxx_fixture.h"

#include "it/itint8.h"

#include <climits>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace {

// Goes through the conversion to ITString; t keeps the characters alive until they are copied. A
// NULL value gives an empty text.
std::string text(const ITInt8 &v)
{
    const ITString t = v;
    return t.Data();
}

// The smallest value that needs the upper 32-bit word: the low word is 0 and the high word 1.
constexpr long long two_32 = 4294967296LL;
// 9223372036854775807, the largest value that is not NULL; its negative is the smallest, as the
// most negative 64-bit number reads as NULL.
constexpr long long int8_max = std::numeric_limits<long long>::max();

} // namespace

// Each way of constructing a value is compared by NULL state, 64-bit value and text. The minimum
// of int, of a 32-bit long or of 64 bits makes a NULL, as do unreadable text and numbers out of
// range. Fractions are cut towards zero: 2.9 gives 2 and -7.5 gives -7.
TEST(Int8, ValuesAndTheirText)
{
    const struct {
        const char *what;
        ITInt8 value;
        int is_null;
        // A NULL converts to the minimum of long long.
        long long as_64;
        const char *as_text;
    } cases[] = {
        {"default", ITInt8(), 0, 0, "0"},
        {"int 0", ITInt8(0), 0, 0, "0"},
        {"INT_MIN", ITInt8(INT_MIN), 1, std::numeric_limits<long long>::min(), ""},
        {"long INT32_MIN", ITInt8(static_cast<long>(INT32_MIN)), 1, std::numeric_limits<long long>::min(), ""},
        {"2^32", ITInt8(two_32), 0, two_32, "4294967296"},
        {"-5", ITInt8(-5), 0, -5, "-5"},
        {"long 2^40", ITInt8(static_cast<long>(1L << 40)), 0, 1LL << 40, "1099511627776"},
        {"long -2^40", ITInt8(-(1L << 40)), 0, -(1LL << 40), "-1099511627776"},
        {"text 123", ITInt8(ITString("123")), 0, 123, "123"},
        {"text -9223372036854775807", ITInt8(ITString("-9223372036854775807")), 0, -int8_max,
         "-9223372036854775807"},
        {"null text", ITInt8(ITString()), 1, std::numeric_limits<long long>::min(), ""},
        {"no number", ITInt8(ITString("abc")), 1, std::numeric_limits<long long>::min(), ""},
        {"beyond the range", ITInt8(ITString("9223372036854775808")), 1, std::numeric_limits<long long>::min(), ""},
        {"most negative 64-bit", ITInt8(std::numeric_limits<long long>::min()), 1,
         std::numeric_limits<long long>::min(), ""},
        {"double 2.9", ITInt8(2.9), 0, 2, "2"},
        {"float -7.5", ITInt8(-7.5f), 0, -7, "-7"},
        {"double 1e300", ITInt8(1e300), 1, std::numeric_limits<long long>::min(), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.IsNull(), c.is_null);
        EXPECT_EQ(static_cast<long long>(c.value), c.as_64);
        EXPECT_EQ(text(c.value), c.as_text);
    }
    // The record comes back as it went in.
    const vlm_int8_t rec = ITInt8(two_32);
    // data[0] is the low word and data[1] the high one: 1 * 2^32 + 0, with sign 1 for a positive
    // value.
    EXPECT_EQ(rec.data[0], 0u);
    EXPECT_EQ(rec.data[1], 1u);
    EXPECT_EQ(rec.sign, 1);
    EXPECT_EQ(static_cast<long long>(ITInt8(rec)), two_32);
}

// One variable runs through a chain of operators, so each expected number builds on the line
// before.
TEST(Int8, ArithmeticAndComparisons)
{
    ITInt8 v(ITString("123"));
    v += ITInt8(1);
    EXPECT_EQ(static_cast<long long>(v), 124);
    -v; // in place
    // Unary minus changes its operand, so v itself has gone from 124 to -124.
    EXPECT_EQ(static_cast<long long>(v), -124);
    // The postfix form returns the old value and leaves -123 behind; the prefix decrement below
    // returns the new one.
    EXPECT_EQ(static_cast<long long>(v++), -124);
    EXPECT_EQ(static_cast<long long>(v), -123);
    EXPECT_EQ(static_cast<long long>(--v), -124);
    // Both operands are the same object, so the result must not overwrite an input still in use:
    // -124 * -124 = 15376.
    v *= v; // with itself
    EXPECT_EQ(static_cast<long long>(v), 15376);
    v /= ITInt8(7);
    // 15376 / 7 is 2196.57, and the fraction is dropped.
    EXPECT_EQ(static_cast<long long>(v), 2196);
    v -= v;
    EXPECT_EQ(static_cast<long long>(v), 0);
    // 7 - 20 + 0: the usual precedence holds, and 1 / 2 gives 0.
    EXPECT_EQ(static_cast<long long>(ITInt8(7) - ITInt8(10) * ITInt8(2) + ITInt8(1) / ITInt8(2)), -13);

    // Errors of the routines give NULL.
    const ITInt8 big(int8_max);
    EXPECT_EQ((big + ITInt8(1)).IsNull(), 1);
    EXPECT_EQ((big * ITInt8(2)).IsNull(), 1);
    EXPECT_EQ((ITInt8(5) / ITInt8(0)).IsNull(), 1);
    ITInt8 grown = big;
    EXPECT_EQ((++grown).IsNull(), 1);
    ITInt8 divided(5);
    // A default value is 0, so this is a division by zero.
    divided /= ITInt8();
    EXPECT_EQ(divided.IsNull(), 1);
    // The negative of the largest value still fits when its sign is turned; starting from the
    // minimum would mean starting from NULL.
    ITInt8 negated(-int8_max);
    EXPECT_EQ(static_cast<long long>(-negated), int8_max);

    // In comparisons NULL sorts below a number, yet it equals nothing, not even another NULL.
    const ITInt8 null(INT_MIN);
    const ITInt8 five(5);
    const struct {
        const char *what;
        int got, want;
    } cmp[] = {
        {"NULL < 5", null < five, 1},     {"NULL == 5", null == five, 0}, {"NULL != 5", null != five, 1},
        {"NULL <= 5", null <= five, 1},   {"NULL > 5", null > five, 0},   {"NULL >= 5", null >= five, 0},
        {"NULL == NULL", null == null, 0}, {"5 == 5", five == ITInt8(5), 1}, {"-5 < 5", ITInt8(-5) < five, 1},
        {"5 >= 5", five >= ITInt8(5), 1},  {"2^32 > 5", ITInt8(two_32) > five, 1},
    };
    for (const auto &c : cmp)
        EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(Int8, ConversionsOutOfRange)
{
    EXPECT_EQ(static_cast<int>(ITInt8(-5)), -5);
    // Does not fit an int, so the result is INT_MIN, the same marker that a NULL gives.
    EXPECT_EQ(static_cast<int>(ITInt8(two_32)), INT_MIN);
    EXPECT_EQ(static_cast<int>(ITInt8(INT_MIN)), INT_MIN);
    EXPECT_EQ(static_cast<long>(ITInt8(static_cast<long>(1L << 40))), 1L << 40);
    // A NULL becomes the 32-bit minimum even where long has 64 bits, as the shift by 40 above
    // requires.
    EXPECT_EQ(static_cast<long>(ITInt8(INT_MIN)), static_cast<long>(INT32_MIN));
    EXPECT_EQ(static_cast<double>(ITInt8(two_32)), 4294967296.0);
    EXPECT_EQ(static_cast<float>(ITInt8(-5)), -5.0f);
    EXPECT_EQ(static_cast<float>(ITInt8(int8_max)), static_cast<float>(int8_max)); // within float's range
}

TEST(Int8, StreamOperators)
{
    // Leading blanks are skipped and the blank after 42 ends the first number.
    std::istringstream in("  42 7");
    ITInt8 a;
    ITInt8 b;
    in >> a >> b;
    EXPECT_EQ(static_cast<long long>(a), 42);
    EXPECT_EQ(static_cast<long long>(b), 7);
    std::ostringstream out;
    // The NULL in the middle writes nothing, hence the two adjacent commas.
    out << ITInt8(-5) << "," << ITInt8(INT_MIN) << "," << ITInt8(two_32);
    EXPECT_EQ(out.str(), "-5,,4294967296");
    // A word that is no number gives NULL.
    std::istringstream words("xyz");
    // Starts at 3, so the NULL must come from the failed read.
    ITInt8 c(3);
    words >> c;
    EXPECT_EQ(c.IsNull(), 1);
}
