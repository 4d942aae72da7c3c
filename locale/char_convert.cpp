// Single characters between their multibyte and wide forms through the class trie of a
// locale, and the string converters a context chooses for its code set.
#include <cstring>

#include "lc_chars.h"
#include "lc_support.h"
#include "lc_trie.h"
#include "zq_chars.h"

namespace {

// The walk of one character through the class trie within limit bytes: its byte count and
// wide value, or -1 with *err 1 (invalid) or 7 (the bytes end inside the character).
int32_t walk_char(const zq_mbtree *t, const unsigned char *s, int32_t limit, zq_wchar *wc,
                  int32_t *err)
{
    if (t == nullptr || t->root == nullptr) {
        *err = ZQ_EILSEQ;
        return -1;
    }
    const zq_mbtree_node *n = t->root;
    zq_wchar v = 0;
    for (int32_t i = 0; i < ZQ_MB_MAX; ++i) {
        // Tested before s[i] is read, so the walk never touches a byte past the limit. A limit of
        // 0 ends here at once.
        if (i >= limit) {
            *err = ZQ_EINVAL;
            return -1;
        }
        unsigned char b = s[i];
        unsigned char st = n->state != nullptr ? n->state[b] : 0;
        // The first byte ends up highest: 0x81 as a prefix followed by 0x40 as the closing byte
        // gives 0x8140 and a return of 2.
        v = (v << 8) | b;
        if (st == ZQ_ST_CHAR) {
            *wc = v;
            return i + 1;
        }
        if (st != ZQ_ST_PREFIX)
            break;
        n = n->children[n->index[b]];
    }
    *err = ZQ_EILSEQ;
    return -1;
}

bool all_zero(const unsigned char *s, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        if (s[i] != 0)
            return false;
    return true;
}

// The bytes of wide value wc written to out by walking trie t: their count, or -1 with
// ZQ_EILSEQ set when t is missing or does not hold wc as a character.
int32_t wide_to_bytes(zq_locale *ctx, const zq_mbtree *t, unsigned char *out, zq_wchar wc)
{
    if (t == nullptr || out == nullptr)
        return zq_fail(ctx, ZQ_EILSEQ);
    int32_t k = zq_wide_bytes(wc, t->min_len);
    const zq_mbtree_node *n = t->root;
    for (int32_t i = 0; i < k; ++i) {
        // Bytes come out highest first, undoing the shifts of walk_char: 0x8140 with k 2 gives
        // 0x81, then 0x40. Each is stored before its state is judged, so a failure can leave part
        // of a character in out.
        auto b = static_cast<unsigned char>(wc >> (8 * (k - 1 - i)));
        unsigned char st = n->state != nullptr ? n->state[b] : 0;
        out[i] = b;
        // The last byte must complete a character and each earlier one must be a prefix, so a
        // value that is only a prefix, or that runs on past a complete character, fails.
        if (i == k - 1)
            return st == ZQ_ST_CHAR ? k : zq_fail(ctx, ZQ_EILSEQ);
        if (st != ZQ_ST_PREFIX)
            break;
        n = n->children[n->index[b]];
    }
    return zq_fail(ctx, ZQ_EILSEQ);
}

} // namespace

int32_t zq_char_at(const zq_locale *ctx, const unsigned char *s, int32_t limit, zq_wchar *wc,
                   int32_t *err)
{
    // walk_char stores through wc without a test, so callers that want only the length, such as
    // _vlm_zq_full_mblen, get a scratch target. err has no such substitute and must not be null.
    zq_wchar scratch = 0;
    return walk_char(ctx != nullptr ? ctx->ctype_map : nullptr, s, limit, wc ? wc : &scratch,
                     err);
}

// Counts up to the character whose wide value is 0, leaving it out of both the count and *bytes.
// No length bounds the scan, so s must be terminated, and the terminator must itself be a
// character of the class trie.
int32_t zq_mbs_chars(zq_locale *ctx, const unsigned char *s, int32_t *bytes)
{
    int32_t count = 0;
    int32_t pos = 0;
    for (;;) {
        zq_wchar wc = 0;
        int32_t err = 0;
        int32_t n = zq_char_at(ctx, s + pos, ZQ_MB_MAX, &wc, &err);
        if (n < 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return -1;
        }
        if (wc == 0) {
            if (bytes != nullptr)
                *bytes = pos;
            return count;
        }
        pos += n;
        ++count;
    }
}

extern "C" {

VLM_API int32_t _vlm_zq_full_mbtowc(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                    int32_t n)
{
    if (s == nullptr)
        return 0;
    // -1 measures the whole string first, so an invalid character anywhere in it fails the call,
    // although only the first one is converted. An empty string measures 0 bytes and is refused
    // just below.
    if (n == -1) {
        int32_t bytes = 0;
        if (zq_mbs_chars(ctx, s, &bytes) < 0)
            return -1;
        n = bytes;
    }
    if (n <= 0)
        return zq_fail(ctx, ZQ_EINVAL);
    zq_wchar wc = 0;
    int32_t err = 0;
    int32_t len = zq_char_at(ctx, s, n, &wc, &err);
    if (len < 0)
        return zq_fail(ctx, err);
    if (out != nullptr)
        *out = wc;
    return wc == 0 ? 0 : len;
}

VLM_API int32_t zq_full_mbtowc(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                               int32_t n)
{
    if (s == nullptr)
        return 0;
    // Keeps -1 from reaching _vlm_zq_full_mbtowc, where it would mean a terminated string.
    if (n <= 0)
        return zq_fail(ctx, ZQ_EINVAL);
    return _vlm_zq_full_mbtowc(ctx, out, s, n);
}

VLM_API int32_t zq_full_wctomb(zq_locale *ctx, unsigned char *out, zq_wchar wc)
{
    return wide_to_bytes(ctx, ctx != nullptr ? ctx->ctype_map : nullptr, out, wc);
}

VLM_API int32_t _vlm_zq_full_mblen(zq_locale *ctx, const unsigned char *s, int32_t n)
{
    if (s == nullptr)
        return 0;
    if (n <= 0)
        return zq_fail(ctx, ZQ_EINVAL);
    int32_t err = 0;
    int32_t len = zq_char_at(ctx, s, n, nullptr, &err);
    return len < 0 ? zq_fail(ctx, err) : len;
}

VLM_API int32_t zq_full_mblen(zq_locale *ctx, const unsigned char *s, int32_t n)
{
    int32_t len = _vlm_zq_full_mblen(ctx, s, n);
    // The length test comes first, so a null s, which yields 0, never reaches all_zero. A
    // character of nothing but zero bytes gives 0 here, where _vlm_zq_full_mblen gives its byte
    // count.
    return len > 0 && all_zero(s, len) ? 0 : len;
}

VLM_API int32_t zq_wclen(zq_locale *ctx, zq_wchar wc)
{
    // A single-byte locale answers 1 without checking that wc is a character; otherwise wc is
    // encoded into a scratch buffer just for its length.
    if (ctx != nullptr && ctx->single_byte)
        return 1;
    unsigned char scratch[ZQ_MB_MAX];
    return zq_full_wctomb(ctx, scratch, wc);
}

VLM_API int32_t _zq_is_mbstowcs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                int32_t count)
{
    if (out == nullptr || s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // count is the room in out. "ab" with count 5 stores both letters and a 0 and returns 2; with
    // count 2 it also returns 2 but stores no terminator.
    for (int32_t i = 0; i < count; ++i) {
        out[i] = s[i];
        if (s[i] == 0)
            return i;
    }
    return count < 0 ? 0 : count;
}

VLM_API int32_t _vlm_zq_is_mbfstowcfs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                      int32_t len, int32_t count)
{
    if (len == -1)
        return _zq_is_mbstowcs(ctx, out, s, count);
    if (out == nullptr || s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // With an explicit length, a zero byte is copied like any other and no terminator is added.
    int32_t n = count < len ? count : len;
    for (int32_t i = 0; i < n; ++i)
        out[i] = s[i];
    return n < 0 ? 0 : n;
}

VLM_API int32_t _zq_im_mbstowcs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                int32_t count)
{
    if (out == nullptr || s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    const zq_mbtree *t = ctx != nullptr ? ctx->ctype_map : nullptr;
    const zq_mbtree_node *root = t != nullptr ? t->root : nullptr;
    // Checked once so that the loop can index root->state without a test. A count of 0 or less
    // passes, since the loop then never touches root.
    if (count > 0 && (root == nullptr || root->state == nullptr))
        return zq_fail(ctx, ZQ_EILSEQ);
    // The innermost loop of all text handling: the walk of walk_char without its calls, and
    // one-byte characters settled by the root's state alone.
    for (int32_t i = 0; i < count; ++i) {
        unsigned char b = *s++;
        unsigned char st = root->state[b];
        zq_wchar wc = b;
        if (st != ZQ_ST_CHAR) {
            const zq_mbtree_node *n = root;
            int32_t len = 1;
            for (;;) {
                // Tested before the next byte is read: the walk goes on only after a prefix and
                // never past ZQ_MB_MAX bytes.
                if (st != ZQ_ST_PREFIX || len == ZQ_MB_MAX)
                    return zq_fail(ctx, ZQ_EILSEQ);
                n = n->children[n->index[b]];
                b = *s++;
                st = n->state != nullptr ? n->state[b] : 0;
                wc = (wc << 8) | b;
                ++len;
                if (st == ZQ_ST_CHAR)
                    break;
            }
        }
        out[i] = wc;
        if (wc == 0)
            return i;
    }
    return count < 0 ? 0 : count;
}

VLM_API int32_t _vlm_zq_im_mbfstowcfs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                      int32_t len, int32_t count)
{
    if (len == -1)
        return _zq_im_mbstowcs(ctx, out, s, count);
    if (out == nullptr || s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t pos = 0;
    int32_t stored = 0;
    while (pos < len && stored < count) {
        zq_wchar wc = 0;
        int32_t err = 0;
        // Only the remaining bytes are offered, so a character cut off at the end fails instead of
        // reading on. Success consumes at least one byte, so pos keeps advancing.
        int32_t n = zq_char_at(ctx, s + pos, len - pos, &wc, &err);
        if (n < 0)
            return zq_fail(ctx, ZQ_EILSEQ);
        out[stored++] = wc;
        pos += n;
    }
    return stored;
}

VLM_API int32_t _zq_sl_wctomb(zq_locale *ctx, unsigned char *out, zq_wchar code)
{
    // Walks the collation trie instead of the class trie, so the codes it accepts are those that
    // coll_map holds as characters.
    return wide_to_bytes(ctx, ctx != nullptr ? ctx->coll_map : nullptr, out, code);
}

} // extern "C"
