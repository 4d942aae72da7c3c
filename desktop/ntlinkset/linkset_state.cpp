// The editor's shared state: its texts, message boxes, the block's locale texts, and the
// deletes that act on the registry at once.
#include "linkset_password.h"
#include "linkset_state.h"
#include "linkset_texts.h"

#include "platform/registry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace linkset {

const registry_calls &cfgreg_calls()
{
    // The initialisers follow the member order of registry_calls, so a new member needs its call
    // at the same place here. A state copies this table into its own calls member, and replacing
    // one there leaves this table as it is.
    static const registry_calls calls{VelmRegGetEnv,      VelmRegEnv,         VelmRegSetEnv,
                                      VelmRegSqlHostsEnum, VelmRegSqlHostsEx2, VelmRegNetrcEnum,
                                      VelmRegNetrcEx,     VelmRegProtocolEnum, plat_reg_hive_writable};
    return calls;
}

state::~state()
{
    // Copying a state is deleted in the header, so the block and both libraries have one owner and
    // are released once.
    free_all(*this);
    plat_ui_free_resources(texts);
    plat_ui_free_resources(names);
}

state &the_state()
{
    static state s;
    return s;
}

std::string text_of(const state &s, uint32_t number)
{
    char buf[1024];
    plat_ui_load_string(s.texts, number, buf, sizeof buf);
    return buf;
}

int32_t message(const state &s, plat_hwnd owner, uint32_t number, uint32_t type)
{
    return plat_ui_message_box(owner, text_of(s, number).c_str(), text_of(s, box_title).c_str(), type);
}

namespace {

std::string_view pointed(const state &s, const char *const inetlogin::*field)
{
    // No block and a null pointer both read as empty. The view looks into the block itself, so it
    // is void once set_locales moves the block or free_all frees it.
    if (s.block == nullptr || s.block->*field == nullptr)
        return {};
    return s.block->*field;
}

} // namespace

std::string_view client_locale(const state &s) { return pointed(s, &inetlogin::client_locale); }
std::string_view db_locale(const state &s) { return pointed(s, &inetlogin::db_locale); }

bool set_locales(state &s, std::string_view client, std::string_view db)
{
    if (s.block == nullptr)
        return false;
    // Both lengths together stay within int32_t. Subtracting from the limit avoids a sum that
    // could wrap.
    constexpr size_t limit = std::numeric_limits<int32_t>::max();
    if (client.size() > limit || db.size() > limit - client.size())
        return false;
    // Copies first: the texts may lie in the block that is about to move.
    const std::string c(client), d(db);
    // An empty text takes no room at all, not even a NUL: "en_us" with an empty second text needs
    // the record plus 6 bytes.
    const size_t size = sizeof(inetlogin) + (c.empty() ? 0 : c.size() + 1) + (d.empty() ? 0 : d.size() + 1);
    // realloc keeps the record's other fields. On failure the old block stays valid, and s.block
    // still points to it.
    auto *grown = static_cast<char *>(std::realloc(s.block, size));
    if (grown == nullptr)
        return false;
    s.block = reinterpret_cast<inetlogin *>(grown);
    char *at = grown + sizeof(inetlogin);
    // The old pointers may lead into the block's former place, so both are cleared first; an empty
    // text then simply keeps its null.
    s.block->client_locale = nullptr;
    s.block->db_locale = nullptr;
    if (!c.empty()) {
        std::memcpy(at, c.data(), c.size());
        at[c.size()] = '\0';
        s.block->client_locale = at;
        at += c.size() + 1;
    }
    if (!d.empty()) {
        std::memcpy(at, d.data(), d.size());
        at[d.size()] = '\0';
        s.block->db_locale = at;
    }
    return true;
}

std::string text_in(plat_hwnd page, int32_t id, size_t room)
{
    const plat_hwnd c = plat_ui_item(page, id);
    std::string out(static_cast<size_t>(plat_ui_text_length(c)) + 1, '\0');
    plat_ui_get_text(c, out.data(), static_cast<int32_t>(out.size()));
    // The buffer was sized from the reported length plus a NUL; this trims it to the text really
    // received.
    out.resize(std::strlen(out.c_str()));
    if (room > 0)
        out.resize(cut_length(out, room - 1));
    return out;
}

void add_once(plat_hwnd combo, const char *text)
{
    if (plat_ui_find_item(combo, text) < 0)
        plat_ui_add_item(combo, text);
}

size_t cut_length(std::string_view text, size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    // text[n] is the first byte left out. With "aé" (61 C3 A9) and limit 2 it is A9, a
    // continuation byte, so n drops to 1 and only "a" is kept.
    size_t n = limit;
    // Back over the continuation bytes to the start of the character that the cut splits.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u)
        --n;
    return n;
}

void put_cut(char *field, size_t room, std::string_view text)
{
    // With no room, room - 1 would wrap to a huge length.
    if (room == 0)
        return;
    const size_t n = cut_length(text, room - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

bool same_name(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::vector<size_t> live_servers(const state &s)
{
    std::vector<size_t> out;
    for (size_t i = 0; i < s.servers.size(); ++i)
        if (!s.server_deleted[i])
            out.push_back(i);
    return out;
}

SqlHostsEntry *live_server(state &s, std::string_view name)
{
    // The first match wins. The pointer leads into s.servers, so it does not outlive a change of
    // that vector's size.
    for (size_t i : live_servers(s))
        if (same_name(std::string_view(s.servers[i].name, strnlen(s.servers[i].name, sizeof s.servers[i].name)), name))
            return &s.servers[i];
    return nullptr;
}

void free_all(state &s)
{
    std::free(s.block);
    // The null lets free_all run again, as the destructor does after an earlier call.
    s.block = nullptr;
    s.servers.clear();
    s.servers.shrink_to_fit();
    s.server_live = 0;
    // The stored passwords go with the entries, wiped.
    for (NetrcEntry &e : s.hosts)
        wipe(e.password, sizeof e.password);
    // Wiping has to come before this, since clear releases the entries without erasing their
    // bytes.
    s.hosts.clear();
    s.hosts.shrink_to_fit();
    s.host_live = 0;
    s.protocols.clear();
    s.protocols.shrink_to_fit();
}

int32_t delete_server(state &s, const char *name, plat_hwnd owner)
{
    SqlHostsEntry e{};
    e.size = sizeof e;
    // The entry starts zeroed and one byte less than the field is copied, so the name stays
    // terminated even when cut.
    std::strncpy(e.name, name != nullptr ? name : "", sizeof e.name - 1);
    const int32_t rc = s.calls.sqlhosts(s.block != nullptr ? s.block->velmortasqlhosts : "", CFGREG_OP_DELETE, s.set,
                                        CFGREG_FORM_1, &e);
    // Other failures reach the caller only as the result. The slot in s.servers and its deleted
    // flag are left for the caller to update.
    if (rc == PLAT_ERROR_ACCESS_DENIED)
        message(s, owner, server_access_denied, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
    return rc;
}

int32_t delete_host(state &s, const char *host)
{
    NetrcEntry e{};
    e.size = sizeof e;
    std::strncpy(e.host, host != nullptr ? host : "", sizeof e.host - 1);
    return s.calls.netrc(CFGREG_OP_DELETE, &e);
}

std::vector<std::string> builtin_protocols(const state &s)
{
    char buf[512];
    plat_ui_load_string(s.texts, protocol_list_text, buf, sizeof buf);
    std::vector<std::string> out;
    // Only names ended by a semicolon count; an empty one is passed over.
    std::string_view rest(buf);
    for (size_t semi = rest.find(';'); semi != std::string_view::npos; semi = rest.find(';')) {
        // "a;;b;c" gives a and b: the empty name is skipped and c has no semicolon. A name longer
        // than CFGREG_PROTOCOL_MAX is dropped too.
        if (semi > 0 && semi <= CFGREG_PROTOCOL_MAX)
            out.emplace_back(rest.substr(0, semi));
        rest.remove_prefix(semi + 1);
    }
    return out;
}

} // namespace linkset
