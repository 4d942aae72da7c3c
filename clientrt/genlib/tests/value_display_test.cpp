// The display text of typed values in fields of given width, the floating display
// precision, and money text with the locale's or DBMONEY's currency symbols.
#include "numtext_fixture.h"

#include "genlib/value_types.h"
#include "typed_value.h"
#include "zq_api.h"

#include <cstring>
#include <string>

namespace {

using namespace vlm_sql;
using dectest::dec;
using dectest::str;

value make(int32_t type, int32_t prec = 0)
{
    value v{};
    v.v_type = static_cast<int16_t>(type);
    v.v_prec = static_cast<int16_t>(prec);
    return v;
}
value int_value(int32_t l)
{
    value v = make(SQLINT);
    v.v_val.vlng = l;
    return v;
}
value dbl_value(double d)
{
    value v = make(SQLFLOAT);
    v.v_val.vdub = d;
    return v;
}
value dec_value(const char *s, int32_t prec, int32_t type = SQLDECIMAL)
{
    value v = make(type, prec);
    v.v_val.vdecstruct.vdec = dec(s);
    return v;
}
value text_value(const char *s)
{
    value v = make(SQLCHAR);
    v.v_val.vchar.vcp = const_cast<char *>(s);
    v.v_val.vchar.vlen = static_cast<int32_t>(std::strlen(s));
    return v;
}

class ValueText : public numtext_test::NumText {
protected:
    // The text rvalstr leaves: the field of w bytes, or up to the terminator for w = 0.
    static std::string text_of(value v, int32_t w, int32_t left, int32_t *rc)
    {
        char buf[256];
        std::memset(buf, 'x', sizeof buf);
        *rc = rvalstr(&v, buf, w, left);
        // A field of given width is taken by length, because no terminator can be relied on within
        // it; the x fill then shows bytes that rvalstr left unwritten. Without a width the text
        // ends at its terminator.
        return w > 0 ? std::string(buf, static_cast<size_t>(w)) : std::string(buf);
    }
};

TEST_F(ValueText, FieldsOfEachType)
{
    struct row {
        const char *why;
        value v;
        int32_t w, left;
        const char *out;
        int32_t status;
    };
    value small = make(SQLSMALLINT);
    small.v_val.vint = -12;
    value boolean = make(SQLBOOL);
    static char one = 1;
    boolean.v_val.vchar.vcp = &one;
    value date = make(SQLDATE);
    date.v_val.vlng = 0;
    value i8 = make(SQLINT8);
    i8.v_val.vint8 = vlm_int8_t{{5, 0}, INT8_SIGN_NEG};
    value null = make(SQLINT);
    null.v_ind = -1;
    value blob = make(SQLBYTES);
    // Numbers and text differ when the field is narrow: 42 in one column gives an asterisk and
    // -1207, while CHAR is cut with status 0. FLOAT in exponent form gives up digits instead:
    // 1e200 in 12 columns keeps four decimals, and -1e200 keeps three because the sign takes a
    // column. BYTE is refused before the field is written, so the fill xxxx remains.
    const row rows[] = {
        {"right-justified", int_value(42), 6, 0, "    42", 0},
        {"left-justified", int_value(42), 6, 1, "42    ", 0},
        {"too wide", int_value(42), 1, 0, "*", -1207},
        {"no field", int_value(42), 0, 0, "42", 0},
        {"SMALLINT", small, 0, 0, "-12", 0},
        {"FLOAT with the display precision", dbl_value(1.5), 0, 0, "1.5000000000000000", 0},
        {"FLOAT beyond the fixed range", dbl_value(1e200), 0, 0, "1.000000e+200", 0},
        {"FLOAT exponent form in a narrow field", dbl_value(1e200), 12, 1, "1.0000e+200 ", 0},
        {"negative FLOAT exponent form", dbl_value(-1e200), 12, 1, "-1.000e+200 ", 0},
        {"DECIMAL with scale 2", dec_value("3.14159", 0x0602), 0, 0, "3.14", 0},
        {"floating DECIMAL reduced to fit", dec_value("2.5", 0x02FF), 10, 1, "2.50000000", 0},
        {"CHAR cut at the width", text_value("abcdef"), 3, 1, "abc", 0},
        {"CHAR padded", text_value("ab"), 4, 1, "ab  ", 0},
        {"CHAR whole", text_value("abc"), 0, 1, "abc", 0},
        {"BOOLEAN", boolean, 3, 1, "t  ", 0},
        {"DATE day 0", date, 0, 0, "12/31/1899", 0},
        {"INT8", i8, 0, 0, "-5", 0},
        {"NULL is blanks", null, 4, 0, "    ", 0},
        {"NULL without a field is empty", null, 0, 0, "", 0},
        {"BYTE has no text", blob, 4, 0, "xxxx", -1260},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t rc = 0;
        EXPECT_EQ(text_of(r.v, r.w, r.left, &rc), r.out);
        EXPECT_EQ(rc, r.status);
    }
}

TEST_F(ValueText, CutInsideAMultibyteCharacterLeavesBlanks)
{
    env.set("CLIENT_LOCALE", "en_us.utf8");
    int32_t rc = 0;
    // "a", then e-acute in two bytes: a cut after two bytes splits it.
    EXPECT_EQ(text_of(text_value("a\xC3\xA9z"), 2, 1, &rc), "a ");
    // In the cut above, the half character is replaced by a blank, so the field stays 2 bytes
    // wide; with 3 bytes the whole character fits.
    EXPECT_EQ(text_of(text_value("a\xC3\xA9z"), 3, 1, &rc), "a\xC3\xA9");
    EXPECT_EQ(rc, 0);
}

TEST_F(ValueText, DatetimeAndIntervalInTheirStandardLayout)
{
    dtime_t dt{};
    dt.dt_qual = 0x0E0A;
    ASSERT_EQ(dtcvasc("2024-02-29 10:11:12", &dt), 0);
    // A datetime value is carried in two parts, the qualifier in v_prec and the digits in the
    // decimal payload; the interval below travels the same way.
    value v = make(SQLDATETIME, dt.dt_qual);
    v.v_val.vdecstruct.vdec = dt.dt_dec;
    int32_t rc = 0;
    EXPECT_EQ(text_of(v, 0, 0, &rc), "2024-02-29 10:11:12");
    // The 19 characters do not fit 10 columns; a cut datetime could pass for a valid date, so
    // asterisks fill the field.
    EXPECT_EQ(text_of(v, 10, 0, &rc), "**********");
    EXPECT_EQ(rc, -1207);

    intrvl_t in{};
    in.in_qual = 0x084A;
    ASSERT_EQ(incvasc("5 10:00:00", &in), 0);
    value iv = make(SQLINTERVAL, in.in_qual);
    iv.v_val.vdecstruct.vdec = in.in_dec;
    char want[DT_TEXT_SIZE];
    ASSERT_EQ(intoasc(&in, want), 0);
    EXPECT_EQ(text_of(iv, 0, 0, &rc), want);
    EXPECT_EQ(rc, 0);
}

TEST_F(ValueText, InfiniteFloatHasNoText)
{
    int32_t rc = 0;
    EXPECT_EQ(text_of(dbl_value(__builtin_inf()), 0, 0, &rc), "");
    EXPECT_EQ(rc, -1223);
    EXPECT_EQ(text_of(make(SQLTEXT), 0, 0, &rc), "");
    EXPECT_EQ(rc, -1260);
}

TEST_F(ValueText, DisplayPrecisionIsTheProgramsSetting)
{
    // The pointer leads to the live setting, so writing through it changes rvalstr at once: 3
    // gives 1.500. The test puts 16 back because other tests expect that default.
    int32_t *prec = fndbfltprec();
    ASSERT_NE(prec, nullptr);
    EXPECT_EQ(*prec, 16);
    *prec = 3;
    int32_t rc = 0;
    EXPECT_EQ(text_of(dbl_value(1.5), 0, 0, &rc), "1.500");
    *prec = 16;
}

TEST_F(ValueText, MoneyUnderDbmoney)
{
    // Text before the separator in DBMONEY is the front symbol. It counts as part of the field:
    // $1234.50 is 8 characters and overflows 4 columns.
    env.set("DBMONEY", "$.");
    int32_t rc = 0;
    EXPECT_EQ(text_of(dec_value("12.5", 0x0402, SQLMONEY), 0, 0, &rc), "$12.50");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(text_of(dec_value("12.5", 0x0402, SQLMONEY), 8, 0, &rc), "  $12.50");
    EXPECT_EQ(text_of(dec_value("1234.5", 0x0602, SQLMONEY), 4, 0, &rc), "****");
    EXPECT_EQ(rc, -1207);
}

TEST_F(ValueText, MoneyWithABackSymbolAndCommaSeparator)
{
    // Text after the separator is the back symbol, and the separator itself becomes the decimal
    // sign.
    env.set("DBMONEY", ",EUR");
    int32_t rc = 0;
    EXPECT_EQ(text_of(dec_value("12.5", 0x0402, SQLMONEY), 0, 0, &rc), "12,50EUR");
    char num[32];
    // Leading blanks, the back symbol and the point between thousands are dropped, but the comma
    // stays, so the result still uses the decimal sign that DBMONEY names.
    EXPECT_EQ(lvx_moneytonum("  12.345,50EUR", -1, num, sizeof num), 0);
    EXPECT_STREQ(num, "12345,50");
    EXPECT_EQ(lvx_monfrontlen(), 0);
    EXPECT_EQ(lvx_monbacklen(), 3);
}

TEST_F(ValueText, MoneyInTheLocalesConventions)
{
    int32_t rc = 0;
    EXPECT_EQ(text_of(dec_value("12.5", 0x0402, SQLMONEY), 0, 0, &rc), "$12.50");
    EXPECT_EQ(rc, 0);
}

TEST_F(ValueText, MoneyTextBothWays)
{
    env.set("DBMONEY", "US$.");
    dec_t d{};
    // Reading accepts the front symbol and the thousands comma; writing puts the symbol back but
    // no comma, so the text does not come back as it went in.
    EXPECT_EQ(vlm_zq_convert_money(&d, "US$1,234.56", nullptr), 0);
    EXPECT_EQ(str(d), "1234.56");
    char out[32];
    EXPECT_EQ(vlm_zq_format_money(out, sizeof out, &d, nullptr), 0);
    EXPECT_STREQ(out, "US$1234.56");
    EXPECT_EQ(vlm_zq_convert_money(&d, "abc", nullptr), -1);
    // The return value only says -1; the reason is found through the locale: 9 for text that is no
    // amount, 22 for the format with two %n.
    EXPECT_EQ(*_zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale())), 9);
    EXPECT_EQ(vlm_zq_format_money(out, sizeof out, &d, "%n %n"), -1);
    EXPECT_EQ(*_zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale())), 22);
    char tiny[4];
    EXPECT_EQ(vlm_zq_format_money(tiny, sizeof tiny, &d, nullptr), -1);
}

TEST_F(ValueText, MoneyByFormat)
{
    dec_t d = dec("7.25");
    char out[32];
    // Formatting and parsing with the same %n must cancel out; the text in between is not checked,
    // so the test does not fix its layout.
    ASSERT_EQ(vlm_zq_format_money(out, sizeof out, &d, "%n"), 0);
    dec_t back{};
    ASSERT_EQ(vlm_zq_convert_money(&back, out, "%n"), 0);
    EXPECT_EQ(str(back), "7.25");
}

} // namespace
