// Profile files read in the shape of the Win32 private-profile read.
#include "platform/profile.h"

#include "platform/names.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string_view trim(std::string_view s)
{
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    size_t e = s.size();
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string_view unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

bool read_file(const std::string &path, std::string &out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.append(chunk, n);
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool load_profile(const char *file, std::string &text)
{
    if (std::strchr(file, '/') != nullptr)
        return read_file(file, text);
    char dir[4096];
    if (plat_profile_dir(dir, sizeof dir) == 0)
        return false;
    std::string base = std::string(dir) + "/";
    if (read_file(base + file, text))
        return true;
    std::string lower(file);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower != file && read_file(base + lower, text);
}

struct profile_line {
    enum { other, section, entry } kind;
    std::string_view name;  // section name or key
    std::string_view value; // entry value
};

std::vector<profile_line> parse(std::string_view text)
{
    std::vector<profile_line> lines;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        std::string_view l = trim(raw);
        if (l.empty() || l.front() == ';')
            continue;
        if (l.front() == '[') {
            size_t close = l.find(']');
            if (close != std::string_view::npos)
                lines.push_back({profile_line::section, trim(l.substr(1, close - 1)), {}});
            continue;
        }
        size_t eq = l.find('=');
        if (eq == std::string_view::npos)
            lines.push_back({profile_line::other, l, {}});
        else
            lines.push_back({profile_line::entry, trim(l.substr(0, eq)),
                             unquote(trim(l.substr(eq + 1)))});
    }
    return lines;
}

uint32_t copy_value(std::string_view v, char *buf, uint32_t size)
{
    size_t n = v.size() < size - 1 ? v.size() : size - 1;
    std::memcpy(buf, v.data(), n);
    buf[n] = '\0';
    return static_cast<uint32_t>(n);
}

// Copies names as a list of terminated names ended by a second terminator.
uint32_t copy_list(const std::vector<std::string_view> &names, char *buf, uint32_t size)
{
    if (size < 2) {
        buf[0] = '\0';
        return 0;
    }
    size_t pos = 0;
    for (std::string_view n : names) {
        if (pos > size - 2) {
            // The last name filled the buffer up to the list's terminator: this one and
            // those after it are left out, and buf[pos - 1] already ends the last name.
            buf[pos] = '\0';
            return size - 2;
        }
        size_t room = size - 2 - pos; // keeps space for this name's and the list's terminator
        if (n.size() > room) {
            std::memcpy(buf + pos, n.data(), room);
            pos += room;
            buf[pos] = '\0';
            buf[pos + 1] = '\0';
            return size - 2;
        }
        std::memcpy(buf + pos, n.data(), n.size());
        pos += n.size();
        buf[pos++] = '\0';
    }
    buf[pos] = '\0';
    if (pos == 0)
        buf[1] = '\0';
    return static_cast<uint32_t>(pos);
}

uint32_t lookup(const char *section, const char *key, const char *def, char *buf, uint32_t size,
                const char *file)
{
    std::string text;
    std::vector<profile_line> lines;
    if (file != nullptr && load_profile(file, text))
        lines = parse(text);

    if (section == nullptr) {
        std::vector<std::string_view> names;
        for (const profile_line &l : lines)
            if (l.kind == profile_line::section)
                names.push_back(l.name);
        return copy_list(names, buf, size);
    }

    bool in_section = false;
    bool seen_section = false;
    std::vector<std::string_view> keys;
    for (const profile_line &l : lines) {
        if (l.kind == profile_line::section) {
            if (seen_section)
                break; // only the first section of that name counts
            in_section = plat_same_name(l.name, section);
            seen_section = in_section;
            continue;
        }
        if (!in_section || l.kind != profile_line::entry)
            continue;
        if (key == nullptr)
            keys.push_back(l.name);
        else if (plat_same_name(l.name, key))
            return copy_value(l.value, buf, size);
    }
    if (key == nullptr)
        return copy_list(keys, buf, size);

    std::string_view d = def != nullptr ? def : "";
    while (!d.empty() && d.back() == ' ')
        d.remove_suffix(1);
    return copy_value(d, buf, size);
}

} // namespace

extern "C" {

uint32_t plat_get_private_profile_string(const char *section, const char *key, const char *def,
                                         char *buf, uint32_t size, const char *file)
{
    if (buf == nullptr || size == 0)
        return 0;
    try {
        return lookup(section, key, def, buf, size, file);
    } catch (const std::bad_alloc &) {
        buf[0] = '\0';
        return 0;
    }
}

int plat_profile_dir(char *buf, size_t size)
{
    if (buf == nullptr || size == 0)
        return 0;
    buf[0] = '\0';
    int n;
    if (const char *x = std::getenv("XDG_CONFIG_HOME"); x != nullptr && *x != '\0')
        n = std::snprintf(buf, size, "%s", x);
    else if (const char *h = std::getenv("HOME"); h != nullptr && *h != '\0')
        n = std::snprintf(buf, size, "%s/.config", h);
    else
        return 0;
    if (n < 0 || static_cast<size_t>(n) >= size) {
        buf[0] = '\0';
        return 0;
    }
    return 1;
}

} // extern "C"
