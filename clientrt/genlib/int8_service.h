// INT8 services for the other files and layers of the runtime: the decimal text with a
// terminator, the 64-bit machine form of the SQL protocol's file requests, division with
// remainder, and the record read as one magnitude.
#ifndef CLIENTRT_GENLIB_INT8_SERVICE_H
#define CLIENTRT_GENLIB_INT8_SERVICE_H

#include <cstdint>
#include <cstring>
#include <string_view>

#include "int8.h"

// The largest magnitude an INT8 holds.
inline constexpr uint64_t int8_max_mag = 0x7FFFFFFFFFFFFFFF;

// The 64-bit machine form's NULL.  The smallest 64-bit number has no INT8 value, so it can
// stand for NULL without hiding one.
inline constexpr int64_t int8_machine_null = INT64_MIN;

inline uint64_t int8_mag(const vlm_int8_t *v)
{
    return (static_cast<uint64_t>(v->data[1]) << 32) | v->data[0];
}

// The magnitude's two words written as one where the machine's word order is theirs.
inline void int8_store_mag(vlm_int8_t *v, uint64_t mag)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(v->data, &mag, sizeof mag);
#else
    v->data[0] = static_cast<uint32_t>(mag);
    v->data[1] = static_cast<uint32_t>(mag >> 32);
#endif
}

inline void int8_set(vlm_int8_t *v, bool negative, uint64_t mag)
{
    v->data[0] = static_cast<uint32_t>(mag);
    v->data[1] = static_cast<uint32_t>(mag >> 32);
    v->sign = static_cast<int16_t>(negative && mag != 0 ? INT8_SIGN_NEG : INT8_SIGN_POS);
}

inline void int8_set_null(vlm_int8_t *v)
{
    v->data[0] = 0;
    v->data[1] = 0;
    v->sign = INT8_SIGN_NULL;
}

// The decimal text of a value ('-' and digits; "0" for zero; empty for NULL) with its
// terminator, into `size` bytes (25 always suffice).  0, or INT8_E_WIDTH when it does not
// fit (the buffer then holds an empty text when size > 0).
int32_t vlm_int8tostr(const vlm_int8_t *v, char *buf, int32_t size);
// The text of a value in radix 10 (as vlm_int8tostr) or 16 ("0x" and the 16 hexadecimal
// digits of its two's-complement form), into `size` bytes; NULL gives size - 1 blanks.  0,
// INT8_E_WIDTH when it does not fit (the buffer then holds an empty text), -1 for another
// radix (nothing written).
int32_t vlm_int8toasc_radix(const vlm_int8_t *v, char *buf, int32_t size, int32_t radix);

// The 64-bit machine form: NULL is int8_machine_null both ways.  vlm_int8toint64 gives 0,
// or INT8_E_RANGE for a magnitude beyond 2^63 - 1 (*out unchanged).
int32_t vlm_int8toint64(const vlm_int8_t *v, int64_t *out);
void vlm_int8cvint64(int64_t in, vlm_int8_t *v);

// The magnitudes of two values compared: 1 when |a| > |b|, -1 when |a| < |b|, 0 when they
// are equal (a NULL counts as magnitude 0).
int32_t int8_magcmp(const vlm_int8_t *a, const vlm_int8_t *b);

// Quotient (truncated toward zero; sign negative when exactly one operand is) and, when
// `rem` is not null, remainder (the sign of a).  A NULL operand makes the quotient NULL
// and leaves the remainder alone: 0.  A zero divisor: INT8_E_DIVZERO, nothing written.
// The outputs may be the same records as the operands.
int32_t int8_divmod(const vlm_int8_t *a, const vlm_int8_t *b, vlm_int8_t *quot,
                    vlm_int8_t *rem);

// Reads an INT8 from the first `len` bytes of a text (a terminator ends it earlier): blanks,
// an optional sign, then decimal digits with thousands separators anywhere in the integer
// part, an optional fraction after the decimal separator and an optional exponent after 'e'
// or 'E', applied to the whole mantissa (1.5e1 is 15; the result is cut toward zero); or
// "0x" and up to 64 bits of hexadecimal digits read as two's complement.  An empty text is
// NULL.  0; -1213 for text that is not a number; INT8_E_RANGE beyond 2^63 - 1.  The
// separators come from the caller, so that the locale's conventions are read once, there.
struct int8_text_seps {
    std::string_view decimal;     // may be empty: no fraction is then read
    std::string_view thousands;   // may be empty
};
int32_t int8_cvasc_seps(const char *text, int32_t len, vlm_int8_t *v, const int8_text_seps &seps);

#endif
