// The scanner of one piece of C text: code, comments, character and string literals, with
// the escaper that writes the bytes of a character as octal escapes.
#include "tarnmf.h"

#include "zq_api.h"
#include "zq_chars.h"

namespace {

constexpr int mb_limit = 4;

bool special(unsigned char b) { return b == '\\' || b == '"' || b == '%'; }

void escape_bytes(const unsigned char *s, size_t n, std::string &out)
{
    for (size_t i = 0; i < n; ++i) {
        out += '\\';
        out += static_cast<char>('0' + ((s[i] >> 6) & 7));
        out += static_cast<char>('0' + ((s[i] >> 3) & 7));
        out += static_cast<char>('0' + (s[i] & 7));
    }
}

// Without -all a character is escaped only when one of its bytes would mean something else
// to the compiler or to a format; with -all always.
void escaper(const mf_switches &sw, const unsigned char *s, size_t n, std::string &out)
{
    bool escape = sw.all;
    for (size_t i = 0; i < n && !escape; ++i)
        escape = special(s[i]);
    if (escape)
        escape_bytes(s, n, out);
    else
        out.append(reinterpret_cast<const char *>(s), n);
}

// The byte count of the character at s (avail bytes there): a byte that begins no valid
// character counts as one; 0 when the character may go on past the piece.
size_t char_length(zq_locale *loc, const unsigned char *s, size_t avail, bool last)
{
    if (loc == nullptr || loc->single_byte != 0)
        return 1;
    const auto lim = static_cast<int32_t>(avail < mb_limit ? avail : mb_limit);
    int32_t *err = _zq_ext_errno(loc);
    if (err != nullptr)
        *err = 0;
    const int32_t k = _vlm_zq_full_mblen(loc, s, lim);
    if (k > 0)
        return static_cast<size_t>(k);
    if (k < 0 && !last && avail < mb_limit && err != nullptr && *err == 7)
        return 0;
    return 1;
}

} // namespace

size_t mf_convert(zq_locale *loc, const mf_switches &sw, int *state, const unsigned char *in,
                  size_t len, bool last, std::string &out)
{
    size_t pos = 0;
    while (pos < len) {
        const size_t n = char_length(loc, in + pos, len - pos, last);
        if (n == 0)
            return pos;
        const unsigned char *at = in + pos;
        if (n > 1) {
            if (*state == MF_STRING || (*state == MF_COMMENT && sw.comments))
                escaper(sw, at, n, out);
            else
                out.append(reinterpret_cast<const char *>(at), n);
            pos += n;
            continue;
        }
        const unsigned char c = *at;
        // Whether the byte after this one is in the piece; when it is not and more text
        // follows, this byte waits for it.
        const bool has_next = pos + 1 < len;
        if (!has_next && !last && (c == '/' || c == '*' || c == '\\'))
            return pos;
        switch (*state) {
        case MF_CODE:
            if (c == '/' && has_next && at[1] == '*') {
                out += "/*";
                *state = MF_COMMENT;
                pos += 2;
                continue;
            }
            if (c == '"')
                *state = MF_STRING;
            else if (c == '\'')
                *state = MF_CHAR;
            out += static_cast<char>(c);
            break;
        case MF_COMMENT:
            if (c == '*' && has_next && at[1] == '/') {
                out += "*/";
                *state = MF_CODE;
                pos += 2;
                continue;
            }
            if (c >= 0x80 && sw.comments)
                escaper(sw, at, 1, out);
            else
                out += static_cast<char>(c);
            break;
        case MF_CHAR:
            if (c == '\\' && has_next) {
                out.append(reinterpret_cast<const char *>(at), 2);
                pos += 2;
                continue;
            }
            if (c == '\'')
                *state = MF_CODE;
            out += static_cast<char>(c);
            break;
        default:   // MF_STRING
            if (c == '\\' && has_next) {
                // The escaped character is taken at once: it never closes the string.
                const size_t m = char_length(loc, at + 1, len - pos - 1, last);
                if (m == 0)
                    return pos;
                out += '\\';
                if (m > 1 || at[1] >= 0x80)
                    escaper(sw, at + 1, m, out);
                else
                    out += static_cast<char>(at[1]);
                pos += 1 + m;
                continue;
            }
            if (c == '"') {
                *state = MF_CODE;
                out += '"';
            } else if (c >= 0x80) {
                escaper(sw, at, 1, out);
            } else {
                out += static_cast<char>(c);
            }
            break;
        }
        ++pos;
    }
    return pos;
}
