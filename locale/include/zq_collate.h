/* Collation: comparison of wide and multibyte strings in the collation order of a locale
   context, sort keys whose unsigned byte order equals that order, comparison by code value,
   the direction of each pass, the Thai special collation and the composite-character
   queries.

   Explicit-length forms take a length after each string (characters for wide strings,
   bytes for multibyte ones); -1 means NUL-terminated, and either both lengths are -1 or
   neither (else error 56 and result 0).  Comparisons built on passes return exactly -1, 0
   or 1.  Errors go to the context's error word through the errno hook; a comparison that
   fails still returns a number (0 unless said otherwise), so callers that want the error
   clear the word first. */
#ifndef ZQ_COLLATE_H
#define ZQ_COLLATE_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Collation order --------------------------------------------------------------------- */

/* Wide strings in collation order, pass by pass (Thai locales: through the Thai
   comparison).  0 with 2 for a null string (or a null context whose errno hook gives a
   word), 56 for mixed lengths, 9 for a length below -1, 3 when no memory is left for an
   element map; a character without collation index ends its string there (error 1). */
VLM_API int _vlm_zq_full_wcscoll(zq_locale *ctx, const zq_wchar *s1, int32_t n1,
                                 const zq_wchar *s2, int32_t n2);
/* _vlm_zq_full_wcscoll of two NUL-terminated strings. */
VLM_API int zq_full_wcscoll(zq_locale *ctx, const zq_wchar *s1, const zq_wchar *s2);

/* Multibyte strings of any code set: widened, then compared by code value when the locale
   orders by code, else in collation order.  0 with 1 when a string cannot be counted or
   widened, 3 without memory. */
VLM_API int _vlm_zq_im_mbfscoll(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                const unsigned char *s2, int32_t n2);
VLM_API int _zq_im_mbscoll(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2);

/* Single-byte code sets, on the bytes directly: the same order as the general path for the
   locales the context preparation chooses them for.  _back: no expansions or elements,
   passes in their directions; _exp: expansions, forward passes; _elem: elements, forward
   passes; _exp_elem: both. */
VLM_API int _vlm_zq_is_mbfscoll_back(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                     const unsigned char *s2, int32_t n2);
VLM_API int _vlm_zq_is_mbfscoll_exp(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                    const unsigned char *s2, int32_t n2);
VLM_API int _vlm_zq_is_mbfscoll_elem(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                     const unsigned char *s2, int32_t n2);
VLM_API int _vlm_zq_is_mbfscoll_exp_elem(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                         const unsigned char *s2, int32_t n2);
VLM_API int _zq_is_mbscoll_back(zq_locale *ctx, const unsigned char *s1,
                                const unsigned char *s2);
VLM_API int _zq_is_mbscoll_exp(zq_locale *ctx, const unsigned char *s1,
                               const unsigned char *s2);
VLM_API int _zq_is_mbscoll_elem(zq_locale *ctx, const unsigned char *s1,
                                const unsigned char *s2);
VLM_API int _zq_is_mbscoll_exp_elem(zq_locale *ctx, const unsigned char *s1,
                                    const unsigned char *s2);

/* The characters of one or two bytes of which two different strings never collate equal:
   member gets one byte per entry of the table, 1 for a member.  Entry b < 128 is the byte b;
   entry 128 + 64 * (b0 - 0xC2) + (b1 - 0x80) the two bytes b0 (0xC2..0xDF) and b1
   (0x80..0xBF), the two-byte form of UTF-8.  A member is a character of the context with a
   collation index, and one pass gives each member a weight that no other member shares
   (members sharing one all ask for the code comparison) and that is never skipped or
   expanded; so on that pass two different strings of members give different weights.  Only
   multibyte contexts whose comparison reads its first pass from the bytes have members.
   Returns the number of members (0 also when size is below ZQ_COLL_SHORT_CHARS). */
#define ZQ_COLL_SHORT_CHARS (128 + 30 * 64)
VLM_API int32_t zq_coll_distinct_chars(zq_locale *ctx, unsigned char *member, int32_t size);
/* A count raised by every change to any context's data (a category loaded, copied or freed,
   a context released): what a caller derived from a context stays current while it holds. */
VLM_API uint64_t zq_lc_changes(void);

/* The direction of a pass (1-based): 1 forward, 2 backward.  -1 for a null context; -1
   with 20 in a Thai locale, 4 for a pass out of range, 12 for a flag that is neither. */
VLM_API int32_t zq_getpassdirection(zq_locale *ctx, int32_t pass);

/* ---- Sort keys --------------------------------------------------------------------------- */

/* Writes the sort key of a NUL-terminated wide string: the weights of each pass as digits
   2..255, a byte 1 between passes, a byte 0 after the last when room is left.  Bytes are
   stored only while they fit in size; the result is the whole key's length without its
   terminator (the key is complete when the result is below size), or -1 on failure (2 null
   string, 3 no memory, 1 a character that cannot be converted). */
VLM_API int32_t zq_wcsxfrm(zq_locale *ctx, unsigned char *out, const zq_wchar *s,
                           int32_t size);
/* zq_wcsxfrm of a NUL-terminated multibyte string; -1 when it cannot be measured. */
VLM_API int32_t zq_full_mbsxfrm(zq_locale *ctx, unsigned char *out, const unsigned char *s,
                                int32_t size);

/* ---- Code-value comparisons -------------------------------------------------------------- */

/* -1, 0, 1 by code value (unsigned) up to the first NUL. */
VLM_API int zq_wcscmp(const zq_wchar *s1, const zq_wchar *s2);
/* -1 or 1 at the first differing code of min(n1, n2); else n1 - n2. */
VLM_API int _vlm_zq_wcfscmp(const zq_wchar *s1, int32_t n1, const zq_wchar *s2, int32_t n2);
/* The first differing codes' difference (32-bit signed) within n characters, stopping at
   a NUL; 0 when n <= 0 or all are equal. */
VLM_API int zq_wcsncmp(const zq_wchar *s1, const zq_wchar *s2, int32_t n);
/* -1, 0, 1 character by character: bytes of equal-length characters compared unsigned,
   else the string whose character has more bytes (or that goes on) is greater. */
VLM_API int zq_full_mbscmp(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2);
/* -1, 0, 1 over the first n characters (or to the terminator); 0 with 1 at an invalid
   character. */
VLM_API int zq_full_mbsncmp(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2,
                            int32_t n);
/* -1 or 1 at the first differing byte of min(n1, n2) (-1: the byte count before the
   terminator); else n1 - n2. */
VLM_API int _vlm_zq_mbscmp(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                           const unsigned char *s2, int32_t n2);

/* ---- Thai collation ---------------------------------------------------------------------- */

/* Thai single-byte strings by the Thai rules: letters first (a leading vowel counted after
   its consonant), then tone marks and their positions; trailing blanks do not count when
   the lengths differ.  -1, 0, 1; 0 with 56 for mixed lengths, 2 for a null string. */
VLM_API int _vlm_zq_thaismoncoll(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                 const unsigned char *s2, int32_t n2);
VLM_API int _zq_thaismocoll(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2);
/* Writes the Thai sort key of a NUL-terminated string (out may be null: nothing stored):
   its first min(size, length) bytes, then zero bytes up to 256 or the key's end within size.
   The result is the whole key's length. */
VLM_API int _zq_thaismoxfrm(zq_locale *ctx, unsigned char *out, const unsigned char *s,
                            int32_t size);
/* 1 when the locale's collation is the Thai special collation, else 0. */
VLM_API int32_t zq_IsSpecialLocale(zq_locale *ctx);

/* ---- Composite characters ---------------------------------------------------------------- */

/* 1 not composite, 2 a composite character (a whole collating element), 3 a prefix of one;
   -1 for a null context, -1 with 2 for a null string, 3 without memory, 1 for a string that
   cannot be counted. */
VLM_API int32_t zq_iscompchar(zq_locale *ctx, const unsigned char *s);
/* The same by the Thai rules. */
VLM_API int32_t zq_iscompchar_thai(zq_locale *ctx, const unsigned char *s);
/* Writes (terminated) the character or composite that follows (next) or precedes (prev)
   the given one in primary order; out holds 4 x coll_max_chars + 4 bytes.  whole set: the
   string must not be a composite prefix; clear: it must be one (else -1 with 9).  The byte
   length of the first character written, -2 when none qualifies (the output is left
   alone), -1 for a null context, -1 with 2 for a null string or output, 3 without memory.
   Ignorable characters and those without collation index are never chosen.  Every
   character of the code set is weighed, so a call in a large code set takes long.  Thai
   locales follow fixed byte rules on a text of one or two bytes (longer: -1 with 9); the
   result is then the length of the terminated output, 0 when it is empty. */
VLM_API int32_t zq_nextprimweight(zq_locale *ctx, const unsigned char *s, int32_t whole,
                                  unsigned char *out);
VLM_API int32_t zq_prevprimweight(zq_locale *ctx, const unsigned char *s, int32_t whole,
                                  unsigned char *out);

#ifdef __cplusplus
}
#endif

#endif
