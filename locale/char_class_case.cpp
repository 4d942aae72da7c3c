// Character classes and case: class names to masks, class tests of wide and multibyte
// characters, and the case mappings of characters and strings.
#include <cmath>
#include <cstring>

#include "lc_text.h"
#include "zq_chars.h"
#include "zq_text.h"

namespace {

// A name that zq_ctype resolves without a locale. The mask may join several class bits, as alnum
// does, so testing against it succeeds when one of them is set.
struct ccase_fixed_class {
    const char *name;
    int32_t mask;
};
constexpr ccase_fixed_class ccase_fixed_classes[] = {
    {"upper", ZQ_CLASS_UPPER}, {"lower", ZQ_CLASS_LOWER},
    {"alpha", ZQ_CLASS_ALPHA}, {"digit", ZQ_CLASS_DIGIT},
    {"space", ZQ_CLASS_SPACE}, {"cntrl", ZQ_CLASS_CNTRL},
    {"punct", ZQ_CLASS_PUNCT}, {"graph", ZQ_CLASS_GRAPH},
    {"print", ZQ_CLASS_PRINT}, {"xdigit", ZQ_CLASS_XDIGIT},
    {"blank", ZQ_CLASS_BLANK}, {"alnum", ZQ_CLASS_ALPHA | ZQ_CLASS_DIGIT},
};

// The case pair of a case-trie value, or null for "no mapping".
const zq_case_pair *ccase_case_pair_of(const zq_locale *ctx, const unsigned char *value)
{
    // Index 0 in the trie value stands for no mapping, so entry 0 of case_pairs is never handed
    // out. The null result turns into 0 in ccase_mapped_of, which the callers read as "keep the
    // character".
    uint16_t i = zq_value16(value);
    if (value == nullptr || i == 0 || ctx->case_pairs == nullptr)
        return nullptr;
    return &ctx->case_pairs[i];
}

zq_wchar ccase_mapped_of(const zq_case_pair *p, bool upper)
{
    return p == nullptr ? 0 : upper ? p->upper : p->lower;
}

zq_wchar ccase_case_wide(zq_locale *ctx, zq_wchar wc, bool upper)
{
    if (ctx == nullptr)
        return wc;
    const unsigned char *table = upper ? ctx->upper_tab : ctx->lower_tab;
    if (zq_text_single(ctx) && table != nullptr) {
        // The table is indexed by a one-byte value, so a wider wc is turned away first. It comes
        // back unchanged, and only the error number tells this from a character without a mapping.
        if (wc > 0xFF) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return wc;
        }
        return table[wc];
    }
    const unsigned char *v = zq_mbtree_wvalue(ctx, wc, ctx->case_map);
    zq_wchar m = ccase_mapped_of(ccase_case_pair_of(ctx, v), upper);
    return m != 0 ? m : wc;
}

// One character's case mapping into out; limit < 0: no byte limit.  The encoded result of
// the character functions, or 0 when a limited lookup fails.
int32_t ccase_case_char(zq_locale *ctx, unsigned char *out, const unsigned char *in,
                        int32_t limit, bool upper)
{
    if (out == nullptr || in == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    if (ctx == nullptr)
        return 0;
    const unsigned char *table = upper ? ctx->upper_tab : ctx->lower_tab;
    if (zq_text_single(ctx) && table != nullptr) {
        if (limit == 0 || limit < -1) {
            zq_set_error(ctx, ZQ_EINVAL);
            return 0;
        }
        out[0] = table[in[0]];
        // The result packs two counts: bytes consumed from bit 8 up, bytes written in the low
        // byte. Here both are 1, giving 0x101; a two-byte character mapped to a one-byte one gives
        // 0x201.
        return (1 << 8) | 1;
    }
    int32_t len = 0;
    const unsigned char *v = limit < 0 ? zq_mbtree_value(in, ctx->case_map, &len, ctx)
                                       : zq_mbtree_nvalue(in, ctx->case_map, limit, &len, ctx);
    // Only the limited form gives up here. Without a limit, a failed lookup goes on with a null v,
    // finds no pair and ends in the plain copy below, using the length left in len.
    if (v == nullptr && limit >= 0)
        return 0;
    if (zq_wchar m = ccase_mapped_of(ccase_case_pair_of(ctx, v), upper); m != 0) {
        int32_t w = zq_full_wctomb(ctx, out, m);
        if (w > 0)
            return (len << 8) | (w & 0xFF);
        // A mapping to a value outside the code set leaves the character as it is.
    }
    // Keeps the copy within ZQ_MB_MAX bytes, and the clamped length is also what the result
    // reports for both counts.
    if (len > ZQ_MB_MAX)
        len = ZQ_MB_MAX;
    memmove(out, in, static_cast<size_t>(len));
    return (len << 8) | len;
}

// Returns the bytes written, without the terminator. Unlike ccase_case_char, it stops with an
// error at a character missing from the case trie and at a mapping that cannot be encoded; out
// then holds a converted part with no terminator.
int32_t ccase_case_mbs(zq_locale *ctx, unsigned char *out, const unsigned char *in, bool upper)
{
    if (out == nullptr || in == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    const unsigned char *table =
        ctx != nullptr ? (upper ? ctx->upper_tab : ctx->lower_tab) : nullptr;
    if (zq_text_single(ctx) && table != nullptr) {
        int32_t n = 0;
        for (; in[n] != 0; ++n)
            out[n] = table[in[n]];
        out[n] = 0;
        return n;
    }
    if (ctx == nullptr)
        return -1;
    // The two positions advance separately because a mapping may change the length. If a one-byte
    // character maps to two bytes, written is 2 while pos is 1, so converting in place would
    // overwrite input not yet read.
    int32_t pos = 0;
    int32_t written = 0;
    while (zq_text_is_term(ctx, in + pos) == 0) {
        int32_t len = 0;
        const unsigned char *v = zq_mbtree_value(in + pos, ctx->case_map, &len, ctx);
        if (v == nullptr)
            return zq_fail(ctx, ZQ_EILSEQ);
        if (zq_wchar m = ccase_mapped_of(ccase_case_pair_of(ctx, v), upper); m != 0) {
            int32_t w = zq_full_wctomb(ctx, out + written, m);
            if (w < 0)
                return -1;
            written += w;
        } else {
            memmove(out + written, in + pos, static_cast<size_t>(len));
            written += len;
        }
        pos += len;
    }
    zq_mbsterm(ctx, out + written);
    return written;
}

// Success returns 0 rather than a length, since one wide character replaces one. A failure in the
// middle leaves out without its closing 0.
int32_t ccase_case_wcs(zq_locale *ctx, zq_wchar *out, const zq_wchar *in, bool upper)
{
    if (out == nullptr || in == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    if (ctx == nullptr)
        return -1;
    const unsigned char *table = upper ? ctx->upper_tab : ctx->lower_tab;
    const bool by_table = zq_text_single(ctx) && table != nullptr;
    size_t i = 0;
    for (; in[i] != 0; ++i) {
        zq_wchar wc = in[i];
        if (by_table) {
            if (wc > 0xFF)
                return zq_fail(ctx, ZQ_EILSEQ);
            out[i] = table[wc];
            continue;
        }
        const unsigned char *v = zq_mbtree_wvalue(ctx, wc, ctx->case_map);
        // Stricter than ccase_case_wide: a character absent from the trie ends the conversion,
        // while one that is present but has no pair is copied.
        if (v == nullptr)
            return -1;
        zq_wchar m = ccase_mapped_of(ccase_case_pair_of(ctx, v), upper);
        out[i] = m != 0 ? m : wc;
    }
    out[i] = 0;
    return 0;
}

} // namespace

extern "C" {

VLM_API int32_t zq_ctype(zq_locale *ctx, const char *name)
{
    if (name == nullptr)
        return 0;
    // Fixed names are compared first, so a locale class of the same name cannot override them, and
    // they resolve even with a null ctx.
    for (const ccase_fixed_class &c : ccase_fixed_classes)
        if (strcmp(c.name, name) == 0)
            return c.mask;
    if (ctx == nullptr || ctx->class_names == nullptr)
        return 0;
    for (int32_t i = 0; i < ctx->class_count; ++i) {
        const zq_class_name &c = ctx->class_names[i];
        // Locale classes take the bits from 0x0800 up: number 0 gives 0x0800, number 4 gives
        // 0x8000, and number 5 shifts out of the 16 bits and gives 0, the same as an unknown name.
        if (c.name != nullptr && strcmp(c.name, name) == 0)
            return static_cast<int32_t>((2048u << c.number) & 0xFFFFu);
    }
    return 0;
}

VLM_API int32_t _zq_im_iswctype(zq_locale *ctx, zq_wchar wc, int32_t mask)
{
    uint16_t m = 0;
    // A result of 0 means either "not in the class" or "no such character"; only the error number
    // separates the two.
    if (!zq_text_class_of(ctx, wc, &m)) {
        zq_set_error(ctx, ZQ_EILSEQ);
        return 0;
    }
    return m & mask;
}

VLM_API int32_t _zq_im_ismctype(zq_locale *ctx, const unsigned char *s, int32_t mask)
{
    if (s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    uint16_t m = 0;
    int32_t len = 0;
    int32_t err = 0;
    if (!zq_text_class_at(ctx, s, -1, &m, &len, &err)) {
        zq_set_error(ctx, err);
        return 0;
    }
    return m & mask;
}

VLM_API int32_t _vlm_zq_im_ismctype(zq_locale *ctx, const unsigned char *s, int32_t n,
                                    int32_t mask)
{
    if (s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    uint16_t m = 0;
    int32_t len = 0;
    int32_t err = 0;
    // n is tested first, so the lookup never sees a count of 0 or less. err is then still 0, which
    // is why the error is chosen by n again below.
    if (n <= 0 || !zq_text_class_at(ctx, s, n, &m, &len, &err)) {
        zq_set_error(ctx, n <= 0 ? ZQ_EINVAL : err);
        return 0;
    }
    return m & mask;
}

VLM_API zq_wchar _zq_im_towupper(zq_locale *ctx, zq_wchar wc)
{
    return ccase_case_wide(ctx, wc, true);
}

VLM_API zq_wchar _zq_im_towlower(zq_locale *ctx, zq_wchar wc)
{
    return ccase_case_wide(ctx, wc, false);
}

VLM_API int32_t _zq_im_tomupper(zq_locale *ctx, unsigned char *out, const unsigned char *in)
{
    return ccase_case_char(ctx, out, in, -1, true);
}

VLM_API int32_t _zq_im_tomlower(zq_locale *ctx, unsigned char *out, const unsigned char *in)
{
    return ccase_case_char(ctx, out, in, -1, false);
}

VLM_API int32_t _vlm_zq_im_tomupper(zq_locale *ctx, unsigned char *out, const unsigned char *in,
                                    int32_t n)
{
    // Refused here because ccase_case_char takes a negative limit as no limit, so a count of -1
    // would lift the bound instead of failing.
    if (n <= 0) {
        zq_set_error(ctx, ZQ_EINVAL);
        return 0;
    }
    return ccase_case_char(ctx, out, in, n, true);
}

VLM_API int32_t _vlm_zq_im_tomlower(zq_locale *ctx, unsigned char *out, const unsigned char *in,
                                    int32_t n)
{
    if (n <= 0) {
        zq_set_error(ctx, ZQ_EINVAL);
        return 0;
    }
    return ccase_case_char(ctx, out, in, n, false);
}

VLM_API int32_t zq_tombsupper(zq_locale *ctx, unsigned char *out, const unsigned char *in)
{
    return ccase_case_mbs(ctx, out, in, true);
}

VLM_API int32_t zq_tombslower(zq_locale *ctx, unsigned char *out, const unsigned char *in)
{
    return ccase_case_mbs(ctx, out, in, false);
}

VLM_API int32_t zq_towcsupper(zq_locale *ctx, zq_wchar *out, const zq_wchar *in)
{
    return ccase_case_wcs(ctx, out, in, true);
}

VLM_API int32_t zq_towcslower(zq_locale *ctx, zq_wchar *out, const zq_wchar *in)
{
    return ccase_case_wcs(ctx, out, in, false);
}

VLM_API int32_t zq_case_conv_outbuflen(zq_locale *ctx, int32_t n)
{
    if (n <= 0)
        return 0;
    // The expansion factor is rounded up to a whole number before it is applied: 1.5 becomes 2, so
    // 10 input bytes ask for 20.
    double factor = ctx != nullptr ? std::ceil(ctx->case_expansion) : 1.0;
    // The negated comparison also catches a NaN factor, which a plain "factor < 1.0" would let
    // through.
    if (!(factor >= 1.0))
        factor = 1.0;
    double size = factor * n;
    // Tested in double before the cast, since converting a value outside int32_t is undefined.
    // Factor 2 with n 1500000000 gives 3000000000, above 2147483647, and fails with ZQ_ERANGE.
    if (size > INT32_MAX)
        return zq_fail(ctx, ZQ_ERANGE);
    return static_cast<int32_t>(size);
}

} // extern "C"
