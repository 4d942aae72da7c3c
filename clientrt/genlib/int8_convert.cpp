// INT8 conversions: the stored form, machine integers and floating point, DECIMAL, and the
// decimal text written into a field.
#include "genlib/decimal_internal.h"
#include "genlib/int8_service.h"
#include "vlmbytes.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr uint64_t double_null_bits = ~uint64_t{0};
constexpr uint32_t float_null_bits = ~uint32_t{0};

// 2^63 as a double: the first integer part beyond the INT8 range.
constexpr double two_pow_63 = 9223372036854775808.0;

// The decimal text of a non-NULL value into `out` (at least 21 bytes), no terminator; its
// length.
int32_t int8_text(const vlm_int8_t *v, char *out)
{
    const uint64_t mag = int8_mag(v);
    char *p = out;
    if (v->sign < 0 && mag != 0)
        *p++ = '-';
    const auto res = std::to_chars(p, out + 21, mag);
    return static_cast<int32_t>(res.ptr - out);
}

// The integer part of a finite double, exactly.
int32_t int8_from_double(double d, vlm_int8_t *v)
{
    if (std::bit_cast<uint64_t>(d) == double_null_bits) {
        int8_set_null(v);
        return 0;
    }
    if (!std::isfinite(d))
        return INT8_E_NAN_INF;
    const double t = std::trunc(std::fabs(d));
    if (t >= two_pow_63)
        return INT8_E_RANGE;
    int8_set(v, d < 0, static_cast<uint64_t>(t));
    return 0;
}

} // namespace

extern "C" VLM_API int32_t stint8(const vlm_int8_t *v, char *out)
{
    const bool null = v->sign == INT8_SIGN_NULL;
    const uint16_t sign = null ? 0x0000 : (v->sign < 0 ? 0xFFFF : 0x0001);
    out[0] = static_cast<char>(sign >> 8);
    out[1] = static_cast<char>(sign & 0xFF);
    stlong(null ? 0 : static_cast<int32_t>(v->data[0]), out + 2);
    stlong(null ? 0 : static_cast<int32_t>(v->data[1]), out + 6);
    return 0;
}

// The bytes come from rows and the wire: a form that holds no INT8 value is refused rather
// than handed on as a value the arithmetic was never meant to see.
extern "C" VLM_API int32_t ldint8(const char *in, vlm_int8_t *v)
{
    const auto *b = reinterpret_cast<const uint8_t *>(in);
    const auto sign = static_cast<int16_t>((b[0] << 8) | b[1]);
    // Bytes 6-9 the high word, then 2-5 the low word, each big-endian.
    uint64_t mag = 0;
    for (int32_t i = 6; i < 10; ++i)
        mag = (mag << 8) | b[i];
    for (int32_t i = 2; i < 6; ++i)
        mag = (mag << 8) | b[i];
    if (sign == INT8_SIGN_NULL) {
        int8_set_null(v);
        return 0;
    }
    if ((sign != INT8_SIGN_POS && sign != INT8_SIGN_NEG) || mag > int8_max_mag) {
        int8_set_null(v);
        return INT8_E_RANGE;
    }
    int8_set(v, sign == INT8_SIGN_NEG, mag);
    return 0;
}

extern "C" VLM_API int32_t vlm_int8cvlong(int32_t l, vlm_int8_t *v)
{
    if (l == INT32_MIN) {
        int8_set_null(v);
        return 0;
    }
    int8_set(v, l < 0, l < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(l))
                              : static_cast<uint64_t>(l));
    return 0;
}

extern "C" VLM_API int32_t vlm_int8cvint(int32_t i, vlm_int8_t *v)
{
    if (i == -32768) {
        int8_set_null(v);
        return 0;
    }
    return vlm_int8cvlong(i, v);
}

// -2147483648 has no 4-byte value apart from the NULL, so it is out of range.
extern "C" VLM_API int32_t vlm_int8tolong(const vlm_int8_t *v, int32_t *l)
{
    if (v->sign == INT8_SIGN_NULL) {
        *l = INT32_MIN;
        return 0;
    }
    const uint64_t mag = int8_mag(v);
    if (mag > 0x7FFFFFFF)
        return INT8_E_RANGE;
    const auto m = static_cast<int32_t>(mag);
    *l = v->sign < 0 ? -m : m;
    return 0;
}

extern "C" VLM_API int32_t vlm_int8toint4(const vlm_int8_t *v, int32_t *l)
{
    return vlm_int8tolong(v, l);
}

extern "C" VLM_API int32_t vlm_int8toint(const vlm_int8_t *v, int32_t *i)
{
    if (v->sign == INT8_SIGN_NULL) {
        *i = -32768;
        return 0;
    }
    int32_t l = 0;
    if (vlm_int8tolong(v, &l) != 0 || l < -32767 || l > 32767)
        return INT8_E_SMALLINT;
    *i = l;
    return 0;
}

extern "C" VLM_API int32_t vlm_int8toint2(const vlm_int8_t *v, int16_t *s)
{
    int32_t i = 0;
    const int32_t rc = vlm_int8toint(v, &i);
    if (rc == 0)
        *s = static_cast<int16_t>(i);
    return rc;
}

int32_t vlm_int8tostr(const vlm_int8_t *v, char *buf, int32_t size)
{
    char text[24];
    const int32_t n = v->sign == INT8_SIGN_NULL ? 0 : int8_text(v, text);
    if (size <= n) {
        if (size > 0)
            buf[0] = '\0';
        return INT8_E_WIDTH;
    }
    std::memcpy(buf, text, static_cast<size_t>(n));
    buf[n] = '\0';
    return 0;
}

int32_t vlm_int8toasc_radix(const vlm_int8_t *v, char *buf, int32_t size, int32_t radix)
{
    if (radix != 10 && radix != 16)
        return -1;
    if (size <= 0)
        return INT8_E_WIDTH;
    if (v->sign == INT8_SIGN_NULL) {
        std::memset(buf, ' ', static_cast<size_t>(size - 1));
        buf[size - 1] = '\0';
        return 0;
    }
    if (radix == 10)
        return vlm_int8tostr(v, buf, size);
    // "0x" and the 16 digits of the two's-complement value.
    constexpr int32_t width = 2 + 16;
    if (size <= width) {
        buf[0] = '\0';
        return INT8_E_WIDTH;
    }
    const uint64_t mag = int8_mag(v);
    const uint64_t bits = v->sign < 0 ? ~mag + 1 : mag;
    static constexpr char digits[] = "0123456789abcdef";
    buf[0] = '0';
    buf[1] = 'x';
    for (int i = 0; i < 16; ++i)
        buf[2 + i] = digits[(bits >> (60 - 4 * i)) & 0xF];
    buf[width] = '\0';
    return 0;
}

extern "C" VLM_API int32_t vlm_int8toasc(const vlm_int8_t *v, char *buf, int32_t len)
{
    if (len < 0)
        len = 0;
    if (v->sign == INT8_SIGN_NULL) {
        std::memset(buf, ' ', static_cast<size_t>(len));
        return 0;
    }
    char text[24];
    const int32_t n = int8_text(v, text);
    if (n > len) {
        std::memset(buf, '*', static_cast<size_t>(len));
        return INT8_E_WIDTH;
    }
    std::memcpy(buf, text, static_cast<size_t>(n));
    std::memset(buf + n, ' ', static_cast<size_t>(len - n));
    return 0;
}

// The integer part is taken from the digits themselves, so no text and no thread state
// are needed; the caller's record is not changed.
extern "C" VLM_API int32_t vlm_int8cvdec(const dec_t *d, vlm_int8_t *v)
{
    const dec_view dv = dec_read(d);
    if (dv.sign == DEC_POS_NULL) {
        int8_set_null(v);
        return 0;
    }
    // 100^10 is beyond 2^63: a value with more than ten integer digit pairs cannot fit.
    if (dv.exp > 10 && !dec_iszero(dv))
        return INT8_E_RANGE;
    uint64_t mag = 0;
    for (int32_t i = 0; i < dv.exp && i < DECSIZE; ++i) {
        if (__builtin_mul_overflow(mag, uint64_t{100}, &mag) ||
            __builtin_add_overflow(mag, uint64_t{dec_digit(dv, i)}, &mag))
            return INT8_E_RANGE;
    }
    if (mag > int8_max_mag)
        return INT8_E_RANGE;
    int8_set(v, dv.sign == DEC_POS_NEG, mag);
    return 0;
}

extern "C" VLM_API int32_t vlm_int8todec(const vlm_int8_t *v, dec_t *d)
{
    if (v->sign == INT8_SIGN_NULL) {
        dec_set_null(d);
        return 0;
    }
    uint64_t mag = int8_mag(v);
    uint8_t pairs[10] = {};
    for (int32_t i = 9; i >= 0 && mag != 0; --i) {
        pairs[i] = static_cast<uint8_t>(mag % 100);
        mag /= 100;
    }
    if (mag != 0)   // a record holding no INT8 value: beyond 100^10
        return INT8_E_RANGE;
    return decnorm(d, v->sign < 0 ? DEC_POS_NEG : DEC_POS_POS, 10, pairs, 10);
}

// Every double from 2^31 up is converted exactly, not through a rounded digit string.
extern "C" VLM_API int32_t vlm_int8cvdbl(double d, vlm_int8_t *v)
{
    return int8_from_double(d, v);
}

// A float NULL passed as a double is no longer all 0xFF: widening keeps its sign and
// payload, so the widened pattern is recognised as well as the plain double NULL.
extern "C" VLM_API int32_t vlm_int8cvflt(double f, vlm_int8_t *v)
{
    const double widened = static_cast<double>(std::bit_cast<float>(float_null_bits));
    if (std::bit_cast<uint64_t>(f) == std::bit_cast<uint64_t>(widened)) {
        int8_set_null(v);
        return 0;
    }
    return int8_from_double(f, v);
}

// The nearest double (ties to even), which is what reading the decimal text would give.
extern "C" VLM_API int32_t vlm_int8todbl(const vlm_int8_t *v, double *d)
{
    if (v->sign == INT8_SIGN_NULL) {
        *d = std::bit_cast<double>(double_null_bits);
        return 0;
    }
    const auto x = static_cast<double>(int8_mag(v));
    *d = v->sign < 0 ? -x : x;
    return 0;
}

extern "C" VLM_API int32_t vlm_int8toflt(const vlm_int8_t *v, float *f)
{
    if (v->sign == INT8_SIGN_NULL) {
        *f = std::bit_cast<float>(float_null_bits);
        return 0;
    }
    double d = 0;
    vlm_int8todbl(v, &d);
    const double a = std::fabs(d);
    if (a != 0 && (a < static_cast<double>(std::numeric_limits<float>::denorm_min()) ||
                   a > static_cast<double>(std::numeric_limits<float>::max())))
        return INT8_E_FLOAT;
    *f = static_cast<float>(d);
    return 0;
}

int32_t vlm_int8toint64(const vlm_int8_t *v, int64_t *out)
{
    if (v->sign == INT8_SIGN_NULL) {
        *out = int8_machine_null;
        return 0;
    }
    const uint64_t mag = int8_mag(v);
    if (mag > int8_max_mag)
        return INT8_E_RANGE;
    const auto m = static_cast<int64_t>(mag);
    *out = v->sign < 0 ? -m : m;
    return 0;
}

void vlm_int8cvint64(int64_t in, vlm_int8_t *v)
{
    if (in == int8_machine_null) {
        int8_set_null(v);
        return;
    }
    int8_set(v, in < 0, in < 0 ? 0 - static_cast<uint64_t>(in) : static_cast<uint64_t>(in));
}
