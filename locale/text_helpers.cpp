// The character steps under every string, class and case function: terminator size, one
// character's length and class value, and the explicit-length checks.
#include <cstring>

#include "lc_text.h"
#include "zq_chars.h"

namespace {

// Holds a table's length to 1..ZQ_MB_MAX. A min_len of 0 becomes 1; as 0 it would make
// zq_text_is_term return 0 even at a terminator.
int32_t thelp_clamp_len(int32_t n) { return n < 1 ? 1 : n > ZQ_MB_MAX ? ZQ_MB_MAX : n; }

} // namespace

int32_t zq_text_term_size(const zq_locale *ctx)
{
    if (ctx == nullptr || ctx->ctype_map == nullptr || ctx->single_byte)
        return 1;
    return thelp_clamp_len(ctx->ctype_map->min_len);
}

int32_t zq_text_max_len(const zq_locale *ctx)
{
    if (ctx == nullptr || ctx->ctype_map == nullptr || ctx->single_byte)
        return 1;
    return thelp_clamp_len(ctx->ctype_map->max_len);
}

int32_t zq_text_char(const zq_locale *ctx, const unsigned char *s, int32_t limit, zq_wchar *wc,
                     int32_t *err)
{
    // A negative limit fails here just as 0 does, whereas zq_text_class_at takes a negative limit
    // as no limit.
    if (zq_text_single(ctx)) {
        if (limit <= 0) {
            *err = ZQ_EINVAL;
            return -1;
        }
        if (wc != nullptr)
            *wc = s[0];
        return 1;
    }
    return zq_char_at(ctx, s, limit, wc, err);
}

// Gives the terminator's width, or 0 when s is not at one. With a min_len of 2, the bytes 00 41
// give 0 and 00 00 give 2. The scan stops at the first nonzero byte.
int32_t zq_text_is_term(const zq_locale *ctx, const unsigned char *s)
{
    int32_t m = zq_text_term_size(ctx);
    for (int32_t i = 0; i < m; ++i)
        if (s[i] != 0)
            return 0;
    return m;
}

int32_t zq_text_bytes_before_term(zq_locale *ctx, const unsigned char *s)
{
    if (zq_text_single(ctx))
        return static_cast<int32_t>(strlen(reinterpret_cast<const char *>(s)));
    int32_t bytes = 0;
    // A failed walk gives -1, so callers must test the result before using it as a length.
    if (zq_mbs_chars(ctx, s, &bytes) < 0)
        return -1;
    return bytes;
}

bool zq_text_class_at(const zq_locale *ctx, const unsigned char *s, int32_t limit,
                      uint16_t *mask, int32_t *len, int32_t *err)
{
    if (zq_text_single(ctx) && ctx->class_tab != nullptr) {
        if (limit == 0) {
            *err = ZQ_EINVAL;
            return false;
        }
        *mask = ctx->class_tab[s[0]];
        *len = 1;
        return true;
    }
    const zq_mbtree *t = ctx != nullptr ? ctx->ctype_map : nullptr;
    if (t == nullptr) {
        *err = ZQ_EILSEQ;
        return false;
    }
    // The lookup reports into a scratch context so that the caller decides what to store.
    zq_locale *none = nullptr;
    const unsigned char *v =
        limit < 0 ? zq_mbtree_value(s, t, len, none) : zq_mbtree_nvalue(s, t, limit, len, none);
    // The failed lookup leaves no error code behind, so the character is decoded again just to get
    // one. A character that decodes well but has no entry in the tree ends as ZQ_EILSEQ.
    if (v == nullptr) {
        int32_t wc_err = 0;
        zq_wchar ignored = 0;
        zq_char_at(ctx, s, limit < 0 ? ZQ_MB_MAX : limit, &ignored, &wc_err);
        *err = wc_err != 0 ? wc_err : ZQ_EILSEQ;
        return false;
    }
    *mask = zq_value16(v);
    return true;
}

bool zq_text_class_of(const zq_locale *ctx, zq_wchar wc, uint16_t *mask)
{
    if (zq_text_single(ctx) && ctx->class_tab != nullptr) {
        // Keeps the index within the values of one byte; a larger wc has no class, and *mask is
        // left unset.
        if (wc > 0xFF)
            return false;
        *mask = ctx->class_tab[wc];
        return true;
    }
    const zq_mbtree *t = ctx != nullptr ? ctx->ctype_map : nullptr;
    const unsigned char *v = zq_mbtree_wvalue(nullptr, wc, t);
    if (v == nullptr)
        return false;
    *mask = zq_value16(v);
    return true;
}

uint16_t zq_text_full_width_mask(const zq_locale *ctx)
{
    if (ctx == nullptr || ctx->class_names == nullptr)
        return 0;
    // Class number 0 gives 2048 (bit 11) and number 4 gives 32768 (bit 15), the last that fits;
    // from 5 on the cast to 16 bits leaves 0, the same answer as for a missing name.
    for (int32_t i = 0; i < ctx->class_count; ++i)
        if (ctx->class_names[i].name != nullptr &&
            strcmp(ctx->class_names[i].name, "full_width") == 0)
            return static_cast<uint16_t>(2048u << ctx->class_names[i].number);
    return 0;
}

int32_t zq_text_check_len(zq_locale *ctx, int32_t len)
{
    return len < -1 ? zq_fail(ctx, ZQ_EBADARG) : 0;
}

int32_t zq_text_check_lens(zq_locale *ctx, int32_t a, int32_t b)
{
    // The mismatch is tested first: -1 with -5 gives ZQ_ELENGTHS, -2 with 5 gives ZQ_EBADARG, and
    // -1 with -1 passes.
    if ((a == -1) != (b == -1))
        return zq_fail(ctx, ZQ_ELENGTHS);
    if (a < -1 || b < -1)
        return zq_fail(ctx, ZQ_EBADARG);
    return 0;
}

int32_t zq_text_check_chars(zq_locale *ctx, const unsigned char *s, int32_t len)
{
    if (zq_text_single(ctx))
        return 0;
    // Each step may use only the bytes left, so a character cannot borrow bytes from beyond len. A
    // len of 0 or -1 reads nothing and passes.
    for (int32_t pos = 0; pos < len;) {
        int32_t err = 0;
        int32_t n = zq_char_at(ctx, s + pos, len - pos, nullptr, &err);
        if (n < 0)
            return zq_fail(ctx, err);
        pos += n;
    }
    return 0;
}

int32_t zq_text_wide_to_mb(zq_locale *ctx, unsigned char *out, zq_wchar wc)
{
    if (zq_text_single(ctx)) {
        // Without this test the cast below would drop the high bits, turning 0x141 into 0x41.
        if (wc > 0xFF)
            return zq_fail(ctx, ZQ_EILSEQ);
        out[0] = static_cast<unsigned char>(wc);
        return 1;
    }
    return zq_full_wctomb(ctx, out, wc);
}
