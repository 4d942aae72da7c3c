// What the string, class, case, stream and symbol functions share: the terminator size of
// a context, one character's length and class value, the explicit-length checks and the
// test that bytes form whole characters.
#ifndef LOCALE_LC_TEXT_H
#define LOCALE_LC_TEXT_H

#include <cstdint>

#include "lc_chars.h"
#include "lc_support.h"
#include "lc_trie.h"
#include "zq_locale.h"

// Class masks of the fixed classes.
inline constexpr uint16_t ZQ_CLASS_UPPER = 1;
inline constexpr uint16_t ZQ_CLASS_LOWER = 2;
inline constexpr uint16_t ZQ_CLASS_ALPHA = 4;
inline constexpr uint16_t ZQ_CLASS_DIGIT = 8;
inline constexpr uint16_t ZQ_CLASS_SPACE = 16;
inline constexpr uint16_t ZQ_CLASS_CNTRL = 32;
inline constexpr uint16_t ZQ_CLASS_PUNCT = 64;
inline constexpr uint16_t ZQ_CLASS_GRAPH = 128;
inline constexpr uint16_t ZQ_CLASS_PRINT = 256;
inline constexpr uint16_t ZQ_CLASS_XDIGIT = 512;
inline constexpr uint16_t ZQ_CLASS_BLANK = 1024;

// Stores err and gives the failure result of a call that returns a pointer (zq_fail is the
// one for calls that return a number).
template <typename T>
inline T *zq_text_fail_null(zq_locale *ctx, int32_t err)
{
    zq_set_error(ctx, err);
    return nullptr;
}

// The terminator size of the context's code set (its shortest character, 1..4).
int32_t zq_text_term_size(const zq_locale *ctx);
// The longest character of the context's code set (1..4).
int32_t zq_text_max_len(const zq_locale *ctx);
// 1 when every character is one byte.
inline bool zq_text_single(const zq_locale *ctx) { return ctx != nullptr && ctx->single_byte; }

// The character at s within limit bytes (single-byte sets: one byte): its byte count with
// its wide value in *wc (when not null), or -1 with *err 1 or 7.  Stores no error.
int32_t zq_text_char(const zq_locale *ctx, const unsigned char *s, int32_t limit, zq_wchar *wc,
                     int32_t *err);
// The terminator size when s holds the terminator, else 0; reads no byte after a non-zero one.
int32_t zq_text_is_term(const zq_locale *ctx, const unsigned char *s);
// The byte count of a terminated string without its terminator; -1 with error 1 stored.
int32_t zq_text_bytes_before_term(zq_locale *ctx, const unsigned char *s);

// The class mask of the character at s within limit bytes (limit < 0: no limit) and its
// byte count in *len; false with *err 1 or 7 when it is not a character.  Stores no error.
bool zq_text_class_at(const zq_locale *ctx, const unsigned char *s, int32_t limit,
                      uint16_t *mask, int32_t *len, int32_t *err);
// The class mask of a wide character; false when it is not a character.  Stores no error.
bool zq_text_class_of(const zq_locale *ctx, zq_wchar wc, uint16_t *mask);
// The mask of the locale-defined class "full_width", 0 when the locale has none.
uint16_t zq_text_full_width_mask(const zq_locale *ctx);

// The explicit-length rule for one length: 0, or -1 with 9 (below -1).
int32_t zq_text_check_len(zq_locale *ctx, int32_t len);
// The rule for two lengths: 0, or -1 with 56 (exactly one is -1) or 9 (another negative).
int32_t zq_text_check_lens(zq_locale *ctx, int32_t a, int32_t b);
// 0 when the len bytes at s are whole characters; -1 with 1 (invalid) or 7 (the last one
// runs past len) stored.
int32_t zq_text_check_chars(zq_locale *ctx, const unsigned char *s, int32_t len);

// Writes the multibyte form of wc into out (4 bytes of room): single-byte sets take values
// up to 255 as one byte.  The byte count, or -1 with 1 stored.
int32_t zq_text_wide_to_mb(zq_locale *ctx, unsigned char *out, zq_wchar wc);

#endif
