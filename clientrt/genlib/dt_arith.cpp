// DATETIME and INTERVAL arithmetic: INTERVALs added to DATETIMEs, DATETIMEs subtracted, and
// INTERVALs multiplied and divided; and the current time at a chosen qualifier.
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/dt_values.h"
#include "genlib/value_prec.h"
#include "vlmdate.h"

#include <cstring>

namespace {

// Pairs of a DATETIME laid out from YEAR: the century at 0, the year's low pair at 1, then
// one pair per unit; the fraction pairs at 7, 8 and 9 stand for the even units 12, 14, 16.
constexpr int32_t abs_pairs = 10;

int32_t index_of(int32_t even_unit) { return even_unit / 2 + 1; }

int32_t radix_of(int32_t even_unit) { return even_unit >= TU_FRACTION ? 100 : dt_radix[even_unit / 2]; }

int32_t round_up_even(int32_t unit) { return unit + (unit & 1); }

// The DATETIME digits of qualifier q spread from YEAR.
void spread(const dec_t *d, int32_t q, int32_t out[abs_pairs])
{
    uint8_t p[DT_PAIRS];
    rdtpairs(d, q, p);
    for (int32_t i = 0; i < abs_pairs; ++i)
        out[i] = 0;
    const int32_t f = TU_START(q);
    const int32_t from = f == TU_YEAR ? 0 : f <= TU_SECOND ? index_of(f) : 7 + (f - TU_F1) / 2;
    for (int32_t i = 0; i < dt_pair_count(q) && from + i < abs_pairs; ++i)
        out[from + i] = p[i];
}

// Builds DATETIME digits of qualifier q from pairs laid out from YEAR.
void gather(const int32_t in[abs_pairs], int32_t q, int32_t sign, dec_t *d)
{
    uint8_t p[DT_PAIRS] = {};
    const int32_t f = TU_START(q);
    const int32_t from = f == TU_YEAR ? 0 : f <= TU_SECOND ? index_of(f) : 7 + (f - TU_F1) / 2;
    for (int32_t i = 0; i < dt_pair_count(q) && from + i < abs_pairs; ++i)
        p[i] = static_cast<uint8_t>(in[from + i]);
    if ((TU_END(q) & 1) != 0 && TU_END(q) > TU_SECOND) {
        const int32_t last = dt_pair_count(q) - 1;
        p[last] = static_cast<uint8_t>(p[last] / 10 * 10);
    }
    rdtfrompairs(p, q, sign, d);
}

// The INTERVAL's contribution by DATETIME pair position: its first field whole at its
// first unit, then one pair per unit.
void contributions(const dec_t *i, int32_t q, int64_t out[abs_pairs])
{
    uint8_t p[DT_PAIRS];
    rdtpairs(i, q, p);
    for (int32_t k = 0; k < abs_pairs; ++k)
        out[k] = 0;
    const int32_t f = TU_START(q);
    const int32_t l = TU_END(q);
    int32_t at = 0;
    if (f <= TU_SECOND) {
        const int32_t fpairs = (first_field_digits(q) + 1) / 2;
        int64_t n = 0;
        for (; at < fpairs && at < DT_PAIRS; ++at)
            n = n * 100 + p[at];
        out[index_of(f)] = n;
        for (int32_t u = f + 2; u <= (l < TU_SECOND ? l : TU_SECOND); u += 2)
            out[index_of(u)] = p[at++];
    }
    for (int32_t k = 7; k < abs_pairs && l > TU_SECOND && at < DT_PAIRS; ++k) {
        if (k - 7 >= (l - 9) / 2)
            break;
        out[k] = p[at++];
    }
    if (i->dec_pos == DEC_POS_NEG)
        for (int32_t k = 0; k < abs_pairs; ++k)
            out[k] = -out[k];
}

int32_t fail_null(dec_t *r, int32_t err)
{
    if (r != nullptr)
        DEC_SET_NULL(r);
    set_toerrno(err);
    return err;
}

// The day number of the date in pairs laid out from YEAR (the year from today when the
// value has none).
int32_t day_number_of(const int32_t pairs[abs_pairs], bool has_year, int32_t *n)
{
    int16_t mdy[3] = {static_cast<int16_t>(pairs[2]), static_cast<int16_t>(pairs[3]),
                      static_cast<int16_t>(pairs[0] * 100 + pairs[1])};
    if (!has_year) {
        int32_t today = 0;
        rtoday(&today);
        int16_t t[3];
        rjulmdy(today, t);
        mdy[2] = t[2];
    }
    return rmdyjul(mdy, n);
}

constexpr int64_t micro_day = 86400000000;
constexpr int64_t micro_hour = 3600000000;
constexpr int64_t micro_minute = 60000000;
constexpr int64_t micro_second = 1000000;

// Pair k of a value laid out for a qualifier whose first pair sits at `at` of its digits, as
// rdtpairs spreads them: 0 outside the value's digits and past DT_PAIRS, and every pair 0 when
// the value starts before the qualifier's first pair or past its last.
class pair_reader {
public:
    pair_reader(const dec_t *x, int32_t at)
        : digits_(reinterpret_cast<const uint8_t *>(x->dec_dgts)), at_(at),
          count_(at < 0 || at >= DT_PAIRS ? 0 : x->dec_ndgts < 0 ? 0 : x->dec_ndgts > DECSIZE ? DECSIZE : x->dec_ndgts)
    {
    }
    int32_t operator()(int32_t k) const
    {
        const auto j = static_cast<uint32_t>(k - at_);
        return j < static_cast<uint32_t>(count_) && k < DT_PAIRS ? digits_[j] : 0;
    }

private:
    const uint8_t *digits_;
    int32_t at_;
    int32_t count_;
};

// The sum of a DATETIME of YEAR TO DAY or later (of the standard length) and an INTERVAL
// whose first unit lies from DAY to SECOND.  The time of day down to the INTERVAL's last unit
// and the INTERVAL's fields below DAY are added as one count of microseconds, whose days move
// the day number once: the sum that carrying pair by pair gives, without the carry chain and
// with the digits read and built in place.
int32_t add_to_dated(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r)
{
    const int32_t fb = TU_START(b);
    const int32_t lb = TU_END(b);
    // The INTERVAL: the first field whole, then one pair per unit, as contributions lays it.
    const pair_reader ip(i, dt_pair_exponent(b) - i->dec_exp);
    const int32_t fpairs = (first_field_digits(b) + 1) / 2;
    int64_t first = 0;
    int32_t at = 0;
    for (; at < fpairs; ++at)
        first = first * 100 + ip(at);
    // A first field beyond its 9 digits (a top pair over 9) could overflow the count.
    if (first >= 1000000000)
        return rdtaddinv_pairs(d, a, i, b, r);
    constexpr int64_t weight[abs_pairs] = {0, 0, 0, 0, micro_hour, micro_minute, micro_second, 10000, 100, 1};
    // Its days, and the rest as microseconds.
    int64_t days = fb == TU_DAY ? first : 0;
    int64_t step = fb == TU_DAY ? 0 : first * weight[index_of(fb)];
    for (int32_t u = fb + 2; u <= (lb < TU_SECOND ? lb : TU_SECOND); u += 2)
        step += ip(at++) * weight[index_of(u)];
    for (int32_t k = 7; lb > TU_SECOND && k - 7 < (lb - 9) / 2; ++k)
        step += ip(at++) * weight[k];
    if (i->dec_pos == DEC_POS_NEG) {
        days = -days;
        step = -step;
    }

    // The DATETIME's pairs from YEAR, none past its own count.
    const int32_t count = dt_pair_count(a);
    const pair_reader dr(d, dt_pair_exponent(a) - d->dec_exp);
    int32_t v[abs_pairs];
    for (int32_t k = 0; k < abs_pairs; ++k)
        v[k] = k < count ? dr(k) : 0;
    // The pairs after the INTERVAL's last one are left as they are, even out of range.
    const int32_t last = index_of(round_up_even(lb));
    int64_t micro = step;
    for (int32_t k = 4; k <= last; ++k)
        micro += v[k] * weight[k];
    int64_t carry = micro / micro_day;
    micro %= micro_day;
    if (micro < 0) {
        micro += micro_day;
        --carry;
    }
    int32_t n = 0;
    if (const int32_t rc = day_number_of(v, true, &n); rc != 0)
        return fail_null(r, rc);
    const int64_t moved = int64_t{n} + days + carry;
    int16_t mdy[3];
    if (moved < INT32_MIN + 1 || moved > INT32_MAX || rjulmdy(static_cast<int32_t>(moved), mdy) != 0)
        return fail_null(r, -1204);
    v[0] = mdy[2] / 100;
    v[1] = mdy[2] % 100;
    v[2] = mdy[0];
    v[3] = mdy[1];
    // The time of day down to the INTERVAL's last pair (the weights above, read back).
    const auto of_day = static_cast<uint32_t>(micro / 100);
    const auto low = static_cast<int32_t>(micro % 100);
    if (last >= 4) {
        const uint32_t seconds = of_day / 10000;
        v[4] = static_cast<int32_t>(seconds / 3600);
        if (last >= 5)
            v[5] = static_cast<int32_t>(seconds / 60 % 60);
        if (last >= 6)
            v[6] = static_cast<int32_t>(seconds % 60);
        if (last >= 7)
            v[7] = static_cast<int32_t>(of_day % 10000 / 100);
        if (last >= 8)
            v[8] = static_cast<int32_t>(of_day % 100);
        if (last >= 9)
            v[9] = low;
    }
    // The digits as gather and decnorm build them: an odd fraction keeps the tens digit of its
    // last pair; leading and trailing zero pairs are dropped.
    if ((TU_END(a) & 1) != 0 && TU_END(a) > TU_SECOND)
        v[count - 1] = v[count - 1] / 10 * 10;
    int32_t lo = 0;
    int32_t hi = count;
    while (hi > lo && v[hi - 1] == 0)
        --hi;
    while (lo < hi && v[lo] == 0)
        ++lo;
    if (lo == hi) {
        const uint8_t none[DT_PAIRS] = {};
        rdtfrompairs(none, a, DEC_POS_POS, r);
        return 0;
    }
    // Written straight into the result: bytes gathered aside and then read back as one wide
    // word would wait for the stores to land.
    std::memset(r->dec_dgts, 0, sizeof r->dec_dgts);
    for (int32_t k = lo; k < hi; ++k)
        r->dec_dgts[k - lo] = static_cast<char>(v[k]);
    r->dec_ndgts = static_cast<int16_t>(hi - lo);
    r->dec_pos = DEC_POS_POS;
    r->dec_exp = static_cast<int16_t>(dt_pair_exponent(a) - lo);
    return 0;
}

// The checks both ways of adding begin with: true when the sum is to be computed; otherwise
// false with the result in *rc (0 for a NULL operand, else the error) and r set.
bool sum_checks(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r, int32_t *rc)
{
    set_toerrno(0);
    *rc = 0;
    if (chkqual(DT_KIND_DATETIME, a) != 0 || chkqual(DT_KIND_INTERVAL, b) != 0) {
        *rc = fail_null(r, DT_E_QUALIFIER);
        return false;
    }
    if (d->dec_pos == DEC_POS_NULL || i->dec_pos == DEC_POS_NULL) {
        DEC_SET_NULL(r);
        return false;
    }
    const int32_t fa = TU_START(a);
    const int32_t la = TU_END(a);
    const int32_t fb = TU_START(b);
    const int32_t lb = TU_END(b);
    if (lb > la || (fb < fa && fb != TU_SECOND)) {
        *rc = fail_null(r, DT_E_CLASSES);
        return false;
    }
    return true;
}

int32_t sum_by_pairs(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r);

} // namespace

int32_t rdtaddinv(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r)
{
    if (int32_t rc = 0; !sum_checks(d, a, i, b, r, &rc))
        return rc;
    const int32_t fa = TU_START(a);
    const int32_t la = TU_END(a);
    const int32_t fb = TU_START(b);
    if (fa == TU_YEAR && la >= TU_DAY && a == TU_DTENCODE(TU_YEAR, la) && fb >= TU_DAY &&
        fb <= TU_SECOND && first_field_digits(b) <= 9)
        return add_to_dated(d, a, i, b, r);
    return sum_by_pairs(d, a, i, b, r);
}

int32_t rdtaddinv_pairs(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r)
{
    if (int32_t rc = 0; !sum_checks(d, a, i, b, r, &rc))
        return rc;
    return sum_by_pairs(d, a, i, b, r);
}

namespace {

// The sum carried pair by pair, after the checks.
int32_t sum_by_pairs(const dec_t *d, int32_t a, const dec_t *i, int32_t b, dec_t *r)
{
    const int32_t fa = TU_START(a);
    const int32_t la = TU_END(a);
    const int32_t fb = TU_START(b);
    const int32_t lb = TU_END(b);
    int32_t v[abs_pairs];
    int64_t add[abs_pairs];
    spread(d, a, v);
    contributions(i, b, add);
    const int32_t low = round_up_even(fa);
    int64_t c = 0;
    bool dated = false;
    for (int32_t u = round_up_even(lb); u >= low; u -= 2) {
        const int32_t k = index_of(u);
        if (u == TU_DAY && fa <= TU_MONTH) {
            int32_t n = 0;
            if (const int32_t rc = day_number_of(v, fa == TU_YEAR, &n); rc != 0)
                return fail_null(r, rc);
            const int64_t moved = int64_t{n} + add[k] + c;
            int16_t mdy[3];
            if (moved < INT32_MIN + 1 || moved > INT32_MAX ||
                rjulmdy(static_cast<int32_t>(moved), mdy) != 0)
                return fail_null(r, -1204);
            if (fa == TU_MONTH) {
                int32_t today = 0;
                rtoday(&today);
                int16_t t[3];
                rjulmdy(today, t);
                if (mdy[2] != t[2])
                    return fail_null(r, DT_E_NOCALENDAR);
            }
            v[k] = mdy[1];
            v[index_of(TU_MONTH)] = mdy[0];
            if (fa == TU_YEAR) {
                v[0] = mdy[2] / 100;
                v[1] = mdy[2] % 100;
            }
            c = 0;
            dated = true;
            break;
        }
        if (u == TU_DAY) {
            const int64_t day = v[k] + add[k] + c;
            if (day < 1 || day > 31)
                return fail_null(r, DT_E_NOCALENDAR);
            v[k] = static_cast<int32_t>(day);
            c = 0;
            continue;
        }
        const int64_t radix = radix_of(u);
        int64_t w = v[k] + add[k] + c;
        c = 0;
        if (w < 0 || w >= (u == TU_MONTH ? 13 : radix)) {
            // Most sums pass one unit at most: no division for those.
            if (w >= 0 && w < 2 * radix) {
                c = 1;
                w -= radix;
            } else if (w < 0 && w >= -radix) {
                c = -1;
                w += radix;
            } else {
                c = w / radix;
                w %= radix;
                if (w < 0) {
                    w += radix;
                    --c;
                }
            }
        }
        if (u == TU_MONTH && w == 0) {
            w = 12;
            --c;
        }
        v[k] = static_cast<int32_t>(w);
    }
    if (!dated && fa == TU_YEAR) {
        const int64_t century = v[0] + c;
        c = 0;
        const int64_t year = century * 100 + v[1];
        if (year < 1 || year > 9999)
            return fail_null(r, DT_E_NOCALENDAR);
        v[0] = static_cast<int32_t>(century);
    }
    if (c != 0)
        return fail_null(r, DT_E_NOCALENDAR);
    if (fb <= TU_MONTH && la >= TU_DAY) {
        const int32_t most = rmonthdays(v[2], v[0] * 100 + v[1], fa <= TU_MONTH, fa == TU_YEAR);
        if (v[3] < 1 || v[3] > most)
            return fail_null(r, DT_E_NOCALENDAR);
    }
    gather(v, a, DEC_POS_POS, r);
    return 0;
}

} // namespace

// *r = *d + *i with d's qualifier.  0, or -1266 (the INTERVAL reaches outside the DATETIME's
// fields), -1267 (no such date or time: the result is NULL), -1268.
extern "C" VLM_API int32_t dtaddinv(const dtime_t *d, const intrvl_t *i, dtime_t *r)
{
    if (d == nullptr || i == nullptr || r == nullptr)
        return DT_E_QUALIFIER;
    const dtime_t dv = *d;
    r->dt_qual = dv.dt_qual;
    return rdtaddinv(&dv.dt_dec, dv.dt_qual, &i->in_dec, i->in_qual, &r->dt_dec);
}

// *r = *d - *i, as dtaddinv.
extern "C" VLM_API int32_t dtsubinv(const dtime_t *d, const intrvl_t *i, dtime_t *r)
{
    if (d == nullptr || i == nullptr || r == nullptr)
        return DT_E_QUALIFIER;
    intrvl_t neg = *i;
    if (neg.in_dec.dec_pos == DEC_POS_POS)
        neg.in_dec.dec_pos = DEC_POS_NEG;
    else if (neg.in_dec.dec_pos == DEC_POS_NEG)
        neg.in_dec.dec_pos = DEC_POS_POS;
    const dtime_t dv = *d;
    r->dt_qual = dv.dt_qual;
    return rdtaddinv(&dv.dt_dec, dv.dt_qual, &neg.in_dec, neg.in_qual, &r->dt_dec);
}

int32_t rdtsub(const dec_t *d1, int32_t a, const dec_t *d2, int32_t b, dec_t *r, int32_t q)
{
    set_toerrno(0);
    if (chkqual(DT_KIND_DATETIME, a) != 0 || chkqual(DT_KIND_DATETIME, b) != 0)
        return fail_null(r, DT_E_QUALIFIER);
    if (d1->dec_pos == DEC_POS_NULL || d2->dec_pos == DEC_POS_NULL) {
        DEC_SET_NULL(r);
        return 0;
    }
    dec_t other;
    if (const int32_t rc = rdtextend(d2, b, &other, a); rc != 0)
        return fail_null(r, rc);
    const int32_t cmp = deccmp(d1, &other);
    const dec_t *big = cmp >= 0 ? d1 : &other;
    const dec_t *small = cmp >= 0 ? &other : d1;
    int32_t x[abs_pairs];
    int32_t y[abs_pairs];
    spread(big, a, x);
    spread(small, a, y);
    const int32_t fa = TU_START(a);
    const int32_t la = TU_END(a);
    int32_t diff[abs_pairs] = {};
    int64_t first = 0;   // the first field of the result
    int32_t borrow = 0;
    int32_t first_unit = fa;
    for (int32_t u = round_up_even(la); u >= round_up_even(fa); u -= 2) {
        const int32_t k = index_of(u);
        if (u == TU_DAY && fa <= TU_MONTH) {
            int32_t n1 = 0;
            int32_t n2 = 0;
            if (const int32_t rc = day_number_of(x, fa == TU_YEAR, &n1); rc != 0)
                return fail_null(r, rc);
            if (const int32_t rc = day_number_of(y, fa == TU_YEAR, &n2); rc != 0)
                return fail_null(r, rc);
            first = int64_t{n1} - n2 - borrow;
            first_unit = TU_DAY;
            borrow = 0;
            break;
        }
        if (u == round_up_even(fa) && fa != TU_YEAR) {
            first = x[k] - y[k] - borrow;
            borrow = 0;
            break;
        }
        if (u == TU_YEAR) {
            // The year's low pair wraps at 100; the century takes the borrow without wrap.
            int32_t w = x[1] - y[1] - borrow;
            borrow = 0;
            if (w < 0) {
                w += 100;
                borrow = 1;
            }
            first = int64_t{x[0] - y[0] - borrow} * 100 + w;
            borrow = 0;
            break;
        }
        int32_t w = x[k] - y[k] - borrow;
        borrow = 0;
        if (w < 0) {
            w += radix_of(u);
            borrow = 1;
        }
        diff[k] = w;
    }
    // The result's pairs: the first field, then one pair per unit after it.
    uint8_t p[DT_PAIRS] = {};
    const int32_t fpairs = (first_field_digits(q) + 1) / 2;
    int64_t n = first < 0 ? 0 : first;
    for (int32_t k = fpairs - 1; k >= 0; --k) {
        p[k] = static_cast<uint8_t>(n % 100);
        n /= 100;
    }
    if (n != 0)
        return fail_null(r, DT_E_OVERFLOW);
    int32_t at = fpairs;
    for (int32_t u = first_unit + 2; u <= round_up_even(la) && at < DT_PAIRS; u += 2)
        p[at++] = static_cast<uint8_t>(diff[index_of(u)]);
    rdtfrompairs(p, q, cmp >= 0 ? DEC_POS_POS : DEC_POS_NEG, r);
    return 0;
}

// *r = *d1 - *d2 in r's qualifier.  The conversion status: 0, or the error.
extern "C" VLM_API int32_t dtsub(const dtime_t *d1, const dtime_t *d2, intrvl_t *r)
{
    if (d1 == nullptr || d2 == nullptr || r == nullptr)
        return DT_E_QUALIFIER;
    const int32_t a = d1->dt_qual;
    const int32_t q = rresultprec(a, d2->dt_qual, value_op::subtract, 10, 10);
    dec_t temp;
    if (const int32_t rc = rdtsub(&d1->dt_dec, a, &d2->dt_dec, d2->dt_qual, &temp, q); rc != 0) {
        DEC_SET_NULL(&r->in_dec);
        return rc;
    }
    rinvcopy(&temp, q, &r->in_dec, r->in_qual);
    return get_toerrno();
}

namespace {

int32_t scale_interval(const intrvl_t *i, const dec_t *x, intrvl_t *r, bool divide)
{
    if (i == nullptr || x == nullptr || r == nullptr)
        return DT_E_QUALIFIER;
    if (chkqual(DT_KIND_INTERVAL, i->in_qual) != 0 || chkqual(DT_KIND_INTERVAL, r->in_qual) != 0)
        return DT_E_QUALIFIER;
    dec_t same;
    if (const int32_t rc = rinvcopy(&i->in_dec, i->in_qual, &same, r->in_qual); rc != 0)
        return rc;
    dec_t count;
    invtodec(&same, r->in_qual, &count);
    dec_t result;
    if (const int32_t rc = divide ? decdiv(&count, x, &result) : decmul(&count, x, &result);
        rc != 0)
        return rc;
    const int32_t f = TU_START(r->in_qual) > TU_SECOND ? TU_SECOND : TU_START(r->in_qual);
    const int32_t wide = TU_IENCODE(9, f, TU_END(r->in_qual));
    dec_t digits;
    if (const int32_t rc = dectoinv(&result, &digits, wide); rc != 0) {
        DEC_SET_NULL(&r->in_dec);
        return rc;
    }
    return rinvcopy(&digits, wide, &r->in_dec, r->in_qual);
}

} // namespace

int32_t invmuldec(const intrvl_t *i, const dec_t *x, intrvl_t *r) { return scale_interval(i, x, r, false); }
int32_t invdivdec(const intrvl_t *i, const dec_t *x, intrvl_t *r) { return scale_interval(i, x, r, true); }

// *r = *i * x in r's qualifier.  0 or the error.
extern "C" VLM_API int32_t invmuldbl(const intrvl_t *i, double x, intrvl_t *r)
{
    dec_t d;
    if (const int32_t rc = deccvdbl(x, &d); rc != 0)
        return rc;
    return invmuldec(i, &d, r);
}

// *r = *i / x in r's qualifier.  0 or the error (-1202 for x = 0).
extern "C" VLM_API int32_t invdivdbl(const intrvl_t *i, double x, intrvl_t *r)
{
    dec_t d;
    if (const int32_t rc = deccvdbl(x, &d); rc != 0)
        return rc;
    return invdivdec(i, &d, r);
}

// *result = *i1 / *i2 as a double.  0, -1268 for INTERVALs of different classes, or the
// error of the division.
extern "C" VLM_API int32_t invdivinv(const intrvl_t *i1, const intrvl_t *i2, double *result)
{
    if (i1 == nullptr || i2 == nullptr || result == nullptr)
        return DT_E_QUALIFIER;
    if (lvx_init() != 0)
        return -23108;
    const int32_t a = i1->in_qual;
    const int32_t b = i2->in_qual;
    if (chkqual(DT_KIND_INTERVAL, a) != 0 || chkqual(DT_KIND_INTERVAL, b) != 0)
        return DT_E_QUALIFIER;
    dec_t c1;
    dec_t c2;
    if (a == b) {
        invtodec(&i1->in_dec, a, &c1);
        invtodec(&i2->in_dec, b, &c2);
    } else {
        const int32_t f = TU_START(a) < TU_START(b) ? TU_START(a) : TU_START(b);
        const int32_t l = TU_END(a) > TU_END(b) ? TU_END(a) : TU_END(b);
        const int32_t digits = TU_START(a) < TU_START(b) ? first_field_digits(a) : first_field_digits(b);
        const int32_t common = TU_IENCODE(digits, f, l);
        if (chkqual(DT_KIND_INTERVAL, common) != 0)
            return DT_E_QUALIFIER;
        dec_t x1;
        dec_t x2;
        if (const int32_t rc = rinvcopy(&i1->in_dec, a, &x1, common); rc != 0)
            return rc;
        if (const int32_t rc = rinvcopy(&i2->in_dec, b, &x2, common); rc != 0)
            return rc;
        invtodec(&x1, common, &c1);
        invtodec(&x2, common, &c2);
    }
    dec_t q;
    if (const int32_t rc = decdiv(&c1, &c2, &q); rc != 0)
        return rc;
    return dectodbl(&q, result);
}

// Sets *d to the current local time at its qualifier (YEAR TO FRACTION(3) when the
// qualifier is not valid).  The status of dtextend.
extern "C" VLM_API int32_t dtcurrent(dtime_t *d)
{
    if (d == nullptr)
        return DT_E_QUALIFIER;
    if (chkqual(DT_KIND_DATETIME, d->dt_qual) != 0) {
        set_toerrno(0);
        d->dt_qual = TU_DTENCODE(TU_YEAR, TU_F3);
    }
    dtime_t now;
    now.dt_qual = TU_DTENCODE(TU_YEAR, TU_F5);
    rdtcurrent(&now.dt_dec);
    return dtextend(&now, d);
}
