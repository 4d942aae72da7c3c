// DECIMAL values read from text in the conventions of the calling thread's locale context:
// signs, the decimal and thousands separators (DBMONEY's when it is set), digit grouping,
// exponents and hexadecimal integers.
#include "core/tcb.h"
#include "genlib/decimal_internal.h"
#include "genlib/number_text.h"
#include "vlmdefs.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int32_t kept_digits_max = 32;
// Decimal exponents (digits before the point) a value may have: 1e-130 .. 1e124.
constexpr int64_t text_exp_min = -129;
constexpr int64_t text_exp_max = 125;

// Separators and signs are one character: the first byte decides nearly always.
inline bool at_text(std::string_view t, size_t at, const char *s, int32_t len)
{
    return len > 0 && at < t.size() && t[at] == s[0] && t.size() - at >= static_cast<size_t>(len) &&
           (len == 1 || std::memcmp(t.data() + at + 1, s + 1, static_cast<size_t>(len) - 1) == 0);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A thousands separator at `at`.  A blank separator counts only when a digit follows it:
// otherwise it is a trailing blank.
bool at_thousands(std::string_view t, size_t at, const lvx_numfmt &f)
{
    if (!at_text(t, at, f.thousep, f.thousep_len))
        return false;
    if (f.thousep[0] != ' ')
        return true;
    const size_t next = at + static_cast<size_t>(f.thousep_len);
    return next < t.size() && is_digit(t[next]);
}

// The integer part from its first digit, t[start, end), read from the right against the
// grouping: each size says how many characters stand between separators, 0 repeats the
// last size, CHAR_MAX (or a negative size) allows no further separator.  Only the positions
// where the grouping puts a separator are tested.
bool grouping_holds(std::string_view t, size_t start, size_t end, const lvx_numfmt &f)
{
    size_t pos = end;
    const auto sep_len = static_cast<size_t>(f.thousep_len);
    auto sep_before = [&](size_t p) {
        return p - start >= sep_len && std::memcmp(t.data() + p - sep_len, f.thousep, sep_len) == 0;
    };
    // Steps over k characters leftwards; false when fewer remain.
    auto take = [&](int32_t k) {
        for (int32_t i = 0; i < k; ++i) {
            if (pos == start)
                return false;
            pos -= sep_before(pos) ? sep_len : 1;
        }
        return true;
    };
    // After a group: the text used up, or a separator that is due.  1 go on, 0 done, -1 bad.
    auto due = [&]() {
        if (pos == start)
            return 0;
        if (!sep_before(pos))
            return -1;
        pos -= sep_len;
        return 1;
    };
    const auto first = static_cast<signed char>(f.grouping[0]);
    if (first <= 0 || first == 127)
        return false;   // no grouping: no separator may stand anywhere
    int32_t last = 0;
    for (int k = 0; k < 3; ++k) {
        const auto g = static_cast<signed char>(f.grouping[k]);
        if (g < 0 || g == 127) {
            for (size_t p = pos; p > start; --p)
                if (sep_before(p))
                    return false;
            return true;
        }
        if (g == 0) {
            for (;;) {
                if (!take(last))
                    return true;
                const int r = due();
                if (r <= 0)
                    return r == 0;
            }
        }
        if (!take(g))
            return true;
        const int r = due();
        if (r <= 0)
            return r == 0;
        last = g;
    }
    return true;
}

// The end of the integer part that starts at `start`: digits and thousands separators.
size_t integer_end(std::string_view t, size_t start, const lvx_numfmt &f)
{
    size_t j = start;
    while (j < t.size()) {
        if (is_digit(t[j]))
            ++j;
        else if (at_thousands(t, j, f))
            j += static_cast<size_t>(f.thousep_len);
        else
            break;
    }
    return j;
}

bool only_blanks_to_end(std::string_view t, size_t j)
{
    while (j < t.size() && numtext_blank(t[j]))
        ++j;
    return j == t.size() || t[j] == '\n';
}

// "0x" and hexadecimal digits: a magnitude of at most 32 bits, converted exactly.
int32_t read_hex(std::string_view t, size_t j, bool negative, dec_t *r)
{
    uint32_t magnitude = 0;
    const size_t end = numtext_hex32(t, j, &magnitude);
    if (end == std::string_view::npos || end == j || !only_blanks_to_end(t, end))
        return NUMTEXT_E_NOTNUM;
    uint64_t v = magnitude;
    uint8_t pairs[5];
    for (int32_t i = 4; i >= 0; --i) {
        pairs[i] = static_cast<uint8_t>(v % 100);
        v /= 100;
    }
    return decnorm(r, negative ? DEC_POS_NEG : DEC_POS_POS, 5, pairs, 5);
}

int32_t read_number(std::string_view t, size_t i, const lvx_numfmt &f, dec_t *r)
{
    bool negative = false;
    if (at_text(t, i, f.neg_sign, f.neg_sign_len)) {
        i += static_cast<size_t>(f.neg_sign_len);
        negative = true;
    } else if (at_text(t, i, f.pos_sign, f.pos_sign_len)) {
        i += static_cast<size_t>(f.pos_sign_len);
    } else if (f.pos_sign_len == 0 && i < t.size() && t[i] == '+') {
        ++i;
    } else if (i < t.size() && t[i] == '-') {
        ++i;
        negative = true;
    }
    if (i >= t.size() || !(is_digit(t[i]) || at_text(t, i, f.decsep, f.decsep_len)))
        return NUMTEXT_E_NOTNUM;
    if (t[i] == '0' && i + 1 < t.size() && (t[i + 1] == 'x' || t[i + 1] == 'X'))
        return read_hex(t, i + 2, negative, r);

    char kept[kept_digits_max];
    int32_t nkept = 0;
    int64_t e10 = 0;   // digits before the point, from the first significant one
    bool point = false, significant = false, any_digit = false, grouped = false;
    const size_t start = i;
    size_t j = i;
    while (j < t.size()) {
        if (at_text(t, j, f.decsep, f.decsep_len)) {
            if (point)
                return NUMTEXT_E_NOTNUM;
            point = true;
            j += static_cast<size_t>(f.decsep_len);
            continue;
        }
        if (f.thousep_len > 0 && at_text(t, j, f.thousep, f.thousep_len)) {
            if (point || !at_thousands(t, j, f)) {
                if (f.thousep[0] == ' ')
                    break;   // a blank after the number
                return NUMTEXT_E_NOTNUM;
            }
            if (!grouped) {
                grouped = true;
                if (!grouping_holds(t, start, integer_end(t, start, f), f))
                    return NUMTEXT_E_NOTNUM;
            }
            j += static_cast<size_t>(f.thousep_len);
            continue;
        }
        const char c = t[j];
        if (!is_digit(c))
            break;
        any_digit = true;
        ++j;
        if (!significant && c == '0') {
            if (point)
                --e10;
            continue;
        }
        significant = true;
        if (nkept < kept_digits_max)
            kept[nkept++] = c;   // later digits are dropped, not rounded
        if (!point)
            ++e10;
    }
    if (!any_digit)
        return NUMTEXT_E_NOTNUM;
    if (j < t.size() && (t[j] == 'e' || t[j] == 'E')) {
        ++j;
        bool eneg = false;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            eneg = t[j++] == '-';
        const size_t first = j;
        int64_t x = 0;
        for (; j < t.size() && is_digit(t[j]); ++j)
            if (x < 1000000)
                x = x * 10 + (t[j] - '0');
        if (j == first)
            return NUMTEXT_E_NOTNUM;
        e10 += eneg ? -x : x;
    }
    if (e10 < text_exp_min || e10 > text_exp_max || !only_blanks_to_end(t, j))
        return NUMTEXT_E_NOTNUM;
    if (nkept == 0) {
        dec_set_zero(r);
        return 0;
    }
    // With an odd count of integer digits the first digit stands alone in its pair.
    uint8_t pairs[DECSIZE];
    int32_t np = 0, k = 0;
    if ((e10 & 1) != 0)
        pairs[np++] = static_cast<uint8_t>(kept[k++] - '0');
    for (; k < nkept && np < DECSIZE; k += 2) {
        const int32_t lo = k + 1 < nkept ? kept[k + 1] - '0' : 0;
        pairs[np++] = static_cast<uint8_t>((kept[k] - '0') * 10 + lo);
    }
    // 1e124 would take exponent 63, which marks an overflowed value: refused as such.
    const auto exp = static_cast<int32_t>(((e10 + 1) & ~int64_t{1}) / 2);
    return decnorm(r, negative ? DEC_POS_NEG : DEC_POS_POS, exp, pairs, np);
}

} // namespace

// Reads the first `len` bytes of text (a terminator ends it earlier): blanks, a sign, digits
// with the locale's thousands separators where its grouping puts them and one decimal
// separator, an optional exponent, trailing blanks; or "0x" and up to 32 bits of hexadecimal
// digits.  Blank or empty text gives NULL.  0; -1213 for text that is not a number or lies
// at 1e125 and above or below 1e-130 (the result is zero); -1200 from 1e124 up to 1e125; -406
// without a thread block; the code of a locale that cannot be loaded.
extern "C" VLM_API int32_t deccvasc(const char *text, int32_t len, dec_t *r)
{
    const size_t n = text != nullptr && len > 0 ? strnlen(text, static_cast<size_t>(len)) : 0;
    const std::string_view t(text != nullptr ? text : "", n);
    size_t i = 0;
    while (i < t.size() && numtext_blank(t[i]))
        ++i;
    if (i == t.size()) {
        dec_set_null(r);
        return 0;
    }
    const lvx_numfmt *f = nullptr;
    int32_t rc = numfmt_current(&f);
    if (rc == 0)
        rc = read_number(t, i, *f, r);
    if (rc != 0 && rc != DEC_E_OVERFLOW)
        dec_set_zero(r);
    return rc;
}
