// DECIMAL values from and to 2-byte and 4-byte integers, floats and doubles, with their
// NULL forms and the per-thread VLM_USE_PREC_16 switch.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>

#include "core/tcb.h"
#include "dec_test_util.h"
#include "env_guard.h"
#include "decimal.h"

using dectest::dec;
using dectest::digits;
using dectest::str;

namespace {

// Drives the numeric conversions from tables of cases: dec() builds a dec_t from text, the
// conversion runs, and str() or the raw fields show the result. A value is held as base-100 digit
// pairs with a power-of-100 exponent, so some tests look at dec_exp and digits() where text alone
// would hide the layout. Integer tests need no runtime, while the floating ones attach it in SetUp
// and detach it in TearDown. The precision setting is remembered by the thread that first
// converts, so its tests start a new thread after the environment is changed.
constexpr uint64_t double_null = ~uint64_t{0};
constexpr uint32_t float_null = ~uint32_t{0};

// Widening does not give double_null: the 23 set fraction bits move to the top and 29 zero bits
// follow, 0xFFFFFFFFE0000000. A float NULL passed through a double parameter therefore has a bit
// pattern of its own that deccvflt must also recognise.
double widened_float_null() { return static_cast<double>(std::bit_cast<float>(float_null)); }

struct from_int_case {
    const char *why;
    int32_t (*fn)(int32_t, dec_t *);
    int32_t in;
    const char *want;
};

TEST(DecimalFromIntegers, ValuesAndNullForms)
{
    // INT32_MIN stands for NULL in both functions, and -32768 only in deccvint. Since deccvint
    // takes an int32_t, 40000 is kept whole and not cut to two bytes. 1000000 is the pairs 1, 00,
    // 00, 00, of which only the first needs storing.
    const from_int_case cases[] = {
        {"long max: five pairs", deccvlong, 2147483647, "2147483647"},
        {"long NULL", deccvlong, INT32_MIN, "NULL"},
        {"long below max", deccvlong, -2147483647, "-2147483647"},
        {"zero", deccvlong, 0, "0"},
        {"trailing zero pairs dropped", deccvlong, 1000000, "1000000"},
        {"2-byte NULL", deccvint, -32768, "NULL"},
        {"an int beyond 2 bytes converts", deccvint, 40000, "40000"},
        {"long NULL through deccvint", deccvint, INT32_MIN, "NULL"},
        {"negative", deccvint, -7, "-7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        // The result starts with another value, so a conversion that left old digits or an old
        // sign behind would show up.
        dec_t d = dec("123.4");
        EXPECT_EQ(c.fn(c.in, &d), 0);
        EXPECT_EQ(str(d), c.want);
    }
    dec_t d{};
    ASSERT_EQ(deccvlong(2147483647, &d), 0);
    // 2147483647 splits from the right into 21 47 48 36 47, five pairs before the point, hence
    // exponent 5. Zero has a reserved exponent and a positive sign.
    EXPECT_EQ(d.dec_exp, 5);
    EXPECT_EQ(digits(d), (std::vector<int>{21, 47, 48, 36, 47}));
    ASSERT_EQ(deccvlong(0, &d), 0);
    EXPECT_EQ(d.dec_exp, DEC_EXP_ZERO);
    EXPECT_EQ(d.dec_pos, DEC_POS_POS);
}

struct to_int_case {
    const char *why;
    const char *in;
    int32_t rc;
    int32_t want;   // the output when rc is 0
};

TEST(DecimalToIntegers, LongEdgesAndTruncation)
{
    // The range check comes before the fraction is dropped: 2147483647.5 overflows although its
    // whole part fits. -2147483648 is refused because writing it would read as NULL. 1e8 stores
    // one pair with exponent 5, so the four pairs not stored must count as 00; 1e10 needs exponent
    // 6, beyond what ten digits can have.
    const to_int_case cases[] = {
        {"max", "2147483647", 0, 2147483647},
        {"fraction above max", "2147483647.5", DEC_E_OVERFLOW, 0},
        {"max + 1", "2147483648", DEC_E_OVERFLOW, 0},
        {"min without the NULL", "-2147483647", 0, -2147483647},
        {"the NULL's number", "-2147483648", DEC_E_OVERFLOW, 0},
        {"fraction below min", "-2147483647.5", DEC_E_OVERFLOW, 0},
        {"exponent 6", "1e10", DEC_E_OVERFLOW, 0},
        {"below one", "0.99", 0, 0},
        {"negative fraction toward zero", "-1.5", 0, -1},
        {"zero", "0", 0, 0},
        {"missing pairs count zero", "1e8", 0, 100000000},
        {"NULL", "NULL", 0, INT32_MIN},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const dec_t d = dec(c.in);
        // A marker no case expects, so a failing call that still writes its output is caught.
        int32_t out = 12345;
        EXPECT_EQ(dectolong(&d, &out), c.rc);
        EXPECT_EQ(out, c.rc == 0 ? c.want : 12345) << "output written on failure";
    }
}

TEST(DecimalToIntegers, SmallIntEdges)
{
    // At this narrower edge the fraction is dropped first: -32767.9 gives -32767, unlike the same
    // case at the edge of a long. 1e20 must be reported as an overflow too, not wrapped into
    // range. NULL comes out as -32768 in the full int32_t.
    const to_int_case cases[] = {
        {"max", "32767", 0, 32767},
        {"the NULL's number is a value, not NULL", "-32768", DEC_E_OVERFLOW, 0},
        {"min", "-32767.9", 0, -32767},
        {"beyond a long", "1e20", DEC_E_OVERFLOW, 0},
        {"NULL", "NULL", 0, -32768},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        const dec_t d = dec(c.in);
        int32_t out = 12345;
        EXPECT_EQ(dectoint(&d, &out), c.rc);
        EXPECT_EQ(out, c.rc == 0 ? c.want : 12345);
    }
}

// The floating conversions read a per-thread setting, so the runtime is attached.
class DecimalFromFloating : public ::testing::Test {
protected:
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
    void TearDown() override { clientrt_dll_main(RT_PROCESS_DETACH); }
};

struct from_double_case {
    const char *why;
    double in;
    const char *want;
    int32_t rc;
};

TEST_F(DecimalFromFloating, DoublesToSeventeenDigits)
{
    // 17 significant digits are enough to tell any two doubles apart, which is why 0.1 shows its
    // trailing 1. The last two rows are valid doubles outside the DECIMAL range: 1e-300 would need
    // a base-100 exponent of -149, and the largest double one of 155.
    const from_double_case cases[] = {
        {"0.1 shows its binary error", 0.1, "0.10000000000000001", 0},
        {"exact", 123.45, "123.45", 0},
        {"negative", -2.5, "-2.5", 0},
        {"odd point position", 1234.0, "1234", 0},
        {"small", 1e-100, "1e-100", 0},
        {"rounded to 17 digits", 1.0 / 3.0, "0.33333333333333331", 0},
        {"double max overflows the exponent", std::numeric_limits<double>::max(),
         "1.7976931348623157e308", DEC_E_OVERFLOW},
        {"below the exponent range", 1e-300, "1e-300", DEC_E_UNDERFLOW},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        dec_t d{};
        EXPECT_EQ(deccvdbl(c.in, &d), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(str(d), str(dec(c.want)));
        }
    }
    dec_t d{};
    ASSERT_EQ(deccvdbl(0.1, &d), 0);
    EXPECT_EQ(d.dec_exp, 0);
    // The 17 digits 10000000000000001 fill eight pairs and half of a ninth, which is stored as 10.
    // The first pair lies just after the point, so the exponent is 0.
    EXPECT_EQ(d.dec_ndgts, 9);
}

TEST_F(DecimalFromFloating, FloatsToNineDigits)
{
    dec_t d{};
    // 0.1f is really 0.10000000149..., which nine digits show as 0.100000001. 16777216 has eight
    // digits and comes through exactly.
    ASSERT_EQ(deccvflt(0.1f, &d), 0);
    EXPECT_EQ(str(d), "0.100000001");
    ASSERT_EQ(deccvflt(16777216.0f, &d), 0);
    EXPECT_EQ(str(d), "16777216");
}

TEST_F(DecimalFromFloating, NullNanAndInfinity)
{
    // Both NULL patterns are NaNs by their bits, so they have to be told apart from other NaNs
    // before those are refused with DEC_E_NAN_INF.
    const double dnull = std::bit_cast<double>(double_null);
    dec_t d = dec("5");
    EXPECT_EQ(deccvdbl(dnull, &d), 0);
    EXPECT_EQ(d.dec_pos, DEC_POS_NULL);
    d = dec("5");
    EXPECT_EQ(deccvflt(dnull, &d), 0);
    EXPECT_EQ(d.dec_pos, DEC_POS_NULL);
    d = dec("5");
    EXPECT_EQ(deccvflt(widened_float_null(), &d), 0) << "a float NULL passed as a double";
    EXPECT_EQ(d.dec_pos, DEC_POS_NULL);

    const double bad[] = {std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()};
    for (double v : bad) {
        d = dec("5");
        EXPECT_EQ(deccvdbl(v, &d), DEC_E_NAN_INF);
        EXPECT_EQ(str(d), "5") << "result unchanged";
        EXPECT_EQ(deccvflt(v, &d), DEC_E_NAN_INF);
    }
    EXPECT_EQ(deccvdbl(-0.0, &d), 0);
    EXPECT_EQ(d.dec_pos, DEC_POS_POS) << "no negative zero";
    EXPECT_EQ(d.dec_exp, DEC_EXP_ZERO);
}

// The switch is read once per thread, so each setting is tried on a fresh thread.
class PrecisionSwitch : public DecimalFromFloating {
protected:
    void TearDown() override
    {
        env.restore();
        // The base version is hidden by this override, so it has to be called here or the runtime
        // would stay attached.
        DecimalFromFloating::TearDown();
    }

    std::string on_new_thread(const char *setting, double v, bool as_float)
    {
        // The environment is changed before the thread starts, so its first conversion already
        // finds the setting. A null setting means the variable is absent, not empty.
        if (setting != nullptr)
            env.set("VLM_USE_PREC_16", setting);
        else
            env.unset("VLM_USE_PREC_16");
        std::string out;
        std::thread t([&] {
            dec_t d{};
            const int32_t rc = as_float ? deccvflt(v, &d) : deccvdbl(v, &d);
            out = rc == 0 ? str(d) : "rc " + std::to_string(rc);
        });
        // The lambda writes out by reference, so it may be read only after the join.
        t.join();
        return out;
    }

    kit_test::env_guard env;
};

TEST_F(PrecisionSwitch, OneDigitLessOnlyForExactlyOne)
{
    // One digit less means 16 for a double and 8 for a float; at those lengths the binary error of
    // 0.1 rounds away. The value must be exactly "1": with a blank after it, the full 17 digits
    // remain.
    EXPECT_EQ(on_new_thread("1", 0.1, false), "0.1");
    EXPECT_EQ(on_new_thread("1", 0.1f, true), "0.1");
    EXPECT_EQ(on_new_thread("0", 0.1, false), "0.10000000000000001");
    EXPECT_EQ(on_new_thread("1 ", 0.1, false), "0.10000000000000001");
    EXPECT_EQ(on_new_thread(nullptr, 0.1, false), "0.10000000000000001");
}

TEST_F(PrecisionSwitch, ReadOncePerThread)
{
    env.unset("VLM_USE_PREC_16");
    std::string first, second;
    std::thread t([&] {
        dec_t d{};
        deccvdbl(0.1, &d);
        first = str(d);
        // The change comes between two conversions on the same thread, after the first has already
        // fixed the setting.
        env.set("VLM_USE_PREC_16", "1");
        deccvdbl(0.1, &d);
        second = str(d);
    });
    t.join();
    EXPECT_EQ(first, "0.10000000000000001");
    EXPECT_EQ(second, first) << "a later change is not seen by the thread";
}

TEST_F(DecimalFromFloating, ToNearestDoubleAndFloat)
{
    const char *const texts[] = {"0.1", "123.45", "-2.5", "1e-100", "12345678901234567890123456789012",
                                 "0.0001", "1e120", "-9.99e-120"};
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        const dec_t d = dec(t);
        double x = 0;
        ASSERT_EQ(dectodbl(&d, &x), 0);
        // Compared exactly, with no tolerance: the conversion has to land on the same double as
        // strtod, even for 32 digits or exponents near the DECIMAL limits.
        EXPECT_EQ(x, std::strtod(t, nullptr));
    }
    const dec_t z = dec("0");
    double x = 1;
    EXPECT_EQ(dectodbl(&z, &x), 0);
    EXPECT_EQ(x, 0.0);

    float f = 0;
    const dec_t tenth = dec("0.1");
    ASSERT_EQ(dectoflt(&tenth, &f), 0);
    EXPECT_EQ(f, 0.1f);
    // A double round trip keeps 17 digits.
    dec_t back{};
    ASSERT_EQ(dectodbl(&tenth, &x), 0);
    ASSERT_EQ(deccvdbl(x, &back), 0);
    EXPECT_EQ(str(back), "0.10000000000000001");
}

// The conversions to floating point prepare the locale's number conventions, so they run in
// an attached runtime.
TEST_F(DecimalFromFloating, ToFloatingNullAndFloatRange)
{
    const dec_t n = dec("NULL");
    double x = 0;
    EXPECT_EQ(dectodbl(&n, &x), 0);
    EXPECT_EQ(std::bit_cast<uint64_t>(x), double_null);
    float f = 0;
    EXPECT_EQ(dectoflt(&n, &f), 0);
    EXPECT_EQ(std::bit_cast<uint32_t>(f), float_null);

    const dec_t big = dec("1e39");
    f = 7;
    EXPECT_EQ(dectoflt(&big, &f), DEC_E_FLTRANGE);
    EXPECT_EQ(f, 7) << "output not written";
    const dec_t nbig = dec("-3.5e38");
    EXPECT_EQ(dectoflt(&nbig, &f), DEC_E_FLTRANGE);
    // The largest float is about 3.40282347e38 and its neighbours lie about 2e31 apart.
    // 3.4028234e38 is only some 7e30 below it, less than half a step, so it rounds up to it and is
    // no range error.
    const dec_t fmax = dec("3.4028234e38");
    EXPECT_EQ(dectoflt(&fmax, &f), 0) << "rounds to the largest float";
    EXPECT_EQ(f, std::numeric_limits<float>::max());
    const dec_t tiny = dec("1e-60");
    EXPECT_EQ(dectoflt(&tiny, &f), 0) << "underflow goes to zero";
    EXPECT_EQ(f, 0.0f);
}

} // namespace
