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
constexpr int32_t days_4y = 1461;
constexpr int32_t epoch_offset = 693594; // days from 1 January 0001 to day 0

// Read-only tables, one for common and one for leap years, so that no call writes shared
// memory: the month lengths, and the days of the year before each month (and after the
// last).
constexpr uint16_t month_days[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                       {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
constexpr uint16_t days_before[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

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
    if (jdate == VLM_DATE_NULL) {
        zero_mdy(mdy);
        return 0;
    }
    if (jdate < date_min || jdate > date_max) {
        zero_mdy(mdy);
        return -1210;
    }
    // Every quantity below is non-negative.
    const auto n = static_cast<uint32_t>(jdate + epoch_offset);   // days since 1 January 0001
    const uint32_t c = (4 * n + 3) / days_400y;                     // whole centuries
    const uint32_t r = n - days_400y * c / 4;                       // day of the century
    const uint32_t y4 = (4 * r + 3) / days_4y;
    const uint32_t year = 100 * c + y4 + 1;
    const uint32_t yday = r - days_4y * y4 / 4 + 1;                 // 1-based
    // No month is longer than 31 days, so (yday - 1) / 31 is the month or the one before.
    const uint16_t *before = days_before[is_leap(year) ? 1 : 0];
    uint32_t m = (yday - 1) / 31;
    if (yday > uint32_t{before[m + 1]})
        ++m;
    mdy[0] = static_cast<int16_t>(m + 1);
    mdy[1] = static_cast<int16_t>(yday - before[m]);
    mdy[2] = static_cast<int16_t>(year);
    return 0;
}

// Builds the day number of month, day and year.  The all-zero triple is NULL (or -1206
// when VLM_NOZEROMDY is 1).  -1204 bad year, -1205 bad month, -1206 bad day, checked in
// that order; on error *jdate is not written.
extern "C" VLM_API int32_t rmdyjul(const int16_t mdy[3], int32_t *jdate)
{
    const int32_t m = mdy[0];
    const int32_t d = mdy[1];
    const int32_t y = mdy[2];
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
    const auto y1 = static_cast<uint32_t>(y - 1);
    const int32_t leap = is_leap(y1 + 1) ? 1 : 0;
    if (d < 1 || d > month_days[leap][m - 1])
        return -1206;
    const auto days = static_cast<int32_t>(y1 % 100 * days_4y / 4 + y1 / 100 * days_400y / 4);
    *jdate = days + d - (epoch_offset + 1) + days_before[leap][m - 1];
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
