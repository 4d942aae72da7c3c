// Comparison by code value: wide strings by their codes, multibyte strings by their bytes,
// character by character.
#include "coll_walk.h"
#include "lc_chars.h"
#include "zq_chars.h"
#include "zq_collate.h"

namespace {

// The byte count of the character at s for the character-wise comparison: 0 at the
// terminator.  An invalid character counts as one byte (its error stays set) so that the
// comparison always moves on.
int32_t code_char_len(zq_locale *ctx, const unsigned char *s)
{
    if (ctx->single_byte)
        return s[0] == 0 ? 0 : 1;
    int32_t n = zq_full_mblen(ctx, s, ZQ_MB_MAX);
    return n < 0 ? 1 : n;
}

// The end of n characters of s, not past its terminator; null with 1 at an invalid one.
const unsigned char *span_end(zq_locale *ctx, const unsigned char *s, int32_t n)
{
    int32_t m = zq_coll_mb_min(ctx);
    for (int32_t i = 0; i < n; ++i) {
        if (ctx->single_byte) {
            // Stopping here keeps a large n from running past the end of a short string.
            if (*s == 0)
                break;
            ++s;
            continue;
        }
        int32_t err = 0;
        zq_wchar wc = 0;
        int32_t len = zq_char_at(ctx, s, ZQ_MB_MAX, &wc, &err);
        if (len < 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return nullptr;
        }
        // A zero code ends the string when it has the terminator's width, the minimum character
        // length; a longer sequence that decodes to 0 is stepped over as a character.
        if (wc == 0 && len == m)
            break;
        s += len;
    }
    return s;
}

} // namespace

extern "C" {

VLM_API int zq_wcscmp(const zq_wchar *s1, const zq_wchar *s2)
{
    // A null string orders before any other, and two nulls are equal.
    if (s1 == nullptr || s2 == nullptr)
        return s1 == s2 ? 0 : s1 == nullptr ? -1 : 1;
    for (;; ++s1, ++s2) {
        if (*s1 != *s2)
            return *s1 < *s2 ? -1 : 1;
        if (*s1 == 0)
            return 0;
    }
}

VLM_API int _vlm_zq_wcfscmp(const zq_wchar *s1, int32_t n1, const zq_wchar *s2, int32_t n2)
{
    int32_t n = n1 < n2 ? n1 : n2;
    if (n > 0 && (s1 == nullptr || s2 == nullptr))
        return 0;
    // Zero codes do not end the comparison here; the lengths alone bound it.
    for (int32_t i = 0; i < n; ++i)
        if (s1[i] != s2[i])
            return s1[i] < s2[i] ? -1 : 1;
    // With an equal common part the result is the length difference, so 5 against 3 gives 2. It is
    // taken in 64 bits and clamped because two int32_t values can differ by more than an int32_t
    // holds.
    int64_t d = int64_t{n1} - n2;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int>(d);
}

VLM_API int zq_wcsncmp(const zq_wchar *s1, const zq_wchar *s2, int32_t n)
{
    if (n <= 0 || s1 == nullptr || s2 == nullptr)
        return 0;
    for (int32_t i = 0; i < n; ++i) {
        // Returns the distance between the codes, not just a sign: 0x41 against 0x43 gives -2.
        if (s1[i] != s2[i])
            return static_cast<int32_t>(s1[i] - s2[i]);
        // The codes are equal at this point, so testing one string finds the end of both.
        if (s1[i] == 0)
            return 0;
    }
    return 0;
}

VLM_API int zq_full_mbscmp(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2)
{
    if (ctx == nullptr)
        return 0;
    if (s1 == nullptr || s2 == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    for (;;) {
        int32_t k1 = code_char_len(ctx, s1);
        int32_t k2 = code_char_len(ctx, s2);
        // Length decides before the bytes do: a two-byte character starting with 0x81 is greater
        // than the single byte 0xFF. The terminator has length 0, so a string that is a prefix of
        // the other orders first.
        if (k1 != k2)
            return k1 > k2 ? 1 : -1;
        if (k1 == 0)
            return 0;
        for (int32_t i = 0; i < k1; ++i)
            if (s1[i] != s2[i])
                return s1[i] < s2[i] ? -1 : 1;
        s1 += k1;
        s2 += k2;
    }
}

VLM_API int zq_full_mbsncmp(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2,
                            int32_t n)
{
    if (ctx == nullptr)
        return 0;
    if (s1 == nullptr || s2 == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    // n counts characters, so each string is first measured into a byte span. From there the bytes
    // are compared without regard to character boundaries, unlike in zq_full_mbscmp. An n of 0 or
    // less makes both spans empty and the result 0.
    const unsigned char *e1 = span_end(ctx, s1, n);
    const unsigned char *e2 = e1 == nullptr ? nullptr : span_end(ctx, s2, n);
    // An invalid character also yields 0, so a caller must look at the error set by span_end to
    // tell it from equality.
    if (e1 == nullptr || e2 == nullptr)
        return 0;
    ptrdiff_t l1 = e1 - s1;
    ptrdiff_t l2 = e2 - s2;
    ptrdiff_t l = l1 < l2 ? l1 : l2;
    for (ptrdiff_t i = 0; i < l; ++i)
        if (s1[i] != s2[i])
            return s1[i] < s2[i] ? -1 : 1;
    return l1 == l2 ? 0 : l1 > l2 ? 1 : -1;
}

VLM_API int _vlm_zq_mbscmp(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                           const unsigned char *s2, int32_t n2)
{
    if (ctx == nullptr)
        return 0;
    if (s1 == nullptr || s2 == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    // -1 marks a terminated string, and both strings must use the same form.
    if ((n1 == -1) != (n2 == -1)) {
        zq_set_error(ctx, ZQ_ELENGTHS);
        return 0;
    }
    if (n1 == -1) {
        if (zq_mbs_chars(ctx, s1, &n1) < 0 || zq_mbs_chars(ctx, s2, &n2) < 0)
            return 0;
    } else if (n1 < 0 || n2 < 0) {
        zq_set_error(ctx, ZQ_EBADARG);
        return 0;
    }
    int32_t n = n1 < n2 ? n1 : n2;
    for (int32_t i = 0; i < n; ++i)
        if (s1[i] != s2[i])
            return s1[i] < s2[i] ? -1 : 1;
    // Lengths passed in by the caller are not negative here, so the subtraction cannot overflow; 7
    // against 4 with an equal start gives 3.
    return n1 - n2;
}

} // extern "C"
