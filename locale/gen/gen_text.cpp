// Time formats and era definitions of the C library in the kit's forms.
#include <cstdlib>
#include <string>
#include <vector>

#include "gen.h"

namespace gen {

namespace {

const std::string plain = "aAbhBcCdDeFHIjmMnprRStTuwxXyY%";
const std::string era_forms = "CgyYcxX";
const std::string alt_forms = "CdDeHIjmMRSTuwy";

// The supported conversion for an unsupported one of the C library, or 0 to drop it.
char replacement(char c)
{
    switch (c) {
    case 'P': return 'p';
    case 'k': return 'H';
    case 'l': return 'I';
    case 'G': return 'Y';
    case 'g': return 'y';
    default: return 0;
    }
}

std::vector<std::string> split(const std::string &s, char sep)
{
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// A year/month/day date with a year before 1 made astronomical (1 BC is year 0).
bool convert_date(const std::string &d, std::string &out)
{
    std::vector<std::string> f = split(d, '/');
    if (f.size() != 3)
        return false;
    char *end = nullptr;
    long y = strtol(f[0].c_str(), &end, 10);
    if (end == f[0].c_str() || *end != '\0')
        return false;
    if (y < 1)
        y += 1;
    out = std::to_string(y) + "/" + f[1] + "/" + f[2];
    return true;
}

} // namespace

std::string reduce_format(const std::string &fmt)
{
    std::string out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out.push_back(fmt[i]);
            continue;
        }
        size_t j = i + 1;
        std::string flags;
        while (j < fmt.size() && std::string("_-0^#").find(fmt[j]) != std::string::npos) {
            if (fmt[j] == '-' || fmt[j] == '0')
                flags.push_back(fmt[j]);
            ++j;
        }
        std::string width;
        while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
            width.push_back(fmt[j++]);
        char modifier = 0;
        if (j < fmt.size() && (fmt[j] == 'E' || fmt[j] == 'O'))
            modifier = fmt[j++];
        if (j >= fmt.size())
            break;
        char conv = fmt[j];
        i = j;
        bool supported = modifier == 'E'   ? era_forms.find(conv) != std::string::npos
                         : modifier == 'O' ? alt_forms.find(conv) != std::string::npos
                                           : plain.find(conv) != std::string::npos;
        if (!supported && modifier == 0 && replacement(conv) != 0) {
            conv = replacement(conv);
            supported = true;
        }
        if (!supported) {
            // A dropped directive takes the blank before it along.
            if (!out.empty() && out.back() == ' ')
                out.pop_back();
            continue;
        }
        out += "%" + flags + width;
        if (modifier != 0)
            out.push_back(modifier);
        out.push_back(conv);
    }
    return out;
}

std::string convert_era(const std::string &era)
{
    std::vector<std::string> f = split(era, ':');
    if (f.size() < 6 || (f[0] != "+" && f[0] != "-"))
        return {};
    std::string start;
    std::string end = f[3];
    if (!convert_date(f[2], start))
        return {};
    if (end != "+*" && end != "-*" && !convert_date(f[3], end))
        return {};
    // The year format may hold ':' itself: it is the rest of the text.
    std::string format = f[5];
    for (size_t i = 6; i < f.size(); ++i)
        format += ":" + f[i];
    return f[0] + ":" + f[1] + ":" + start + ":" + end + ":" + f[4] + ":" + f[4] + ":" + format;
}

} // namespace gen
