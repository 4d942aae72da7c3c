// Wide strings back to multibyte strings, and the lengths of both forms.
#include <climits>

#include "lc_text.h"
#include "zq_chars.h"
#include "zq_text.h"

extern "C" {

// Each value becomes one byte of the same number, whatever the locale's code set. The result
// counts the bytes written, without the terminator.
VLM_API int32_t _vlm_zq_is_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                    int32_t count, int32_t size)
{
    if (zq_text_check_len(ctx, count) != 0)
        return -1;
    // This comes before the pointer check, so a null out is accepted when there is no room to
    // write.
    if (size <= 0)
        return 0;
    if (out == nullptr || w == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    int32_t written = 0;
    for (int32_t i = 0; count == -1 || i < count; ++i) {
        // Testing for room before reading also guards the terminator below. The values a, b with
        // size 3 give two bytes and a 0; with size 2 they give two bytes and no 0. Both return 2.
        if (written == size)
            return written;
        zq_wchar v = w[i];
        if (count == -1 && v == 0) {
            out[written] = 0;
            return written;
        }
        // Bytes already stored for earlier values stay in out when this fails.
        if (v > 0xFF)
            return zq_fail(ctx, ZQ_EILSEQ);
        out[written++] = static_cast<unsigned char>(v);
    }
    return written;
}

VLM_API int32_t _zq_is_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                int32_t size)
{
    return _vlm_zq_is_wcstombs(ctx, out, w, -1, size);
}

VLM_API int32_t _vlm_zq_full_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                      int32_t count, int32_t size)
{
    if (zq_text_check_len(ctx, count) != 0)
        return -1;
    if (out == nullptr || w == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // The loop tests an explicit count only at its bottom, after reading w[0], so an empty string
    // has to leave here.
    if (count == 0)
        return 0;
    const int32_t m = zq_text_term_size(ctx);
    const bool single = zq_text_single(ctx);
    // Gives the space a value will need before it is converted, so the room check can run first.
    auto bytes_of = [&](zq_wchar v) {
        return single ? 1
                      : zq_wide_bytes(v, ctx != nullptr && ctx->ctype_map != nullptr
                                             ? ctx->ctype_map->min_len
                                             : 1);
    };
    int32_t written = 0;
    for (int32_t i = 0;; ++i) {
        zq_wchar v = w[i];
        int32_t k = count == -1 && v == 0 ? m : bytes_of(v);
        // Only whole characters are written: one that does not fit ends the output.
        if (written + k > size)
            return written;
        // The terminator may take several bytes, and the check above has made sure that all m fit.
        // They are not part of the result.
        if (count == -1 && v == 0) {
            zq_mbsterm(ctx, out + written);
            return written;
        }
        // Converting into a local buffer keeps out unchanged for a value that cannot be converted.
        unsigned char bytes[ZQ_MB_MAX];
        int32_t n = zq_text_wide_to_mb(ctx, bytes, v);
        if (n < 0)
            return -1;
        for (int32_t j = 0; j < n; ++j)
            out[written + j] = bytes[j];
        written += n;
        if (count != -1 && i + 1 == count)
            return written;
    }
}

VLM_API int32_t zq_full_wcstombs(zq_locale *ctx, unsigned char *out, const zq_wchar *w,
                                 int32_t size)
{
    return _vlm_zq_full_wcstombs(ctx, out, w, -1, size);
}

VLM_API int32_t zq_wcslen(const zq_wchar *w)
{
    int32_t n = 0;
    if (w != nullptr)
        while (w[n] != 0)
            ++n;
    return n;
}

// Room for the terminator is included: 3 values give 16 bytes. A null w counts as empty and gives
// 4.
VLM_API int32_t zq_wcsbytes(const zq_wchar *w) { return (zq_wcslen(w) + 1) * 4; }

VLM_API int32_t zq_mbsbytes(zq_locale *ctx, const unsigned char *s)
{
    if (s == nullptr)
        return 0;
    int32_t n = zq_text_bytes_before_term(ctx, s);
    // A failed scan gives 0, as a null string does. Otherwise the terminator is added: 5 bytes
    // before a two-byte terminator give 7.
    return n < 0 ? 0 : n + zq_text_term_size(ctx);
}

VLM_API int32_t _zq_im_mbslen(zq_locale *ctx, const unsigned char *s)
{
    if (s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // With one byte to a character the byte length is the answer, and no decoding is needed.
    if (zq_text_single(ctx))
        return zq_text_bytes_before_term(ctx, s);
    return zq_mbs_chars(ctx, s, nullptr);
}

VLM_API int32_t _vlm_zq_im_mbfslen(zq_locale *ctx, const unsigned char *s, int32_t len)
{
    if (zq_text_check_len(ctx, len) != 0)
        return -1;
    if (s == nullptr)
        return zq_fail(ctx, ZQ_ENULL);
    // From here on len is a byte length in both forms, so the loop below needs no terminator test.
    if (len == -1) {
        len = zq_text_bytes_before_term(ctx, s);
        if (len < 0)
            return -1;
    }
    if (zq_text_single(ctx))
        return len;
    int32_t chars = 0;
    for (int32_t pos = 0; pos < len; ++chars) {
        int32_t left = len - pos;
        int32_t err = 0;
        // The window shrinks near the end, so decoding is never offered bytes beyond len.
        int32_t n =
            zq_char_at(ctx, s + pos, left < ZQ_MB_MAX ? left : ZQ_MB_MAX, nullptr, &err);
        // One bad character fails the whole count; the characters counted before it are not
        // reported.
        if (n < 0)
            return zq_fail(ctx, ZQ_EILSEQ);
        pos += n;
    }
    return chars;
}

} // extern "C"
