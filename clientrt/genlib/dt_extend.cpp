// DATETIME values under another qualifier, the current local time as DATETIME digits, and
// the conversions between DATETIME, DATE and C time values.
#include "core/cfg_getenv.h"
#include "core/gentcb.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/dt_values.h"
#include "vlmdate.h"

#include <cstring>
#include <ctime>

namespace {

// The position of a unit's pair in a buffer laid out from YEAR (the year takes two pairs,
// each fraction pair two fraction digits).
int32_t pair_index(int32_t unit)
{
    // The year fills pairs 0 and 1, so it alone cannot follow the formula below.
    if (unit == TU_YEAR)
        return 0;
    // Whole units lie two apart and come one place later because of the year's second pair: the
    // month is pair 2, the second pair 6.
    if (unit <= TU_SECOND)
        return unit / 2 + 1;
    // Two fraction digits share a pair: FRACTION(1) and (2) end in pair 7, (3) and (4) in pair 8,
    // (5) in pair 9.
    return 7 + (unit - TU_F1) / 2;
}

constexpr int32_t now_qual = TU_DTENCODE(TU_YEAR, TU_F5);   // YEAR TO FRACTION(5)
constexpr int32_t year_to_day = TU_DTENCODE(TU_YEAR, TU_DAY);

} // namespace

namespace {

constexpr int32_t dbtoday_reading = 0x2;
constexpr int32_t dbtoday_active = 0x4;
constexpr int32_t dbtoday_none = 0x8;
// With none of these bits set in today_flags, DBTODAY has not been examined yet.
constexpr int32_t dbtoday_bits = dbtoday_reading | dbtoday_active | dbtoday_none;
constexpr int32_t shift_qual = TU_IENCODE(9, TU_DAY, TU_SECOND);   // DAY(9) TO SECOND
constexpr int32_t year_to_second = TU_DTENCODE(TU_YEAR, TU_SECOND);

// The clock as YEAR TO FRACTION(5) digits, unshifted.
void clock_digits(dec_t *out);

} // namespace

// Turns DBTODAY into a fixed distance from the real clock, kept in the gentcb, so that shifted
// time goes on running. If DBTODAY names a moment one day ahead of the clock, the shift is one
// day, and an hour later rdtcurrent gives an hour past that moment. A missing or unusable value
// sets dbtoday_none, and no shift is applied.
void dt_examine_dbtoday()
{
    gentcb *g = rt_check_gen();
    if (g == nullptr || (g->today_flags & dbtoday_bits) != 0)
        return;
    const char *v = vlm_getenv("DBTODAY");
    if (v == nullptr) {
        g->today_flags |= dbtoday_none;
        return;
    }
    // Set before any conversion: should one of the calls below ask for the current time,
    // rdtcurrent finds a bit set, does not come back here and gives the plain clock.
    g->today_flags |= dbtoday_reading;
    bool ok = false;
    dtime_t then;
    then.dt_qual = static_cast<int16_t>(year_to_second);
    if (rstrdtime(v, &then.dt_dec, year_to_second) == 0 && then.dt_dec.dec_pos != DEC_POS_NULL) {
        dtime_t now;
        now.dt_qual = static_cast<int16_t>(year_to_second);
        dec_t clock;
        // The shift must be measured from the unshifted clock, hence clock_digits and not
        // rdtcurrent.
        clock_digits(&clock);
        if (rdtextend(&clock, now_qual, &now.dt_dec, year_to_second) == 0) {
            intrvl_t shift;
            shift.in_qual = static_cast<int16_t>(shift_qual);
            if (dtsub(&then, &now, &shift) == 0 && shift.in_dec.dec_pos != DEC_POS_NULL) {
                g->now_shift_qual = shift.in_qual;
                g->now_shift = shift.in_dec;
                ok = true;
            }
        }
    }
    // The reading bit gives way to exactly one final state, and while that stands the variable is
    // not read again.
    g->today_flags = (g->today_flags & ~dbtoday_reading) | (ok ? dbtoday_active : dbtoday_none);
}

// Gives today's date under DBTODAY and returns true only while a shift is active; otherwise day is
// left alone and the caller has to find the date itself. If the conversion fails, the result is
// still true, with the NULL date in day and in both now_today slots.
bool dt_shifted_today(int32_t *day)
{
    gentcb *g = rt_check_gen();
    if (g == nullptr)
        return false;
    dt_examine_dbtoday();
    if ((g->today_flags & dbtoday_active) == 0)
        return false;
    dec_t now;
    rdtcurrent(&now);
    int32_t n = VLM_DATE_NULL;
    if (rdttodate(&now, now_qual, &n) != 0)
        n = VLM_DATE_NULL;
    g->now_today[0] = n;
    g->now_today[1] = n;
    *day = n;
    return true;
}

void rdtcurrent(dec_t *out)
{
    gentcb *g = rt_check_gen();
    if (g != nullptr && (g->today_flags & dbtoday_bits) == 0)
        dt_examine_dbtoday();
    clock_digits(out);
    if (g != nullptr && (g->today_flags & dbtoday_active) != 0) {
        dec_t shifted;
        // The sum goes to a separate value, so if the addition fails out still holds the unshifted
        // clock.
        if (rdtaddinv(out, now_qual, &g->now_shift, g->now_shift_qual, &shifted) == 0)
            *out = shifted;
    }
}

namespace {

// Builds the digits from local time with millisecond resolution. If local time cannot be had, all
// pairs stay 0.
void clock_digits(dec_t *out)
{
    std::timespec ts{};
    std::timespec_get(&ts, TIME_UTC);
    std::tm tm{};
    uint8_t p[DT_PAIRS] = {};
    const std::time_t secs = ts.tv_sec;
    if (localtime_r(&secs, &tm) != nullptr) {
        const int32_t year = tm.tm_year + 1900;
        const auto ms = static_cast<int32_t>(ts.tv_nsec / 1000000);
        p[0] = static_cast<uint8_t>(year / 100);
        p[1] = static_cast<uint8_t>(year % 100);
        p[2] = static_cast<uint8_t>(tm.tm_mon + 1);
        p[3] = static_cast<uint8_t>(tm.tm_mday);
        p[4] = static_cast<uint8_t>(tm.tm_hour);
        p[5] = static_cast<uint8_t>(tm.tm_min);
        // A leap second, which tm reports as 60, is held at 59.
        p[6] = static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
        p[7] = static_cast<uint8_t>(ms / 10);
        // 987 ms become the pairs 98 and 70, that is .98700; the fifth digit stays 0.
        p[8] = static_cast<uint8_t>(ms % 10 * 10);
    }
    rdtfrompairs(p, now_qual, DEC_POS_POS, out);
}

} // namespace

// Lays s out by field in a buffer that starts at YEAR, fills what s lacks, then cuts the target's
// range out of it. HOUR TO MINUTE 10:30 extended to YEAR TO SECOND on 2024-05-17 gives 2024-05-17
// 10:30:00. A NULL value stays NULL under any valid qualifier.
extern "C" VLM_API int32_t rdtextend(const dec_t *s, int32_t a, dec_t *t, int32_t b)
{
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return -406;
    set_toerrno(0);
    if (chkqual(DT_KIND_DATETIME, a) != 0 || chkqual(DT_KIND_DATETIME, b) != 0)
        return DT_E_QUALIFIER;
    if (s == nullptr || t == nullptr)
        return DT_E_QUALIFIER;
    if (s->dec_pos == DEC_POS_NULL) {
        DEC_SET_NULL(t);
        return 0;
    }
    const int32_t fa = TU_START(a);
    const int32_t la = TU_END(a);
    const int32_t fb = TU_START(b);
    const int32_t lb = TU_END(b);
    // One buffer laid out from YEAR holds both values' fields.
    uint8_t all[2 * DT_PAIRS] = {};
    // Only fields ahead of the source's first unit come from the current time, which follows
    // DBTODAY when a shift is active.
    if (fb < fa) {
        dec_t now;
        rdtcurrent(&now);
        rdtpairs(&now, now_qual, all);
    }
    const int32_t from = pair_index(fa);
    // Wipes the clock's own fields from the source's first unit on, so that missing trailing
    // fields become 0 and not the present minute or second.
    std::memset(all + from, 0, sizeof all - static_cast<size_t>(from));
    uint8_t src[DT_PAIRS];
    rdtpairs(s, a, src);
    const int32_t na = dt_pair_count(a);
    for (int32_t i = 0; i < na && from + i < DT_PAIRS; ++i)
        all[from + i] = src[i];
    // A day or month of 0 is no date, so these two start at 1 where the source ends before them:
    // YEAR 2024 becomes 2024-01-01.
    if (fb <= TU_DAY && lb >= TU_DAY && la < TU_DAY)
        all[pair_index(TU_DAY)] = 1;
    if (fb <= TU_MONTH && lb > TU_YEAR && la == TU_YEAR)
        all[pair_index(TU_MONTH)] = 1;
    uint8_t *first = all + pair_index(fb);
    const int32_t nb = dt_pair_count(b);
    // Fields finer than the target's last unit are dropped.
    for (int32_t i = nb; first + i < all + sizeof all; ++i)
        first[i] = 0;
    // An odd number of fraction digits uses half of the last pair. For FRACTION(3), .98765 has the
    // pairs 98 and 76, and 76 is cut to 70; nothing is rounded.
    if (lb > TU_SECOND && (lb & 1) != 0)
        first[nb - 1] = static_cast<uint8_t>(first[nb - 1] / 10 * 10);
    rdtfrompairs(first, b, s->dec_pos, t);
    return 0;
}

// The qualifier in t is input: the caller sets it before the call, and only the digits are
// replaced.
extern "C" VLM_API int32_t dtextend(const dtime_t *s, dtime_t *t)
{
    if (s == nullptr || t == nullptr)
        return DT_E_QUALIFIER;
    if (const int32_t rc = lvx_init(); rc != 0) {
        alltcb *root = rt_check_alltcb();
        const int32_t err = root != nullptr ? get_lvxerrno_tcb(root) : 0;
        return err != 0 ? err : -23108;
    }
    return rdtextend(&s->dt_dec, s->dt_qual, &t->dt_dec, t->dt_qual);
}

// Goes through YEAR TO DAY, so rdtextend's filling applies: 2024-05 gives May 1, and a time
// without a date gives today. A NULL value gives the NULL date and 0.
extern "C" VLM_API int32_t rdttodate(const dec_t *s, int32_t q, int32_t *jdate)
{
    if (jdate == nullptr)
        return DT_E_QUALIFIER;
    dec_t day;
    if (const int32_t rc = rdtextend(s, q, &day, year_to_day); rc != 0)
        return rc;
    if (day.dec_pos == DEC_POS_NULL) {
        *jdate = VLM_DATE_NULL;
        return 0;
    }
    uint8_t p[DT_PAIRS];
    rdtpairs(&day, year_to_day, p);
    // rmdyjul takes month, day, year; the year is put together from its two pairs, 20 and 24
    // giving 2024.
    const int16_t mdy[3] = {p[2], p[3], static_cast<int16_t>(p[0] * 100 + p[1])};
    return rmdyjul(mdy, jdate);
}

// The date becomes YEAR TO DAY digits first and is then extended to q, so hours and finer fields
// are 0. The NULL date becomes a NULL value the same way.
int32_t rdatetodt(int32_t jdate, dec_t *t, int32_t q)
{
    int16_t mdy[3];
    if (const int32_t rc = rjulmdy(jdate, mdy); rc != 0)
        return rc;
    dec_t day;
    if (jdate == VLM_DATE_NULL) {
        DEC_SET_NULL(&day);
    } else {
        const uint8_t p[DT_PAIRS] = {static_cast<uint8_t>(mdy[2] / 100), static_cast<uint8_t>(mdy[2] % 100),
                                     static_cast<uint8_t>(mdy[0]), static_cast<uint8_t>(mdy[1])};
        rdtfrompairs(p, year_to_day, DEC_POS_POS, &day);
    }
    return rdtextend(&day, year_to_day, t, q);
}

// Breaks the time down as local time. The pairs start with the century, so q must start at YEAR; a
// fraction in q comes out as 0.
int32_t rtimetodt(int64_t time_value, int32_t q, dec_t *t)
{
    const auto secs = static_cast<std::time_t>(time_value);
    std::tm tm{};
    if (localtime_r(&secs, &tm) == nullptr)
        return -1;
    // tm_year counts from 1900: 124 gives 1 + 19 = 20 and 24, the year 2024.
    const uint8_t p[DT_PAIRS] = {static_cast<uint8_t>(tm.tm_year / 100 + 19),
                                 static_cast<uint8_t>(tm.tm_year % 100),
                                 static_cast<uint8_t>(tm.tm_mon + 1),
                                 static_cast<uint8_t>(tm.tm_mday),
                                 static_cast<uint8_t>(tm.tm_hour),
                                 static_cast<uint8_t>(tm.tm_min),
                                 static_cast<uint8_t>(tm.tm_sec > 59 ? 59 : tm.tm_sec)};
    rdtfrompairs(p, q, DEC_POS_POS, t);
    return 0;
}
