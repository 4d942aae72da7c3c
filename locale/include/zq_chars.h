/* Conversion of single characters between their multibyte and wide forms, and the
   multibyte-to-wide string converters a locale context chooses for its code set. */
#ifndef ZQ_CHARS_H
#define ZQ_CHARS_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The character at s within n bytes (n = -1: s is terminated and the limit is its length
   without the terminator) into *out.  Its byte count; 0 for null bytes or a character whose
   wide value is 0 (still stored); -1 with 1 (invalid) or 7 (incomplete, or no byte). */
VLM_API int32_t _vlm_zq_full_mbtowc(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                    int32_t n);
/* As _vlm_zq_full_mbtowc, but n must be positive (else -1 with 7; null bytes still give 0). */
VLM_API int32_t zq_full_mbtowc(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                               int32_t n);
/* Writes the bytes of wc (no terminator).  The byte count, or -1 with 1 when wc is not a
   character of the code set. */
VLM_API int32_t zq_full_wctomb(zq_locale *ctx, unsigned char *out, zq_wchar wc);
/* The byte count of the character at s within n bytes; 0 for null bytes and for a character
   whose bytes are all 0; -1 with 1 (invalid) or 7 (n <= 0 or incomplete). */
VLM_API int32_t zq_full_mblen(zq_locale *ctx, const unsigned char *s, int32_t n);
/* As zq_full_mblen, but a character whose bytes are all 0 gives its byte count. */
VLM_API int32_t _vlm_zq_full_mblen(zq_locale *ctx, const unsigned char *s, int32_t n);
/* The byte count of the multibyte form of wc: 1 in a single-byte code set, else as
   zq_full_wctomb. */
VLM_API int32_t zq_wclen(zq_locale *ctx, zq_wchar wc);

/* Single-byte code sets: each byte becomes one wide value, up to count values or through
   the NUL, which is stored.  The values before the NUL (count when none was met). */
VLM_API int32_t _zq_is_mbstowcs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                int32_t count);
/* Single-byte: min(count, len) bytes as wide values, NUL bytes included (len = -1: as
   _zq_is_mbstowcs).  The number stored. */
VLM_API int32_t _vlm_zq_is_mbfstowcfs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                      int32_t len, int32_t count);
/* Any code set: characters through the NUL character (stored) or up to count.  The
   characters before the NUL (count when none was met); -1 with 1 at an invalid sequence. */
VLM_API int32_t _zq_im_mbstowcs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                int32_t count);
/* Any code set: characters until len bytes are used or count characters are stored (len =
   -1: as _zq_im_mbstowcs).  The number stored; -1 with 1 for an invalid character or one
   that does not end within the length. */
VLM_API int32_t _vlm_zq_im_mbfstowcfs(zq_locale *ctx, zq_wchar *out, const unsigned char *s,
                                      int32_t len, int32_t count);

/* Writes the bytes of a character code along the levels of the collation map.  The byte
   count (1 to 4), or -1 with 1 when the code is not a character of the map. */
VLM_API int32_t _zq_sl_wctomb(zq_locale *ctx, unsigned char *out, zq_wchar code);

#ifdef __cplusplus
}
#endif

#endif
