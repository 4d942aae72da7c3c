// The installer services: sessions of NAME=VALUE pairs and the product table.
//
// Reader contract: the product table is read whole, at most table_size_max bytes, from a
// descriptor of the file that plat_open_owner_writes_only checked; each line is split at
// its first two runs of blanks, and a line that does not split so, or whose state is no
// number, makes the whole table unreadable (1610), as a damaged registration does.
#include "platform/installer.h"

#include "platform/file_checks.h"
#include "product_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr size_t table_size_max = 1u << 20;

struct session {
    std::map<std::string, std::string> properties;
    std::map<std::string, uint32_t> failing;
};

struct session_table {
    std::mutex lock;
    std::map<plat_msi_handle, session> sessions;
    plat_msi_handle next = 1;
    int32_t (*euid_source)(void) = nullptr;
};

session_table &sessions()
{
    static session_table t;
    return t;
}

int32_t effective_user(const session_table &t)
{
    return t.euid_source != nullptr ? t.euid_source() : static_cast<int32_t>(geteuid());
}

// Copies value into buf of *size bytes as the installer does: cut to fit with a NUL, the
// full length in *size, PLAT_MSI_MORE_DATA when it did not fit.
uint32_t copy_out(std::string_view value, char *buf, uint32_t *size)
{
    uint32_t room = *size;
    *size = static_cast<uint32_t>(value.size());
    if (buf != nullptr && room > 0) {
        size_t n = value.size() < room - 1 ? value.size() : room - 1;
        std::memcpy(buf, value.data(), n);
        buf[n] = '\0';
    }
    return value.size() < room ? PLAT_MSI_SUCCESS : PLAT_MSI_MORE_DATA;
}

using plat_installer::product;
using plat_installer::table_result;

constexpr std::string_view blanks = " \t";

// The field at the start of line, which then starts at the next field (or is empty).
std::string_view take_field(std::string_view &line)
{
    size_t end = line.find_first_of(blanks);
    std::string_view field = line.substr(0, end);
    line.remove_prefix(field.size());
    size_t next = line.find_first_not_of(blanks);
    line.remove_prefix(next == std::string_view::npos ? line.size() : next);
    return field;
}

} // namespace

namespace plat_installer {

table_result find_in_table(std::string_view text, std::string_view code, product &out)
{
    std::optional<product> hit;
    std::string_view rest = text;
    while (!rest.empty()) {
        size_t eol = rest.find('\n');
        std::string_view line = rest.substr(0, eol);
        rest = eol == std::string_view::npos ? std::string_view{} : rest.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t start = line.find_first_not_of(blanks);
        if (start == std::string_view::npos || line[start] == '#')
            continue;
        line.remove_prefix(start);
        std::string_view row_code = take_field(line);
        std::string state_text(take_field(line));
        std::string_view location = line;
        if (state_text.empty())
            return table_result::unreadable;
        char *end = nullptr;
        errno = 0;
        long state = std::strtol(state_text.c_str(), &end, 10);
        if (*end != '\0' || errno != 0 || state < INT32_MIN || state > INT32_MAX)
            return table_result::unreadable;
        // The first row of a code holds; the rest of the table is still read whole, so a
        // damaged line anywhere is seen.
        if (row_code == code && !hit)
            hit = product{static_cast<int32_t>(state), std::string(location)};
    }
    if (!hit)
        return table_result::no_product;
    out = *hit;
    return table_result::found;
}

} // namespace plat_installer

namespace {

// Reads the table the setting names and looks product `code` up in it.
table_result find_product(std::string_view code, product &out)
{
    const char *named = std::getenv(PLAT_MSI_PRODUCT_TABLE_ENV);
    std::string path = named != nullptr && *named != '\0' ? named : PLAT_MSI_PRODUCT_TABLE_DEFAULT;
    int fd = plat_open_owner_writes_only(path.c_str());
    if (fd < 0)
        return errno == ENOENT ? table_result::no_product : table_result::unreadable;
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= table_size_max)
        text.append(chunk, static_cast<size_t>(got));
    close(fd);
    if (got < 0 || text.size() > table_size_max)
        return table_result::unreadable;
    return plat_installer::find_in_table(text, code, out);
}

} // namespace

extern "C" plat_msi_handle plat_msi_open_session(int count, const char *const *pairs)
{
    if (count < 0 || (count > 0 && pairs == nullptr))
        return 0;
    session s;
    for (int i = 0; i < count; ++i) {
        if (pairs[i] == nullptr)
            return 0;
        std::string_view pair = pairs[i];
        size_t eq = pair.find('=');
        if (eq == std::string_view::npos || eq == 0)
            return 0;
        s.properties[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
    }
    session_table &t = sessions();
    std::lock_guard<std::mutex> hold(t.lock);
    plat_msi_handle h = t.next++;
    if (t.next == 0)
        t.next = 1;
    t.sessions[h] = std::move(s);
    return h;
}

extern "C" uint32_t plat_msi_close_handle(plat_msi_handle h)
{
    session_table &t = sessions();
    std::lock_guard<std::mutex> hold(t.lock);
    return t.sessions.erase(h) == 1 ? PLAT_MSI_SUCCESS : PLAT_MSI_INVALID_HANDLE;
}

extern "C" uint32_t plat_msi_get_property(plat_msi_handle h, const char *name, char *buf,
                                          uint32_t *size)
{
    session_table &t = sessions();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.sessions.find(h);
    if (it == t.sessions.end())
        return PLAT_MSI_INVALID_HANDLE;
    if (name == nullptr || size == nullptr || (buf == nullptr && *size != 0))
        return PLAT_MSI_INVALID_PARAMETER;
    if (auto f = it->second.failing.find(name); f != it->second.failing.end())
        return f->second;
    std::string_view key = name;
    if (key == "AdminUser")
        return copy_out(effective_user(t) == 0 ? "1" : "", buf, size);
    if (key == "Version9X")
        return copy_out("", buf, size);
    auto p = it->second.properties.find(name);
    return copy_out(p != it->second.properties.end() ? std::string_view(p->second) : "", buf,
                    size);
}

extern "C" int32_t plat_msi_query_product_state(const char *code)
{
    if (code == nullptr || *code == '\0')
        return PLAT_MSI_STATE_INVALIDARG;
    product p;
    return find_product(code, p) == table_result::found ? p.state : PLAT_MSI_STATE_UNKNOWN;
}

extern "C" uint32_t plat_msi_get_product_info(const char *code, const char *property, char *buf,
                                              uint32_t *size)
{
    if (code == nullptr || *code == '\0' || property == nullptr || *property == '\0' ||
        size == nullptr || (buf == nullptr && *size != 0))
        return PLAT_MSI_INVALID_PARAMETER;
    product p;
    switch (find_product(code, p)) {
    case table_result::no_product:
        return PLAT_MSI_UNKNOWN_PRODUCT;
    case table_result::unreadable:
        return PLAT_MSI_BAD_CONFIGURATION;
    case table_result::found:
        break;
    }
    if (std::string_view(property) != "InstallLocation")
        return PLAT_MSI_UNKNOWN_PROPERTY;
    return copy_out(p.location, buf, size);
}

extern "C" void plat_msi_set_euid_source(int32_t (*fn)(void))
{
    session_table &t = sessions();
    std::lock_guard<std::mutex> hold(t.lock);
    t.euid_source = fn;
}

extern "C" uint32_t plat_msi_fail_property(plat_msi_handle h, const char *name, uint32_t error)
{
    session_table &t = sessions();
    std::lock_guard<std::mutex> hold(t.lock);
    auto it = t.sessions.find(h);
    if (it == t.sessions.end() || name == nullptr)
        return PLAT_MSI_INVALID_HANDLE;
    if (error == 0)
        it->second.failing.erase(name);
    else
        it->second.failing[name] = error;
    return PLAT_MSI_SUCCESS;
}
