// What the DECIMAL files of the value types library share: the normaliser that builds
// every result, the magnitude adder, a checked reading of an operand, and digit words.
#ifndef CLIENTRT_GENLIB_DECIMAL_INTERNAL_H
#define CLIENTRT_GENLIB_DECIMAL_INTERNAL_H

#include <bit>
#include <cstdint>
#include <cstring>

#include "decimal.h"

// Digit words: eight base-100 digits in one 64-bit word, the first digit in the most
// significant byte, so that word comparison follows the digits' order and word carries
// run from later digits to earlier ones.
inline uint64_t dg_load8(const uint8_t *p)
{
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
    return w;
}

inline void dg_store8(uint8_t *p, uint64_t w)
{
    if constexpr (std::endian::native == std::endian::little)
        w = __builtin_bswap64(w);
    std::memcpy(p, &w, sizeof w);
}

// The mask that keeps the first k (0..8) digits of a digit word.
constexpr uint64_t dg_keep(int32_t k) { return k <= 0 ? 0 : ~uint64_t{0} << (8 * (8 - k)); }

inline constexpr uint64_t dg_ones = 0x0101010101010101;

// x + y + carry on digit words, carry in and out through `carry` (0 or 1).  With 156 added
// to every byte, a byte carries out exactly when its digit sum reaches 100; the bytes that
// did not carry give the 156 back.  Digits above 99 give some other word, never a fault.
inline uint64_t dg_add(uint64_t x, uint64_t y, uint32_t &carry)
{
    const uint64_t u = x + dg_ones * 156;   // digits 0..99 make bytes 156..255: no carries
    const unsigned __int128 sum = static_cast<unsigned __int128>(u) + y + carry;
    const auto t = static_cast<uint64_t>(sum);
    const auto cout = static_cast<uint64_t>(sum >> 64);
    const uint64_t into = t ^ u ^ y;        // bit i: the carry into bit i
    const uint64_t out = ((into >> 8) & (dg_ones >> 8)) | (cout << 56);
    carry = static_cast<uint32_t>(cout);
    return t - ((~out & dg_ones) * 156);
}

// One more in the last digit of a 16-digit number held in two digit words: the trailing
// 99s become 0 and the digit before them grows by one.  False when all sixteen were 99
// (the words are then zero).
inline bool dg_increment(uint64_t &hi, uint64_t &lo)
{
    constexpr uint64_t nines = dg_ones * 99;
    const uint64_t lx = lo ^ nines;   // zero bytes where lo holds 99
    if (lx != 0) {
        const int32_t t = std::countr_zero(lx) / 8 * 8;   // bits of trailing 99s
        lo = ((lo >> t) + 1) << t;                           // clears them, raises the next
        return true;
    }
    lo = 0;
    const uint64_t hx = hi ^ nines;
    if (hx != 0) {
        const int32_t t = std::countr_zero(hx) / 8 * 8;
        hi = ((hi >> t) + 1) << t;
        return true;
    }
    hi = 0;
    return false;
}

// An operand as the arithmetic reads it, copied out of the record (so the result may be
// the same record).  The digit count comes from the caller's record, so it is clamped to
// 0..16; leading zero digits are skipped.  Digits beyond the count are zero, so trailing
// zero digits (which a rounded value keeps) count as nothing.  Zero has no digits and
// exponent -64 and counts as positive.
struct dec_view {
    int32_t sign;   // 1 positive, 0 negative, -1 NULL
    int32_t exp;    // exponent of the first digit
    uint64_t hi;    // digits 0..7 as a digit word
    uint64_t lo;    // digits 8..15
};

inline dec_view dec_read(const dec_t *d)
{
    dec_view v{};
    if (d->dec_pos == DEC_POS_NULL) {
        v.sign = DEC_POS_NULL;
        return v;
    }
    // The digits in use, by the count's masks for the two words.
    static constexpr struct {
        uint64_t hi, lo;
    } in_use[DECSIZE + 1] = {
        {dg_keep(0), 0},  {dg_keep(1), 0},  {dg_keep(2), 0},  {dg_keep(3), 0},
        {dg_keep(4), 0},  {dg_keep(5), 0},  {dg_keep(6), 0},  {dg_keep(7), 0},
        {dg_keep(8), 0},  {dg_keep(8), dg_keep(1)}, {dg_keep(8), dg_keep(2)},
        {dg_keep(8), dg_keep(3)}, {dg_keep(8), dg_keep(4)}, {dg_keep(8), dg_keep(5)},
        {dg_keep(8), dg_keep(6)}, {dg_keep(8), dg_keep(7)}, {dg_keep(8), dg_keep(8)},
    };
    int32_t n = d->dec_ndgts;
    n = n < 0 ? 0 : (n > DECSIZE ? DECSIZE : n);
    const auto *p = reinterpret_cast<const uint8_t *>(d->dec_dgts);
    uint64_t hi = dg_load8(p) & in_use[n].hi;
    uint64_t lo = dg_load8(p + 8) & in_use[n].lo;
    if ((hi | lo) == 0) {
        v.sign = DEC_POS_POS;
        v.exp = DEC_EXP_ZERO;
        return v;
    }
    int32_t first = 0;
    if ((hi >> 56) == 0) {
        // Leading zero digits: not the normal form, but the value is plain.
        first = hi != 0 ? std::countl_zero(hi) / 8 : 8 + std::countl_zero(lo) / 8;
        if (first >= 8) {
            hi = lo << (8 * (first - 8));
            lo = 0;
        } else {
            hi = (hi << (8 * first)) | (lo >> (64 - 8 * first));
            lo <<= 8 * first;
        }
    }
    v.hi = hi;
    v.lo = lo;
    v.exp = d->dec_exp - first;
    v.sign = d->dec_pos == DEC_POS_NEG ? DEC_POS_NEG : DEC_POS_POS;
    return v;
}

inline bool dec_iszero(const dec_view &v) { return (v.hi | v.lo) == 0; }

// The significant digits of a view, 0..16 (trailing zero digits not counted).
inline int32_t dec_count(const dec_view &v)
{
    if (v.lo != 0)
        return 16 - std::countr_zero(v.lo) / 8;
    return v.hi != 0 ? 8 - std::countr_zero(v.hi) / 8 : 0;
}

// Digit i (0..15) of a view.
inline uint32_t dec_digit(const dec_view &v, int32_t i)
{
    return static_cast<uint32_t>(((i < 8 ? v.hi : v.lo) >> (56 - 8 * (i & 7))) & 0xFF);
}

// The decimal digits of a view as characters into all (room for 2 * DECSIZE), a leading 0
// of the first base-100 digit dropped: *digits points at the first, *nd counts them, and
// *point is the decimal exponent of the point (the digits before it).
inline void dec_decimal_digits(const dec_view &v, char *all, const char **digits, int32_t *nd, int32_t *point)
{
    int32_t n = 0;
    const int32_t count = dec_count(v);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t pair = dec_digit(v, i);
        all[n++] = static_cast<char>('0' + pair / 10);
        all[n++] = static_cast<char>('0' + pair % 10);
    }
    int32_t pt = dec_iszero(v) ? 0 : 2 * v.exp;
    const char *d = all;
    if (n > 0 && d[0] == '0') {
        ++d;
        --n;
        --pt;
    }
    *digits = d;
    *nd = n;
    *point = pt;
}

// Magnitude order of two non-NULL operands: -1, 0, 1.  The views are zero-padded, so the
// digit words order like the values.
inline int32_t dec_magcmp(const dec_view &a, const dec_view &b)
{
    const bool za = dec_iszero(a), zb = dec_iszero(b);
    if (za || zb)
        return int32_t{!za} - int32_t{!zb};
    if (a.exp != b.exp)
        return a.exp < b.exp ? -1 : 1;
    if (a.hi != b.hi)
        return a.hi < b.hi ? -1 : 1;
    if (a.lo != b.lo)
        return a.lo < b.lo ? -1 : 1;
    return 0;
}

// Writes NULL or zero in the normal form.
void dec_set_null(dec_t *d);
void dec_set_zero(dec_t *d);

// Builds the normal form of sign (1, 0, or -1 for NULL), exponent and `count` base-100
// digits in `buf` into *r: zeros dropped, rounded half up to 16 digits (a rounded result
// keeps all 16, trailing zeros included).  0, DEC_E_UNDERFLOW (exponent set to -64) or
// DEC_E_OVERFLOW (exponent 63).
int32_t decnorm(dec_t *r, int32_t sign, int32_t exp, const uint8_t *buf, int32_t count);

// Writes n (1..16) digits held in two digit words (zeros after them), the sign and the
// exponent into *r: 0, or DEC_E_UNDERFLOW / DEC_E_OVERFLOW with the exponent at its limit.
inline int32_t dec_store(dec_t *r, int32_t sign, int32_t exp, uint64_t hi, uint64_t lo,
                         int32_t n)
{
    uint8_t out[DECSIZE];
    dg_store8(out, hi);
    dg_store8(out + 8, lo);
    std::memcpy(r->dec_dgts, out, DECSIZE);
    r->dec_ndgts = static_cast<int16_t>(n);
    r->dec_pos = static_cast<int16_t>(sign == DEC_POS_NEG ? DEC_POS_NEG : DEC_POS_POS);
    if (exp < DEC_EXP_MIN) {
        r->dec_exp = DEC_EXP_MIN;
        return DEC_E_UNDERFLOW;
    }
    if (exp >= DEC_EXP_OVERFLOW) {
        r->dec_exp = DEC_EXP_OVERFLOW;
        return DEC_E_OVERFLOW;
    }
    r->dec_exp = static_cast<int16_t>(exp);
    return 0;
}

// The same for 8 * NW digits held in digit words.
template <int32_t NW>
int32_t decnorm_words(dec_t *r, int32_t sign, int32_t exp, const uint64_t (&w)[NW])
{
    if (sign == DEC_POS_NULL) {
        dec_set_null(r);
        return 0;
    }
    int32_t first = -1, last = -1;
    for (int32_t k = 0; k < NW; ++k) {
        if (w[k] == 0)
            continue;
        if (first < 0)
            first = 8 * k + std::countl_zero(w[k]) / 8;
        last = 8 * k + 7 - std::countr_zero(w[k]) / 8;
    }
    if (first < 0) {
        dec_set_zero(r);
        return 0;
    }
    // The digit word that starts at digit position pos (zeros past the end).
    auto word_at = [&w](int32_t pos) {
        const int32_t q = pos >> 3;
        const int32_t b = (pos & 7) * 8;
        const uint64_t head = q < NW ? w[q] : 0;
        const uint64_t next = q + 1 < NW ? w[q + 1] : 0;
        return b == 0 ? head : (head << b) | (next >> (64 - b));
    };
    exp -= first;   // leading zero digits
    int32_t n = last - first + 1;
    // Past the last nonzero digit every digit is zero, so nothing needs masking.
    uint64_t hi = word_at(first);
    uint64_t lo = word_at(first + 8);
    // More than 16 digits: half up at the 17th; what lies beyond it cannot change the
    // outcome.
    if (n > DECSIZE) {
        n = DECSIZE;
        if ((word_at(first + DECSIZE) >> 56) >= 50 && !dg_increment(hi, lo)) {
            // Every digit was 99: the value became 1 followed by zeros.
            hi = uint64_t{1} << 56;
            ++exp;
        }
    }
    return dec_store(r, sign, exp, hi, lo, n);
}

// Adds (or, when `subtract`, subtracts) the magnitude of S to that of L, where |L| >= |S|,
// into *r with L's sign.  Digits of S beyond the 17th digit position of L are ignored.
int32_t decaddmag(const dec_view &l, const dec_view &s, dec_t *r, bool subtract);

// True for the normal-form zero.
bool deciszero(const dec_t *d);

// (digits needed << 8) | digits after the point; 0 for NULL and zero.
int32_t decprecscale(const dec_t *d);

// The packed row form's common cases, inline for the row writers and loaders; stdecimal and
// lddecimal take them first and handle the rest.

// Writes the packed form of a positive value in normal form whose digits all fit `len`
// bytes (2..17) and answers true; false, with nothing written, for every other value.
inline bool dec_pack_plain(const dec_t *d, uint8_t *o, int32_t len)
{
    if (std::endian::native != std::endian::little || d->dec_pos != DEC_POS_POS || d->dec_ndgts < 1 ||
        d->dec_ndgts > len - 1 || len > DECSIZE + 1 || d->dec_dgts[0] == 0)
        return false;
    const int32_t n = d->dec_ndgts;
    uint64_t w[2];
    std::memcpy(w, d->dec_dgts, sizeof w);
    // Only the n digits in use, the first in the lowest byte of w[0].
    if (n < 8) {
        w[0] &= (uint64_t{1} << (8 * n)) - 1;
        w[1] = 0;
    } else if (n < 16) {
        w[1] &= (uint64_t{1} << (8 * (n - 8))) - 1;
    }
    // The image in registers: byte 0 the exponent byte, then the digits.  Built in a
    // buffer and read back in words, its bytes would wait on the stores that made them.
    const auto byte0 = static_cast<uint64_t>(((d->dec_exp + 64) & 0x7F) | 0x80);
    const uint64_t lo = byte0 | (w[0] << 8);          // bytes 0..7
    const uint64_t hi = (w[0] >> 56) | (w[1] << 8);   // bytes 8..15
    // Overlapping stores of 8 (or 4) bytes, or byte stores.
    const auto count = static_cast<size_t>(len);
    if (count >= 8) {
        std::memcpy(o, &lo, 8);
        if (count > 16) {
            std::memcpy(o + 8, &hi, 8);
            o[16] = static_cast<uint8_t>(w[1] >> 56);
        } else if (count > 8) {
            // Bytes count - 8 .. count - 1: the top of lo and the bottom of hi.
            const auto k = static_cast<unsigned>(count - 8);
            const uint64_t tail = k == 8 ? hi : (lo >> (8 * k)) | (hi << (64 - 8 * k));
            std::memcpy(o + k, &tail, 8);
        }
    } else if (count >= 4) {
        const auto head = static_cast<uint32_t>(lo);
        const auto tail = static_cast<uint32_t>(lo >> (8 * (count - 4)));
        std::memcpy(o, &head, 4);
        std::memcpy(o + count - 4, &tail, 4);
    } else {
        o[0] = static_cast<uint8_t>(lo);
        if (count > 1)
            o[1] = static_cast<uint8_t>(lo >> 8);
        if (count > 2)
            o[2] = static_cast<uint8_t>(lo >> 16);
    }
    return true;
}

// The n bytes (1..8) at p as the low bytes of a little-endian word, the rest zero: a few
// loads put together in registers.  A copy into a zeroed word on the stack, read back at
// once, would wait on its byte stores.
inline uint64_t dg_load_low(const uint8_t *p, int32_t n)
{
    if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        // The bytes both loads hold are the same in each: or-ing them keeps them.
        return a | (uint64_t{b} << (8 * (n - 4)));
    }
    uint64_t w = p[0];
    if (n >= 2)
        w |= uint64_t{p[1]} << 8;
    if (n >= 3)
        w |= uint64_t{p[2]} << 16;
    return w;
}

// Loads the packed form of `len` bytes at b when it is a value of up to 8 digit bytes
// whose first digit is not zero, positive or negative: true, with 0 or DEC_E_PACKED (a byte
// above 99, the value then zero) in *rc.  False, with nothing done, for every other form.
inline bool dec_unpack_plain(const uint8_t *b, int32_t len, dec_t *d, int32_t *rc)
{
    if (std::endian::native != std::endian::little || len < 2)
        return false;
    const int32_t n = (len > 18 ? 18 : len) - 1;
    // Such a value is the normal form once its trailing zero digits are dropped: one digit
    // word does it (the top exponent is the overflow mark, which the normalisation reports;
    // a negative value's first byte 0 is that mark too, or NULL).
    const bool positive = (b[0] & 0x80) != 0;
    if (b[0] == 0xFF || b[0] == 0 || n > 8 || (positive && b[1] == 0))
        return false;
    uint64_t w = dg_load_low(b + 1, n);
    // A byte above 99 has its top bit set, or gets it from adding 28.
    constexpr uint64_t low7 = dg_ones * 0x7F, top = dg_ones * 0x80;
    if ((((w & low7) + dg_ones * 28) | w) & top) {
        dec_set_zero(d);
        *rc = DEC_E_PACKED;
        return true;
    }
    if (w == 0)
        return false;
    // The last nonzero byte in memory order is the highest nonzero byte of w.
    const auto count = static_cast<int32_t>(8 - std::countl_zero(w) / 8);
    uint8_t byte0 = b[0];
    if (!positive) {
        // The base-100 complement in the word: each byte up to the last nonzero one from 99,
        // that one from 100 (no byte borrows or carries: each is at most 99, the last at
        // least 1), the zero bytes past it kept.
        const uint64_t mask = count == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * count)) - 1;
        w = ((dg_ones * 99) & mask) - w + (uint64_t{1} << (8 * (count - 1)));
        if ((w & 0xFF) == 0)
            return false;   // a leading zero digit: the normalisation moves the exponent
        byte0 ^= 0x7F;
    }
    // Past the count w holds zero bytes, as the digits past it must be.
    std::memcpy(d->dec_dgts, &w, sizeof w);
    std::memset(d->dec_dgts + sizeof w, 0, DECSIZE - sizeof w);
    d->dec_ndgts = static_cast<int16_t>(count);
    d->dec_pos = positive ? DEC_POS_POS : DEC_POS_NEG;
    d->dec_exp = static_cast<int16_t>((byte0 & 0x7F) - 64);
    *rc = 0;
    return true;
}

#endif
