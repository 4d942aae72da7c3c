// Reading one directive of a printf-like format.
#include "fmt_directive.h"

#include <cstring>

namespace {

bool fmtdir_is_digit(zq_wchar c) { return c >= '0' && c <= '9'; }

bool fmtdir_is_letter(zq_wchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Decimal digits at *p, saturating at the largest 32-bit value.
int32_t fmtdir_number(const zq_wchar **p)
{
    int64_t v = 0;
    // Digits past the limit are still consumed, so parsing resumes after the whole number:
    // 99999999999 gives 2147483647. The test before each step keeps v well inside 64 bits.
    for (; fmtdir_is_digit(**p); ++*p)
        if (v < 2147483647)
            v = v * 10 + (**p - '0');
    return v > 2147483647 ? 2147483647 : static_cast<int32_t>(v);
}

// The first character that is no flag leaves both switch and loop. "-05d" sets ZQ_FMT_LEFT, drops
// the 0 and returns at the 5.
const zq_wchar *fmtdir_number_flags(const zq_wchar *p, zq_fmt_directive *d)
{
    for (;; ++p) {
        switch (*p) {
        case ' ': d->flags |= ZQ_FMT_SPACE; continue;
        case '#': d->flags |= ZQ_FMT_ALT; continue;
        case '\'': d->flags |= ZQ_FMT_GROUP; continue;
        case '+': d->flags |= ZQ_FMT_PLUS; continue;
        case '-': d->flags |= ZQ_FMT_LEFT; continue;
        default: break;
        }
        break;
    }
    if (*p == '0') {
        // '0' ends the flags; after '-' it has no effect.
        if ((d->flags & ZQ_FMT_LEFT) == 0)
            d->flags |= ZQ_FMT_ZERO;
        ++p;
    }
    return p;
}

// Money flags; null when '=' ends the format before its fill character.
const zq_wchar *fmtdir_money_flags(const zq_wchar *p, zq_fmt_directive *d)
{
    for (;; ++p) {
        switch (*p) {
        case '!': d->flags |= ZQ_FMT_NOSYMBOL; continue;
        case '(': d->flags |= ZQ_FMT_PAREN; continue;
        case '+': d->flags |= ZQ_FMT_PLUS; continue;
        case '-': d->flags |= ZQ_FMT_LEFT; continue;
        case '^': d->flags |= ZQ_FMT_NOGROUP; continue;
        case '=':
            if (p[1] == 0)
                return nullptr;
            d->flags |= ZQ_FMT_FILL;
            // The fill is taken as it stands, even if it is a flag character: "=!" fills with '!'
            // and does not set ZQ_FMT_NOSYMBOL. The loop's ++p then steps over it.
            d->fill = *++p;
            continue;
        default: return p;
        }
    }
}

} // namespace

// On failure *next is unchanged, but *d has been reset and may be partly filled. Unknown
// conversion letters are accepted here, so the caller must reject them.
int32_t zq_fmt_parse(const zq_wchar *p, zq_fmt_syntax syntax, const char *sizes,
                     zq_fmt_directive *d, const zq_wchar **next)
{
    *d = zq_fmt_directive{0, ' ', -1, false, -1, false, -1, 0, 0};
    bool number = syntax == zq_fmt_syntax::number;

    // An argument number is digits followed by '$'; other digits are the width.
    const zq_wchar *q = p;
    // "2$5d" continues at the 5, while "05d" stays at the 0, which must still be read as a flag.
    while (fmtdir_is_digit(*q))
        ++q;
    if (q != p && *q == '$')
        p = q + 1;

    p = number ? fmtdir_number_flags(p, d) : fmtdir_money_flags(p, d);
    if (p == nullptr)
        return ZQ_ENOOPEN;

    if (number && *p == '*') {
        d->width_star = true;
        ++p;
    } else if (fmtdir_is_digit(*p)) {
        d->width = fmtdir_number(&p);
    }

    if (!number && *p == '#') {
        ++p;
        d->left_precision = fmtdir_is_digit(*p) ? fmtdir_number(&p) : 0;
    }

    if (*p == '.') {
        ++p;
        if (number && *p == '*') {
            d->precision_star = true;
            ++p;
        } else if (fmtdir_is_digit(*p)) {
            d->precision = fmtdir_number(&p);
        } else if (fmtdir_is_letter(*p)) {
            // The letter is not consumed, as it is the size or conversion: ".f" means precision 0.
            d->precision = 0;
        } else if (*p == 0) {
            return ZQ_ENOOPEN;
        } else {
            return 45;
        }
    }

    // strchr would match the list's own terminator, hence the test for 0. The limit of 128 stops
    // the cast from folding a wide character onto a letter, as 0x16C would become 'l'.
    if (sizes != nullptr && *p != 0 && *p < 128 &&
        std::strchr(sizes, static_cast<char>(*p)) != nullptr) {
        d->size = *p;
        ++p;
    }
    if (*p == 0)
        return ZQ_ENOOPEN;
    d->conv = *p;
    *next = p + 1;
    return 0;
}
