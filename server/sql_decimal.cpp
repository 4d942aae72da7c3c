// The stand-in's reading of DECIMAL records and its packed DECIMAL writer.
#include "sql_decimal.h"

namespace vs {

namespace {

// The base-100 complement of a negative value's digit bytes: trailing zero bytes stay, the
// last nonzero byte d becomes 100 - d, every byte before it 99 - d.
void complement(unsigned char *bytes, int32_t count)
{
    int32_t i = count - 1;
    while (i >= 0 && bytes[i] == 0)
        --i;
    if (i < 0)
        return;
    bytes[i] = static_cast<unsigned char>(100 - bytes[i]);
    while (--i >= 0)
        bytes[i] = static_cast<unsigned char>(99 - bytes[i]);
}

} // namespace

dec_digits digits_of(const dec_t &v)
{
    dec_digits r;
    if (v.dec_pos == DEC_POS_NULL) {
        r.sign = DEC_POS_NULL;
        return r;
    }
    int32_t n = v.dec_ndgts;
    n = n < 0 ? 0 : (n > DECSIZE ? DECSIZE : n);
    const auto *p = reinterpret_cast<const uint8_t *>(v.dec_dgts);
    int32_t first = 0;
    while (first < n && p[first] == 0)
        ++first;
    int32_t end = n;
    while (end > first && p[end - 1] == 0)
        --end;
    if (first == end)
        return r;   // zero
    r.sign = v.dec_pos == DEC_POS_NEG ? DEC_POS_NEG : DEC_POS_POS;
    r.exp = v.dec_exp - first;
    r.count = end - first;
    std::memcpy(r.d, p + first, static_cast<size_t>(r.count));
    return r;
}

void pack_decimal(const dec_t &v, unsigned char *out, int32_t len)
{
    if (len <= 0)
        return;
    std::memset(out, 0, static_cast<size_t>(len));
    const dec_digits g = digits_of(v);
    if (g.sign == DEC_POS_NULL)
        return;
    if (g.count == 0) {
        out[0] = 0x80;
        return;
    }
    auto byte0 = static_cast<unsigned char>((g.exp + 64) & 0x7F);
    const int32_t room = len - 1;
    for (int32_t i = 0; i < g.count && i < room; ++i)
        out[1 + i] = g.d[i];
    if (g.count > room && room > 0 && g.d[room] >= 50) {
        int32_t i = room;
        while (i >= 1 && ++out[i] == 100)
            out[i--] = 0;
        if (i == 0) {
            // Every digit kept was 99: one unit of the next exponent.  An exponent byte
            // at its top stays there rather than run into the sign bit.
            out[1] = 1;
            if (byte0 < 0x7F)
                ++byte0;
        }
    }
    if (g.sign == DEC_POS_NEG) {
        complement(out + 1, room);
        out[0] = static_cast<unsigned char>(byte0 ^ 0x7F);
    } else {
        out[0] = static_cast<unsigned char>(byte0 | 0x80);
    }
}

} // namespace vs
