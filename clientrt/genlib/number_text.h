// What the number text files of the value types library share: the calling thread's number
// and money conventions, DECIMAL digit strings, the DECIMAL text of a fixed-width field, and
// the rewriting of decimal separators.
#ifndef CLIENTRT_GENLIB_NUMBER_TEXT_H
#define CLIENTRT_GENLIB_NUMBER_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/lvx_env.h"
#include "core/lvx_numfmt.h"
#include "decimal.h"

// Errors of the text conversions beyond those of decimal.h.
constexpr int32_t NUMTEXT_E_NOTCB = -406;      // no thread block, or no memory
constexpr int32_t NUMTEXT_E_NOTNUM = -1213;    // text that is not a number
constexpr int32_t NUMTEXT_E_SMALLINT = -1214;  // beyond a 2-byte integer
constexpr int32_t NUMTEXT_E_LONG = -1215;      // beyond a 4-byte integer
constexpr int32_t NUMTEXT_E_NOMEM = -1211;     // no memory for a work area
constexpr int32_t NUMTEXT_E_ROOM = -1273;      // the output does not fit

// The conventions of the calling thread's locale context, loading the context and building
// the record first when needed.  0 with *fmt; NUMTEXT_E_NOTCB without a thread block; the
// negative code of a failed locale load; -1 when the record cannot be built.
int32_t numfmt_current(const lvx_numfmt **fmt);

// Builds the record of a loaded context when it is not built yet (serialised with other
// threads of the context).  0, or -1 when the context holds no locale or record.
int32_t numfmt_build(lvx_context *ctx);

// Copies the locale's conventions into the calling thread's context record (the separators
// and signs as the locale gives them, before DBMONEY and the checks of a build).  0, or -1
// when the context holds no locale.
int32_t rloadlconv();

// The locale's money fractional digits, 0..32 (the record is built first; 2 when it cannot
// be).
int32_t lvx_fracdigits();

// Digit strings of a DECIMAL value in the thread's digit buffer.  Modes: significant digits
// (n digits in all), fixed digits (n digits after the point) and field digits (as fixed,
// but never fewer than none: a value too small for n places still yields "0").
enum dec_digit_mode : int32_t { DEC_DIGITS_SIGNIFICANT = 0, DEC_DIGITS_FIXED = 1, DEC_DIGITS_FIELD = 2 };

// Rounds half up to the digits wanted and writes them, NUL-terminated, into the calling
// thread's digit buffer; *point counts the digits before the decimal point (negative for
// zeros after it), *sign is 1 for a negative value.  A NULL value gives n blanks and leaves
// *point and *sign alone.  0 with *digits, or NUMTEXT_E_NOTCB (no thread block or buffer).
int32_t dec_gen_digits(const dec_t *d, int32_t mode, int32_t n, int32_t *point, int32_t *sign,
                       char **digits);

// The text of a DECIMAL value in a field of `width` bytes with `places` decimals (-1: as
// many as the value holds), blank-filled, no terminator; when the fixed form does not fit,
// fewer places, then the exponent form.  `floating` selects the form for converted floating
// values: the locale's negative sign in place of '-', and a fraction of a value below 1
// that ends at its last significant digit.  0; -1 when nothing fits (the field is all '*');
// NUMTEXT_E_NOTCB.
int32_t dec_text_field(const dec_t *d, char *buf, int32_t width, int32_t places,
                       const lvx_numfmt &fmt, bool floating);

// Copies text into out (size bytes with the terminator), character by character in the
// current locale: the separator `from` becomes `to` and the numeric thousands separator is
// dropped; bytes that are no character are copied as they are.  0, or NUMTEXT_E_ROOM when
// the text does not fit (out then holds what fitted, terminated).
int32_t lvx_swapsep(const char *text, const char *from, const char *to, char *out, int32_t size,
                    const lvx_numfmt &fmt);

// Blanks as the number readers skip them.
inline bool numtext_blank(char c) { return c == ' ' || c == '\t'; }

// Hexadecimal digits from text[at] on, as a magnitude of at most 32 bits: where the digits
// end (at itself when there are none), or npos when the value needs more than 32 bits.
inline size_t numtext_hex32(std::string_view text, size_t at, uint32_t *value)
{
    uint64_t v = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        uint32_t d = 0;
        if (c >= '0' && c <= '9')
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            break;
        v = v * 16 + d;
        if (v > 0xFFFFFFFF)
            return std::string_view::npos;
    }
    *value = static_cast<uint32_t>(v);
    return at;
}

#endif
