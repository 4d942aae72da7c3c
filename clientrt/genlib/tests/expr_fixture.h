// Typed values for the tests of the expression evaluator, and the runtime they run in.
#ifndef CLIENTRT_GENLIB_TESTS_EXPR_FIXTURE_H
#define CLIENTRT_GENLIB_TESTS_EXPR_FIXTURE_H

#include "core/tests/rt_fixture.h"
#include "dec_test_util.h"

#include "datetime.h"
#include "typed_value.h"
#include "vlmexpr.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace expr_test {

using namespace vlm_sql;

// Builds operands for the evaluator by hand and reads its results back as text. The makers start
// from a zeroed value, whose indicator of 0 means not NULL, then fill the union member that
// belongs to the type; null_of turns a finished value into a NULL of the same type. Eval sets up
// the runtime with the locale and format variables cleared, so a test that needs one of them sets
// it in its body before the first call that depends on it.
inline value of_type(int32_t type, int32_t prec = 0)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    return v;
}
inline value smallint(int32_t n)
{
    value v = of_type(SQLSMALLINT, VALUE_PREC_SMALLINT);
    v.v_val.vint = n;
    return v;
}
// The type can be replaced because others keep their number in the same member; date() uses this
// for day numbers.
inline value integer(int32_t n, int32_t type = SQLINT)
{
    value v = of_type(type, VALUE_PREC_INT);
    v.v_val.vlng = n;
    return v;
}
inline value date(int32_t day) { return integer(day, SQLDATE); }
inline value flt(double d)
{
    value v = of_type(SQLFLOAT, VALUE_PREC_FLOAT);
    v.v_val.vdub = d;
    return v;
}
inline value sflt(float f)
{
    value v = of_type(SQLSMALLFLOAT, VALUE_PREC_SMALLFLOAT);
    v.v_val.vflo = f;
    return v;
}
inline value number(const char *s, int32_t prec = 0x10FF, int32_t type = SQLDECIMAL)
{
    value v = of_type(type, prec);
    v.v_val.vdecstruct.vdec = dectest::dec(s);
    return v;
}
inline value money(const char *s) { return number(s, 0x1002, SQLMONEY); }
// Text values point at the test's string literal; they are never written through.
inline value text(const char *s, int32_t type = SQLCHAR)
{
    value v = of_type(type);
    v.v_val.vchar.vcp = const_cast<char *>(s);
    // Blanks at the end count towards the length, but a zero byte ends the text, so a test that
    // needs one inside must set pointer and length itself.
    v.v_val.vchar.vlen = static_cast<int32_t>(std::strlen(s));
    return v;
}
// INT8 is kept as a sign and a magnitude in two 32-bit words, low word first: -5000000000 becomes
// 705032704, 1 and sign -1. Zero gets the sign 1.
inline value int8(int64_t n)
{
    value v = of_type(SQLINT8, VALUE_PREC_INT8);
    const uint64_t m = n < 0 ? static_cast<uint64_t>(-n) : static_cast<uint64_t>(n);
    v.v_val.vint8.data[0] = static_cast<uint32_t>(m);
    v.v_val.vint8.data[1] = static_cast<uint32_t>(m >> 32);
    v.v_val.vint8.sign = n < 0 ? -1 : 1;
    return v;
}
inline value datetime(const char *s, int32_t qual)
{
    dtime_t dt{};
    // The qualifier has to be set before parsing, because it says which units the text holds. A
    // bad text marks the test as failed but does not stop it.
    dt.dt_qual = static_cast<int16_t>(qual);
    EXPECT_EQ(dtcvasc(s, &dt), 0) << s;
    value v = of_type(SQLDATETIME, qual);
    v.v_val.vdecstruct.vdec = dt.dt_dec;
    return v;
}
inline value interval(const char *s, int32_t qual)
{
    intrvl_t in{};
    in.in_qual = static_cast<int16_t>(qual);
    EXPECT_EQ(incvasc(s, &in), 0) << s;
    value v = of_type(SQLINTERVAL, qual);
    v.v_val.vdecstruct.vdec = in.in_dec;
    return v;
}
inline value null_of(value v)
{
    v.v_ind = -1;
    return v;
}

// The standard text of a DATETIME or INTERVAL result, without its leading blanks.
inline std::string moment_text(const value &v)
{
    char buf[64] = "";
    // The low byte is the base type; bits above it are masked off. Whatever is not a DATETIME is
    // printed as an INTERVAL, so other types must not be passed.
    if ((v.v_type & 0xFF) == SQLDATETIME)
        rdtimestr(&v.v_val.vdecstruct.vdec, v.v_prec, buf);
    else
        rinvstr(&v.v_val.vdecstruct.vdec, v.v_prec, buf);
    std::string t = buf;
    // A text of blanks alone has no first character to keep, and the whole of it is erased.
    return t.erase(0, t.find_first_not_of(' ') == std::string::npos ? t.size() : t.find_first_not_of(' '));
}
inline std::string dec_text(const value &v) { return dectest::str(v.v_val.vdecstruct.vdec); }

class Eval : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        Runtime::SetUp();
        if (const char *build = std::getenv("KIT_BUILD_DIR"); build != nullptr)
            env.set("VELMORTADIR", build);
        // Settings of the machine that runs the tests would otherwise change how dates, money and
        // text are read and compared.
        for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBNLS", "LC_CTYPE", "LC_COLLATE",
                              "DBDATE", "DBMONEY", "DBTODAY", "DBCENTURY"})
            env.unset(v);
    }
};

} // namespace expr_test

#endif
