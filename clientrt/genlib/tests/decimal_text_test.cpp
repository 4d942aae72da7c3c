// DECIMAL text: reading with signs, grouping, exponents and hexadecimal digits; writing in a
// field in fixed and exponent form; digit strings; all under the default locale, DBMONEY
// and a locale whose decimal separator takes two bytes.
#include "numtext_fixture.h"

#include "decimal.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using dectest::dec;
using dectest::str;
using numtext_test::field;

// Checks conversion between DECIMAL and text by table: check_reads passes text to deccvasc, and
// check_writes fills a field of fixed width through dectoasc or dbltoasc. Tests for other
// conventions set DBMONEY or CLIENT_LOCALE through the inherited env before they convert. Digit
// strings come in two kinds, one returned in a buffer the thread owns and one written to the
// caller's buffer. The last tests cover failed allocations, a locale that cannot load and several
// threads converting at once.
class DecText : public numtext_test::NumText {};

struct read_row {
    const char *why;
    // A std::string and not a C string, because one row holds a zero byte in the middle of its
    // text.
    std::string text;
    int32_t len;   // -1: the text's length
    int32_t rc;
    std::string want;   // the value left in the result ("0" after an error)
};

void check_reads(const std::vector<read_row> &rows)
{
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        // Starts from another value so that NULL, and the zero left by an error, are seen to be
        // written.
        dec_t d = dec("77");
        const int32_t len = r.len < 0 ? static_cast<int32_t>(r.text.size()) : r.len;
        EXPECT_EQ(deccvasc(r.text.c_str(), len, &d), r.rc) << r.text;
        EXPECT_EQ(str(d), r.want) << r.text;
    }
}

TEST_F(DecText, ReadsNumbersUnderTheDefaultLocale)
{
    // 1e123 has 124 digits, 62 pairs before the point, and is the top of the range. 1e124 needs a
    // 63rd pair: it reports overflow yet leaves the converted number, while 1e125 is refused as
    // not a number and leaves 0. At the other end 1e-130 puts its digit in the 65th pair after the
    // point. 0x80000000 must come out as 2147483648, though the same bits as a signed long mean
    // NULL.
    check_reads({
        {"plain", "1234.5", -1, 0, "1234.5"},
        {"blanks and sign", "  -12.5  ", -1, 0, "-12.5"},
        {"plus sign", "+7", -1, 0, "7"},
        {"newline ends it", "12\nrest", -1, 0, "12"},
        {"point first", ".5", -1, 0, "0.5"},
        {"point last", "5.", -1, 0, "5"},
        {"zero has no sign", "-0.000", -1, 0, "0"},
        {"leading zeros", "000123.4500", -1, 0, "123.45"},
        {"small fraction", "0.005", -1, 0, "0.005"},
        {"empty is NULL", "", -1, 0, "NULL"},
        {"blanks are NULL", "   ", -1, 0, "NULL"},
        {"length counts", "123456", 3, 0, "123"},
        {"terminator ends it", std::string("12\0" "34", 5), 5, 0, "12"},
        {"letters", "abc", -1, DEC_E_NOTNUM, "0"},
        {"sign alone", "-", -1, DEC_E_NOTNUM, "0"},
        {"point alone", ".", -1, DEC_E_NOTNUM, "0"},
        {"two points", "1.2.3", -1, DEC_E_NOTNUM, "0"},
        {"two signs", "--1", -1, DEC_E_NOTNUM, "0"},
        {"text after blanks", "12 x", -1, DEC_E_NOTNUM, "0"},
        {"blank inside", "1 2", -1, DEC_E_NOTNUM, "0"},
        {"exponent", "1.5e3", -1, 0, "1500"},
        {"negative exponent", "15E-3", -1, 0, "0.015"},
        {"exponent with plus", "2e+2", -1, 0, "200"},
        {"exponent without digits", "1e", -1, DEC_E_NOTNUM, "0"},
        {"exponent sign alone", "1e+", -1, DEC_E_NOTNUM, "0"},
        {"largest exponent", "1e123", -1, 0, "1" + std::string(123, '0')},
        {"1e124 is an overflow, not a value", "1e124", -1, DEC_E_OVERFLOW, "1" + std::string(124, '0')},
        {"beyond it", "1e125", -1, DEC_E_NOTNUM, "0"},
        {"many digits before the point count", std::string(126, '9'), -1, DEC_E_NOTNUM, "0"},
        {"smallest", "1e-130", -1, 0, "0." + std::string(129, '0') + "1"},
        {"below it", "1e-131", -1, DEC_E_NOTNUM, "0"},
        {"hex", "0x1F", -1, 0, "31"},
        {"negative hex", "-0x10", -1, 0, "-16"},
        {"hex with blanks after", "0Xff  ", -1, 0, "255"},
        {"hex of 32 bits is a value, not NULL", "0x80000000", -1, 0, "2147483648"},
        {"all 32 bits", "0xFFFFFFFF", -1, 0, "4294967295"},
        {"negative 32 bits", "-0x80000000", -1, 0, "-2147483648"},
        {"hex over 32 bits", "0x100000000", -1, DEC_E_NOTNUM, "0"},
        {"hex without digits", "0x", -1, DEC_E_NOTNUM, "0"},
        {"bad hex digit", "0x1G", -1, DEC_E_NOTNUM, "0"},
    });
}

TEST_F(DecText, KeepsThirtyTwoSignificantDigitsWithoutRounding)
{
    // Storage is 16 pairs aligned on the point. With 41 integer digits the first pair holds only
    // the 9, so 1 + 15 * 2 = 31 digits are kept and zeros fill the other ten places.
    const std::string forty = "1234567890123456789012345678901234567899";
    check_reads({
        {"even count of integer digits: 32 kept", forty, -1, 0,
         "1234567890123456789012345678901200000000"},
        {"odd count: the first digit stands alone, 31 kept", "9" + forty, -1, 0,
         "91234567890123456789012345678900000000000"},
        {"a fraction", "0." + forty, -1, 0, "0.12345678901234567890123456789012"},
    });
}

TEST_F(DecText, ThousandsSeparatorsWhereTheGroupingPutsThem)
{
    // Counting back from the end of the integer part, a separator is due at the fourth character,
    // the eighth and so on. "1,2,3" passes since its fourth character from the right is a comma,
    // and the other comma is skipped. "12,34" has a 2 there and is refused.
    check_reads({
        {"one group", "1,234.5", -1, 0, "1234.5"},
        {"two groups", "-12,345,678", -1, 0, "-12345678"},
        {"group too short", "12,34.5", -1, DEC_E_NOTNUM, "0"},
        {"missing separator", "1234,567", -1, DEC_E_NOTNUM, "0"},
        {"separator after the point", "1.234,5", -1, DEC_E_NOTNUM, "0"},
        {"only the positions due are tested", "1,2,3", -1, 0, "123"},
        {"a trailing separator", "1,234,", -1, DEC_E_NOTNUM, "0"},
        {"with an exponent", "1,234e2", -1, 0, "123400"},
    });
}

TEST_F(DecText, ReadsUnderDbmoneyWithCommaAsDecimalSeparator)
{
    // The comma after the symbol becomes the decimal separator, and the point takes over as
    // thousands separator.
    env.set("DBMONEY", "DM,");
    check_reads({
        {"comma is the point", "1234,5", -1, 0, "1234.5"},
        {"point is the thousands separator", "1.234,5", -1, 0, "1234.5"},
        {"the old convention is refused", "1,234.5", -1, DEC_E_NOTNUM, "0"},
        {"grouping still holds", "12.34,5", -1, DEC_E_NOTNUM, "0"},
    });
}

struct write_row {
    const char *why;
    const char *value;
    int32_t width;
    // -1 asks for as many places as the value has and the field can show.
    int32_t places;
    int32_t rc;
    std::string want;
};

void check_writes(const std::vector<write_row> &rows, bool floating = false)
{
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        const dec_t d = dec(r.value);
        // Four marker bytes follow the field. The output is padded with blanks and has no
        // terminator, so even one zero byte after the field would be an error.
        std::string buf(static_cast<size_t>(r.width) + 4, '#');
        const int32_t rc = floating ? dbltoasc(&d, buf.data(), r.width, r.places)
                                    : dectoasc(&d, buf.data(), r.width, r.places);
        EXPECT_EQ(rc, r.rc) << r.value;
        EXPECT_EQ(field(buf.data(), r.width), r.want) << r.value;
        EXPECT_EQ(buf.substr(static_cast<size_t>(r.width)), "####") << "wrote past the field";
    }
}

TEST_F(DecText, WritesFewerPlacesThenTheExponentFormAsTheFieldNarrows)
{
    // As the field narrows, places are given up by rounding: 1234.5678 becomes 1234.568, 1234.6,
    // then 1235. In 3 bytes neither that nor an exponent form fits, so the field is filled with
    // stars and -1 returned. For 0.0000999 in 6 bytes only one digit fits before e-05; 9.99 rounds
    // to 10, so the exponent moves and 1e-04 is written. The minus sign is dropped when only zeros
    // are shown.
    check_writes({
        {"all places", "1234.5678", 10, -1, 0, "1234.5678 "},
        {"8 bytes", "1234.5678", 8, -1, 0, "1234.568"},
        {"6 bytes", "1234.5678", 6, -1, 0, "1234.6"},
        {"4 bytes: no point", "1234.5678", 4, -1, 0, "1235"},
        {"3 bytes: nothing fits", "1234.5678", 3, -1, -1, "***"},
        {"places asked for", "-1234.5", 10, 2, 0, "-1234.50  "},
        {"rounding carries", "9.99", 6, 1, 0, "10.0  "},
        {"zero", "0", 5, -1, 0, "0.0  "},
        {"whole number", "100", 7, -1, 0, "100.0  "},
        {"tiny value in exponent form", "0.00001234", 8, -1, 0, "1.23e-05"},
        {"negative in exponent form", "-0.00001234", 9, -1, 0, "-1.23e-05"},
        {"the exponent of the rounded digits", "0.0000999", 6, -1, 0, "1e-04 "},
        {"three-digit exponent", "1e-100", 8, -1, 0, "1e-100  "},
        {"large value", "1e30", 8, -1, 0, "1e30    "},
        {"no room even for the exponent form", "1e30", 3, -1, -1, "***"},
        {"negative that shows only zeros", "-0.0001", 10, 2, 0, "0.00      "},
        {"negative that rounds to a digit", "-0.006", 10, 2, 0, "-0.01     "},
        {"NULL", "NULL", 4, -1, 0, "    "},
        {"no field", "12", 0, -1, -1, ""},
    });
}

TEST_F(DecText, FloatingFormEndsTheFractionOfASmallValue)
{
    using namespace std::string_literals;
    // Below 1 the zeros after the last digit become zero bytes while the field keeps its layout:
    // 0.5 with four places is "0.5", three zero bytes, then blanks. The s suffix keeps those bytes
    // in the expected string, which a plain literal would end at the first one.
    check_writes({
        {"fraction cut after its digits", "0.5", 8, 4, 0, "0.5\0\0\0  "s},
        {"all zero keeps two", "0", 7, 4, 0, "0.00\0\0 "s},
        {"values of 1 and more keep their zeros", "-1.5", 6, 2, 0, "-1.50 "},
    }, true);
}

TEST_F(DecText, WritesUnderDbmoney)
{
    env.set("DBMONEY", "DM,");
    check_writes({
        {"comma point", "1234.5", 10, 2, 0, "1234,50   "},
        {"exponent form too", "0.00001234", 8, -1, 0, "1,23e-05"},
    });
}

TEST_F(DecText, TextReadsBackAsTheSameValue)
{
    for (const char *v : {"1234.5678", "-0.000000012", "99999999999999999999999999999999",
                          "1e-120", "-3.141592653589793238462643383279"}) {
        SCOPED_TRACE(v);
        const dec_t d = dec(v);
        char buf[160];
        // The field is wide enough for 1e-120 in fixed form, 122 bytes. The blanks that fill the
        // rest are read back too and must be ignored.
        ASSERT_EQ(dectoasc(&d, buf, 159, -1), 0);
        // Needed by the failure messages, which print buf as a C string; dectoasc itself puts no
        // terminator.
        buf[159] = '\0';
        dec_t back{};
        ASSERT_EQ(deccvasc(buf, 159, &back), 0) << buf;
        EXPECT_EQ(deccmp(&d, &back), 0) << buf;
    }
}

// A locale whose decimal separator takes two bytes: DBMONEY's front symbol of 28 bytes is
// followed by U+00B7, which becomes the separator.
class DecTextWideSeparator : public DecText {
protected:
    void SetUp() override
    {
        DecText::SetUp();
        // In UTF-8 the bytes C2 B7 are one character, so the separator is taken as a whole and not
        // as its first byte.
        env.set("CLIENT_LOCALE", "en_us.utf8");
        env.set("DBMONEY", "ABCDEFGHIJKLMNOPQRSTUVWXYZab\xC2\xB7");
    }
};

TEST_F(DecTextWideSeparator, SeparatorOfTwoBytesCountsInTheWidth)
{
    EXPECT_STREQ(Mondecm(), "\xC2\xB7");
    // Widths count bytes, not characters: 1, the two-byte separator and 50 fill 5 bytes. In 4
    // bytes one place has to go. The exponent form 1, separator, 2, e-05 takes exactly 8.
    check_writes({
        {"fixed form", "1.5", 5, 2, 0, "1\xC2\xB7" "50"},
        {"one place less", "1.5", 4, 2, 0, "1\xC2\xB7" "5"},
        {"exponent form stays inside", "0.00001234", 8, -1, 0, "1\xC2\xB7" "2e-05"},
        {"no room for the exponent form", "0.00001234", 6, -1, -1, "******"},
    });
    dec_t d{};
    // The literal is split because a hexadecimal escape would take the following 5 as one more of
    // its digits. The length of 5 is in bytes.
    EXPECT_EQ(deccvasc("12\xC2\xB7" "5", 5, &d), 0);
    EXPECT_EQ(str(d), "12.5");
}

TEST_F(DecText, DigitStrings)
{
    struct row {
        const char *why;
        const char *value;
        bool fixed;   // decfcvt, else dececvt
        int32_t n;
        const char *digits;
        int32_t point;
        int32_t sign;
    };
    // The point is where the decimal point falls relative to the first digit: "1235" with 3 is
    // 123.5, and "1" with -1 is 0.01. For dececvt n counts significant digits, for decfcvt places
    // after the point. -99.99 to three digits carries to "100", and its point moves from 2 to 3.
    const std::vector<row> rows = {
        {"significant", "123.456", false, 4, "1235", 3, 0},
        {"after the point", "123.456", true, 1, "1235", 3, 0},
        {"nothing to show", "0.004", true, 2, "", -2, 0},
        {"rounds up into view", "0.006", true, 2, "1", -1, 0},
        {"carry makes a digit", "-99.99", false, 3, "100", 3, 1},
        {"padded", "1.5", false, 4, "1500", 1, 0},
        {"zero", "0", false, 3, "000", 0, 0},
        {"whole digits", "12.5", true, 0, "13", 2, 0},
        {"negative count is none", "7", false, -3, "", 1, 0},
        {"NULL leaves point and sign", "NULL", false, 3, "   ", 99, 99},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        const dec_t d = dec(r.value);
        // 99 is no result of any row, so the NULL row can show that point and sign are not
        // written.
        int32_t point = 99, sign = 99;
        const char *s = r.fixed ? decfcvt(&d, r.n, &point, &sign) : dececvt(&d, r.n, &point, &sign);
        ASSERT_NE(s, nullptr);
        EXPECT_STREQ(s, r.digits);
        EXPECT_EQ(point, r.point);
        EXPECT_EQ(sign, r.sign);

        // The same row again through the form that fills a caller's buffer; the digits and the
        // point must agree.
        char buf[16];
        point = sign = 99;
        const int32_t rc = r.fixed ? vlm_decfcvt(&d, r.n, &point, &sign, buf, sizeof buf)
                                   : vlm_dececvt(&d, r.n, &point, &sign, buf, sizeof buf);
        EXPECT_EQ(rc, 0);
        EXPECT_STREQ(buf, r.digits);
        EXPECT_EQ(point, r.point);
    }
}

TEST_F(DecText, CallerBufferNeedsRoomForTheTerminator)
{
    const dec_t d = dec("123.456");
    int32_t point = 0, sign = 0;
    char buf[8] = "xxxxxxx";
    // "1235" needs 5 bytes with its terminator, so 4 is refused and 5 is just enough.
    EXPECT_EQ(vlm_dececvt(&d, 4, &point, &sign, buf, 4), DEC_E_NOROOM);
    EXPECT_EQ(vlm_dececvt(&d, 4, &point, &sign, buf, 0), DEC_E_NOROOM);
    EXPECT_EQ(vlm_dececvt(&d, 4, &point, &sign, buf, 5), 0);
    EXPECT_STREQ(buf, "1235");
    EXPECT_EQ(vlm_decfcvt(&d, 1, &point, &sign, buf, 4), DEC_E_NOROOM);
}

TEST_F(DecText, LongDigitStringsGrowTheThreadsBuffer)
{
    const dec_t d = dec("1.5");
    int32_t point = 0, sign = 0;
    const char *s = dececvt(&d, 500, &point, &sign);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::strlen(s), 500u);
    EXPECT_EQ(std::string(s, 3), "150");
    // A buffer that cannot grow gives no digits; the one the thread has stays usable.  A
    // buffer that grows stays grown, so each run is a thread of its own, its blocks made
    // before the failing call.
    const std::vector<std::pair<const char *, std::function<bool()>>> calls = {
        {"dececvt", [&] { return dececvt(&d, 5000, &point, &sign) == nullptr; }},
        {"vlm_dececvt", [&] {
             char buf[8];
             return vlm_dececvt(&d, 5000, &point, &sign, buf, sizeof buf) == DEC_E_NOROOM;
         }},
    };
    // The last request, 5000 digits, is far beyond what the first short call on a new thread
    // needs, so the buffer has to grow.
    for (const auto &[what, gives_nothing] : calls) {
        SCOPED_TRACE(what);
        kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
            std::thread([&] {
                int32_t p = 0, sg = 0;
                ASSERT_STREQ(dececvt(&d, 2, &p, &sg), "15");
                bool failed = false;
                const bool nothing = rt_test::with_failing_allocation(shot, &failed, gives_nothing);
                // Checked only when an allocation really failed. The short call after it shows
                // that the thread's earlier buffer was neither lost nor damaged.
                if (failed) {
                    EXPECT_TRUE(nothing);
                    EXPECT_STREQ(dececvt(&d, 2, &p, &sg), "15");
                }
            }).join();
        });
    }
}

TEST_F(DecText, ALocaleThatCannotLoadIsReported)
{
    env.set("CLIENT_LOCALE", "xx_XX.nosuch");
    dec_t d = dec("5");
    const int32_t rc = deccvasc("12", 2, &d);
    // -1 is what dectoasc returns when a value does not fit, so a locale error must lie below it
    // to be told apart. The later calls have to report this same code.
    EXPECT_LT(rc, -1);
    EXPECT_EQ(str(d), "0");
    char buf[8];
    EXPECT_EQ(dectoasc(&d, buf, 8, 2), rc);
    double x = 0;
    EXPECT_EQ(dectodbl(&d, &x), rc);
    float f = 0;
    EXPECT_EQ(dectoflt(&d, &f), rc);
    // The digit strings need no locale.
    int32_t point = 0, sign = 0;
    EXPECT_NE(dececvt(&d, 2, &point, &sign), nullptr);
}

TEST_F(DecText, ThreadsThatMeetTheConventionsFirstReadTheSame)
{
    env.set("DBMONEY", "DM,");
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes only its own element and the vector
    // never moves under them.
    std::vector<std::string> got(8);
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] {
            // i is captured by value since the loop goes on changing it. If either conversion
            // fails the element stays empty, and the comparison after the joins reports it.
            dec_t d{};
            char buf[12] = {};
            if (deccvasc("1.234,5", 7, &d) == 0 && dectoasc(&d, buf, 10, 2) == 0)
                got[i] = std::string(buf, 10);
        });
    for (auto &t : threads)
        t.join();
    for (const auto &g : got)
        EXPECT_EQ(g, "1234,50   ");
}

} // namespace
