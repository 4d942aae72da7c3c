/* The byte-level encodings of SQLI fields, free of any connection or buffer state, so that the
   runtime's buffered message I/O and a stand-in server encode and decode the same bytes.
   Integers travel big-endian; a float or double travels big-endian when the float format is
   SQLI_FLT_BIG and little-endian otherwise.  Plain C: it compiles alone in C and in C++. */
#ifndef CLIENTRT_SQLRT_SQLI_CODEC_H
#define CLIENTRT_SQLRT_SQLI_CODEC_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "decimal.h"
#include "int8.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Float format 1 sends IEEE values most significant byte first; 0 and 2 least first. */
#define SQLI_FLT_BIG 1

#define SQLI_SHORT_SIZE 2
#define SQLI_LONG_SIZE 4
#define SQLI_INT8_SIZE 10
#define SQLI_FLOAT_SIZE 4
#define SQLI_DOUBLE_SIZE 8
/* A DECIMAL field's length that means no packed bytes follow. */
#define SQLI_DECIMAL_ABSENT 0xFFFF
/* The longest packed DECIMAL form a reader accepts, and the most bytes a DECIMAL field of
   this writer takes (length, packed form, pad). */
#define SQLI_DECIMAL_MAX_PACKED 20
#define SQLI_DECIMAL_MAX_FIELD (SQLI_SHORT_SIZE + DECSIZE + 2)
/* The largest count a 2-byte length field holds. */
#define SQLI_COUNT_MAX 0xFFFF

/* Fixed-size encoders: each writes exactly its field's size at out (no alignment needed).
   The integer ones are inline: every message code and length goes through them. */
static inline void sqli_enc_short(int32_t v, unsigned char *out) /* the low 16 bits */
{
    out[0] = (unsigned char)((uint32_t)v >> 8);
    out[1] = (unsigned char)v;
}
static inline void sqli_enc_long(int32_t v, unsigned char *out)
{
    out[0] = (unsigned char)((uint32_t)v >> 24);
    out[1] = (unsigned char)((uint32_t)v >> 16);
    out[2] = (unsigned char)((uint32_t)v >> 8);
    out[3] = (unsigned char)v;
}
/* The stored form of the value library: sign word (0x0001, 0xFFFF; 0x0000 for NULL), low
   word, high word. */
static inline void sqli_enc_int8(const vlm_int8_t *v, unsigned char *out)
{
    const int null = v->sign == INT8_SIGN_NULL;
    sqli_enc_short(null ? 0 : (v->sign < 0 ? -1 : 1), out);
    sqli_enc_long(null ? 0 : (int32_t)v->data[0], out + SQLI_SHORT_SIZE);
    sqli_enc_long(null ? 0 : (int32_t)v->data[1], out + SQLI_SHORT_SIZE + SQLI_LONG_SIZE);
}
void sqli_enc_float(double v, int32_t fltmode, unsigned char *out); /* narrowed to single */
void sqli_enc_double(double v, int32_t fltmode, unsigned char *out);
/* The 2-byte length of a counted string or padded run: 0, or -1 (nothing written) when n
   does not fit the field. */
int32_t sqli_enc_count(size_t n, unsigned char *out);
/* Copies n bytes, n at most 16, in at most two overlapping moves of a fixed size: the
   fields are short, and a general copy costs more than they do.  Reads and writes only
   [0, n). */
static inline void sqli_copy_small(unsigned char *dst, const unsigned char *src, size_t n)
{
    if (n >= 8) {
        uint64_t a, b;
        memcpy(&a, src, 8);
        memcpy(&b, src + n - 8, 8);
        memcpy(dst, &a, 8);
        memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        memcpy(&a, src, 4);
        memcpy(&b, src + n - 4, 4);
        memcpy(dst, &a, 4);
        memcpy(dst + n - 4, &b, 4);
    } else if (n >= 2) {
        uint16_t a, b;
        memcpy(&a, src, 2);
        memcpy(&b, src + n - 2, 2);
        memcpy(dst, &a, 2);
        memcpy(dst + n - 2, &b, 2);
    } else if (n == 1) {
        dst[0] = src[0];
    }
}

/* The DECIMAL field of a positive value in normal form (1..DECSIZE digits, the first not
   zero), whose digits go as they stand: the bytes written at out (at most
   SQLI_DECIMAL_MAX_FIELD, the field's size exactly), or 0 with nothing written for any other
   value, which sqli_enc_decimal packs. */
static inline size_t sqli_enc_decimal_plain(const dec_t *v, unsigned char *out)
{
    const int32_t nd = v->dec_ndgts;
    if (v->dec_pos != DEC_POS_POS || nd < 1 || nd > DECSIZE || v->dec_dgts[0] == 0)
        return 0;
    const size_t n = (size_t)nd + 1;
    sqli_enc_short((int32_t)n, out);
    out[SQLI_SHORT_SIZE] = (unsigned char)(((v->dec_exp + 64) & 0x7F) | 0x80);
    sqli_copy_small(out + SQLI_SHORT_SIZE + 1, (const unsigned char *)v->dec_dgts, (size_t)nd);
    if (n & 1)
        out[SQLI_SHORT_SIZE + n] = 0;
    return SQLI_SHORT_SIZE + n + (n & 1);
}
/* A whole DECIMAL field (length, packed form, pad) into out of cap bytes: the bytes written,
   or 0 (nothing written) when cap is too small or the value's digit count is out of range. */
size_t sqli_enc_decimal(const dec_t *v, unsigned char *out, size_t cap);

/* Fixed-size decoders: each reads exactly its field's size at in. */
static inline int32_t sqli_dec_ushort(const unsigned char *in) /* zero-extended */
{
    return (int32_t)(((uint32_t)in[0] << 8) | in[1]);
}
static inline int32_t sqli_dec_short(const unsigned char *in) /* sign-extended */
{
    return (int32_t)(int16_t)(uint16_t)(((uint32_t)in[0] << 8) | in[1]);
}
static inline int32_t sqli_dec_long(const unsigned char *in)
{
    return (int32_t)(((uint32_t)in[0] << 24) | ((uint32_t)in[1] << 16) | ((uint32_t)in[2] << 8) |
                     in[3]);
}
/* An INT8's stored form: 0 and *out the value (NULL for sign word 0x0000), or -1 with *out
   untouched for a sign word other than 0x0001, 0xFFFF and 0x0000 or a magnitude beyond
   2^63 - 1. */
static inline int32_t sqli_dec_int8(const unsigned char *in, vlm_int8_t *out)
{
    const int32_t sign = sqli_dec_short(in);
    const uint32_t low = (uint32_t)sqli_dec_long(in + SQLI_SHORT_SIZE);
    const uint32_t high = (uint32_t)sqli_dec_long(in + SQLI_SHORT_SIZE + SQLI_LONG_SIZE);
    if (sign == INT8_SIGN_NULL) {
        out->data[0] = 0;
        out->data[1] = 0;
        out->sign = INT8_SIGN_NULL;
        return 0;
    }
    if ((sign != INT8_SIGN_POS && sign != INT8_SIGN_NEG) || high > 0x7FFFFFFFu)
        return -1;
    out->data[0] = low;
    out->data[1] = high;
    /* zero is positive whatever its sign word */
    out->sign = (int16_t)(sign == INT8_SIGN_NEG && (low | high) != 0 ? INT8_SIGN_NEG : INT8_SIGN_POS);
    return 0;
}
double sqli_dec_float(const unsigned char *in, int32_t fltmode);
double sqli_dec_double(const unsigned char *in, int32_t fltmode);

/* The bounded reader over bytes that came from outside: every get below reads from
   (buf, len) starting at pos and either
   - SQLI_RD_OK: takes the whole field (pad included) and advances pos past it;
   - SQLI_RD_MORE: the bytes end inside the field; nothing is taken or written, and need
     holds how many bytes from pos the field needs as far as can be told yet (the length
     field of a counted field first, then the whole field), so the caller can fetch more and
     call again on the longer bytes;
   - SQLI_RD_BAD: the bytes present are no valid field of that kind; nothing is written and
     pos stays, but need holds the field's whole extent when its length is known, so that a
     caller may step over it.
   No get ever reads outside (buf, len) or assumes alignment. */
typedef struct sqli_rd {
    const unsigned char *buf;
    size_t len;
    size_t pos;
    size_t need;
} sqli_rd;

enum { SQLI_RD_OK = 0, SQLI_RD_MORE = 1, SQLI_RD_BAD = -1 };

static inline void sqli_rd_init(sqli_rd *rd, const void *buf, size_t len)
{
    rd->buf = (const unsigned char *)buf;
    rd->len = buf ? len : 0;
    rd->pos = 0;
    rd->need = 0;
}
int32_t sqli_rd_char(sqli_rd *rd, int32_t *out);
int32_t sqli_rd_short(sqli_rd *rd, int32_t *out);
int32_t sqli_rd_ushort(sqli_rd *rd, int32_t *out);
int32_t sqli_rd_long(sqli_rd *rd, int32_t *out);
/* BAD for bytes that hold no INT8 value. */
int32_t sqli_rd_int8(sqli_rd *rd, vlm_int8_t *out);
int32_t sqli_rd_float(sqli_rd *rd, int32_t fltmode, double *out);
int32_t sqli_rd_double(sqli_rd *rd, int32_t fltmode, double *out);
/* n bytes and their pad when n is odd; *out points into the reader's bytes. */
int32_t sqli_rd_bytes(sqli_rd *rd, size_t n, const unsigned char **out);
/* A counted string: *out and *n view its bytes inside the reader's bytes. */
int32_t sqli_rd_string(sqli_rd *rd, const unsigned char **out, size_t *n);
/* A DECIMAL field.  Length SQLI_DECIMAL_ABSENT: OK after the two length bytes, *present 0
   and *out untouched.  A length over SQLI_DECIMAL_MAX_PACKED, or a packed form that holds no
   value: BAD, *out untouched.  Otherwise *present 1 and *out the value.  Inline: every
   DECIMAL of a row goes through it, and its common case is a few steps. */
static inline int32_t sqli_rd_decimal(sqli_rd *rd, dec_t *out, int32_t *present);

/* The packed bytes of a DECIMAL field, n of them (1..SQLI_DECIMAL_MAX_PACKED), as the value
   library reads them: 1 and *out the value, or -1 with *out untouched when they hold none. */
int32_t sqli_unpack_decimal(const unsigned char *packed, size_t n, dec_t *out);

/* The common case of sqli_unpack_decimal: a positive value of at most DECSIZE digit bytes,
   all at most 99, whose significant digits stand at an exponent in range.  1 and *out the
   value, or 0 with *out untouched for every other form. */
static inline int32_t sqli_unpack_decimal_plain(const unsigned char *packed, size_t n, dec_t *out)
{
    if (n < 2 || n - 1 > DECSIZE || (packed[0] & 0x80) == 0)
        return 0;
    const unsigned char *d = packed + 1;
    size_t end = n - 1, start = 0;
    /* Every digit byte at most 99, taken in two overlapping words read straight from the
       bytes: a byte above 99 has its top bit set, or sets it when 28 is added to its low
       seven bits, and no such sum carries into the next byte. */
    uint64_t w0 = 0, w1 = 0;
    if (end >= 8) {
        memcpy(&w0, d, 8);
        memcpy(&w1, d + end - 8, 8);
    } else if (end >= 4) {
        uint32_t a, b;
        memcpy(&a, d, 4);
        memcpy(&b, d + end - 4, 4);
        w0 = a;
        w1 = b;
    } else if (end >= 2) {
        uint16_t a, b;
        memcpy(&a, d, 2);
        memcpy(&b, d + end - 2, 2);
        w0 = a;
        w1 = b;
    } else {
        w0 = d[0];
    }
    const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full, plus28 = 0x1C1C1C1C1C1C1C1Cull;
    if (((((w0 & low7) + plus28) | w0 | ((w1 & low7) + plus28) | w1) & 0x8080808080808080ull) != 0)
        return 0;
    while (end > 0 && d[end - 1] == 0)
        --end;
    while (start < end && d[start] == 0)
        ++start;
    const int32_t exp = (packed[0] & 0x7F) - 64 - (int32_t)start;
    if (end == start || exp < DEC_EXP_MIN || exp >= DEC_EXP_OVERFLOW)
        return 0;
    memset(out->dec_dgts, 0, DECSIZE);
    sqli_copy_small((unsigned char *)out->dec_dgts, d + start, end - start);
    out->dec_ndgts = (int16_t)(end - start);
    out->dec_pos = DEC_POS_POS;
    out->dec_exp = (int16_t)exp;
    return 1;
}

static inline int32_t sqli_rd_decimal(sqli_rd *rd, dec_t *out, int32_t *present)
{
    if (rd->len - rd->pos < SQLI_SHORT_SIZE) {
        rd->need = SQLI_SHORT_SIZE;
        return SQLI_RD_MORE;
    }
    const unsigned char *field = rd->buf + rd->pos;
    const size_t n = ((size_t)field[0] << 8) | field[1];
    if (n == SQLI_DECIMAL_ABSENT) {
        *present = 0;
        rd->pos += SQLI_SHORT_SIZE;
        return SQLI_RD_OK;
    }
    const size_t total = SQLI_SHORT_SIZE + n + (n & 1);
    if (n > SQLI_DECIMAL_MAX_PACKED) {
        rd->need = total;
        return SQLI_RD_BAD;
    }
    if (rd->len - rd->pos < total) {
        rd->need = total;
        return SQLI_RD_MORE;
    }
    /* Written straight to *out: only a value known good is written. */
    if (sqli_unpack_decimal_plain(field + SQLI_SHORT_SIZE, n, out) == 0 &&
        sqli_unpack_decimal(field + SQLI_SHORT_SIZE, n, out) < 0) {
        rd->need = total;
        return SQLI_RD_BAD;
    }
    *present = 1;
    rd->pos += total;
    return SQLI_RD_OK;
}

#ifdef __cplusplus
}
#endif

#endif
