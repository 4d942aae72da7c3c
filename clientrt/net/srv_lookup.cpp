// Server lookup: a name to its entry through the registry and the per-user settings, the
// login record of an entry, and the checks of an entry.
#include "net/srvdir.h"

#include "cfgreg.h"
#include "platform/registry.h"
#include "core/cfg_getenv.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace {

std::atomic<srv_lookup_fn> g_driver_lookup{nullptr};

// A NUL-terminated text inside a fixed field: its view, or an empty view when unterminated.
std::string_view field_view(const char *field, size_t width)
{
    const void *nul = std::memchr(field, '\0', width);
    if (nul == nullptr)
        return {};
    return std::string_view(field, static_cast<size_t>(static_cast<const char *>(nul) - field));
}

template <size_t N> std::string_view view(const char (&field)[N]) { return field_view(field, N); }

// Copies a text into a fixed field; false, and the field emptied, when it does not fit.
template <size_t N> bool put(char (&field)[N], std::string_view text)
{
    std::memset(field, 0, N);
    if (text.size() >= N)
        return false;
    if (!text.empty())
        std::memcpy(field, text.data(), text.size());
    return true;
}

template <size_t N> void clear(char (&field)[N]) { std::memset(field, 0, N); }

// The per-user settings that describe or override the default server.  Each is read once
// per lookup: the program's record first, else the value stored for this user (these
// settings are never taken from the stored-settings block).  A value too long for its field
// counts as not set.
struct user_settings {
    char host[257];
    char user[33];
    char password[19];
    char ask[2];
    char service[19];
    char protocol[19];
    char options[257];
};

template <size_t N> void read_setting(const char *name, char (&out)[N])
{
    std::memset(out, 0, N);
    int32_t known = 0;
    if (const char *v = cfgvar_lookup(name, &known); v != nullptr && v[0] != '\0') {
        put(out, v);
        return;
    }
    uint32_t size = N;
    if (VelmRegGetEnv(PLAT_HKEY_CURRENT_USER, name, out, &size) != 0)
        std::memset(out, 0, N);
    out[N - 1] = '\0';
}

void read_user_settings(user_settings &s)
{
    read_setting("WIN32HOST", s.host);
    read_setting("WIN32USER", s.user);
    read_setting("WIN32PASS", s.password);
    read_setting("WIN32ASKPASSATCONNECT", s.ask);
    read_setting("WIN32SERVICE", s.service);
    read_setting("WIN32PROTOCOL", s.protocol);
    read_setting("WIN32OPTIONS", s.options);
}

// True when `server` is the configured default server (the configuration table's value).
bool is_default_server(std::string_view server)
{
    int32_t known = 0;
    const char *def = cfgvar_lookup("VELMORTASERVER", &known);
    return def != nullptr && def[0] != '\0' && server == def;
}

bool asks_password(const char *ask) { return ask[0] == 'Y' || ask[0] == 'y'; }

// The registry machine named by VELMORTASQLHOSTS; false when the name is too long to use.
bool registry_machine(const char *&machine)
{
    machine = vlm_getenv("VELMORTASQLHOSTS");
    if (machine == nullptr)
        machine = "";
    return std::strlen(machine) <= 255;
}

// Reads the entry of login->server; 0 or the registry library's result.
int32_t read_registry_entry(const char *machine, srv_login *login)
{
    reg_server_entry reg{};
    reg.size = sizeof reg;
    if (!put(reg.name, view(login->server)))
        return PLAT_ERROR_INVALID_PARAMETER;
    int32_t rc = VelmRegSqlHostsEx2(machine, CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1, &reg);
    if (rc != 0)
        return rc;
    // The registry's fields are no wider than the record's, so nothing is cut here.
    put(login->host, view(reg.host));
    put(login->service, view(reg.service));
    put(login->protocol, view(reg.protocol));
    put(login->options, view(reg.options));
    return 0;
}

void read_host_login(srv_login *login)
{
    reg_netrc_entry netrc{};
    netrc.size = sizeof netrc;
    bool ok = login->host[0] != '\0' && put(netrc.host, view(login->host)) &&
              VelmRegNetrcEx(CFGREG_OP_READ, &netrc) == 0;
    if (!ok || !put(login->user, view(netrc.user)) || !put(login->password, view(netrc.password)) ||
        !put(login->ask, view(netrc.ask))) {
        clear(login->user);
        clear(login->password);
        clear(login->ask);
    }
}

template <size_t N, size_t M> void override_with(char (&field)[N], const char (&setting)[M])
{
    static_assert(M <= N);
    if (setting[0] != '\0')
        put(field, view(setting));
}

// The per-user settings over the login record of the default server.
void apply_user_settings(srv_login *login, const user_settings &s)
{
    override_with(login->host, s.host);
    override_with(login->user, s.user);
    override_with(login->ask, s.ask);
    if (asks_password(login->ask))
        clear(login->password);
    else
        override_with(login->password, s.password);
    override_with(login->service, s.service);
    override_with(login->protocol, s.protocol);
    override_with(login->options, s.options);
}

bool is_one_of(std::string_view v, std::initializer_list<std::string_view> set)
{
    for (std::string_view s : set)
        if (v == s)
            return true;
    return false;
}

} // namespace

void srv_entry_clear(srv_entry *entry)
{
    if (entry == nullptr)
        return;
    clear(entry->name);
    clear(entry->protocol);
    clear(entry->family);
    clear(entry->transport);
    clear(entry->host);
    clear(entry->service);
}

void srv_protocol_split(srv_entry *entry)
{
    clear(entry->family);
    clear(entry->transport);
    std::string_view p = view(entry->protocol);
    if (p.size() <= 6)
        return;
    put(entry->transport, p.substr(p.size() - 6));
    std::string_view family = p.substr(0, p.size() - 6);
    if (family.size() > 8)
        family = family.substr(family.size() - 8);
    put(entry->family, family);
}

int32_t srv_entry_check(const srv_entry *entry)
{
    if (entry == nullptr)
        return -1;
    std::string_view name = view(entry->name), protocol = view(entry->protocol), family = view(entry->family),
                     transport = view(entry->transport), host = view(entry->host), service = view(entry->service);
    if (name.empty())
        return -1;
    if (protocol == "-" || host == "-" || service == "-")
        return 0;
    if (protocol.empty() || family.empty() || transport.empty() || host.empty() || service.empty())
        return -1;
    if (is_one_of(family, {"raw", "qr", "rt", "dr", "d2", "sr"}))
        return 0;
    if (!is_one_of(family, {"vk", "vx", "vz"}))
        return -1;
    return transport == "applu6" ? -1 : 0;
}

void srv_lookup_set(srv_lookup_fn fn) { g_driver_lookup.store(fn); }

int32_t srv_login_read(srv_login *login)
{
    if (login == nullptr || login->size != static_cast<int32_t>(sizeof *login))
        return PLAT_ERROR_INVALID_PARAMETER;
    if (srv_lookup_fn driver = g_driver_lookup.load(); driver != nullptr)
        return driver(1, login);
    std::string_view server = view(login->server);
    // Everything but the key is filled here; a failure leaves it empty.
    std::memset(reinterpret_cast<char *>(login) + offsetof(srv_login, host), 0,
                sizeof *login - offsetof(srv_login, host));

    const char *machine = nullptr;
    int32_t rc = registry_machine(machine) ? read_registry_entry(machine, login) : PLAT_ERROR_INVALID_PARAMETER;
    bool is_default = is_default_server(server);
    user_settings settings{};
    if (is_default)
        read_user_settings(settings);
    if (rc != 0) {
        if (!is_default || settings.host[0] == '\0' || settings.service[0] == '\0' || settings.protocol[0] == '\0')
            return rc;
        put(login->host, view(settings.host));
        put(login->service, view(settings.service));
        put(login->protocol, view(settings.protocol));
        put(login->options, view(settings.options));
    }
    read_host_login(login);
    if (is_default)
        apply_user_settings(login, settings);
    return 0;
}

int32_t srv_default_name(const char **name)
{
    *name = vlm_getenv("VELMORTASERVER");
    if (*name != nullptr && (*name)[0] != '\0')
        return 0;
    // Stored settings that could not be read for lack of memory may name one.
    return cfg_stored_settings_short() ? SRV_ERR_NO_MEMORY : SRV_ERR_NO_SERVER_NAME;
}

extern "C" VLM_API int32_t service1(int32_t, const char *name, srv_entry *entry)
{
    if (entry == nullptr)
        return -1;
    srv_entry_clear(entry);
    bool from_default = name == nullptr || name[0] == '\0';
    if (from_default) {
        if (int32_t rc = srv_default_name(&name); rc != 0)
            return rc;
    }
    if (std::strlen(name) > SRV_NAME_MAX)
        return SRV_ERR_NAME_TOO_LONG;

    srv_login login{};
    login.size = sizeof login;
    put(login.server, name);
    if (srv_login_read(&login) != 0)
        return from_default ? SRV_ERR_DEFAULT_NOT_FOUND : SRV_ERR_NOT_FOUND;

    // Built aside so that a failure leaves the caller's option text as it was.
    srv_entry found{};
    bool fits = put(found.name, view(login.server)) && put(found.protocol, view(login.protocol)) &&
                put(found.host, view(login.host)) && put(found.service, view(login.service)) &&
                put(found.options, view(login.options));
    if (!fits)
        return SRV_ERR_BAD_ENTRY;   // a protocol name over 16 characters: refused, never cut
    srv_protocol_split(&found);
    if (srv_entry_check(&found) != 0)
        return SRV_ERR_BAD_ENTRY;
    found.next = entry->next;
    *entry = found;
    return 0;
}
