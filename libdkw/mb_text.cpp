// Text functions in the client locale of the runtime's global locale context.  When that
// locale has only one-byte characters (or none is loaded yet) no language-library call is
// made.
#include "dkw_internal.h"

#include <cstring>

#include "zq_chars.h"
#include "zq_locale.h"
#include "zq_text.h"

namespace {

constexpr int32_t MB_LIMIT = 4;

// The client locale when it has characters of more than one byte, else null.
zq_locale *multibyte_locale()
{
    if (dkw_rt.lvx_env == nullptr)
        return nullptr;
    zq_locale *loc = *static_cast<zq_locale **>(dkw_rt.lvx_env);
    return loc != nullptr && loc->single_byte == 0 ? loc : nullptr;
}

const unsigned char *bytes(const char *p) { return reinterpret_cast<const unsigned char *>(p); }

} // namespace

extern "C" {

int32_t vlm_lvx_multibyte(const char *p)
{
    zq_locale *loc = multibyte_locale();
    if (loc == nullptr || p == nullptr)
        return p == nullptr ? 1 : 0;
    return _vlm_zq_full_mblen(loc, bytes(p), MB_LIMIT) != 1 ? 1 : 0;
}

int32_t vlm_lvx_nbytes(const char *p)
{
    if (p == nullptr)
        return 0;
    zq_locale *loc = multibyte_locale();
    if (loc == nullptr)
        return 1;
    return _vlm_zq_full_mblen(loc, bytes(p), MB_LIMIT);
}

int32_t vlm_lvx_next8bit(const char *p)
{
    if (p == nullptr || vlm_lvx_multibyte(p) != 0)
        return -1;
    return *bytes(p);
}

int32_t vlm_lvx_strbytes(const char *s)
{
    if (s == nullptr)
        return 0;
    zq_locale *loc = multibyte_locale();
    if (loc == nullptr || vlm_lvx_multibyte(s) == 0)
        return static_cast<int32_t>(std::strlen(s));
    const unsigned char *p = bytes(s);
    while (*p != 0) {
        const unsigned char *next = _vlm_zq_full_mbsnext(loc, p, MB_LIMIT);
        if (next == nullptr)
            break;
        p = next;
    }
    return static_cast<int32_t>(p - bytes(s));
}

char *vlm_lvx_strcat(char *dst, const char *src)
{
    zq_locale *loc = multibyte_locale();
    if (loc == nullptr)
        return std::strcat(dst, src);
    _vlm_zq_mbscat(loc, reinterpret_cast<unsigned char *>(dst), -1, bytes(src), -1);
    return dst;
}

char *vlm_lvx_strcpy(char *dst, const char *src)
{
    zq_locale *loc = multibyte_locale();
    if (loc == nullptr)
        return std::strcpy(dst, src);
    _vlm_zq_mbscpy(loc, reinterpret_cast<unsigned char *>(dst), bytes(src), -1);
    return dst;
}

char *vlm_lvx_strncpy(char *dst, const char *src, int32_t n)
{
    if (vlm_lvx_multibyte(dst) == 0 && vlm_lvx_multibyte(src) == 0)
        return std::strncpy(dst, src, n < 0 ? 0 : static_cast<size_t>(n));
    // n characters, each copied whole; the terminator ends the copy early.
    size_t at = 0;
    for (int32_t k = 0; k < n && src[at] != '\0'; ++k) {
        int32_t len = vlm_lvx_nbytes(src + at);
        if (len < 1)
            len = 1;
        std::memcpy(dst + at, src + at, static_cast<size_t>(len));
        at += static_cast<size_t>(len);
    }
    if (src[at] == '\0')
        dst[at] = '\0';
    return dst;
}

} // extern "C"

size_t dkw_whole_chars(const char *text, size_t limit)
{
    size_t at = 0;
    while (at < limit && text[at] != '\0') {
        // A byte that starts no whole character (one the limit cut in two) ends the run.
        const int32_t n = vlm_lvx_nbytes(text + at);
        if (n < 1 || at + static_cast<size_t>(n) > limit)
            break;
        at += static_cast<size_t>(n);
    }
    return at;
}
