// Names and statement texts in the client locale.
#include "sqlrt/sqtext.h"

#include "core/lvx_env.h"
#include "genlib/host_services.h"
#include "zq_chars.h"
#include "zq_text.h"

#include <cstring>

namespace {

using uchar = unsigned char;

// Class masks of the language library.
enum : int32_t {
    CLASS_ALPHA = 4,
    CLASS_DIGIT = 8,
    CLASS_SPACE = 16,
    CLASS_PUNCT = 64
};

// The characters of a text in the client locale, or in ASCII when no locale can be had.
class text_chars {
public:
    text_chars()
    {
        if (lvx_init() == 0)
            loc_ = static_cast<zq_locale *>(get_lvx_locale());
    }

    // The character at p, of at most n bytes, into *wc: its byte count, 0 at a NUL or when n
    // is 0, -1 for a sequence that is no whole character.
    int32_t next(const char *p, int32_t n, zq_wchar *wc) const
    {
        if (n <= 0 || *p == '\0') {
            *wc = 0;
            return 0;
        }
        const auto *u = reinterpret_cast<const uchar *>(p);
        if (loc_ == nullptr) {
            *wc = *u;
            return 1;
        }
        const int32_t len = zq_full_mbtowc(loc_, wc, u, n);
        return len > 0 ? len : -1;
    }

    // The byte count of the character at p within n bytes, as next.
    int32_t length(const char *p, int32_t n) const
    {
        zq_wchar wc;
        return next(p, n, &wc);
    }

    bool is(zq_wchar wc, int32_t mask) const
    {
        if (loc_ != nullptr)
            return _zq_im_iswctype(loc_, wc, mask) != 0;
        const bool alpha = (wc >= 'a' && wc <= 'z') || (wc >= 'A' && wc <= 'Z');
        const bool digit = wc >= '0' && wc <= '9';
        const bool space = wc == ' ' || (wc >= '\t' && wc <= '\r');
        const bool punct = wc > ' ' && wc < 0x7F && !alpha && !digit;
        return ((mask & CLASS_ALPHA) != 0 && alpha) || ((mask & CLASS_DIGIT) != 0 && digit) ||
               ((mask & CLASS_SPACE) != 0 && space) || ((mask & CLASS_PUNCT) != 0 && punct);
    }

    zq_wchar lower(zq_wchar wc) const
    {
        if (loc_ != nullptr)
            return _zq_im_towlower(loc_, wc);
        return wc >= 'A' && wc <= 'Z' ? wc + ('a' - 'A') : wc;
    }

private:
    zq_locale *loc_ = nullptr;
};

int32_t length_of(const char *text) { return static_cast<int32_t>(std::strlen(text)); }

// The bytes of the longest run of whole characters of text[0, n) that has at most
// max_chars characters and max_bytes bytes, stopping at a NUL or an invalid sequence.
int32_t whole_chars(const text_chars &chars, const char *text, int32_t n, int32_t max_chars,
                    int32_t max_bytes)
{
    int32_t at = 0;
    for (int32_t count = 0; count < max_chars && at < n; ++count) {
        const int32_t len = chars.length(text + at, n - at);
        if (len <= 0 || at + len > max_bytes)
            break;
        at += len;
    }
    return at;
}

} // namespace

int32_t sqtext_is_ident(const char *name, const char *delimident, char *out)
{
    if (name == nullptr)
        return -1;
    // Refused before anything else reads it: at most one byte past the limit is looked at.
    size_t bytes = strnlen(name, SQTEXT_IDENT_MAX + 1);
    if (bytes == 0 || bytes > SQTEXT_IDENT_MAX)
        return -1;
    while (bytes > 0 && name[bytes - 1] == ' ')
        --bytes;
    if (out != nullptr) {
        std::memmove(out, name, bytes);
        out[bytes] = '\0';
    }
    if (bytes == 0)
        return -1;
    const auto n = static_cast<int32_t>(bytes);
    const text_chars chars;
    for (int32_t at = 0; at < n;) {
        zq_wchar wc;
        const int32_t len = chars.next(name + at, n - at, &wc);
        if (len <= 0)
            return -1;
        bool ok;
        if (delimident != nullptr)
            ok = chars.is(wc, CLASS_ALPHA | CLASS_DIGIT | CLASS_PUNCT | CLASS_SPACE);
        else if (at == 0)
            ok = wc != '$' && (wc == '_' || chars.is(wc, CLASS_ALPHA));
        else
            ok = wc == '_' || wc == '$' || chars.is(wc, CLASS_ALPHA | CLASS_DIGIT);
        if (!ok)
            return -1;
        at += len;
    }
    return 0;
}

char *sqtext_shorten(char *name, int32_t len, int32_t long_names)
{
    if (name == nullptr)
        return nullptr;
    const int32_t limit = long_names != 0 ? 18 : 8;
    if (len < 0)
        len = 0;
    int32_t kept = len;
    while (kept > 0 && name[kept - 1] == ' ')
        --kept;
    const text_chars chars;
    if (kept <= limit) {
        const int32_t end = whole_chars(chars, name, len, limit, limit);
        name[end] = '\0';
        return name + end;
    }
    // A character that would pass the limit is left out whole, never cut.
    const int32_t end = whole_chars(chars, name, len, limit - 1, limit - 1);
    name[end] = '+';
    name[end + 1] = '\0';
    return name + end + 1;
}

int32_t sqtext_ncasecmp(const char *a, const char *b, int32_t count)
{
    if (a == nullptr)
        a = "";
    if (b == nullptr)
        b = "";
    const text_chars chars;
    int32_t na = length_of(a);
    int32_t nb = length_of(b);
    for (int32_t i = 0; i < count; ++i) {
        zq_wchar ca;
        zq_wchar cb;
        int32_t la = chars.next(a, na, &ca);
        int32_t lb = chars.next(b, nb, &cb);
        if (la == 0 && lb == 0)
            return 0;
        if (la == 0)
            return -1;
        if (lb == 0)
            return 1;
        // A byte that is no character is taken alone, above every character code.
        const bool bad_a = la < 0;
        const bool bad_b = lb < 0;
        if (bad_a) {
            ca = *reinterpret_cast<const uchar *>(a);
            la = 1;
        }
        if (bad_b) {
            cb = *reinterpret_cast<const uchar *>(b);
            lb = 1;
        }
        if (bad_a != bad_b)
            return bad_a ? 1 : -1;
        if (ca != cb) {
            if (!bad_a && chars.is(ca, CLASS_ALPHA) && chars.is(cb, CLASS_ALPHA)) {
                ca = chars.lower(ca);
                cb = chars.lower(cb);
            }
            if (ca != cb)
                return ca < cb ? -1 : 1;
        }
        a += la;
        na -= la;
        b += lb;
        nb -= lb;
    }
    return 0;
}

int32_t sqtext_is_collliteral(const char *pos, const char *brace)
{
    if (pos == nullptr || brace == nullptr || brace < pos || *brace != '{')
        return 0;
    const char first = static_cast<char>(*pos | 0x20);
    if (first != 's' && first != 'm' && first != 'l')
        return 0;
    // Only the text up to the brace is read.
    const auto n = static_cast<int32_t>(brace - pos) + 1;
    const text_chars chars;
    static const char *const words[] = {"set", "list", "multiset"};
    for (const char *word : words) {
        int32_t at = 0;
        const char *w = word;
        for (; *w != '\0'; ++w) {
            zq_wchar wc;
            const int32_t len = chars.next(pos + at, n - at, &wc);
            if (len <= 0 || chars.lower(wc) != static_cast<zq_wchar>(*w))
                break;
            at += len;
        }
        if (*w != '\0')
            continue;
        for (;;) {
            zq_wchar wc;
            const int32_t len = chars.next(pos + at, n - at, &wc);
            if (len <= 0 || !chars.is(wc, CLASS_SPACE))
                break;
            at += len;
        }
        return pos + at == brace ? 1 : 0;
    }
    return 0;
}

const char *sqtext_skipspace(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const text_chars chars;
    int32_t n = length_of(text);
    for (;;) {
        zq_wchar wc;
        const int32_t len = chars.next(text, n, &wc);
        if (len <= 0 || !chars.is(wc, CLASS_SPACE))
            return text;
        text += len;
        n -= len;
    }
}

int32_t sqtext_has8bit(const char *text)
{
    if (text == nullptr)
        return 0;
    for (; *text != '\0'; ++text)
        if ((static_cast<unsigned char>(*text) & 0x80) != 0)
            return 1;
    return 0;
}
