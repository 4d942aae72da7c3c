// The century of two-digit years by the rules R, C, P and F, the process's current-date
// override, the day number of dates, and the locale's time names and formats handed to
// other libraries.
#include <atomic>
#include <cstring>

#include "lc_calendar.h"
#include "lc_category.h"
#include "lc_datetime.h"
#include "zq_datetime.h"

namespace {

// The override packed into one word, so that a reader never sees the month of one setting
// with the year of another: bit 48 the flag, then year, day and month, 16 bits each.
std::atomic<uint64_t> tcent_override{0};
constexpr uint64_t tcent_set = uint64_t{1} << 48;

bool tcent_leap(int32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int32_t tcent_month_days(int32_t m, int32_t y)
{
    static const int32_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && tcent_leap(y) ? 29 : days[m - 1];
}

// Days of a valid date after 31 December 1899.
int32_t tcent_days(int32_t m, int32_t d, int32_t y)
{
    int64_t yy = y - 1;
    int64_t n = yy * 365 + yy / 4 - yy / 100 + yy / 400; // days before 1 January of y
    // Days of the year before each month in a common year.
    static const int32_t before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    n += before[m - 1] + (m > 2 && tcent_leap(y) ? 1 : 0);
    n += d;
    return static_cast<int32_t>(n - 693595); // 693595 days lie before 31 December 1899
}

// 0 and the day number, or the error number of the first field out of range.
int32_t tcent_daynum(int32_t m, int32_t d, int32_t y, int32_t *out)
{
    if (y < 1 || y > 9999)
        return ZQ_ETIME_YEAR;
    if (m < 1 || m > 12)
        return ZQ_ETIME_MONTH;
    if (d < 1 || d > tcent_month_days(m, y))
        return ZQ_ETIME_MDAY;
    *out = tcent_days(m, d, y);
    return 0;
}

// The current date: the override when set, else the current-date hook.
bool tcent_today(int16_t mdy[3])
{
    uint64_t v = tcent_override.load(std::memory_order_acquire);
    if ((v & tcent_set) != 0) {
        mdy[0] = static_cast<int16_t>(v & 0xFFFF);
        mdy[1] = static_cast<int16_t>((v >> 16) & 0xFFFF);
        mdy[2] = static_cast<int16_t>((v >> 32) & 0xFFFF);
        return true;
    }
    return _zq_ext_currdate(mdy) == 0;
}

const char tcent_no_text[] = "";

// A copy of a multibyte name with a terminator wide enough for any code set.
char *tcent_copy(zq_locale *ctx, const char *s)
{
    int32_t n = zq_text_bytes(ctx, s);
    if (n < 0)
        n = static_cast<int32_t>(strlen(s));
    auto *c = static_cast<char *>(zq_mem_alloc(static_cast<size_t>(n) + 4));
    if (c != nullptr) {
        memcpy(c, s, static_cast<size_t>(n));
        memset(c + n, 0, 4);
    }
    return c;
}

} // namespace

int32_t zq_daynum_of(int32_t month, int32_t day, int32_t year, int32_t *out)
{
    if (month == 0 && day == 0 && year == 0) {
        *out = INT32_MIN;
        return 0;
    }
    return tcent_daynum(month, day, year, out);
}

extern "C" {

VLM_API int32_t zq_set_current_time(int32_t day, int32_t month, int32_t year)
{
    uint64_t v = tcent_set | (static_cast<uint64_t>(static_cast<uint16_t>(year)) << 32) |
                 (static_cast<uint64_t>(static_cast<uint16_t>(day)) << 16) |
                 static_cast<uint16_t>(month);
    tcent_override.store(v, std::memory_order_release);
    return 0;
}

VLM_API int32_t zq_reset_time(void)
{
    tcent_override.store(0, std::memory_order_release);
    return 0;
}

VLM_API int32_t zq_daynum(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                          int32_t *daynum)
{
    if (daynum == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t e = zq_daynum_of(month, day, year, daynum);
    return e != 0 ? zq_fail(ctx, e) : 0;
}

VLM_API int32_t zq_getcentury_internal(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                                       int32_t cur_month, int32_t cur_day, int32_t cur_year,
                                       int32_t rule)
{
    if (year < 0)
        return zq_fail(ctx, ZQ_ETIME_YEAR);
    if (year >= 100)
        return year / 100;
    int16_t mdy[3] = {static_cast<int16_t>(cur_month), static_cast<int16_t>(cur_day),
                      static_cast<int16_t>(cur_year)};
    if ((cur_month == 0 || cur_day == 0 || cur_year == 0) && !tcent_today(mdy))
        return zq_fail(ctx, ZQ_ETIME_YEAR);
    int32_t cal = ctx != nullptr ? ctx->lc_time.calendar : 0;
    if (cal == ZQ_CAL_HEBREW || cal == ZQ_CAL_HIJRI)
        return zq_alt_century_at(ctx, month, day, year, mdy[0], mdy[1], mdy[2], rule);
    int32_t today = 0;
    if (int32_t e = tcent_daynum(mdy[0], mdy[1], mdy[2], &today); e != 0)
        return zq_fail(ctx, e);
    int32_t c = mdy[2] / 100;
    if (rule == 'R')
        return c;
    int32_t m = month != 0 ? month : mdy[0];
    int32_t d = day != 0 ? day : mdy[1];
    int32_t cand[3];
    for (int32_t i = 0; i < 3; ++i) {
        int32_t y = c * 100 + year + (i - 1) * 100;
        int32_t mm = m, dd = d;
        if (mm == 2 && dd == 29 && !(y >= 1 && tcent_leap(y))) {
            mm = 3;
            dd = 1;
        }
        if (int32_t e = tcent_daynum(mm, dd, y, &cand[i]); e != 0)
            return zq_fail(ctx, e);
    }
    int64_t past = cand[0], same = cand[1], next = cand[2];
    switch (rule) {
    case 'P':
        return same < today ? c : c - 1;
    case 'F':
        return same > today ? c : c + 1;
    case 'C': {
        int64_t ds = same > today ? same - today : today - same;
        int64_t dp = today - past, dn = next - today;
        if (dp < 0)
            dp = -dp;
        if (dn < 0)
            dn = -dn;
        if (ds < dp && ds < dn)
            return c;
        return dp < dn ? c - 1 : c + 1;
    }
    default:
        return c;
    }
}

VLM_API int32_t zq_getcentury(zq_locale *ctx, int32_t month, int32_t day, int32_t year,
                              int32_t rule)
{
    return zq_getcentury_internal(ctx, month, day, year, 0, 0, 0, rule);
}

VLM_API int32_t zq_get_era_count(zq_locale *ctx)
{
    return ctx == nullptr ? -1 : ctx->lc_time.era_count;
}

VLM_API const char *zq_get_ltime_fmts(zq_locale *ctx, int32_t item)
{
    if (ctx == nullptr)
        return tcent_no_text;
    const zq_lc_time &t = ctx->lc_time;
    const char *s = nullptr;
    switch (item) {
    case 0: s = t.d_t_fmt; break;
    case 61: s = t.d_fmt; break;
    case 62: s = t.t_fmt; break;
    case 63: s = t.t_fmt_ampm; break;
    case 67: s = t.era_d_fmt; break;
    case 68: s = t.era_d_t_fmt; break;
    case 69: s = t.era_t_fmt; break;
    default: break;
    }
    return s != nullptr ? s : tcent_no_text;
}

VLM_API int32_t zq_mbstimeinfo(zq_locale *ctx, int32_t kind, char ***array, int32_t *count)
{
    if (array == nullptr || count == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    *array = nullptr;
    *count = 0;
    if (ctx == nullptr || kind < 1 || kind > 8)
        return -1;
    zq_lc_time &t = ctx->lc_time;
    int32_t n = 0;
    char *ampm[2] = {t.am, t.pm};
    char *const *list = nullptr;
    switch (kind) {
    case 1: list = t.day; n = 7; break;
    case 2: list = t.abday; n = 7; break;
    case 3: list = t.mon; n = t.mon_count; break;
    case 4: list = t.abmon; n = t.abmon_count; break;
    case 5:
    case 6: n = t.eras != nullptr ? t.era_count : 0; break;
    case 7: list = t.alt_digits; n = t.alt_digits_count; break;
    default: list = ampm; n = 2; break;
    }
    if (n <= 0)
        return -1;
    auto **out = static_cast<char **>(zq_mem_alloc(sizeof(char *) * static_cast<size_t>(n)));
    if (out == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    for (int32_t i = 0; i < n; ++i) {
        const char *s = kind == 5   ? t.eras[i].name
                        : kind == 6 ? t.eras[i].second_name
                        : list != nullptr ? list[i]
                                          : nullptr;
        out[i] = nullptr;
        if (s == nullptr) {
            zq_set_error(ctx, ZQ_ENULL);
            continue;
        }
        // A failed copy frees everything: a caller that got 0 owns a complete list.
        if ((out[i] = tcent_copy(ctx, s)) == nullptr) {
            for (int32_t j = 0; j < i; ++j)
                zq_mem_free(out[j]);
            zq_mem_free(out);
            return zq_fail(ctx, ZQ_ENOMEM);
        }
    }
    *array = out;
    *count = n;
    return 0;
}

} // extern "C"
