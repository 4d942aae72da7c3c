// DATETIME and INTERVAL arithmetic: additions through the calendar, subtractions of
// DATETIMEs, INTERVALs scaled and divided, the current time; and random DAY TO FRACTION
// sums checked against the C++ calendar.
#include "core/tests/rt_fixture.h"

#include "core/layer_services.h"
#include "core/tcb.h"
#include "datetime.h"
#include "genlib/dt_values.h"
#include "vlmdate.h"

#include <chrono>
#include <random>
#include <vector>

namespace {

using pairs_t = std::vector<int>;

// The check is non-fatal: a text that rtuqual refuses is reported with the text itself, and the
// test goes on with whatever q then holds, 0 if the call left it alone.
int32_t qual(int32_t type, const char *text)
{
    int32_t q = 0;
    EXPECT_EQ(rtuqual(type, text, &q), 0) << text;
    return q;
}

// Values are written as base-100 pairs, first field first, and a year takes two of them: the year
// 2000 in month 2 is {20, 0, 2}. Pairs left out at the end count as 0. p must not hold more than
// DT_PAIRS entries, since the copy is bounded only by its size.
dtime_t dt(const char *q, const pairs_t &p)
{
    dtime_t d;
    d.dt_qual = static_cast<int16_t>(qual(VLM_TYPE_DATETIME, q));
    uint8_t buf[DT_PAIRS] = {};
    for (size_t i = 0; i < p.size(); ++i)
        buf[i] = static_cast<uint8_t>(p[i]);
    rdtfrompairs(buf, d.dt_qual, DEC_POS_POS, &d.dt_dec);
    return d;
}

// The sign is passed apart from the digits, so the pairs are those of the magnitude. A year in an
// INTERVAL also takes two pairs here: {0, 1, 2} under year to month is one year and two months.
intrvl_t inv(const char *q, const pairs_t &p, bool negative = false)
{
    intrvl_t i;
    i.in_qual = static_cast<int16_t>(qual(VLM_TYPE_INTERVAL, q));
    uint8_t buf[DT_PAIRS] = {};
    for (size_t k = 0; k < p.size(); ++k)
        buf[k] = static_cast<uint8_t>(p[k]);
    rdtfrompairs(buf, i.in_qual, negative ? DEC_POS_NEG : DEC_POS_POS, &i.in_dec);
    return i;
}

// Gives back just as many pairs as the qualifier has, so that a whole value compares with one
// list. The sign is not among them; a test that cares about it must look at dec_pos as well.
pairs_t pairs_of(const dec_t &d, int32_t q)
{
    uint8_t buf[DT_PAIRS];
    rdtpairs(&d, q, buf);
    return pairs_t(buf, buf + dt_pair_count(q));
}

class DtArith : public rt_test::Runtime {};

// One sum and what must come of it. When rc is not 0, want stays empty and is not looked at,
// because a failed sum must leave a null value.
struct add_row {
    const char *why;
    const char *dq;
    pairs_t d;
    const char *iq;
    pairs_t i;
    // Chooses dtsubinv over dtaddinv. The interval itself is built positive in each row, so this
    // flag is what makes a row step back.
    bool subtract;
    int32_t rc;
    pairs_t want;
};

TEST_F(DtArith, IntervalsAddThroughTheCalendar)
{
    // Months move the month field only and never trim the day: a month after 30 January 2000 would
    // be 30 February, so it fails with -1267 and does not become the 29th. Carrying out of the
    // first field fails with the same status, as 31 December plus a day does when there is no year
    // to carry into. An interval with a unit coarser than the DATETIME's first field gives -1266.
    // Where carrying works it follows the real calendar: 28 February 2000 23:00 plus a day and two
    // hours is 1 March 01:00, past the leap day.
    const std::vector<add_row> rows = {
        {"a month onto the 29th of January", "year to day", {20, 0, 1, 29}, "month to month", {1},
         false, 0, {20, 0, 2, 29}},
        {"a month onto the 30th of January", "year to day", {20, 0, 1, 30}, "month to month", {1},
         false, -1267, {}},
        {"a month onto the 31st of January", "year to day", {20, 0, 1, 31}, "month to month", {1},
         false, -1267, {}},
        {"a month into the next year", "year to month", {20, 0, 12}, "month to month", {1}, false,
         0, {20, 1, 1}},
        {"a month back into the last year", "year to month", {20, 0, 1}, "month to month", {1},
         true, 0, {19, 99, 12}},
        {"a day and two hours over the leap day", "year to second", {20, 0, 2, 28, 23, 0, 0},
         "day to hour", {1, 2}, false, 0, {20, 0, 3, 1, 1, 0, 0}},
        {"the year would change", "month to day", {12, 31}, "day to day", {1}, false, -1267, {}},
        {"a carry beyond the first field", "day to hour", {31, 23}, "hour to hour", {1}, false,
         -1267, {}},
        {"an interval beyond the fields", "hour to minute", {10, 0}, "day to hour", {1, 0}, false,
         -1266, {}},
        {"seconds onto fractions", "fraction to fraction(3)", {50, 0}, "second to fraction(3)",
         {0, 25, 0}, false, 0, {75, 0}},
        {"years and months", "year to day", {19, 99, 12, 28}, "year to month", {0, 1, 2}, false,
         0, {20, 1, 2, 28}},
        {"years and months onto a day the month lacks", "year to day", {19, 99, 12, 31},
         "year to month", {0, 1, 2}, false, -1267, {}},
        {"beyond 9999", "year to day", {99, 99, 1, 1}, "year to year", {0, 1}, false, -1267, {}},
        {"negative interval", "year to second", {20, 0, 1, 1, 0, 0, 0}, "second to second", {1},
         true, 0, {19, 99, 12, 31, 23, 59, 59}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        const dtime_t d = dt(r.dq, r.d);
        const intrvl_t i = inv(r.iq, r.i);
        dtime_t out{};
        EXPECT_EQ(r.subtract ? dtsubinv(&d, &i, &out) : dtaddinv(&d, &i, &out), r.rc);
        // out started with a zero qualifier, so this shows that the call itself hands on the
        // qualifier of d, on failure as well as on success.
        EXPECT_EQ(out.dt_qual, d.dt_qual);
        if (r.rc != 0) {
            // A failed sum must be a null value, so that a caller who overlooks the status does
            // not go on with half-carried digits.
            EXPECT_EQ(out.dt_dec.dec_pos, DEC_POS_NULL);
            continue;
        }
        EXPECT_EQ(pairs_of(out.dt_dec, out.dt_qual), r.want);
    }
}

TEST_F(DtArith, DatetimesSubtractIntoIntervals)
{
    // From 28 February 2000 12:00 to 1 March 00:00 is a day and a half, because the 29th lies
    // between them; without the leap day it would be twelve hours.
    const dtime_t march1 = dt("year to second", {20, 0, 3, 1, 0, 0, 0});
    const dtime_t feb28 = dt("year to second", {20, 0, 2, 28, 12, 0, 0});
    intrvl_t r;
    // The caller picks the qualifier of the difference before the call, and dtsub expresses the
    // result in it. The same r is used again below with other qualifiers.
    r.in_qual = static_cast<int16_t>(qual(VLM_TYPE_INTERVAL, "day to second"));
    EXPECT_EQ(dtsub(&march1, &feb28, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{1, 12, 0, 0}));
    EXPECT_EQ(r.in_dec.dec_pos, DEC_POS_POS);
    // With the operands swapped the digits stay the same and only the sign turns, so the fields
    // hold a magnitude and not a complement.
    EXPECT_EQ(dtsub(&feb28, &march1, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{1, 12, 0, 0}));
    EXPECT_EQ(r.in_dec.dec_pos, DEC_POS_NEG);

    const dtime_t feb2001 = dt("year to month", {20, 1, 2});
    const dtime_t nov1999 = dt("year to month", {19, 99, 11});
    r.in_qual = static_cast<int16_t>(qual(VLM_TYPE_INTERVAL, "year to month"));
    // February 2001 less November 1999 is 15 months, which the year to month qualifier splits into
    // 1 year and 3 months.
    EXPECT_EQ(dtsub(&feb2001, &nov1999, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{0, 1, 3}));

    const dtime_t ten = dt("hour to minute", {10, 15});
    const dtime_t eight = dt("hour to minute", {8, 30});
    // 10:15 less 8:30 is 105 minutes. With no hour field to take the 60, the minute field needs
    // more than two digits; minute(4) holds it as the pairs 1 and 5.
    r.in_qual = static_cast<int16_t>(qual(VLM_TYPE_INTERVAL, "minute(4) to minute"));
    EXPECT_EQ(dtsub(&ten, &eight, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{1, 5}));
}

TEST_F(DtArith, IntervalsScaleAndDivide)
{
    const intrvl_t ninety = inv("hour to minute", {1, 30});
    intrvl_t r;
    r.in_qual = ninety.in_qual;
    // 90 minutes times 1.5 is 135 minutes, carried into the hour field as 2:15.
    EXPECT_EQ(invmuldbl(&ninety, 1.5, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{2, 15}));
    // 0.09 of a minute is less than the last field can hold: the result is a plain zero interval
    // with status 0, not an error.
    EXPECT_EQ(invmuldbl(&ninety, 0.001, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{0, 0}));
    // 90 minutes by 4 is 22.5, and the half minute is lost because the result ends at MINUTE.
    EXPECT_EQ(invdivdbl(&ninety, 4, &r), 0);
    EXPECT_EQ(pairs_of(r.in_dec, r.in_qual), (pairs_t{0, 22}));
    EXPECT_EQ(invdivdbl(&ninety, 0, &r), -1202);

    const intrvl_t day = inv("day to hour", {1, 0});
    const intrvl_t noon = inv("hour to minute", {12, 0});
    double x = 0;
    // The qualifiers of the two operands may differ as long as both count in days and time: one
    // day by twelve hours is 2.
    EXPECT_EQ(invdivinv(&day, &noon, &x), 0);
    EXPECT_DOUBLE_EQ(x, 2.0);
    const intrvl_t months = inv("year to month", {0, 1, 0});
    const intrvl_t secs = inv("day to second", {1, 0, 0, 0});
    // A month has no fixed number of seconds, so a year-month interval cannot be divided by a
    // day-time one, and the call answers -1268.
    EXPECT_EQ(invdivinv(&months, &secs, &x), -1268);
}

TEST_F(DtArith, TheCurrentTimeAtAQualifier)
{
    dtime_t now{};
    // A zero qualifier leaves the choice to dtcurrent, which must then store the one it used, as
    // the next checks show. rdttodate and chkdtdigits below read the digits under that stored
    // qualifier.
    now.dt_qual = 0;
    EXPECT_EQ(dtcurrent(&now), 0);
    EXPECT_EQ(now.dt_qual, 0x110D);
    int32_t today = 0;
    rtoday(&today);
    int32_t day = 0;
    EXPECT_EQ(rdttodate(&now.dt_dec, now.dt_qual, &day), 0);
    // The two clock readings are separate calls, so midnight may fall between them; a difference
    // of one day is therefore allowed.
    EXPECT_LE(std::abs(day - today), 1);
    EXPECT_EQ(chkdtdigits(&now.dt_dec, now.dt_qual, 1), 0);
}

TEST_F(DtArith, DbtodayShiftsTheCurrentTimeAndToday)
{
    // Examined on the thread's first reading of the current time.
    env.set("DBTODAY", "2000-01-01 00:00:00");
    int32_t today = 0;
    rtoday(&today);
    // Day numbers count from 31 December 1899 as day 0, so 1 January 2000 is 36525: the 36524 days
    // of 1900 to 1999, and one more.
    EXPECT_EQ(today, 36525);
    dtime_t now{};
    now.dt_qual = static_cast<int16_t>(qual(VLM_TYPE_DATETIME, "year to second"));
    EXPECT_EQ(dtcurrent(&now), 0);
    const pairs_t p = pairs_of(now.dt_dec, now.dt_qual);
    // The first five pairs are the two of the year, then month, day and hour. The seconds, in
    // p[6], cannot be compared exactly because the shifted clock keeps running from midnight.
    EXPECT_EQ((pairs_t(p.begin(), p.begin() + 5)), (pairs_t{20, 0, 1, 1, 0}));
    EXPECT_LT(p[6], 30) << "the clock has run on for seconds only";
    // A later change of the variable has no effect on a thread that has already read the time, so
    // a test must set DBTODAY before its first call that needs the clock.
    env.set("DBTODAY", "2010-06-15 12:00:00");
    rtoday(&today);
    EXPECT_EQ(today, 36525) << "the shift is kept for the thread";
}

TEST_F(DtArith, TheCenturyRulesSeeTheDateDbtodaySets)
{
    env.set("DBTODAY", "2000-01-01 00:00:00");
    env.set("DBCENTURY", "P");
    date_text_process_free();
    // Seen from 1 January 2000, 1 June 2010 lies ahead: the past rule puts it in 1910.
    int32_t n = 0;
    EXPECT_EQ(rstrdate("06/01/10", &n), 0);
    // rjulmdy fills in month, day and year in that order, so the year is the third element.
    int16_t mdy[3];
    rjulmdy(n, mdy);
    EXPECT_EQ(mdy[2], 1910);
}

TEST_F(DtArith, AnUnusableDbtodayLeavesTheClock)
{
    env.set("DBTODAY", "not a date");
    int32_t today = 0;
    rtoday(&today);
    // 46000 is a day number late in 2025. A real clock is past it, while a shift to the year 2000,
    // as in the tests above, would give about 36525 and fail.
    EXPECT_GT(today, 46000);
}

// The C++ calendar works out each sum on its own, and both the sum and the way back through dtsub
// are compared. The fixed seed makes each run draw the same values, so a reported failure can be
// repeated.
TEST_F(DtArith, RandomDayToFractionSumsAgreeWithTheCalendar)
{
    namespace chr = std::chrono;
    std::mt19937 rng(20261217);
    // Day 0 of the library's day numbers, so that the base day printed on a failure can be used
    // directly as a DATE value.
    const chr::sys_days epoch = chr::sys_days{chr::year{1899} / chr::December / 31};
    const int32_t yf5 = qual(VLM_TYPE_DATETIME, "year to fraction(5)");
    std::uniform_int_distribution<int32_t> days(1, 2900000);
    // Steps are counted in units of 10 microseconds, the finest that FRACTION(5) can hold, and
    // reach 20000 days either way, about 54 years. The LL suffix matters: the product is far
    // beyond 32 bits.
    std::uniform_int_distribution<int64_t> span(-86400LL * 20000 * 100000, 86400LL * 20000 * 100000);
    int failures = 0;
    // Stops after five failures, as one broken carry rule would otherwise fill the log.
    for (int n = 0; n < 3000 && failures < 5; ++n) {
        const chr::sys_days base_day = epoch + chr::days{days(rng)};
        // Dividing by 10 and multiplying again clears the last microsecond digit, which
        // FRACTION(5) cannot hold: 123457 becomes 123450. Otherwise the expected pairs and the sum
        // would differ by a digit that was never stored.
        const auto base = chr::time_point_cast<chr::microseconds>(base_day) +
                          chr::microseconds{static_cast<int64_t>(rng() % 86400000000ULL) / 10 * 10};
        const int64_t step10us = span(rng);
        const auto sum = base + chr::microseconds{step10us * 10};
        // Rounds down to the day with floor and not by truncation, so that times before 1970,
        // which are negative counts, still get a time of day from 0 up. The fraction becomes three
        // pairs, the last with its digit in the tens place: 123450 microseconds are 12, 34 and 50.
        const auto to_pairs = [](chr::sys_time<chr::microseconds> t) {
            const auto d = chr::floor<chr::days>(t);
            const chr::year_month_day ymd{d};
            const chr::hh_mm_ss<chr::microseconds> hms{t - d};
            const int y = int(ymd.year());
            const auto us = hms.subseconds().count();
            return pairs_t{y / 100, y % 100, int(unsigned(ymd.month())), int(unsigned(ymd.day())),
                           int(hms.hours().count()), int(hms.minutes().count()),
                           int(hms.seconds().count()), int(us / 10000), int(us / 100 % 100),
                           int(us / 10 % 10 * 10)};
        };
        const int y_sum = int(chr::year_month_day{chr::floor<chr::days>(sum)}.year());
        if (y_sum < 1 || y_sum > 9999)
            continue;
        dtime_t d;
        d.dt_qual = static_cast<int16_t>(yf5);
        const pairs_t bp = to_pairs(base);
        uint8_t buf[DT_PAIRS] = {};
        for (size_t k = 0; k < bp.size(); ++k)
            buf[k] = static_cast<uint8_t>(bp[k]);
        rdtfrompairs(buf, yf5, DEC_POS_POS, &d.dt_dec);
        // The step as DAY(9) TO FRACTION(5): days, hours, minutes, seconds, fraction.
        const int64_t mag = step10us < 0 ? -step10us : step10us;
        const int64_t secs = mag / 100000;
        const int64_t frac = mag % 100000;
        intrvl_t i;
        i.in_qual = static_cast<int16_t>(TU_IENCODE(9, TU_DAY, TU_F5));
        const int64_t dd = secs / 86400;
        // Nine digits of days take five pairs, the first holding the single leading digit: 12345
        // days are 0, 0, 1, 23, 45. Three pairs for the time and three for the fraction follow,
        // and a fraction of 12345 units becomes 12, 34, 50.
        const uint8_t ip[DT_PAIRS] = {static_cast<uint8_t>(dd / 100000000), static_cast<uint8_t>(dd / 1000000 % 100),
                                      static_cast<uint8_t>(dd / 10000 % 100), static_cast<uint8_t>(dd / 100 % 100),
                                      static_cast<uint8_t>(dd % 100), static_cast<uint8_t>(secs / 3600 % 24),
                                      static_cast<uint8_t>(secs / 60 % 60), static_cast<uint8_t>(secs % 60),
                                      static_cast<uint8_t>(frac / 1000), static_cast<uint8_t>(frac / 10 % 100),
                                      static_cast<uint8_t>(frac % 10 * 10)};
        rdtfrompairs(ip, i.in_qual, step10us < 0 ? DEC_POS_NEG : DEC_POS_POS, &i.in_dec);
        dtime_t out{};
        const int32_t rc = dtaddinv(&d, &i, &out);
        // Status and digits are checked together, and a failed sum skips the way back, since
        // subtracting from a wrong or null out would only report the same failure again.
        if (rc != 0 || pairs_of(out.dt_dec, yf5) != to_pairs(sum)) {
            ++failures;
            ADD_FAILURE() << "rc " << rc << " base day " << (base_day - epoch).count() << " step "
                          << step10us;
            continue;
        }
        // And back: the difference is the step.
        intrvl_t back;
        // The difference is asked for in the qualifier of the step, so that the two decimals can
        // be compared directly, sign included, and no digits are lost on the way.
        back.in_qual = i.in_qual;
        EXPECT_EQ(dtsub(&out, &d, &back), 0);
        EXPECT_EQ(deccmp(&back.in_dec, &i.in_dec), 0) << step10us;
    }
    EXPECT_EQ(failures, 0);
}

} // namespace

namespace {

// The sums that rdtaddinv takes a shorter way (a DATETIME from YEAR to DAY or later, an
// INTERVAL from DAY .. SECOND) against carrying pair by pair, over random qualifiers of both
// and random fields, out-of-range ones and impossible dates among them: the same status and
// the same digits.
TEST_F(DtArith, ShortSumsAgreeWithCarryingPairByPair)
{
    std::mt19937 rng(20261218);
    const auto pick = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    // Picks below are positions in this table: 0 to 5 are YEAR to SECOND, 6 to 10 the fraction
    // ends. Unit codes rise by 2 from field to field up to SECOND, which is why the loops step by
    // 2 and radix is indexed by half the code.
    const int32_t ends[] = {TU_YEAR, TU_MONTH, TU_DAY, TU_HOUR, TU_MINUTE, TU_SECOND,
                            TU_F1,   TU_F2,    TU_F3,  TU_F4,   TU_F5};
    const int32_t radix[] = {0, 13, 32, 24, 60, 60};   // by unit / 2, a field's range
    int failures = 0;
    int short_way = 0;
    for (int n = 0; n < 200000 && failures < 5; ++n) {
        // Four in five DATETIMEs start at YEAR, as the short way needs; the others start at MONTH
        // to SECOND and must go by pairs. The last unit is raised to the first where it was drawn
        // before it.
        const int32_t fa = pick(0, 9) < 8 ? TU_YEAR : ends[pick(1, 5)];
        int32_t la = ends[pick(2, 10)];
        if (la < fa)
            la = fa;
        const int32_t a = TU_DTENCODE(fa, la);
        // Starts mostly at DAY to SECOND, where the short way applies. A start finer than the
        // DATETIME's last unit is moved to DAY, so that the draw is not wasted.
        int32_t fb = ends[pick(0, 9) < 8 ? pick(2, 5) : pick(0, 6)];
        if (fb > la && fb <= TU_SECOND)
            fb = TU_DAY;
        int32_t lb = ends[pick(0, 10)];
        if (lb < fb)
            lb = fb;
        // Lowering the end to that of the DATETIME can put it before the start: with la at DAY and
        // fb at F1, lb becomes DAY. The next check drops such pairs, and also intervals running
        // from YEAR or MONTH into days, which no INTERVAL qualifier allows.
        if (lb > la)
            lb = la;
        if (fb > lb || (fb <= TU_MONTH && lb >= TU_DAY))
            continue;
        // One interval in ten gets a first field of 10 to 12 digits, wider than the nine that the
        // short way is counted for below.
        const int32_t digits = pick(0, 9) == 0 ? pick(10, 12) : pick(1, 9);
        const int32_t b = TU_IENCODE(digits, fb, lb);

        // DATETIME fields: mostly in range, now and then anything a pair holds.
        const bool wild = pick(0, 19) == 0;
        std::vector<int32_t> dp;
        for (int32_t u = fa; u <= la && u <= TU_SECOND; u += 2) {
            if (u == TU_YEAR) {
                const int32_t y = pick(1, 9999);
                dp.push_back(y / 100);
                dp.push_back(y % 100);
            } else if (u == TU_MONTH) {
                dp.push_back(wild ? pick(0, 99) : pick(1, 12));
            } else if (u == TU_DAY) {
                // A quarter of the days fall on 28 to 31, where month ends and leap years decide
                // the result. As the month is drawn separately, impossible dates such as 30
                // February turn up even in rows that are not wild.
                dp.push_back(wild ? pick(0, 99) : pick(0, 3) == 0 ? pick(28, 31) : pick(1, 28));
            } else {
                dp.push_back(wild ? pick(0, 99) : pick(0, radix[u / 2] - 1));
            }
        }
        // Fraction digits are stored two to a pair, rounded up: FRACTION(3) gives (3 + 1) / 2 = 2
        // pairs, FRACTION(5) gives 3.
        for (int32_t k = 0; k < (la - TU_SECOND + 1) / 2 && la > TU_SECOND; ++k)
            dp.push_back(pick(0, 99));
        uint8_t buf[DT_PAIRS] = {};
        for (size_t k = 0; k < dp.size() && k < DT_PAIRS; ++k)
            buf[k] = static_cast<uint8_t>(dp[k]);
        dec_t d;
        rdtfrompairs(buf, a, DEC_POS_POS, &d);

        // INTERVAL fields: a first field of `digits` digits, then one pair per unit.
        std::vector<int32_t> ip;
        if (fb <= TU_SECOND) {
            // A first field of 5 digits takes (5 + 1) / 2 = 3 pairs, and the leading one may then
            // hold only 0 to 9. Wild rows ignore that limit on purpose.
            const int32_t fpairs = (digits + 1) / 2;
            for (int32_t k = 0; k < fpairs; ++k)
                ip.push_back(k == 0 && digits % 2 == 1 && !wild ? pick(0, 9) : pick(0, 99));
            for (int32_t u = fb + 2; u <= lb && u <= TU_SECOND; u += 2)
                ip.push_back(wild ? pick(0, 99) : pick(0, radix[u / 2] - 1));
        }
        for (int32_t k = 0; k < (lb - TU_SECOND + 1) / 2 && lb > TU_SECOND; ++k)
            ip.push_back(pick(0, 99));
        uint8_t ibuf[DT_PAIRS] = {};
        for (size_t k = 0; k < ip.size() && k < DT_PAIRS; ++k)
            ibuf[k] = static_cast<uint8_t>(ip[k]);
        dec_t i;
        rdtfrompairs(ibuf, b, pick(0, 1) == 0 ? DEC_POS_NEG : DEC_POS_POS, &i);

        // Repeats the conditions for the short way, to count the draws that qualify for it. It
        // must change together with the choice in rdtaddinv, or the count below loses its meaning.
        if (fa == TU_YEAR && la >= TU_DAY && fb >= TU_DAY && fb <= TU_SECOND && digits <= 9)
            ++short_way;
        dec_t fast;
        dec_t slow;
        const int32_t rc_fast = rdtaddinv(&d, a, &i, b, &fast);
        const int32_t rc_slow = rdtaddinv_pairs(&d, a, &i, b, &slow);
        // Digits are compared only where they mean something: after equal failures the outputs are
        // ignored, and of two nulls only the sign field has to match.
        const bool same = rc_fast == rc_slow &&
                          (rc_fast != 0 || (fast.dec_pos == slow.dec_pos && (fast.dec_pos == DEC_POS_NULL ||
                                            pairs_of(fast, a) == pairs_of(slow, a))));
        if (!same) {
            ++failures;
            ADD_FAILURE() << std::hex << "a " << a << " b " << b << std::dec << " rc " << rc_fast
                          << " / " << rc_slow;
        }
    }
    EXPECT_EQ(failures, 0);
    // Without this, a change to the draws that hardly produced qualifying sums would let the test
    // pass while comparing the pairwise way with itself.
    EXPECT_GT(short_way, 50000) << "the short way was hardly taken";
}

} // namespace
