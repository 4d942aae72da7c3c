// DECIMAL values from and to the machine's numbers: 2-byte integers held in an int, 4-byte
// integers, floats and doubles.
#include "core/cfg_getenv.h"
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/number_text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

constexpr uint64_t double_null_bits = ~uint64_t{0};
constexpr uint32_t float_null_bits = ~uint32_t{0};

// The smallest double that a float cannot hold: FLT_MAX plus half its last place (a tie
// there rounds to even, which is beyond FLT_MAX).
constexpr double float_overflow = 0x1.ffffffp127;

// VLM_USE_PREC_16 set to exactly "1": floating values keep one significant digit less.
// Read once per thread; without a thread block the switch is off.
bool use_prec16()
{
    gentcb *g = rt_check_gen();
    if (g == nullptr)
        return false;
    if ((g->flags & GEN_FLAG_PREC16_READ) == 0) {
        const char *v = vlm_getenv("VLM_USE_PREC_16");
        if (v != nullptr && std::strcmp(v, "1") == 0)
            g->flags |= GEN_FLAG_PREC16_VAL;
        g->flags |= GEN_FLAG_PREC16_READ;
    }
    return (g->flags & GEN_FLAG_PREC16_VAL) != 0;
}

// A finite, nonzero double rounded to `n` (1..17) significant digits.
int32_t dec_from_double(double v, int32_t n, dec_t *r)
{
    // Scientific form: [-]d[.ddd]e[+-]xx, correctly rounded and independent of the C
    // locale.
    char text[40];
    const auto res = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::scientific,
                                   n - 1);
    *res.ptr = '\0';
    char digits[20];
    int32_t nd = 0;
    const char *p = text;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9' && nd < n)
            digits[nd++] = *p;
    }
    int32_t exp10 = 0;
    std::from_chars(*(p + 1) == '+' ? p + 2 : p + 1, res.ptr, exp10);
    // d digits stand before the decimal point; with d odd the first digit pairs with an
    // implied leading zero.
    const int32_t d = exp10 + 1;
    uint8_t pairs[10] = {};
    int32_t np = 0;
    int32_t k = 0;
    if (d % 2 != 0)
        pairs[np++] = static_cast<uint8_t>(digits[k++] - '0');
    for (; k < nd; k += 2) {
        const int32_t lo = k + 1 < nd ? digits[k + 1] - '0' : 0;
        pairs[np++] = static_cast<uint8_t>((digits[k] - '0') * 10 + lo);
    }
    return decnorm(r, negative ? DEC_POS_NEG : DEC_POS_POS, ((d + 1) & ~1) / 2, pairs, np);
}

int32_t dec_from_floating(double v, int32_t digits, dec_t *r)
{
    if (!std::isfinite(v))
        return DEC_E_NAN_INF;
    if (v == 0) {
        dec_set_zero(r);
        return 0;
    }
    dec_set_null(r);
    return dec_from_double(v, use_prec16() ? digits - 1 : digits, r);
}

// The integer part of a non-NULL value when it lies within -2147483647..2147483647.
bool dec_to_int32(const dec_view &v, int32_t *out)
{
    if (dec_iszero(v) || v.exp <= 0) {
        *out = 0;
        return true;
    }
    if (v.exp > 5)
        return false;
    int64_t whole = 0;
    for (int32_t i = 0; i < v.exp; ++i)
        whole = whole * 100 + dec_digit(v, i);
    const bool fraction = dec_count(v) > v.exp;
    if (whole > 2147483647 || (whole == 2147483647 && fraction))
        return false;
    *out = static_cast<int32_t>(v.sign == DEC_POS_NEG ? -whole : whole);
    return true;
}

} // namespace

// -32768, the 2-byte NULL, gives NULL; any other int converts as a 4-byte integer.
extern "C" VLM_API int32_t deccvint(int32_t i, dec_t *r)
{
    if (i == -32768) {
        dec_set_null(r);
        return 0;
    }
    return deccvlong(i, r);
}

extern "C" VLM_API int32_t deccvlong(int32_t l, dec_t *r)
{
    if (l == INT32_MIN) {
        dec_set_null(r);
        return 0;
    }
    uint32_t mag = l < 0 ? 0u - static_cast<uint32_t>(l) : static_cast<uint32_t>(l);
    uint8_t pairs[5];
    for (int32_t i = 4; i >= 0; --i) {
        pairs[i] = static_cast<uint8_t>(mag % 100);
        mag /= 100;
    }
    return decnorm(r, l < 0 ? DEC_POS_NEG : DEC_POS_POS, 5, pairs, 5);
}

// The fraction is cut off.  NULL gives -32768; beyond -32767..32767 -1200 and *out is not
// written.
extern "C" VLM_API int32_t dectoint(const dec_t *d, int32_t *out)
{
    if (d->dec_pos == DEC_POS_NULL) {
        *out = -32768;
        return 0;
    }
    int32_t l = 0;
    if (dectolong(d, &l) != 0 || l < -32767 || l > 32767)
        return DEC_E_OVERFLOW;
    *out = l;
    return 0;
}

// The fraction is cut off.  NULL gives INT32_MIN; a value beyond -2147483647..2147483647
// (its fraction counted) gives -1200 and *out is not written.
extern "C" VLM_API int32_t dectolong(const dec_t *d, int32_t *out)
{
    const dec_view v = dec_read(d);
    if (v.sign == DEC_POS_NULL) {
        *out = INT32_MIN;
        return 0;
    }
    int32_t l = 0;
    if (!dec_to_int32(v, &l))
        return DEC_E_OVERFLOW;
    *out = l;
    return 0;
}

// 17 significant digits (16 under VLM_USE_PREC_16), rounded to nearest.  The double NULL
// gives NULL; NaN and infinity -1223 with *r unchanged.
extern "C" VLM_API int32_t deccvdbl(double v, dec_t *r)
{
    if (std::bit_cast<uint64_t>(v) == double_null_bits) {
        dec_set_null(r);
        return 0;
    }
    return dec_from_floating(v, 17, r);
}

// A float passed as a double: 9 significant digits (8 under VLM_USE_PREC_16).  The float
// NULL gives NULL whether it arrives as the double NULL or widened (widening keeps its sign
// and payload, so it is no longer all 0xFF).
extern "C" VLM_API int32_t deccvflt(double f, dec_t *r)
{
    const double widened = static_cast<double>(std::bit_cast<float>(float_null_bits));
    const uint64_t bits = std::bit_cast<uint64_t>(f);
    if (bits == double_null_bits || bits == std::bit_cast<uint64_t>(widened)) {
        dec_set_null(r);
        return 0;
    }
    return dec_from_floating(f, 9, r);
}

// The double nearest the value (ties to even).  NULL gives the double NULL.  0; -406
// without a thread block; the code of a locale that cannot be loaded (*out is then not
// written).
extern "C" VLM_API int32_t dectodbl(const dec_t *d, double *out)
{
    const dec_view v = dec_read(d);
    if (v.sign == DEC_POS_NULL) {
        *out = std::bit_cast<double>(double_null_bits);
        return 0;
    }
    // Number text of the runtime is read in the locale's conventions, so a conversion to a
    // double needs them even though the digits here are read without them.
    const lvx_numfmt *fmt = nullptr;
    if (const int32_t rc = numfmt_current(&fmt); rc != 0)
        return rc;
    if (dec_iszero(v)) {
        *out = 0.0;
        return 0;
    }
    // [-]0.<digits>e<2 * exp>: every value has at most 32 digits and its exponent lies
    // well inside the double's range.
    char text[48];
    char *p = text;
    if (v.sign == DEC_POS_NEG)
        *p++ = '-';
    *p++ = '0';
    *p++ = '.';
    const int32_t n = dec_count(v);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t pair = dec_digit(v, i);
        *p++ = static_cast<char>('0' + pair / 10);
        *p++ = static_cast<char>('0' + pair % 10);
    }
    *p++ = 'e';
    p = std::to_chars(p, text + sizeof text, 2 * v.exp).ptr;
    double x = 0;
    std::from_chars(text, p, x);
    *out = x;
    return 0;
}

// Through the nearest double.  NULL gives the float NULL; a value beyond the float's range
// gives -1222 and *out is not written (it would otherwise become an infinity); the errors of
// dectodbl.
extern "C" VLM_API int32_t dectoflt(const dec_t *d, float *out)
{
    double x = 0;
    if (const int32_t rc = dectodbl(d, &x); rc != 0)
        return rc;
    if (std::bit_cast<uint64_t>(x) == double_null_bits) {
        *out = std::bit_cast<float>(float_null_bits);
        return 0;
    }
    if (std::fabs(x) >= float_overflow)
        return DEC_E_FLTRANGE;
    *out = static_cast<float>(x);
    return 0;
}
