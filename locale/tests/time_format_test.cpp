// Dates and times written by strftime-style formats: the conversions and their checks, the
// flags, width and precision, eras and alternative digits, the measuring mode, and the
// shipped Japanese and Thai eras against the C library's own strftime.
#include <clocale>
#include <cstring>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "lc_datetime.h"
#include "numfmt_test_util.h"
#include "zq_datetime.h"

namespace {

using numfmt_test::a;
using numfmt_test::clear;
using numfmt_test::err;
using numfmt_test::w;

// year, 1-based month, day, hour, minute, second, fraction, day of week, day of year
zq_tm at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int frac = 0, int wday = 0,
         int yday = 0)
{
    // Fields that are not set below start at zero, such as tm_isdst. The day of week and day of
    // year are stored as given, so a case that prints them has to pass them: 1 January 2000 needs
    // 6 and 0.
    zq_tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    t.tm_fraction = frac;
    t.tm_wday = wday;
    t.tm_yday = yday;
    return t;
}

class TimeFormat : public numfmt_test::ShippedLocale {
protected:
    // The wide result, or "error N" (with the result 0 checked).
    std::string wide(const std::string &fmt, const zq_tm &tm, int32_t size = 128)
    {
        // The branch below looks at err(ctx) and not at the result, so an error left by an earlier
        // call would be taken for this one's.
        clear(ctx);
        // The filler is not zero, so a terminator found in the buffer was written by the call. A
        // size of zero or less still gets one element.
        std::vector<zq_wchar> out(static_cast<size_t>(size > 0 ? size : 1), 0xFFFF);
        auto f = w(fmt);
        int32_t n = zq_wcsftime(ctx, out.data(), size, f.data(), &tm);
        if (err(ctx) != 0) {
            EXPECT_EQ(n, 0);
            return "error " + std::to_string(err(ctx));
        }
        EXPECT_EQ(static_cast<size_t>(n), std::char_traits<zq_wchar>::length(out.data()));
        return a(out.data());
    }
    std::string narrow(const std::string &fmt, const zq_tm &tm, int32_t size = 128)
    {
        clear(ctx);
        std::string out(static_cast<size_t>(size), '\x7f');
        int32_t n = zq_mbsftime(ctx, out.data(), size, fmt.c_str(), &tm);
        if (err(ctx) != 0) {
            EXPECT_EQ(n, 0);
            return "error " + std::to_string(err(ctx));
        }
        EXPECT_EQ(static_cast<size_t>(n), strlen(out.c_str()));
        return out.c_str();
    }
};

struct fmt_case {
    const char *fmt;
    zq_tm tm;
    const char *expected; // or "error N"
};

TEST_F(TimeFormat, ConversionsFlagsAndChecks)
{
    // Each variant below changes one field of y2k, so an error can be put down to that field. The
    // bad values lie just outside the ranges: months run from 0 to 11, days of the year from 0 to
    // 365, and tm_year 8100 stands for 1900 + 8100 = 10000.
    const zq_tm y2k = at(2000, 1, 1, 9, 5, 3, 123456, 6, 0);
    const zq_tm sunday = at(2000, 1, 2, 0, 0, 0, 0, 0, 1);
    zq_tm noon = y2k;
    noon.tm_hour = 12;
    zq_tm day5 = y2k;
    day5.tm_mday = 5;
    zq_tm month12 = y2k;
    month12.tm_mon = 12;
    zq_tm day0 = y2k;
    day0.tm_mday = 0;
    zq_tm hour24 = y2k;
    hour24.tm_hour = 24;
    zq_tm sec60 = y2k;
    sec60.tm_sec = 60;
    zq_tm min60 = y2k;
    min60.tm_min = 60;
    zq_tm frac = y2k;
    frac.tm_fraction = 1000000;
    zq_tm wday7 = y2k;
    wday7.tm_wday = 7;
    zq_tm yday366 = y2k;
    yday366.tm_yday = 366;
    zq_tm year10000 = y2k;
    year10000.tm_year = 8100;
    // Precision is applied before width: for day 5, %5d first makes "05" and then fills with
    // spaces to five characters, while the 0 flag fills with zeros to "00005". Fractions are cut,
    // not rounded: 123456 at four digits gives 1234, though 1234.56 would round to 1235. Sunday is
    // 07 for %u but 00 for %w.
    const fmt_case cases[] = {
        {"%Y-%m-%d %H:%M:%S", y2k, "2000-01-01 09:05:03"},
        {"%R", y2k, "9:5"},
        {"%.2R", y2k, "09:05"},
        {"%T", y2k, "9:5:3"},
        {"%D", y2k, "01/01/00"},
        {"%e", day5, " 5"},
        {"%.2e", day5, "05"},
        {"%5d", day5, "   05"},
        {"%-5d|", day5, "05   |"},
        {"%05d", day5, "00005"},
        {"%F", y2k, "123456"},
        {"%F3", y2k, "123"},
        {"%.4F", y2k, "1234"},
        {"%iF", y2k, ".12"},
        {"%iF4", y2k, ".1234"},
        {"%iY %iy", y2k, "2000 00"},
        {"%u", sunday, "07"},
        {"%w", sunday, "00"},
        {"%u", y2k, "06"},
        {"%I", sunday, "12"},
        {"%I", noon, "12"},
        {"%p", noon, "PM"},
        {"%p", y2k, "AM"},
        {"%j", sunday, "002"},
        {"%C %g %y", y2k, "20 20 00"},
        {"%a %A", sunday, "Sun Sunday"},
        {"%b %h %B", y2k, "Jan Jan January"},
        {"%.3B", y2k, "Jan"},
        {"%10B|", y2k, "   January|"},
        {"%-10a|", y2k, "Sat       |"},
        {"%%%n%t", y2k, "%\n\t"},
        {"%Ey %EC%Y", y2k, "00 202000"}, // no eras: the plain conversions
        {"%Oy %Od", y2k, "00 01"},       // no alternative digits
        {"%3$Y", y2k, "2000"},           // argument numbers are read and ignored
        {"%*.*d", y2k, "01"},            // a star reads nothing and stands for nothing
        {"%Q", y2k, "error 22"},
        {"%iQ", y2k, "error 22"},
        {"%F7", y2k, "error 22"},
        {"%iF9", y2k, "error 22"},
        {"%.!d", y2k, "error 45"},
        {"%.xd", y2k, "01/01/2000d"}, // a letter after the point: precision 0
        {"%", y2k, "error 15"},
        {"%m", month12, "error 30"},
        {"%B", month12, "error 30"},
        {"%d", day0, "error 27"},
        {"%H", hour24, "error 26"},
        {"%p", hour24, "error 26"},
        {"%S", sec60, "error 24"},
        {"%M", min60, "error 25"},
        {"%T", sec60, "error 24"}, // the second is checked first
        {"%F", frac, "error 23"},
        {"%a", wday7, "error 28"},
        {"%j", yday366, "error 29"},
        {"%Y", year10000, "error 31"},
        {"%y", year10000, "00"}, // not checked
    };
    for (const fmt_case &c : cases) {
        SCOPED_TRACE(c.fmt);
        EXPECT_EQ(wide(c.fmt, c.tm), c.expected);
        EXPECT_EQ(narrow(c.fmt, c.tm), c.expected);
    }
}

TEST_F(TimeFormat, OutputSizeAndEmptyText)
{
    const zq_tm t = at(2000, 1, 1, 9, 5, 3);
    // The terminator needs room: ten characters need eleven.
    EXPECT_EQ(wide("%Y-%m-%d", t, 10), "error 14");
    EXPECT_EQ(wide("%Y-%m-%d", t, 11), "2000-01-01");
    EXPECT_EQ(narrow("%Y-%m-%d", t, 10), "error 14");
    EXPECT_EQ(narrow("%Y-%m-%d", t, 11), "2000-01-01");
    // A huge width is refused, not allocated.
    EXPECT_EQ(wide("%2000000000d", t), "error 14");

    // An empty text is terminated and sets no error.
    zq_wchar wout[4] = {'x', 'x', 'x', 'x'};
    auto empty = w("");
    clear(ctx);
    EXPECT_EQ(zq_wcsftime(ctx, wout, 4, empty.data(), &t), 0);
    EXPECT_EQ(wout[0], 0u);
    EXPECT_EQ(err(ctx), 0);
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(zq_mbsftime(ctx, out, 4, "", &t), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(err(ctx), 0);

    // A null format gives 0, the same result as an empty text, so a caller has to read the
    // context's error to tell the two apart.
    EXPECT_EQ(zq_mbsftime(ctx, out, 4, nullptr, &t), 0);
    EXPECT_EQ(err(ctx), ZQ_ENOOPEN);
    clear(ctx);
    EXPECT_EQ(zq_mbsftime(ctx, nullptr, 4, "%Y", &t), 0);
    EXPECT_EQ(err(ctx), ZQ_ENULL);
    EXPECT_EQ(zq_mbsftime(nullptr, out, 4, "%Y", &t), 0);
    EXPECT_EQ(zq_wcsftime(nullptr, wout, 4, empty.data(), &t), 0);
}

TEST_F(TimeFormat, RecordIsNotChanged)
{
    zq_tm t = at(2000, 1, 1, 9, 5, 3, 7, 6, 0);
    t.tm_isdst = 1;
    t.tm_spare[0] = 42;
    zq_tm copy = t;
    EXPECT_EQ(narrow("%c %x %X %r", t), narrow("%c %x %X %r", copy));
    EXPECT_EQ(memcmp(&t, &copy, sizeof t), 0);
}

TEST_F(TimeFormat, LocaleFormatsNestAndStopAtADepth)
{
    const zq_tm t = at(2000, 1, 2, 13, 5, 3, 0, 0, 1);
    EXPECT_EQ(narrow("%x", t), "01/02/2000");
    EXPECT_EQ(narrow("%r", t), "01:05:03 PM");

    // A format that names itself ends with 22 instead of recursing without end.
    zq_wchar *saved = ctx->lc_time.d_fmt_w;
    // The context gets a bare pointer to this buffer, so self has to live as long as the pointer
    // is in use. Expanding it meets %x again at each level, so a depth limit has to end it.
    auto self = w("<%x>");
    ctx->lc_time.d_fmt_w = self.data();
    EXPECT_EQ(narrow("%x", t), "error 22");
    // A missing locale format is skipped.
    ctx->lc_time.d_fmt_w = nullptr;
    EXPECT_EQ(narrow("[%x]", t), "[]");
    ctx->lc_time.d_fmt_w = saved;
}

TEST_F(TimeFormat, MeasuringMode)
{
    // No record is passed, so the measure is the longest text the format can give. %B needs 9 for
    // September, and %D %T needs 8 + 1 + 8 = 17 although %T may write as little as "9:5:3". In
    // %12A the width exceeds the 9 letters of Wednesday and decides.
    struct {
        const char *fmt;
        int64_t chars;
    } cases[] = {
        {"%m/%d/%iY", 10}, {"%Y-%m-%d %H:%M:%S", 19}, {"%B", 9},  {"%a", 3},
        {"%12A", 12},      {"%.5d", 5},               {"%iF", 3}, {"%F4", 4},
        {"%x", 10},        {"%p", 2},                 {"%%", 1},  {"%D %T", 17},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fmt);
        int64_t n = -1;
        EXPECT_EQ(zq_tf_measure(ctx, w(c.fmt).data(), false, &n), 0);
        EXPECT_EQ(n, c.chars);
        EXPECT_EQ(zq_tf_measure(ctx, w(c.fmt).data(), true, &n), 0);
        EXPECT_EQ(n, c.chars); // one byte per character in this code set
    }
    int64_t n = 0;
    // Measuring returns its error code as the result, whereas the formatting calls return 0 and
    // leave the code in the context.
    EXPECT_EQ(zq_tf_measure(ctx, w("%Q").data(), false, &n), ZQ_ENOMATCH);
}

// Alternative digits and eras of the test's own in the English locale.
class TimeFormatOwnConventions : public TimeFormat {
protected:
    void SetUp() override
    {
        TimeFormat::SetUp();
        saved_time = ctx->lc_time;
    }
    void TearDown() override
    {
        // Restored before the base class's teardown, so that the context no longer points into
        // this fixture's vectors by then.
        ctx->lc_time = saved_time;
        TimeFormat::TearDown();
    }
    // A text's position in the list is the digit's value, and the number of texts is the base.
    // Call it once per test: a second call would append the pointers of the earlier texts again.
    void alt_digits(std::vector<std::string> digits)
    {
        for (const std::string &d : digits) {
            alt_texts.push_back(d);
            alt_wide.push_back(text(d));
        }
        // The pointers are taken after the last push_back. Taken in the first loop they could
        // dangle, because a growing vector moves its strings and a short string may keep its
        // characters inside the object.
        for (std::string &s : alt_texts)
            alt_ptrs.push_back(s.data());
        ctx->lc_time.alt_digits = alt_ptrs.data();
        ctx->lc_time.alt_digits_w = alt_wide.data();
        ctx->lc_time.alt_digits_count = static_cast<int32_t>(alt_ptrs.size());
    }
    void eras(std::vector<zq_era> list)
    {
        era_list = std::move(list);
        ctx->lc_time.eras = era_list.data();
        ctx->lc_time.era_count = static_cast<int32_t>(era_list.size());
    }

    zq_lc_time saved_time{};
    std::vector<std::string> alt_texts;
    std::vector<char *> alt_ptrs;
    std::vector<zq_wchar *> alt_wide;
    std::vector<zq_era> era_list;
};

TEST_F(TimeFormatOwnConventions, AlternativeDigits)
{
    alt_digits({"z", "o", "tw"}); // base 3, the last digit two columns wide
    // Day 5 is 12 in base 3, "o" then "tw". Precision counts digits but width counts characters:
    // %.4Od writes four digits in five characters, while %07Od adds "z" until the text is seven
    // characters long.
    const zq_tm t = at(2000, 1, 5, 7, 8, 0, 0, 0, 0);
    EXPECT_EQ(narrow("%Od", t), "otw");
    EXPECT_EQ(narrow("%OH", t), "two");  // 7 = 21 in base 3
    EXPECT_EQ(narrow("%OM", t), "twtw"); // 8 = 22
    EXPECT_EQ(narrow("%OS", t), "zz");   // zero, padded to precision 2 with the zero string
    EXPECT_EQ(narrow("%.4Od", t), "zzotw");
    EXPECT_EQ(narrow("%6Od|", t), "   otw|");
    EXPECT_EQ(narrow("%07Od|", t), "zzzzotw|");
    EXPECT_EQ(narrow("%-5Od|", t), "otw  |");
    EXPECT_EQ(narrow("%Oe", t), "  otw"); // 31 = 1011: two digits more than 5 = 12
    EXPECT_EQ(narrow("%OR", t), "two:twtw");
    EXPECT_EQ(narrow("%OQ", t), "error 22");
    zq_tm bad = t;
    bad.tm_mday = 0;
    EXPECT_EQ(narrow("%Od", bad), "error 27");
}

TEST_F(TimeFormatOwnConventions, EraYearsAdvanceOnTheAnniversary)
{
    char name[] = "Era";
    char second[] = "E";
    auto yf = w("%EC %Ey");
    // The era starts on 8 January 1989, given as day, month, year, and counts up from 1. The end
    // date is all zeros, and the 1 after it leaves the era open towards the future.
    zq_era era{1, 1, 8, 1, 1989, 0, 0, 0, 1, name, second, nullptr, yf.data()};
    eras({era});
    // Before the anniversary the year number is one lower: 7 January 1990 gives 1990 - 1989 + 1 =
    // 2, less 1, so 01, and the next day gives 02. A date before the start belongs to no era here
    // and ends with error 9.
    struct {
        zq_tm tm;
        const char *ey;
    } cases[] = {
        {at(1989, 1, 8), "01"},  {at(1990, 1, 7), "01"}, {at(1990, 1, 8), "02"},
        {at(2000, 12, 31), "12"}, {at(1989, 1, 7), "error 9"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ey);
        EXPECT_EQ(narrow("%Ey", c.tm), c.ey);
    }
    EXPECT_EQ(narrow("%EY|%Eg|%EC", at(1990, 1, 8)), "Era 02|E|Era");
    zq_tm bad = at(1990, 13, 8);
    EXPECT_EQ(narrow("%Ey", bad), "error 30");
    EXPECT_EQ(narrow("%EQ", at(1990, 1, 8)), "error 22");
}

TEST(EraRules, ContainsWithBothDirectionsAndEnds)
{
    zq_era closed{1, 1, 8, 1, 1989, 30, 4, 2019, 0, nullptr, nullptr, nullptr, nullptr};
    zq_era back{-1, 1, 31, 12, -1, 0, 0, 0, -1, nullptr, nullptr, nullptr, nullptr};
    struct {
        const zq_era *era;
        int d, m, y;
        // 0 means that the era holds the date and -1 that it does not, so the result must not be
        // used as a truth value.
        int32_t in;
    } cases[] = {
        {&closed, 8, 1, 1989, 0},   {&closed, 7, 1, 1989, -1}, {&closed, 30, 4, 2019, 0},
        {&closed, 1, 5, 2019, -1},  {&back, 31, 12, -1, 0},    {&back, 1, 1, -500, 0},
        {&back, 1, 1, 0, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zq_era_contains(c.era, c.d, c.m, c.y), c.in) << c.d << "/" << c.m << "/" << c.y;
    // A backward era counts away from its start: year -1 is 1, so year -10 is 10. As the start is
    // the last day of a year, 1 June and 31 December of one year get the same number.
    zq_dt_work t = zq_dt_from_tm(at(-10, 6, 1));
    t.year = -10 - 1900;
    EXPECT_EQ(zq_era_year(&back, &t), 10);
    t.mon = 11;
    t.mday = 31;
    EXPECT_EQ(zq_era_year(&back, &t), 10);
}

// The shipped locales' eras, written as the C library writes them.
struct glibc_case {
    // This name goes to zq_lc_load and the next one to newlocale. Both have to stand for the same
    // code set, because the two results are compared byte by byte.
    const char *spec;
    const char *compiled;
    const char *fmt;
    int y, m, d;
};

class ShippedEras : public ::testing::TestWithParam<glibc_case> {};

TEST_P(ShippedEras, AsTheCLibrary)
{
    const glibc_case &c = GetParam();
    lc_test::shipped_env env;
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, c.spec, nullptr, nullptr), 0);
    locale_t loc = newlocale(LC_ALL_MASK, c.compiled, nullptr);
    ASSERT_NE(loc, nullptr);
    struct tm ct {};
    ct.tm_year = c.y - 1900;
    ct.tm_mon = c.m - 1;
    ct.tm_mday = c.d;
    char expected[128] = {};
    ASSERT_GT(strftime_l(expected, sizeof expected, c.fmt, &ct, loc), 0u);
    zq_tm t = at(c.y, c.m, c.d);
    char out[128] = {};
    clear(ctx);
    EXPECT_GT(zq_mbsftime(ctx, out, sizeof out, c.fmt, &t), 0);
    EXPECT_EQ(err(ctx), 0);
    EXPECT_STREQ(out, expected);
    freelocale(loc);
    zq_lc_unload(ctx);
}

// 1 May 2019 is the first day of Reiwa and 8 January 1989 the first of Heisei, so a start date
// taken one day late would miss the right era. The Thai years are Buddhist ones, 543 ahead: 2025
// is 2568.
INSTANTIATE_TEST_SUITE_P(
    JapaneseAndThai, ShippedEras,
    ::testing::Values(glibc_case{"ja_jp.ujis", "ja_JP.EUC-JP", "%EY", 2019, 5, 1},
                      glibc_case{"ja_jp.ujis", "ja_JP.EUC-JP", "%EY", 2025, 3, 1},
                      glibc_case{"ja_jp.ujis", "ja_JP.EUC-JP", "%EC %Ey", 1990, 1, 7},
                      glibc_case{"ja_jp.ujis", "ja_JP.EUC-JP", "%Ex", 1989, 1, 8},
                      glibc_case{"th_th.thai620", "th_TH.TIS-620", "%Ey", 2025, 6, 1},
                      glibc_case{"th_th.thai620", "th_TH.TIS-620", "%EY", 2025, 6, 1}));

} // namespace

namespace {

// In a multibyte code set the two measures differ: names count their characters or bytes.
TEST(TimeMeasure, CharactersAndBytesOfJapaneseNames)
{
    lc_test::isolated_env env;
    const char *build = std::getenv("KIT_BUILD_DIR");
    // Without KIT_BUILD_DIR the locales are looked for from the working directory, so the test
    // then has to run in the build directory.
    env.env.set("VELMORTADIR", build != nullptr ? build : ".");
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, "ja_jp.ujis", nullptr, nullptr), 0);
    for (int32_t kind : {1, 3}) {
        char **names = nullptr;
        int32_t n = 0;
        ASSERT_EQ(zq_mbstimeinfo(ctx, kind, &names, &n), 0);
        // The measure has to cover the longest name. The two maxima are kept apart because the
        // name with most bytes need not be the one with most characters.
        int64_t most_bytes = 0, most_chars = 0;
        for (int32_t i = 0; i < n; ++i) {
            int64_t b = static_cast<int64_t>(strlen(names[i]));
            int64_t c = 0;
            // The cast matters where char is signed: a lead byte would be negative there and never
            // reach 0x80. Three two-byte characters make c 3 and b 6.
            for (const unsigned char *p = reinterpret_cast<unsigned char *>(names[i]); *p != 0;
                 p += *p >= 0x80 ? 2 : 1) // EUC-JP: these names hold one- and two-byte characters
                ++c;
            most_bytes = std::max(most_bytes, b);
            most_chars = std::max(most_chars, c);
            _zq_ext_free(names[i]);
        }
        _zq_ext_free(names);
        auto fmt = w(kind == 1 ? "%A" : "%B");
        int64_t chars = 0, bytes = 0;
        ASSERT_EQ(zq_tf_measure(ctx, fmt.data(), false, &chars), 0);
        ASSERT_EQ(zq_tf_measure(ctx, fmt.data(), true, &bytes), 0);
        EXPECT_EQ(chars, most_chars);
        EXPECT_EQ(bytes, most_bytes);
        // Shows that the locale really has names of more than one byte per character; otherwise
        // both measures would be equal and the checks above would prove little.
        EXPECT_GT(bytes, chars);
    }
    // A year format of an era holds a two-byte character after the year.
    int64_t bytes = 0, chars = 0;
    ASSERT_EQ(zq_tf_measure(ctx, w("%EY").data(), true, &bytes), 0);
    ASSERT_EQ(zq_tf_measure(ctx, w("%EY").data(), false, &chars), 0);
    EXPECT_GT(bytes, chars);
    zq_lc_unload(ctx);
}

} // namespace
