// Profile files read in the shape of the Win32 private-profile read.
#include "platform/profile.h"

#include "platform/fault.h"
#include "platform/files.h"
#include "platform/names.h"
#include "platform/threads.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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


// ---- Writing ----------------------------------------------------------------------------

// The path a write goes to: as given with a folder; else the first existing name in the
// profile folder (as given, then in lower case), or the name as given there.
bool write_path(const char *file, std::string &path)
{
    if (std::strchr(file, '/') != nullptr) {
        path = file;
        return true;
    }
    char dir[4096];
    if (plat_profile_dir(dir, sizeof dir) == 0)
        return false;
    const std::string base = std::string(dir) + "/";
    std::string lower(file);
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct stat st {};
    path = base + file;
    if (::lstat(path.c_str(), &st) != 0 && ::lstat((base + lower).c_str(), &st) == 0)
        path = base + lower;
    return true;
}

// The last error of a path that is there but no regular file (ERROR_INVALID_DATA).
constexpr uint32_t no_profile_file = 13;

bool has_break(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

// Whether the names and the value can stand in a profile line and be read back as given.
bool writable_names(const char *section, const char *key, const char *value)
{
    const std::string_view sec(section);
    if (has_break(sec) || sec.find(']') != std::string_view::npos || trim(sec) != sec || sec.empty())
        return false;
    if (key != nullptr) {
        const std::string_view k(key);
        if (k.empty() || has_break(k) || k.find('=') != std::string_view::npos || k.front() == '[' ||
            k.front() == ';' || trim(k) != k)
            return false;
    }
    return value == nullptr || !has_break(value);
}

// The old file's text: empty when there is none; false for something that is no regular
// file or cannot be read.
bool old_text(const std::string &path, std::string &text, uint32_t &error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return true;
        error = plat_win32_error_of(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = no_profile_file;
        return false;
    }
    if (!read_file(path, text)) {
        error = plat_win32_error_of(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// The raw lines of a text, each with its own line end.
std::vector<std::string_view> raw_lines(std::string_view text)
{
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
        out.push_back(text.substr(0, n));
        text.remove_prefix(n);
    }
    return out;
}

// A line's section name, or false for another line.
bool section_of(std::string_view raw, std::string_view &name)
{
    const std::string_view l = trim(raw);
    if (l.empty() || l.front() != '[')
        return false;
    const size_t close = l.find(']');
    if (close == std::string_view::npos)
        return false;
    name = trim(l.substr(1, close - 1));
    return true;
}

// A line's key, or false for a line that holds none.
bool key_of(std::string_view raw, std::string_view &name)
{
    const std::string_view l = trim(raw);
    if (l.empty() || l.front() == ';' || l.front() == '[')
        return false;
    const size_t eq = l.find('=');
    if (eq == std::string_view::npos)
        return false;
    name = trim(l.substr(0, eq));
    return true;
}

// The new text of the file after the edit.
std::string edited(std::string_view text, const char *section, const char *key, const char *value)
{
    const std::vector<std::string_view> lines = raw_lines(text);
    std::string out;
    out.reserve(text.size() + 64);
    const std::string entry = key != nullptr && value != nullptr ? std::string(key) + "=" + value + "\n" : "";
    bool in_section = false;   // in a section of that name
    bool in_first = false;     // in the first section of that name, the one reads use
    int met = 0;               // sections of that name met so far
    bool done = key == nullptr || value == nullptr;  // deletes need no place
    size_t insert_at = std::string::npos;           // after the first section's last entry
    for (std::string_view raw : lines) {
        std::string_view name;
        if (section_of(raw, name)) {
            in_section = plat_same_name(name, section);
            met += in_section ? 1 : 0;
            in_first = in_section && met == 1;
            if (in_section && key == nullptr)
                continue;   // the section goes, with its lines
            out += raw;
            if (in_first) {
                if (out.back() != '\n')
                    out += '\n';
                insert_at = out.size();
            }
            continue;
        }
        if (in_section && key == nullptr)
            continue;
        std::string_view k;
        const bool is_entry = key_of(raw, k);
        if (in_first && is_entry && plat_same_name(k, key)) {
            if (!done) {
                out += entry;
                done = true;
            }
            continue;   // replaced, or a later line of the same key
        }
        out += raw;
        if (in_first && is_entry) {
            if (out.back() != '\n')
                out += '\n';
            insert_at = out.size();
        }
    }
    if (done)
        return out;
    if (insert_at != std::string::npos) {
        out.insert(insert_at, entry);
        return out;
    }
    if (!out.empty() && out.back() != '\n')
        out += '\n';
    out += "[" + std::string(section) + "]\n" + entry;
    return out;
}

// Writes the text to a new owner-only file beside the path and renames it over the path.
uint32_t replace_whole(const std::string &path, const std::string &text)
{
    if (plat_fault_hit(PLAT_FAULT_FILE_OPEN) != 0)
        return PLAT_ERROR_TOO_MANY_OPEN_FILES;
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return plat_win32_error_of(errno);
    bool ok = ::fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    int e = ok ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return plat_win32_error_of(e);
    }
    return 0;
}

uint32_t write_profile(const char *section, const char *key, const char *value, const char *file)
{
    if (section == nullptr || file == nullptr || *file == '\0' || !writable_names(section, key, value))
        return PLAT_ERROR_INVALID_PARAMETER;
    std::string path;
    if (!write_path(file, path))
        return PLAT_ERROR_PATH_NOT_FOUND;
    std::string text;
    uint32_t error = 0;
    if (!old_text(path, text, error))
        return error;
    return replace_whole(path, edited(text, section, key, value));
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

int plat_write_private_profile_string(const char *section, const char *key, const char *value,
                                      const char *file)
{
    uint32_t error = 0;
    try {
        error = write_profile(section, key, value, file);
    } catch (const std::bad_alloc &) {
        error = PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != 0)
        plat_set_last_error(error);
    return error == 0 ? 1 : 0;
}

int plat_replace_profile(const char *staged, const char *file)
{
    if (staged == nullptr || file == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (::rename(staged, file) != 0) {
        plat_set_last_error(plat_win32_error_of(errno));
        return 0;
    }
    return 1;
}

} // extern "C"
