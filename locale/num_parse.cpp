// Parsing numbers, characters and strings out of text by a scanf-like format in a locale's
// numeric conventions.  A directive's field is bounded by its width in display columns; the
// number readers of the numeric text conversions read inside it.
#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "fmt_directive.h"
#include "lc_numtext.h"
#include "zq_numfmt.h"

namespace {

// Shared by the directive readers of one call. A reader moves in only once its directive has
// succeeded, so after a stop it still marks the field that failed. ap is a pointer so that each
// stored value uses up one output argument for good, and stored becomes the call's result.
struct pnum_state {
    zq_locale *ctx;
    const zq_wchar *in;
    va_list *ap;
    int32_t stored = 0;
};

const zq_wchar *pnum_skip_space(zq_locale *ctx, const zq_wchar *p)
{
    while (*p != 0 && zq_nt_isspace(ctx, *p))
        ++p;
    return p;
}

// The end of a field of width display columns from p (the end of the input without width).
const zq_wchar *pnum_field_end(zq_locale *ctx, const zq_wchar *p, int32_t width)
{
    if (width < 0)
        return p + zq_nt_wlen(p);
    int64_t used = 0;
    while (*p != 0) {
        int64_t w = zq_nt_width(ctx, *p);
        // A character that would cross the limit stays outside: with width 3, two characters of
        // two columns each give a field of one. Characters without columns still join a full
        // field.
        if (used + w > width)
            break;
        used += w;
        ++p;
    }
    return p;
}

// A field copied out of the input so that the readers stop at its end.
struct pnum_field {
    zq_nt_wtext text;
    const zq_wchar *start = nullptr; // in the input
    const zq_wchar *end = nullptr;   // in the input
    bool bounded = false;

    // Fills the field from the input; data and input are valid only after it succeeds. The copy
    // starts at start and holds the same characters, so an offset in one is the same offset in the
    // other.
    bool take(zq_locale *ctx, const zq_wchar *in, int32_t width)
    {
        start = in;
        end = pnum_field_end(ctx, in, width);
        bounded = width >= 0;
        text.clear();
        return text.append(in, static_cast<size_t>(end - in)) && text.push(0);
    }
    const zq_wchar *data() const { return text.data(); }
    // The input position of a position in the copy.
    const zq_wchar *input(const zq_wchar *p) const { return start + (p - text.data()); }
};

// What is left of a bounded field after the value must be white space.
bool pnum_rest_blank(zq_locale *ctx, const zq_wchar *p)
{
    for (; *p != 0; ++p)
        if (!zq_nt_isspace(ctx, *p))
            return false;
    return true;
}

// stop ends the call with the count so far, and the reader has already stored an error if there is
// one to report; nomem makes pnum_run store the error and return -1.
enum class pnum_step { go_on, stop, nomem };

// Takes the sign off itself, has the magnitude read as unsigned, and then applies sign and limits
// for the conversion. Nothing is stored and the input stays put until the field has passed its
// checks.
pnum_step pnum_integer(pnum_state &st, const zq_fmt_directive &d, bool suppress)
{
    zq_locale *ctx = st.ctx;
    int32_t base = 10;
    switch (d.conv) {
    case 'o': base = 8; break;
    case 'x':
    case 'X': base = 16; break;
    case 'b': base = 2; break;
    case 'q': base = 4; break;
    default: break;
    }
    pnum_field f;
    if (!f.take(ctx, st.in, d.width))
        return pnum_step::nomem;
    // Blanks inside a bounded field count toward its width: "%-5d" on "   42x" takes the five
    // columns "   42" and leaves 'x' next. Without a width a leading blank is left in place and
    // stops the reader below.
    const zq_wchar *q = f.bounded ? pnum_skip_space(ctx, f.data()) : f.data();
    bool negative = false;
    // The locale's negative sign is tried first and a plain '-' is accepted as well.
    if (size_t n = zq_nt_starts(q, ctx->lc_values.num_negative_sign_w); n != 0) {
        negative = true;
        q += n;
    } else if (*q == '-') {
        negative = true;
        ++q;
    }
    // Only 'u' refuses a negative number; the bases 2, 4, 8 and 16 take it as a bit pattern.
    if (negative && d.conv == 'u') {
        zq_set_error(ctx, ZQ_ENOMATCH);
        return pnum_step::stop;
    }
    // The reader would skip blanks and take a second sign itself.
    if ((negative && (*q == '-' || *q == '+')) || zq_nt_isspace(ctx, *q))
        return pnum_step::stop;
    zq_wchar *e = nullptr;
    uint32_t mag = zq_wcstoul(ctx, q, &e, base, 0);
    // errno is copied at once, since later calls may change it.
    bool range = errno == ERANGE;
    if (e == q)
        return pnum_step::stop;

    // A precision asks for that many characters: the digits and the blanks after them.
    if (d.precision > 0) {
        // The span starts at the field's beginning, so a sign and skipped blanks count too.
        // Precision 5 on "42   x" takes the three blanks and passes; on "42 x" it reaches 3 and
        // fails. A longer number is not cut.
        int64_t span = e - f.data();
        while (span < d.precision && *e != 0 && zq_nt_isspace(ctx, *e)) {
            ++e;
            ++span;
        }
        if (span < d.precision) {
            zq_set_error(ctx, ZQ_EBADPREC);
            return pnum_step::stop;
        }
    }
    if (f.bounded) {
        if (!pnum_rest_blank(ctx, e)) {
            zq_set_error(ctx, ZQ_EBADPREC);
            return pnum_step::stop;
        }
        // A bounded field is used up whole, trailing blanks included: width 3 on "7  ," goes on at
        // the comma.
        st.in = f.end;
    } else {
        st.in = f.input(e);
    }

    bool shrt = d.size == 'h' || d.size == 'H';
    int64_t value = 0;
    if (d.conv == 'd' || d.conv == 'i') {
        int64_t lo = shrt ? -32768 : -2147483648LL;
        int64_t hi = shrt ? 32767 : 2147483647;
        // The 64-bit value holds any negated 32-bit magnitude, so the limits can be compared
        // without overflow.
        value = negative ? -static_cast<int64_t>(mag) : static_cast<int64_t>(mag);
        if (range || value < lo || value > hi) {
            range = true;
            // An out-of-range number is clamped and still stored and counted: 40000 with "%hd"
            // gives 32767. The error is set below, and parsing goes on.
            value = negative ? lo : hi;
        }
    } else {
        // The other bases and 'u' read the bits of an unsigned value.
        uint32_t hi = shrt ? 0xFFFFu : 0xFFFFFFFFu;
        if (range || mag > hi) {
            range = true;
            mag = hi;
        }
        // Negation wraps around within the size: "-1" with "%hx" gives 0xFFFF.
        value = negative ? static_cast<uint32_t>(0u - mag) & hi : mag;
    }
    if (range)
        zq_set_error(ctx, ZQ_ERANGE);
    // A suppressed directive takes no output argument and isn't counted, but it still moves the
    // input and reports a range error.
    if (!suppress) {
        if (shrt)
            *va_arg(*st.ap, short *) = static_cast<short>(value);
        else
            *va_arg(*st.ap, int *) = static_cast<int>(static_cast<uint32_t>(value));
        ++st.stored;
    }
    return pnum_step::go_on;
}

// Follows the same field rules as pnum_integer, but leaves the sign to zq_wcstod and stores an
// out-of-range result as that function returned it. The precision plays no part.
pnum_step pnum_floating(pnum_state &st, const zq_fmt_directive &d, bool suppress)
{
    zq_locale *ctx = st.ctx;
    pnum_field f;
    if (!f.take(ctx, st.in, d.width))
        return pnum_step::nomem;
    const zq_wchar *q = f.bounded ? pnum_skip_space(ctx, f.data()) : f.data();
    if (zq_nt_isspace(ctx, *q))
        return pnum_step::stop;
    zq_wchar *e = nullptr;
    double v = zq_wcstod(ctx, q, &e, (d.flags & ZQ_FMT_GROUP) != 0);
    bool range = errno == ERANGE;
    if (e == q)
        return pnum_step::stop;
    if (f.bounded) {
        if (!pnum_rest_blank(ctx, e)) {
            zq_set_error(ctx, ZQ_EBADPREC);
            return pnum_step::stop;
        }
        st.in = f.end;
    } else {
        st.in = f.input(e);
    }
    if (range)
        zq_set_error(ctx, ZQ_ERANGE);
    if (!suppress) {
        *va_arg(*st.ap, double *) = v;
        ++st.stored;
    }
    return pnum_step::go_on;
}

// Stores wide characters as a multibyte string (terminated when terminate), or as wide
// characters; false with error 1 when one does not convert.
bool pnum_store_text(pnum_state &st, const zq_fmt_directive &d, const zq_wchar *s, size_t n,
                     bool terminate)
{
    zq_locale *ctx = st.ctx;
    // The caller's array must hold n characters, plus one when terminated; no size is passed to
    // check it against.
    if (d.size == 'l' || d.size == 'L') {
        zq_wchar *out = va_arg(*st.ap, zq_wchar *);
        std::memcpy(out, s, n * sizeof(zq_wchar));
        if (terminate)
            out[n] = 0;
        return true;
    }
    auto *out = reinterpret_cast<unsigned char *>(va_arg(*st.ap, char *));
    size_t pos = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b[4];
        int32_t len = zq_nt_wctomb(ctx, s[i], b);
        if (len < 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return false;
        }
        std::memcpy(out + pos, b, static_cast<size_t>(len));
        pos += static_cast<size_t>(len);
    }
    if (terminate)
        std::memset(out + pos, 0, static_cast<size_t>(zq_nt_term_size(ctx)));
    return true;
}

pnum_step pnum_text(pnum_state &st, const zq_fmt_directive &d, bool suppress)
{
    zq_locale *ctx = st.ctx;
    // No width, or a width below 2, means a single character, stored without a terminator. A wider
    // 'c' reads up to a blank like 's' and is terminated.
    bool one_char = d.conv == 'c' && d.width < 2;
    if (d.conv == 'c' && !one_char && d.precision >= 0) {
        zq_set_error(ctx, ZQ_ENOMATCH);
        return pnum_step::stop;
    }
    const zq_wchar *p = st.in;
    size_t n = 0;
    if (one_char) {
        n = *p != 0 ? 1 : 0;
    } else {
        int64_t used = 0;
        while (p[n] != 0 && !zq_nt_isspace(ctx, p[n])) {
            int64_t w = zq_nt_width(ctx, p[n]);
            if (d.width >= 0 && used + w > d.width)
                break;
            used += w;
            ++n;
        }
    }
    // Reached at the end of the input, at a blank, or when the first character is wider than the
    // field.
    if (n == 0)
        return pnum_step::stop;
    if (!suppress) {
        // The characters convert before anything is stored.
        if (d.size != 'l' && d.size != 'L')
            for (size_t i = 0; i < n; ++i) {
                unsigned char b[4];
                if (zq_nt_wctomb(ctx, p[i], b) < 0) {
                    zq_set_error(ctx, ZQ_EILSEQ);
                    return pnum_step::stop;
                }
            }
        // The result can go unused because the loop above has already tried these same
        // conversions.
        pnum_store_text(st, d, p, n, !one_char);
        ++st.stored;
    }
    st.in = p + n;
    return pnum_step::go_on;
}

int32_t pnum_run(zq_locale *ctx, const zq_wchar *in, const zq_wchar *fmt, va_list *ap)
{
    pnum_state st{ctx, in, ap};
    const zq_wchar *f = fmt;
    while (*f != 0) {
        // White space in the format matches any amount in the input, even none.
        if (zq_nt_isspace(ctx, *f)) {
            f = pnum_skip_space(ctx, f);
            st.in = pnum_skip_space(ctx, st.in);
            continue;
        }
        if (*f != '%') {
            if (*st.in != *f) {
                zq_set_error(ctx, ZQ_ENOMATCH);
                return st.stored;
            }
            ++st.in;
            ++f;
            continue;
        }
        zq_fmt_directive d;
        const zq_wchar *next = nullptr;
        if (int32_t rc = zq_fmt_parse(f + 1, zq_fmt_syntax::number, "hHlL", &d, &next); rc != 0) {
            zq_set_error(ctx, rc);
            return st.stored;
        }
        f = next;
        if (d.conv == '%') {
            if (*st.in != '%') {
                zq_set_error(ctx, ZQ_ENOMATCH);
                return st.stored;
            }
            ++st.in;
            continue;
        }
        // strchr converts its argument to char, so a wide 0x164 could pass as 'd' (0x64); such
        // values become 1, which isn't in the list. Zero is tested apart because strchr also finds
        // the terminator.
        if (std::strchr("dioxXbqueEfgGcs", static_cast<int>(d.conv < 128 ? d.conv : 1)) ==
                nullptr ||
            d.conv == 0) {
            zq_set_error(ctx, ZQ_ENOMATCH);
            return st.stored;
        }
        // With either flag the blanks stay, so "%-c" can read a blank as its character.
        if ((d.flags & (ZQ_FMT_LEFT | ZQ_FMT_ZERO)) == 0)
            st.in = pnum_skip_space(ctx, st.in);
        pnum_step step = pnum_step::go_on;
        switch (d.conv) {
        case 'e': case 'E': case 'f': case 'g': case 'G':
            step = pnum_floating(st, d, d.width_star);
            break;
        case 'c': case 's':
            step = pnum_text(st, d, d.width_star);
            break;
        default:
            step = pnum_integer(st, d, d.width_star);
            break;
        }
        if (step == pnum_step::nomem) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return -1;
        }
        if (step == pnum_step::stop)
            return st.stored;
    }
    return st.stored;
}

} // namespace

extern "C" {

VLM_API int32_t zq_wcspnum(zq_locale *ctx, const zq_wchar *in, const zq_wchar *fmt, ...)
{
    if (ctx == nullptr || in == nullptr || fmt == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    // The return value is a count even when parsing stops early, so the error is cleared here to
    // let the caller tell a problem from a short input.
    zq_set_error(ctx, 0);
    va_list ap;
    va_start(ap, fmt);
    int32_t r = pnum_run(ctx, in, fmt, &ap);
    va_end(ap);
    return r;
}

VLM_API int32_t zq_mbspnum(zq_locale *ctx, const char *in, const char *fmt, ...)
{
    if (ctx == nullptr || in == nullptr || fmt == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return -1;
    }
    zq_set_error(ctx, 0);
    zq_nt_wtext win;
    zq_nt_wtext wfmt;
    // Both copies must outlive pnum_run, which walks through them by pointer. Returning before
    // va_start means there is no va_end to miss.
    if (zq_nt_widen(ctx, in, win) != 0 || zq_nt_widen(ctx, fmt, wfmt) != 0)
        return -1;
    va_list ap;
    va_start(ap, fmt);
    int32_t r = pnum_run(ctx, win.data(), wfmt.data(), &ap);
    va_end(ap);
    return r;
}

} // extern "C"
