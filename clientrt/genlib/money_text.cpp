// Money text: the currency symbols and the monetary decimal separator added to and taken
// from number text, and money text by a format of the language library.
#include <cstring>
#include <string>

#include "core/lvx_env.h"
#include "genlib/number_text.h"
#include "genlib/value_types.h"
#include "genlib/zq_error.h"
#include "zq_api.h"
#include "zq_numfmt.h"

namespace {

constexpr int32_t zq_error_no_room = 14;
constexpr int32_t zq_error_bad_value = 9;
constexpr int32_t zq_error_bad_format = 22;

// Only reads the context's settings and builds nothing, so each caller runs numfmt_current first;
// the symbol arrays are filled when the record is built. The pointer leads into the settings, not
// to a copy.
const char *front_symbol()
{
    lvx_context *ctx = get_lvx_env();
    return ctx != nullptr && ctx->settings != nullptr ? ctx->settings->front_currency : "";
}
const char *back_symbol()
{
    lvx_context *ctx = get_lvx_env();
    return ctx != nullptr && ctx->settings != nullptr ? ctx->settings->back_currency : "";
}

// Conversions in a money format other than "%%"; a second one makes the format unusable.
int32_t conversions(const char *fmt)
{
    int32_t count = 0;
    for (const char *p = fmt; *p != '\0'; ++p) {
        if (*p != '%')
            continue;
        // Both percent signs are stepped over here, so "%%%n" counts one conversion. A lone '%' at
        // the end of the format counts as one too.
        if (p[1] == '%') {
            ++p;
            continue;
        }
        ++count;
    }
    return count;
}

} // namespace

// Builds the conventions if needed, then measures the symbol in bytes. Conventions that cannot be
// loaded give 0, the same as an empty symbol.
int32_t lvx_monfrontlen()
{
    const lvx_numfmt *f = nullptr;
    return numfmt_current(&f) == 0 ? static_cast<int32_t>(std::strlen(front_symbol())) : 0;
}

int32_t lvx_monbacklen()
{
    const lvx_numfmt *f = nullptr;
    return numfmt_current(&f) == 0 ? static_cast<int32_t>(std::strlen(back_symbol())) : 0;
}

// Puts the front symbol before the number and the back symbol after it, and turns each decsep into
// mon_decsep. With front "$", decsep "." and mon_decsep ",", "-12.50" becomes "$-12,50": a sign
// stays with the digits. out is written only on success.
int32_t lvx_numtomoney(const char *num, char *out, int32_t size)
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return -1;
    std::string text = front_symbol();
    const size_t sep = static_cast<size_t>(f->decsep_len);
    for (const char *p = num; *p != '\0';) {
        // A zero length would match everywhere without moving p, and the loop would never end.
        // rloadlconv leaves the lengths at zero.
        if (sep > 0 && std::strncmp(p, f->decsep, sep) == 0) {
            text.append(f->mon_decsep, static_cast<size_t>(f->mon_decsep_len));
            p += sep;
        } else {
            text.push_back(*p++);
        }
    }
    text += back_symbol();
    // size includes the terminator, so a text of 6 bytes needs 7.
    if (static_cast<int32_t>(text.size()) >= size)
        return value_err::width;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}

// The reverse of lvx_numtomoney: leading blanks and the front symbol are dropped, and the rest is
// copied up to the back symbol. With front "$", mon_thousep "," and "." as both decimal
// separators, "$1,234.50" becomes "1234.50". The digits are not checked here; that is left to
// whoever reads the number.
int32_t lvx_moneytonum(const char *money, int32_t len, char *out, int32_t size)
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return -1;
    const char *end = money;
    // A negative len means the text runs to its terminator; otherwise it ends at len bytes or the
    // terminator, whichever comes first.
    while ((len < 0 || end - money < len) && *end != '\0')
        ++end;
    const char *p = money;
    while (p < end && *p == ' ')
        ++p;
    const char *front = front_symbol();
    const size_t flen = std::strlen(front);
    if (flen > 0 && static_cast<size_t>(end - p) >= flen && std::strncmp(p, front, flen) == 0)
        p += flen;
    const char *back = back_symbol();
    const size_t msep = static_cast<size_t>(f->mon_decsep_len);
    const size_t mthou = static_cast<size_t>(f->mon_thousep_len);
    int32_t n = 0;
    while (p < end) {
        // The first byte of the back symbol ends the number; whatever follows it is not looked at.
        if (back[0] != '\0' && *p == back[0])
            break;
        const size_t left = static_cast<size_t>(end - p);
        const char *piece = p;
        size_t plen = 1;
        size_t skip = 1;
        // Comparing with the bytes left keeps a separator from matching past len. The decimal
        // separator is tried first, so it wins if both separators are the same.
        if (msep > 0 && left >= msep && std::strncmp(p, f->mon_decsep, msep) == 0) {
            piece = f->decsep;
            plen = static_cast<size_t>(f->decsep_len);
            skip = msep;
        } else if (mthou > 0 && left >= mthou && std::strncmp(p, f->mon_thousep, mthou) == 0) {
            plen = 0;
            skip = mthou;
        }
        // Leaves a byte for the terminator: "1234" needs a size of 5. On this return out may hold
        // a partial text with no terminator.
        if (n + static_cast<int32_t>(plen) >= size)
            return value_err::notnum;
        std::memcpy(out + n, piece, plen);
        n += static_cast<int32_t>(plen);
        p += skip;
    }
    out[n] = '\0';
    return 0;
}

// Reads money text into *d: by a format of one money conversion, or as the locale's money
// text without one.  0, or -1 with the language library's error word set.
extern "C" VLM_API int32_t vlm_zq_convert_money(dec_t *d, const char *text, const char *fmt)
{
    const lvx_numfmt *f = nullptr;
    if (numfmt_current(&f) != 0)
        return -1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (d == nullptr || text == nullptr) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    if (fmt != nullptr) {
        if (conversions(fmt) > 1) {
            set_zq_error(loc, zq_error_bad_format);
            return -1;
        }
        double x = 0;
        if (zq_mbspmon(loc, text, fmt, &x) == nullptr)
            return -1;
        return deccvdbl(x, d) == 0 ? 0 : (set_zq_error(loc, zq_error_bad_value), -1);
    }
    // Room for a number as long as the money text. If a decsep longer than mon_decsep makes it
    // outgrow that, lvx_moneytonum refuses it.
    std::string num(std::strlen(text) + 1, '\0');
    if (lvx_moneytonum(text, -1, num.data(), static_cast<int32_t>(num.size())) != 0) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    // num keeps its full size after the conversion, so the length is taken from the terminator
    // written into it.
    const int32_t rc = deccvasc(num.c_str(), static_cast<int32_t>(std::strlen(num.c_str())), d);
    if (rc == 0)
        return 0;
    set_zq_error(loc, rc == DEC_E_OVERFLOW || rc == DEC_E_UNDERFLOW ? zq_error_no_room
                                                                    : zq_error_bad_value);
    return -1;
}

// Writes *d as money text into out of `size` bytes with its terminator: by a format of one
// money conversion, or as the locale's money text without one.  0, or -1 with the error
// word set; -406 without a thread block.
extern "C" VLM_API int32_t vlm_zq_format_money(char *out, int32_t size, const dec_t *d,
                                               const char *fmt)
{
    const lvx_numfmt *f = nullptr;
    if (const int32_t rc = numfmt_current(&f); rc != 0)
        return rc == NUMTEXT_E_NOTCB ? rc : -1;
    auto *loc = static_cast<zq_locale *>(get_lvx_locale());
    if (out == nullptr || size <= 0 || d == nullptr) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    if (fmt != nullptr) {
        if (conversions(fmt) > 1) {
            set_zq_error(loc, zq_error_bad_format);
            return -1;
        }
        double x = 0;
        if (dectodbl(d, &x) != 0) {
            set_zq_error(loc, zq_error_bad_value);
            return -1;
        }
        return zq_mbsfmon(loc, out, size, fmt, x) < 0 ? -1 : 0;
    }
    // The width left for the digits, with at most 80 bytes of out counted: size 20 with front "$"
    // and no back symbol gives 20 - 1 - 0 - 1 = 18.
    int32_t n = (size >= 1 && size <= 80 ? size : 80) - lvx_monfrontlen() - lvx_monbacklen() - 1;
    if (n > 80)
        n = 80;
    char num[96];
    if (n < 1 || dec_text_field(d, num, n, lvx_fracdigits(), *f, false) != 0) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    // Trailing blanks of the field are cut, or they would stand between the number and the back
    // symbol.
    int32_t end = n;
    while (end > 0 && num[end - 1] == ' ')
        --end;
    num[end] = '\0';
    // Can still fail after the width was reserved, because a mon_decsep longer than decsep
    // lengthens the text.
    if (lvx_numtomoney(num, out, size) != 0) {
        set_zq_error(loc, zq_error_bad_value);
        return -1;
    }
    return 0;
}
