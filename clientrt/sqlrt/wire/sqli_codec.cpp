// SQLI field encodings at the byte level, and the one bounded reader of fields from outside.
#include "sqlrt/wire/sqli_codec.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

void codec_put_u16(uint32_t v, unsigned char *out)
{
    out[0] = static_cast<unsigned char>(v >> 8);
    out[1] = static_cast<unsigned char>(v);
}

uint32_t codec_get_u16(const unsigned char *in)
{
    return (static_cast<uint32_t>(in[0]) << 8) | in[1];
}

// The IEEE bytes in the peer's order: the value's own bytes are taken most significant first
// and reversed for a little-endian peer.
void codec_put_ieee(uint64_t bits, size_t size, int32_t fltmode, unsigned char *out)
{
    for (size_t i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(bits >> (8 * (size - 1 - i)));
        out[fltmode == SQLI_FLT_BIG ? i : size - 1 - i] = b;
    }
}

uint64_t codec_get_ieee(const unsigned char *in, size_t size, int32_t fltmode)
{
    uint64_t bits = 0;
    for (size_t i = 0; i < size; ++i)
        bits = (bits << 8) | in[fltmode == SQLI_FLT_BIG ? i : size - 1 - i];
    return bits;
}

// The reader's common step: n more bytes at pos, or MORE with need set.
bool codec_have(sqli_rd *rd, size_t n)
{
    if (rd->len - rd->pos >= n)
        return true;
    rd->need = n;
    return false;
}

size_t codec_padded(size_t n)
{
    return n + (n & 1);
}

// The packed form's base-100 complement of a negative value's digit bytes: trailing zero
// bytes stay, the last nonzero byte d becomes 100 - d, every byte before it 99 - d.
void packed_complement(unsigned char *bytes, size_t count)
{
    size_t i = count;
    while (i > 0 && bytes[i - 1] == 0)
        --i;
    if (i == 0)
        return;
    --i;
    bytes[i] = static_cast<unsigned char>(100 - bytes[i]);
    while (i-- > 0)
        bytes[i] = static_cast<unsigned char>(99 - bytes[i]);
}

// A negative value in normal form (digits 1..DECSIZE, the first nonzero) packed into
// ndgts + 1 bytes at out, as the value library packs it for a length that holds every digit;
// false, nothing written, for any other value, which that packing must round or treat
// specially.
bool packed_negative(const dec_t *v, unsigned char *out)
{
    const int32_t n = v->dec_ndgts;
    if (v->dec_pos != DEC_POS_NEG || n < 1 || n > DECSIZE || v->dec_dgts[0] == 0)
        return false;
    sqli_copy_small(out + 1, reinterpret_cast<const unsigned char *>(v->dec_dgts), static_cast<size_t>(n));
    packed_complement(out + 1, static_cast<size_t>(n));
    out[0] = static_cast<unsigned char>(((v->dec_exp + 64) & 0x7F) ^ 0x7F);
    return true;
}

// Whether every one of count (at most 17) digit bytes is at most 99.  The bytes are taken in
// at most two overlapping words read straight from them: a byte above 99 has its top bit
// set, or sets it when 28 is added to its low seven bits, and no such sum carries into the
// next byte.
bool packed_digits_valid(const unsigned char *d, size_t count)
{
    uint64_t w0 = 0, w1 = 0;
    if (count >= 8) {
        std::memcpy(&w0, d, 8);
        std::memcpy(&w1, d + (count <= 16 ? count - 8 : 8), 8);
    } else if (count >= 4) {
        uint32_t a, b;
        std::memcpy(&a, d, 4);
        std::memcpy(&b, d + count - 4, 4);
        w0 = a;
        w1 = b;
    } else if (count >= 2) {
        uint16_t a, b;
        std::memcpy(&a, d, 2);
        std::memcpy(&b, d + count - 2, 2);
        w0 = a;
        w1 = b;
    } else if (count == 1) {
        w0 = d[0];
    }
    constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7F, plus28 = 0x1C1C1C1C1C1C1C1C, top = 0x8080808080808080;
    const uint64_t over = (((w0 & low7) + plus28) | w0) | (((w1 & low7) + plus28) | w1);
    return (over & top) == 0 && (count <= 16 || d[16] <= 99);
}

// The packed bytes of a DECIMAL field read without the value library's general path where
// they need it not: 1 and *out the value when the significant digits fit the normal form at
// an exponent in range, -1 (*out untouched) when a digit byte is above 99, 0 (*out
// untouched) for everything else (NULL, zero, lengths the library cuts, rounding, exponents
// out of range), which goes to the library.  Either way the value is the library's.
int32_t unpacked_normal(const unsigned char *packed, size_t n, dec_t *out)
{
    constexpr size_t most = 17;   // digit bytes the library reads at most
    if (n < 2 || n - 1 > most || (packed[0] == 0 && packed[1] == 0))
        return 0;
    size_t end = n - 1;
    const unsigned char *digits = packed + 1;
    if (!packed_digits_valid(digits, end))
        return -1;
    unsigned char byte0 = packed[0];
    const bool positive = (byte0 & 0x80) != 0;
    unsigned char flipped[most];
    if (!positive) {
        std::memcpy(flipped, digits, end);
        packed_complement(flipped, end);
        digits = flipped;
        byte0 ^= 0x7F;
    }
    size_t start = 0;
    while (end > 0 && digits[end - 1] == 0)
        --end;
    while (start < end && digits[start] == 0)
        ++start;
    const int32_t exp = (byte0 & 0x7F) - 64 - static_cast<int32_t>(start);
    if (end == start || end - start > DECSIZE || exp < DEC_EXP_MIN || exp >= DEC_EXP_OVERFLOW)
        return 0;
    std::memset(out->dec_dgts, 0, DECSIZE);
    sqli_copy_small(reinterpret_cast<unsigned char *>(out->dec_dgts), digits + start, end - start);
    out->dec_ndgts = static_cast<int16_t>(end - start);
    out->dec_pos = static_cast<int16_t>(positive ? DEC_POS_POS : DEC_POS_NEG);
    out->dec_exp = static_cast<int16_t>(exp);
    return 1;
}

// The value library's reader of packed bytes: 1 and *out the value, or -1 with *out
// untouched.
int32_t unpacked_by_library(const unsigned char *packed, size_t n, dec_t *out)
{
    dec_t v;
    if (lddecimal(reinterpret_cast<const char *>(packed), static_cast<int32_t>(n), &v) != 0)
        return -1;
    *out = v;
    return 1;
}

} // namespace

extern "C" void sqli_enc_float(double v, int32_t fltmode, unsigned char *out)
{
    // A finite double beyond the single range goes as the infinity it rounds to (the
    // narrowing itself would be undefined).
    float f;
    if (std::isfinite(v) && std::fabs(v) > static_cast<double>(FLT_MAX))
        f = v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    else
        f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    codec_put_ieee(bits, SQLI_FLOAT_SIZE, fltmode, out);
}

extern "C" void sqli_enc_double(double v, int32_t fltmode, unsigned char *out)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    codec_put_ieee(bits, SQLI_DOUBLE_SIZE, fltmode, out);
}

extern "C" int32_t sqli_enc_count(size_t n, unsigned char *out)
{
    if (n > SQLI_COUNT_MAX)
        return -1;
    codec_put_u16(static_cast<uint32_t>(n), out);
    return 0;
}

extern "C" size_t sqli_enc_decimal(const dec_t *v, unsigned char *out, size_t cap)
{
    if (v->dec_ndgts < 0 || v->dec_ndgts > DECSIZE)
        return 0;
    const size_t n = static_cast<size_t>(v->dec_ndgts) + 1;
    const size_t total = SQLI_SHORT_SIZE + codec_padded(n);
    if (cap < total)
        return 0;
    const size_t plain = sqli_enc_decimal_plain(v, out);   // cap holds it: total is its size
    if (plain != 0)
        return plain;
    codec_put_u16(static_cast<uint32_t>(n), out);
    if (!packed_negative(v, out + SQLI_SHORT_SIZE))
        stdecimal(v, reinterpret_cast<char *>(out + SQLI_SHORT_SIZE), static_cast<int32_t>(n));
    if (n & 1)
        out[SQLI_SHORT_SIZE + n] = 0;
    return total;
}

extern "C" double sqli_dec_float(const unsigned char *in, int32_t fltmode)
{
    const auto bits = static_cast<uint32_t>(codec_get_ieee(in, SQLI_FLOAT_SIZE, fltmode));
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

extern "C" double sqli_dec_double(const unsigned char *in, int32_t fltmode)
{
    const uint64_t bits = codec_get_ieee(in, SQLI_DOUBLE_SIZE, fltmode);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

namespace {

// Takes one fixed-size field through its decoder: the field, or MORE with nothing taken.
template <typename T, typename Decode> int32_t codec_take(sqli_rd *rd, size_t size, T *out, Decode decode)
{
    if (!codec_have(rd, size))
        return SQLI_RD_MORE;
    *out = decode(rd->buf + rd->pos);
    rd->pos += size;
    return SQLI_RD_OK;
}

} // namespace

extern "C" int32_t sqli_rd_char(sqli_rd *rd, int32_t *out)
{
    if (!codec_have(rd, 1))
        return SQLI_RD_MORE;
    *out = rd->buf[rd->pos++];
    return SQLI_RD_OK;
}

extern "C" int32_t sqli_rd_short(sqli_rd *rd, int32_t *out)
{
    return codec_take(rd, SQLI_SHORT_SIZE, out, [](const unsigned char *p) { return sqli_dec_short(p); });
}

extern "C" int32_t sqli_rd_ushort(sqli_rd *rd, int32_t *out)
{
    return codec_take(rd, SQLI_SHORT_SIZE, out, [](const unsigned char *p) { return sqli_dec_ushort(p); });
}

extern "C" int32_t sqli_rd_long(sqli_rd *rd, int32_t *out)
{
    return codec_take(rd, SQLI_LONG_SIZE, out, [](const unsigned char *p) { return sqli_dec_long(p); });
}

extern "C" int32_t sqli_rd_int8(sqli_rd *rd, vlm_int8_t *out)
{
    if (!codec_have(rd, SQLI_INT8_SIZE))
        return SQLI_RD_MORE;
    if (sqli_dec_int8(rd->buf + rd->pos, out) != 0) {
        rd->need = SQLI_INT8_SIZE;
        return SQLI_RD_BAD;
    }
    rd->pos += SQLI_INT8_SIZE;
    return SQLI_RD_OK;
}

extern "C" int32_t sqli_rd_float(sqli_rd *rd, int32_t fltmode, double *out)
{
    return codec_take(rd, SQLI_FLOAT_SIZE, out,
                      [fltmode](const unsigned char *p) { return sqli_dec_float(p, fltmode); });
}

extern "C" int32_t sqli_rd_double(sqli_rd *rd, int32_t fltmode, double *out)
{
    return codec_take(rd, SQLI_DOUBLE_SIZE, out,
                      [fltmode](const unsigned char *p) { return sqli_dec_double(p, fltmode); });
}

extern "C" int32_t sqli_rd_bytes(sqli_rd *rd, size_t n, const unsigned char **out)
{
    // n comes from the caller, possibly from a length field; the sum cannot wrap.
    if (n > SIZE_MAX - 1) {
        rd->need = SIZE_MAX;
        return SQLI_RD_MORE;
    }
    if (!codec_have(rd, codec_padded(n)))
        return SQLI_RD_MORE;
    *out = rd->buf + rd->pos;
    rd->pos += codec_padded(n);
    return SQLI_RD_OK;
}

extern "C" int32_t sqli_rd_string(sqli_rd *rd, const unsigned char **out, size_t *n)
{
    if (!codec_have(rd, SQLI_SHORT_SIZE))
        return SQLI_RD_MORE;
    const size_t count = codec_get_u16(rd->buf + rd->pos);
    if (!codec_have(rd, SQLI_SHORT_SIZE + codec_padded(count)))
        return SQLI_RD_MORE;
    *out = rd->buf + rd->pos + SQLI_SHORT_SIZE;
    *n = count;
    rd->pos += SQLI_SHORT_SIZE + codec_padded(count);
    return SQLI_RD_OK;
}

extern "C" int32_t sqli_unpack_decimal(const unsigned char *packed, size_t n, dec_t *out)
{
    const int32_t rc = unpacked_normal(packed, n, out);
    return rc != 0 ? rc : unpacked_by_library(packed, n, out);
}
