// Characters and strings as the number and money engines see them: class tests, display
// widths, widening and narrowing of whole strings, stepping over multibyte characters, the
// grouping of digits, and the two exported conversion aids of the formatters.
#include <cstring>

#include "lc_chars.h"
#include "lc_numtext.h"
#include "lc_trie.h"
#include "zq_chars.h"
#include "zq_numfmt.h"
#include "zq_text.h"

namespace {

// The mask of the locale-defined class "full_width", 0 when the locale has none.
uint16_t ntchars_full_width_mask(const zq_locale *ctx)
{
    for (int32_t i = 0; i < ctx->class_count && ctx->class_names != nullptr; ++i) {
        const zq_class_name &c = ctx->class_names[i];
        if (c.name != nullptr && std::strcmp(c.name, "full_width") == 0 && c.number >= 0 &&
            c.number <= 4)
            return static_cast<uint16_t>(2048u << c.number);
    }
    return 0;
}

} // namespace

bool zq_nt_isclass(zq_locale *ctx, zq_wchar wc, uint16_t mask)
{
    if (ctx == nullptr || wc == 0)
        return false;
    if (ctx->single_byte && ctx->class_tab != nullptr) {
        if (wc > 255) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return false;
        }
        return (ctx->class_tab[wc] & mask) != 0;
    }
    const unsigned char *v = zq_mbtree_wvalue(ctx, wc, ctx->ctype_map);
    return v != nullptr && (zq_value16(v) & mask) != 0;
}

int32_t zq_nt_width(zq_locale *ctx, zq_wchar wc)
{
    if (wc == 0)
        return 0;
    if (ctx == nullptr)
        return 1;
    uint16_t fw = ntchars_full_width_mask(ctx);
    if (fw == 0)
        return 1;
    uint16_t cls = 0;
    if (ctx->single_byte && ctx->class_tab != nullptr) {
        if (wc > 255)
            return 1;
        cls = ctx->class_tab[wc];
    } else {
        // Looked up without a context: a width never stores an error.
        const unsigned char *v = zq_mbtree_wvalue(nullptr, wc, ctx->ctype_map);
        cls = v != nullptr ? zq_value16(v) : 0;
    }
    return (cls & fw) != 0 ? 2 : 1;
}

int64_t zq_nt_text_width(zq_locale *ctx, const zq_wchar *s, size_t n)
{
    int64_t w = 0;
    for (size_t i = 0; i < n; ++i)
        w += zq_nt_width(ctx, s[i]);
    return w;
}

size_t zq_nt_wlen(const zq_wchar *s)
{
    size_t n = 0;
    if (s != nullptr)
        while (s[n] != 0)
            ++n;
    return n;
}

size_t zq_nt_starts(const zq_wchar *s, const zq_wchar *word)
{
    if (word == nullptr || word[0] == 0)
        return 0;
    size_t i = 0;
    for (; word[i] != 0; ++i)
        if (s[i] != word[i])
            return 0;
    return i;
}

int32_t zq_nt_term_size(const zq_locale *ctx)
{
    if (ctx == nullptr || ctx->ctype_map == nullptr || ctx->ctype_map->min_len < 1)
        return 1;
    return ctx->ctype_map->min_len > ZQ_MB_MAX ? ZQ_MB_MAX : ctx->ctype_map->min_len;
}

namespace {

// The widening of zq_nt_widen in one walk of the class trie, for code sets whose
// terminator is the one byte 0: it checks and stores each character together, where the
// general route counts and checks the whole string first and converts it after.  Room for
// every byte is taken first; without it the general route runs, whose errors come in its
// order (an invalid character before memory).
int32_t ntchars_widen_walk(zq_locale *ctx, const zq_mbtree *t, const char *text,
                           zq_nt_wtext &out)
{
    size_t bytes = std::strlen(text);
    if (!out.resize(bytes + 1))
        return zq_nt_widen_general(ctx, text, out);
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *root_state = t->root->state;
    zq_wchar *w = out.data();
    size_t k = 0;
    for (;;) {
        zq_wchar v = *s;
        if (root_state[v] == ZQ_ST_CHAR) {
            if (v == 0)
                break;
            w[k++] = v;
            ++s;
            continue;
        }
        int32_t len = zq_mbtree_char(t, s, -1, &v);
        if (len == 0) {
            out.clear();
            zq_set_error(ctx, ZQ_EILSEQ);
            return ZQ_EILSEQ;
        }
        // A character of several bytes is never the terminator (0 is a character of its own);
        // one that reads on past the string's 0 byte leaves the room taken.
        if (k == bytes)
            return zq_nt_widen_general(ctx, text, out);
        w[k++] = v;
        s += len;
    }
    w[k] = 0;
    out.shrink(k);
    return 0;
}

} // namespace

const unsigned char *zq_nt_byte_states(const zq_locale *ctx)
{
    // Both converters a context can choose give each character its trie value.
    if (ctx->to_wcs_fn != nullptr && ctx->to_wcs_fn != _zq_im_mbstowcs &&
        ctx->to_wcs_fn != _zq_is_mbstowcs)
        return nullptr;
    const zq_mbtree *t = ctx->ctype_map;
    if (t == nullptr || t->root == nullptr || t->root->state == nullptr ||
        t->root->state[0] != ZQ_ST_CHAR)
        return nullptr;
    return t->root->state;
}

int32_t zq_nt_widen(zq_locale *ctx, const char *s, zq_nt_wtext &out)
{
    out.clear();
    if (zq_nt_byte_states(ctx) != nullptr)
        return ntchars_widen_walk(ctx, ctx->ctype_map, s, out);
    return zq_nt_widen_general(ctx, s, out);
}

int32_t zq_nt_widen_general(zq_locale *ctx, const char *s, zq_nt_wtext &out)
{
    out.clear();
    const auto *bytes = reinterpret_cast<const unsigned char *>(s);
    int32_t count = zq_mbs_chars(ctx, bytes, nullptr);
    zq_to_wcs_fn convert = ctx->to_wcs_fn != nullptr ? ctx->to_wcs_fn : _zq_im_mbstowcs;
    if (count < 0 || (out.resize(static_cast<size_t>(count) + 1) &&
                      convert(ctx, out.data(), bytes, count + 1) < 0)) {
        zq_set_error(ctx, ZQ_EILSEQ);
        return ZQ_EILSEQ;
    }
    if (out.size() != static_cast<size_t>(count) + 1) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return ZQ_ENOMEM;
    }
    out[static_cast<size_t>(count)] = 0;
    out.shrink(static_cast<size_t>(count));
    return 0;
}

const char *zq_nt_mb_advance(zq_locale *ctx, const char *s, size_t n)
{
    if (ctx->single_byte)
        return s + n;
    const auto *p = reinterpret_cast<const unsigned char *>(s);
    const zq_mbtree *t = ctx->ctype_map;
    const unsigned char *root_state =
        t != nullptr && t->root != nullptr ? t->root->state : nullptr;
    for (size_t i = 0; i < n && p != nullptr; ++i) {
        // A one-byte character is settled by the root alone.
        if (root_state != nullptr && root_state[*p] == ZQ_ST_CHAR && *p != 0)
            ++p;
        else
            p = zq_full_mbsnext(ctx, p);
    }
    return reinterpret_cast<const char *>(p);
}

int32_t zq_nt_wctomb(zq_locale *ctx, zq_wchar wc, unsigned char out[4])
{
    if (ctx->single_byte) {
        if (wc > 255) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return -1;
        }
        out[0] = static_cast<unsigned char>(wc);
        return 1;
    }
    return zq_full_wctomb(ctx, out, wc);
}

// ---- Grouping ---------------------------------------------------------------------------

namespace {

int32_t ntchars_group_size(const zq_grouping &g, size_t index)
{
    int32_t count = g.count > 15 ? 15 : g.count;
    if (count <= 0)
        return 0;
    return g.sizes[index < static_cast<size_t>(count) ? index : static_cast<size_t>(count) - 1];
}

} // namespace

bool zq_nt_ungroup(const zq_wchar *s, size_t n, const zq_wchar *sep, const zq_grouping &g,
                   zq_nt_text &digits, zq_nt_buf<size_t> &ends, bool *nomem)
{
    *nomem = false;
    digits.clear();
    ends.clear();
    if (!digits.reserve(n) || !ends.reserve(n)) {
        *nomem = true;
        return false;
    }
    size_t sep_len = zq_nt_wlen(sep);
    size_t group = 0;
    int32_t size = ntchars_group_size(g, 0);
    size_t in_group = 0;
    size_t i = n;
    while (i > 0) {
        if (size > 0 && in_group == static_cast<size_t>(size)) {
            // Something is left of a complete group: the separator must end here, and
            // something must stand left of the separator too.
            if (sep_len >= i || std::memcmp(s + i - sep_len, sep, sep_len * sizeof(zq_wchar)) != 0)
                return false;
            i -= sep_len;
            in_group = 0;
            size = ntchars_group_size(g, ++group);
            continue;
        }
        --i;
        zq_wchar c = s[i];
        digits.push(c <= 255 ? static_cast<char>(c) : '\x01');
        ends.push(i + 1);
        ++in_group;
    }
    // Collected right to left: put both in reading order.
    for (size_t a = 0, b = digits.size(); a + 1 < b; ++a, --b) {
        char t = digits[a];
        digits[a] = digits[b - 1];
        digits[b - 1] = t;
        size_t e = ends[a];
        ends[a] = ends[b - 1];
        ends[b - 1] = e;
    }
    return true;
}

size_t zq_nt_group_count(size_t n, const zq_grouping &g)
{
    size_t seps = 0;
    size_t left = n;
    for (size_t group = 0;; ++group) {
        int32_t size = ntchars_group_size(g, group);
        if (size <= 0 || left <= static_cast<size_t>(size))
            return seps;
        left -= static_cast<size_t>(size);
        ++seps;
    }
}

bool zq_nt_group_digits(const zq_wchar *digits, size_t n, const zq_wchar *sep,
                        const zq_grouping &g, zq_nt_wtext &out)
{
    size_t seps = zq_nt_group_count(n, g);
    size_t sep_len = zq_nt_wlen(sep);
    if (seps == 0 || sep_len == 0)
        return out.append(digits, n);
    // The leftmost group holds what the sizes from the right leave over.
    size_t used = 0;
    zq_nt_buf<size_t> sizes;
    for (size_t group = 0; group < seps; ++group) {
        auto size = static_cast<size_t>(ntchars_group_size(g, group));
        if (!sizes.push(size))
            return false;
        used += size;
    }
    size_t pos = n - used;
    if (!out.append(digits, pos))
        return false;
    for (size_t k = seps; k > 0; --k) {
        if (!out.append(sep, sep_len) || !out.append(digits + pos, sizes[k - 1]))
            return false;
        pos += sizes[k - 1];
    }
    return true;
}

// ---- Exported conversion aids -----------------------------------------------------------

extern "C" {

VLM_API int32_t _zq_get_mbstring(zq_locale *ctx, char *out, const zq_wchar *wide,
                                 int32_t size)
{
    if (ctx == nullptr || out == nullptr || wide == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    int32_t term = zq_nt_term_size(ctx);
    int64_t written = 0;
    // A value below 256 whose byte is a character of its own at the trie's root is that
    // byte, as the trie's own conversion gives it.
    const bool single = ctx->single_byte != 0;
    const unsigned char *states = single ? nullptr : zq_nt_byte_states(ctx);
    if (states != nullptr && ctx->ctype_map->min_len > 1)
        states = nullptr;
    const auto own_byte = [single, states](zq_wchar wc) {
        return wc <= 255 && (single || (states != nullptr && states[wc] == ZQ_ST_CHAR));
    };
    // The most bytes that may be written before the terminator.
    const int64_t limit = static_cast<int64_t>(size) - term;
    for (size_t i = 0; wide[i] != 0; ++i) {
        zq_wchar wc = wide[i];
        if (own_byte(wc)) {
            if (written >= limit) {
                zq_set_error(ctx, ZQ_E2BIG);
                return -1;
            }
            out[written++] = static_cast<char>(wc);
            continue;
        }
        unsigned char b[ZQ_MB_MAX];
        int32_t n = zq_nt_wctomb(ctx, wide[i], b);
        if (n < 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return -1;
        }
        if (written + n + term > size) {
            zq_set_error(ctx, ZQ_E2BIG);
            return -1;
        }
        std::memcpy(out + written, b, static_cast<size_t>(n));
        written += n;
    }
    if (written + term > size) {
        zq_set_error(ctx, ZQ_E2BIG);
        return -1;
    }
    std::memset(out + written, 0, static_cast<size_t>(term));
    return static_cast<int32_t>(written);
}

VLM_API int32_t _zq_compare_wc_to_mb(zq_locale *ctx, const zq_wchar *wide, const char *mb)
{
    if (ctx == nullptr || wide == nullptr || mb == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(mb);
    int32_t count = 0;
    for (;;) {
        zq_wchar wc = 0;
        int32_t len = 1;
        if (ctx->single_byte) {
            wc = *p;
        } else {
            int32_t err = 0;
            len = zq_char_at(ctx, p, ZQ_MB_MAX, &wc, &err);
            if (len < 0) {
                zq_set_error(ctx, ZQ_EILSEQ);
                return -1;
            }
        }
        if (wc == 0)
            return count;
        if (wide[count] != wc)
            return -1;
        ++count;
        p += len;
    }
}

} // extern "C"
