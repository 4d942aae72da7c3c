// Text conversions between the settings record and the narrow texts of the installer and
// the registry library: UTF-8 in the wide build, the texts unchanged in the narrow build.
#include "dsn.h"

std::string cli_text_narrow(const cli_char *text, int32_t length)
{
    std::string out;
    const int32_t n = cli_text_length(text, length);
#if !defined(CLI_WIDE)
    for (int32_t i = 0; i < n; ++i)
        out.push_back(static_cast<char>(text[i]));
#else
    for (int32_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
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
#endif
    return out;
}

void cli_text_from_narrow(cli_char *field, size_t cap, const char *text)
{
    size_t w = 0;
    const auto *s = reinterpret_cast<const unsigned char *>(text);
#if !defined(CLI_WIDE)
    for (; s[w] != 0 && w + 1 < cap; ++w)
        field[w] = s[w];
#else
    size_t i = 0;
    while (s[i] != 0) {
        uint32_t c = s[i];
        size_t more = 0;
        if (c >= 0xF0 && c < 0xF8) {
            c &= 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            more = 1;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        size_t j = 1;
        for (; j <= more; ++j) {
            if ((s[i + j] & 0xC0) != 0x80)
                break;
            c = (c << 6) | (s[i + j] & 0x3F);
        }
        if (j <= more)
            c = 0xFFFD;  // a cut sequence: the bytes read so far become one replacement
        i += j;
        const size_t units = c >= 0x10000 ? 2 : 1;
        if (w + units + 1 > cap)
            break;
        if (units == 2) {
            field[w++] = static_cast<cli_char>(0xD800 + ((c - 0x10000) >> 10));
            field[w++] = static_cast<cli_char>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            field[w++] = static_cast<cli_char>(c);
        }
    }
#endif
    field[w] = 0;
}
