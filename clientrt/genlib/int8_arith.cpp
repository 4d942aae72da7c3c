// INT8 arithmetic and comparison on the magnitude as one 64-bit word.
#include "genlib/int8_service.h"

#include <cstring>

namespace {

// An operand as the arithmetic reads it: a zero magnitude counts as positive whatever
// sign the record holds, so -0 and 0 are one value.
struct int8_view {
    bool null;
    bool neg;
    uint64_t mag;
};

int8_view int8_read(const vlm_int8_t *v)
{
    if (v->sign == INT8_SIGN_NULL)
        return {true, false, 0};
    const uint64_t mag = int8_mag(v);
    return {false, v->sign < 0 && mag != 0, mag};
}

// a + b, or a - b when `flip`.
int32_t int8_addsigned(const vlm_int8_t *a, const vlm_int8_t *b, bool flip, vlm_int8_t *r)
{
    const int8_view x = int8_read(a);
    const int8_view y = int8_read(b);
    if (x.null || y.null) {
        int8_set_null(r);
        return 0;
    }
    const bool yneg = y.neg != flip && y.mag != 0;
    if (x.neg == yneg) {
        uint64_t sum = 0;
        if (__builtin_add_overflow(x.mag, y.mag, &sum) || sum > int8_max_mag)
            return INT8_E_RANGE;
        int8_set(r, x.neg, sum);
        return 0;
    }
    // Different signs: the larger magnitude gives the sign (a on a tie; the result is then
    // zero, which is positive).
    if (x.mag >= y.mag) {
        const uint64_t diff = x.mag - y.mag;
        if (diff > int8_max_mag)   // only a record holding no INT8 value gets here
            return INT8_E_RANGE;
        int8_set(r, x.neg, diff);
    } else {
        const uint64_t diff = y.mag - x.mag;
        if (diff > int8_max_mag)
            return INT8_E_RANGE;
        int8_set(r, yneg, diff);
    }
    return 0;
}

} // namespace

// NULL operands give NULL; a magnitude beyond 2^63 - 1 gives -1284 and leaves *r alone.
extern "C" VLM_API int32_t vlm_int8add(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r)
{
    return int8_addsigned(a, b, false, r);
}

extern "C" VLM_API int32_t vlm_int8sub(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r)
{
    return int8_addsigned(a, b, true, r);
}

// The sign of a product or quotient: negative when exactly one operand is, positive for a
// zero result.  Worked out without branches: the operands' signs are random in bulk work.
static int16_t int8_sign_of(const vlm_int8_t *a, const vlm_int8_t *b, uint64_t mag)
{
    const uint32_t neg = (static_cast<uint32_t>(a->sign < 0) ^ static_cast<uint32_t>(b->sign < 0)) &
                         static_cast<uint32_t>(mag != 0);
    return static_cast<int16_t>(1 - 2 * static_cast<int32_t>(neg));
}

// The common case (two values whose product fits) takes one test of both signs, one
// multiplication with its overflow flag and one store of the magnitude.  The sign words
// multiplied are zero when either is NULL and negative when exactly one operand is.
extern "C" VLM_API int32_t vlm_int8mul(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r)
{
    const int32_t signs = static_cast<int32_t>(a->sign) * static_cast<int32_t>(b->sign);
    if (signs == 0) [[unlikely]] {
        int8_set_null(r);
        return 0;
    }
    uint64_t p = 0;
    if (__builtin_mul_overflow(int8_mag(a), int8_mag(b), &p) || p > int8_max_mag) [[unlikely]]
        return INT8_E_RANGE;
    // -1 or 1 by the signs, and positive for a zero product.
    const int32_t sign = p != 0 ? ((signs >> 31) | 1) : INT8_SIGN_POS;
    int8_store_mag(r, p);
    r->sign = static_cast<int16_t>(sign);
    return 0;
}

int32_t int8_divmod(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *quot,
                    vlm_int8_t *rem)
{
    if (a->sign == INT8_SIGN_NULL || b->sign == INT8_SIGN_NULL) {
        int8_set_null(quot);
        return 0;
    }
    const uint64_t x = int8_mag(a), y = int8_mag(b);
    if (y == 0)
        return INT8_E_DIVZERO;
    // Both results are worked out before either record is written: they may be operands.
    // A one-word division is much cheaper where both fit in 32 bits.
    uint64_t q, m;
    if ((x | y) >> 32 == 0) {
        q = static_cast<uint32_t>(x) / static_cast<uint32_t>(y);
        m = static_cast<uint32_t>(x) % static_cast<uint32_t>(y);
    } else {
        q = x / y;
        m = x % y;
    }
    const bool aneg = a->sign < 0;
    const int16_t sign = int8_sign_of(a, b, q);
    if (rem != nullptr)
        int8_set(rem, aneg, m);
    quot->data[0] = static_cast<uint32_t>(q);
    quot->data[1] = static_cast<uint32_t>(q >> 32);
    quot->sign = sign;
    return 0;
}

// Truncates toward zero: -7 / 2 is -3.  A zero divisor gives -1202 and leaves *r alone.
extern "C" VLM_API int32_t vlm_int8div(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r)
{
    return int8_divmod(a, b, r, nullptr);
}

extern "C" VLM_API int32_t vlm_int8cmp(const vlm_int8_t *a, const vlm_int8_t *b)
{
    const int8_view x = int8_read(a);
    const int8_view y = int8_read(b);
    if (x.null || y.null)
        return -2;
    if (x.neg != y.neg)
        return x.neg ? -1 : 1;
    const int32_t m = x.mag < y.mag ? -1 : (x.mag > y.mag ? 1 : 0);
    return x.neg ? -m : m;
}

extern "C" VLM_API void vlm_int8copy(const vlm_int8_t *src, vlm_int8_t *dst)
{
    if (src != dst)
        std::memcpy(dst, src, sizeof *dst);
}

int32_t int8_magcmp(const vlm_int8_t *a, const vlm_int8_t *b)
{
    const uint64_t x = a->sign == INT8_SIGN_NULL ? 0 : int8_mag(a);
    const uint64_t y = b->sign == INT8_SIGN_NULL ? 0 : int8_mag(b);
    return x > y ? 1 : x < y ? -1 : 0;
}
