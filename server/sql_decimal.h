// The stand-in's own reading of a DECIMAL record and its own packed DECIMAL form, the form
// in which DECIMAL, MONEY, DATETIME and INTERVAL values sit in the rows it sends: a sign and
// exponent byte, then base-100 digit bytes.  Kept apart from the client's writer and reader,
// so that a misreading of the form on one side is not written and read alike by both.
#ifndef SERVER_SQL_DECIMAL_H
#define SERVER_SQL_DECIMAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "decimal.h"

namespace vs {

// The significant base-100 digits of a record: its digit count taken as 0..16, leading
// zero digits skipped (the exponent lowered for each), trailing zero digits not counted.
// Zero has no digits, exponent -64 and counts as positive.
struct dec_digits {
    int32_t sign = DEC_POS_POS;   // DEC_POS_POS, DEC_POS_NEG or DEC_POS_NULL
    int32_t exp = DEC_EXP_ZERO;   // the exponent of the first digit
    int32_t count = 0;
    uint8_t d[DECSIZE] = {};
};
dec_digits digits_of(const dec_t &v);

// The value in `len` bytes: NULL as all zero bytes; zero as 0x80 and zero bytes; otherwise
// byte 0 the exponent + 64 (bit 7 set for a positive value; the exponent byte XOR 0x7F for
// a negative one), then the digits, the first len - 1 of them, rounded half up at the first
// that does not fit; a negative value's digit bytes in base-100 complement.
void pack_decimal(const dec_t &v, unsigned char *out, int32_t len);

// n bytes from src to dst (not overlapping), in overlapping word moves for the short texts
// rows are made of.
inline void row_copy(char *dst, const char *src, size_t n)
{
    if (n > 32) {
        std::memcpy(dst, src, n);
    } else if (n >= 16) {
        char a[16], b[16];
        std::memcpy(a, src, 16);
        std::memcpy(b, src + n - 16, 16);
        std::memcpy(dst, a, 16);
        std::memcpy(dst + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, src, 8);
        std::memcpy(&b, src + n - 8, 8);
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, src, 4);
        std::memcpy(&b, src + n - 4, 4);
        std::memcpy(dst, &a, 4);
        std::memcpy(dst + n - 4, &b, 4);
    } else if (n > 0) {
        dst[0] = src[0];
        dst[n / 2] = src[n / 2];
        dst[n - 1] = src[n - 1];
    }
}

} // namespace vs

#endif
