// The DECIMAL normal form: reading an operand, and building every result through decnorm.
#include "genlib/decimal_internal.h"

#include <cstring>

void dec_set_null(dec_t *d)
{
    d->dec_pos = DEC_POS_NULL;
    d->dec_exp = 0;
    d->dec_ndgts = 0;
}

void dec_set_zero(dec_t *d)
{
    d->dec_pos = DEC_POS_POS;
    d->dec_exp = DEC_EXP_ZERO;
    d->dec_ndgts = 0;
}

bool deciszero(const dec_t *d) { return d->dec_ndgts <= 0 && d->dec_exp == DEC_EXP_ZERO; }

int32_t decnorm(dec_t *r, int32_t sign, int32_t exp, const uint8_t *buf, int32_t count)
{
    if (sign == DEC_POS_NULL) {
        dec_set_null(r);
        return 0;
    }
    // Only the first 17 significant digits, and whether any digit after the 16th is not
    // zero, decide the result: a longer buffer is cut to 17 digits and a nonzero marker.
    constexpr int32_t kept = 4 * 8;
    int32_t start = 0, end = count;
    while (end > start && buf[end - 1] == 0)
        --end;
    while (start < end && buf[start] == 0)
        ++start;
    const int32_t n = end - start;
    // Digits that need no rounding at an exponent in range are the normal form already
    // (buf may lie inside *r, hence the move).
    if (n > 0 && n <= DECSIZE && exp - start >= DEC_EXP_MIN && exp - start < DEC_EXP_OVERFLOW) {
        std::memmove(r->dec_dgts, buf + start, static_cast<size_t>(n));
        std::memset(r->dec_dgts + n, 0, static_cast<size_t>(DECSIZE - n));
        r->dec_ndgts = static_cast<int16_t>(n);
        r->dec_pos = static_cast<int16_t>(sign == DEC_POS_NEG ? DEC_POS_NEG : DEC_POS_POS);
        r->dec_exp = static_cast<int16_t>(exp - start);
        return 0;
    }
    uint8_t digits[kept] = {};
    if (n <= kept) {
        if (n > 0)
            std::memcpy(digits, buf + start, static_cast<size_t>(n));
    } else {
        std::memcpy(digits, buf + start, DECSIZE + 1);
        digits[kept - 1] = 1;
    }
    uint64_t w[kept / 8];
    for (int32_t k = 0; k < kept / 8; ++k)
        w[k] = dg_load8(digits + 8 * k);
    return decnorm_words(r, sign, exp - start, w);
}
