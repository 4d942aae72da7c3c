// Integers and floating-point numbers between text and values in a locale's numeric and
// monetary conventions.  The locale handling (blanks, sign strings, decimal points, digit
// grouping) happens here; the digits go through the locale-independent primitives, so the
// process's setlocale never changes what a text means.
#include <cerrno>
#include <limits>

#include "lc_numtext.h"
#include "zq_numfmt.h"
#include "zq_text.h"

namespace {

// A grouped text of this many characters or more cannot be a 32-bit number and is refused.
constexpr size_t numtext_group_limit = 256;

const zq_wchar *numtext_skip_space(zq_locale *ctx, const zq_wchar *p)
{
    // The explicit test for 0 keeps the walk inside the string whatever the class lookup says
    // about the terminator.
    while (*p != 0 && zq_nt_isspace(ctx, *p))
        ++p;
    return p;
}

// 1 when a multibyte string begins with its terminator.
bool numtext_mb_empty(const zq_locale *ctx, const char *s)
{
    // A terminator can be several bytes long, so a leading 0 byte alone does not mean empty: with
    // a terminator of two bytes, 0x00 0x35 is a character. The loop leaves at the first byte that
    // is not 0 and so reads nothing past the terminator.
    for (int32_t i = 0; i < zq_nt_term_size(ctx); ++i)
        if (s[i] != 0)
            return false;
    return true;
}

// The integer conversion of both signednesses.  *range tells overflow; *ok is false when a
// grouped text fails (error 7 is then stored).
struct numtext_int_scan {
    // 64 bits hold both the int32_t and the uint32_t results, so one struct serves both
    // conversions and the caller narrows it to its own type.
    int64_t value = 0;
    bool range = false;
    bool ok = true;
    // Just after the last character converted, or the start of the input, blanks included, when
    // nothing converts.
    const zq_wchar *end = nullptr;
};

// Works in three steps: take the sign off, reduce the rest to narrow characters while noting where
// each one ended in the input, then let zq_nt_scan_long or zq_nt_scan_ulong decide how many of
// them form a number. The noted offsets turn that count back into an input position.
numtext_int_scan numtext_scan_int(zq_locale *ctx, const zq_wchar *s, int32_t base,
                                  bool grouping, bool is_signed)
{
    numtext_int_scan r;
    r.end = s;
    const zq_wchar *first = numtext_skip_space(ctx, s);
    const zq_wchar *p = first;
    const zq_lc_values &v = ctx->lc_values;

    // The sign as the text has it, handed on as one narrow character.
    char sign = 0;
    // The locale's sign strings are tried first and only for signed conversions; a plain '-' or
    // '+' is accepted for both. After a locale sign, a further '-' or '+' stays in the digits,
    // where the scan stops at it and converts nothing.
    if (is_signed) {
        if (size_t n = zq_nt_starts(p, v.num_negative_sign_w); n != 0) {
            sign = '-';
            p += n;
        } else if (size_t k = zq_nt_starts(p, v.num_positive_sign_w); k != 0) {
            sign = '+';
            p += k;
        }
    }
    if (sign == 0 && (*p == '-' || *p == '+'))
        sign = static_cast<char>(*p++);

    zq_nt_text narrow;
    zq_nt_buf<size_t> ends; // offset in p after each narrow digit character
    bool nomem = false;
    size_t rest = zq_nt_wlen(p);
    if (grouping) {
        // The limit counts the sign as well as the rest, since p - first is what the sign took up.
        // Nothing is cut short: a text at the limit fails as a whole.
        if (static_cast<size_t>(p - first) + rest >= numtext_group_limit ||
            !zq_nt_ungroup(p, rest, v.thousands_sep_w, v.grouping, narrow, ends, &nomem)) {
            zq_set_error(ctx, nomem ? ZQ_ENOMEM : ZQ_EINVAL);
            r.ok = false;
            return r;
        }
    } else {
        size_t n = 0;
        // Stops before the first character above 255, because the cast to char below would drop
        // its high bits: 0x0131 would turn into 0x31, the digit '1'.
        while (n < rest && p[n] <= 255)
            ++n;
        // Room for all n entries is taken here, which is why the pushes in the loop below go
        // unchecked.
        if (!narrow.reserve(n) || !ends.reserve(n)) {
            zq_set_error(ctx, ZQ_ENOMEM);
            r.ok = false;
            return r;
        }
        for (size_t i = 0; i < n; ++i) {
            narrow.push(static_cast<char>(p[i]));
            ends.push(i + 1);
        }
    }

    zq_nt_text text;
    if ((sign != 0 && !text.push(sign)) || !text.append(narrow.data(), narrow.size())) {
        zq_set_error(ctx, ZQ_ENOMEM);
        r.ok = false;
        return r;
    }
    size_t used = 0;
    if (is_signed)
        r.value = zq_nt_scan_long(text.data(), text.size(), base, &used, &r.range);
    else
        r.value = zq_nt_scan_ulong(text.data(), text.size(), base, &used, &r.range);
    size_t lead = sign != 0 ? 1 : 0;
    // text has the sign in front while ends does not, hence the subtraction of lead. For "-12x"
    // the scan uses 3 characters, lead is 1, and ends[1] is 2, so the end lies two characters
    // after the sign. For a grouped "1,234" it uses 4, and ends[3] is 5, which counts the
    // separator.
    if (used > lead)
        r.end = p + ends[used - lead - 1];
    return r;
}

// Overflow is told twice, through errno and through *range. The exported wide functions drop the
// flag and leave errno to their caller, while numtext_mb_int needs the flag to store a context
// error.
template <typename T>
T numtext_wide_int(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t base,
                   int32_t grouping, bool is_signed, bool *range)
{
    errno = 0;
    *range = false;
    // Set before any check, so that each early return leaves the end at the start of the input.
    if (end != nullptr)
        *end = const_cast<zq_wchar *>(s);
    if (ctx == nullptr || s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    numtext_int_scan r = numtext_scan_int(ctx, s, base, grouping != 0, is_signed);
    // The error is already stored in the context. This value is the same for both types, so a
    // failed unsigned conversion also gives 2147483647 here.
    if (!r.ok)
        return static_cast<T>(2147483647);
    if (end != nullptr)
        *end = const_cast<zq_wchar *>(r.end);
    if (r.range) {
        errno = ERANGE;
        *range = true;
    }
    // On overflow this is the limit the scan chose: the int32_t minimum or maximum, or the
    // uint32_t maximum. An unsigned "-1" is no overflow and wraps to 4294967295.
    return static_cast<T>(r.value);
}

// The multibyte forms: widen, convert, map the end back.
template <typename T>
T numtext_mb_int(zq_locale *ctx, const char *s, char **end, int32_t base, int32_t grouping,
                 bool is_signed, T error_value)
{
    if (end != nullptr)
        *end = const_cast<char *>(s);
    if (ctx == nullptr || s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return error_value;
    }
    if (numtext_mb_empty(ctx, s)) {
        zq_set_error(ctx, ZQ_ERANGE);
        return error_value;
    }
    zq_nt_wtext wide;
    if (zq_nt_widen(ctx, s, wide) != 0)
        return error_value;
    if (wide.empty())
        return error_value;
    zq_wchar *wend = nullptr;
    bool range = false;
    T v = numtext_wide_int<T>(ctx, wide.data(), &wend, base, grouping, is_signed, &range);
    // Out of range gives error_value in either direction, so the signed form returns 2147483647
    // for a text below the minimum too, not the clamped minimum.
    if (range) {
        zq_set_error(ctx, ZQ_ERANGE);
        v = error_value;
    }
    if (end != nullptr) {
        // wend counts wide characters, but the caller needs a byte position, so the same number of
        // multibyte characters is stepped over from s. If that fails, *end keeps the value s it
        // was given at the top.
        const char *m = zq_nt_mb_advance(ctx, s, static_cast<size_t>(wend - wide.data()));
        if (m == nullptr)
            return static_cast<T>(-1);
        *end = const_cast<char *>(m);
    }
    return v;
}

// Writes the digits of a magnitude with the sign and the separators.
int32_t numtext_to_wide(zq_locale *ctx, zq_wchar *out, int32_t size, bool negative,
                        uint32_t magnitude, int32_t base, int32_t grouping)
{
    // Done ahead of the argument checks, so a bad base or a text that does not fit leaves an empty
    // string behind.
    if (out != nullptr && size > 0)
        out[0] = 0;
    if (base < 2 || base > 36 || ctx == nullptr || out == nullptr)
        return 0;
    // Filled from the right, as the lowest digit comes first. Base 2 needs at most 32 digits,
    // which takes indices 32 down to 1. For 255 in base 16, n ends as 2 and first points at digits
    // + 31. The loop runs once even for 0, giving "0".
    zq_wchar digits[33];
    size_t n = 0;
    do {
        uint32_t d = magnitude % static_cast<uint32_t>(base);
        digits[32 - n++] = d < 10 ? '0' + d : 'A' + (d - 10);
        magnitude /= static_cast<uint32_t>(base);
    } while (magnitude != 0);
    const zq_wchar *first = digits + 33 - n;

    zq_nt_wtext text;
    // Output uses a plain '-', not the locale's sign string; only the separators come from the
    // locale.
    bool ok = (!negative || text.push('-'));
    if (grouping)
        ok = ok && zq_nt_group_digits(first, n, ctx->lc_values.thousands_sep_w,
                                      ctx->lc_values.grouping, text);
    else
        ok = ok && text.append(first, n);
    if (!ok) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return 0;
    }
    // Success returns the length with the terminator, so "-42" gives 4. A text that does not fit
    // returns size, which an exact fit does as well; out[0] tells them apart, being 0 only when
    // nothing was written.
    if (size < 0 || text.size() + 1 > static_cast<size_t>(size))
        return size;
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    out[text.size()] = 0;
    return static_cast<int32_t>(text.size() + 1);
}

int32_t numtext_to_mb(zq_locale *ctx, char *out, int32_t size, bool negative,
                      uint32_t magnitude, int32_t base, int32_t grouping)
{
    if (ctx == nullptr || out == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    // The wide text holds the sign, 32 digits and their separators.
    size_t room = 34 + 32 * zq_nt_wlen(ctx->lc_values.thousands_sep_w);
    // A size smaller than the full room is passed on as the limit for the wide text, which
    // numtext_to_wide then leaves empty if it is too long. The room is at least 1, so there is a
    // place for that terminator.
    if (size >= 0 && static_cast<size_t>(size) < room)
        room = static_cast<size_t>(size) > 0 ? static_cast<size_t>(size) : 1;
    zq_nt_wtext wide;
    if (!wide.resize(room)) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return -1;
    }
    numtext_to_wide(ctx, wide.data(), static_cast<int32_t>(room), negative, magnitude, base,
                    grouping);
    if (size <= 0)
        return 0;
    return zq_full_wcstombs(ctx, reinterpret_cast<unsigned char *>(out), wide.data(), size);
}

// The integer digits of a floating text, grouped or not; false with error 7 on misplaced
// separators (or 3 without memory).
bool numtext_float_int_digits(zq_locale *ctx, const zq_wchar *&p, const zq_wchar *sep,
                              const zq_grouping &g, bool grouping, zq_nt_text &text,
                              zq_nt_buf<const zq_wchar *> &pos)
{
    auto digit = [](zq_wchar c) { return c >= '0' && c <= '9'; };
    // Without usable grouping the digits end at the first other character, so "1,234" reads as 1
    // and the separator is left unread.
    if (!grouping || g.count <= 0 || zq_nt_wlen(sep) == 0) {
        for (; digit(*p); ++p)
            if (!text.push(static_cast<char>(*p)) || !pos.push(p + 1)) {
                zq_set_error(ctx, ZQ_ENOMEM);
                return false;
            }
        return true;
    }
    // The run of digits and separators; a separator counts only when a digit follows it.
    size_t sep_len = zq_nt_wlen(sep);
    size_t n = 0;
    while (true) {
        if (digit(p[n])) {
            // Looking at the digit after the separator leaves a trailing one outside the number:
            // "1,234," stops after the 4. Reading p[n + sep_len] stays within the string, as the
            // separator matched in full before it.
            ++n;
        } else if (n > 0 && zq_nt_starts(p + n, sep) != 0 && digit(p[n + sep_len])) {
            n += sep_len;
        } else {
            break;
        }
        if (n >= numtext_group_limit) {
            zq_set_error(ctx, ZQ_EINVAL);
            return false;
        }
    }
    zq_nt_text digits;
    zq_nt_buf<size_t> ends;
    bool nomem = false;
    if (!zq_nt_ungroup(p, n, sep, g, digits, ends, &nomem)) {
        zq_set_error(ctx, nomem ? ZQ_ENOMEM : ZQ_EINVAL);
        return false;
    }
    // ends holds offsets from the p of this moment, so they are turned into pointers before p
    // moves on. For "1,234" the digits 1234 get the offsets 1, 3, 4 and 5.
    for (size_t i = 0; i < digits.size(); ++i)
        if (!text.push(digits[i]) || !pos.push(p + ends[i])) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return false;
        }
    p += n;
    return true;
}

// Builds a normalised text with '-', digits, '.' and an exponent, and hands it to
// zq_nt_scan_double. text and ends must grow together, one entry per character, because the end of
// the number is looked up by the count of characters used.
double numtext_wide_double(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t grouping,
                           int32_t monetary, bool *range)
{
    errno = 0;
    *range = false;
    if (end != nullptr)
        *end = const_cast<zq_wchar *>(s);
    if (ctx == nullptr || s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0.0;
    }
    const zq_lc_values &v = ctx->lc_values;
    const zq_wchar *neg = monetary ? v.negative_sign_w : v.num_negative_sign_w;
    const zq_wchar *pos_sign = monetary ? v.positive_sign_w : v.num_positive_sign_w;
    const zq_wchar *point = monetary ? v.mon_decimal_point_w : v.decimal_point_w;
    const zq_wchar *sep = monetary ? v.mon_thousands_sep_w : v.thousands_sep_w;
    const zq_grouping &g = monetary ? v.mon_grouping : v.grouping;

    const zq_wchar *p = numtext_skip_space(ctx, s);
    zq_nt_text text;                  // the normalised narrow text
    zq_nt_buf<const zq_wchar *> ends; // the input position after each of its characters
    bool ok = true;
    if (size_t n = zq_nt_starts(p, neg); n != 0) {
        p += n;
        ok = text.push('-') && ends.push(p);
    } else if (size_t k = zq_nt_starts(p, pos_sign); k != 0) {
        // A positive sign is skipped and not pushed, as it does not change the value; neither text
        // nor ends gets an entry.
        p += k;
    } else if (*p == '-') {
        ++p;
        ok = text.push('-') && ends.push(p);
    } else if (*p == '+') {
        ++p;
    }
    // Either 0 or 1, however long the locale's sign string is, since a negative sign is stored as
    // a single '-'.
    size_t sign_len = text.size();

    bool point_first = point != nullptr && point[0] != 0 && *p == point[0];
    if (ok && !point_first) {
        if (!numtext_float_int_digits(ctx, p, sep, g, grouping != 0, text, ends))
            return 0.0;
        // No digit and no decimal point: the result is 0.0 with no error stored, and *end stays at
        // s.
        if (text.size() == sign_len)
            return 0.0;
    }
    auto digit = [](zq_wchar c) { return c >= '0' && c <= '9'; };
    auto exponent = [&]() {
        // The exponent is taken only if a digit follows it, directly or after a sign. In "2e+"
        // nothing is consumed here, and the end stays before the 'e'.
        if ((*p == 'e' || *p == 'E') &&
            (digit(p[1]) || ((p[1] == '+' || p[1] == '-') && digit(p[2])))) {
            ok = ok && text.push('e') && ends.push(p + 1);
            ++p;
            if (*p == '+' || *p == '-') {
                ok = ok && text.push(static_cast<char>(*p)) && ends.push(p + 1);
                ++p;
            }
            for (; ok && digit(*p); ++p)
                ok = text.push(static_cast<char>(*p)) && ends.push(p + 1);
        }
    };
    // The locale's decimal point may be several characters long; it becomes one '.' whose entry in
    // ends lies after all of them.
    if (size_t n = zq_nt_starts(p, point); n != 0) {
        p += n;
        ok = ok && text.push('.') && ends.push(p);
        for (; ok && digit(*p); ++p)
            ok = text.push(static_cast<char>(*p)) && ends.push(p + 1);
    }
    exponent();
    if (!ok) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return 0.0;
    }
    if (text.empty())
        return 0.0;
    size_t used = 0;
    double d = zq_nt_scan_double(text.data(), text.size(), &used, range);
    // Reached by texts such as a lone decimal point, which pass the digit check above but hold no
    // number.
    if (used == 0) {
        zq_set_error(ctx, ZQ_ENOCONV);
        return 0.0;
    }
    if (*range)
        errno = ERANGE;
    // For a grouped "1,234.5kg" the text is "1234.5", 6 characters are used, and ends[5] points 7
    // characters into the input, at the 'k'.
    if (end != nullptr)
        *end = const_cast<zq_wchar *>(ends[used - 1]);
    return d;
}

} // namespace

extern "C" {

VLM_API int32_t zq_wcstol(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t base,
                          int32_t grouping)
{
    bool range = false;
    return numtext_wide_int<int32_t>(ctx, s, end, base, grouping, true, &range);
}

VLM_API uint32_t zq_wcstoul(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t base,
                            int32_t grouping)
{
    bool range = false;
    return numtext_wide_int<uint32_t>(ctx, s, end, base, grouping, false, &range);
}

VLM_API int32_t zq_mbstol(zq_locale *ctx, const char *s, char **end, int32_t base,
                          int32_t grouping)
{
    return numtext_mb_int<int32_t>(ctx, s, end, base, grouping, true, 2147483647);
}

VLM_API uint32_t zq_mbstoul(zq_locale *ctx, const char *s, char **end, int32_t base,
                            int32_t grouping)
{
    return numtext_mb_int<uint32_t>(ctx, s, end, base, grouping, false, 0xFFFFFFFFu);
}

VLM_API int32_t zq_ltowcs(zq_locale *ctx, zq_wchar *out, int32_t size, int32_t value,
                          int32_t base, int32_t grouping)
{
    // Negating in unsigned arithmetic is defined for every value: -2147483648 gives the magnitude
    // 2147483648, which an int32_t could not hold.
    uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return numtext_to_wide(ctx, out, size, value < 0, mag, base, grouping);
}

VLM_API int32_t zq_ultowcs(zq_locale *ctx, zq_wchar *out, int32_t size, uint32_t value,
                           int32_t base, int32_t grouping)
{
    return numtext_to_wide(ctx, out, size, false, value, base, grouping);
}

VLM_API int32_t zq_ltombs(zq_locale *ctx, char *out, int32_t size, int32_t value, int32_t base,
                          int32_t grouping)
{
    uint32_t mag = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    return numtext_to_mb(ctx, out, size, value < 0, mag, base, grouping);
}

VLM_API int32_t zq_ultombs(zq_locale *ctx, char *out, int32_t size, uint32_t value,
                           int32_t base, int32_t grouping)
{
    return numtext_to_mb(ctx, out, size, false, value, base, grouping);
}

VLM_API double zq_wcstod_num_mon(zq_locale *ctx, const zq_wchar *s, zq_wchar **end,
                                 int32_t grouping, int32_t monetary)
{
    bool range = false;
    return numtext_wide_double(ctx, s, end, grouping, monetary, &range);
}

VLM_API double zq_wcstod(zq_locale *ctx, const zq_wchar *s, zq_wchar **end, int32_t grouping)
{
    bool range = false;
    return numtext_wide_double(ctx, s, end, grouping, 0, &range);
}

VLM_API double zq_mbstod(zq_locale *ctx, const char *s, char **end, int32_t grouping)
{
    if (end != nullptr)
        *end = const_cast<char *>(s);
    if (ctx == nullptr || s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 2147483647.0;
    }
    if (numtext_mb_empty(ctx, s)) {
        zq_set_error(ctx, ZQ_ERANGE);
        return 2147483647.0;
    }
    zq_nt_wtext wide;
    if (zq_nt_widen(ctx, s, wide) != 0)
        return 2147483647.0;
    if (wide.empty())
        return 2147483647.0;
    zq_wchar *wend = nullptr;
    bool range = false;
    double v = numtext_wide_double(ctx, wide.data(), &wend, grouping, 0, &range);
    // The flag is set for underflow as well as overflow, so a value too small for a double also
    // returns 2147483647.0 here, where the wide form gives a zero.
    if (range) {
        zq_set_error(ctx, ZQ_ERANGE);
        v = 2147483647.0;
    }
    if (end != nullptr) {
        const char *m = zq_nt_mb_advance(ctx, s, static_cast<size_t>(wend - wide.data()));
        if (m == nullptr)
            return -1.0;
        *end = const_cast<char *>(m);
    }
    return v;
}

} // extern "C"
