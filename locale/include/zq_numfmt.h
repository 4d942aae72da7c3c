/* Numbers and money amounts as text in the conventions of a locale context: integers and
   floating-point numbers from and to text with the locale's signs, decimal points and digit
   grouping, and printf-like formatting and parsing of numbers and money.  The digits are
   read and written without the process's C locale.  Errors are stored in the context's
   error word (through its errno hook). */
#ifndef ZQ_NUMFMT_H
#define ZQ_NUMFMT_H

#include <stdint.h>

#include "vlmdefs.h"
#include "zq_locale.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error numbers of these functions beyond those of zq_locale.h. */
#ifndef ZQ_EBADPREC
#define ZQ_EBADPREC 45 /* a '.' of a directive followed by no precision; width not filled */
#endif
#ifndef ZQ_ENOCONV
#define ZQ_ENOCONV 46 /* nothing of a floating-point text converts */
#endif

/* ---- Numeric text -------------------------------------------------------------------- */

/* Reads a signed 32-bit integer from a wide string: blanks (class "space") are skipped, then
   the locale's numeric negative or positive sign or '-' or '+', then digits of base (0: by
   prefix as strtol does, else 2..36).  With grouping the whole rest of the string is the
   number and the locale's thousands separator must stand between its groups (error 7 and
   2147483647 otherwise, also for a text of 256 characters or more).  *end (when end is not
   null) gets the position after the digits used, or s when none converts.  errno is cleared
   first and is ERANGE when the value overflows (the result is then the 32-bit limit). */
VLM_API int32_t zq_wcstol(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t base,
                          int32_t grouping);
/* zq_wcstol of a multibyte string: error 6 and 2147483647 for an empty string and on
   overflow; *end is the multibyte position (null when the wide end is null). */
VLM_API int32_t zq_mbstol(zq_locale *ctx, const char *s, char **end, int32_t base,
                          int32_t grouping);
/* As zq_wcstol for an unsigned 32-bit value, without the locale's sign strings ('-' negates
   as strtoul does).  The multibyte form gives 0xFFFFFFFF with error 6. */
VLM_API uint32_t zq_wcstoul(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t base,
                            int32_t grouping);
VLM_API uint32_t zq_mbstoul(zq_locale *ctx, const char *s, char **end, int32_t base,
                            int32_t grouping);

/* Writes value in base 2..36 ('0'..'9', 'A'..'Z', '-' first when negative) into out of size
   characters, with the locale's thousands separator between the groups when grouping.  The
   characters written with the terminator; 0 and an empty string for a bad base; size and an
   empty string when the text does not fit. */
VLM_API int32_t zq_ltowcs(zq_locale *ctx, zq_wchar *out, int32_t size, int32_t value,
                          int32_t base, int32_t grouping);
VLM_API int32_t zq_ultowcs(zq_locale *ctx, zq_wchar *out, int32_t size, uint32_t value,
                           int32_t base, int32_t grouping);
/* The same converted to multibyte into out of size bytes: the bytes written before the
   terminator (the terminator follows when it fits), or -1 with error 1. */
VLM_API int32_t zq_ltombs(zq_locale *ctx, char *out, int32_t size, int32_t value, int32_t base,
                          int32_t grouping);
VLM_API int32_t zq_ultombs(zq_locale *ctx, char *out, int32_t size, uint32_t value,
                           int32_t base, int32_t grouping);

/* Reads a double from a wide string with the locale's numeric decimal point, signs and (with
   grouping) thousands separator, or with the monetary ones when monetary is not 0.  0 with
   *end = s when no digit can be read; 0 with error 46 when nothing of the text converts;
   error 7 for misplaced separators.  errno is ERANGE on overflow and underflow. */
VLM_API double zq_wcstod(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t grouping);
VLM_API double zq_wcstod_num_mon(zq_locale *ctx, const zq_wchar *s, zq_wchar **end,
                                 int32_t grouping, int32_t monetary);
/* zq_wcstod of a multibyte string: error 6 and 2147483647.0 for an empty string and on a
   range error. */
VLM_API double zq_mbstod(zq_locale *ctx, const char *s, char **end, int32_t grouping);

/* ---- Formatting and parsing numbers ---------------------------------------------------- */

/* Formats the values by a printf-like format: d i u o x X b q (int; 'h' short) e E f g G
   (double) c (pointer to a multibyte character; with 'l' a wide character value) s (pointer
   to a multibyte string; with 'l' a wide string), flags ' ' # ' + - 0, width and precision
   (digits or '*' taking an int), "%%".  The wide form writes at most size characters and a
   terminator after them (out holds size + 1); the multibyte form writes at most size bytes
   with the terminator.  The characters (bytes) written without the terminator, or -1 with
   error 14 (no room, a floating width of 100 or more), 15 (the format ends in a directive),
   22 (unknown conversion), 45 (bad precision), 1 (a character does not convert), 2 (a null
   string) or 3 (no memory). */
VLM_API int32_t zq_wcsfnum(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                           ...);
VLM_API int32_t zq_mbsfnum(zq_locale *ctx, char *out, int32_t size, const char *fmt, ...);

/* Parses the input by a format of the same directives, storing through the pointers that
   follow: int (short with 'h'; unsigned for 'u'), double for e f g E G, a character or a
   terminated string (multibyte; wide with 'l') for c and s.  A '*' width suppresses the
   assignment.  The error word is cleared first.  The number of values stored, with the
   error of a conversion that failed left in the error word (22 mismatch, 45 width not filled,
   6 overflow: the limit is stored); -1 with error 3 (or the widening's error for the
   multibyte form). */
VLM_API int32_t zq_wcspnum(zq_locale *ctx, const zq_wchar *in, const zq_wchar *fmt, ...);
VLM_API int32_t zq_mbspnum(zq_locale *ctx, const char *in, const char *fmt, ...);

/* ---- Formatting and parsing money ------------------------------------------------------ */

/* Formats doubles by a money format: "%", flags ('!' no currency symbol, '(' negative
   amounts in parentheses, '+' sign strings, '-' left-justify, '=' fill character, '^' no
   grouping), width, '#' left precision, '.' right precision, then 'i' (international symbol)
   or 'n' (local symbol); "%%".  The sign, symbol and blanks are placed by the locale's
   monetary conventions.  The characters (bytes) written before the terminator, at most
   size - 1 (size includes the terminator); -1 with error 14, 15, 20 (conversion not 'i' or
   'n'), 9 (an amount that is not finite, or conventions that give no layout), 1 or 3. */
VLM_API int32_t zq_wcsfmon(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                           ...);
VLM_API int32_t zq_mbsfmon(zq_locale *ctx, char *out, int32_t size, const char *fmt, ...);

/* Parses money amounts by a format of the same kind ('i' or 'n'), storing each through the
   next pointer to double: the amount may carry the currency symbol or not, the sign and
   parentheses as the locale places them.  The position after the text parsed; null with
   error 9 (no layout matches), 22 (mismatch or conversion not 'i' or 'n'), 15, 45 or 3. */
VLM_API const zq_wchar *zq_wcspmon(zq_locale *ctx, const zq_wchar *in, const zq_wchar *fmt,
                                   ...);
VLM_API const char *zq_mbspmon(zq_locale *ctx, const char *in, const char *fmt, ...);

/* ---- Conversion aids ------------------------------------------------------------------- */

/* Converts a wide string to multibyte into out of size bytes, terminator included.  The
   bytes before the terminator; -1 with error 1 (a character does not convert) or 14 (no
   room); nothing is written past size. */
VLM_API int32_t _zq_get_mbstring(zq_locale *ctx, char *out, const zq_wchar *wide,
                                 int32_t size);
/* The number of characters of the multibyte text when the wide text begins with all of
   them; -1 at the first difference (or an invalid character, error 1). */
VLM_API int32_t _zq_compare_wc_to_mb(zq_locale *ctx, const zq_wchar *wide, const char *mb);

#ifdef __cplusplus
}
#endif

#endif
