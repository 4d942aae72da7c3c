// The directive syntax of the language library's printf-like formats, shared by the number,
// money and date/time engines: "%", an optional argument number ("digits$", accepted and
// ignored), flags, width, precision, a size or modifier letter and the conversion letter.
// The parser only reads the format; an engine fetches the arguments a '*' asks for.
#ifndef LOCALE_FMT_DIRECTIVE_H
#define LOCALE_FMT_DIRECTIVE_H

#include <cstdint>

#include "zq_locale.h"

// Flags of a directive.
inline constexpr uint32_t ZQ_FMT_SPACE = 0x001;    // ' '
inline constexpr uint32_t ZQ_FMT_ALT = 0x002;      // '#'
inline constexpr uint32_t ZQ_FMT_GROUP = 0x004;    // '\''
inline constexpr uint32_t ZQ_FMT_PLUS = 0x008;     // '+'
inline constexpr uint32_t ZQ_FMT_LEFT = 0x010;     // '-'
inline constexpr uint32_t ZQ_FMT_ZERO = 0x020;     // '0' (never together with '-')
inline constexpr uint32_t ZQ_FMT_NOSYMBOL = 0x040; // '!' (money)
inline constexpr uint32_t ZQ_FMT_PAREN = 0x080;    // '(' (money)
inline constexpr uint32_t ZQ_FMT_NOGROUP = 0x100;  // '^' (money)
inline constexpr uint32_t ZQ_FMT_FILL = 0x200;     // '=' and a fill character (money)

// Which syntax a format speaks.
enum class zq_fmt_syntax {
    // Flags ' ', '#', '\'', '+', '-' in any order, then optionally '0', which ends them;
    // width digits or '*'; '.' and digits or '*'.
    number,
    // Flags '!', '(', '+', '-', '^' and '=' with its fill character in any order; width
    // digits; '#' and the left precision digits; '.' and digits.
    money,
};

struct zq_fmt_directive {
    uint32_t flags;
    zq_wchar fill;          // the character after '=', a blank without it
    int32_t width;          // -1 when none is given; large values saturate
    bool width_star;        // '*' in place of the width
    int32_t precision;      // -1 when none is given; '.' alone is 0
    bool precision_star;    // '*' in place of the precision
    int32_t left_precision; // money '#': -1 when none is given
    zq_wchar size;          // one of the caller's size letters, or 0
    zq_wchar conv;          // the conversion letter
};

// Parses the directive that starts right after a '%' at p; sizes lists the size or
// modifier letters (ASCII) that may stand before the conversion letter, or is null.
// 0 with *d filled and *next after the conversion letter; else the error number: 15 when
// the format ends inside the directive, 45 when a '.' is followed by neither digits, '*'
// (number syntax) nor a letter.
int32_t zq_fmt_parse(const zq_wchar *p, zq_fmt_syntax syntax, const char *sizes,
                     zq_fmt_directive *d, const zq_wchar **next);

#endif
