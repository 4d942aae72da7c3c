// Collation order of wide strings and of multibyte strings of any code set, and the
// direction of a pass.
#include "coll_walk.h"
#include "lc_chars.h"
#include "zq_collate.h"

namespace {

// Lengths: -1 becomes the string's length; mixed conventions give 56, lengths below -1
// give 9.  False with the error stored.
bool wide_lengths(zq_locale *ctx, const zq_wchar *s1, int32_t &n1, const zq_wchar *s2,
                  int32_t &n2)
{
    if ((n1 == -1) != (n2 == -1)) {
        zq_coll_error(ctx, ZQ_ELENGTHS);
        return false;
    }
    if (n1 < -1 || n2 < -1) {
        zq_coll_error(ctx, ZQ_EBADARG);
        return false;
    }
    // The first test leaves both lengths at -1 or neither, so n1 alone tells whether the strings
    // are terminated.
    if (n1 == -1) {
        n1 = zq_coll_wcslen(s1);
        n2 = zq_coll_wcslen(s2);
    }
    return true;
}

// Thai locales compare the multibyte forms.
int thai_wide_compare(zq_locale *ctx, const zq_wchar *s1, int32_t n1, const zq_wchar *s2,
                      int32_t n2)
{
    zq_coll_scratch<unsigned char, 512> b1;
    zq_coll_scratch<unsigned char, 512> b2;
    // Room for ZQ_MB_MAX bytes per character and one byte over. The lengths must have gone through
    // wide_lengths first, because a -1 cast to size_t would ask for a huge buffer.
    if (!b1.reserve(static_cast<size_t>(n1) * ZQ_MB_MAX + 1) ||
        !b2.reserve(static_cast<size_t>(n2) * ZQ_MB_MAX + 1)) {
        zq_coll_error(ctx, ZQ_ENOMEM);
        return 0;
    }
    int32_t k1 = zq_coll_to_mb(ctx, b1.data(), s1, n1);
    // A failed first conversion skips the second, and either failure returns 0, the same value
    // that a tie gives.
    int32_t k2 = k1 < 0 ? -1 : zq_coll_to_mb(ctx, b2.data(), s2, n2);
    if (k1 < 0 || k2 < 0)
        return 0;
    return _vlm_zq_thaismoncoll(ctx, b1.data(), k1, b2.data(), k2);
}

} // namespace

// Out of line: its scratch would make every caller's frame large.
[[gnu::noinline]] int zq_coll_mb_general(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                         const unsigned char *s2, int32_t n2)
{
    // One walk per string counts and widens it.
    zq_coll_scratch<zq_wchar, 256> w1;
    zq_coll_scratch<zq_wchar, 256> w2;
    int32_t k1 = 0;
    int32_t k2 = 0;
    if (!zq_coll_widen(ctx, s1, n1, w1, k1) || !zq_coll_widen(ctx, s2, n2, w2, k2))
        return 0;
    if (ctx->code_order)
        return _vlm_zq_wcfscmp(w1.data(), k1, w2.data(), k2);
    return _vlm_zq_full_wcscoll(ctx, w1.data(), k1, w2.data(), k2);
}

extern "C" {

// A failure and a tie both return 0, so a caller can tell them apart only by the stored error.
VLM_API int _vlm_zq_full_wcscoll(zq_locale *ctx, const zq_wchar *s1, int32_t n1,
                                 const zq_wchar *s2, int32_t n2)
{
    if (ctx == nullptr || s1 == nullptr || s2 == nullptr) {
        zq_coll_error(ctx, ZQ_ENULL);
        return 0;
    }
    if (!wide_lengths(ctx, s1, n1, s2, n2))
        return 0;
    if (ctx->coll_kind == 2)
        return thai_wide_compare(ctx, s1, n1, s2, n2);
    zq_elem_map map1;
    zq_elem_map map2;
    const zq_elem_mark *m1 = nullptr;
    const zq_elem_mark *m2 = nullptr;
    // Without elements no map is built and both mark pointers stay null for every pass.
    if (ctx->coll_elem_count > 0) {
        if (!zq_coll_elem_map(ctx, s1, n1, map1) || !zq_coll_elem_map(ctx, s2, n2, map2)) {
            zq_coll_error(ctx, ZQ_ENOMEM);
            return 0;
        }
        m1 = map1.data();
        m2 = map2.data();
    }
    // A later pass runs only when the earlier ones tie: if pass 0 gives 0 and pass 1 gives -1, the
    // result is -1 and pass 2 is not run.
    for (int32_t p = 0; p < ctx->coll_passes; ++p)
        if (int r = zq_coll_pass_compare(ctx, s1, n1, m1, s2, n2, m2, p); r != 0)
            return r;
    return 0;
}

VLM_API int zq_full_wcscoll(zq_locale *ctx, const zq_wchar *s1, const zq_wchar *s2)
{
    return _vlm_zq_full_wcscoll(ctx, s1, -1, s2, -1);
}

VLM_API int _vlm_zq_im_mbfscoll(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                const unsigned char *s2, int32_t n2)
{
    if (ctx == nullptr || s1 == nullptr || s2 == nullptr) {
        zq_coll_error(ctx, ZQ_ENULL);
        return 0;
    }
    // After these two checks the lengths are either both -1 or both at least 0, and that sign
    // picks the terminated or the bounded form of the first pass.
    if ((n1 == -1) != (n2 == -1)) {
        zq_coll_error(ctx, ZQ_ELENGTHS);
        return 0;
    }
    if (n1 < -1 || n2 < -1) {
        zq_coll_error(ctx, ZQ_EILSEQ);
        return 0;
    }
    // The applies test must come first: it establishes the tries and weights that the first pass
    // then reads without checking. When the first pass returns false, r is dropped and the general
    // path compares both strings from the start.
    if (int r = 0; zq_coll_first_pass_applies(ctx) && zq_coll_first_pass(ctx, s1, n1, s2, n2, &r))
        return r;
    return zq_coll_mb_general(ctx, s1, n1, s2, n2);
}

VLM_API int _zq_im_mbscoll(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2)
{
    return _vlm_zq_im_mbfscoll(ctx, s1, -1, s2, -1);
}

VLM_API int32_t zq_getpassdirection(zq_locale *ctx, int32_t pass)
{
    if (ctx == nullptr)
        return -1;
    if (ctx->coll_kind == 2) {
        zq_set_error(ctx, ZQ_EMONCONV);
        return -1;
    }
    // Passes count from 1 here and from 0 in the flag table: pass 1 reads coll_pass_flags[0], and
    // with two passes both 0 and 3 are refused.
    if (pass < 1 || pass > ctx->coll_passes) {
        zq_set_error(ctx, ZQ_ECOUNT);
        return -1;
    }
    int32_t flag = ctx->coll_pass_flags[pass - 1];
    // Only a flag of exactly 1 or 2 is handed back; a value such as 3 gives -1 with an error.
    if (flag != 1 && flag != 2) {
        zq_set_error(ctx, ZQ_EMIXEDCS);
        return -1;
    }
    return flag;
}

} // extern "C"
