// DECIMAL rounding and truncation to a number of decimal places, and the precision word.
#include "genlib/decimal_internal.h"

#include <algorithm>
#include <cstring>

namespace {

// A value of at most 16 digits with exponents -64..63 has no digit beyond 160 places
// either way, so places outside this range act as its ends; the clamp also keeps the
// half-unit's exponent inside 16 bits.
constexpr int32_t places_limit = 2 * (DECSIZE + 64) + 2;

int32_t clamp_places(int32_t p) { return std::clamp(p, -places_limit, places_limit); }

// p / 2 after clearing the low bit of p: floor(p / 2) for either sign.
int32_t half_places(int32_t p) { return (p & ~1) / 2; }

} // namespace

// Ties away from zero: adds half a unit of the last kept place with the value's sign,
// then truncates.
extern "C" VLM_API void decround(dec_t *d, int32_t places)
{
    const dec_view v = dec_read(d);
    if (v.sign == DEC_POS_NULL)
        return;
    const int32_t p = clamp_places(places);
    if (p >= 2 * (dec_count(v) - v.exp))
        return;   // no digit beyond the place
    dec_t half{};
    half.dec_pos = static_cast<int16_t>(v.sign);
    half.dec_ndgts = 1;
    half.dec_dgts[0] = (p & 1) != 0 ? 5 : 50;
    half.dec_exp = static_cast<int16_t>(-half_places(p));
    decadd(d, &half, d);
    dectrunc(d, p);
}

// Keeps the digits down to the given place and drops the rest.
extern "C" VLM_API void dectrunc(dec_t *d, int32_t places)
{
    const dec_view v = dec_read(d);
    if (v.sign == DEC_POS_NULL)
        return;
    const int32_t p = clamp_places(places);
    int32_t n = v.exp + half_places(p + 1);   // digits that hold places down to p
    if (n > dec_count(v))
        return;
    uint8_t dg[DECSIZE];
    dg_store8(dg, v.hi);
    dg_store8(dg + 8, v.lo);
    if (n > 0 && (p & 1) != 0) {
        dg[n - 1] = static_cast<uint8_t>(dg[n - 1] / 10 * 10);
        if (dg[n - 1] == 0)
            --n;
    }
    while (n > 0 && dg[n - 1] == 0)
        --n;
    if (n <= 0) {
        dec_set_zero(d);
        return;
    }
    d->dec_exp = static_cast<int16_t>(v.exp);
    d->dec_pos = static_cast<int16_t>(v.sign);
    d->dec_ndgts = static_cast<int16_t>(n);
    std::memcpy(d->dec_dgts, dg, static_cast<size_t>(n));
}

int32_t decprecscale(const dec_t *d)
{
    const dec_view v = dec_read(d);
    if (v.sign == DEC_POS_NULL || dec_iszero(v))
        return 0;
    const int32_t c = dec_count(v);
    const int32_t f = dec_digit(v, c - 1) % 10 == 0 ? 1 : 0;
    const int32_t s = 2 * (c - v.exp) - f;
    int32_t g = 2 * c - f - (dec_digit(v, 0) < 10 ? 1 : 0);
    if (s < 0)
        g -= s;
    return std::max(s, 0) + g * 256;
}

// Precision and scale of the value's digits, the precision at least the scale.
extern "C" VLM_API int32_t decprec(const dec_t *d)
{
    const int32_t ps = decprecscale(d);
    const int32_t prec = ps >> 8;
    const int32_t scale = ps & 0xFF;
    return (std::max(prec, scale) << 8) + scale;
}
