// Digits to numbers and numbers to digits without the process's C locale: the conversions
// read and write '.' as the decimal point whatever setlocale was told, so that the locale
// context alone decides the text.
#include <charconv>
#include <cmath>
#include <limits>

#include "lc_numtext.h"

namespace {

int32_t numprim_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// The sign, prefix and digits of an integer: *used 0 when nothing converts.
uint32_t numprim_magnitude(const char *s, size_t n, int32_t base, bool *neg, size_t *used,
                           bool *range)
{
    *neg = false;
    *used = 0;
    *range = false;
    if (base != 0 && (base < 2 || base > 36))
        return 0;
    size_t i = 0;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        *neg = s[i] == '-';
        ++i;
    }
    bool hex_prefix = i + 2 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
                      numprim_digit(s[i + 2]) < 16;
    if ((base == 0 || base == 16) && hex_prefix) {
        i += 2;
        base = 16;
    } else if (base == 0) {
        base = i < n && s[i] == '0' ? 8 : 10;
    }
    if (i >= n || numprim_digit(s[i]) >= base)
        return 0;
    uint32_t mag = 0;
    auto [end, ec] = std::from_chars(s + i, s + n, mag, base);
    *used = static_cast<size_t>(end - s);
    if (ec == std::errc::result_out_of_range) {
        *range = true;
        return std::numeric_limits<uint32_t>::max();
    }
    return mag;
}

// The decimal exponent of the first significant digit of a decimal text that did not fit a
// double: above 0 it overflowed, else it underflowed.
int64_t numprim_magnitude_exponent(const char *s, size_t n)
{
    size_t i = 0;
    int64_t lead = 0; // digits before the point, after leading zeros
    int64_t zeros = 0; // zeros after the point before the first significant digit
    bool seen = false;
    bool point = false;
    for (; i < n; ++i) {
        char c = s[i];
        if (c == '.') {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (c != '0')
                seen = true;
            if (!point && seen)
                ++lead;
            else if (point && !seen)
                ++zeros;
        } else {
            break;
        }
    }
    int64_t exp = 0;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            neg = s[i++] == '-';
        for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i)
            if (exp < 100000000)
                exp = exp * 10 + (s[i] - '0');
        exp = neg ? -exp : exp;
    }
    return (lead > 0 ? lead : -zeros) + exp;
}

} // namespace

int32_t zq_nt_scan_long(const char *s, size_t n, int32_t base, size_t *used, bool *range)
{
    bool neg = false;
    uint32_t mag = numprim_magnitude(s, n, base, &neg, used, range);
    if (*used == 0)
        return 0;
    if (neg) {
        if (*range || mag > 2147483648u) {
            *range = true;
            return std::numeric_limits<int32_t>::min();
        }
        return static_cast<int32_t>(-static_cast<int64_t>(mag));
    }
    if (*range || mag > 2147483647u) {
        *range = true;
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(mag);
}

uint32_t zq_nt_scan_ulong(const char *s, size_t n, int32_t base, size_t *used, bool *range)
{
    bool neg = false;
    uint32_t mag = numprim_magnitude(s, n, base, &neg, used, range);
    if (*used == 0 || *range)
        return mag;
    return neg ? 0u - mag : mag;
}

double zq_nt_scan_double(const char *s, size_t n, size_t *used, bool *range)
{
    *used = 0;
    *range = false;
    size_t i = 0;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        neg = s[i] == '-';
        ++i;
    }
    // Only decimal digits and a point may start the number: no second sign, no "inf",
    // "nan" or hexadecimal forms.
    if (i >= n || !((s[i] >= '0' && s[i] <= '9') || s[i] == '.'))
        return 0.0;
    double v = 0.0;
    auto [end, ec] = std::from_chars(s + i, s + n, v, std::chars_format::general);
    if (ec == std::errc::invalid_argument)
        return 0.0;
    *used = static_cast<size_t>(end - s);
    if (ec == std::errc::result_out_of_range) {
        *range = true;
        v = numprim_magnitude_exponent(s + i, static_cast<size_t>(end - (s + i))) > 0
                ? HUGE_VAL
                : 0.0;
    }
    return neg ? -v : v;
}

bool zq_nt_print_double(double v, char conv, int32_t precision, bool alt, zq_nt_text &out)
{
    out.clear();
    bool upper = conv == 'E' || conv == 'G';
    char lower = static_cast<char>(upper ? conv - 'A' + 'a' : conv);
    if (precision < 0)
        precision = 6;
    // The longest fixed text is the 309 digits of the largest double, its point and the
    // fraction digits.
    size_t room = static_cast<size_t>(precision) + 330;
    if (!out.resize(room))
        return false;
    char *first = out.data();
    char *last = first + room;
    std::to_chars_result r{};
    if (lower == 'f') {
        r = std::to_chars(first, last, v, std::chars_format::fixed, precision);
    } else if (lower == 'e') {
        r = std::to_chars(first, last, v, std::chars_format::scientific, precision);
    } else {
        int32_t p = precision == 0 ? 1 : precision;
        if (!alt) {
            r = std::to_chars(first, last, v, std::chars_format::general, p);
        } else {
            // '#' keeps the trailing zeros: choose the style as %g does, by the exponent the
            // value has with p significant digits.
            r = std::to_chars(first, last, v, std::chars_format::scientific, p - 1);
            int32_t x = 0;
            for (char *q = first; q < r.ptr; ++q)
                if (*q == 'e') {
                    std::from_chars(q + (q[1] == '+' ? 2 : 1), r.ptr, x);
                    break;
                }
            if (p > x && x >= -4)
                r = std::to_chars(first, last, v, std::chars_format::fixed, p - 1 - x);
        }
    }
    if (r.ec != std::errc())
        return false;
    out.shrink(static_cast<size_t>(r.ptr - first));
    if (alt) {
        // The alternate form always has a decimal point.
        size_t n = out.size();
        size_t e = 0;
        bool point = false;
        for (; e < n && out[e] != 'e'; ++e)
            point = point || out[e] == '.';
        if (!point) {
            if (!out.push('\0'))
                return false;
            for (size_t k = out.size() - 1; k > e; --k)
                out[k] = out[k - 1];
            out[e] = '.';
        }
    }
    if (upper)
        for (size_t k = 0; k < out.size(); ++k)
            if (out[k] == 'e')
                out[k] = 'E';
    return true;
}
