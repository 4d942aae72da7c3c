// The packed form in which DECIMAL, MONEY, DATETIME and INTERVAL values travel to and
// from the server and sit in rows: a sign-and-exponent byte, then base-100 digit bytes.
#include "genlib/decimal_internal.h"

#include <bit>
#include <cstring>

namespace {

constexpr int32_t packed_max = 18;   // one exponent byte and 17 digit bytes are ever read

// The base-100 complement of a negative value's digit bytes: trailing zero bytes stay,
// the last nonzero byte d becomes 100 - d, every byte before it 99 - d.  Its own inverse.
void decpackcompl(uint8_t *bytes, int32_t count)
{
    int32_t i = count - 1;
    while (i >= 0 && bytes[i] == 0)
        --i;
    if (i < 0)
        return;
    bytes[i] = static_cast<uint8_t>(100 - bytes[i]);
    while (--i >= 0)
        bytes[i] = static_cast<uint8_t>(99 - bytes[i]);
}

} // namespace

// Writes `len` bytes: NULL as all zero bytes; a value with more digits than len - 1 is
// rounded half up at the first digit that does not fit.
extern "C" VLM_API void stdecimal(const dec_t *d, char *out, int32_t len)
{
    if (len <= 0)
        return;
    auto *o = reinterpret_cast<uint8_t *>(out);
    if (dec_pack_plain(d, o, len))
        return;
    std::memset(o, 0, static_cast<size_t>(len));
    // A value in normal form whose digits all fit goes as it stands: nothing to round.
    if (d->dec_pos != DEC_POS_NULL && d->dec_ndgts >= 1 && d->dec_ndgts <= DECSIZE &&
        d->dec_ndgts <= len - 1 && d->dec_dgts[0] != 0) {
        const auto n = static_cast<int32_t>(d->dec_ndgts);
        std::memcpy(o + 1, d->dec_dgts, static_cast<size_t>(n));
        const auto byte0 = static_cast<uint8_t>((d->dec_exp + 64) & 0x7F);
        if (d->dec_pos == DEC_POS_NEG) {
            decpackcompl(o + 1, n);
            o[0] = static_cast<uint8_t>(byte0 ^ 0x7F);
        } else {
            o[0] = static_cast<uint8_t>(byte0 | 0x80);
        }
        return;
    }
    const dec_view v = dec_read(d);
    if (v.sign == DEC_POS_NULL)
        return;
    if (dec_iszero(v)) {
        o[0] = 0x80;
        return;
    }
    uint8_t byte0 = static_cast<uint8_t>((v.exp + 64) & 0x7F);
    const int32_t n = dec_count(v);
    const int32_t room = len - 1;
    for (int32_t i = 0; i < n && i < room; ++i)
        o[1 + i] = static_cast<uint8_t>(dec_digit(v, i));
    if (n > room && room > 0 && dec_digit(v, room) >= 50) {
        int32_t i = room;
        while (i >= 1 && ++o[i] == 100)
            o[i--] = 0;
        if (i == 0) {
            // Every kept digit was 99: the value became one unit of the next exponent.  The
            // exponent byte never wraps into the sign bit (an exponent already at the
            // overflow mark stays there).
            o[1] = 1;
            if (byte0 < 0x7F)
                ++byte0;
        }
    }
    if (v.sign == DEC_POS_NEG) {
        decpackcompl(o + 1, room);
        o[0] = static_cast<uint8_t>(byte0 ^ 0x7F);
    } else {
        o[0] = static_cast<uint8_t>(byte0 | 0x80);
    }
}

// Reads `len` bytes (at most 18 are used).  NULL (first two bytes zero, or nothing to read)
// gives NULL and 0.  A digit byte above 99 is not a packed value: the result becomes zero
// and -1213 is returned.  Otherwise 0 or the normalisation's -1200 / -1201.
extern "C" VLM_API int32_t lddecimal(const char *in, int32_t len, dec_t *d)
{
    const auto *b = reinterpret_cast<const uint8_t *>(in);
    if (len <= 0 || (b[0] == 0 && (len == 1 || b[1] == 0))) {
        dec_set_null(d);
        return 0;
    }
    const int32_t n = (len > packed_max ? packed_max : len) - 1;
    if (int32_t rc = 0; dec_unpack_plain(b, len, d, &rc))
        return rc;
    uint8_t digits[packed_max - 1];
    std::memcpy(digits, b + 1, static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        if (digits[i] > 99) {
            dec_set_zero(d);
            return DEC_E_PACKED;
        }
    }
    uint8_t byte0 = b[0];
    const bool positive = (byte0 & 0x80) != 0;
    if (!positive) {
        decpackcompl(digits, n);
        byte0 ^= 0x7F;
    }
    return decnorm(d, positive ? DEC_POS_POS : DEC_POS_NEG, (byte0 & 0x7F) - 64, digits, n);
}
