// DATE day numbers: day 0 is 31 December 1899, proleptic Gregorian for years 1..9999.
#include "core/cfg_getenv.h"
#include "oslib/crt_vector.h"
#include "vlmdate.h"
#include "vlmenv.h"

#include <cstdint>

namespace {

constexpr int32_t date_min = -693594;   // 1 January 0001
constexpr int32_t date_max = 2958464;   // 31 December 9999
constexpr int32_t days_400y = 146097;
// Days from 1 March of year 0 to 1 January 0001.
constexpr uint32_t march_shift = 306;

// The month lengths of common and leap years (read-only, so no call writes shared memory).
constexpr uint16_t month_days[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// For any year; the calendar functions pass years 1..9999, whose unsigned form divides
// faster.
template <typename Y> bool is_leap(Y y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void zero_mdy(int16_t mdy[3])
{
    mdy[0] = 0;
    mdy[1] = 0;
    mdy[2] = 0;
}

} // namespace

// Splits a day number into month, day and year; NULL gives 0, 0, 0 and 0; a value outside
// 1 January 0001 .. 31 December 9999 gives 0, 0, 0 and -1210.
extern "C" VLM_API int32_t rjulmdy(int32_t jdate, int16_t mdy[3])
{
    if (jdate < date_min || jdate > date_max) {
        zero_mdy(mdy);
        return jdate == VLM_DATE_NULL ? 0 : -1210;
    }
    // Every DATE pass through here: the calendar is computed with multiplications and
    // shifts only, on a year that starts in March (so that February's length comes last).
    const uint32_t n = static_cast<uint32_t>(jdate - date_min) + march_shift;
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / days_400y;
    const uint32_t of_century = n1 % days_400y / 4;
    const uint64_t p2 = uint64_t{2939745} * (4 * of_century + 3);
    const auto year_of_century = static_cast<uint32_t>(p2 >> 32);
    const uint32_t day_of_year = static_cast<uint32_t>(p2) / 2939745 / 4;
    const uint32_t n3 = 2141 * day_of_year + 197913;
    const uint32_t month = n3 >> 16;
    const uint32_t day = (n3 & 0xFFFF) / 2141;
    const uint32_t january_on = day_of_year >= 306 ? 1 : 0;
    mdy[0] = static_cast<int16_t>(january_on != 0 ? month - 12 : month);
    mdy[1] = static_cast<int16_t>(day + 1);
    mdy[2] = static_cast<int16_t>(100 * century + year_of_century + january_on);
    return 0;
}

namespace {

// The day number of a valid date.
int32_t day_number(uint32_t m, uint32_t d, uint32_t y)
{
    // The year from March on, counted from 1 March of year 0.
    const uint32_t before_march = m <= 2 ? 1 : 0;
    const uint32_t year = y - before_march;
    const uint32_t month = m + 12 * before_march;
    const uint32_t century = year / 100;
    const uint32_t days_of_years = 1461 * year / 4 - century + century / 4;
    const uint32_t days_of_months = (979 * month - 2919) / 32;
    const uint32_t since_march_0 = days_of_years + days_of_months + d - 1;
    return static_cast<int32_t>(since_march_0 - march_shift) + date_min;
}

// The triples that need more than the common check: NULL, day 29 to 31, and errors.
[[gnu::noinline]] int32_t mdy_uncommon(int32_t m, int32_t d, int32_t y, int32_t *jdate)
{
    if (m == 0 && d == 0 && y == 0) {
        const char *nozero = vlm_getenv("VLM_NOZEROMDY");
        if (nozero != nullptr && crtv_atoi(nozero) == 1)
            return -1206;
        *jdate = VLM_DATE_NULL;
        return 0;
    }
    if (y < 1 || y > 9999)
        return -1204;
    if (m < 1 || m > 12)
        return -1205;
    if (d < 1 || d > month_days[is_leap(static_cast<uint32_t>(y)) ? 1 : 0][m - 1])
        return -1206;
    *jdate = day_number(static_cast<uint32_t>(m), static_cast<uint32_t>(d), static_cast<uint32_t>(y));
    return 0;
}

} // namespace

// Builds the day number of month, day and year.  The all-zero triple is NULL (or -1206
// when VLM_NOZEROMDY is 1).  -1204 bad year, -1205 bad month, -1206 bad day, checked in
// that order; on error *jdate is not written.
extern "C" VLM_API int32_t rmdyjul(const int16_t mdy[3], int32_t *jdate)
{
    const int32_t m = mdy[0];
    const int32_t d = mdy[1];
    const int32_t y = mdy[2];
    // Days 1 to 28 of any month of any year need no more checking.
    if (static_cast<uint32_t>(y - 1) >= 9999 || static_cast<uint32_t>(m - 1) >= 12 ||
        static_cast<uint32_t>(d - 1) >= 28)
        return mdy_uncommon(m, d, y, jdate);
    *jdate = day_number(static_cast<uint32_t>(m), static_cast<uint32_t>(d), static_cast<uint32_t>(y));
    return 0;
}

// 1 for a leap year of the Gregorian calendar, else 0.
extern "C" VLM_API int32_t rleapyear(int32_t year) { return is_leap(year) ? 1 : 0; }

// Day of the week, 0 Sunday .. 6 Saturday; NULL gives 0.
extern "C" VLM_API int32_t rdayofweek(int32_t jdate)
{
    if (jdate == VLM_DATE_NULL)
        return 0;
    // Day 0 is a Sunday; floored so that any day number gives 0..6.
    const int64_t w = (static_cast<int64_t>(jdate) % 7 + 7) % 7;
    return static_cast<int32_t>(w);
}
