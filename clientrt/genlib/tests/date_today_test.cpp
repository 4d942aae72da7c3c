// Today's date from the clock, through the C-runtime table's clock slot.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "core/tcb.h"
#include "env_guard.h"
#include "oslib/crt_vector.h"
#include "sqliapi.h"
#include "vlmdate.h"

namespace {

namespace chr = std::chrono;

const chr::sys_days date_epoch = chr::sys_days{chr::year{1899} / chr::December / 31};

std::atomic<int64_t> fake_now{0};
time_t fake_time(time_t *out)
{
    const auto t = static_cast<time_t>(fake_now.load());
    if (out != nullptr)
        *out = t;
    return t;
}

// The DATE of instant t in a zone `offset` seconds east of UTC, by the C++ calendar.
int32_t day_at(int64_t t, int64_t offset)
{
    const auto local = chr::sys_seconds{chr::seconds{t + offset}};
    return static_cast<int32_t>((chr::floor<chr::days>(local) - date_epoch).count());
}

// Seconds since 1970 of local midnight starting the given date in that zone.
int64_t local_midnight(chr::year_month_day ymd, int64_t offset)
{
    return chr::sys_seconds{chr::sys_days{ymd}}.time_since_epoch().count() - offset;
}

class DateToday : public ::testing::Test {
protected:
    void SetUp() override { clientrt_dll_main(RT_PROCESS_ATTACH); }
    void TearDown() override
    {
        clientrt_dll_main(RT_PROCESS_DETACH);
        env.restore();
        tzset();
    }
    void use_zone(const char *tz)
    {
        env.set("TZ", tz);
        tzset();
    }
    static void use_fake_clock() { ASSERT_EQ(_velmcexp(CRTV_TIME, reinterpret_cast<void *>(&fake_time), 0), 0); }
    static int32_t today_at(int64_t t)
    {
        fake_now = t;
        int32_t d = 77;
        rtoday(&d);
        return d;
    }

private:
    kit_test::env_guard env;
};

TEST_F(DateToday, RealClockGivesTodaysLocalDate)
{
    use_zone("XST-5:45");
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int64_t before = std::time(nullptr);
        int32_t d = 77;
        rtoday(&d);
        const int64_t after = std::time(nullptr);
        if (day_at(before, 20700) != day_at(after, 20700))
            continue;   // the date changed during the call
        EXPECT_EQ(d, day_at(before, 20700));
        return;
    }
    FAIL() << "the date kept changing";
}

// Local midnight at the clock's quarter-hour boundary (whole quarter-hour offsets) and
// inside a quarter-hour (other offsets): the date changes at the very second.
TEST_F(DateToday, DateChangesAtLocalMidnight)
{
    use_fake_clock();
    const struct {
        const char *tz;
        int64_t offset;   // seconds east of UTC
        chr::year_month_day date;
    } zones[] = {
        {"UTC0", 0, chr::year{2024} / 3 / 1},
        {"XST-5:45", 5 * 3600 + 45 * 60, chr::year{2024} / 2 / 29},
        {"XST+9:30", -(9 * 3600 + 30 * 60), chr::year{2023} / 12 / 31},
        {"XST-0:19:32", 19 * 60 + 32, chr::year{1937} / 6 / 30},
        {"XST+0:44:30", -(44 * 60 + 30), chr::year{1970} / 1 / 1},
        {"XST-14", 14 * 3600, chr::year{2038} / 1 / 19},
    };
    for (const auto &z : zones) {
        SCOPED_TRACE(z.tz);
        use_zone(z.tz);
        const int64_t midnight = local_midnight(z.date, z.offset);
        const int32_t want = static_cast<int32_t>((chr::sys_days{z.date} - date_epoch).count());
        EXPECT_EQ(today_at(midnight - 600), want - 1);
        EXPECT_EQ(today_at(midnight - 1), want - 1);
        EXPECT_EQ(today_at(midnight), want);
        EXPECT_EQ(today_at(midnight + 1), want);
        EXPECT_EQ(today_at(midnight + 86399), want);
        EXPECT_EQ(today_at(midnight + 86400), want + 1);
    }
}

TEST_F(DateToday, ConversionIsKeptForTheQuarterHour)
{
    use_fake_clock();
    use_zone("UTC0");
    const int64_t t = local_midnight(chr::year{2024} / 5 / 10, 0) + 12 * 3600;   // noon
    const int32_t noon_day = day_at(t, 0);
    ASSERT_EQ(today_at(t), noon_day);
    // A zone change within the same quarter-hour is seen only at the next one.
    use_zone("XST-14");
    EXPECT_EQ(today_at(t + 60), noon_day);
    EXPECT_EQ(today_at(t + 900), noon_day + 1);
}

TEST_F(DateToday, ClockAroundTheEpochAndOutsideTheDateRange)
{
    use_fake_clock();
    use_zone("UTC0");
    const struct {
        int64_t t;
        int32_t want;
    } cases[] = {
        {0, 25568},                       // 1 January 1970 (a zero clock is no empty cache)
        {-1, 25567},                      // a second before, in the quarter-hour before
        {899, 25568},
        {253402300799, 2958464},          // 31 December 9999, 23:59:59
        {253402300800, VLM_DATE_NULL},    // year 10000
        {INT64_MAX / 2, VLM_DATE_NULL},   // beyond what local time can express
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(today_at(c.t), c.want);
    }
}

} // namespace
