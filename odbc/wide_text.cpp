// SQLWCHAR text as UTF-16 units: see wide_text.h.
#include "wide_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Handles SQLWCHAR text unit by unit, with surrogate pairs recognised where text is cut or
// converted. Lengths pass through length_of, which scans for the terminator on SQL_NTS and takes
// other negative values as empty. The functions that write to a caller's buffer reserve one unit
// for the terminator and write nothing when the capacity is 0. The UTF-8 conversions reject
// unpaired surrogates and malformed sequences, or replace them on request while still returning
// false.
bool is_high(uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low(uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

int32_t length_of(const SQLWCHAR *s, int32_t length)
{
    return length == SQL_NTS ? cli_wlen(s) : (length < 0 ? 0 : length);
}

} // namespace

int32_t cli_wlen(const SQLWCHAR *s, int32_t max)
{
    if (s == nullptr)
        return 0;
    int32_t n = 0;
    // The limit is tested before the unit is read, so text without a terminator is not read past
    // max units.
    while ((max < 0 || n < max) && s[n] != 0)
        ++n;
    return n;
}

int32_t cli_wcopy(SQLWCHAR *to, size_t cap, const SQLWCHAR *from, int32_t length)
{
    if (to == nullptr || cap == 0)
        return 0;
    int32_t n = from != nullptr ? length_of(from, length) : 0;
    // A text of exactly cap units is cut too, as the terminator needs a place. With cap 4 and two
    // letters followed by a pair, n drops from 4 to 3, then to 2 because unit 2 is a high
    // surrogate.
    if (static_cast<size_t>(n) >= cap) {
        n = static_cast<int32_t>(cap - 1);
        if (n > 0 && is_high(from[n - 1]))
            --n;   // the pair's second unit would not fit
    }
    for (int32_t i = 0; i < n; ++i)
        to[i] = from[i];
    to[n] = 0;
    return n;
}

int cli_wcmp(const SQLWCHAR *a, int32_t alen, const SQLWCHAR *b, int32_t blen)
{
    const int32_t n = length_of(a, alen), m = length_of(b, blen);
    for (int32_t i = 0; i < n && i < m; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    // When one text is a prefix of the other, the shorter sorts first.
    return n < m ? -1 : (n > m ? 1 : 0);
}

bool cli_wequal_ascii_nocase(const SQLWCHAR *s, int32_t length, const char *word)
{
    const int32_t n = length_of(s, length);
    int32_t i = 0;
    for (; i < n && word[i] != '\0'; ++i) {
        uint32_t c = s[i];
        uint32_t w = static_cast<unsigned char>(word[i]);
        if (c >= 'a' && c <= 'z')
            c -= 'a' - 'A';
        if (w >= 'a' && w <= 'z')
            w -= 'a' - 'A';
        if (c != w)
            return false;
    }
    // Both must end together; otherwise a mere prefix would count as equal.
    return i == n && word[i] == '\0';
}

int32_t cli_widen_ascii(SQLWCHAR *to, size_t cap, const char *from)
{
    if (to == nullptr || cap == 0)
        return 0;
    size_t n = 0;
    for (; from != nullptr && from[n] != '\0' && n + 1 < cap; ++n)
        to[n] = static_cast<unsigned char>(from[n]);
    to[n] = 0;
    return static_cast<int32_t>(n);
}

int32_t cli_wformat(SQLWCHAR *to, size_t cap, const char *format, ...)
{
    char narrow[128];
    va_list ap;
    va_start(ap, format);
    // The narrow buffer limits the result to 127 characters, whatever cap allows.
    const int n = std::vsnprintf(narrow, sizeof narrow, format, ap);
    va_end(ap);
    if (n < 0)
        return -1;
    return cli_widen_ascii(to, cap, narrow);
}

bool cli_utf16_to_utf8(const SQLWCHAR *s, int32_t length, std::string &out, bool replace)
{
    out.clear();
    bool good = true;
    const int32_t n = s != nullptr ? length_of(s, length) : 0;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = s[i];
        if (is_high(c) && i + 1 < n && is_low(s[i + 1])) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600, written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(s[i + 1]) - 0xDC00);
            ++i;
        } else if (is_high(c) || is_low(c)) {
            // A high surrogate at the very end lands here too. Only this unit is consumed, so the
            // next one is examined by itself.
            good = false;
            if (!replace)
                return false;
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return good;
}

bool cli_utf8_to_utf16(const char *text, SQLWCHAR *to, size_t cap, int32_t *units, bool replace)
{
    size_t w = 0;
    bool good = true;
    const auto *s = reinterpret_cast<const unsigned char *>(text != nullptr ? text : "");
    size_t i = 0;
    while (s[i] != 0 && cap > 0) {
        uint32_t c = s[i];
        size_t more = 0;
        uint32_t least = 0;
        // C0 and C1 are refused as lead bytes because they could only spell values below 0x80 in
        // two bytes; F5 and above would exceed 0x10FFFF.
        if (c < 0x80) {
        } else if (c >= 0xC2 && c <= 0xDF) {
            c &= 0x1F;
            more = 1;
            least = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            c &= 0x0F;
            more = 2;
            least = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            c &= 0x07;
            more = 3;
            least = 0x10000;
        } else {
            more = 0;
            c = 0xFFFFFFFF;   // no lead byte
        }
        size_t j = 1;
        // The terminator is no continuation byte, so a sequence cut short stops here without
        // reading past the end.
        for (; c != 0xFFFFFFFF && j <= more && (s[i + j] & 0xC0) == 0x80; ++j)
            c = (c << 6) | (s[i + j] & 0x3F);
        // The least value catches overlong forms: E0 80 80 decodes to 0, below 0x800. For E2 82
        // followed by 'A', j stops at 2, so two bytes are replaced and 'A' is kept.
        if (c == 0xFFFFFFFF || j <= more || c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            good = false;
            if (!replace)
                break;
            c = 0xFFFD;   // the bytes read so far become one replacement
        }
        const size_t need = c >= 0x10000 ? 2 : 1;
        // Running out of room ends the loop without clearing good, so true does not mean that the
        // whole text fitted. With cap 3 and one unit written, a pair would need 1 + 2 + 1 = 4 and
        // is left out whole.
        if (w + need + 1 > cap)
            break;
        if (need == 2) {
            to[w++] = static_cast<SQLWCHAR>(0xD800 + ((c - 0x10000) >> 10));
            to[w++] = static_cast<SQLWCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            to[w++] = static_cast<SQLWCHAR>(c);
        }
        i += j;
    }
    if (cap > 0)
        to[w] = 0;
    if (units != nullptr)
        *units = static_cast<int32_t>(w);
    return good;
}
