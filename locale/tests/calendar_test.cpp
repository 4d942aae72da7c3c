// Calendars of the time category: known dates of the Hebrew and Hijri calendars, the range
// ends, every day of each range converted there and back, month names of Hebrew leap
// years, failures that leave a zero record and the error word alone, and the century of
// two-digit local years against a fixed current date.
#include <cstring>

#include "lc_test_util.h"
#include "zq_api.h"
#include "zq_calendar.h"
#include "zq_context.h"

namespace {

// The fixture directory comes first, then lvx/cm3 under the build directory. With KIT_BUILD_DIR
// unset that part is taken from the current directory.
std::string calendar_search_path(const std::string &dir)
{
    const char *build = std::getenv("KIT_BUILD_DIR");
    return dir + ";" + (build != nullptr ? build : ".") + "/lvx/cm3";
}

// The Hijri fixture with one line replaced: the arabic locale differs only in its calendar.
std::string hijri_with_line(int line, const std::string &replacement)
{
    // Lines are counted from 1 and put back one for one, so the copy keeps the fixture's line
    // count; a number past the end changes no line. A last line without a line end gains one.
    std::istringstream in(lc_test::read_file(lc_test::fixtures() / "locale" / "hijri.lco"));
    std::string out, text;
    for (int n = 1; std::getline(in, text); ++n)
        out += (n == line ? replacement : text) + "\n";
    return out;
}
// Lines added to or removed from hijri.lco before its calendar line must move this number too;
// FixturesNameTheirCalendars checks that the changed copy loads as ZQ_CAL_ARABIC.
constexpr int calendar_line = 23;

// Takes a full year and a month from 0, and stores the year less 1900, so year 1 becomes -1899.
// Nothing is checked or derived: tm_wday and tm_yday stay 0, and month 12 passes through for the
// row that needs it.
zq_tm_work gregorian(int32_t year, int32_t mon, int32_t mday)
{
    zq_tm_work w{};
    w.tm_year = year - 1900;
    w.tm_mon = mon;
    w.tm_mon_name = mon;
    w.tm_mday = mday;
    return w;
}

// Contexts whose time category comes from the fixtures: Hebrew, Hijri, arabic, Gregorian.
class Calendars : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The variant has to be on disk before with_time("arabic.lco") runs below. Its own
        // directory leads ZQ_PATH, and the other fixtures are found further along the list.
        env.dir.write("variants/arabic.lco", hijri_with_line(calendar_line, "arabic"));
        env.env.set("ZQ_PATH", (env.dir.path() / "variants").string() + ";" +
                                   calendar_search_path((lc_test::fixtures() / "locale").string()));
        for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_COLLATE", "ZQ_NUMERIC", "ZQ_MONETARY",
                              "ZQ_TIME", "ZQ_MESSAGES", "ZQ_LANG"})
            env.env.unset(v);
        hebrew = with_time("hebrew.lco");
        hijri = with_time("hijri.lco");
        arabic = with_time("arabic.lco");
        greg = with_time("tiny.lco");
    }
    void TearDown() override
    {
        for (zq_locale *c : {hebrew, hijri, arabic, greg})
            zq_lc_unload(c);
    }
    // Ctype comes from tiny.lco in each context, so the contexts differ in their time category
    // alone. The checks are EXPECT because GoogleTest's ASSERT macros return without a value and
    // cannot stand in a function that returns one. The caller owns the context.
    zq_locale *with_time(const char *file)
    {
        zq_locale *ctx = nullptr;
        EXPECT_EQ(zq_create_null_locale_4(&ctx), 0);
        char *r = zq_setlocale_4(ctx, ZQ_LC_CTYPE, "tiny.lco");
        EXPECT_NE(r, nullptr);
        zq_destroystring(r);
        r = zq_setlocale_4(ctx, ZQ_LC_TIME, file);
        EXPECT_NE(r, nullptr) << file;
        zq_destroystring(r);
        return ctx;
    }

    lc_test::isolated_env env;
    zq_locale *hebrew = nullptr;
    zq_locale *hijri = nullptr;
    zq_locale *arabic = nullptr;
    zq_locale *greg = nullptr;
};

TEST_F(Calendars, FixturesNameTheirCalendars)
{
    EXPECT_EQ(hebrew->lc_time.calendar, ZQ_CAL_HEBREW);
    EXPECT_EQ(hijri->lc_time.calendar, ZQ_CAL_HIJRI);
    EXPECT_EQ(hijri->lc_time.mon_count, 12);
    EXPECT_EQ(arabic->lc_time.calendar, ZQ_CAL_ARABIC);
    EXPECT_EQ(greg->lc_time.calendar, ZQ_CAL_GREGORIAN);
}

// A Gregorian date and its local form; ok false: outside the calendar's range.
struct known_date {
    const char *why;
    int32_t kind;
    int32_t year, mon, mday; // Gregorian, month 0-based
    bool ok;
    int32_t l_year, l_mon, l_name, l_mday, l_wday;
};

TEST_F(Calendars, KnownDates)
{
    const known_date cases[] = {
        {"new year 5786, a Tuesday", 2, 2025, 8, 23, true, 5786, 0, 0, 1, 2},
        {"Adar II of a leap year, a Sunday", 2, 2024, 2, 24, true, 5784, 6, 13, 14, 0},
        {"Adar I of a leap year", 2, 2024, 1, 10, true, 5784, 5, 12, 1, 6},
        {"Nisan of a leap year keeps its regular name", 2, 2024, 3, 23, true, 5784, 7, 6, 15, 2},
        {"Adar of a regular year", 2, 2025, 2, 14, true, 5785, 5, 5, 14, 5},
        {"Nisan of a regular year", 2, 2025, 3, 13, true, 5785, 6, 6, 15, 0},
        {"new year 5785", 2, 2024, 9, 3, true, 5785, 0, 0, 1, 4},
        {"first day of the range", 2, 1, 0, 1, true, 3761, 3, 3, 18, 1},
        {"the day before the range", 2, 0, 11, 31, false, 0, 0, 0, 0, 0},
        {"last day of the range", 2, 10000, 1, 23, true, 13760, 3, 3, 23, 3},
        {"the day after the range", 2, 10000, 1, 24, false, 0, 0, 0, 0, 0},
        {"Hijri new year 1447, a Thursday", 3, 2025, 5, 26, true, 1447, 0, 0, 1, 4},
        {"Hijri day 0", 3, 622, 6, 18, true, 1, 0, 0, 1, 4},
        {"before Hijri day 0", 3, 622, 6, 17, false, 0, 0, 0, 0, 0},
        {"Ramadan 1446", 3, 2025, 1, 28, true, 1446, 8, 8, 1, 5},
        {"last day of the Hijri range", 3, 10323, 9, 20, true, 9999, 11, 11, 29, 6},
        {"after the Hijri range", 3, 10323, 9, 21, false, 0, 0, 0, 0, 0},
        {"a day that does not exist", 3, 2023, 1, 29, false, 0, 0, 0, 0, 0},
        {"a month that does not exist", 2, 2023, 12, 1, false, 0, 0, 0, 0, 0},
    };
    for (const known_date &c : cases) {
        SCOPED_TRACE(c.why);
        zq_locale *ctx = c.kind == 2 ? hebrew : hijri;
        zq_tm_work g = gregorian(c.year, c.mon, c.mday);
        g.tm_hour = 13;
        g.tm_min = 14;
        g.tm_sec = 15;
        g.tm_fraction = 16;
        g.tm_isdst = 1;
        g.tm_spare[0] = 17;
        g.tm_spare[1] = 18;
        zq_tm_work l;
        // The output starts full of 0x5A, so the zero record expected after a failure proves that
        // the call itself cleared it.
        memset(&l, 0x5A, sizeof l);
        *_zq_ext_errno(ctx) = 0;
        int32_t r = zq_cal_gregorian_to_local(ctx, &g, &l);
        EXPECT_EQ(*_zq_ext_errno(ctx), 0);
        if (!c.ok) {
            EXPECT_EQ(r, -1);
            zq_tm_work zero{};
            EXPECT_EQ(memcmp(&l, &zero, sizeof l), 0);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(l.tm_year + 1900, c.l_year);
        EXPECT_EQ(l.tm_mon, c.l_mon);
        EXPECT_EQ(l.tm_mon_name, c.l_name);
        EXPECT_EQ(l.tm_mday, c.l_mday);
        EXPECT_EQ(l.tm_wday, c.l_wday);
        EXPECT_EQ(l.tm_hour, 13);
        EXPECT_EQ(l.tm_min, 14);
        EXPECT_EQ(l.tm_sec, 15);
        EXPECT_EQ(l.tm_fraction, 16);
        EXPECT_EQ(l.tm_isdst, 1);
        EXPECT_EQ(l.tm_spare[0], 17);
        EXPECT_EQ(l.tm_spare[1], 18);
    }
}

// Every day of the Gregorian range: the local date moves on by one day each time (or starts
// a month or a year), the local years have the calendar's lengths, the day of week follows
// the Gregorian one, and the way back gives the same Gregorian record.
void walk_range(zq_locale *ctx, zq_tm_work first, zq_tm_work last,
                std::initializer_list<int32_t> year_lengths)
{
    // The -1 stays in g for the whole walk, so the conversion has to work out the weekday from the
    // date.
    zq_tm_work g = first;
    g.tm_wday = -1;
    zq_tm_work prev{};
    bool have_prev = false;
    int32_t wday = -1;
    int64_t days = 0;
    int32_t mismatches = 0;
    for (;;) {
        zq_tm_work l{};
        zq_tm_work back{};
        // The way back runs only after the way there has succeeded. The weekday is held against
        // the day before, with 6 followed by (6 + 1) % 7 = 0; on the first day wday is still -1
        // and that part is skipped.
        if (zq_cal_gregorian_to_local(ctx, &g, &l) != 0 ||
            zq_cal_local_to_gregorian(ctx, &l, &back) != 0 || back.tm_year != g.tm_year ||
            back.tm_mon != g.tm_mon || back.tm_mday != g.tm_mday ||
            back.tm_wday != l.tm_wday || (wday >= 0 && l.tm_wday != (wday + 1) % 7)) {
            ADD_FAILURE() << "day " << g.tm_year + 1900 << "-" << g.tm_mon + 1 << "-" << g.tm_mday;
            // The sixth mismatch ends the walk, which could otherwise report millions of days.
            // Both checks share the counter, and a failed day still becomes prev for the next, so
            // one bad day may count several times.
            if (++mismatches > 5)
                return;
        }
        if (have_prev) {
            bool next_day = l.tm_year == prev.tm_year && l.tm_mon == prev.tm_mon &&
                            l.tm_mday == prev.tm_mday + 1 && l.tm_yday == prev.tm_yday + 1;
            bool next_month = l.tm_year == prev.tm_year && l.tm_mon == prev.tm_mon + 1 &&
                              l.tm_mday == 1 && l.tm_yday == prev.tm_yday + 1 &&
                              prev.tm_mday >= 29 && prev.tm_mday <= 30;
            // A new year is accepted when the year just left had a known length: tm_yday counts
            // from 0, so 353 means 354 days. As it counts from the year's start, the length is
            // checked even when the walk began in mid-year.
            bool next_year = l.tm_year == prev.tm_year + 1 && l.tm_mon == 0 && l.tm_mday == 1 &&
                             l.tm_yday == 0 &&
                             std::find(year_lengths.begin(), year_lengths.end(),
                                       prev.tm_yday + 1) != year_lengths.end();
            if (!next_day && !next_month && !next_year) {
                ADD_FAILURE() << "after " << prev.tm_year + 1900 << "/" << prev.tm_mon << "/"
                              << prev.tm_mday << " comes " << l.tm_year + 1900 << "/" << l.tm_mon
                              << "/" << l.tm_mday;
                if (++mismatches > 5)
                    return;
            }
        }
        prev = l;
        have_prev = true;
        wday = l.tm_wday;
        ++days;
        // Tested after the conversion and before the step, so the last day is converted too. The
        // dates are compared for equality, so last must be a day that the walk reaches.
        if (g.tm_year == last.tm_year && g.tm_mon == last.tm_mon && g.tm_mday == last.tm_mday)
            break;
        // The next Gregorian day, by the calendar's own back conversion of the next local day
        // where possible, else by the Gregorian month lengths.
        static constexpr int32_t mdays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        // February has 29 days in 2000 and 2024 but 28 in 1900. The day after 28 February 2023
        // counts up to 29, exceeds 28 and becomes 1 March; after December the month returns to 0
        // and the year moves on.
        int32_t y = g.tm_year + 1900;
        bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
        int32_t len = g.tm_mon == 1 && leap ? 29 : mdays[g.tm_mon];
        if (++g.tm_mday > len) {
            g.tm_mday = 1;
            if (++g.tm_mon == 12) {
                g.tm_mon = 0;
                ++g.tm_year;
            }
        }
    }
    EXPECT_GT(days, 0);
}

TEST_F(Calendars, HebrewRangeThereAndBack)
{
    // Years of twelve months have 353 to 355 days, leap years with a thirteenth month 383 to 385.
    // The ends are those of KnownDates, about 3.65 million days apart, so this test takes its
    // time.
    walk_range(hebrew, gregorian(1, 0, 1), gregorian(10000, 1, 23), {353, 354, 355, 383, 384, 385});
}

TEST_F(Calendars, HijriRangeThereAndBack)
{
    walk_range(hijri, gregorian(622, 6, 18), gregorian(10323, 9, 20), {354, 355});
}

TEST_F(Calendars, HijriYearLengths)
{
    // 1 Muharram of years 1, 2 and 3: year 1 has 354 days, year 2 (a leap year) 355.
    int32_t ydays[3] = {};
    for (int32_t y = 1; y <= 3; ++y) {
        zq_tm_work l{};
        l.tm_year = y - 1900;
        l.tm_mday = 1;
        zq_tm_work g{};
        ASSERT_EQ(zq_cal_local_to_gregorian(hijri, &l, &g), 0);
        // This day number is exact for these three dates, because 622 and 623 both have 365 days
        // and the leap day of 624 is already in tm_yday. The years start at 198, 365 + 187 = 552
        // and 730 + 177 = 907, which gives 354 and 355. Later years would need leap days added.
        ydays[y - 1] = (g.tm_year + 1900 - 622) * 365 + g.tm_yday;
    }
    EXPECT_EQ(ydays[1] - ydays[0], 354);
    EXPECT_EQ(ydays[2] - ydays[1], 355);
}

// A local record to the Gregorian calendar; a month of -1 is taken from the name index.
struct local_case {
    // On success an mday of 0 means that the day, weekday and day of the year are not compared, as
    // in the row for the last Hebrew year; a yday of 0 leaves out the day of the year alone.
    const char *why;
    int32_t kind;
    int32_t l_year, l_mon, l_name, l_mday;
    bool ok;
    int32_t year, mon, mday, wday, yday;
};

TEST_F(Calendars, LocalToGregorian)
{
    // Name 5 in a leap year is taken as Adar I, but name 13 fails in a regular year, which has no
    // such month. The way back accepts Hebrew years up to 14213, well past 13760, where the way
    // there ends; at the lower end both begin with 18 Tevet 3761.
    const local_case cases[] = {
        {"Adar II by its name in a leap year", 2, 5784, -1, 13, 14, true, 2024, 2, 24, 0, 83},
        {"Adar I by its name in a leap year", 2, 5784, -1, 12, 1, true, 2024, 1, 10, 6, 40},
        {"Adar by its regular name in a leap year is Adar I", 2, 5784, -1, 5, 1, true, 2024, 1, 10, 6, 40},
        {"Nisan by its name in a leap year", 2, 5784, -1, 6, 15, true, 2024, 3, 23, 2, 113},
        {"Adar II by its name in a regular year", 2, 5785, -1, 13, 1, false, 0, 0, 0, 0, 0},
        {"month and name both -1", 2, 5785, -1, -1, 1, false, 0, 0, 0, 0, 0},
        {"the thirteenth month of a regular year", 2, 5785, 12, 12, 1, false, 0, 0, 0, 0, 0},
        {"Elul 30 does not exist", 2, 5785, 11, 11, 30, false, 0, 0, 0, 0, 0},
        {"17 Tevet 3761 lies before 1 January 0001", 2, 3761, 3, 3, 17, false, 0, 0, 0, 0, 0},
        {"18 Tevet 3761", 2, 3761, 3, 3, 18, true, 1, 0, 1, 1, 0},
        {"the last Hebrew year", 2, 14213, 0, 0, 1, true, 10452, 10, 0, 0, 0},
        {"a year after the last", 2, 14214, 0, 0, 1, false, 0, 0, 0, 0, 0},
        {"Hijri month by its name", 3, 1447, -1, 0, 1, true, 2025, 5, 26, 4, 176},
        {"Hijri month and name both -1", 3, 1447, -1, -1, 1, false, 0, 0, 0, 0, 0},
        {"30 Dhu al-Hijja of a common year", 3, 1446, 11, 11, 30, false, 0, 0, 0, 0, 0},
        {"30 Dhu al-Hijja of a leap year", 3, 2, 11, 11, 30, true, 624, 5, 25, 5, 176},
        {"Hijri year 0", 3, 0, 0, 0, 1, false, 0, 0, 0, 0, 0},
        {"Hijri year 10000", 3, 10000, 0, 0, 1, false, 0, 0, 0, 0, 0},
    };
    for (const local_case &c : cases) {
        SCOPED_TRACE(c.why);
        zq_locale *ctx = c.kind == 2 ? hebrew : hijri;
        zq_tm_work l{};
        l.tm_year = c.l_year - 1900;
        l.tm_mon = c.l_mon;
        l.tm_mon_name = c.l_name;
        l.tm_mday = c.l_mday;
        l.tm_hour = 7;
        zq_tm_work g;
        memset(&g, 0x5A, sizeof g);
        int32_t r = zq_cal_local_to_gregorian(ctx, &l, &g);
        if (!c.ok) {
            EXPECT_EQ(r, -1);
            zq_tm_work zero{};
            EXPECT_EQ(memcmp(&g, &zero, sizeof g), 0);
            continue;
        }
        ASSERT_EQ(r, 0);
        EXPECT_EQ(g.tm_year + 1900, c.year);
        EXPECT_EQ(g.tm_mon, c.mon);
        if (c.mday != 0) {
            EXPECT_EQ(g.tm_mday, c.mday);
            EXPECT_EQ(g.tm_wday, c.wday);
            if (c.yday != 0) {
                EXPECT_EQ(g.tm_yday, c.yday);
            }
        }
        EXPECT_EQ(g.tm_mon_name, g.tm_mon);
        EXPECT_EQ(g.tm_hour, 7);
    }
}

TEST_F(Calendars, GregorianCopiesAndArabicFails)
{
    zq_tm_work g = gregorian(2025, 8, 23);
    g.tm_wday = 99; // not checked, not recomputed: the identity copies every word
    g.tm_mon_name = 42;
    zq_tm_work out{};
    ASSERT_EQ(zq_cal_gregorian_to_local(greg, &g, &out), 0);
    EXPECT_EQ(memcmp(&g, &out, sizeof g), 0);
    ASSERT_EQ(zq_cal_local_to_gregorian(greg, &g, &out), 0);
    EXPECT_EQ(memcmp(&g, &out, sizeof g), 0);

    // A calendar without conversions and a missing context end alike, with -1 and a cleared
    // record. The cast gives the null the type of the other element, without which the list's
    // element type could not be deduced.
    for (zq_locale *ctx : {arabic, static_cast<zq_locale *>(nullptr)}) {
        memset(&out, 0x5A, sizeof out);
        if (ctx != nullptr)
            *_zq_ext_errno(ctx) = 0;
        EXPECT_EQ(zq_cal_gregorian_to_local(ctx, &g, &out), -1);
        zq_tm_work zero{};
        EXPECT_EQ(memcmp(&out, &zero, sizeof out), 0);
        memset(&out, 0x5A, sizeof out);
        EXPECT_EQ(zq_cal_local_to_gregorian(ctx, &g, &out), -1);
        EXPECT_EQ(memcmp(&out, &zero, sizeof out), 0);
        if (ctx != nullptr) {
            EXPECT_EQ(*_zq_ext_errno(ctx), 0);
        }
    }
    EXPECT_EQ(zq_cal_gregorian_to_local(hebrew, nullptr, &out), -1);
    EXPECT_EQ(zq_cal_gregorian_to_local(hebrew, &g, nullptr), -1);
}

// ---- Centuries -------------------------------------------------------------------------

int16_t fixed_today[3] = {12, 17, 2026};

// Stands in for the current date hook: month, day and year in that order, and 0 for success. The
// caller's array must have room for three 16-bit numbers.
int fixed_date(int16_t *mdy)
{
    memcpy(mdy, fixed_today, sizeof fixed_today);
    return 0;
}

int failing_date(int16_t *) { return -1; }

// The hook is set with a null context, after the base class has made its contexts, and they still
// see it. Since it is not tied to one of them, TearDown has to take it away or it would reach
// later tests.
class Centuries : public Calendars {
protected:
    void SetUp() override
    {
        Calendars::SetUp();
        ASSERT_EQ(zq_setextfunc(nullptr, ZQ_EXT_CURRDATE, reinterpret_cast<zq_ext_func>(&fixed_date)), 0);
    }
    void TearDown() override
    {
        zq_setextfunc(nullptr, ZQ_EXT_CURRDATE, nullptr);
        Calendars::TearDown();
    }
};

// Today, 17 December 2026, is 7 Tevet 5787 and 8 Rajab 1448.
struct century_case {
    // Month and day count from 1 here, unlike the month in known_date, so 7 Tevet is month 4, day
    // 7. A year below 100 gets its century from the rule; a full year is divided, 5786 / 100 = 57.
    const char *why;
    int32_t kind; // 1 Gregorian, 2 Hebrew, 3 Hijri, 4 arabic
    int32_t month, day, year;
    char rule;
    int32_t century;
};

TEST_F(Centuries, FollowTodaysLocalDate)
{
    // Today is in 5787, so 'P' with 88 finds 5788 too late and takes 5688, century 56, while 'F'
    // with 86 goes from 5786 to 5886, century 58. 'C' takes the nearer year: 5736 is 51 years back
    // and 5836 is 49 ahead, so 58. From 1448, 1499 is 51 ahead and 1399 is 49 back, so 13.
    const century_case cases[] = {
        {"Hebrew, today's century", 2, 0, 0, 86, 'R', 57},
        {"Hijri, today's century", 3, 0, 0, 47, 'R', 14},
        {"Gregorian is not asked", 1, 0, 0, 86, 'R', 0},
        {"arabic has none", 4, 0, 0, 86, 'R', 0},
        {"a full year", 2, 1, 1, 5786, 'P', 57},
        {"past: an earlier year of this century", 2, 1, 1, 86, 'P', 57},
        {"past: a later year is in the century before", 2, 1, 1, 88, 'P', 56},
        {"past: today itself is not before today", 2, 4, 7, 87, 'P', 56},
        {"past: yesterday", 2, 4, 6, 87, 'P', 57},
        {"future: a later year", 2, 1, 1, 88, 'F', 57},
        {"future: an earlier year goes to the next century", 2, 1, 1, 86, 'F', 58},
        {"future: tomorrow", 2, 4, 8, 87, 'F', 57},
        {"closest: ten years back", 2, 0, 0, 77, 'C', 57},
        {"closest: fifty-one years back is farther than forty-nine ahead", 2, 0, 0, 36, 'C', 58},
        {"closest: forty-eight years back is nearer than fifty-two ahead", 3, 0, 0, 0, 'C', 14},
        {"closest: Hijri ninety-nine is nearer a century back", 3, 0, 0, 99, 'C', 13},
        {"an unknown letter acts as today's century", 3, 0, 0, 99, 'X', 14},
        {"a day past its month's end is the month's last", 3, 12, 31, 47, 'P', 14},
    };
    for (const century_case &c : cases) {
        SCOPED_TRACE(c.why);
        zq_locale *ctx = c.kind == 1 ? greg : c.kind == 2 ? hebrew : c.kind == 3 ? hijri : arabic;
        *_zq_ext_errno(ctx) = 0;
        // The 0 of the Gregorian and arabic rows is an answer, not a failure, and leaves the error
        // word clear; a failure is -1 with the word set, as in the next test.
        EXPECT_EQ(zq_alt_getcentury(ctx, c.month, c.day, c.year, c.rule), c.century);
        EXPECT_EQ(*_zq_ext_errno(ctx), 0);
    }
}

TEST_F(Centuries, UnreadableTodayFails)
{
    zq_setextfunc(nullptr, ZQ_EXT_CURRDATE, reinterpret_cast<zq_ext_func>(&failing_date));
    *_zq_ext_errno(hebrew) = 0;
    EXPECT_EQ(zq_alt_getcentury(hebrew, 1, 1, 86, 'R'), -1);
    EXPECT_EQ(*_zq_ext_errno(hebrew), ZQ_ETIME_YEAR);
    // A full year needs no current date.
    EXPECT_EQ(zq_alt_getcentury(hebrew, 1, 1, 5786, 'R'), 57);
    EXPECT_EQ(zq_alt_getcentury(nullptr, 1, 1, 86, 'R'), 0);
}

} // namespace
