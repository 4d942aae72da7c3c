// Loading the whole configuration from a root: the block and its separate values, the
// server entries of the run's set, the host entries and the protocol list.
#include "linkset_separate.h"
#include "linkset_state.h"
#include "linkset_texts.h"

#include "platform/registry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace linkset {

namespace {

void *grow(void *block, size_t size) { return std::realloc(block, size); }

// The text of a fixed field, up to its first NUL or its end.
std::string_view field_view(const char *field, size_t width) { return {field, strnlen(field, width)}; }

template <size_t N> void put(char (&field)[N], std::string_view text)
{
    const size_t n = text.size() < N ? text.size() : N - 1;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

// failed: the size query failed; empty: it found nothing, or the listing broke off.
enum class listed { ok, empty, failed, no_memory };

// A listing call with its size query: the names it yields (none when the query fails).
template <typename Call> listed list_names(Call call, std::vector<std::string> &names)
{
    names.clear();
    uint32_t size = 1;
    int32_t count = 0;
    if (call(nullptr, &size, &count) != 0)
        return listed::failed;
    if (size == 0 || count <= 0)
        return listed::empty;
    char *buf = static_cast<char *>(std::calloc(size, 1));
    if (buf == nullptr)
        return listed::no_memory;
    const uint32_t room = size;
    if (call(buf, &size, &count) != 0 || size > room) {
        std::free(buf);
        return listed::empty;
    }
    try {
        // The run ends at its size whatever the count says.
        for (size_t at = 0; at < size && static_cast<int32_t>(names.size()) < count;) {
            const size_t n = strnlen(buf + at, size - at);
            if (n == 0)
                break;
            names.emplace_back(buf + at, n);
            at += n + 1;
        }
    } catch (const std::bad_alloc &) {
        std::free(buf);
        return listed::no_memory;
    }
    std::free(buf);
    return listed::ok;
}

bool yes_or_no(char c)
{
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c == 'Y' || c == 'N';
}

// The server names listed from the block's VELMORTASQLHOSTS machine in the run's set, each
// entry read into a slot; the current server's host becomes the current host.
listed read_servers(state &s, std::vector<std::string> &names)
{
    const char *machine = s.block->velmortasqlhosts;
    const int32_t set = s.set;
    const listed servers = list_names(
        [&](char *buf, uint32_t *size, int32_t *count) {
            return s.calls.sqlhosts_enum(machine, set, buf, size, count);
        },
        names);
    if (servers != listed::ok)
        return servers;
    for (const std::string &name : names) {
        if (s.servers.size() == static_cast<size_t>(max_entries))
            break;
        SqlHostsEntry e{};
        e.size = sizeof e;
        if (name.size() >= sizeof e.name)
            continue;
        put(e.name, name);
        // An entry that cannot be read is left out, so that a save never writes it back
        // emptied.
        if (s.calls.sqlhosts(machine, CFGREG_OP_READ, set, CFGREG_FORM_1, &e) != 0)
            continue;
        if (name == s.current_server)
            put(s.current_host, field_view(e.host, sizeof e.host));
        s.servers.push_back(e);
    }
    s.server_live = static_cast<int32_t>(s.servers.size());
    return listed::ok;
}

bool out_of_memory(const state &s, plat_hwnd owner)
{
    message(s, owner, linkset::no_memory, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
    return false;
}

} // namespace

bool load_from(state &s, plat_hkey root, plat_hwnd owner)
{
    free_all(s);
    s.block = static_cast<inetlogin *>(std::calloc(1, sizeof(inetlogin)));
    if (s.block == nullptr)
        return out_of_memory(s, owner);

    if (root == PLAT_HKEY_CURRENT_USER) {
        uint32_t size = scope_bytes;
        if (s.calls.get_env(root, scope_setting, s.block->reserved, &size) != 0)
            std::memset(s.block->reserved, 0, sizeof s.block->reserved);
        s.scope.assign(field_view(s.block->reserved, scope_bytes));
    }
    void *block = s.block;
    const int32_t env_rc = s.calls.env(root, CFGREG_ENV_READ, &block, grow);
    s.block = static_cast<inetlogin *>(block);
    if (env_rc == 0)
        for (const separate_value &v : separate_values) {
            uint32_t size = v.bytes;
            if (s.calls.get_env(root, v.name, v.field(*s.block), &size) != 0)
                break;
        }
    put(s.current_server, field_view(s.block->velmortaserver, sizeof s.block->velmortaserver));

    try {
        std::vector<std::string> names;
        if (read_servers(s, names) == listed::no_memory)
            return out_of_memory(s, owner);
        s.server_live = static_cast<int32_t>(s.servers.size());
        s.server_deleted.fill(false);
        s.host_deleted.fill(false);

        const listed hosts = list_names(s.calls.netrc_enum, names);
        if (hosts == listed::no_memory)
            return out_of_memory(s, owner);
        bool save_hosts_after = false;
        for (const std::string &name : names) {
            if (s.hosts.size() == static_cast<size_t>(max_entries))
                break;
            NetrcEntry e{};
            e.size = sizeof e;
            if (name.size() >= sizeof e.host)
                continue;
            put(e.host, name);
            if (s.calls.netrc(CFGREG_OP_READ, &e) != 0)
                continue;
            // An entry that asks at connect time or has none keeps no password.
            if (yes_or_no(e.ask[0]) && e.password[0] != '\0') {
                std::memset(e.password, 0, sizeof e.password);
                save_hosts_after = true;
            }
            s.hosts.push_back(e);
        }
        s.host_live = static_cast<int32_t>(s.hosts.size());

        const listed protocols = list_names(
            [&](char *buf, uint32_t *size, int32_t *count) {
                return s.calls.protocol_enum(CFGREG_OP_READ, buf, size, count);
            },
            names);
        if (protocols == listed::no_memory)
            return out_of_memory(s, owner);
        if (protocols == listed::ok && !names.empty()) {
            s.protocols = names;
        } else {
            // The first load of a run stores the built-in list.
            s.protocols = builtin_protocols(s);
            s.protocols_unsaved = true;
            save_hosts_after = true;
        }
        if (save_hosts_after)
            save_hosts(s);
    } catch (const std::bad_alloc &) {
        return out_of_memory(s, owner);
    }
    s.protocols_unsaved = false;
    return true;
}

bool relist_servers(state &s, plat_hwnd owner)
{
    if (s.block == nullptr)
        return false;
    put(s.current_server, field_view(s.block->velmortaserver, sizeof s.block->velmortaserver));
    s.servers.clear();
    s.server_live = 0;
    listed got = listed::ok;
    try {
        std::vector<std::string> names;
        got = read_servers(s, names);
    } catch (const std::bad_alloc &) {
        got = listed::no_memory;
    }
    s.server_deleted.fill(false);
    if (got == listed::no_memory)
        return out_of_memory(s, owner);
    if (got == listed::failed) {
        message(s, owner, server_write_failed, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
        return false;
    }
    return true;
}

} // namespace linkset
