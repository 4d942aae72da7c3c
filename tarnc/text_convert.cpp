// Zero-filled allocation and the conversions between the client locale's multibyte text and
// wide characters.
#include "tarnc.h"

#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_langinfo.h"
#include "zq_text.h"

#include <cstring>

zq_locale *p_locale() { return static_cast<zq_locale *>(get_lvx_locale()); }

bool p_wc_in_class(int32_t c, int32_t mask)
{
    zq_locale *loc = p_locale();
    if (c <= 0 || loc == nullptr || (loc->single_byte != 0 && c > 255))
        return false;
    int32_t *err = _zq_ext_errno(loc);
    const int32_t kept = err != nullptr ? *err : 0;
    const bool in = _zq_im_iswctype(loc, static_cast<zq_wchar>(c), mask) != 0;
    if (err != nullptr)
        *err = kept;
    return in;
}

bool p_wc_space(int32_t c)
{
    if (c < 128)
        return c == ' ' || (c >= '\t' && c <= '\r');
    return p_wc_in_class(c, 16);
}

bool p_wc_letter(int32_t c)
{
    if (c < 128)
        return c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    return p_wc_in_class(c, 4);
}

bool p_wc_wordchar(int32_t c)
{
    return p_wc_letter(c) || (c >= '0' && c <= '9') || (c >= 128 && p_wc_in_class(c, 8));
}

void *p_zalloc(size_t size)
{
    void *p = crtv_malloc(size > 0 ? size : 1);
    if (p == nullptr) {
        p_error(-33043);
        return nullptr;
    }
    std::memset(p, 0, size > 0 ? size : 1);
    return p;
}

namespace {

bool single_byte(zq_locale *loc) { return loc == nullptr || loc->single_byte != 0; }

// Whether every ASCII character is its own byte in the locale's code set, both ways (then
// ASCII text needs no conversion); worked out once per locale.
bool ascii_clean(zq_locale *loc)
{
    static zq_locale *checked = nullptr;
    static bool clean = false;
    if (loc == checked)
        return clean;
    int32_t *err = _zq_ext_errno(loc);
    const int32_t kept = err != nullptr ? *err : 0;
    bool ok = true;
    for (int b = 1; b < 128 && ok; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        zq_wchar wc = 0;
        unsigned char out[8] = {};
        ok = zq_full_mbtowc(loc, &wc, &byte, 1) == 1 && wc == static_cast<zq_wchar>(b) &&
             zq_full_wctomb(loc, out, static_cast<zq_wchar>(b)) == 1 && out[0] == byte;
    }
    if (err != nullptr)
        *err = kept;
    checked = loc;
    clean = ok;
    return clean;
}

int terminator_size(zq_locale *loc)
{
    const int n = loc != nullptr ? zq_mb_loc_min(loc) : 1;
    return n > 0 ? n : 1;
}

int max_char_size(zq_locale *loc)
{
    const int n = loc != nullptr ? zq_mb_loc_max(loc) : 1;
    return n > 0 ? n : 1;
}

// Converts up to count characters (negative: through the zero character, which writes the
// terminator and ends the text) within size bytes; the bytes written, and in *whole whether
// every character asked for was converted.
size_t convert(zq_locale *loc, unsigned char *out, size_t size, const zq_wchar *w, int count,
               bool *whole)
{
    size_t n = 0;
    *whole = false;
    if (single_byte(loc)) {
        // Every value below 256 is its byte; the terminator is one zero byte.
        if (count >= 0 && static_cast<size_t>(count) <= size) {
            // A counted text that fits: no room to check on the way.
            for (int i = 0; i < count; ++i) {
                if (w[i] > 255)
                    return n;
                out[n++] = static_cast<unsigned char>(w[i]);
                if (w[i] == 0) {
                    *whole = true;
                    return n;
                }
            }
            *whole = true;
            return n;
        }
        for (int i = 0; count < 0 || i < count; ++i) {
            if (n >= size || w[i] > 255)
                return n;
            out[n++] = static_cast<unsigned char>(w[i]);
            if (w[i] == 0)
                break;
        }
        *whole = true;
        return n;
    }
    const bool ascii = ascii_clean(loc);
    for (int i = 0; count < 0 || i < count; ++i) {
        if (ascii && w[i] > 0 && w[i] < 128) {
            // ASCII is its own byte in every code set the locales give.
            if (n >= size)
                return n;
            out[n++] = static_cast<unsigned char>(w[i]);
            continue;
        }
        if (w[i] == 0) {
            const auto t = static_cast<size_t>(terminator_size(loc));
            if (n + t > size)
                return n;
            std::memset(out + n, 0, t);
            n += t;
            break;
        }
        unsigned char one[8];
        int k = 1;
        if (single_byte(loc)) {
            if (w[i] > 255)
                return n;
            one[0] = static_cast<unsigned char>(w[i]);
        } else {
            k = zq_full_wctomb(loc, one, w[i]);
            if (k <= 0)
                return n;
        }
        if (n + static_cast<size_t>(k) > size)
            return n;
        std::memcpy(out + n, one, static_cast<size_t>(k));
        n += static_cast<size_t>(k);
    }
    *whole = true;
    return n;
}

} // namespace

int p_max_char_size(zq_locale *loc) { return max_char_size(loc); }

bool p_ascii_clean(zq_locale *loc) { return single_byte(loc) || ascii_clean(loc); }

int p_wcs_to_mbs(zq_locale *loc, char *buf, size_t size, const zq_wchar *w, int count)
{
    if (buf == nullptr || w == nullptr)
        return -1;
    bool whole = false;
    const size_t n = convert(loc, reinterpret_cast<unsigned char *>(buf), size, w, count, &whole);
    return n > 0 || (whole && count == 0) ? static_cast<int>(n) : -1;
}

int p_wcs_to_mbs_alloc(zq_locale *loc, char **result, const zq_wchar *w, int count)
{
    if (result == nullptr)
        return -1;
    *result = nullptr;
    if (w == nullptr)
        return -1;
    size_t chars = 0;
    while ((count < 0 || chars < static_cast<size_t>(count)) && w[chars] != 0)
        ++chars;
    const auto term = static_cast<size_t>(terminator_size(loc));
    const size_t size = chars * static_cast<size_t>(max_char_size(loc)) + term;
    auto *buf = static_cast<unsigned char *>(crtv_malloc(size));
    if (buf == nullptr)
        return -1;
    bool whole = false;
    const size_t n = convert(loc, buf, size - term, w, static_cast<int>(chars), &whole);
    if (!whole) {
        // A text cut at a character that has no multibyte form would stand for another one.
        crtv_free(buf);
        return -1;
    }
    std::memset(buf + n, 0, term);
    *result = reinterpret_cast<char *>(buf);
    return static_cast<int>(n);
}

int p_mbs_to_wcs(zq_locale *loc, zq_wchar *wbuf, const char *text, int length)
{
    if (wbuf == nullptr || text == nullptr || length < 0)
        return -1;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    int chars = 0;
    int at = 0;
    if (single_byte(loc)) {
        for (; at < length; ++at)
            wbuf[at] = s[at];
        wbuf[length] = 0;
        return length;
    }
    const bool ascii = ascii_clean(loc);
    while (at < length) {
        if (s[at] == 0 || (ascii && s[at] < 128)) {
            // ASCII (and the zero byte) is its own character in every code set.
            wbuf[chars++] = s[at++];
            continue;
        }
        zq_wchar wc = 0;
        const int k = zq_full_mbtowc(loc, &wc, s + at, length - at);
        if (k <= 0)
            break;
        wbuf[chars++] = wc;
        at += k;
    }
    if (chars == 0 && length > 0)
        return -1;
    wbuf[chars] = 0;
    return chars;
}
