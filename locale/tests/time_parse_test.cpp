// Dates and times read by strftime-style formats: the directives and their errors, the
// assembly of hours and years, and the round trip of every prepared format of every shipped
// locale through the formatter and back.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "lc_trie.h"
#include "numfmt_test_util.h"
#include "zq_context.h"
#include "zq_datetime.h"

namespace {

using numfmt_test::clear;
using numfmt_test::err;

// The override is set without a context, so it would last into later tests. A destructor also runs
// when a failed ASSERT leaves the test early.
struct override_reset {
    ~override_reset() { zq_reset_time(); }
};

// The fields of a record that a case checks: -1 leaves a field unchecked.
struct fields {
    // Zero is a real value for most of these fields, as in January or midnight, so -1 has to mark
    // the unchecked ones. A negative expected value therefore cannot be tested.
    int year = -1, mon = -1, mday = -1, hour = -1, min = -1, sec = -1, wday = -1, yday = -1,
        fraction = -1;
};

struct parse_case {
    const char *fmt;
    const char *text;
    int32_t error; // 0: success
    fields want;
    size_t unread = 0; // characters left after the position returned
};

class TimeParse : public numfmt_test::ShippedLocale {};

TEST_F(TimeParse, DirectivesAndErrors)
{
    fields none;
    // Fraction digits are scaled to six places: "5" gives 500000, and "1234567" is cut to 123456.
    // Hour 12 stays 12 until %p makes it 0 for AM. %Y%m%d splits "20001231" by default widths of
    // 4, 2 and 2, but %C would take all of "1905" and fail. The weekday and day of year follow
    // from a full date: 31 December 1999 gives 5 and 364.
    const parse_case cases[] = {
        {"%m/%d/%Y", "12/31/1999", 0, {99, 11, 31, -1, -1, -1, 5, 364}},
        {"%d %B %Y", "5 january 2000", 0, {100, 0, 5, -1, -1, -1, 3, 4}},
        {"%d %B %Y", "5 JANUARY 2000", 0, {100, 0, 5}},
        {"%d %b %Y", "5 Jan 2000", 0, {100, 0, 5}},
        {"%H:%M", " 9:05", 0, {-1, -1, -1, 9, 5}},
        {"%H:%M", "24:00", ZQ_ETIME_HOUR, none},
        {"%I %p", "12 AM", 0, {-1, -1, -1, 0}},
        {"%I %p", "1 pm", 0, {-1, -1, -1, 13}},
        {"%I", "12", 0, {-1, -1, -1, 12}},
        {"%a %m/%d/%Y", "Mon 01/03/2000", 0, {100, 0, 3, -1, -1, -1, 1}},
        {"%a %m/%d/%Y", "Tue 01/03/2000", ZQ_ETIME_NOWDAY, none},
        {"%A", "Saturday", 0, {-1, -1, -1, -1, -1, -1, 6}},
        {"%u", "7", 0, {-1, -1, -1, -1, -1, -1, 0}},
        {"%u", "8", ZQ_ETIME_WDAY, none},
        {"%w", "7", ZQ_EBADARG, none},
        {"%T", "23:59:58", 0, {-1, -1, -1, 23, 59, 58}},
        {"%R rest", "1:2 rest", 0, {-1, -1, -1, 1, 2}},
        {"%F", "5", 0, {.fraction = 500000}},
        {"%F", "1234567", 0, {.fraction = 123456}},
        {"%F3", "12", ZQ_ETIME_NOFRACTION, none},
        {"%F8", "12", ZQ_ENOMATCH, none},
        {"%iF", ".25", 0, {.fraction = 250000}},
        {"%iF", "25", ZQ_ETIME_NOPOINT, none},
        {"%iF", ".x", ZQ_ETIME_NOFRACTION, none},
        {"%m/%d/%iY", "02/29/1996", 0, {96, 1, 29}},
        {"%j %Y", "060 2000", 0, {100, -1, -1, -1, -1, -1, -1, 59}},
        {"%Y%m%d", "20001231", 0, {100, 11, 31}},
        {"%m/%d/%Y", "02/30/2000", ZQ_ETIME_MDAY, none},
        {"%m/%d/%Y", "13/01/2000", ZQ_ETIME_MONTH, none},
        {"%m/%d/%Y", "x/01/2000", ZQ_ETIME_NOMONTH, none},
        {"%d", "x", ZQ_ETIME_NOMDAY, none},
        {"%S", "", ZQ_ETIME_NOSECOND, none},
        {"%M", "m", ZQ_ETIME_NOMINUTE, none},
        {"%B", "Smarch", ZQ_ETIME_NOMONNAME, none},
        {"%Y", "y", ZQ_ETIME_NOYEAR, none},
        {"%p", "XM", ZQ_ETIME_NOTEXT, none},
        {"%H-%M", "1:2", ZQ_ETIME_NOTEXT, none},
        {"%%", "x", ZQ_ENOMATCH, none},
        {"%Q", "x", ZQ_ENOMATCH, none},
        {"%n", "x", ZQ_ETIME_NOTEXT, none},
        {"%Y%n%m", "2000 \t 05", 0, {100, 4}},
        {"%Y", "2000 and more", 0, {100}, 9},
        {"%C %y", "19 05", 0, {5}},
        {"%C%y", "1905", ZQ_ETIME_YEAR, none}, // %C has no default width
        {"%C", "19", 0, {0}},
        {"%Ey %EC", "12 19", 0, {12}}, // no eras: the plain %y and %C
    };
    for (const parse_case &c : cases) {
        SCOPED_TRACE(std::string(c.fmt) + " on '" + c.text + "'");
        zq_tm tm{};
        // Zero is not a day of any month, so the record starts on day 1 to hold a real date even
        // when the format reads no day.
        tm.tm_mday = 1;
        zq_tm before = tm;
        clear(ctx);
        // The current date is passed as month, day, year: 15 June 2026. With it fixed, no century
        // chosen for a two-digit year can depend on the day the test runs.
        const char *end = zq_mbsptime_internal(ctx, c.text, c.fmt, &tm, 6, 15, 2026, 'C');
        if (c.error != 0) {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(err(ctx), c.error);
            EXPECT_EQ(memcmp(&tm, &before, sizeof tm), 0); // the record is not touched
            continue;
        }
        ASSERT_NE(end, nullptr) << "error " << err(ctx);
        // Unless a case says otherwise the whole text must be used up. "2000 and more" stops after
        // the year and leaves 9 characters.
        EXPECT_EQ(strlen(end), c.unread);
        const fields &f = c.want;
        auto check = [](int want, int got, const char *what) {
            if (want >= 0) {
                EXPECT_EQ(got, want) << what;
            }
        };
        check(f.year, tm.tm_year, "year");
        check(f.mon, tm.tm_mon, "month");
        check(f.mday, tm.tm_mday, "day");
        check(f.hour, tm.tm_hour, "hour");
        check(f.min, tm.tm_min, "minute");
        check(f.sec, tm.tm_sec, "second");
        check(f.wday, tm.tm_wday, "day of week");
        check(f.yday, tm.tm_yday, "day of year");
        check(f.fraction, tm.tm_fraction, "fraction");
    }
}

TEST_F(TimeParse, CenturyRulesFromTheOverride)
{
    override_reset reset;
    zq_set_current_time(1, 1, 2000);
    // On 1 January 2000, 31 December 99 was yesterday in 1999, which suits P and C. F needs a
    // later date and gives 2099, and R takes the current century, also 2099. %iY applies the rule
    // to "99" but takes "1999" as it stands, even under F. With F, 2 January 00 is tomorrow and so
    // stays in 2000.
    struct {
        const char *fmt;
        const char *text;
        char rule;
        int year;
    } cases[] = {
        {"%m/%d/%y", "12/31/99", 'P', 1999}, {"%m/%d/%y", "12/31/99", 'F', 2099},
        {"%m/%d/%y", "12/31/99", 'R', 2099}, {"%m/%d/%y", "12/31/99", 'C', 1999},
        {"%iY", "99", 'P', 1999},            {"%iY", "1999", 'F', 1999},
        {"%D", "01/02/00", 'F', 2000},
    };
    for (const auto &c : cases) {
        zq_tm tm{};
        ASSERT_NE(zq_mbsptime(ctx, c.text, c.fmt, &tm, c.rule), nullptr) << c.fmt << c.rule;
        EXPECT_EQ(tm.tm_year + 1900, c.year) << c.fmt << " " << c.text << " " << c.rule;
    }
}

TEST_F(TimeParse, WideFormsAndArguments)
{
    zq_tm tm{};
    auto text = numfmt_test::w("2000-05-06x");
    auto fmt = numfmt_test::w("%Y-%m-%d");
    const zq_wchar *end = zq_wcsptime(ctx, text.data(), fmt.data(), &tm, 'C');
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(*end, static_cast<zq_wchar>('x'));
    // The text holds no weekday; 6, Saturday, is worked out from the date.
    EXPECT_EQ(tm.tm_wday, 6);
    clear(ctx);
    EXPECT_EQ(zq_mbsptime(ctx, "x", nullptr, &tm, 'C'), nullptr);
    EXPECT_EQ(err(ctx), ZQ_ENOOPEN);
    EXPECT_EQ(zq_mbsptime(nullptr, "1", "%d", &tm, 'C'), nullptr);
    EXPECT_EQ(zq_wcsptime(nullptr, text.data(), fmt.data(), &tm, 'C'), nullptr);
    const char *t = "abc";
    // This compares addresses, not characters: the position returned points into the caller's own
    // text.
    EXPECT_EQ(zq_mbsptime(ctx, t, "", &tm, 'C'), t); // an empty format reads nothing
    // A locale format that names itself stops at the depth limit.
    zq_wchar *saved = ctx->lc_time.d_fmt_w;
    auto self = numfmt_test::w("%x");
    // The context now points into a local buffer, so the saved pointer has to go back before the
    // test ends.
    ctx->lc_time.d_fmt_w = self.data();
    clear(ctx);
    EXPECT_EQ(zq_mbsptime(ctx, "1", "%x", &tm, 'C'), nullptr);
    EXPECT_EQ(err(ctx), ZQ_ENOMATCH);
    ctx->lc_time.d_fmt_w = saved;
}

// Every prepared format of a shipped locale writes a table of dates that reads back to the
// same values of every field the format carries.
class ShippedRoundTrip : public ::testing::TestWithParam<const char *> {};

TEST_P(ShippedRoundTrip, PreparedFormatsReadBackWhatTheyWrite)
{
    lc_test::isolated_env env;
    const char *build = std::getenv("KIT_BUILD_DIR");
    env.env.set("VELMORTADIR", build != nullptr ? build : ".");
    zq_locale *ctx = nullptr;
    ASSERT_EQ(zq_lc_load(&ctx, GetParam(), nullptr, nullptr), 0);
    const int32_t items[] = {0, 61, 62, 63, 67, 68, 69};
    struct {
        int y, m, d, h, mi, s;
    } dates[] = {
        {2000, 1, 1, 0, 0, 0},     {1999, 12, 31, 23, 59, 59}, {2019, 5, 1, 12, 30, 5},
        {1989, 1, 8, 11, 5, 9},    {2024, 2, 29, 13, 1, 0},    {2025, 6, 30, 9, 45, 30},
        {2049, 10, 10, 21, 10, 10}, {1960, 3, 15, 6, 7, 8},
    };
    auto make = [](int y, int m, int d, int h, int mi, int s) {
        zq_tm t{};
        t.tm_year = y - 1900;
        t.tm_mon = m - 1;
        t.tm_mday = d;
        t.tm_hour = h;
        t.tm_min = mi;
        t.tm_sec = s;
        int32_t dn = 0;
        zq_daynum(nullptr, m, d, y, &dn);
        // Day 0 is 31 December 1899, a Sunday, so the remainder by 7 is the weekday itself. Before
        // that date the remainder can be negative in C++; adding 7 mends it, so day -1 gives 6,
        // Saturday. The weekday must be right, because reading rejects one that does not fit the
        // date.
        t.tm_wday = ((dn % 7) + 7) % 7;
        int32_t first = 0;
        zq_daynum(nullptr, 1, 1, y, &first);
        // Counting from 1 January makes the first day of the year 0 and 31 December 1999 day 364.
        t.tm_yday = dn - first;
        return t;
    };
    int checked = 0;
    for (int32_t item : items) {
        std::string fmt = zq_get_ltime_fmts(ctx, item);
        if (fmt.empty())
            continue;
        for (const auto &dt : dates) {
            SCOPED_TRACE("item " + std::to_string(item) + " date " + std::to_string(dt.y) + "-" +
                         std::to_string(dt.m) + "-" + std::to_string(dt.d));
            zq_tm orig = make(dt.y, dt.m, dt.d, dt.h, dt.mi, dt.s);
            char text[256];
            clear(ctx);
            ASSERT_GT(zq_mbsftime(ctx, text, sizeof text, fmt.c_str(), &orig), 0)
                << "error " << err(ctx);
            // A field is carried when changing it changes the text; the record read into
            // starts with every carried field wrong.
            zq_tm start = orig;
            // The other values wrap round to stay in range and still differ from the original. A
            // day becomes at most 28, which exists in any month: 31 % 28 + 1 = 4 and 28 % 28 + 1 =
            // 1. A field left equal here would look as if the format did not carry it.
            struct {
                int32_t zq_tm::*field;
                int32_t other;
            } probes[] = {{&zq_tm::tm_year, orig.tm_year + 1}, {&zq_tm::tm_mon, (orig.tm_mon + 1) % 12},
                          {&zq_tm::tm_mday, orig.tm_mday % 28 + 1}, {&zq_tm::tm_hour, (orig.tm_hour + 1) % 24},
                          {&zq_tm::tm_min, (orig.tm_min + 1) % 60}, {&zq_tm::tm_sec, (orig.tm_sec + 1) % 60}};
            for (const auto &p : probes) {
                zq_tm changed = orig;
                changed.*p.field = p.other;
                char other[256];
                zq_mbsftime(ctx, other, sizeof other, fmt.c_str(), &changed);
                // A field that the format does not carry keeps its right value in start, so the
                // comparisons at the end hold for it without being read.
                if (strcmp(other, text) != 0)
                    start.*p.field = p.other;
            }
            zq_tm back = start;
            // Reading into start proves that the carried fields come from the text. The fixed
            // current date, 15 June 2010, keeps the result the same on any day.
            const char *end =
                zq_mbsptime_internal(ctx, text, fmt.c_str(), &back, 6, 15, 2010, 'C');
            ASSERT_NE(end, nullptr) << "'" << text << "' error " << err(ctx);
            EXPECT_EQ(*end, 0);
            EXPECT_EQ(back.tm_year, orig.tm_year);
            EXPECT_EQ(back.tm_mon, orig.tm_mon);
            EXPECT_EQ(back.tm_mday, orig.tm_mday);
            EXPECT_EQ(back.tm_hour, orig.tm_hour);
            EXPECT_EQ(back.tm_min, orig.tm_min);
            EXPECT_EQ(back.tm_sec, orig.tm_sec);
            ++checked;
        }
    }
    // Empty formats are skipped above, so without this count a locale that has none of the formats
    // would pass with nothing tested.
    EXPECT_GT(checked, 0);
    zq_lc_unload(ctx);
}

INSTANTIATE_TEST_SUITE_P(Locales, ShippedRoundTrip,
                         ::testing::Values("en_us.8859-1", "en_us.cp1252", "en_us.utf8",
                                           "ja_jp.ujis", "th_th.thai620"));

} // namespace

namespace {

// The Hebrew fixture: dates are written in the local calendar and read back to Gregorian.
class HebrewDates : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.env.set("ZQ_PATH", (lc_test::fixtures() / "locale").string() + ";" +
                                   (build != nullptr ? build : ".") + "/lvx/cm3");
        // Locale variables set in the tester's own shell are removed, so that they cannot choose a
        // locale in place of the two files loaded below.
        for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_COLLATE", "ZQ_NUMERIC", "ZQ_MONETARY",
                              "ZQ_TIME", "ZQ_MESSAGES", "ZQ_LANG"})
            env.env.unset(v);
        ASSERT_EQ(zq_create_null_locale_4(&ctx), 0);
        for (auto [cat, file] : {std::pair{ZQ_LC_CTYPE, "tiny.lco"}, {ZQ_LC_TIME, "hebrew.lco"}}) {
            // The name returned belongs to the caller and has to be released with
            // zq_destroystring.
            char *r = zq_setlocale_4(ctx, cat, file);
            ASSERT_NE(r, nullptr) << file;
            zq_destroystring(r);
        }
    }
    void TearDown() override { zq_lc_unload(ctx); }

    lc_test::isolated_env env;
    zq_locale *ctx = nullptr;
};

TEST_F(HebrewDates, WrittenLocallyAndReadBack)
{
    // The input is Gregorian and the text is in the Hebrew calendar, whose months are numbered
    // from Tishri as 01. In the leap year 5784 the extra month makes Adar I 06 and Adar II 07, so
    // both months are covered.
    struct {
        int y, m, d; // Gregorian
        const char *numeric;
    } cases[] = {
        {2025, 9, 23, "01/01/5786"}, // 1 Tishri 5786
        {2024, 3, 24, "14/07/5784"}, // 14 Adar II 5784, month 6 of a leap year
        {2024, 2, 10, "01/06/5784"}, // 1 Adar I
    };
    for (const auto &c : cases) {
        zq_tm t{};
        t.tm_year = c.y - 1900;
        t.tm_mon = c.m - 1;
        t.tm_mday = c.d;
        char text[64];
        ASSERT_GT(zq_mbsftime(ctx, text, sizeof text, "%d/%m/%Y", &t), 0) << err(ctx);
        EXPECT_STREQ(text, c.numeric);
        for (const char *fmt : {"%d/%m/%Y", "%d %B %Y"}) {
            ASSERT_GT(zq_mbsftime(ctx, text, sizeof text, fmt, &t), 0);
            // The record starts empty, so the Gregorian year, month and day compared below must
            // have come from the text.
            zq_tm back{};
            ASSERT_NE(zq_mbsptime(ctx, text, fmt, &back, 'C'), nullptr) << text << " " << err(ctx);
            EXPECT_EQ(back.tm_year, t.tm_year) << text;
            EXPECT_EQ(back.tm_mon, t.tm_mon) << text;
            EXPECT_EQ(back.tm_mday, t.tm_mday) << text;
        }
    }
}

} // namespace

namespace {

// Alternative digits of the test's own ("z", "o", "tw": base 3) with their trie.
class AltDigitParse : public numfmt_test::ShippedLocale {
protected:
    void SetUp() override
    {
        numfmt_test::ShippedLocale::SetUp();
        saved = ctx->lc_time;
        const char *digits[] = {"z", "o", "tw"};
        // The trie maps each digit's text to its value, which is its place in the array. Inserting
        // takes the address of the root, so the pointer is handed to the context after the last
        // insert.
        for (int32_t i = 0; i < 3; ++i)
            ASSERT_EQ(zq_wtrie_insert(ctx, &trie, digits[i], i), 0);
        for (int32_t i = 0; i < 3; ++i) {
            texts.push_back(digits[i]);
            wide.push_back(text(digits[i]));
        }
        // A separate loop, because push_back may move the strings, and a pointer taken earlier
        // could then refer to characters that are gone.
        for (std::string &s : texts)
            ptrs.push_back(s.data());
        zq_lc_time &t = ctx->lc_time;
        t.alt_digits = ptrs.data();
        t.alt_digits_w = wide.data();
        t.alt_digits_count = 3;
        t.alt_digits_trie = trie;
    }
    void TearDown() override
    {
        // The context gets its own data back first, so it no longer refers to the trie when that
        // is freed. The test made the trie and has to free it itself.
        ctx->lc_time = saved;
        zq_wtrie_free(trie);
        numfmt_test::ShippedLocale::TearDown();
    }

    zq_lc_time saved{};
    zq_wtrie *trie = nullptr;
    std::vector<std::string> texts;
    std::vector<char *> ptrs;
    std::vector<zq_wchar *> wide;
};

TEST_F(AltDigitParse, NumbersInAlternativeDigits)
{
    // Texts are read as base 3: "otw" is 1 * 3 + 2 = 5, "oz" is 3 and so March, stored as 2, and "
    // two" is 2 * 3 + 1 = 7 after the leading space is skipped.
    struct {
        const char *fmt, *text;
        int32_t error;
        int mon, mday, hour;
    } cases[] = {
        {"%Om", "o", 0, 0, 1, 0},              // January
        {"%Om", "ooo", ZQ_ETIME_MONTH, 0, 0, 0}, // 13 in a twelve-month calendar
        {"%Od/%Om", "otw/oz", 0, 2, 5, 0},
        {"%OH", " two", 0, 0, 1, 7},
        {"%OH", "x", ZQ_ETIME_NOHOUR, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fmt) + " on '" + c.text + "'");
        zq_tm tm{};
        tm.tm_mday = 1;
        clear(ctx);
        const char *end = zq_mbsptime(ctx, c.text, c.fmt, &tm, 'C');
        if (c.error != 0) {
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(err(ctx), c.error);
            continue;
        }
        ASSERT_NE(end, nullptr) << err(ctx);
        EXPECT_EQ(tm.tm_mon, c.mon);
        EXPECT_EQ(tm.tm_mday, c.mday);
        EXPECT_EQ(tm.tm_hour, c.hour);
    }
    // What the formatter writes reads back.
    zq_tm t{};
    // These values need several digits each: month 11 is 102 in base 3, written "oztw", day 29 is
    // 1002, written "ozztw", and hour 23 is 212, written "twotw". The reader has to split such
    // runs into the right digits although "tw" is longer than the others.
    t.tm_mon = 10;
    t.tm_mday = 29;
    t.tm_hour = 23;
    char text[64];
    ASSERT_GT(zq_mbsftime(ctx, text, sizeof text, "%Om %Od %OH", &t), 0);
    zq_tm back{};
    ASSERT_NE(zq_mbsptime(ctx, text, "%Om %Od %OH", &back, 'C'), nullptr) << text;
    EXPECT_EQ(back.tm_mon, 10);
    EXPECT_EQ(back.tm_mday, 29);
    EXPECT_EQ(back.tm_hour, 23);
}

} // namespace
