// DATE day numbers: splitting and building, leap years, days of the week.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>

#include "core/tcb.h"
#include "env_guard.h"
#include "vlmdate.h"

namespace {

namespace chr = std::chrono;

// Day 0 of DATE in the C++ calendar.
const chr::sys_days date_epoch = chr::sys_days{chr::year{1899} / chr::December / 31};

// Field order follows the int16_t triple that rjulmdy fills and rmdyjul reads: month, day, year.
struct mdy_t {
    int16_t m, d, y;
};

// Covers 693594 + 2958464 + 1 = 3652059 days. Mismatches are counted and just the first is
// described, so a systematic error does not flood the output with millions of failures.
TEST(DateCalendar, WholeRangeRoundTripsAndAgreesWithCalendar)
{
    int failures = 0;
    std::string first;
    for (int32_t n = -693594; n <= 2958464; ++n) {
        // No field of a real date is -1, so a field left unwritten cannot match the calendar.
        int16_t mdy[3] = {-1, -1, -1};
        const int32_t rc = rjulmdy(n, mdy);
        const chr::year_month_day want{date_epoch + chr::days{n}};
        // Lies far below the loop's range, so a result that was never written cannot equal n.
        int32_t back = INT32_MIN + 1;
        const int32_t rc2 = rmdyjul(mdy, &back);
        // Both sides number the weekdays from 0 for Sunday.
        const int32_t wday = rdayofweek(n);
        const auto want_wday =
            static_cast<int32_t>(chr::weekday{date_epoch + chr::days{n}}.c_encoding());
        if (rc != 0 || rc2 != 0 || back != n || mdy[0] != static_cast<int>(unsigned(want.month())) ||
            mdy[1] != static_cast<int>(unsigned(want.day())) || mdy[2] != int(want.year()) ||
            wday != want_wday) {
            if (failures++ == 0)
                first = "day " + std::to_string(n) + ": " + std::to_string(mdy[0]) + "/" +
                        std::to_string(mdy[1]) + "/" + std::to_string(mdy[2]) + " back " +
                        std::to_string(back) + " weekday " + std::to_string(wday);
        }
    }
    EXPECT_EQ(failures, 0) << "first: " << first;
}

// A failed split is expected to give zeros, so want is compared whatever rc is.
struct split_case {
    int32_t n;
    mdy_t want;
    int32_t rc;
};

// The valid range ends at -693594 (1/1/1) and 2958464 (12/31/9999); one day beyond either end
// gives -1210. NULL is no error: it splits into 0/0/0 with code 0.
TEST(DateCalendar, SplitsDayNumbers)
{
    const split_case cases[] = {
        {0, {12, 31, 1899}, 0},      {1, {1, 1, 1900}, 0},
        {-693594, {1, 1, 1}, 0},     {36525, {1, 1, 2000}, 0},
        {36584, {2, 29, 2000}, 0},   {2958464, {12, 31, 9999}, 0},
        {2958465, {0, 0, 0}, -1210}, {-693595, {0, 0, 0}, -1210},
        {INT32_MAX, {0, 0, 0}, -1210}, {VLM_DATE_NULL, {0, 0, 0}, 0},
    };
    for (const split_case &c : cases) {
        SCOPED_TRACE(c.n);
        // Prefilled with 77 so that the zeros of the error rows are seen to be written by the
        // call.
        int16_t mdy[3] = {77, 77, 77};
        EXPECT_EQ(rjulmdy(c.n, mdy), c.rc);
        EXPECT_EQ(mdy[0], c.want.m);
        EXPECT_EQ(mdy[1], c.want.d);
        EXPECT_EQ(mdy[2], c.want.y);
    }
}

struct build_case {
    mdy_t in;
    int32_t rc;
    int32_t want;   // the day number, or the untouched sentinel on error
};

// A valid day number itself, but no row builds it, so finding it afterwards means the output was
// left alone.
constexpr int32_t untouched = 12345;

// The first bad field decides the code: 13/40/0 fails on the year with -1204, and 13/40/2000 gets
// past the year and fails on the month with -1205. The day is checked against the month's real
// length, so 2/29/1900 and 2/29/2100 give -1206 while 2/29/2000 is day 36584.
TEST(DateCalendar, BuildsDayNumbersAndChecksFieldsInOrder)
{
    const build_case cases[] = {
        {{1, 1, 1900}, 0, 1},           {{12, 31, 1899}, 0, 0},
        {{1, 1, 1}, 0, -693594},        {{1, 1, 2000}, 0, 36525},
        {{12, 31, 9999}, 0, 2958464},   {{2, 29, 2000}, 0, 36584},
        {{2, 29, 2004}, 0, 38045},      {{2, 29, 1900}, -1206, untouched},
        {{2, 29, 2100}, -1206, untouched}, {{4, 31, 2000}, -1206, untouched},
        {{1, 0, 2000}, -1206, untouched}, {{1, 32, 2000}, -1206, untouched},
        {{13, 1, 2000}, -1205, untouched}, {{0, 1, 2000}, -1205, untouched},
        {{-1, 1, 2000}, -1205, untouched}, {{1, 1, 10000}, -1204, untouched},
        {{1, 1, 0}, -1204, untouched},  {{1, 1, -5}, -1204, untouched},
        // Year before month before day.
        {{13, 40, 0}, -1204, untouched}, {{13, 40, 2000}, -1205, untouched},
        {{0, 0, 2000}, -1205, untouched}, {{0, 1, 0}, -1204, untouched},
    };
    for (const build_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.in.m) + "/" + std::to_string(c.in.d) + "/" +
                     std::to_string(c.in.y));
        const int16_t mdy[3] = {c.in.m, c.in.d, c.in.y};
        int32_t n = untouched;
        EXPECT_EQ(rmdyjul(mdy, &n), c.rc);
        EXPECT_EQ(n, c.want);
    }
}

// The Gregorian rule reaches back to the first years: 4 is a leap year, 1900 and 2100 are not
// since 400 does not divide them, and 1600 and 2000 are.
TEST(DateCalendar, LeapYears)
{
    const struct {
        int32_t year;
        int32_t want;
    } cases[] = {{1900, 0}, {2000, 1}, {2004, 1}, {2100, 0}, {1999, 0}, {1600, 1}, {4, 1}, {1, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(rleapyear(c.year), c.want) << c.year;
}

TEST(DateCalendar, DaysOfWeek)
{
    EXPECT_EQ(rdayofweek(0), 0);   // 31 December 1899, a Sunday
    EXPECT_EQ(rdayofweek(1), 1);
    // NULL gives the same 0 as a Sunday, so a caller has to check for NULL first.
    EXPECT_EQ(rdayofweek(VLM_DATE_NULL), 0);
    // Outside the DATE range the weekday still lies in 0..6 and follows the calendar.
    EXPECT_EQ(rdayofweek(-700000), (rdayofweek(-700000 + 7 * 1000)));
    // Near the ends of int32_t a careless shift of the epoch would overflow, or the remainder
    // would turn negative.
    for (int32_t n : {INT32_MAX, INT32_MIN + 1, -693595 - 3}) {
        const int32_t w = rdayofweek(n);
        EXPECT_GE(w, 0);
        EXPECT_LE(w, 6);
    }
}

// The all-zero triple reads VLM_NOZEROMDY through the configuration, which needs the
// runtime attached.
class DateNoZeroMdy : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The runtime is attached before the first conversion that needs the configuration.
        clientrt_dll_main(RT_PROCESS_ATTACH);
        env.unset("VLM_NOZEROMDY");
    }
    void TearDown() override
    {
        // Detached while the settings are still in place; the environment is put back afterwards.
        clientrt_dll_main(RT_PROCESS_DETACH);
        env.restore();
    }
    kit_test::env_guard env;
};

// The runtime stays attached while the setting changes, so a later row passes only if the new
// value is seen. "1x" acts like "1", while "2", "yes" and the empty string leave the triple NULL
// with code 0.
TEST_F(DateNoZeroMdy, AllZeroTripleIsNullUnlessSettingIsOne)
{
    const struct {
        const char *setting;   // null: unset
        int32_t rc;
        int32_t want;
    } cases[] = {
        {nullptr, 0, VLM_DATE_NULL}, {"0", 0, VLM_DATE_NULL},   {"2", 0, VLM_DATE_NULL},
        {"", 0, VLM_DATE_NULL},      {"yes", 0, VLM_DATE_NULL}, {"1", -1206, untouched},
        {"1x", -1206, untouched},
    };
    const int16_t zero[3] = {0, 0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "(unset)");
        if (c.setting != nullptr)
            env.set("VLM_NOZEROMDY", c.setting);
        else
            env.unset("VLM_NOZEROMDY");
        // The sentinel separates a written NULL from an output left alone by the -1206 rows.
        int32_t n = untouched;
        EXPECT_EQ(rmdyjul(zero, &n), c.rc);
        EXPECT_EQ(n, c.want);
    }
    // Only the all-zero triple is NULL.
    env.set("VLM_NOZEROMDY", "0");
    // Only the month is zero here, so the ordinary field check applies and gives -1205.
    const int16_t partial[3] = {0, 1, 2000};
    int32_t n = untouched;
    EXPECT_EQ(rmdyjul(partial, &n), -1205);
    EXPECT_EQ(n, untouched);
}

} // namespace
