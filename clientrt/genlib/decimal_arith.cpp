// DECIMAL arithmetic: addition, subtraction, multiplication and division.  Each operation
// reads its operands completely before the result is written, so the result may be an
// operand.
#include "genlib/decimal_internal.h"

#include <bit>

namespace {

using u128 = unsigned __int128;

constexpr uint64_t limb_base = 100000000;   // a limb holds four base-100 digits

// The two base-10^8 limbs of a digit word.
inline void limbs_of(uint64_t w, uint64_t &hi, uint64_t &lo)
{
    constexpr uint64_t m8 = 0x00FF00FF00FF00FF, m16 = 0x0000FFFF0000FFFF;
    w = ((w >> 8) & m8) * 100 + (w & m8);        // 16-bit lanes: pairs of digits
    w = ((w >> 16) & m16) * 10000 + (w & m16);   // 32-bit lanes: limbs
    hi = w >> 32;
    lo = w & 0xFFFFFFFF;
}

// The digit word of two limbs below 10^8.
inline uint64_t word_of(uint64_t hi, uint64_t lo)
{
    auto four = [](uint64_t limb) {
        const auto v = static_cast<uint32_t>(limb);
        const uint32_t a = v / 10000, b = v % 10000;
        return (uint64_t{a / 100} << 24) | (uint64_t{a % 100} << 16) | (uint64_t{b / 100} << 8) |
               uint64_t{b % 100};
    };
    return (four(hi) << 32) | four(lo);
}

// The operand's sixteen digits as four limbs, most significant first.
inline void limbs_of_view(const dec_view &v, uint64_t limb[4])
{
    limbs_of(v.hi, limb[0], limb[1]);
    limbs_of(v.lo, limb[2], limb[3]);
}

// The operand's sixteen digits read as one integer, below 10^32.
inline u128 integer_of(const dec_view &v)
{
    uint64_t l[4];
    limbs_of_view(v, l);
    return u128{l[0] * limb_base + l[1]} * (limb_base * limb_base) + (l[2] * limb_base + l[3]);
}

// The normaliser for a sum of digit positions 0..17 (digits 18..23 are zero).  The first
// digit nearly always sits at position 0 (a carry) or 1; those cases are taken here, others
// by decnorm_words.
inline int32_t pack_sum(dec_t *r, int32_t sign, int32_t exp, const uint64_t (&w)[3])
{
    uint64_t hi, lo, next;   // 16 digits from the first, then the digit after them
    int32_t first;
    if ((w[0] >> 56) != 0) {
        first = 0;
        hi = w[0];
        lo = w[1];
        next = w[2] >> 56;
    } else if ((w[0] >> 48) != 0) {
        first = 1;
        hi = (w[0] << 8) | (w[1] >> 56);
        lo = (w[1] << 8) | (w[2] >> 56);
        next = (w[2] >> 48) & 0xFF;
    } else {
        return decnorm_words(r, sign, exp, w);
    }
    // Digits after the 16th that are not zero: then the value is rounded to 16 digits.
    const uint64_t beyond = first == 0 ? w[2] : (w[2] << 8);
    int32_t n = DECSIZE;
    exp -= first;
    if (beyond == 0) {
        n = lo != 0 ? 16 - std::countr_zero(lo) / 8 : 8 - std::countr_zero(hi) / 8;
    } else if (next >= 50 && !dg_increment(hi, lo)) {
        hi = uint64_t{1} << 56;   // every digit was 99
        ++exp;
    }
    return dec_store(r, sign, exp, hi, lo, n);
}

inline int32_t add_magnitudes(const dec_view &l, const dec_view &s, dec_t *r, bool subtract)
{
    // Digit positions 0..23 in three digit words: a spare leading position for the carry,
    // L's digits from position 1, S's from position 1 + d as far as position 17 (the
    // 17-digit window of L); the rest of S is dropped without rounding.
    const uint64_t lh = l.hi, ll = l.lo;
    const uint64_t w[3] = {lh >> 8, (lh << 56) | (ll >> 8), ll << 56};

    // A zero S adds nothing, and its exponent says nothing: a caller's L that is not in
    // normal form (a leading zero digit at exponent -64, or an exponent below -64) lies
    // below zero's -64, which would make d negative.  Otherwise |L| >= |S| orders the
    // exponents, so 0 <= d.
    uint64_t sw[3] = {0, 0, 0};
    const int32_t d = l.exp - s.exp;
    if (!dec_iszero(s) && d <= DECSIZE) {
        const u128 sd = (u128{s.hi} << 64) | s.lo;
        const int32_t shift = 8 * (1 + d);   // 8 .. 136 bits
        if (shift < 128) {
            const u128 top = sd >> shift;
            sw[0] = static_cast<uint64_t>(top >> 64);
            sw[1] = static_cast<uint64_t>(top);
            sw[2] = static_cast<uint64_t>((sd << (128 - shift)) >> 64);
        } else {
            sw[2] = static_cast<uint64_t>(sd >> (shift - 64));
        }
        sw[2] &= dg_keep(2);   // positions 16 and 17
    }

    // L - S is L + (the nines' complement of S) + 1 with the carry out of position 0
    // dropped; choosing the complement by mask keeps the sign out of the branches.
    const uint64_t neg = 0 - uint64_t{subtract};
    uint64_t out[3];
    uint32_t c = subtract ? 1 : 0;
    for (int32_t k = 2; k >= 0; --k) {
        const uint64_t y = (sw[k] & ~neg) | ((dg_ones * 99 - sw[k]) & neg);
        out[k] = dg_add(w[k], y, c);
    }
    return pack_sum(r, l.sign, l.exp + 1, out);
}

// True when either operand is null, r then set to null: the result of every operation
// on a null.
inline bool null_result(const dec_view &va, const dec_view &vb, dec_t *r)
{
    if (va.sign != DEC_POS_NULL && vb.sign != DEC_POS_NULL)
        return false;
    dec_set_null(r);
    return true;
}

// a + b, or a - b when `negate_b`.
inline int32_t add_values(const dec_t *a, const dec_t *b, dec_t *r, bool negate_b)
{
    const dec_view va = dec_read(a);
    dec_view vb = dec_read(b);
    if (null_result(va, vb, r))
        return 0;
    if (negate_b && !dec_iszero(vb))
        vb.sign = vb.sign == DEC_POS_NEG ? DEC_POS_POS : DEC_POS_NEG;
    const bool subtract = va.sign != vb.sign;
    const bool swap = dec_magcmp(va, vb) < 0;
    return add_magnitudes(swap ? vb : va, swap ? va : vb, r, subtract);
}

} // namespace

int32_t decaddmag(const dec_view &l, const dec_view &s, dec_t *r, bool subtract)
{
    return add_magnitudes(l, s, r, subtract);
}

// The sum of two values; the larger magnitude (a on a tie) gives the sign.
extern "C" VLM_API int32_t decadd(const dec_t *a, const dec_t *b, dec_t *r)
{
    return add_values(a, b, r, false);
}

// The difference: the sum with the second operand's sign turned.
extern "C" VLM_API int32_t decsub(const dec_t *a, const dec_t *b, dec_t *r)
{
    return add_values(a, b, r, true);
}

// The exact product, rounded by the normaliser.  The digits are multiplied four at a
// time, as base-10^8 limbs (the operands padded on the right, which moves no digit).
extern "C" VLM_API int32_t decmul(const dec_t *a, const dec_t *b, dec_t *r)
{
    const dec_view va = dec_read(a);
    const dec_view vb = dec_read(b);
    if (null_result(va, vb, r))
        return 0;
    uint64_t al[4], bl[4];
    limbs_of_view(va, al);
    limbs_of_view(vb, bl);
    // Limb i + j + 1 takes al[i] * bl[j]: at most four products below 10^16 each.  All
    // sixteen are formed: zero limbs cost less than the tests that would skip them.
    uint64_t prod[8] = {};
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 4; ++j)
            prod[i + j + 1] += al[i] * bl[j];
    }
    for (int32_t k = 7; k > 0; --k) {
        prod[k - 1] += prod[k] / limb_base;
        prod[k] %= limb_base;
    }
    uint64_t w[4];
    for (int32_t k = 0; k < 4; ++k)
        w[k] = word_of(prod[2 * k], prod[2 * k + 1]);
    const int32_t sign = va.sign == vb.sign ? DEC_POS_POS : DEC_POS_NEG;
    return decnorm_words(r, sign, va.exp + vb.exp, w);
}

// The quotient.  With A and B the operands' sixteen digits read as integers, the 18
// quotient digits (as many as the digit-by-digit long division in base 100 forms, the first
// of them for the units of A / B) are floor(A * 10^34 / B).  They are found six decimal
// digits at a time, so that every partial remainder times 10^6 fits in 128 bits, then
// rounded by the normaliser.
extern "C" VLM_API int32_t decdiv(const dec_t *a, const dec_t *b, dec_t *r)
{
    const dec_view va = dec_read(a);
    const dec_view vb = dec_read(b);
    if (null_result(va, vb, r))
        return 0;
    if (dec_iszero(vb)) {
        dec_set_zero(r);
        return DEC_E_DIVZERO;
    }
    const u128 den = integer_of(vb);   // at least 10^30: its first digit is not 0
    // A / B < 100, so each step's quotient is below 10^6: three digits of base 100.
    u128 x = integer_of(va) * 10000;
    uint8_t quot[24] = {};
    for (int32_t step = 0; step < 6; ++step) {
        const u128 q = x / den;
        const auto six = static_cast<uint32_t>(q);
        quot[3 * step] = static_cast<uint8_t>(six / 10000);
        quot[3 * step + 1] = static_cast<uint8_t>(six / 100 % 100);
        quot[3 * step + 2] = static_cast<uint8_t>(six % 100);
        x = (x - q * den) * 1000000;   // remainder below B < 10^32
    }
    const uint64_t qw[3] = {dg_load8(quot), dg_load8(quot + 8), dg_load8(quot + 16)};
    const int32_t sign = va.sign == vb.sign ? DEC_POS_POS : DEC_POS_NEG;
    return decnorm_words(r, sign, va.exp - vb.exp + 1, qw);
}
