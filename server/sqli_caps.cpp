// The capability table of client versions, row by row as clients derive their word.
#include "sqli_caps.h"

#include <cstring>

namespace vs {

namespace {

// A row serves the texts from `at_least` and (when it has one) below `below`, compared as
// unsigned bytes; the first row that serves a text gives its word.
struct caps_row {
    const char *at_least;
    const char *below;
    uint32_t caps;
};

constexpr caps_row caps_table[] = {
    {"9.0310", nullptr, 0xfebd},
    {"9.0308", nullptr, 0x3ebd},
    {"9.0307", nullptr, 0x1ebd},
    {"9.0306", nullptr, 0xebd},
    {"9.0305", nullptr, 0x6bd},
    {"9.0304", nullptr, 0x2bd},
    {"9.0303", nullptr, 0xbd},
    {"9.0301", nullptr, 0x3d},
    {"9.03", nullptr, 0x1d},
    {"9.02", nullptr, 0xd},
    {"9.00", nullptr, 0x5},
    {"8.31", nullptr, 0x10001},
    {"7.30", "7.z", 0x143},
    {"7.23", "7.z", 0x43},
    {"7.22", "7.z", 0x3},
    {"6.00", nullptr, 0x1},
};

// Byte order of two texts; std::string compares its chars as unsigned, as the table wants.
int compare(const std::string &a, const char *b) { return a.compare(b); }

} // namespace

std::string version_cut(const std::string &text)
{
    std::string t = text.substr(0, text.find('\0'));
    const size_t dot = t.find('.');
    if (dot == std::string::npos || dot >= 3)
        t.erase(0, t.size() < 2 ? t.size() : 2);
    if (const size_t first = t.find('.'); first != std::string::npos)
        if (const size_t second = t.find('.', first + 1); second != std::string::npos)
            t.resize(second);
    return t;
}

uint32_t version_caps(const std::string &text)
{
    for (const caps_row &row : caps_table)
        if (compare(text, row.at_least) >= 0 && (row.below == nullptr || compare(text, row.below) < 0))
            return row.caps;
    return 0;
}

} // namespace vs
