// The capability table of server versions and the cut of a version text.
#include "sqlrt/wire/sqli_version_caps.h"

#include <cstring>

namespace {

// The first row whose lower bound the text reaches (and whose upper bound, when it has one,
// the text stays below) gives the word.  Texts compare byte by byte.
struct version_row {
    const char *at_least;
    const char *below;
    uint32_t caps;
};

constexpr version_row version_table[] = {
    {"9.0310", nullptr, 0xfebd}, {"9.0308", nullptr, 0x3ebd}, {"9.0307", nullptr, 0x1ebd},
    {"9.0306", nullptr, 0xebd},  {"9.0305", nullptr, 0x6bd},  {"9.0304", nullptr, 0x2bd},
    {"9.0303", nullptr, 0xbd},   {"9.0301", nullptr, 0x3d},   {"9.03", nullptr, 0x1d},
    {"9.02", nullptr, 0xd},      {"9.00", nullptr, 0x5},      {"8.31", nullptr, 0x10001},
    {"7.30", "7.z", 0x143},      {"7.23", "7.z", 0x43},       {"7.22", "7.z", 0x3},
    {"6.00", nullptr, 0x1},
};

int version_cmp(const char *a, const char *b)
{
    return std::strcmp(a, b);   // strcmp compares as unsigned bytes
}

} // namespace

void sqli_version_cut(char *text)
{
    const char *dot = std::strchr(text, '.');
    if (dot == nullptr || dot - text >= 3) {
        const size_t len = std::strlen(text);
        const size_t cut = len < 2 ? len : 2;
        std::memmove(text, text + cut, len - cut + 1);
    }
    if (char *first = std::strchr(text, '.'); first != nullptr)
        if (char *second = std::strchr(first + 1, '.'); second != nullptr)
            *second = '\0';
}

uint32_t sqli_version_caps(const char *text)
{
    for (const version_row &row : version_table)
        if (version_cmp(text, row.at_least) >= 0 &&
            (row.below == nullptr || version_cmp(text, row.below) < 0))
            return row.caps;
    return 0;
}
