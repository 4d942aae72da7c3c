/* INT8 and SERIAL8 values: a sign and a 64-bit magnitude. */
#ifndef INT8_H
#define INT8_H

#include <stdint.h>

#include "decimal.h"
#include "vlmdefs.h"

/* An INT8 value.  The magnitude never exceeds 2^63 - 1; zero is positive; NULL is sign
   INT8_SIGN_NULL with a zero magnitude. */
typedef struct vlm_int8 {
    uint32_t data[2]; /* magnitude: data[0] the low 32 bits, data[1] the high 32 bits */
    int16_t sign;     /* 1 positive or zero, -1 negative, 0 NULL */
} vlm_int8_t;

#define INT8_SIGN_POS 1
#define INT8_SIGN_NEG (-1)
#define INT8_SIGN_NULL 0
#define INT8_IS_NULL(v) ((v)->sign == INT8_SIGN_NULL)

/* Bytes of the stored form: the sign as a big-endian 16-bit word (0x0001, 0xFFFF, 0x0000
   for NULL), then the low and the high word of the magnitude, each big-endian. */
#define INT8_STORED_SIZE 10

/* Errors of INT8 values. */
#define INT8_E_RANGE (-1284)    /* out of the INT8 range, or of the target's range */
#define INT8_E_SMALLINT (-1214) /* does not fit a 2-byte integer */
#define INT8_E_WIDTH (-1207)    /* the text is longer than the output field */
#define INT8_E_DIVZERO (-1202)  /* division by zero */
#define INT8_E_FLOAT (-1222)    /* outside the range of a float */
#define INT8_E_NAN_INF (-1223)  /* NaN or infinite double */

VLM_BEGIN_DECLS

/* The stored form: stint8 writes INT8_STORED_SIZE bytes and returns 0.  ldint8 reads them:
   0, or INT8_E_RANGE (the value becomes NULL) when they hold no INT8 value (a sign word
   other than the three above, or a magnitude beyond 2^63 - 1). */
VLM_API int32_t stint8(const vlm_int8_t *v, char *out);
VLM_API int32_t ldint8(const char *in, vlm_int8_t *v);

/* From a 4-byte integer (INT32_MIN, the long NULL, gives NULL) and from a 2-byte integer
   held in an int (-32768, the 2-byte NULL, gives NULL; any other int converts as a long).
   0. */
VLM_API int32_t vlm_int8cvlong(int32_t l, vlm_int8_t *v);
VLM_API int32_t vlm_int8cvint(int32_t i, vlm_int8_t *v);
/* To a 4-byte integer: NULL gives INT32_MIN; a magnitude of 2^31 or more gives
   INT8_E_RANGE (the output is not written).  vlm_int8toint4 is the same. */
VLM_API int32_t vlm_int8tolong(const vlm_int8_t *v, int32_t *l);
VLM_API int32_t vlm_int8toint4(const vlm_int8_t *v, int32_t *l);
/* To a 2-byte integer in an int or a short: NULL gives -32768; outside -32767..32767
   INT8_E_SMALLINT (the output is not written). */
VLM_API int32_t vlm_int8toint(const vlm_int8_t *v, int32_t *i);
VLM_API int32_t vlm_int8toint2(const vlm_int8_t *v, int16_t *s);

/* Writes the decimal text ('-' and digits) into a field of `len` bytes, blank-filled, with
   no terminator; NULL gives `len` blanks.  0, or INT8_E_WIDTH when the text is longer than
   the field (the field is then all '*'). */
VLM_API int32_t vlm_int8toasc(const vlm_int8_t *v, char *buf, int32_t len);
/* Reads the first len bytes of text (a terminator ends it earlier) with the decimal and
   thousands separators of the calling thread's locale context: blanks, '-' or '+', decimal
   digits with thousands separators anywhere in the integer part, an optional fraction (cut
   off) and an optional exponent after e or E that applies to the whole mantissa (1.5e1 is
   15); or "0x" and up to 64 bits of hexadecimal digits read as two's complement.  Empty
   text gives NULL.  0; -1213 for text that is not a number; INT8_E_RANGE beyond 2^63 - 1;
   -406 without a thread block, or the code of a locale that cannot be loaded. */
VLM_API int32_t vlm_int8cvasc(const char *text, int32_t len, vlm_int8_t *v);

/* From a DECIMAL: its integer part (the fraction is cut off).  0, or INT8_E_RANGE when
   the integer part is beyond 2^63 - 1.  NULL gives NULL. */
VLM_API int32_t vlm_int8cvdec(const dec_t *d, vlm_int8_t *v);
/* To a DECIMAL, exactly.  0; NULL gives NULL. */
VLM_API int32_t vlm_int8todec(const vlm_int8_t *v, dec_t *d);

/* From a double: its integer part, exactly.  The double NULL (all bytes 0xFF) gives NULL.
   0; INT8_E_NAN_INF; INT8_E_RANGE when the integer part is beyond 2^63 - 1. */
VLM_API int32_t vlm_int8cvdbl(double d, vlm_int8_t *v);
/* The same for a float passed as a double; the float NULL (all bytes 0xFF) gives NULL,
   whether it arrives as such a double or as the double it widens to. */
VLM_API int32_t vlm_int8cvflt(double f, vlm_int8_t *v);
/* To the nearest double; NULL gives the double NULL (all bytes 0xFF).  0. */
VLM_API int32_t vlm_int8todbl(const vlm_int8_t *v, double *d);
/* To a float, through the double; NULL gives the float NULL (all bytes 0xFF).  0, or
   INT8_E_FLOAT when the value lies outside the float range. */
VLM_API int32_t vlm_int8toflt(const vlm_int8_t *v, float *f);

/* *r = *a + *b, *a - *b, *a * *b: 0, or INT8_E_RANGE when the result's magnitude would
   exceed 2^63 - 1 (*r is then unchanged).  The result may be the same record as an operand;
   a NULL operand gives a NULL result and 0. */
VLM_API int32_t vlm_int8add(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r);
VLM_API int32_t vlm_int8sub(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r);
VLM_API int32_t vlm_int8mul(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r);
/* *r = *a / *b, truncated toward zero: 0, or INT8_E_DIVZERO when *b is zero (*r is then
   unchanged).  A NULL operand gives a NULL result and 0. */
VLM_API int32_t vlm_int8div(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *r);
/* -1, 0 or 1 as *a is less than, equal to or greater than *b; -2 when either is NULL. */
VLM_API int32_t vlm_int8cmp(const vlm_int8_t *a, const vlm_int8_t *b);
/* Copies the whole record. */
VLM_API void vlm_int8copy(const vlm_int8_t *src, vlm_int8_t *dst);

VLM_END_DECLS

#endif
