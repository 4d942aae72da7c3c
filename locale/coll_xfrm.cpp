// Sort keys: the weights of every pass written as digits 2..255, so that an unsigned byte
// comparison of two keys orders as the collation does.
#include "coll_walk.h"
#include "lc_chars.h"
#include "zq_collate.h"

namespace {

// Bytes are stored only while they fit; the count always grows so that the caller learns
// the whole key's length.
struct key_out {
    unsigned char *out;
    int64_t size;
    int64_t count = 0;

    void put(unsigned char b)
    {
        if (count < size)
            out[count] = b;
        ++count;
    }
};

int32_t digit_count(uint32_t max)
{
    if (max >= 4162314256u)
        return 5;
    if (max >= 16387064u)
        return 4;
    if (max >= 64516u)
        return 3;
    if (max >= 254u)
        return 2;
    return 1;
}

// The digits of a value of three or more of them (put_digits).
[[gnu::noinline]] void put_long_digits(key_out &k, uint32_t v, int32_t digits)
{
    uint32_t x = v < 2 ? 0 : v - 2;
    unsigned char d[5];
    for (int32_t i = digits - 1; i >= 0; --i) {
        d[i] = static_cast<unsigned char>(x % 254 + 2);
        x /= 254;
    }
    for (int32_t i = 0; i < digits; ++i)
        k.put(d[i]);
}

// v - 2 in base 254, most significant first, each digit plus 2.  Values 0 and 1 (a code of
// 1 stands for an element) take the digits of 2, which keeps every byte within 2..255.
// Every weight of every pass comes through here: the usual one or two digits are written
// in the key's loop itself.
inline void put_digits(key_out &k, uint32_t v, int32_t digits)
{
    if (digits == 1) {
        k.put(static_cast<unsigned char>(v < 2 ? 2 : v));
        return;
    }
    if (digits == 2) {
        uint32_t x2 = v < 2 ? 0 : v - 2;
        k.put(static_cast<unsigned char>(x2 / 254 % 254 + 2));
        k.put(static_cast<unsigned char>(x2 % 254 + 2));
        return;
    }
    put_long_digits(k, v, digits);
}

uint32_t code_maximum(const zq_locale *ctx)
{
    int32_t len = zq_mbtree_maxlen(ctx->ctype_map);
    if (len <= 1)
        return 0xFFu;
    if (len == 2)
        return 0xFFFFu;
    if (len == 3)
        return 0xFFFFFFu;
    return 0xFFFFFFFFu;
}

int32_t code_order_key(zq_locale *ctx, unsigned char *out, const zq_wchar *s, int32_t size)
{
    key_out k{out, size};
    unsigned char bytes[ZQ_MB_MAX];
    for (int32_t i = 0; s[i] != 0; ++i) {
        int32_t n = zq_coll_to_mb(ctx, bytes, s + i, 1);
        if (n < 0)
            return -1;
        // A character is stored whole or not at all.
        if (k.count + n > k.size)
            k.size = k.count;
        for (int32_t j = 0; j < n; ++j)
            k.put(bytes[j]);
    }
    if (k.count > INT32_MAX)
        return -1;
    int32_t m = zq_coll_mb_min(ctx);
    if (k.count + m <= k.size)
        for (int32_t j = 0; j < m; ++j)
            out[k.count + j] = 0;
    return static_cast<int32_t>(k.count);
}

int32_t thai_key(zq_locale *ctx, unsigned char *out, const zq_wchar *s, int32_t size)
{
    int32_t n = zq_coll_wcslen(s);
    zq_coll_scratch<unsigned char, 512> mb;
    if (!mb.reserve((static_cast<size_t>(n) + 1) * 4)) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    int32_t k = zq_coll_to_mb(ctx, mb.data(), s, n);
    if (k < 0)
        return -1;
    mb[static_cast<size_t>(k)] = 0;
    return _zq_thaismoxfrm(ctx, out, mb.data(), size);
}

} // namespace

extern "C" {

VLM_API int32_t zq_wcsxfrm(zq_locale *ctx, unsigned char *out, const zq_wchar *s,
                           int32_t size)
{
    if (ctx == nullptr)
        return -1;
    if (s == nullptr || (out == nullptr && size > 0)) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    if (size < 0)
        size = 0;
    if (ctx->code_order)
        return code_order_key(ctx, out, s, size);
    if (ctx->coll_kind == 2)
        return thai_key(ctx, out, s, size);

    int32_t n = zq_coll_wcslen(s);
    zq_elem_map map;
    const zq_elem_mark *m = nullptr;
    if (ctx->coll_elem_count > 0) {
        if (!zq_coll_elem_map(ctx, s, n, map)) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        m = map.data();
    }
    // Every pass weighs every character: their indexes are looked up once.
    zq_coll_scratch<int32_t, 256> indexes;
    const int32_t *idx = nullptr;
    if (ctx->coll_passes > 1) {
        if (!indexes.reserve(static_cast<size_t>(n) + 1)) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        for (int32_t i = 0; i < n; ++i) {
            uint16_t index = 0;
            indexes[static_cast<size_t>(i)] = zq_coll_index(ctx, s[i], &index) ? index : -1;
        }
        idx = indexes.data();
    }
    int32_t weight_digits = digit_count(ctx->coll_max_weight);
    int32_t code_digits = digit_count(code_maximum(ctx));
    key_out k{out, size};
    for (int32_t p = 0; p < ctx->coll_passes; ++p) {
        if (p > 0)
            k.put(1);
        zq_coll_walker w;
        zq_coll_walk_start(w, ctx, s, n, m, p, idx);
        for (;;) {
            zq_wchar code = 0;
            uint16_t weight = zq_coll_walk_next(w, &code);
            if (weight == 0 && w.done)
                break;
            if ((weight & 0x8000) != 0) {
                put_digits(k, weight & 0x3FFFu, weight_digits);
                put_digits(k, code, code_digits);
            } else {
                put_digits(k, weight, weight_digits);
            }
        }
    }
    if (k.count < k.size)
        out[k.count] = 0;
    return k.count > INT32_MAX ? -1 : static_cast<int32_t>(k.count);
}

VLM_API int32_t zq_full_mbsxfrm(zq_locale *ctx, unsigned char *out, const unsigned char *s,
                                int32_t size)
{
    if (ctx == nullptr)
        return -1;
    if (s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    zq_coll_scratch<zq_wchar, 256> wide;
    int32_t count = 0;
    if (!zq_coll_widen(ctx, s, -1, wide, count))
        return -1;
    return zq_wcsxfrm(ctx, out, wide.data(), size);
}

} // extern "C"
