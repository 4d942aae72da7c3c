// INT8 values: the stored form, arithmetic and comparison at the edges of the range, and
// the conversions to and from machine numbers, DECIMAL and field text.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dec_test_util.h"
#include "int8.h"

using dectest::dec;
using dectest::str;

namespace {

// Checks INT8 records, which keep a magnitude in two 32-bit words, low word first, beside a
// separate sign word that also marks NULL. That makes the range symmetric, from -(2^63 - 1) to
// 2^63 - 1. Operands are built by hand and results are read straight from the words, so neither
// goes through a conversion under test. In the arithmetic and the conversions to INT8 the result
// starts as 7, so an expected "7" means that a failed call left it alone. Multiplication is also
// compared with a plain 128-bit reference over a grid of magnitudes and sign words.
constexpr int64_t max8 = INT64_MAX;   // 2^63 - 1

// A record by hand, so that these tests do not stand on the conversions they check.
vlm_int8_t i8(int64_t v)
{
    vlm_int8_t r{};
    // Negating after the cast to unsigned avoids signed overflow: -1 becomes 2^64 - 1, and 0 minus
    // that is 1. INT64_MIN would give the magnitude 2^63, outside the range, so callers stay
    // within max8 on both sides.
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    r.data[0] = static_cast<uint32_t>(mag);
    r.data[1] = static_cast<uint32_t>(mag >> 32);
    r.sign = v < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    return r;
}

vlm_int8_t null8()
{
    // The magnitude stays zero, which the bytewise comparison in ProductAsTheSlowForm relies on.
    vlm_int8_t r{};
    r.sign = INT8_SIGN_NULL;
    return r;
}

// "NULL" or the decimal number a record holds.
std::string text(const vlm_int8_t &v)
{
    // Tested first, so magnitude words beside a NULL sign do not show in the text.
    if (v.sign == INT8_SIGN_NULL)
        return "NULL";
    const uint64_t mag = (static_cast<uint64_t>(v.data[1]) << 32) | v.data[0];
    // A zero with a negative sign would print as "-0", so the rows that expect "0" also check that
    // a zero result is not negative.
    return (v.sign < 0 ? "-" : "") + std::to_string(mag);
}

using int8_op = int32_t (*)(const vlm_int8_t *, const vlm_int8_t *, vlm_int8_t *);

struct arith_case {
    const char *why;
    int8_op op;
    vlm_int8_t a, b;
    int32_t rc;
    const char *want;   // unchanged "7" on failure
};

TEST(Int8Arithmetic, EdgesSignsAndOverflow)
{
    // The overflow rows fail in different ways. 2^62 times 2 is 2^63, which fits 64 unsigned bits
    // but not the range. 2^48 times 2^16 is 2^64, whose low 64 bits are zero, so a test of those
    // bits alone would miss it. 0xFFFFFFFF plus 1 must carry into the high word. Division cuts
    // toward zero, so -7 / 2 is -3. NULL divided by zero is NULL, so the NULL test has to come
    // before the divisor test.
    const arith_case cases[] = {
        {"max plus one", vlm_int8add, i8(max8), i8(1), INT8_E_RANGE, "7"},
        {"max minus minus one", vlm_int8sub, i8(max8), i8(-1), INT8_E_RANGE, "7"},
        {"min plus min", vlm_int8add, i8(-max8), i8(-1), INT8_E_RANGE, "7"},
        {"cancel to positive zero", vlm_int8add, i8(-5), i8(5), 0, "0"},
        {"larger magnitude's sign", vlm_int8add, i8(3), i8(-10), 0, "-7"},
        {"sub across zero", vlm_int8sub, i8(3), i8(10), 0, "-7"},
        {"sub of equals", vlm_int8sub, i8(-4), i8(-4), 0, "0"},
        {"max minus max", vlm_int8sub, i8(max8), i8(max8), 0, "0"},
        {"beyond 32 bits", vlm_int8add, i8(0xFFFFFFFF), i8(1), 0, "4294967296"},
        {"neg times neg", vlm_int8mul, i8(-2), i8(-3), 0, "6"},
        {"neg times pos", vlm_int8mul, i8(-2), i8(3), 0, "-6"},
        {"2^62 times 2", vlm_int8mul, i8(int64_t{1} << 62), i8(2), INT8_E_RANGE, "7"},
        {"2^48 times 2^16", vlm_int8mul, i8(int64_t{1} << 48), i8(int64_t{1} << 16), INT8_E_RANGE, "7"},
        {"beyond 64 bits", vlm_int8mul, i8(int64_t{1} << 40), i8(int64_t{1} << 40), INT8_E_RANGE, "7"},
        {"largest product", vlm_int8mul, i8(max8), i8(-1), 0, "-9223372036854775807"},
        {"zero times negative", vlm_int8mul, i8(0), i8(-9), 0, "0"},
        {"-7 / 2", vlm_int8div, i8(-7), i8(2), 0, "-3"},
        {"7 / -2", vlm_int8div, i8(7), i8(-2), 0, "-3"},
        {"-6 / -2", vlm_int8div, i8(-6), i8(-2), 0, "3"},
        {"smaller than divisor", vlm_int8div, i8(-1), i8(2), 0, "0"},
        {"by zero", vlm_int8div, i8(1), i8(0), INT8_E_DIVZERO, "7"},
        {"two-word divisor", vlm_int8div, i8(max8), i8(0x100000001), 0, "2147483647"},
        {"NULL plus", vlm_int8add, null8(), i8(1), 0, "NULL"},
        {"times NULL", vlm_int8mul, i8(1), null8(), 0, "NULL"},
        {"NULL by zero", vlm_int8div, null8(), i8(0), 0, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        vlm_int8_t r = i8(7);
        EXPECT_EQ(c.op(&c.a, &c.b, &r), c.rc);
        EXPECT_EQ(text(r), c.want);
    }
}

TEST(Int8Arithmetic, ResultMayBeAnOperand)
{
    // The result overwrites an operand here, and in the last two calls both operands are the same
    // record, so a routine must have read what it needs before it stores.
    vlm_int8_t a = i8(-7), b = i8(2);
    ASSERT_EQ(vlm_int8div(&a, &b, &a), 0);
    EXPECT_EQ(text(a), "-3");
    ASSERT_EQ(vlm_int8mul(&b, &b, &b), 0);
    EXPECT_EQ(text(b), "4");
    ASSERT_EQ(vlm_int8sub(&b, &b, &b), 0);
    EXPECT_EQ(text(b), "0");
    // The text shows "0" for other non-negative sign words too, so the exact word is compared
    // here.
    EXPECT_EQ(b.sign, INT8_SIGN_POS);
}

// The product as a 128-bit multiplication and each operand's sign word read on its own: the
// form the runtime's one-test multiplication stands in for.
int32_t slow_mul(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r)
{
    // NULL wins before the magnitudes are looked at, so NULL times an otherwise overflowing
    // operand is NULL and no error.
    if (a->sign == INT8_SIGN_NULL || b->sign == INT8_SIGN_NULL) {
        *r = null8();
        return 0;
    }
    const auto mag = [](const vlm_int8_t *v) {
        return (static_cast<uint64_t>(v->data[1]) << 32) | v->data[0];
    };
    // Two 64-bit factors cannot overflow 128 bits, so the range test below sees the true product.
    // A product out of range returns before r is touched.
    const unsigned __int128 prod = static_cast<unsigned __int128>(mag(a)) * mag(b);
    if (prod > static_cast<uint64_t>(max8))
        return INT8_E_RANGE;
    const auto p = static_cast<uint64_t>(prod);
    r->data[0] = static_cast<uint32_t>(p);
    r->data[1] = static_cast<uint32_t>(p >> 32);
    // Negative needs differing signs and a nonzero product, so 0 times -9 is a positive zero.
    // Comparing with < 0 lets a sign word of -3 count as negative and 2 as positive.
    r->sign = ((a->sign < 0) != (b->sign < 0)) && p != 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    return 0;
}

TEST(Int8Arithmetic, ProductAsTheSlowForm)
{
    // Magnitudes at the word edges and the overflow edge, under sign words the runtime does
    // not write itself (records filled by a program): any negative word is negative.
    const uint64_t mags[] = {0, 1, 2, 3, 0xFFFFFFFF, 0x100000000, 0x7FFFFFFF, 3037000499,
                             3037000500, uint64_t{1} << 62, static_cast<uint64_t>(max8)};
    const int16_t signs[] = {INT8_SIGN_POS, INT8_SIGN_NEG, INT8_SIGN_NULL, 2, -3, INT16_MIN,
                             INT16_MAX};
    // 11 magnitudes and 7 sign words on both sides give 5929 products. 3037000499 squared is
    // 9223372030926249001 and still fits; 3037000500 squared is 9223372037000250000 and exceeds
    // 2^63 - 1, so the pair straddles the limit.
    for (uint64_t ma : mags)
        for (uint64_t mb : mags)
            for (int16_t sa : signs)
                for (int16_t sb : signs) {
                    vlm_int8_t a{{static_cast<uint32_t>(ma), static_cast<uint32_t>(ma >> 32)}, sa};
                    vlm_int8_t b{{static_cast<uint32_t>(mb), static_cast<uint32_t>(mb >> 32)}, sb};
                    // Both start from the same record, so on overflow the comparisons below also
                    // prove that the runtime's result was left unchanged.
                    vlm_int8_t want = i8(7), got = i8(7);
                    const int32_t want_rc = slow_mul(&a, &b, &want);
                    ASSERT_EQ(vlm_int8mul(&a, &b, &got), want_rc)
                        << ma << " sign " << sa << " times " << mb << " sign " << sb;
                    // The fields are compared one by one because a whole record may carry padding
                    // after the sign word.
                    EXPECT_EQ(std::memcmp(got.data, want.data, sizeof got.data), 0);
                    EXPECT_EQ(got.sign, want.sign)
                        << ma << " sign " << sa << " times " << mb << " sign " << sb;
                }
}

TEST(Int8Compare, OrderNullAndZeroSigns)
{
    // -2 reports a NULL on either side, apart from the ordering results -1, 0 and 1. Between
    // negatives the larger magnitude is the smaller number. 0x100000000 against 0xFFFFFFFF needs
    // the high words compared first, since the low words alone (0 and 0xFFFFFFFF) would give the
    // opposite order.
    struct cmp_case {
        vlm_int8_t a, b;
        int32_t want;
    } const cases[] = {
        {i8(-1), i8(1), -1},     {i8(1), i8(-1), 1},          {i8(-5), i8(-3), -1},
        {i8(5), i8(3), 1},       {i8(max8), i8(max8), 0},     {i8(0x100000000), i8(0xFFFFFFFF), 1},
        {i8(-0x100000000), i8(-0xFFFFFFFF), -1},              {null8(), i8(0), -2},
        {i8(0), null8(), -2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(vlm_int8cmp(&c.a, &c.b), c.want) << text(c.a) << " vs " << text(c.b);
    vlm_int8_t negzero = i8(0);
    // Arithmetic gives zero a positive sign, so a negative zero has to be made by hand.
    negzero.sign = INT8_SIGN_NEG;
    const vlm_int8_t zero = i8(0);
    EXPECT_EQ(vlm_int8cmp(&negzero, &zero), 0) << "a zero magnitude is one value";
}

TEST(Int8StoredForm, BytesBothWays)
{
    // Ten bytes: the sign word, then the low magnitude word, then the high one, each with its high
    // byte first. So 0x0102030405060708 is stored as 05 06 07 08 before 01 02 03 04. Sign FFFF is
    // negative, 0001 positive, and NULL is ten zero bytes.
    struct stored_case {
        vlm_int8_t v;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {i8(-1), {0xFF, 0xFF, 0, 0, 0, 1, 0, 0, 0, 0}},
        {i8(1), {0x00, 0x01, 0, 0, 0, 1, 0, 0, 0, 0}},
        {i8(max8), {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
        {i8(0x0102030405060708), {0x00, 0x01, 0x05, 0x06, 0x07, 0x08, 0x01, 0x02, 0x03, 0x04}},
        {null8(), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(text(c.v));
        // Zero is a legitimate stored byte, so the buffer starts as 0xEE to expose one that was
        // not written.
        std::vector<uint8_t> out(INT8_STORED_SIZE, 0xEE);
        EXPECT_EQ(stint8(&c.v, reinterpret_cast<char *>(out.data())), 0);
        EXPECT_EQ(out, c.bytes);
        vlm_int8_t back = i8(7);
        EXPECT_EQ(ldint8(reinterpret_cast<const char *>(out.data()), &back), 0);
        EXPECT_EQ(text(back), text(c.v));
    }
}

TEST(Int8StoredForm, RefusesFormsWithoutAValue)
{
    const std::vector<uint8_t> bad[] = {
        {0x00, 0x01, 0, 0, 0, 0, 0x80, 0, 0, 0},   // magnitude 2^63
        {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        {0x00, 0x02, 0, 0, 0, 1, 0, 0, 0, 0},      // sign word 2
        {0x80, 0x00, 0, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const auto &b : bad) {
        vlm_int8_t v = i8(7);
        EXPECT_EQ(ldint8(reinterpret_cast<const char *>(b.data()), &v), INT8_E_RANGE);
        // Unlike failed arithmetic, which leaves its result alone, a refused load sets the record
        // to NULL.
        EXPECT_EQ(text(v), "NULL");
    }
    // A NULL with stray magnitude bytes is NULL with a zero magnitude.
    const std::vector<uint8_t> stray = {0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    vlm_int8_t v = i8(7);
    EXPECT_EQ(ldint8(reinterpret_cast<const char *>(stray.data()), &v), 0);
    EXPECT_EQ(v.sign, INT8_SIGN_NULL);
    // The text helper stops at the NULL sign, so stray magnitude words would go unnoticed without
    // this check.
    EXPECT_EQ(v.data[0] | v.data[1], 0u);
}

TEST(Int8Integers, LongAndSmallInt)
{
    vlm_int8_t v{};
    // INT32_MIN is the long's NULL and becomes an INT8 NULL; the number one above it is an
    // ordinary value.
    EXPECT_EQ(vlm_int8cvlong(INT32_MIN, &v), 0);
    EXPECT_EQ(text(v), "NULL");
    EXPECT_EQ(vlm_int8cvlong(-2147483647, &v), 0);
    EXPECT_EQ(text(v), "-2147483647");
    EXPECT_EQ(vlm_int8cvint(-32768, &v), 0);
    EXPECT_EQ(text(v), "NULL");
    // The argument is wider than a SMALLINT: -32768 means NULL, yet 70000 is taken whole rather
    // than cut to 16 bits.
    EXPECT_EQ(vlm_int8cvint(70000, &v), 0);
    EXPECT_EQ(text(v), "70000");

    // A number equal to the target's NULL form is refused, because storing it would read back as
    // NULL: -2147483648 for a long, -32768 for a SMALLINT. 0x100000001 has the low word 1, so a
    // conversion that ignored the high word would return 1.
    struct to_case {
        const char *why;
        vlm_int8_t v;
        int32_t rc_long, want_long, rc_int, want_int;
    } const cases[] = {
        {"long max", i8(2147483647), 0, 2147483647, INT8_E_SMALLINT, 0},
        {"the long NULL's number", i8(-2147483648LL), INT8_E_RANGE, 0, INT8_E_SMALLINT, 0},
        {"beyond 32 bits", i8(0x100000001), INT8_E_RANGE, 0, INT8_E_SMALLINT, 0},
        {"2-byte max", i8(32767), 0, 32767, 0, 32767},
        {"the 2-byte NULL's number", i8(-32768), 0, -32768, INT8_E_SMALLINT, 0},
        {"negative", i8(-32767), 0, -32767, 0, -32767},
        {"NULL", null8(), 0, INT32_MIN, 0, -32768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        int32_t l = 99, l4 = 99, i = 99;
        int16_t s = 99;
        EXPECT_EQ(vlm_int8tolong(&c.v, &l), c.rc_long);
        // On failure the target keeps its 99; want_long and want_int are then not consulted.
        EXPECT_EQ(l, c.rc_long == 0 ? c.want_long : 99);
        EXPECT_EQ(vlm_int8toint4(&c.v, &l4), c.rc_long);
        // The 4-byte form must agree with the long form both in the number and in leaving the
        // target alone on failure.
        EXPECT_EQ(l4, l);
        EXPECT_EQ(vlm_int8toint(&c.v, &i), c.rc_int);
        EXPECT_EQ(i, c.rc_int == 0 ? c.want_int : 99);
        EXPECT_EQ(vlm_int8toint2(&c.v, &s), c.rc_int);
        EXPECT_EQ(s, c.rc_int == 0 ? c.want_int : 99);
    }
}

TEST(Int8Floating, FromDoubles)
{
    // 9223372036854774784 is 2^63 - 1024, the largest double below the limit; 2^63 - 1 itself has
    // no double and would round up to 2^63. The double NULL has all 64 bits set and is also a NaN
    // by its bits, so it must be recognised before NaN is refused.
    struct dbl_case {
        const char *why;
        double in;
        int32_t rc;
        const char *want;
    } const cases[] = {
        {"truncates", 12.9, 0, "12"},
        {"toward zero", -12.9, 0, "-12"},
        {"below one", -0.5, 0, "0"},
        {"large and integral: exact", 4611686018427387904.0, 0, "4611686018427387904"},
        {"between 2^31 and 2^52: truncates", 3000000000.75, 0, "3000000000"},
        {"largest double below 2^63", 9223372036854774784.0, 0, "9223372036854774784"},
        {"2^63", 9223372036854775808.0, INT8_E_RANGE, "7"},
        {"-2^63", -9223372036854775808.0, INT8_E_RANGE, "7"},
        {"infinity", std::numeric_limits<double>::infinity(), INT8_E_NAN_INF, "7"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), INT8_E_NAN_INF, "7"},
        {"double NULL", std::bit_cast<double>(~uint64_t{0}), 0, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        vlm_int8_t v = i8(7);
        EXPECT_EQ(vlm_int8cvdbl(c.in, &v), c.rc);
        EXPECT_EQ(text(v), c.want);
        // vlm_int8cvflt takes a double as well and must give the same results on these rows, the
        // double NULL included.
        v = i8(7);
        EXPECT_EQ(vlm_int8cvflt(c.in, &v), c.rc);
        EXPECT_EQ(text(v), c.want);
    }
    // The float NULL as it arrives once widened to a double.
    const double widened = static_cast<double>(std::bit_cast<float>(~uint32_t{0}));
    // Widening fills the 29 new low fraction bits with zeros, so the float NULL is a NaN that no
    // longer has all bits set. The float conversion has to know this second pattern, and the
    // double conversion must refuse it.
    vlm_int8_t v = i8(7);
    EXPECT_EQ(vlm_int8cvflt(widened, &v), 0);
    EXPECT_EQ(text(v), "NULL");
    EXPECT_EQ(vlm_int8cvdbl(widened, &v), INT8_E_NAN_INF) << "a double NaN is no double NULL";
}

TEST(Int8Floating, ToDoublesAndFloats)
{
    // -9007199254740993 is -(2^53 + 1), which a double cannot hold; it rounds to
    // -9007199254740992, as the compiler's own cast does.
    const int64_t values[] = {0, 1, -1, 2147483647, 2147483648LL, -9007199254740993LL, max8, -max8};
    for (int64_t x : values) {
        SCOPED_TRACE(x);
        const vlm_int8_t v = i8(x);
        double d = 0;
        EXPECT_EQ(vlm_int8todbl(&v, &d), 0);
        EXPECT_EQ(d, static_cast<double>(x));
        float f = 0;
        EXPECT_EQ(vlm_int8toflt(&v, &f), 0);
        // The expected float goes through double first, because rounding twice may differ from
        // rounding the integer straight to a float.
        EXPECT_EQ(f, static_cast<float>(static_cast<double>(x)));
    }
    const vlm_int8_t n = null8();
    double d = 0;
    EXPECT_EQ(vlm_int8todbl(&n, &d), 0);
    // The NULL is a NaN and unequal even to itself, so its bits are compared.
    EXPECT_EQ(std::bit_cast<uint64_t>(d), ~uint64_t{0});
    float f = 0;
    EXPECT_EQ(vlm_int8toflt(&n, &f), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(f), ~uint32_t{0});
}

TEST(Int8Decimal, BothWays)
{
    // The fraction is dropped before the range is judged: 9223372036854775807.99 still fits, while
    // 9223372036854775808 does not.
    struct dec_case {
        const char *why;
        const char *in;
        int32_t rc;
        const char *want;
    } const cases[] = {
        {"fraction cut", "12.9", 0, "12"},
        {"negative fraction cut", "-12.9", 0, "-12"},
        {"below one", "-0.999", 0, "0"},
        {"max", "9223372036854775807", 0, "9223372036854775807"},
        {"max with a fraction", "9223372036854775807.99", 0, "9223372036854775807"},
        {"2^63", "9223372036854775808", INT8_E_RANGE, "7"},
        {"-(2^63 - 1)", "-9223372036854775807", 0, "-9223372036854775807"},
        {"beyond 64 bits", "18446744073709551616", INT8_E_RANGE, "7"},
        {"far beyond", "1e40", INT8_E_RANGE, "7"},
        {"zero", "0", 0, "0"},
        {"NULL", "NULL", 0, "NULL"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const dec_t d = dec(c.in);
        const dec_t before = d;
        vlm_int8_t v = i8(7);
        EXPECT_EQ(vlm_int8cvdec(&d, &v), c.rc);
        EXPECT_EQ(text(v), c.want);
        EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0) << "the caller's record is not changed";
    }
    const int64_t values[] = {0, -1, 100, -123456789012345678LL, max8, -max8};
    for (int64_t x : values) {
        const vlm_int8_t v = i8(x);
        dec_t d = dec("5");
        EXPECT_EQ(vlm_int8todec(&v, &d), 0);
        // The DECIMAL's text must equal the record's own, which checks sign and digits at both
        // ends of the range.
        EXPECT_EQ(str(d), text(v));
    }
    const vlm_int8_t n = null8();
    dec_t d = dec("5");
    EXPECT_EQ(vlm_int8todec(&n, &d), 0);
    EXPECT_EQ(d.dec_pos, DEC_POS_NULL);
}

TEST(Int8Text, FieldOfGivenWidth)
{
    // The sign takes a column, so -1234 needs five and fails in four, while 1234 fits exactly. A
    // number too wide still fills the field, with stars, beside the error; NULL gives blanks and
    // no error.
    struct asc_case {
        const char *why;
        vlm_int8_t v;
        int32_t len;
        int32_t rc;
        const char *want;
    } const cases[] = {
        {"blank-filled", i8(-5), 4, 0, "-5  "},
        {"too long: stars", i8(12345), 4, INT8_E_WIDTH, "****"},
        {"exact width", i8(1234), 4, 0, "1234"},
        {"sign counts", i8(-1234), 4, INT8_E_WIDTH, "****"},
        {"zero", i8(0), 3, 0, "0  "},
        {"max", i8(max8), 19, 0, "9223372036854775807"},
        {"NULL: blanks", null8(), 3, 0, "   "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // One byte longer than the field, so the last '#' shows whether the call wrote past its
        // width.
        std::string buf(static_cast<size_t>(c.len) + 1, '#');
        EXPECT_EQ(vlm_int8toasc(&c.v, buf.data(), c.len), c.rc);
        EXPECT_EQ(buf.substr(0, static_cast<size_t>(c.len)), c.want);
        EXPECT_EQ(buf.back(), '#') << "no terminator, nothing past the field";
    }
}

} // namespace
