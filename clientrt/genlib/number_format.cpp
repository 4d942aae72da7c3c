// DECIMAL values from and to text under a printf-like number format of the language
// library, or, without a format, in the plain text of the locale's number conventions.
#include "genlib/decimal_internal.h"
#include "genlib/number_text.h"
#include "genlib/zq_error.h"
#include "vlmdefs.h"
#include "zq_api.h"
#include "zq_numfmt.h"

#include <cstring>

namespace {

// Language-library error numbers set here.
constexpr int32_t zq_error_bad_value = 9;
constexpr int32_t zq_error_bad_format = 22;

// What the one directive of a number format converts.
enum format_class : int32_t {
    FMT_TWO_DIRECTIVES = -2,
    FMT_OTHER = 0,      // none, or a conversion that is not a number
    FMT_FLOATING = 1,   // e E f g G
    FMT_INTEGER = 2     // d i o u x X b q
};

format_class classify(const char *fmt, char *letter)
{
    format_class cls = FMT_OTHER;
    bool found = false;
    for (const char *p = fmt; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        if (found)
            return FMT_TWO_DIRECTIVES;
        found = true;
        const char *q = p + 1;
        while (*q != '\0' && std::strchr(" #'+-", *q) != nullptr)
            ++q;
        while (*q >= '0' && *q <= '9')
            ++q;
        if (*q == '.') {
            ++q;
            while (*q >= '0' && *q <= '9')
                ++q;
        }
        *letter = *q;
        if (*q != '\0' && std::strchr("eEfgG", *q) != nullptr)
            cls = FMT_FLOATING;
        else if (*q != '\0' && std::strchr("diouxXbq", *q) != nullptr)
            cls = FMT_INTEGER;
        if (*q == '\0')
            break;
        p = q;
    }
    return cls;
}

// An integer read by a format, exactly (no value of it stands for NULL).
int32_t dec_from_integer(int64_t v, dec_t *r)
{
    uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    uint8_t pairs[10];
    for (int32_t i = 9; i >= 0; --i) {
        pairs[i] = static_cast<uint8_t>(mag % 100);
        mag /= 100;
    }
    return decnorm(r, v < 0 ? DEC_POS_NEG : DEC_POS_POS, 10, pairs, 10);
}

} // namespace

// Reads a value from text: without a format as deccvasc reads it; with a format of one
// floating (e E f g G) or integer (d i o u x X b q) directive through the language library's
// number parser.  0, or -1 with the language library's error word set (9 for text that is
// not a number or a value out of range, 22 for a format that is not one number directive).
extern "C" VLM_API int32_t vlm_zq_convert_number(dec_t *r, const char *text, const char *fmt)
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return -1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (text == nullptr) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    if (fmt == nullptr) {
        if (deccvasc(text, static_cast<int32_t>(std::strlen(text)), r) < 0) {
            set_zq_error(loc, zq_error_bad_value);
            return -1;
        }
        return 0;
    }
    char letter = '\0';
    const format_class cls = classify(fmt, &letter);
    int32_t rc = 0;
    int32_t *err = _zq_ext_errno(loc);
    if (cls == FMT_FLOATING) {
        double v = 0;
        if (zq_mbspnum(loc, text, fmt, &v) != 1 || (err != nullptr && *err != 0))
            return -1;
        rc = deccvdbl(v, r);
    } else if (cls == FMT_INTEGER) {
        int64_t v = 0;
        if (letter == 'u') {
            uint32_t u = 0;
            if (zq_mbspnum(loc, text, fmt, &u) != 1 || (err != nullptr && *err != 0))
                return -1;
            v = u;
        } else {
            int32_t i = 0;
            if (zq_mbspnum(loc, text, fmt, &i) != 1 || (err != nullptr && *err != 0))
                return -1;
            v = i;
        }
        rc = dec_from_integer(v, r);
    } else {
        set_zq_error(loc, zq_error_bad_format);
        return -1;
    }
    if (rc != 0) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    return 0;
}

// Writes a value as text into buf of `size` bytes with its terminator: without a format as
// dectoasc writes it (the places it holds) with trailing blanks cut; with a format of one
// floating directive through its nearest double, with one integer directive through its
// 2-byte integer value (-32767..32767), by the language library's number formatter.  NULL
// gives an empty text.  0, or -1 with the error word set as vlm_zq_convert_number sets it
// (also 9 when the value does not fit).
extern "C" VLM_API int32_t vlm_zq_format_number(char *buf, int32_t size, const dec_t *value,
                                                const char *fmt)
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return -1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (buf == nullptr || size <= 0 || value == nullptr) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    if (value->dec_pos == DEC_POS_NULL && fmt != nullptr) {
        buf[0] = '\0';
        return 0;
    }
    if (fmt == nullptr) {
        const int32_t width = size - 1;
        const int32_t rc = dec_text_field(value, buf, width, -1, *f, false);
        int32_t end = width;
        while (end > 0 && buf[end - 1] == ' ')
            --end;
        buf[rc == 0 ? end : 0] = '\0';
        if (rc != 0) {
            set_zq_error(loc, zq_error_bad_value);
            return -1;
        }
        return 0;
    }
    char letter = '\0';
    const format_class cls = classify(fmt, &letter);
    int32_t n = 0;
    if (cls == FMT_FLOATING) {
        double v = 0;
        if (dectodbl(value, &v) != 0) {
            set_zq_error(loc, zq_error_bad_value);
            return -1;
        }
        n = zq_mbsfnum(loc, buf, size, fmt, v);
    } else if (cls == FMT_INTEGER) {
        int32_t i = 0;
        if (dectoint(value, &i) != 0) {
            set_zq_error(loc, zq_error_bad_value);
            return -1;
        }
        n = zq_mbsfnum(loc, buf, size, fmt, static_cast<int>(i));
    } else {
        set_zq_error(loc, cls == FMT_TWO_DIRECTIVES ? zq_error_bad_format : zq_error_bad_value);
        return -1;
    }
    return n > 0 ? 0 : -1;
}
