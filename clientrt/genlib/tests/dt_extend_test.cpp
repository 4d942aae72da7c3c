// DATETIME and INTERVAL values under other qualifiers, and the conversions between DATETIME,
// DATE and C time values.
#include "core/tests/rt_fixture.h"

#include "core/tcb.h"
#include "datetime.h"
#include "genlib/dt_values.h"
#include "vlmdate.h"

#include <ctime>
#include <string>
#include <vector>

namespace {

using pairs_t = std::vector<int>;

// Builds the bare decimal, with the sign given as a DEC_POS_ value. Pairs left out at the end are
// 0, which a test below uses to give only the date part of a year to fraction(3).
dec_t value(int32_t q, const pairs_t &p, int32_t sign = DEC_POS_POS)
{
    uint8_t buf[DT_PAIRS] = {};
    for (size_t i = 0; i < p.size(); ++i)
        buf[i] = static_cast<uint8_t>(p[i]);
    dec_t d;
    rdtfrompairs(buf, q, sign, &d);
    return d;
}

// The sign is not part of the pairs and has to be checked through dec_pos.
pairs_t pairs_of(const dec_t &d, int32_t q)
{
    uint8_t buf[DT_PAIRS];
    rdtpairs(&d, q, buf);
    return pairs_t(buf, buf + dt_pair_count(q));
}

int32_t qual(int32_t type, const char *text)
{
    int32_t q = 0;
    EXPECT_EQ(rtuqual(type, text, &q), 0) << text;
    return q;
}

class DtExtend : public rt_test::Runtime {};

// One move from a qualifier to another. out lists the digits only; on success the sign of the
// result must equal the sign of the input, and on failure out is not looked at.
struct inv_row {
    const char *why;
    const char *from;
    pairs_t in;
    int32_t sign;
    const char *to;
    int32_t rc;
    pairs_t out;
};

TEST_F(DtExtend, IntervalsMoveBetweenQualifiersThroughACount)
{
    // The whole value is recounted, not copied field by field: 1 day 2:03:04 becomes 26:03:04, and
    // 3 days 4 hours become 4560 minutes, the pairs 0, 45, 60 of a minute(5). 20 years 11 months
    // are 251 months, or 2, 51. A count too large for the first field gives -1265, as 26 hours do
    // in hour(1); qualifiers that share no usable units give -1266. Digits finer than the target
    // are dropped: .123 seconds become .12.
    const std::vector<inv_row> rows = {
        {"days into hours", "day(2) to second", {1, 2, 3, 4}, DEC_POS_POS, "hour(3) to second", 0,
         {0, 26, 3, 4}},
        {"negative", "day(2) to second", {1, 2, 3, 4}, DEC_POS_NEG, "hour(3) to second", 0,
         {0, 26, 3, 4}},
        {"a first field too short", "day(2) to second", {1, 2, 3, 4}, DEC_POS_POS,
         "hour(1) to second", -1265, {}},
        {"year-month and day-time", "day(2) to second", {1, 2, 3, 4}, DEC_POS_POS, "year to month",
         -1266, {}},
        {"a target ending before the source starts", "hour to second", {1, 2, 3}, DEC_POS_POS,
         "day to day", -1266, {}},
        {"finer fields dropped", "day(2) to second", {1, 2, 3, 4}, DEC_POS_POS, "day(3) to hour",
         0, {0, 1, 2}},
        {"fields added at the fine end", "day to hour", {3, 4}, DEC_POS_POS, "minute(5) to second",
         0, {0, 45, 60, 0}},
        {"fractions", "day to fraction(3)", {1, 0, 0, 0, 12, 30}, DEC_POS_POS,
         "second(6) to fraction(2)", 0, {8, 64, 0, 12}},
        {"years into months", "year(4) to month", {0, 20, 11}, DEC_POS_POS, "month(4) to month",
         0, {2, 51}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.why);
        const int32_t a = qual(VLM_TYPE_INTERVAL, r.from);
        const int32_t b = qual(VLM_TYPE_INTERVAL, r.to);
        intrvl_t s{static_cast<int16_t>(a), value(a, r.in, r.sign)};
        intrvl_t t{static_cast<int16_t>(b), {}};
        EXPECT_EQ(invextend(&s, &t), r.rc);
        if (r.rc != 0) {
            // t was built without a value, and a refused move must leave it null, not zero.
            EXPECT_EQ(t.in_dec.dec_pos, DEC_POS_NULL);
            continue;
        }
        EXPECT_EQ(pairs_of(t.in_dec, b), r.out);
        EXPECT_EQ(t.in_dec.dec_pos, r.sign);
    }
}

TEST_F(DtExtend, CountsOfTheLastUnit)
{
    const int32_t q = qual(VLM_TYPE_INTERVAL, "day(2) to second");
    const dec_t d = value(q, {1, 2, 3, 4});
    dec_t count;
    invtodec(&d, q, &count);
    char text[40];
    ASSERT_EQ(dectoasc(&count, text, 20, 0), 0);
    // One day, 2:03:04 is 86400 + 7200 + 180 + 4 = 93784 seconds, SECOND being the last unit. The
    // text is taken by its length of 20 and only its beginning is compared, so what fills the rest
    // does not matter.
    EXPECT_EQ(std::string(text, 20).find("93784"), 0u);
    dec_t half;
    deccvasc("93784.5", 7, &half);
    const int32_t h = qual(VLM_TYPE_INTERVAL, "hour to fraction(1)");
    dec_t back;
    // The way back takes a count of the unit SECOND although the qualifier ends in a fraction:
    // 93784.5 is 26:03:04 and a half, whose single digit sits in the tens place of its pair, 50.
    EXPECT_EQ(dectoinv(&half, &back, h), 0);
    EXPECT_EQ(pairs_of(back, h), (pairs_t{26, 3, 4, 50}));
    deccvasc("1e12", 4, &half);
    // 1e12 seconds are more than 277 million hours, far beyond the two digits of the hour field.
    // The status is returned, kept for get_toerrno, and the result is null.
    EXPECT_EQ(dectoinv(&half, &back, h), -1265);
    EXPECT_EQ(back.dec_pos, DEC_POS_NULL);
    EXPECT_EQ(get_toerrno(), -1265);
}

TEST_F(DtExtend, DatetimesTakeMissingLeadingFieldsFromNow)
{
    const int32_t ym = qual(VLM_TYPE_DATETIME, "year to month");
    const int32_t yd = qual(VLM_TYPE_DATETIME, "year to day");
    const int32_t ys = qual(VLM_TYPE_DATETIME, "year to second");
    const int32_t hm = qual(VLM_TYPE_DATETIME, "hour to minute");
    dtime_t s{static_cast<int16_t>(ym), value(ym, {20, 0, 2})};
    dtime_t t{static_cast<int16_t>(yd), {}};
    EXPECT_EQ(dtextend(&s, &t), 0);
    // Fields missing at the fine end get their lowest valid value, which for a day is 1 and not 0.
    EXPECT_EQ(pairs_of(t.dt_dec, yd), (pairs_t{20, 0, 2, 1})) << "the first of the month";

    int16_t today[3];
    int32_t n = 0;
    rtoday(&n);
    // Gives month, day, year, while the pairs run year first; hence the crossed indexes in the
    // checks below.
    rjulmdy(n, today);
    s = {static_cast<int16_t>(hm), value(hm, {10, 30})};
    t = {static_cast<int16_t>(ys), {}};
    EXPECT_EQ(dtextend(&s, &t), 0);
    const pairs_t got = pairs_of(t.dt_dec, ys);
    EXPECT_EQ(got[0] * 100 + got[1], today[2]);
    EXPECT_EQ(got[2], today[0]);
    EXPECT_EQ(got[3], today[1]);
    // Only the fields before HOUR come from today. The second, missing at the fine end, is 0 and
    // not the current second.
    EXPECT_EQ((pairs_t(got.begin() + 4, got.end())), (pairs_t{10, 30, 0}));

    // Finer fields are dropped, an odd fraction end keeps only its tens digit.
    const int32_t yf3 = qual(VLM_TYPE_DATETIME, "year to fraction(3)");
    const int32_t sf1 = qual(VLM_TYPE_DATETIME, "second to fraction(1)");
    s = {static_cast<int16_t>(yf3), value(yf3, {20, 0, 1, 31, 23, 59, 58, 12, 30})};
    t = {static_cast<int16_t>(sf1), {}};
    EXPECT_EQ(dtextend(&s, &t), 0);
    EXPECT_EQ(pairs_of(t.dt_dec, sf1), (pairs_t{58, 10}));
    t = {static_cast<int16_t>(hm), {}};
    EXPECT_EQ(dtextend(&s, &t), 0);
    EXPECT_EQ(pairs_of(t.dt_dec, hm), (pairs_t{23, 59}));

    s.dt_dec.dec_pos = DEC_POS_NULL;
    // A null source is not an error: the status is 0 and the null is passed on.
    EXPECT_EQ(dtextend(&s, &t), 0);
    EXPECT_EQ(t.dt_dec.dec_pos, DEC_POS_NULL);
    t.dt_qual = 0x0840;
    // The source gets a value again, so that the null case just tested cannot decide the answer
    // and -1268 has to come from the target's qualifier.
    s.dt_dec = value(yf3, {20, 0, 1, 31});
    EXPECT_EQ(dtextend(&s, &t), -1268);
}

TEST_F(DtExtend, DatesAndClockValues)
{
    const int32_t ys = qual(VLM_TYPE_DATETIME, "year to second");
    const int32_t ym = qual(VLM_TYPE_DATETIME, "year to minute");
    dec_t d = value(ys, {20, 0, 1, 1, 10, 0, 0});
    int32_t n = 0;
    EXPECT_EQ(rdttodate(&d, ys, &n), 0);
    EXPECT_EQ(n, 36525);
    d = value(ys, {20, 0, 2, 30, 0, 0, 0});
    // 30 February has digits that fit their fields but names no day, so the conversion to a DATE
    // is where it is refused.
    EXPECT_EQ(rdttodate(&d, ys, &n), -1206);
    dec_t t;
    // 59 days after 1 January 2000 is 29 February: 30 to the end of January and 29 more. The hour
    // and minute, which a DATE does not have, become 0.
    EXPECT_EQ(rdatetodt(36525 + 59, &t, ym), 0);
    EXPECT_EQ(pairs_of(t, ym), (pairs_t{20, 0, 2, 29, 0, 0}));

    // rtimetodt gives local time, so the zone is pinned to make the expected fields hold on any
    // machine. The C library takes up a changed TZ at tzset, which is why it is called here and
    // again after the restore, so that later tests get their own zone back.
    env.set("TZ", "UTC");
    tzset();
    // 946684800 is the start of the year 2000 in UTC; an hour and 61 seconds later it is 01:01:01.
    EXPECT_EQ(rtimetodt(946684800 + 3600 + 61, ys, &t), 0);
    EXPECT_EQ(pairs_of(t, ys), (pairs_t{20, 0, 1, 1, 1, 1, 1}));
    env.restore();
    tzset();
}

} // namespace

namespace {

// A qualifier may give its first field up to 24 digits: such values are read, counted and
// shown whole, and a copy into a field too narrow for them is an overflow, never a wrap.
TEST_F(DtExtend, WidestFirstFieldsReadCountAndOverflow)
{
    const auto day24 = static_cast<int16_t>(TU_IENCODE(24, TU_DAY, TU_DAY));
    intrvl_t wide{day24, {}};
    ASSERT_EQ(incvasc("123456789012345678901234", &wide), 0);
    char out[64] = {};
    ASSERT_EQ(intoasc(&wide, out), 0);
    // A positive interval is written with a blank in front of its digits, and all 24 of them come
    // back.
    EXPECT_STREQ(out, " 123456789012345678901234");

    const auto day18_second = static_cast<int16_t>(TU_IENCODE(18, TU_DAY, TU_SECOND));
    intrvl_t most{day18_second, {}};
    ASSERT_EQ(incvasc("999999999999999999 23:59:59", &most), 0);
    dec_t count;
    invtodec(&most.in_dec, day18_second, &count);
    char text[64] = {};
    ASSERT_EQ(dectoasc(&count, text, 40, 0), 0);
    // 10^18 - 1 days and 23:59:59 are 10^18 * 86400 - 1 seconds, a number of 23 digits. It is too
    // large for a 64-bit integer, so the count has to be carried in decimal throughout.
    EXPECT_EQ(std::string(text).substr(0, 23), "86399999999999999999999");

    intrvl_t narrow{static_cast<int16_t>(qual(VLM_TYPE_INTERVAL, "day(9) to second")), {}};
    // 18 digits of days cannot go into nine. The same refusal is expected from the interval here
    // and from its count in seconds below, so neither way may cut off leading digits.
    EXPECT_EQ(invextend(&most, &narrow), -1265);
    EXPECT_EQ(narrow.in_dec.dec_pos, DEC_POS_NULL);
    EXPECT_EQ(dectoinv(&count, &narrow.in_dec, narrow.in_qual), -1265);
}

} // namespace
