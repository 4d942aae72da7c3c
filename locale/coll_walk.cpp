// The weight walker, element maps and pass comparison of the general collation path, and
// the string measures the collation files share.
#include "coll_walk.h"

#include "lc_chars.h"
#include "zq_chars.h"

void zq_coll_error(zq_locale *ctx, int32_t err)
{
    if (int32_t *word = _zq_ext_errno(ctx); word != nullptr)
        *word = err;
}

bool zq_coll_elem_map(const zq_locale *ctx, const zq_wchar *s, int32_t n, zq_elem_map &map)
{
    if (!map.reserve(static_cast<size_t>(n > 0 ? n : 1)))
        return false;
    zq_elem_mark *m = map.data();
    int32_t pos = 0;
    while (pos < n) {
        int32_t found = -1;
        for (int32_t e = 0; e < ctx->coll_elem_count && found < 0; ++e) {
            const zq_coll_element &el = ctx->coll_elements[e];
            if (el.count == 0 || el.count > static_cast<uint32_t>(n - pos))
                continue;
            uint32_t k = 0;
            while (k < el.count && el.chars[k] == s[pos + static_cast<int32_t>(k)])
                ++k;
            if (k == el.count)
                found = e;
        }
        if (found < 0) {
            m[pos++] = zq_elem_mark{-1, 0};
            continue;
        }
        auto count = static_cast<int32_t>(ctx->coll_elements[found].count);
        for (int32_t k = 0; k < count; ++k)
            m[pos + k] = zq_elem_mark{found, k};
        pos += count;
    }
    return true;
}

void zq_coll_walk_start(zq_coll_walker &w, zq_locale *ctx, const zq_wchar *s, int32_t n,
                        const zq_elem_mark *map, int32_t pass)
{
    w.ctx = ctx;
    w.s = s;
    w.map = map;
    w.weights = ctx->coll_weights[pass];
    w.step = (ctx->coll_pass_flags[pass] & 1) != 0 ? 1 : -1;
    w.n = n;
    w.cur = w.step > 0 ? 0 : n - 1;
    w.exp = nullptr;
    w.exp_pos = 0;
    w.unit_start = 0;
    w.unit_len = 0;
    w.done = n <= 0;
}

namespace {

void walk_past(zq_coll_walker &w, int32_t start, int32_t len)
{
    if (w.step > 0) {
        w.cur = start + len;
        w.done = w.cur >= w.n;
    } else {
        w.cur = start - 1;
        w.done = w.cur < 0;
    }
}

uint16_t walk_fail(zq_coll_walker &w, zq_wchar *code)
{
    w.done = true;
    w.exp = nullptr;
    zq_set_error(w.ctx, ZQ_EILSEQ);
    *code = 0;
    return 0;
}

} // namespace

uint16_t zq_coll_walk_next(zq_coll_walker &w, zq_wchar *code)
{
    for (;;) {
        if (w.done) {
            *code = 0;
            return 0;
        }
        uint16_t index = 0;
        uint16_t weight = 0;
        zq_wchar unit_code = 0;
        if (w.exp != nullptr) {
            unit_code = w.exp->chars[w.exp_pos];
            w.exp_pos += w.step;
            if (!zq_coll_index(w.ctx, unit_code, &index))
                return walk_fail(w, code);
            weight = w.weights[index];
            // Expansions never expand further in real data; such a weight is skipped.
            if ((weight & 0x4000) != 0)
                weight = 1;
            if (w.exp_pos < 0 || w.exp_pos >= static_cast<int32_t>(w.exp->count)) {
                w.exp = nullptr;
                walk_past(w, w.unit_start, w.unit_len);
            }
        } else {
            int32_t start = w.cur;
            int32_t len = 1;
            if (w.map != nullptr && w.map[w.cur].elem >= 0) {
                const zq_coll_element &el = w.ctx->coll_elements[w.map[w.cur].elem];
                start = w.cur - w.map[w.cur].offset;
                len = static_cast<int32_t>(el.count);
                unit_code = 1;
                index = static_cast<uint16_t>(el.index & 0xFFFF);
                if (index > w.ctx->coll_max_index)
                    return walk_fail(w, code);
            } else {
                unit_code = w.s[w.cur];
                if (!zq_coll_index(w.ctx, unit_code, &index))
                    return walk_fail(w, code);
            }
            weight = w.weights[index];
            if ((weight & 0x4000) != 0) {
                const zq_coll_expansion &x = w.ctx->coll_expansions[weight & 0x3FFF];
                weight = 1;
                if (x.count > 0) {
                    w.exp = &x;
                    w.exp_pos = w.step > 0 ? 0 : static_cast<int32_t>(x.count) - 1;
                    w.unit_start = start;
                    w.unit_len = len;
                }
            }
            if (w.exp == nullptr)
                walk_past(w, start, len);
        }
        if (weight != 1) {
            *code = unit_code;
            return weight;
        }
    }
}

int zq_coll_pass_compare(zq_locale *ctx, const zq_wchar *s1, int32_t n1, const zq_elem_mark *m1,
                         const zq_wchar *s2, int32_t n2, const zq_elem_mark *m2, int32_t pass)
{
    zq_coll_walker a;
    zq_coll_walker b;
    zq_coll_walk_start(a, ctx, s1, n1, m1, pass);
    zq_coll_walk_start(b, ctx, s2, n2, m2, pass);
    for (;;) {
        zq_wchar c1 = 0;
        zq_wchar c2 = 0;
        uint16_t w1 = zq_coll_walk_next(a, &c1);
        uint16_t w2 = zq_coll_walk_next(b, &c2);
        if (w1 == 0 && w2 == 0 && (a.done || b.done)) {
            if (c1 == 0 && c2 != 0)
                return -1;
            if (c1 != 0 && c2 == 0)
                return 1;
            return 0;
        }
        unsigned v1 = w1 & 0x3FFFu;
        unsigned v2 = w2 & 0x3FFFu;
        if (v1 != v2)
            return v1 < v2 ? -1 : 1;
        if ((w1 & 0x8000) != 0 && c1 != c2)
            return c1 < c2 ? -1 : 1;
    }
}

int32_t zq_coll_wcslen(const zq_wchar *s)
{
    int32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

int32_t zq_coll_mb_min(const zq_locale *ctx)
{
    int32_t m = zq_mbtree_minlen(ctx->ctype_map);
    return m < 1 ? 1 : m > ZQ_MB_MAX ? ZQ_MB_MAX : m;
}

int32_t zq_coll_mb_count(const zq_locale *ctx, const unsigned char *s, int32_t n)
{
    if (ctx->single_byte)
        return n;
    int32_t count = 0;
    int32_t pos = 0;
    while (pos < n) {
        int32_t err = 0;
        int32_t len = zq_char_at(ctx, s + pos, n - pos, nullptr, &err);
        if (len <= 0)
            return -1;
        pos += len;
        ++count;
    }
    return count;
}

int32_t zq_coll_to_mb(zq_locale *ctx, unsigned char *out, const zq_wchar *s, int32_t n)
{
    int32_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (ctx->single_byte) {
            if (s[i] > 0xFF) {
                zq_set_error(ctx, ZQ_EILSEQ);
                return -1;
            }
            out[bytes++] = static_cast<unsigned char>(s[i]);
            continue;
        }
        int32_t k = zq_full_wctomb(ctx, out + bytes, s[i]);
        if (k < 0)
            return -1;
        bytes += k;
    }
    return bytes;
}
