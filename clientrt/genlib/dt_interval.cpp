// INTERVAL values under another qualifier, through a count of the target's last unit.
#include "core/tcb.h"
#include "genlib/dt_values.h"

#include <cstdio>
#include <cstring>

namespace {

// Moves INTERVAL values between qualifiers, and to and from plain decimals, by way of a dt_count:
// a sign, a number of whole units and a fraction scaled to five digits. dt_count_of folds a
// value's fields into such a count, and dt_from_count splits a count into the fields of the
// target. rinvcopy chains the two, while invtodec and dectoinv each use one half. Overflows and
// incompatible qualifiers go through fail, which leaves the target null.
constexpr int32_t pow10[6] = {1, 10, 100, 1000, 10000, 100000};

bool year_month(int32_t q) { return TU_START(q) <= TU_MONTH; }

// The five fraction digits of fraction pairs, cut to `digits` of them.
int32_t fraction_of(const uint8_t *p, int32_t digits)
{
    // Pairs 12 34 50 give 12345; cut to three digits that is 12300, truncated but still on the
    // five-digit scale.
    const int32_t f = p[0] * 1000 + p[1] * 10 + p[2] / 10;
    return digits <= 0 ? 0 : f / pow10[5 - digits] * pow10[5 - digits];
}

int32_t fail(dec_t *target, int32_t err)
{
    if (target != nullptr)
        DEC_SET_NULL(target);
    set_toerrno(err);
    return err;
}

} // namespace

dt_count dt_count_of(const dec_t *digits, int32_t q, int32_t upto)
{
    dt_count c;
    // The three spare pairs stay zero, so fraction_of can read three pairs from any start below
    // DT_PAIRS.
    uint8_t p[DT_PAIRS + 3] = {};
    rdtpairs(digits, q, p);
    c.negative = digits != nullptr && digits->dec_pos == DEC_POS_NEG;
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    if (f > TU_SECOND) {
        c.frac = fraction_of(p, (upto < l ? upto : l) - TU_SECOND);
        return c;
    }
    const int32_t fpairs = (first_field_digits(q) + 1) / 2;
    dt_wide n = 0;
    for (int32_t i = 0; i < fpairs && i < DT_PAIRS; ++i)
        n = n * 100 + p[i];
    int32_t at = fpairs;
    const int32_t last_whole = upto < TU_SECOND ? upto : TU_SECOND;
    // Each step scales by the unit's radix and adds its pair: 3 days 04:05 counted in minutes is 3
    // * 24 + 4 = 76, then 76 * 60 + 5 = 4565. Units after the source's last one add zero, and
    // source units after upto are dropped without rounding.
    for (int32_t u = f + 2; u <= last_whole; u += 2) {
        const int32_t pair = u <= l && at < DT_PAIRS ? p[at++] : 0;
        n = n * dt_radix[u / 2] + pair;
    }
    if (upto > TU_SECOND && l > TU_SECOND && at < DT_PAIRS)
        c.frac = fraction_of(p + at, (upto < l ? upto : l) - TU_SECOND);
    c.whole = n;
    return c;
}

int32_t dt_from_count(const dt_count &c, dec_t *target, int32_t q)
{
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    uint8_t p[DT_PAIRS] = {};
    int32_t at = 0;
    dt_wide n = c.whole < 0 ? -c.whole : c.whole;
    if (f <= TU_SECOND) {
        const int32_t ff = first_field_digits(q);
        const int32_t fpairs = (ff + 1) / 2;
        const int32_t last_whole = l < TU_SECOND ? l : TU_SECOND;
        at = fpairs + (last_whole - f) / 2;
        // Fields are peeled off from the right, the reverse of dt_count_of: 4565 minutes leave 5
        // minutes, then 4 hours, and 3 remains for the day field.
        for (int32_t u = last_whole, i = at - 1; u > f; u -= 2, --i) {
            p[i] = static_cast<uint8_t>(n % dt_radix[u / 2]);
            n /= dt_radix[u / 2];
        }
        if (ff < 1 || ff > 9)
            return fail(target, DT_E_OVERFLOW);
        int64_t most = 1;
        for (int32_t i = 0; i < ff; ++i)
            most *= 10;
        // The first field has no radix to carry into, so only its digit count bounds it: 100 does
        // not fit two digits.
        if (n >= most || n > INT32_MAX)
            return fail(target, DT_E_OVERFLOW);
        for (int32_t i = fpairs - 1; i >= 0; --i) {
            p[i] = static_cast<uint8_t>(n % 100);
            n /= 100;
        }
    } else if (n != 0) {
        // A target of fraction digits alone has no field for whole seconds.
        return fail(target, DT_E_OVERFLOW);
    }
    if (l > TU_SECOND) {
        const int32_t digits = l - TU_SECOND;
        const int32_t frac = c.frac / pow10[5 - digits] * pow10[5 - digits];
        const uint8_t fp[3] = {static_cast<uint8_t>(frac / 1000), static_cast<uint8_t>(frac / 10 % 100),
                               static_cast<uint8_t>(frac % 10 * 10)};
        // One pair holds up to two fraction digits, so three digits take two pairs: 12345 is cut
        // to 12300 and stored as 12 30.
        for (int32_t i = 0; i < (l - 9) / 2 && at + i < DT_PAIRS; ++i)
            p[at + i] = fp[i];
    }
    rdtfrompairs(p, q, c.negative ? DEC_POS_NEG : DEC_POS_POS, target);
    return 0;
}

void invtodec(const dec_t *digits, int32_t q, dec_t *count)
{
    if (digits == nullptr || digits->dec_pos == DEC_POS_NULL) {
        DEC_SET_NULL(count);
        return;
    }
    const dt_count c = dt_count_of(digits, q, TU_END(q));
    // The whole units as digits from the right, then the sign and the fraction.
    char whole[48];
    size_t at = sizeof whole;
    whole[--at] = '\0';
    dt_wide w = c.whole < 0 ? -c.whole : c.whole;
    // Runs at least once, so a zero count still yields the digit 0.
    do {
        whole[--at] = static_cast<char>('0' + static_cast<int>(w % 10));
        w /= 10;
    } while (w != 0 && at > 0);
    char text[64];
    const int n = std::snprintf(text, sizeof text, "%s%s.%05d", c.negative ? "-" : "", whole + at,
                                static_cast<int>(c.frac));
    deccvasc(text, n, count);
}

int32_t dectoinv(const dec_t *count, dec_t *target, int32_t q)
{
    set_toerrno(0);
    if (count == nullptr || count->dec_pos == DEC_POS_NULL) {
        DEC_SET_NULL(target);
        return 0;
    }
    dt_count c;
    c.negative = count->dec_pos == DEC_POS_NEG;
    for (int32_t i = 0; i < count->dec_ndgts; ++i) {
        // For 12345.678 the pairs are 1 23 45 67 80 with exponent 3: the first three build the
        // whole part, and 67 * 1000 + 80 * 10 gives the fraction 67800. Digits beyond the fifth
        // decimal place are dropped.
        const int32_t e = count->dec_exp - 1 - i;   // this digit's power of 100
        const int32_t dg = count->dec_dgts[i];
        if (e >= 0) {
            // Tested before the multiplication, so the whole part stays within 64 bits however
            // long the input is.
            if (c.whole > INT64_MAX / 100 / 100)
                return fail(target, DT_E_OVERFLOW);
            c.whole = c.whole * 100 + dg;
        } else if (e == -1) {
            c.frac += dg * 1000;
        } else if (e == -2) {
            c.frac += dg * 10;
        } else if (e == -3) {
            c.frac += dg / 10;
        }
    }
    // Restores whole pairs that the exponent implies but the digits omit: 10000 held as the single
    // pair 1 with exponent 3 is multiplied by 100 twice.
    for (int32_t e = count->dec_exp - count->dec_ndgts; e > 0; --e) {
        if (c.whole > INT64_MAX / 100 / 100)
            return fail(target, DT_E_OVERFLOW);
        c.whole *= 100;
    }
    return dt_from_count(c, target, q);
}

extern "C" VLM_API int32_t rinvcopy(const dec_t *s, int32_t a, dec_t *t, int32_t b)
{
    set_toerrno(0);
    if (chkqual(DT_KIND_INTERVAL, a) != 0 || chkqual(DT_KIND_INTERVAL, b) != 0)
        return DT_E_QUALIFIER;
    if (s == nullptr || t == nullptr)
        return DT_E_QUALIFIER;
    if (a == b) {
        *t = *s;
        return 0;
    }
    // Months have no fixed length in days, so the two classes do not convert. A target ending
    // above the source's first unit, such as MINUTE TO SECOND into DAY TO HOUR, is refused too.
    if (year_month(a) != year_month(b) || TU_END(b) < TU_START(a))
        return fail(t, DT_E_CLASSES);
    if (s->dec_pos == DEC_POS_NULL) {
        DEC_SET_NULL(t);
        return 0;
    }
    // The count is complete before t is written, so s and t may be the same value.
    return dt_from_count(dt_count_of(s, a, TU_END(b)), t, b);
}

extern "C" VLM_API int32_t invextend(const intrvl_t *s, intrvl_t *t)
{
    if (s == nullptr || t == nullptr)
        return DT_E_QUALIFIER;
    return rinvcopy(&s->in_dec, s->in_qual, &t->in_dec, t->in_qual);
}
