// Small readers of number text (doubles, 2-byte and 4-byte integers) and the rewriting of
// number text between the locale's decimal separator and '.'.
#include "core/tcb.h"
#include "genlib/number_text.h"
#include "oslib/crt_vector.h"
#include "vlmdefs.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_numfmt.h"

#include <bit>
#include <cstring>

namespace {

constexpr int32_t no_locale_code = -23108;

bool starts_with(const char *p, const char *s, size_t n)
{
    return n > 0 && std::strncmp(p, s, n) == 0;
}

const char *skip_number_blanks(const char *p)
{
    while (numtext_blank(*p))
        ++p;
    return p;
}

// The number text a double is read from: [sign] digits with one decimal separator and an
// exponent ('e' or 'E' with one sign), then blanks or a newline.
bool double_form_holds(const char *p, const lvx_numfmt &f)
{
    const auto neg = static_cast<size_t>(f.neg_sign_len);
    const auto pos = static_cast<size_t>(f.pos_sign_len);
    if (starts_with(p, f.neg_sign, neg))
        p += neg;
    else if (starts_with(p, f.pos_sign, pos))
        p += pos;
    else if (*p == '-' || (pos == 0 && *p == '+'))
        ++p;
    const auto sep = static_cast<size_t>(f.decsep_len);
    bool point = false, exponent = false;
    char last = '0';   // what the number ends with: a digit, 'e' or a sign
    for (; *p != '\0' && *p != '\n' && !numtext_blank(*p); ++p) {
        if (*p >= '0' && *p <= '9') {
            last = '0';
        } else if (starts_with(p, f.decsep, sep) && !point && !exponent) {
            point = true;
            p += sep - 1;
            last = '0';
        } else if ((*p == 'e' || *p == 'E') && !exponent) {
            exponent = true;
            last = 'e';
        } else if ((*p == '+' || *p == '-') && last == 'e') {
            last = '+';
        } else {
            return false;
        }
    }
    if (last != '0')
        return false;
    // Blanks end the number: nothing but blanks may follow them.
    p = skip_number_blanks(p);
    return *p == '\0' || *p == '\n';
}

// "0x" and up to 32 bits of hexadecimal digits, then blanks or a newline.
bool read_hex32(const char *p, double *out)
{
    uint32_t v = 0;
    const std::string_view text(p);
    const size_t end = numtext_hex32(text, 0, &v);
    if (end == std::string_view::npos || end == 0)
        return false;
    p += end;
    p = skip_number_blanks(p);
    if (*p != '\0' && *p != '\n')
        return false;
    *out = static_cast<double>(v);
    return true;
}

// [sign] digits, then the end, a blank or a newline; beyond `limit` in magnitude is
// `range_error`.  Blank text gives `null_value`.
int32_t read_integer(const char *text, int32_t limit, int32_t range_error, int32_t null_value,
                     int32_t *out)
{
    if (text == nullptr)
        return NUMTEXT_E_NOTNUM;
    const char *p = skip_number_blanks(text);
    if (*p == '\0') {
        *out = null_value;
        return 0;
    }
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return NUMTEXT_E_NOTNUM;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > limit) {
            // The range is reported only for a number: the rest must still be one.
            while (*p >= '0' && *p <= '9')
                ++p;
            return *p == '\0' || *p == '\n' || numtext_blank(*p) ? range_error : NUMTEXT_E_NOTNUM;
        }
    }
    if (*p != '\0' && *p != '\n' && !numtext_blank(*p))
        return NUMTEXT_E_NOTNUM;
    *out = static_cast<int32_t>(negative ? -v : v);
    return 0;
}

} // namespace

int32_t lvx_swapsep(const char *text, const char *from, const char *to, char *out, int32_t size,
                    const lvx_numfmt &f)
{
    if (out == nullptr || size <= 0)
        return NUMTEXT_E_ROOM;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    const size_t n = text != nullptr ? std::strlen(text) : 0;
    const size_t flen = std::strlen(from), tlen = std::strlen(to);
    const auto thou = static_cast<size_t>(f.thousep_len);
    const auto cap = static_cast<size_t>(size) - 1;
    size_t at = 0, o = 0;
    while (at < n) {
        if (starts_with(text + at, from, flen)) {
            if (o + tlen > cap)
                break;
            std::memcpy(out + o, to, tlen);
            o += tlen;
            at += flen;
            continue;
        }
        if (starts_with(text + at, f.thousep, thou)) {
            at += thou;
            continue;
        }
        int32_t len = 1;
        if (loc != nullptr && loc->single_byte == 0) {
            len = zq_full_mblen(loc, reinterpret_cast<const unsigned char *>(text + at),
                                static_cast<int32_t>(n - at));
            if (len <= 0)
                len = 1;   // no character: the byte goes as it is
        }
        if (o + static_cast<size_t>(len) > cap)
            break;
        std::memcpy(out + o, text + at, static_cast<size_t>(len));
        o += static_cast<size_t>(len);
        at += static_cast<size_t>(len);
    }
    out[o] = '\0';
    return at < n ? NUMTEXT_E_ROOM : 0;
}

// Reads a double from text in the locale's conventions (DBMONEY's decimal separator when
// it is set): a sign, digits, one decimal separator and an exponent, or "0x" and up to 32
// bits of hexadecimal digits; trailing blanks.  Blank text gives the double NULL.  0; -1213
// for text that is not a number; -1211 without memory; the code of a locale that cannot be
// loaded (-23108 when none is known); -406 without a thread block.
extern "C" VLM_API int32_t rstod(const char *text, double *out)
{
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0) {
        if (rc < -1)
            return rc;
        alltcb *root = rt_check_alltcb();
        const int32_t err = root != nullptr ? get_lvxerrno_tcb(root) : 0;
        return err < 0 ? err : no_locale_code;
    }
    if (text == nullptr)
        return NUMTEXT_E_NOTNUM;
    const char *p = skip_number_blanks(text);
    if (*p == '\0') {
        *out = std::bit_cast<double>(~uint64_t{0});
        return 0;
    }
    if (std::strlen(p) >= 3 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        return read_hex32(p + 2, out) ? 0 : NUMTEXT_E_NOTNUM;
    if (!double_form_holds(p, *f))
        return NUMTEXT_E_NOTNUM;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    // The language library reads the locale's own decimal point: a DBMONEY separator is
    // rewritten to it first.
    char local[401];
    char *work = nullptr;
    const char *in = p;
    if (f->decpoint_len > 0 && std::strcmp(f->decsep, f->decpoint) != 0) {
        const size_t n = std::strlen(p);
        const size_t size = n * static_cast<size_t>(f->decpoint_len) + 1;
        char *buf = local;
        if (size > sizeof local) {
            work = static_cast<char *>(crtv_malloc(size));
            if (work == nullptr)
                return NUMTEXT_E_NOMEM;
            buf = work;
        }
        if (lvx_swapsep(p, f->decsep, f->decpoint, buf, static_cast<int32_t>(size), *f) != 0) {
            crtv_free(work);
            return NUMTEXT_E_NOTNUM;
        }
        in = buf;
    }
    double v = 0;
    int32_t *err = _zq_ext_errno(loc);
    const int32_t items = zq_mbspnum(loc, in, "%e", &v);
    const bool good = items == 1 && (err == nullptr || *err == 0);
    crtv_free(work);
    if (!good)
        return NUMTEXT_E_NOTNUM;
    *out = v;
    return 0;
}

// Reads a 2-byte integer into an int: blanks, a sign, digits, then the end, a blank or a
// newline.  Blank text gives -32768 (NULL).  0; -1213 for text that is not a number; -1214
// beyond -32767..32767.
extern "C" VLM_API int32_t rstoi(const char *text, int32_t *out)
{
    return read_integer(text, 32767, NUMTEXT_E_SMALLINT, -32768, out);
}

// As rstoi for a 4-byte integer: NULL is INT32_MIN, the range -2147483647..2147483647
// (-1215 beyond it).
extern "C" VLM_API int32_t rstol(const char *text, int32_t *out)
{
    return read_integer(text, 2147483647, NUMTEXT_E_LONG, INT32_MIN, out);
}

// Rewrites number text in place from '.' to the locale's decimal separator (thousands
// separators are dropped).  The text may grow up to `capacity` bytes before its terminator;
// when it would grow beyond them and `keep_fraction` is 0 the fraction is dropped instead.
// 0; -1273 when the text does not fit; -406 without a thread block or memory; the code of a
// locale that cannot be loaded.
extern "C" VLM_API int32_t rdecstr(char *text, int32_t capacity, int32_t keep_fraction)
{
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    if (std::strcmp(f->decsep, ".") == 0)
        return 0;
    if (text == nullptr)
        return NUMTEXT_E_ROOM;
    const int32_t c = capacity < 0 ? 0 : capacity;
    char local[1028];
    char *work = local;
    int32_t size = static_cast<int32_t>(sizeof local);
    if (c >= 1029) {
        size = c + 1;
        work = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
        if (work == nullptr)
            return NUMTEXT_E_NOTCB;
    }
    int32_t rc = lvx_swapsep(text, ".", f->decsep, work, size, *f);
    size_t len = std::strlen(work);
    if (keep_fraction == 0 && (rc != 0 || len > static_cast<size_t>(c))) {
        char *sep = std::strstr(work, f->decsep);
        if (sep != nullptr) {
            *sep = '\0';
            len = static_cast<size_t>(sep - work);
            rc = 0;
        } else {
            rc = NUMTEXT_E_ROOM;
        }
    }
    if (rc == 0 && len > static_cast<size_t>(c))
        rc = NUMTEXT_E_ROOM;
    if (rc == 0)
        std::memcpy(text, work, len + 1);
    if (work != local)
        crtv_free(work);
    return rc;
}

// Copies number text into out (size bytes with the terminator) with the locale's decimal
// separator rewritten to '.' and its thousands separators dropped.  0; -1273 when it does not
// fit; -406 without a thread block; the code of a locale that cannot be loaded.
extern "C" VLM_API int32_t gDecstrtoANSI(const char *text, char *out, int32_t size)
{
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc;
    return lvx_swapsep(text, f->decsep, ".", out, size, *f);
}
