// DECIMAL values written as text: digit strings rounded to significant or fixed digits in
// the thread's digit buffer, and the text of a value in a field of given width, in fixed or
// exponent form, with the locale's decimal separator and negative sign.
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/number_text.h"
#include "oslib/crt_vector.h"
#include "vlmdefs.h"

#include <cstdlib>
#include <cstring>

namespace {

// The thread's digit buffer with room for `digits` digits, a carry digit and a terminator.
char *digit_room(gentcb *g, int64_t digits)
{
    const int64_t need = (digits > 80 ? digits : 80) + 2;
    if (need > INT32_MAX)
        return nullptr;
    if (g->dec_digits == nullptr || g->dec_digits_cap < need) {
        auto *p = static_cast<char *>(crtv_realloc(g->dec_digits, static_cast<size_t>(need)));
        if (p == nullptr)
            return nullptr;
        g->dec_digits = p;
        g->dec_digits_cap = static_cast<int32_t>(need);
    }
    return g->dec_digits;
}

// How many bytes the fixed form needs: sign, integer digits (a single 0 when there are none),
// the separator and the places.
int64_t fixed_width(int64_t sign, int64_t point, int64_t places, int64_t seplen)
{
    const int64_t frac = places > 0 ? seplen + places : 0;
    return point <= 0 ? sign + frac + 1 : sign + point + frac;
}

// The fraction digit at position i (0 = first after the point) of field digits whose point
// position is `point`.
char fraction_digit(const char *digits, int32_t point, int32_t i)
{
    if (point <= 0)
        return i < -point ? '0' : digits[i + point];
    return digits[point + i];
}

void write_fixed(char *out, const char *digits, int32_t point, int32_t places, bool negative,
                 const char *sign, int32_t slen, const lvx_numfmt &f, bool floating)
{
    bool all_zero = true;
    for (int32_t i = 0; point > 0 && i < point; ++i)
        all_zero = all_zero && digits[i] == '0';
    for (int32_t i = 0; i < places; ++i)
        all_zero = all_zero && fraction_digit(digits, point, i) == '0';
    char *o = out;
    if (negative && !all_zero) {
        std::memcpy(o, sign, static_cast<size_t>(slen));
        o += slen;
    }
    if (point <= 0) {
        *o++ = '0';
    } else {
        std::memcpy(o, digits, static_cast<size_t>(point));
        o += point;
    }
    if (places <= 0)
        return;
    std::memcpy(o, f.decsep, static_cast<size_t>(f.decsep_len));
    o += f.decsep_len;
    int32_t last = -1;   // last nonzero fraction position
    for (int32_t i = 0; i < places; ++i) {
        o[i] = fraction_digit(digits, point, i);
        if (o[i] != '0')
            last = i;
    }
    // A converted floating value below 1 ends at its last significant digit.
    if (floating && point <= 0) {
        const int32_t keep = last >= 0 ? last + 1 : (places < 2 ? places : 2);
        std::memset(o + keep, '\0', static_cast<size_t>(places - keep));
    }
}

// Bytes of the exponent form beyond the mantissa digits: sign, separator, 'e', the
// exponent's sign and its two or three digits.
int32_t exponent_overhead(int32_t sign_bytes, int32_t x, int32_t seplen)
{
    return sign_bytes + (x < 0 ? 1 : 0) + 3 + (x >= 100 || x <= -100 ? 1 : 0) + seplen;
}

int32_t write_exponent(const dec_t *d, char *buf, int32_t width, int32_t x, bool negative,
                       const lvx_numfmt &f)
{
    const int32_t sbytes = negative ? f.neg_sign_len : 0;
    int32_t room = width - exponent_overhead(sbytes, x, f.decsep_len);
    char *digits = nullptr;
    for (;;) {
        if (room <= 0) {
            std::memset(buf, '*', static_cast<size_t>(width));
            return -1;
        }
        int32_t point = 0, sign = 0;
        if (const int32_t rc = dec_gen_digits(d, DEC_DIGITS_SIGNIFICANT, room, &point, &sign, &digits);
            rc != 0)
            return rc;
        // The exponent is that of the rounded digits: 9.99e-5 in two digits is 1.0e-4.
        const int32_t rx = point - 1;
        const int32_t need = exponent_overhead(sbytes, rx, f.decsep_len);
        if (rx != x && need > exponent_overhead(sbytes, x, f.decsep_len)) {
            x = rx;
            room = width - need;
            continue;
        }
        x = rx;
        break;
    }
    int32_t n = room;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    char *o = buf;
    if (negative) {
        std::memcpy(o, f.neg_sign, static_cast<size_t>(f.neg_sign_len));
        o += f.neg_sign_len;
    }
    *o++ = digits[0];
    if (n > 1) {
        std::memcpy(o, f.decsep, static_cast<size_t>(f.decsep_len));
        o += f.decsep_len;
        std::memcpy(o, digits + 1, static_cast<size_t>(n - 1));
        o += n - 1;
    }
    *o++ = 'e';
    if (x < 0)
        *o++ = '-';
    const int32_t ax = std::abs(x);
    if (ax >= 100)
        *o++ = static_cast<char>('0' + ax / 100);
    *o++ = static_cast<char>('0' + ax / 10 % 10);
    *o = static_cast<char>('0' + ax % 10);
    return 0;
}

// The decimal places a value holds: 1 at least.
int32_t places_held(const dec_t *d)
{
    const dec_view v = dec_read(d);
    if (dec_iszero(v))
        return 1;
    const int32_t n = dec_count(v);
    const int32_t p = 2 * (n - v.exp) - (dec_digit(v, n - 1) % 10 == 0 ? 1 : 0);
    return p > 0 ? p : 1;
}

char *ecvt_common(const dec_t *d, int32_t mode, int32_t n, int32_t *point, int32_t *sign)
{
    char *digits = nullptr;
    return dec_gen_digits(d, mode, n, point, sign, &digits) == 0 ? digits : nullptr;
}

int32_t ecvt_into(const dec_t *d, int32_t mode, int32_t n, int32_t *point, int32_t *sign,
                  char *buf, int32_t size)
{
    if (rt_check_alltcb() == nullptr)
        return NUMTEXT_E_NOTCB;
    char *digits = nullptr;
    if (dec_gen_digits(d, mode, n, point, sign, &digits) != 0)
        return NUMTEXT_E_ROOM;
    const size_t len = std::strlen(digits);
    if (buf == nullptr || size <= 0 || len + 1 > static_cast<size_t>(size))
        return NUMTEXT_E_ROOM;
    std::memcpy(buf, digits, len + 1);
    return 0;
}

} // namespace

int32_t dec_gen_digits(const dec_t *d, int32_t mode, int32_t n, int32_t *point, int32_t *sign,
                       char **out)
{
    gentcb *g = rt_check_gen();
    if (g == nullptr)
        return NUMTEXT_E_NOTCB;
    if (n < 0)
        n = 0;
    if (d->dec_pos == DEC_POS_NULL) {
        char *b = digit_room(g, n);
        if (b == nullptr)
            return NUMTEXT_E_NOTCB;
        std::memset(b, ' ', static_cast<size_t>(n));
        b[n] = '\0';
        *out = b;
        return 0;
    }
    const dec_view v = dec_read(d);
    char all[2 * DECSIZE];
    const char *dd = nullptr;
    int32_t nd = 0, pt = 0;
    dec_decimal_digits(v, all, &dd, &nd, &pt);
    *sign = v.sign == DEC_POS_NEG ? 1 : 0;
    int64_t wanted = n;
    if (mode != DEC_DIGITS_SIGNIFICANT) {
        wanted = int64_t{n} + pt;
        if (mode == DEC_DIGITS_FIELD && wanted < 0)
            wanted = int64_t{n} - pt;
    }
    char *b = digit_room(g, wanted < 0 ? 0 : wanted);
    if (b == nullptr)
        return NUMTEXT_E_NOTCB;
    if (wanted < 0) {   // fixed digits of a value below the last place asked for
        b[0] = '\0';
        *point = 0;
        *out = b;
        return 0;
    }
    int64_t len = wanted;
    const int64_t copy = nd < wanted ? nd : wanted;
    std::memcpy(b, dd, static_cast<size_t>(copy));
    std::memset(b + copy, '0', static_cast<size_t>(wanted - copy));
    if (nd > wanted && dd[wanted] >= '5' && (wanted > 0 || mode != DEC_DIGITS_SIGNIFICANT)) {
        int64_t q = wanted - 1;
        while (q >= 0 && b[q] == '9')
            b[q--] = '0';
        if (q >= 0) {
            ++b[q];
        } else {
            // Carried out of the first digit: 1 and zeros, one place further left.
            b[0] = '1';
            ++pt;
            if (mode != DEC_DIGITS_SIGNIFICANT) {
                if (wanted > 0)
                    b[wanted] = '0';
                len = wanted + 1;
            }
        }
    }
    if (mode == DEC_DIGITS_FIELD && len == 0)
        b[len++] = '0';
    b[len] = '\0';
    *point = pt;
    *out = b;
    return 0;
}

int32_t dec_text_field(const dec_t *d, char *buf, int32_t width, int32_t places,
                       const lvx_numfmt &f, bool floating)
{
    if (width < 0)
        width = 0;
    std::memset(buf, ' ', static_cast<size_t>(width));
    if (d->dec_pos == DEC_POS_NULL)
        return 0;
    int32_t p = places < 0 ? places_held(d) : places;
    // Places beyond both the width and any digit a value can have lead to the same text
    // (nothing is rounded there, and what fits follows from the width alone); starting
    // below them spares digits that are never shown.
    constexpr int32_t beyond_any_digit = 170;
    if (p - beyond_any_digit > width)
        p = width + beyond_any_digit;
    const char *sign = floating ? f.neg_sign : "-";
    const int32_t slen = floating ? f.neg_sign_len : 1;
    int32_t point = 0, negative = 0;
    for (;;) {
        char *digits = nullptr;
        if (const int32_t rc = dec_gen_digits(d, DEC_DIGITS_FIELD, p, &point, &negative, &digits);
            rc != 0)
            return rc;
        const int64_t c = fixed_width(negative ? slen : 0, point, p, f.decsep_len);
        if (c <= width) {
            write_fixed(buf, digits, point, p, negative != 0, sign, slen, f, floating);
            return 0;
        }
        if (point < -3 || point <= -p)
            break;
        const int64_t over = c - width;
        if (p >= over) {
            p -= static_cast<int32_t>(over);
            continue;
        }
        if (over == int64_t{p} + 1 && p > 0) {
            p = 0;
            continue;
        }
        break;
    }
    return write_exponent(d, buf, width, point - 1, negative != 0, f);
}

// The text of a value in a field of `width` bytes with `places` decimals (-1: the places
// the value holds, at least one), blank-filled and without terminator; fewer places, then
// the exponent form, when the value does not fit.  NULL gives blanks.  0; -1 when not even
// the exponent form fits (the field is then all '*'); -406 without a thread block; the code
// of a locale that cannot be loaded.
extern "C" VLM_API int32_t dectoasc(const dec_t *d, char *buf, int32_t width, int32_t places)
{
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    return dec_text_field(d, buf, width, places, *f, false);
}

// As dectoasc, for a value converted from a floating number: the sign is the locale's
// negative sign, and the fraction of a value below 1 ends at its last significant digit
// (the places after it hold NUL bytes).
extern "C" VLM_API int32_t dbltoasc(const dec_t *d, char *buf, int32_t width, int32_t places)
{
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    return dec_text_field(d, buf, width, places, *f, true);
}

// The value's digits rounded half up to `ndigit` significant digits (dececvt) or to `ndigit`
// digits after the point (decfcvt), in the calling thread's digit buffer, which the next
// conversion on the thread overwrites.  *decpt counts the digits before the point, *sign is
// 1 for a negative value; NULL gives ndigit blanks and leaves both alone.  Null without a
// thread block or memory.
extern "C" VLM_API char *dececvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign)
{
    return ecvt_common(d, DEC_DIGITS_SIGNIFICANT, ndigit, decpt, sign);
}

extern "C" VLM_API char *decfcvt(const dec_t *d, int32_t ndigit, int32_t *decpt, int32_t *sign)
{
    return ecvt_common(d, DEC_DIGITS_FIXED, ndigit, decpt, sign);
}

// dececvt and decfcvt into the caller's buffer of `size` bytes.  0; -1273 when the digits and
// their terminator do not fit (or no digit buffer can be had); -406 without a thread block.
extern "C" VLM_API int32_t vlm_dececvt(const dec_t *d, int32_t ndigit, int32_t *decpt,
                                       int32_t *sign, char *buf, int32_t size)
{
    return ecvt_into(d, DEC_DIGITS_SIGNIFICANT, ndigit, decpt, sign, buf, size);
}

extern "C" VLM_API int32_t vlm_decfcvt(const dec_t *d, int32_t ndigit, int32_t *decpt,
                                       int32_t *sign, char *buf, int32_t size)
{
    return ecvt_into(d, DEC_DIGITS_FIXED, ndigit, decpt, sign, buf, size);
}
