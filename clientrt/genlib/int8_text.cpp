// Reading an INT8 from text, with the decimal and thousands separators given by the caller
// (the locale's number conventions supply them).
#include "genlib/int8_service.h"
#include "genlib/number_text.h"
#include "vlmdefs.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int32_t not_a_number = -1213;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

int32_t digit_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 99;
}

// The exponent after 'e': blanks, an optional sign, at least one digit, then the end, a
// blank or a newline.  Magnitudes beyond 2147483647 are refused.
bool read_exponent(std::string_view t, int64_t *out)
{
    size_t i = 0;
    while (i < t.size() && is_blank(t[i]))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        neg = t[i++] == '-';
    const size_t first = i;
    int64_t v = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
        v = v * 10 + (t[i] - '0');
        if (v > 2147483647)
            return false;
    }
    if (i == first || (i < t.size() && !is_blank(t[i]) && t[i] != '\n'))
        return false;
    *out = neg ? -v : v;
    return true;
}

bool starts_with(std::string_view t, size_t at, std::string_view s)
{
    return !s.empty() && t.size() - at >= s.size() && t.compare(at, s.size(), s) == 0;
}

} // namespace

int32_t int8_cvasc_seps(const char *text, int32_t len, vlm_int8_t *v, const int8_text_seps &seps)
{
    // Only the first `len` bytes, and none after a terminator, are read.
    const size_t n = len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0;
    if (n == 0) {
        int8_set_null(v);
        return 0;
    }
    std::string_view t(text, n);
    size_t i = 0;
    while (i < t.size() && is_blank(t[i]))
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        neg = t[i++] == '-';
    const std::string_view dec = seps.decimal;
    const std::string_view thou = seps.thousands;
    if (i >= t.size() || !((t[i] >= '0' && t[i] <= '9') || (!dec.empty() && t[i] == dec[0])))
        return not_a_number;

    int32_t radix = 10;
    std::string_view body = t.substr(i);
    int64_t exp10 = 0;
    if (body.size() >= 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
        radix = 16;
        body.remove_prefix(2);
        neg = false;   // a hex text is a bit pattern: its top bit gives the sign
    } else {
        const size_t e = body.find_first_of("eE");
        if (e != std::string_view::npos) {
            if (!read_exponent(body.substr(e + 1), &exp10))
                return not_a_number;
            body = body.substr(0, e);
        }
    }
    while (!body.empty() && (is_blank(body.back()) || body.back() == '\n'))
        body.remove_suffix(1);

    // The mantissa's digits, separators left out; the fraction (after the rightmost decimal
    // separator) counts toward the exponent, so 1.5e1 is 15.
    std::string_view whole = body, fraction;
    if (!dec.empty()) {
        const size_t p = body.rfind(dec);
        if (p != std::string_view::npos) {
            whole = body.substr(0, p);
            fraction = body.substr(p + dec.size());
        }
    }
    // The digits are checked first, then those above the units are taken in order; the
    // text is only walked, never copied.
    size_t whole_digits = 0;
    for (size_t k = 0; k < whole.size();) {
        if (starts_with(whole, k, thou)) {
            k += thou.size();
            continue;
        }
        if (digit_value(whole[k++]) >= radix)
            return not_a_number;
        ++whole_digits;
    }
    for (char c : fraction) {
        if (digit_value(c) >= radix)
            return not_a_number;
    }
    if (whole_digits == 0 && fraction.empty())
        return not_a_number;   // a sign or separator with no digit
    const size_t frac_digits = radix == 10 ? fraction.size() : 0;
    exp10 -= static_cast<int64_t>(frac_digits);

    // Digits below the units are cut off (toward zero).
    const size_t total = whole_digits + frac_digits;
    size_t keep = total;
    if (exp10 < 0) {
        const auto drop = static_cast<uint64_t>(-exp10);
        keep = drop >= total ? 0 : total - static_cast<size_t>(drop);
        exp10 = 0;
    }
    uint64_t mag = 0;
    const uint64_t limit = radix == 10 ? int8_max_mag : ~uint64_t{0};
    size_t taken = 0;
    // False on overflow.
    auto take = [&](char c) {
        ++taken;
        return !(__builtin_mul_overflow(mag, static_cast<uint64_t>(radix), &mag) ||
                 __builtin_add_overflow(mag, static_cast<uint64_t>(digit_value(c)), &mag) ||
                 mag > limit);
    };
    for (size_t k = 0; k < whole.size() && taken < keep;) {
        if (starts_with(whole, k, thou)) {
            k += thou.size();
            continue;
        }
        if (!take(whole[k++]))
            return INT8_E_RANGE;
    }
    for (size_t k = 0; k < frac_digits && taken < keep; ++k) {
        if (!take(fraction[k]))
            return INT8_E_RANGE;
    }
    if (radix == 16 && (mag >> 63) != 0) {
        // Two's complement: 0xFFFFFFFFFFFFFFFF is -1; the pattern of -2^63 has no INT8.
        mag = 0 - mag;
        if (mag > int8_max_mag)
            return INT8_E_RANGE;
        neg = true;
    }
    if (mag != 0) {
        for (int64_t k = 0; k < exp10; ++k) {
            if (__builtin_mul_overflow(mag, uint64_t{10}, &mag) || mag > int8_max_mag)
                return INT8_E_RANGE;
        }
    }
    int8_set(v, neg, mag);
    return 0;
}

// Reads an INT8 from the first `len` bytes of text with the decimal and thousands
// separators of the calling thread's locale context (DBMONEY's when it is set).  0; -1213
// for text that is not a number; -1284 beyond 2^63 - 1; -406 without a thread block; the
// code of a locale that cannot be loaded.
extern "C" VLM_API int32_t vlm_int8cvasc(const char *text, int32_t len, vlm_int8_t *v)
{
    if (text == nullptr || len <= 0 || text[0] == '\0') {
        int8_set_null(v);
        return 0;
    }
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    const int8_text_seps seps{std::string_view(f->decsep, static_cast<size_t>(f->decsep_len)),
                              std::string_view(f->thousep, static_cast<size_t>(f->thousep_len))};
    return int8_cvasc_seps(text, len, v, seps);
}
