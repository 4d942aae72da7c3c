// Formatting numbers, characters and strings by a printf-like format in a locale's numeric
// conventions.  The engine writes wide text into a growable buffer bounded by the caller's
// size; the wide and multibyte entry points copy or convert that text into their output.
#include <cmath>
#include <cstdarg>

#include "fmt_directive.h"
#include "lc_chars.h"
#include "lc_numtext.h"
#include "zq_numfmt.h"

namespace {

// Precisions above this are refused with error 14: a floating text is built whole before it
// is copied, and nothing a caller can print needs more digits than a double has.
constexpr int32_t fnum_max_float_precision = 400;
// Integer digits, precision zeros included, are built whole as well.
constexpr int32_t fnum_max_int_precision = 4096;

// Fallback strings for when the locale's values supply none; they end in 0 because their users
// measure them with zq_nt_wlen.
const zq_wchar fnum_minus[] = {'-', 0};
const zq_wchar fnum_plus[] = {'+', 0};
const zq_wchar fnum_point[] = {'.', 0};

// The locale's sign strings; a context without them still marks a negative value.
const zq_wchar *fnum_negative(const zq_locale *ctx)
{
    // An empty string counts as missing here, so a negative number can't lose its mark.
    const zq_wchar *s = ctx->lc_values.num_negative_sign_w;
    return s != nullptr && s[0] != 0 ? s : fnum_minus;
}
const zq_wchar *fnum_positive(const zq_locale *ctx)
{
    // Unlike the negative sign, an empty string is kept: the plus flag then shows no mark, and the
    // space flag, which fills as many blanks as this string is long, adds nothing to an integer.
    const zq_wchar *s = ctx->lc_values.num_positive_sign_w;
    return s != nullptr ? s : fnum_plus;
}
const zq_wchar *fnum_decimal_point(const zq_locale *ctx)
{
    // Empty is refused like null, or the integer digits and the fraction would run together.
    const zq_wchar *s = ctx->lc_values.decimal_point_w;
    return s != nullptr && s[0] != 0 ? s : fnum_point;
}

// The output of one call: at most cap characters.
struct fnum_sink {
    zq_locale *ctx;
    zq_nt_wtext &text;
    size_t cap;
    // Whoever returns false sets this first: fnum_run hands it back as its result, where 0 would
    // read as success.
    int32_t error = 0;

    bool room(size_t n)
    {
        // The subtraction can't wrap, because each write asks here first and so text.size() stays
        // at or below cap. Testing text.size() + n against cap instead could overflow for a huge
        // n.
        if (n > cap - text.size()) {
            error = ZQ_E2BIG;
            return false;
        }
        return true;
    }
    bool put(const zq_wchar *s, size_t n)
    {
        if (!room(n))
            return false;
        if (!text.append(s, n)) {
            error = ZQ_ENOMEM;
            return false;
        }
        return true;
    }
    bool put(const zq_nt_wtext &s) { return put(s.data(), s.size()); }
    bool fill(zq_wchar c, size_t n)
    {
        if (!room(n))
            return false;
        if (!text.fill(c, n)) {
            error = ZQ_ENOMEM;
            return false;
        }
        return true;
    }
};

// The pad characters that bring used columns up to the width.
size_t fnum_pad_count(zq_locale *ctx, int32_t width, int64_t used, zq_wchar pad)
{
    int64_t pw = zq_nt_width(ctx, pad);
    // No width (negative), or a pad character that takes no columns, means no padding; this also
    // keeps a zero divisor out of the division below.
    if (pw <= 0 || width < 0)
        return 0;
    // pw / 2 rounds to the nearest count. With one-column pads, width 8 and 5 used columns give 3.
    // With two-column pads they give (8 + 1 - 5) / 2 = 2, which ends one column past the width.
    // Text already wider than the width gives zero or less, so it is left as it is and not cut.
    int64_t n = (width + pw / 2 - used) / pw;
    return n > 0 ? static_cast<size_t>(n) : 0;
}

// Writes the sign, prefix and body padded to the width: with '-' blanks after them, with
// '0' zeros between the prefix and the body, otherwise blanks before them.
bool fnum_emit_padded(fnum_sink &out, const zq_fmt_directive &d, const zq_nt_wtext &sign,
                      const zq_wchar *prefix, size_t prefix_len, const zq_nt_wtext &body)
{
    zq_locale *ctx = out.ctx;
    // Display columns decide the padding, while room counts characters, so the two sums are kept
    // apart.
    int64_t used = zq_nt_text_width(ctx, sign.data(), sign.size()) +
                   zq_nt_text_width(ctx, prefix, prefix_len) +
                   zq_nt_text_width(ctx, body.data(), body.size());
    bool zero = (d.flags & ZQ_FMT_ZERO) != 0;
    zq_wchar pad = zero ? '0' : ' ';
    size_t pads = fnum_pad_count(ctx, d.width, used, pad);
    // The first test bounds the content by cap, so adding the pads in the second can't wrap. Both
    // come before any output, so a value that doesn't fit is not written in part.
    if (!out.room(sign.size() + prefix_len + body.size()) ||
        !out.room(sign.size() + prefix_len + body.size() + pads))
        return false;
    if ((d.flags & ZQ_FMT_LEFT) != 0)
        return out.put(sign) && out.put(prefix, prefix_len) && out.put(body) &&
               out.fill(' ', pads);
    if (zero)
        return out.put(sign) && out.put(prefix, prefix_len) && out.fill('0', pads) &&
               out.put(body);
    return out.fill(' ', pads) && out.put(sign) && out.put(prefix, prefix_len) &&
           out.put(body);
}

// Builds the digits right to left, adds the precision's zeros, groups the result and leaves sign,
// prefix and width to fnum_emit_padded. Zeros from the precision are there before grouping and so
// can get separators; zeros from the width come afterwards and get none.
bool fnum_integer(fnum_sink &out, const zq_fmt_directive &d, va_list *ap)
{
    zq_locale *ctx = out.ctx;
    bool is_signed = d.conv == 'd' || d.conv == 'i';
    bool shrt = d.size == 'h' || d.size == 'H';
    uint32_t base = 10;
    switch (d.conv) {
    case 'o': base = 8; break;
    case 'x':
    case 'X': base = 16; break;
    case 'b': base = 2; break;
    case 'q': base = 4; break;
    default: break;
    }
    bool negative = false;
    uint32_t mag = 0;
    if (is_signed) {
        // A short argument arrives as int through the default argument promotions; the cast then
        // cuts it down, so 65535 with 'h' and 'd' prints as -1.
        int v = va_arg(*ap, int);
        if (shrt)
            v = static_cast<short>(v);
        negative = v < 0;
        // Negating in unsigned arithmetic also works for -2147483648, whose magnitude 2147483648
        // doesn't fit an int.
        mag = negative ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    } else {
        unsigned v = va_arg(*ap, unsigned);
        mag = shrt ? static_cast<unsigned short>(v) : v;
    }
    if (d.precision > fnum_max_int_precision) {
        out.error = ZQ_E2BIG;
        return false;
    }

    char letter_a = d.conv == 'X' ? 'A' : 'a';
    // 32 places are just enough for the longest case, a 32-bit magnitude in base 2.
    zq_wchar raw[32];
    size_t n = 0;
    // The body runs once even for 0, so zero gives the digit '0', also with precision 0. Digits
    // are laid down from the end: 255 in base 16 fills raw[31] and raw[30], and the number then
    // starts at raw + 32 - n.
    do {
        uint32_t dg = mag % base;
        raw[31 - n++] = dg < 10 ? '0' + dg : static_cast<zq_wchar>(letter_a + (dg - 10));
        mag /= base;
    } while (mag != 0);

    zq_nt_wtext digits;
    // Precision 5 with the value 42 gives n = 2 and zeros = 3, hence "00042". A precision of n or
    // less, or none, adds nothing.
    size_t zeros = d.precision > 0 && static_cast<size_t>(d.precision) > n
                       ? static_cast<size_t>(d.precision) - n
                       : 0;
    // The alternate octal form needs one leading zero. Precision zeros already supply it, and the
    // value 0 has it as its only digit, so 8 becomes "010" while 0 stays "0".
    if ((d.flags & ZQ_FMT_ALT) != 0 && base == 8 && zeros == 0 && raw[32 - n] != '0')
        zeros = 1;
    // ok is chained through the buffer calls below: once one fails the rest are skipped, and a
    // single test at the end reports the lack of memory.
    bool ok = digits.fill('0', zeros) && digits.append(raw + 32 - n, n);
    zq_nt_wtext body;
    if ((d.flags & ZQ_FMT_GROUP) != 0)
        ok = ok && zq_nt_group_digits(digits.data(), digits.size(),
                                      ctx->lc_values.thousands_sep_w, ctx->lc_values.grouping,
                                      body);
    else
        ok = ok && body.append(digits.data(), digits.size());

    zq_nt_wtext sign;
    if (is_signed) {
        if (negative) {
            const zq_wchar *s = fnum_negative(ctx);
            ok = ok && sign.append(s, zq_nt_wlen(s));
        } else if ((d.flags & ZQ_FMT_PLUS) != 0) {
            const zq_wchar *s = fnum_positive(ctx);
            ok = ok && sign.append(s, zq_nt_wlen(s));
        } else if ((d.flags & ZQ_FMT_SPACE) != 0) {
            ok = ok && sign.fill(' ', zq_nt_wlen(fnum_positive(ctx)));
        }
    }
    if (!ok) {
        out.error = ZQ_ENOMEM;
        return false;
    }
    zq_wchar prefix[2] = {'0', d.conv == 'X' ? zq_wchar('X') : zq_wchar('x')};
    // Only base 16 has a prefix. The octal zero was added as a digit above, and bases 2 and 4
    // ignore the flag.
    size_t prefix_len = (d.flags & ZQ_FMT_ALT) != 0 && base == 16 ? 2 : 0;
    return fnum_emit_padded(out, d, sign, prefix, prefix_len, body);
}

// "Inf" and "NaN" filled with blanks to the width; negative infinity unfilled.
bool fnum_not_finite(fnum_sink &out, const zq_fmt_directive &d, double v)
{
    static const zq_wchar inf[] = {'I', 'n', 'f'};
    static const zq_wchar nan[] = {'N', 'a', 'N'};
    if (std::isinf(v) && v < 0) {
        static const zq_wchar neg_inf[] = {'-', 'I', 'n', 'f'};
        return out.put(neg_inf, 4);
    }
    const zq_wchar *word = std::isinf(v) ? inf : nan;
    // Each word counts as three columns, so the pads follow directly from the width. The zero flag
    // is not consulted, which keeps zeros from appearing before a word.
    size_t pads = d.width > 3 ? static_cast<size_t>(d.width) - 3 : 0;
    if (!out.room(3) || !out.room(3 + pads))
        return false;
    if ((d.flags & ZQ_FMT_LEFT) != 0)
        return out.put(word, 3) && out.fill(' ', pads);
    return out.fill(' ', pads) && out.put(word, 3);
}

// Prints the absolute value as plain characters, then rebuilds it piece by piece with the locale's
// strings. The sign is made separately from the sign bit and joined in fnum_emit_padded.
bool fnum_floating(fnum_sink &out, const zq_fmt_directive &d, va_list *ap)
{
    zq_locale *ctx = out.ctx;
    double v = va_arg(*ap, double);
    // These limits also cover values given through '*', which fnum_run has filled in by now. They
    // stand before the finite test, so a width of 100 is refused for "Inf" and "NaN" too.
    if (d.width >= 100 || d.precision > fnum_max_float_precision) {
        out.error = ZQ_E2BIG;
        return false;
    }
    if (!std::isfinite(v))
        return fnum_not_finite(out, d, v);

    zq_nt_text digits;
    if (!zq_nt_print_double(std::fabs(v), static_cast<char>(d.conv), d.precision,
                            (d.flags & ZQ_FMT_ALT) != 0, digits)) {
        out.error = ZQ_ENOMEM;
        return false;
    }
    const zq_wchar *point = fnum_decimal_point(ctx);
    const zq_wchar *neg = fnum_negative(ctx);
    const zq_wchar *pos = fnum_positive(ctx);
    size_t neg_len = zq_nt_wlen(neg);
    size_t pos_len = zq_nt_wlen(pos);
    // The longer sign sets the size of a common sign field and the shorter one gets blanks before
    // it, so columns of signed numbers line up. With "-" and an empty positive sign, 5 under the
    // plus flag gets one blank in front.
    size_t sign_field = neg_len > pos_len ? neg_len : pos_len;

    // The body: integer digits (grouped for 'f' with "'"), the locale's decimal point, the
    // fraction and the exponent with the locale's signs.
    zq_nt_wtext body;
    bool ok = true;
    size_t n = digits.size();
    size_t int_end = 0;
    // Stops at the decimal point or the exponent, after 1234 in "1234.50", so that only integer
    // digits can be grouped.
    while (int_end < n && digits[int_end] >= '0' && digits[int_end] <= '9')
        ++int_end;
    zq_nt_wtext int_digits;
    for (size_t i = 0; i < int_end; ++i)
        ok = ok && int_digits.push(static_cast<zq_wchar>(digits[i]));
    if (d.conv == 'f' && (d.flags & ZQ_FMT_GROUP) != 0)
        ok = ok && zq_nt_group_digits(int_digits.data(), int_digits.size(),
                                      ctx->lc_values.thousands_sep_w, ctx->lc_values.grouping,
                                      body);
    else
        ok = ok && body.append(int_digits.data(), int_digits.size());
    // The body assigns ok outright instead of chaining it, so the loop must end at the first
    // failure or a later success would hide it.
    for (size_t i = int_end; ok && i < n; ++i) {
        char c = digits[i];
        if (c == '.') {
            ok = body.append(point, zq_nt_wlen(point));
        } else if ((c == '+' || c == '-') && i > 0 && (digits[i - 1] == 'e' || digits[i - 1] == 'E')) {
            // A sign right after 'e' or 'E' is the exponent's: in "1e-05" the '-' is replaced by
            // the locale's negative sign.
            const zq_wchar *s = c == '-' ? neg : pos;
            ok = body.append(s, zq_nt_wlen(s));
        } else {
            ok = body.push(static_cast<zq_wchar>(c));
        }
    }

    zq_nt_wtext sign;
    // The sign bit, unlike v < 0, also marks -0.0. The digits came from fabs and carry no sign of
    // their own.
    if (std::signbit(v)) {
        ok = ok && sign.fill(' ', sign_field - neg_len) && sign.append(neg, neg_len);
    } else if ((d.flags & ZQ_FMT_PLUS) != 0) {
        ok = ok && sign.fill(' ', sign_field - pos_len) && sign.append(pos, pos_len);
    } else if ((d.flags & ZQ_FMT_SPACE) != 0) {
        ok = ok && sign.fill(' ', sign_field);
    }
    if (!ok) {
        out.error = ZQ_ENOMEM;
        return false;
    }
    return fnum_emit_padded(out, d, sign, nullptr, 0, body);
}

// Text padded to the width: blanks after with '-', else '0' or blanks before.
bool fnum_padded_text(fnum_sink &out, const zq_fmt_directive &d, const zq_wchar *s, size_t n)
{
    zq_locale *ctx = out.ctx;
    zq_wchar pad = (d.flags & ZQ_FMT_ZERO) != 0 ? '0' : ' ';
    bool left = (d.flags & ZQ_FMT_LEFT) != 0;
    // Left alignment fills with blanks whatever the zero flag says, so the count must be made for
    // the blank's width.
    size_t pads = fnum_pad_count(ctx, d.width, zq_nt_text_width(ctx, s, n), left ? ' ' : pad);
    if (!out.room(n) || !out.room(n + pads))
        return false;
    if (left)
        return out.put(s, n) && out.fill(' ', pads);
    return out.fill(pad, pads) && out.put(s, n);
}

// Without 'l' or 'L' the argument is a pointer to the character's bytes, not an int as for
// printf's %c; with them it is the wide character itself.
bool fnum_character(fnum_sink &out, const zq_fmt_directive &d, va_list *ap)
{
    zq_locale *ctx = out.ctx;
    zq_wchar wc = 0;
    if (d.size == 'l' || d.size == 'L') {
        wc = va_arg(*ap, zq_wchar);
    } else {
        const auto *mb = reinterpret_cast<const unsigned char *>(va_arg(*ap, const char *));
        if (mb == nullptr) {
            out.error = ZQ_ENULL;
            return false;
        }
        if (ctx->single_byte) {
            wc = *mb;
        } else {
            int32_t err = 0;
            if (zq_char_at(ctx, mb, 4, &wc, &err) < 0) {
                out.error = ZQ_EILSEQ;
                return false;
            }
        }
    }
    return fnum_padded_text(out, d, &wc, 1);
}

// Multibyte text is widened first, so the precision counts characters and not bytes. The widened
// buffer has to live until the text is written, because s may point into it.
bool fnum_string(fnum_sink &out, const zq_fmt_directive &d, va_list *ap)
{
    zq_locale *ctx = out.ctx;
    zq_nt_wtext widened;
    const zq_wchar *s = nullptr;
    if (d.size == 'l' || d.size == 'L') {
        s = va_arg(*ap, const zq_wchar *);
    } else {
        const char *mb = va_arg(*ap, const char *);
        if (mb != nullptr) {
            if (int32_t err = zq_nt_widen(ctx, mb, widened); err != 0) {
                out.error = err;
                return false;
            }
            s = widened.data();
        }
    }
    if (s == nullptr) {
        out.error = ZQ_ENULL;
        return false;
    }
    // The whole string is measured before the bound applies, so it must be terminated even when a
    // precision is given.
    size_t n = zq_nt_wlen(s);
    // A width without a precision bounds the text as well.
    int32_t most = d.precision >= 0 ? d.precision : d.width;
    // "%5s" with "abcdefgh" gives "abcde", and so does "%3.5s", where the precision takes the
    // place of the width as the bound. This bound counts characters, while the padding counts
    // columns.
    if (most >= 0 && static_cast<size_t>(most) < n)
        n = static_cast<size_t>(most);
    return fnum_padded_text(out, d, s, n);
}

// Runs the format; 0, or the error number.
int32_t fnum_run(zq_locale *ctx, zq_nt_wtext &text, size_t cap, const zq_wchar *fmt,
                 va_list *ap)
{
    // ap is passed by pointer so that an argument read for one directive stays consumed for the
    // next.
    fnum_sink out{ctx, text, cap};
    for (const zq_wchar *p = fmt; *p != 0;) {
        if (*p != '%') {
            if (!out.put(p, 1))
                return out.error;
            ++p;
            continue;
        }
        zq_fmt_directive d;
        const zq_wchar *next = nullptr;
        if (int32_t rc = zq_fmt_parse(p + 1, zq_fmt_syntax::number, "hHlL", &d, &next); rc != 0)
            return rc;
        p = next;
        bool integer = false, floating = false;
        switch (d.conv) {
        case '%': {
            static const zq_wchar percent = '%';
            if (!out.put(&percent, 1))
                return out.error;
            // Goes on with the for loop, past the reading of arguments below.
            continue;
        }
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X': case 'b': case 'q':
            integer = true;
            break;
        case 'e': case 'E': case 'f': case 'g': case 'G':
            floating = true;
            break;
        case 'c': case 's':
            break;
        default:
            return ZQ_ENOMATCH;
        }
        // Arguments in the order width, precision, value.
        if (d.width_star) {
            int w = va_arg(*ap, int);
            if (w < 0) {
                d.flags = (d.flags | ZQ_FMT_LEFT) & ~ZQ_FMT_ZERO;
                // -2147483648 has no positive counterpart in an int and negating it would
                // overflow, so the largest int stands in.
                w = w == -2147483647 - 1 ? 2147483647 : -w;
            }
            d.width = w;
        }
        if (d.precision_star) {
            int pr = va_arg(*ap, int);
            // -1 means no precision; a negative argument is treated as if none had been written.
            d.precision = pr < 0 ? -1 : pr;
        }
        // Each helper reads its own value argument, so it can run only after both '*' arguments
        // are taken.
        bool ok = integer    ? fnum_integer(out, d, ap)
                  : floating ? fnum_floating(out, d, ap)
                  : d.conv == 'c' ? fnum_character(out, d, ap)
                                  : fnum_string(out, d, ap);
        if (!ok)
            return out.error;
    }
    return 0;
}

int32_t fnum_fail(zq_locale *ctx, int32_t err)
{
    zq_set_error(ctx, err);
    return -1;
}

} // namespace

// The engine behind the variadic entry points, for callers that hold a va_list.
int32_t zq_nt_vwcsfnum(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                       va_list ap)
{
    if (ctx == nullptr || out == nullptr || fmt == nullptr)
        return fnum_fail(ctx, ZQ_ENULL);
    // A size of zero or less leaves no room, so the first character of output ends the run with
    // ZQ_E2BIG.
    size_t cap = size > 0 ? static_cast<size_t>(size) : 0;
    zq_nt_wtext text;
    va_list args;
    // A va_list parameter may have decayed from an array type, and its address would then not be a
    // va_list pointer. The local copy has the right type and must get its own va_end.
    va_copy(args, ap);
    int32_t rc = fnum_run(ctx, text, cap, fmt, &args);
    va_end(args);
    if (rc != 0)
        return fnum_fail(ctx, rc);
    // The text was built apart from out, so a failed run leaves the caller's buffer untouched.
    for (size_t i = 0; i < text.size(); ++i)
        out[i] = text[i];
    out[text.size()] = 0;
    return static_cast<int32_t>(text.size());
}

int32_t zq_nt_vmbsfnum(zq_locale *ctx, char *out, int32_t size, const char *fmt, va_list ap)
{
    if (ctx == nullptr || out == nullptr || fmt == nullptr)
        return fnum_fail(ctx, ZQ_ENULL);
    zq_nt_wtext wfmt;
    if (zq_nt_widen(ctx, fmt, wfmt) != 0)
        return -1;
    size_t cap = size > 0 ? static_cast<size_t>(size) : 0;
    zq_nt_wtext text;
    va_list args;
    va_copy(args, ap);
    int32_t rc = fnum_run(ctx, text, cap, wfmt.data(), &args);
    va_end(args);
    if (rc != 0)
        return fnum_fail(ctx, rc);
    // The terminator goes in directly and not through the sink, so it doesn't count against cap.
    if (!text.push(0))
        return fnum_fail(ctx, ZQ_ENOMEM);
    // cap bounded the text in wide characters; size is passed on because one of them may need
    // several bytes.
    return _zq_get_mbstring(ctx, out, text.data(), size);
}

extern "C" {

VLM_API int32_t zq_wcsfnum(zq_locale *ctx, zq_wchar *out, int32_t size, const zq_wchar *fmt,
                           ...)
{
    // Variadic arguments can't be forwarded as they are, so the work sits in the va_list form,
    // which callers holding a va_list share.
    va_list ap;
    va_start(ap, fmt);
    int32_t r = zq_nt_vwcsfnum(ctx, out, size, fmt, ap);
    va_end(ap);
    return r;
}

VLM_API int32_t zq_mbsfnum(zq_locale *ctx, char *out, int32_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int32_t r = zq_nt_vmbsfnum(ctx, out, size, fmt, ap);
    va_end(ap);
    return r;
}

} // extern "C"
