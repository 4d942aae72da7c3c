// Text conversions between the settings record and the narrow texts of the installer and
// the registry library: UTF-8 in the wide build, the texts unchanged in the narrow build.
#include "dsn.h"
#include "wide_text.h"

std::string cli_text_narrow(const cli_char *text, int32_t length)
{
    const int32_t n = cli_text_length(text, length);
#if !defined(CLI_WIDE)
    return std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(n));
#else
    std::string out;
    cli_utf16_to_utf8(text, n, out, true);
    return out;
#endif
}

void cli_text_from_narrow(cli_char *field, size_t cap, const char *text)
{
#if !defined(CLI_WIDE)
    size_t w = 0;
    for (; text[w] != 0 && w + 1 < cap; ++w)
        field[w] = static_cast<cli_char>(text[w]);
    field[w] = 0;
#else
    cli_utf8_to_utf16(text, field, cap, nullptr, true);
#endif
}
