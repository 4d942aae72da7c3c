/* DECIMAL and MONEY values. */
#ifndef DECIMAL_H
#define DECIMAL_H

#include <stdint.h>

#include "vlmdefs.h"

#define DECSIZE 16

/* A DECIMAL value: base-100 digits, most significant first.  The value is the sum of
   dec_dgts[i] * 100^(dec_exp - 1 - i) for i = 0 .. dec_ndgts - 1. */
typedef struct decimal {
    int16_t dec_exp;        /* exponent in base-100 digits */
    int16_t dec_pos;        /* 1 positive or zero, 0 negative, -1 NULL */
    int16_t dec_ndgts;      /* digits in use, 0..16 */
    char dec_dgts[DECSIZE]; /* digits 0..99 */
} dec_t;

/* Signs (dec_pos).  A NULL value is told by dec_pos alone; operations that make one also
   write dec_exp 0 and dec_ndgts 0. */
#define DEC_POS_NEG 0
#define DEC_POS_POS 1
#define DEC_POS_NULL (-1)
#define DEC_IS_NULL(d) ((d)->dec_pos == DEC_POS_NULL)
#define DEC_SET_NULL(d) ((d)->dec_pos = DEC_POS_NULL, (d)->dec_exp = 0, (d)->dec_ndgts = 0)

/* Normal form: the first digit is not 0 and trailing zero digits are removed (except that
   a value rounded to 16 digits keeps all 16); at most 16 digits; zero is no digits with
   exponent DEC_EXP_ZERO and sign DEC_POS_POS.  Usable exponents are DEC_EXP_MIN..DEC_EXP_MAX;
   DEC_EXP_OVERFLOW marks an overflowed result. */
#define DEC_EXP_ZERO (-64)
#define DEC_EXP_MIN (-64)
#define DEC_EXP_MAX 62
#define DEC_EXP_OVERFLOW 63
#define DEC_IS_ZERO(d) ((d)->dec_ndgts <= 0 && (d)->dec_exp == DEC_EXP_ZERO)

/* Precision word of a DECIMAL or MONEY column or value: (precision << 8) | scale, where
   scale DEC_SCALE_FLOAT means floating (no fixed scale). */
#define DEC_SCALE_FLOAT 255
#define DEC_PREC_WORD(prec, scale) ((int32_t)((((prec) & 0xFF) << 8) | ((scale) & 0xFF)))
#define DEC_PREC_DIGITS(word) (((word) >> 8) & 0xFF)
#define DEC_PREC_SCALE(word) ((word) & 0xFF)
#define DEC_PREC_IS_FLOAT(word) (DEC_PREC_SCALE(word) == DEC_SCALE_FLOAT)

/* Errors of DECIMAL arithmetic. */
#define DEC_E_OVERFLOW (-1200)  /* exponent 63 or more; the result has exponent 63 */
#define DEC_E_UNDERFLOW (-1201) /* exponent below -64; the result has exponent -64 */
#define DEC_E_DIVZERO (-1202)   /* division by zero; the result is zero */

/* Errors of the conversions to and from machine numbers and the packed form. */
#define DEC_E_PACKED (-1213)    /* packed bytes that hold no value */
#define DEC_E_FLTRANGE (-1222)  /* beyond the range of a float */
#define DEC_E_NAN_INF (-1223)   /* NaN or infinite floating value */

/* Errors of the text conversions. */
#define DEC_E_NOTNUM (-1213)    /* text that is not a number */
#define DEC_E_SMALLINT (-1214)  /* beyond a 2-byte integer */
#define DEC_E_LONG (-1215)      /* beyond a 4-byte integer */
#define DEC_E_NOMEM (-1211)     /* no memory for a work area */
#define DEC_E_NOROOM (-1273)    /* the output does not fit */
#define DEC_E_NOTCB (-406)      /* no thread block, or no memory */

VLM_BEGIN_DECLS

/* In every operation below the result may be the same record as an operand.  A NULL
   operand gives a NULL result and no error.  Results are rounded half up to 16 digits. */

/* *r = *a + *b.  0, DEC_E_OVERFLOW or DEC_E_UNDERFLOW.  Digits of the smaller operand that
   lie more than 17 digits below the leading digit of the larger one are ignored. */
VLM_API int32_t decadd(const dec_t *a, const dec_t *b, dec_t *r);
/* *r = *a - *b.  0, DEC_E_OVERFLOW or DEC_E_UNDERFLOW (as decadd). */
VLM_API int32_t decsub(const dec_t *a, const dec_t *b, dec_t *r);
/* *r = *a * *b.  0, DEC_E_OVERFLOW or DEC_E_UNDERFLOW. */
VLM_API int32_t decmul(const dec_t *a, const dec_t *b, dec_t *r);
/* *r = *a / *b.  0, DEC_E_OVERFLOW, DEC_E_UNDERFLOW, or DEC_E_DIVZERO when *b is zero (then
   *r becomes zero). */
VLM_API int32_t decdiv(const dec_t *a, const dec_t *b, dec_t *r);
/* -1, 0 or 1 as *a is less than, equal to or greater than *b; -2 when either is NULL. */
VLM_API int32_t deccmp(const dec_t *a, const dec_t *b);
/* Copies *src to *dst (sign, exponent, digit count and the digits in use). */
VLM_API void deccopy(const dec_t *src, dec_t *dst);
/* Rounds *d in place to `places` decimal places (negative: tens, hundreds, ...); ties go
   away from zero.  NULL stays NULL. */
VLM_API void decround(dec_t *d, int32_t places);
/* Truncates *d in place to `places` decimal places (negative: tens, hundreds, ...).  NULL
   stays NULL. */
VLM_API void dectrunc(dec_t *d, int32_t places);
/* The precision word of *d: its significant digits (at least its scale) and its decimal
   places; 0 for zero and NULL. */
VLM_API int32_t decprec(const dec_t *d);

/* -- machine numbers and the packed form -- */

/* From a 2-byte integer held in an int (-32768, the 2-byte NULL, gives NULL; any other int
   converts as a 4-byte integer) and from a 4-byte integer (INT32_MIN, the long NULL, gives
   NULL).  0. */
VLM_API int32_t deccvint(int32_t i, dec_t *r);
VLM_API int32_t deccvlong(int32_t l, dec_t *r);
/* To a 2-byte integer in an int and to a 4-byte integer, the fraction cut off.  NULL gives
   -32768 and INT32_MIN.  A value outside -32767..32767, or -2147483647..2147483647 (its
   fraction counted), gives DEC_E_OVERFLOW and the output is not written. */
VLM_API int32_t dectoint(const dec_t *d, int32_t *out);
VLM_API int32_t dectolong(const dec_t *d, int32_t *out);
/* From a double, rounded to 17 significant digits, and from a float passed as a double,
   rounded to 9; one digit less when the setting VLM_USE_PREC_16 is "1" (read once per
   thread).  The double NULL (all bytes 0xFF) gives NULL, and so does the float NULL passed
   as a double.  0; DEC_E_NAN_INF (*r unchanged); DEC_E_OVERFLOW or DEC_E_UNDERFLOW. */
VLM_API int32_t deccvdbl(double v, dec_t *r);
VLM_API int32_t deccvflt(double f, dec_t *r);
/* To the nearest double, and to a float through it.  NULL gives the double NULL (all bytes
   0xFF) or the float NULL.  0, or for dectoflt DEC_E_FLTRANGE when the value is beyond the
   float's range (*out is not written); DEC_E_NOTCB or the code of a locale that cannot be
   loaded (the locale's conventions are prepared first). */
VLM_API int32_t dectodbl(const dec_t *d, double *out);
VLM_API int32_t dectoflt(const dec_t *d, float *out);
/* The packed form of `len` bytes: byte 0 holds the sign in bit 7 (1 positive or zero) and
   the exponent + 64 in bits 0-6 (complemented, XOR 0x7F, for a negative value); then
   base-100 digits, for a negative value as their base-100 complement.  NULL is all zero
   bytes (a form whose first two bytes are zero is NULL).  stdecimal rounds half up what
   does not fit.  lddecimal reads at most 18 bytes: 0, DEC_E_OVERFLOW or DEC_E_UNDERFLOW,
   or DEC_E_PACKED for a digit byte above 99 (the result is then zero). */
VLM_API void stdecimal(const dec_t *d, char *out, int32_t len);
VLM_API int32_t lddecimal(const char *in, int32_t len, dec_t *d);

/* -- text --

   Text is read and written in the conventions of the calling thread's locale context: its
   decimal and thousands separators, digit grouping and signs, or those DBMONEY sets (DBMONEY
   "DM," makes ',' the decimal and '.' the thousands separator).  The conventions are
   prepared once per context; a failure to load the locale is returned as its negative
   code. */

/* Reads the first len bytes of text (a terminator ends it earlier): blanks, a sign, digits
   with thousands separators where the grouping puts them and one decimal separator, an
   optional exponent (e or E, a sign, digits), trailing blanks or a newline; or "0x" and at
   most 32 bits of hexadecimal digits.  Digits beyond the 32nd significant one are dropped.
   Blank or empty text gives NULL.  0; DEC_E_NOTNUM (the result is zero), also for 1e125 and
   above and below 1e-130; DEC_E_OVERFLOW from 1e124 up to 1e125 (the result then holds the
   overflow exponent, as the arithmetic leaves it); DEC_E_NOTCB. */
VLM_API int32_t deccvasc(const char *text, int32_t len, dec_t *d);
/* Writes the value into a field of width bytes, blank-filled, without terminator: '-', the
   integer digits (0 when none), the decimal separator and `places` digits rounded half up
   (places -1: as many as the value holds, at least one).  A value that does not fit gets
   fewer places, then the exponent form 1.23e-05 (with the locale's negative sign).  NULL
   gives blanks.  0; -1 when even the exponent form does not fit (the field is all '*');
   DEC_E_NOTCB. */
VLM_API int32_t dectoasc(const dec_t *d, char *buf, int32_t width, int32_t places);
/* As dectoasc for a value converted from a floating number: negative values carry the
   locale's negative sign, and the fraction of a value below 1 ends after its last
   significant digit (NUL bytes fill the places after it). */
VLM_API int32_t dbltoasc(const dec_t *d, char *buf, int32_t width, int32_t places);
/* The value's digits rounded half up to ndigit significant digits (dececvt) or to ndigit
   digits after the point (decfcvt), NUL-terminated in a buffer of the calling thread that
   the next conversion on the thread overwrites; *decpt gets the number of digits before
   the point (negative for zeros after it), *sign 1 for a negative value.  NULL gives ndigit
   blanks and leaves *decpt and *sign alone.  Null without a thread block or memory. */
VLM_API char *dececvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign);
VLM_API char *decfcvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign);
/* The same digits copied into buf of size bytes.  0; DEC_E_NOROOM when they do not fit with
   their terminator; DEC_E_NOTCB. */
VLM_API int32_t vlm_dececvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign,
                            char *buf, int32_t size);
VLM_API int32_t vlm_decfcvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign,
                            char *buf, int32_t size);
/* Reads a value from text with a format of one number directive of the language library
   (e E f g G through a double; d i o u x X b q through an integer), or as deccvasc when fmt
   is null.  0, or -1 with the language library's error word set (9: not a number or out of
   range; 22: the format is not one number directive). */
VLM_API int32_t vlm_zq_convert_number(dec_t *d, const char *text, const char *fmt);
/* Writes a value into buf of size bytes with its terminator, under a format of one number
   directive (floating directives through the nearest double, integer ones through the value
   as a 2-byte integer), or as dectoasc with the places the value holds and trailing blanks
   cut when fmt is null.  NULL gives an empty text.  0, or -1 with the error word set as
   vlm_zq_convert_number sets it. */
VLM_API int32_t vlm_zq_format_number(char *buf, int32_t size, const dec_t *d, const char *fmt);

/* Reads a double: a sign, digits, one decimal separator and an exponent, or "0x" and at
   most 32 bits of hexadecimal digits, then blanks.  Blank text gives the double NULL (all
   bytes 0xFF).  0; DEC_E_NOTNUM; DEC_E_NOMEM; a locale code (-23108 when none is known). */
VLM_API int32_t rstod(const char *text, double *out);
/* Reads a 2-byte integer into an int and a 4-byte integer: blanks, '-' or '+', digits, then
   the end, a blank or a newline.  Blank text gives -32768 or INT32_MIN (the NULLs).  0;
   DEC_E_NOTNUM; DEC_E_SMALLINT beyond -32767..32767; DEC_E_LONG beyond
   -2147483647..2147483647. */
VLM_API int32_t rstoi(const char *text, int32_t *out);
VLM_API int32_t rstol(const char *text, int32_t *out);
/* Rewrites number text in place from '.' to the locale's decimal separator, dropping
   thousands separators; the text may grow to `capacity` bytes before its terminator (the
   buffer holds capacity + 1).  When it would not fit and keep_fraction is 0, the fraction
   is dropped instead.  0; DEC_E_NOROOM; DEC_E_NOTCB. */
VLM_API int32_t rdecstr(char *text, int32_t capacity, int32_t keep_fraction);
/* Copies number text into out (size bytes with the terminator) with the locale's decimal
   separator as '.' and no thousands separators.  0 or DEC_E_NOROOM. */
VLM_API int32_t gDecstrtoANSI(const char *text, char *out, int32_t size);

/* Prepares the number and money conventions of the calling thread's locale context (once
   per context; DBMONEY is read then).  0; -1 when the locale cannot be loaded; DEC_E_NOTCB. */
VLM_API int32_t rmoninit(void);
/* The decimal separator, the thousands separator, and the front and back currency symbols
   of the calling thread's locale context, owned by the context (empty texts when its locale
   cannot be loaded). */
VLM_API char *Mondecm(void);
VLM_API char *Monsep(void);
VLM_API char *fnmonfront(void);
VLM_API char *fnmonback(void);

VLM_END_DECLS

#endif
