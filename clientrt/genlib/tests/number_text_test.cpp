// The number and money conventions a locale context builds (from the locale or DBMONEY),
// the small number readers, the rewriting of decimal separators, number formats, and INT8
// text in the locale's conventions.
#include "numtext_fixture.h"

#include "core/lvx_env.h"
#include "core/lvx_numfmt.h"
#include "decimal.h"
#include "genlib/number_text.h"
#include "int8.h"
#include "zq_api.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

using dectest::dec;
using dectest::str;

// Checks how the number and money conventions are built from the locale and DBMONEY, and how the
// readers, writers and separator rewriting then follow them. The conventions are built once per
// context, so a test sets the environment first and calls rmoninit or a reader afterwards; a test
// that needs a second set has to call lvx_unload in between. The helpers reach into the current
// context for its settings and for the language library's error word.
class NumberText : public numtext_test::NumText {
protected:
    // Fetched on every call and not kept, because lvx_unload between rows ends the context that an
    // earlier pointer belonged to.
    static lvx_settings *settings() { return get_lvx_env()->settings; }
    // The language library's error word of the thread's locale.
    static int32_t zq_error() { return *_zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale())); }
    // The error word keeps its value from earlier calls, so it is cleared right before the call
    // under test. The tests run rmoninit first, so that the thread's locale is set up by then.
    static void clear_zq_error() { *_zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale())) = 0; }
};

struct money_row {
    const char *why;
    const char *dbmoney;   // null: unset
    const char *front;
    const char *back;
    const char *decsep;
    const char *thousep;
    int16_t ready;
};

TEST_F(NumberText, ConventionsComeFromDbmoneyOrTheLocale)
{
    // DBMONEY is read as front symbol, separator, back symbol. A ',' as decimal separator makes
    // '.' the thousands separator; the other separators go with ','. The front symbol holds at
    // most 28 bytes: in the last row A to Z and "ab" fill it, the next character "c" becomes the
    // decimal separator and "d" the back symbol. A digit becomes a star in front but is dropped at
    // the back, so "1A" gives "*A" and "E1UR" gives "EUR".
    const std::vector<money_row> rows = {
        {"the locale's", nullptr, "$", "", ".", ",", LVX_MONEY_FROM_LOCALE},
        {"empty DBMONEY is none", "", "$", "", ".", ",", LVX_MONEY_FROM_LOCALE},
        {"dollar and point", "$.", "$", "", ".", ",", LVX_MONEY_FROM_DBMONEY},
        {"comma makes point the thousands separator", "DM,", "DM", "", ",", ".", LVX_MONEY_FROM_DBMONEY},
        {"longer front symbol", "US$.", "US$", "", ".", ",", LVX_MONEY_FROM_DBMONEY},
        {"digits in front become stars", "1A.", "*A", "", ".", ",", LVX_MONEY_FROM_DBMONEY},
        {"back symbol", ".EUR", "", "EUR", ".", ",", LVX_MONEY_FROM_DBMONEY},
        {"digits in back are left out", ",E1UR", "", "EUR", ",", ".", LVX_MONEY_FROM_DBMONEY},
        {"no separator keeps the locale's", "$", "$", "", ".", ",", LVX_MONEY_FROM_DBMONEY},
        {"a full front symbol takes the next character as separator",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd", "ABCDEFGHIJKLMNOPQRSTUVWXYZab", "d", "c", ",",
         LVX_MONEY_FROM_DBMONEY},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        // Unset and empty are separate rows, although both must lead to the locale's conventions.
        if (r.dbmoney != nullptr)
            env.set("DBMONEY", r.dbmoney);
        else
            env.unset("DBMONEY");
        // A context builds its conventions once: unload it so that this row builds them.
        lvx_unload();
        ASSERT_EQ(rmoninit(), 0);
        EXPECT_EQ(settings()->money_ready, r.ready);
        EXPECT_STREQ(fnmonfront(), r.front);
        EXPECT_STREQ(fnmonback(), r.back);
        EXPECT_STREQ(Mondecm(), r.decsep);
        EXPECT_STREQ(Monsep(), r.thousep);
        // Taken only after rmoninit, which builds the table for the context this row created.
        const lvx_numfmt *f = settings()->numfmt;
        EXPECT_EQ(f->decsep_len, static_cast<int32_t>(std::strlen(r.decsep)));
        EXPECT_STREQ(f->decpoint, ".") << "the locale's own point is kept apart";
        EXPECT_STREQ(f->neg_sign, "-");
    }
}

TEST_F(NumberText, ConventionsAreBuiltOnceAndKeptWithTheDbmoneyText)
{
    env.set("DBMONEY", "DM,");
    ASSERT_EQ(rmoninit(), 0);
    EXPECT_STREQ(settings()->values[LVX_DBMONEY], "DM,");
    // A later change of DBMONEY does not rebuild the context's conventions.
    env.set("DBMONEY", "$.");
    // The second call succeeds without building anything, so the separator stays ',' although the
    // variable now asks for '.'.
    EXPECT_EQ(rmoninit(), 0);
    EXPECT_STREQ(Mondecm(), ",");
    EXPECT_EQ(lvx_fracdigits(), 2);
}

TEST_F(NumberText, ALocaleThatCannotLoadFailsTheSetUp)
{
    env.set("CLIENT_LOCALE", "xx_XX.nosuch");
    EXPECT_EQ(rmoninit(), -1);
    // After a failed set-up the accessor still returns a string that can be read, an empty one,
    // and not a null pointer.
    EXPECT_STREQ(Mondecm(), "");
    double d = 0;
    // The reader passes on an error of its own from the failed set-up, below the plain -1 that
    // rmoninit returns.
    EXPECT_LT(rstod("1", &d), -1);
}

TEST_F(NumberText, ReadsDoubles)
{
    struct row {
        const char *why;
        const char *text;
        int32_t rc;
        double want;
    };
    // Hexadecimal text is limited to 32 bits: 0xFFFFFFFF is read as 4294967295, and one more is
    // reported as no number and not as a range error. Blanks are accepted before and after the
    // number but not inside it.
    const std::vector<row> rows = {
        {"exponent", "1.5e3", 0, 1500},
        {"plain", "  -2.25", 0, -2.25},
        {"plus", "+3", 0, 3},
        {"negative exponent", "1E-3", 0, 0.001},
        {"trailing blanks", "1.5  ", 0, 1.5},
        {"newline", "7\n", 0, 7},
        {"hex", "0x1F", 0, 31},
        {"hex of 32 bits", "0xFFFFFFFF", 0, 4294967295.0},
        {"hex over 32 bits", "0x100000000", DEC_E_NOTNUM, 0},
        {"exponent without digits", "1.5e", DEC_E_NOTNUM, 0},
        {"exponent sign without digits", "1.5e-", DEC_E_NOTNUM, 0},
        {"two signs", "--1", DEC_E_NOTNUM, 0},
        {"two exponents", "1e2e3", DEC_E_NOTNUM, 0},
        {"two points", "1.2.3", DEC_E_NOTNUM, 0},
        {"sign inside", "1-2", DEC_E_NOTNUM, 0},
        {"blank inside", "1 2", DEC_E_NOTNUM, 0},
        {"comma is no point here", "1,5", DEC_E_NOTNUM, 0},
        {"letters", "inf", DEC_E_NOTNUM, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        double d = -99;
        EXPECT_EQ(rstod(r.text, &d), r.rc) << r.text;
        // The value is compared only on success; what a failed call leaves in d is not pinned down
        // here.
        if (r.rc == 0) {
            EXPECT_DOUBLE_EQ(d, r.want) << r.text;
        }
    }
    double d = 0;
    EXPECT_EQ(rstod("   ", &d), 0);
    // The bits are compared because a double with all bits set is a NaN, and a NaN is not equal
    // even to itself.
    EXPECT_EQ(std::bit_cast<uint64_t>(d), ~uint64_t{0}) << "blank text is the double NULL";
}

TEST_F(NumberText, ReadsDoublesWithTheDbmoneySeparator)
{
    env.set("DBMONEY", "DM,");
    double d = 0;
    EXPECT_EQ(rstod("-1,5e2", &d), 0);
    EXPECT_DOUBLE_EQ(d, -150);
    EXPECT_EQ(rstod("1.5", &d), DEC_E_NOTNUM);
    // 602 characters with the comma as decimal separator, so the rewriting to a point has to work
    // for long text as well.
    const std::string longer = "1," + std::string(600, '5');
    EXPECT_EQ(rstod(longer.c_str(), &d), 0) << "a text beyond the work area";
    EXPECT_NEAR(d, 1.5555555, 1e-6);
}

TEST_F(NumberText, ReadsIntegers)
{
    struct row {
        const char *why;
        const char *text;
        bool is_long;
        int32_t rc;
        int32_t want;
    };
    // The lowest value of each type is reserved for NULL, which makes the ranges symmetric: -32768
    // as text is an error, while blank text succeeds and yields it. Overflow does not end the
    // scan, so "99999999999x" is reported as not a number and not as out of range.
    const std::vector<row> rows = {
        {"largest", "32767", false, 0, 32767},
        {"one more", "32768", false, DEC_E_SMALLINT, 0},
        {"smallest", "-32767", false, 0, -32767},
        {"the NULL value is out of range", "-32768", false, DEC_E_SMALLINT, 0},
        {"plus and blank after", " +5 ", false, 0, 5},
        {"newline after", "5\n", false, 0, 5},
        {"letters after", "12x", false, DEC_E_NOTNUM, 0},
        {"sign alone", "-", false, DEC_E_NOTNUM, 0},
        {"blank text is NULL", "   ", false, 0, -32768},
        {"long largest", "2147483647", true, 0, 2147483647},
        {"long NULL value is out of range", "-2147483648", true, DEC_E_LONG, 0},
        {"long far beyond", "99999999999999999999", true, DEC_E_LONG, 0},
        {"beyond and not a number", "99999999999x", true, DEC_E_NOTNUM, 0},
        {"long blank text is NULL", "", true, 0, INT32_MIN},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        int32_t v = 0;
        EXPECT_EQ(r.is_long ? rstol(r.text, &v) : rstoi(r.text, &v), r.rc) << r.text;
        if (r.rc == 0) {
            EXPECT_EQ(v, r.want);
        }
    }
}

TEST_F(NumberText, RewritesTheDecimalSeparator)
{
    char text[32] = "1234.5";
    EXPECT_EQ(rdecstr(text, 10, 0), 0);
    EXPECT_STREQ(text, "1234.5") << "the locale's point is '.'";
    char out[16];
    EXPECT_EQ(gDecstrtoANSI("1,234.5", out, sizeof out), 0);
    EXPECT_STREQ(out, "1234.5");
    // The size counts the terminator here: of 4 bytes, three hold "123" and the last ends the
    // string.
    EXPECT_EQ(gDecstrtoANSI("1,234.5", out, 4), DEC_E_NOROOM);
    EXPECT_STREQ(out, "123") << "what fitted, terminated";
}

TEST_F(NumberText, RewritesTheDecimalSeparatorUnderDbmoney)
{
    env.set("DBMONEY", "DM,");
    struct row {
        const char *why;
        const char *text;
        int32_t capacity;
        int32_t keep;
        int32_t rc;
        const char *want;
    };
    // The capacity leaves the terminator out, unlike the size given to gDecstrtoANSI: "1234,5"
    // fits in exactly 6. "1234.56" needs 7, so with 5 and keep 0 the separator and fraction go and
    // "1234" is left. With keep 1, or with no fraction to drop, the call fails and the text stays
    // as it was.
    const std::vector<row> rows = {
        {"fits", "1234.5", 10, 0, 0, "1234,5"},
        {"exactly fits", "1234.5", 6, 1, 0, "1234,5"},
        {"the fraction goes", "1234.56", 5, 0, 0, "1234"},
        {"kept fraction does not fit", "1234.56", 5, 1, DEC_E_NOROOM, "1234.56"},
        {"no fraction to drop", "123456", 5, 0, DEC_E_NOROOM, "123456"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        char text[32];
        // The text is rewritten in place, so every row works on its own copy in an array that has
        // room to spare.
        std::strcpy(text, r.text);
        EXPECT_EQ(rdecstr(text, r.capacity, r.keep), r.rc);
        EXPECT_STREQ(text, r.want);
    }
    char out[16];
    EXPECT_EQ(gDecstrtoANSI("1.234,5", out, sizeof out), 0);
    EXPECT_STREQ(out, "1234.5");
}

TEST_F(NumberText, RewritingAWideSeparatorDropsTheFractionThatDoesNotFit)
{
    env.set("CLIENT_LOCALE", "en_us.utf8");
    // The 28 letters fill the front symbol, so the next character, two bytes long in this UTF-8
    // locale, is taken as the decimal separator.
    env.set("DBMONEY", "ABCDEFGHIJKLMNOPQRSTUVWXYZab\xC2\xB7");
    char text[32] = "1234.5";
    // Replacing a one-byte point by two bytes turns 6 bytes into 7. A capacity of 6 therefore
    // loses the fraction, and a capacity of 7 keeps it.
    EXPECT_EQ(rdecstr(text, 6, 0), 0);
    EXPECT_STREQ(text, "1234");
    std::strcpy(text, "1234.5");
    EXPECT_EQ(rdecstr(text, 7, 0), 0);
    EXPECT_STREQ(text, "1234\xC2\xB7" "5");
    // Long texts use a work area of their own.
    std::string big(1500, '1');
    big += ".5";
    std::vector<char> buf(big.begin(), big.end());
    // Supplies the terminator that the copied characters lack and the room for growth: 1502 bytes
    // of text become 1503.
    buf.resize(1600, '\0');
    EXPECT_EQ(rdecstr(buf.data(), 1590, 1), 0);
    EXPECT_EQ(std::string(buf.data()), std::string(1500, '1') + "\xC2\xB7" "5");
}

TEST_F(NumberText, ConvertsUnderNumberFormats)
{
    struct row {
        const char *why;
        const char *text;
        const char *fmt;
        int32_t rc;
        const char *want;
        int32_t err;   // the language library's error word after a failure
    };
    // A format must contain exactly one numeric directive. "%%" stands for a percent sign, so
    // "%%%d" matches "%5" and reads 5. A refused format leaves 22 in the error word, and text that
    // is not a number leaves 9.
    const std::vector<row> rows = {
        {"no format", "12.5", nullptr, 0, "12.5", 0},
        {"no format, not a number", "abc", nullptr, -1, "", 9},
        {"floating directive", "12.5", "%f", 0, "12.5", 0},
        {"with text around", "v=2.5e1", "v=%e", 0, "25", 0},
        {"integer directive", "42", "%d", 0, "42", 0},
        {"the 2-byte NULL value is a number", "-32768", "%d", 0, "-32768", 0},
        {"a long", "2147483647", "%d", 0, "2147483647", 0},
        {"not a number directive", "x", "%s", -1, "", 22},
        {"no directive", "12", "abc", -1, "", 22},
        {"two directives", "1 2", "%d %d", -1, "", 22},
        {"percent signs are no directive", "%5", "%%%d", 0, "5", 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        dec_t d{};
        ASSERT_EQ(rmoninit(), 0);
        clear_zq_error();
        EXPECT_EQ(vlm_zq_convert_number(&d, r.text, r.fmt), r.rc);
        if (r.rc == 0) {
            EXPECT_EQ(str(d), r.want);
        } else {
            EXPECT_EQ(zq_error(), r.err);
        }
    }
}

TEST_F(NumberText, FormatsUnderNumberFormats)
{
    struct row {
        const char *why;
        const char *value;
        int32_t size;
        const char *fmt;
        int32_t rc;
        const char *want;
        int32_t err;
    };
    // The size counts the terminator. In 7 bytes 1234.5678 has room for six characters, so it is
    // rounded to "1234.6"; in 4 bytes even the integer part does not fit. "%d" covers only the
    // 2-byte range here, so 40000 fails. "%s" gives error 9 when writing, but 22 when reading.
    const std::vector<row> rows = {
        {"no format", "12.5", 10, nullptr, 0, "12.5", 0},
        {"no format, fewer places", "1234.5678", 7, nullptr, 0, "1234.6", 0},
        {"no format, no room", "1234.5678", 4, nullptr, -1, "", 9},
        {"NULL", "NULL", 10, nullptr, 0, "", 0},
        {"NULL under a format", "NULL", 10, "%d", 0, "", 0},
        {"floating", "12.5", 10, "%.2f", 0, "12.50", 0},
        {"integer", "42", 10, "%5d", 0, "   42", 0},
        {"beyond a 2-byte integer", "40000", 10, "%d", -1, "", 9},
        {"not a number directive", "1", 10, "%s", -1, "", 9},
        {"two directives", "1", 10, "%d%d", -1, "", 22},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        const dec_t d = dec(r.value);
        // Holds text beforehand so that the NULL rows, which want an empty string, prove that the
        // call wrote one.
        char buf[32] = "untouched";
        ASSERT_EQ(rmoninit(), 0);
        clear_zq_error();
        EXPECT_EQ(vlm_zq_format_number(buf, r.size, &d, r.fmt), r.rc);
        if (r.rc == 0) {
            EXPECT_STREQ(buf, r.want);
        } else {
            EXPECT_EQ(zq_error(), r.err);
        }
    }
}

TEST_F(NumberText, Int8TextUsesTheLocalesSeparators)
{
    struct row {
        const char *text;
        int32_t rc;
        const char *want;
    };
    auto check = [](const std::vector<row> &rows) {
        for (const auto &r : rows) {
            vlm_int8_t v{{7, 0}, INT8_SIGN_POS};
            EXPECT_EQ(vlm_int8cvasc(r.text, static_cast<int32_t>(std::strlen(r.text)), &v), r.rc)
                << r.text;
            char out[24] = {};
            if (r.rc == 0 && vlm_int8toasc(&v, out, 22) == 0) {
                // The 22-byte field is taken by its length and its padding is cut off. For a NULL
                // the field may be all blanks; find_last_not_of then returns npos, npos + 1 wraps
                // to 0 and the whole string is erased, which is why NULL is recognised by the sign
                // below.
                std::string s(out, 22);
                s.erase(s.find_last_not_of(' ') + 1);
                EXPECT_EQ(v.sign == INT8_SIGN_NULL ? "NULL" : s, r.want) << r.text;
            }
        }
    };
    check({{"1,234.9", 0, "1234"}, {"-12.9", 0, "-12"}, {"1.5e1", 0, "15"}, {"", 0, "NULL"},
           {"abc", -1213, ""}, {"9223372036854775808", INT8_E_RANGE, ""}});
    // Without the unload the context would keep the conventions of the first check, and "1.234,9"
    // would be read with '.' as the decimal point.
    lvx_unload();
    env.set("DBMONEY", "DM,");
    check({{"1.234,9", 0, "1234"}, {"1,5e1", 0, "15"}});
}

TEST_F(NumberText, SeparatorRewritingIsBounded)
{
    const lvx_numfmt *f = nullptr;
    ASSERT_EQ(numfmt_current(&f), 0);
    char out[8];
    // "1234::5" is seven characters and a terminator, which fills the 8 bytes exactly; the
    // thousands separator is dropped on the way. One more fraction digit no longer fits, and the
    // text is then cut but still terminated.
    EXPECT_EQ(lvx_swapsep("1,234.5", ".", "::", out, sizeof out, *f), 0);
    EXPECT_STREQ(out, "1234::5");
    EXPECT_EQ(lvx_swapsep("1,234.56", ".", "::", out, sizeof out, *f), DEC_E_NOROOM);
    EXPECT_STREQ(out, "1234::5");
    // With size 0 there is no room even for a terminator, so the call has to report an error.
    EXPECT_EQ(lvx_swapsep("12", ".", ",", out, 0, *f), DEC_E_NOROOM);
}

} // namespace
