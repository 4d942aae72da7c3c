// Calendar conversions: the arithmetic Hebrew calendar and the tabular Hijri calendar, both
// reached through one Gregorian day count, and the century of two-digit local years.
//
// All day arithmetic is 64-bit: the Hebrew month count times the parts of a month leaves
// 32 bits in the late years of the range.
#include <cstdint>

#include "lc_calendar.h"
#include "lc_support.h"

namespace {

using i64 = int64_t;

i64 floor_div(i64 a, i64 b)
{
    i64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

i64 floor_mod(i64 a, i64 b) { return a - floor_div(a, b) * b; }

// ---- Gregorian ------------------------------------------------------------------------

bool greg_leap(i64 y) { return floor_mod(y, 4) == 0 && (floor_mod(y, 100) != 0 || floor_mod(y, 400) == 0); }

int32_t greg_month_days(i64 y, int32_t m)
{
    static constexpr int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 1 && greg_leap(y) ? 29 : days[m];
}

int32_t greg_days_before(i64 y, int32_t m)
{
    static constexpr int32_t before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    return before[m] + (m > 1 && greg_leap(y) ? 1 : 0);
}

// Days from 1 January 0001 (day 0) of the proleptic Gregorian calendar.
i64 greg_count(i64 y, int32_t m, int32_t d)
{
    i64 p = y - 1;
    return 365 * p + floor_div(p, 4) - floor_div(p, 100) + floor_div(p, 400) +
           greg_days_before(y, m) + d - 1;
}

// Day 0 is a Monday.
int32_t weekday_of(i64 count) { return static_cast<int32_t>(floor_mod(count + 1, 7)); }

struct ymd {
    i64 year;
    int32_t month;
    int32_t day;
};

ymd greg_from_count(i64 n)
{
    i64 c400 = floor_div(n, 146097);
    i64 r = n - c400 * 146097;
    i64 c100 = r / 36524;
    if (c100 == 4) // the last day of a 400-year cycle
        c100 = 3;
    r -= c100 * 36524;
    i64 c4 = r / 1461;
    r -= c4 * 1461;
    i64 c1 = r / 365;
    if (c1 == 4) // the last day of a 4-year cycle
        c1 = 3;
    r -= c1 * 365;
    ymd out{400 * c400 + 100 * c100 + 4 * c4 + c1 + 1, 0, 0};
    while (r >= greg_month_days(out.year, out.month)) {
        r -= greg_month_days(out.year, out.month);
        ++out.month;
    }
    out.day = static_cast<int32_t>(r) + 1;
    return out;
}

// The Gregorian date of a record as a day count; false for a month or day that does not exist.
bool greg_record_count(const zq_tm_work &g, i64 &count)
{
    i64 y = static_cast<i64>(g.tm_year) + 1900;
    if (g.tm_mon < 0 || g.tm_mon > 11 || g.tm_mday < 1 || g.tm_mday > greg_month_days(y, g.tm_mon))
        return false;
    count = greg_count(y, g.tm_mon, g.tm_mday);
    return true;
}

// ---- Hebrew ---------------------------------------------------------------------------

// The Hebrew count is the Gregorian count moved so that its day numbers agree with the
// molad arithmetic below.
constexpr i64 hebrew_shift = 6307;

// The Hebrew day count of 1 Tishri of year y.
i64 hebrew_new_year(i64 y)
{
    i64 a = y - 3744;
    i64 b = (7 * a + 1) % 19;
    i64 months = 12 * a + (7 * a + 1) / 19;
    i64 parts = 39673 * months + 8339;
    i64 day = parts / 25920 + 28 * months - 2;
    i64 w = (parts % 181440) / 25920;
    i64 p = parts % 181440 % 25920;
    if ((b < 12 && w == 3 && p > 16403) || (b < 7 && w == 2 && p > 23268)) {
        ++w;
        ++day;
    }
    if (w == 1 || w == 4 || w == 6)
        ++day;
    return day;
}

i64 hebrew_year_length(i64 y) { return hebrew_new_year(y + 1) - hebrew_new_year(y); }

int32_t hebrew_months(i64 length) { return length > 355 ? 13 : 12; }

// The first day (0-based day of year) of month m; m = the year's month count gives its length.
i64 hebrew_month_start(i64 length, int32_t m)
{
    if (m >= hebrew_months(length))
        return length;
    bool leap = length > 355;
    // Tishri to Tevet (Shevat in a leap year): the lengths of Heshvan and Kislev follow
    // from the year's length.
    if (m <= (leap ? 4 : 3)) {
        i64 q = 114 + length % 10;
        return (m * q + 3) / 4;
    }
    // The last 236 days: months of 30 and 29 days in turn.
    i64 h = m - (leap ? 5 : 4);
    return length - 236 + (59 * h + 1) / 2;
}

// The Gregorian range of the Hebrew conversion: 1 January 0001 to 23 February 10000.
constexpr i64 hebrew_last_count = 3652112; // greg_count(10000, 1, 23)

bool hebrew_from_count(i64 n, zq_tm_work &out)
{
    if (n < 0 || n > hebrew_last_count)
        return false;
    i64 count = n + hebrew_shift;
    ymd g = greg_from_count(n);
    i64 y = g.year + (g.month >= 2 ? 0 : -1) + 3760;
    while (hebrew_new_year(y) > count)
        --y;
    while (hebrew_new_year(y + 1) <= count)
        ++y;
    i64 d = count - hebrew_new_year(y);
    i64 length = hebrew_year_length(y);
    bool leap = length > 355;
    int32_t m = 0;
    while (m + 1 < hebrew_months(length) && hebrew_month_start(length, m + 1) <= d)
        ++m;
    out.tm_mday = static_cast<int32_t>(d - hebrew_month_start(length, m)) + 1;
    out.tm_mon = m;
    // In a leap year Adar I and Adar II have names of their own after Elul; the months
    // after them take the names of their regular-year counterparts.
    if (!leap)
        out.tm_mon_name = m;
    else
        out.tm_mon_name = m < 5 ? m : m == 5 ? 12 : m == 6 ? 13 : m - 1;
    out.tm_year = static_cast<int32_t>(y - 1900);
    out.tm_yday = static_cast<int32_t>(d);
    out.tm_wday = weekday_of(n);
    return true;
}

bool hebrew_to_count(const zq_tm_work &local, i64 &n)
{
    i64 y = static_cast<i64>(local.tm_year) + 1900;
    if (y < 3761 || y > 14213)
        return false;
    i64 length = hebrew_year_length(y);
    bool leap = length > 355;
    int32_t m = local.tm_mon;
    if (m == -1) {
        int32_t name = local.tm_mon_name;
        if (name < 0 || name > 13 || (!leap && name > 11))
            return false;
        if (!leap || name <= 5)
            m = name;
        else if (name >= 12)
            m = name - 7;
        else
            m = name + 1;
    }
    if (m < 0 || m >= hebrew_months(length))
        return false;
    i64 start = hebrew_month_start(length, m);
    if (local.tm_mday < 1 || local.tm_mday > hebrew_month_start(length, m + 1) - start)
        return false;
    n = hebrew_new_year(y) + start + local.tm_mday - 1 - hebrew_shift;
    return n >= 0; // Hebrew 3761 starts before 1 January 0001 (18 Tevet)
}

// ---- Hijri ----------------------------------------------------------------------------

// The Gregorian count of 1 Muharram 1 (18 July 622).
constexpr i64 hijri_epoch = 227013;
constexpr i64 hijri_cycle_days = 10631;
// The last day of the conversion's Gregorian range, 20 October 10323.
constexpr i64 hijri_last_count = 3770324; // greg_count(10323, 9, 20)

bool hijri_leap_in_cycle(i64 k) // k: 0-based year of the 30-year cycle
{
    static constexpr unsigned char leap[30] = {0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0,
                                               1, 0, 1, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 0};
    return leap[k] != 0;
}

// Days of the cycle's years before year k (0-based) of the cycle.
i64 hijri_cycle_before(i64 k)
{
    i64 days = 0;
    for (i64 i = 0; i < k; ++i)
        days += hijri_leap_in_cycle(i) ? 355 : 354;
    return days;
}

bool hijri_leap(i64 y) { return hijri_leap_in_cycle(floor_mod(y - 1, 30)); }

int32_t hijri_month_days(i64 y, int32_t m) { return m % 2 == 0 || (m == 11 && hijri_leap(y)) ? 30 : 29; }

bool hijri_from_count(i64 n, zq_tm_work &out)
{
    if (n < hijri_epoch || n > hijri_last_count)
        return false;
    i64 h = n - hijri_epoch;
    i64 y = 30 * (h / hijri_cycle_days) + 1;
    i64 e = h % hijri_cycle_days;
    for (i64 k = 0;; ++k) {
        i64 len = hijri_leap_in_cycle(k) ? 355 : 354;
        if (e < len)
            break;
        e -= len;
        ++y;
    }
    i64 m = 2 * e / 59;
    if (m == 12) { // the 355th day of a leap year
        out.tm_mon = 11;
        out.tm_mday = 30;
    } else {
        out.tm_mon = static_cast<int32_t>(m);
        out.tm_mday = static_cast<int32_t>(e - (59 * m + 1) / 2) + 1;
    }
    out.tm_mon_name = out.tm_mon;
    out.tm_year = static_cast<int32_t>(y - 1900);
    out.tm_yday = static_cast<int32_t>(e);
    out.tm_wday = weekday_of(n);
    return true;
}

bool hijri_to_count(const zq_tm_work &local, i64 &n)
{
    i64 y = static_cast<i64>(local.tm_year) + 1900;
    if (y < 1 || y > 9999)
        return false;
    int32_t m = local.tm_mon == -1 ? local.tm_mon_name : local.tm_mon;
    if (m < 0 || m > 11 || local.tm_mday < 1 || local.tm_mday > hijri_month_days(y, m))
        return false;
    n = hijri_epoch + hijri_cycle_days * ((y - 1) / 30) + hijri_cycle_before((y - 1) % 30) +
        (59 * m + 1) / 2 + local.tm_mday - 1;
    return true;
}

// ---- Both directions ------------------------------------------------------------------

int32_t calendar_of(const zq_locale *ctx) { return ctx != nullptr ? ctx->lc_time.calendar : 0; }

// The fields a conversion does not compute.
void carry_time(const zq_tm_work &from, zq_tm_work &to)
{
    to.tm_fraction = from.tm_fraction;
    to.tm_sec = from.tm_sec;
    to.tm_min = from.tm_min;
    to.tm_hour = from.tm_hour;
    to.tm_isdst = from.tm_isdst;
    to.tm_spare[0] = from.tm_spare[0];
    to.tm_spare[1] = from.tm_spare[1];
}

bool local_from_count(int32_t kind, i64 n, zq_tm_work &out)
{
    if (kind == ZQ_CAL_HEBREW)
        return hebrew_from_count(n, out);
    if (kind == ZQ_CAL_HIJRI)
        return hijri_from_count(n, out);
    return false;
}

bool local_to_count(int32_t kind, const zq_tm_work &local, i64 &n)
{
    if (kind == ZQ_CAL_HEBREW)
        return hebrew_to_count(local, n);
    if (kind == ZQ_CAL_HIJRI)
        return hijri_to_count(local, n);
    return false;
}

int32_t local_months(int32_t kind, i64 y)
{
    return kind == ZQ_CAL_HEBREW ? hebrew_months(hebrew_year_length(y)) : 12;
}

int32_t local_month_days(int32_t kind, i64 y, int32_t m)
{
    if (kind == ZQ_CAL_HIJRI)
        return hijri_month_days(y, m);
    i64 length = hebrew_year_length(y);
    return static_cast<int32_t>(hebrew_month_start(length, m + 1) - hebrew_month_start(length, m));
}

// The day count of month m (0-based) and day d of local year y, moved to the nearest day
// that exists: a month past the year's last is its last, a day past the month's end its
// last day.  False when the year lies outside the calendar's range.
bool candidate_count(int32_t kind, i64 y, int32_t m, int32_t d, i64 &n)
{
    if ((kind == ZQ_CAL_HEBREW && (y < 3761 || y > 14213)) || (kind == ZQ_CAL_HIJRI && (y < 1 || y > 9999)))
        return false;
    int32_t months = local_months(kind, y);
    if (m >= months)
        m = months - 1;
    int32_t days = local_month_days(kind, y, m);
    zq_tm_work w{};
    w.tm_year = static_cast<int32_t>(y - 1900);
    w.tm_mon = m;
    w.tm_mday = d > days ? days : d;
    return local_to_count(kind, w, n);
}

i64 distance(i64 a, i64 b) { return a > b ? a - b : b - a; }

} // namespace

// Conversions

VLM_API int32_t zq_cal_gregorian_to_local(zq_locale *ctx, const zq_tm_work *greg,
                                          zq_tm_work *local)
{
    if (local == nullptr)
        return -1;
    if (greg == nullptr) {
        *local = zq_tm_work{};
        return -1;
    }
    int32_t kind = calendar_of(ctx);
    if (kind == ZQ_CAL_GREGORIAN) {
        *local = *greg;
        return 0;
    }
    zq_tm_work out{};
    i64 n = 0;
    if (!greg_record_count(*greg, n) || !local_from_count(kind, n, out)) {
        *local = zq_tm_work{};
        return -1;
    }
    carry_time(*greg, out);
    *local = out;
    return 0;
}

VLM_API int32_t zq_cal_local_to_gregorian(zq_locale *ctx, const zq_tm_work *local,
                                          zq_tm_work *greg)
{
    if (greg == nullptr)
        return -1;
    if (local == nullptr) {
        *greg = zq_tm_work{};
        return -1;
    }
    int32_t kind = calendar_of(ctx);
    if (kind == ZQ_CAL_GREGORIAN) {
        *greg = *local;
        return 0;
    }
    i64 n = 0;
    if (!local_to_count(kind, *local, n)) {
        *greg = zq_tm_work{};
        return -1;
    }
    ymd g = greg_from_count(n);
    zq_tm_work out{};
    carry_time(*local, out);
    out.tm_year = static_cast<int32_t>(g.year - 1900);
    out.tm_mon = g.month;
    out.tm_mon_name = g.month;
    out.tm_mday = g.day;
    out.tm_yday = greg_days_before(g.year, g.month) + g.day - 1;
    out.tm_wday = weekday_of(n);
    *greg = out;
    return 0;
}

// Centuries

int32_t zq_alt_century_at(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                          int32_t cur_month, int32_t cur_day, int32_t cur_year, int32_t rule)
{
    int32_t kind = calendar_of(ctx);
    if (kind != ZQ_CAL_HEBREW && kind != ZQ_CAL_HIJRI)
        return 0;
    if (year >= 100)
        return year / 100;
    if (year < 0 || month < 0 || day < 0)
        return zq_fail(ctx, year < 0 ? ZQ_ETIME_YEAR : month < 0 ? ZQ_ETIME_MONTH : ZQ_ETIME_MDAY);
    zq_tm_work g{};
    g.tm_year = cur_year - 1900;
    g.tm_mon = cur_month - 1;
    g.tm_mday = cur_day;
    i64 today = 0;
    zq_tm_work t{};
    if (!greg_record_count(g, today) || !local_from_count(kind, today, t))
        return zq_fail(ctx, ZQ_ETIME_YEAR);
    i64 c = (static_cast<i64>(t.tm_year) + 1900) / 100;
    if (rule != 'P' && rule != 'F' && rule != 'C')
        return static_cast<int32_t>(c);
    int32_t m = month > 0 ? month - 1 : t.tm_mon;
    int32_t d = day > 0 ? day : t.tm_mday;
    // Candidates a century either side; one outside the calendar's range is never chosen.
    i64 counts[3] = {};
    bool have[3] = {};
    for (int i = 0; i < 3; ++i)
        have[i] = candidate_count(kind, c * 100 + year + 100 * (i - 1), m, d, counts[i]);
    if (!have[1])
        return zq_fail(ctx, ZQ_ETIME_YEAR);
    if (rule == 'P')
        return static_cast<int32_t>(counts[1] < today ? c : c - 1);
    if (rule == 'F')
        return static_cast<int32_t>(counts[1] > today ? c : c + 1);
    constexpr i64 far = INT64_MAX;
    i64 dp = have[0] ? distance(counts[0], today) : far;
    i64 dd = distance(counts[1], today);
    i64 dn = have[2] ? distance(counts[2], today) : far;
    if (dd < dp && dd < dn)
        return static_cast<int32_t>(c);
    return static_cast<int32_t>(dp < dn ? c - 1 : c + 1);
}

VLM_API int32_t zq_alt_getcentury(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                                  int32_t rule)
{
    int32_t kind = calendar_of(ctx);
    if (kind != ZQ_CAL_HEBREW && kind != ZQ_CAL_HIJRI)
        return 0;
    int16_t mdy[3] = {};
    if (year < 100 && _zq_ext_currdate(mdy) != 0)
        return zq_fail(ctx, ZQ_ETIME_YEAR);
    return zq_alt_century_at(ctx, month, day, year, mdy[0], mdy[1], mdy[2], rule);
}
