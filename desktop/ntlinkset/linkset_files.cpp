// Settings files ("lkx"): the whole configuration as sections of key=value lines, written
// and read with the profile calls.  A file is written whole under a name of its own beside
// the chosen one, owner-only, and renamed over it, so that a failed write keeps the old file.
// Reading trusts none of the file's counts and sizes: the lists come from the texts read.
#include "linkset_password.h"
#include "linkset_shell.h"
#include "linkset_texts.h"
#include "linkset_vars.h"

#include "platform/crt.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace linkset {

namespace {

// The section and key names of linksetrgres that are not variable names.
enum name_number : uint32_t {
    environment_section = 5,
    sizes_section = 91,
    lists_section = 96,
    signature_section = 101,
    signature_key = 102,
    server_names_key = 19,
    host_key = 20,
    user_key = 21,
    password_key = 22,
    service_key = 23,
    protocol_key = 24,
    protocols_key = 25,
    ask_key = 27,
    options_key = 42,
    server_count_key = 92,
    host_count_key = 93,
    protocol_count_key = 94,
    host_names_key = 97,
    server_names_size_key = 98,
    host_names_size_key = 99,
    protocols_size_key = 100,
    client_locale_name = 16,
    db_locale_name = 15,
};

constexpr char server_prefix[] = "__velm_sqlhost_";
constexpr char host_prefix[] = "__velm_host_";
// The longest value a read takes: every list of 512 names fits.
constexpr uint32_t longest_value = 1u << 20;

// The order in which the variables are written.
constexpr uint32_t write_order[] = {44, 16, 31, 17, 18, 15, 9,  10, 11, 12, 30, 13, 14, 38, 26, 45, 43,
                                    47, 48, 3,  4,  39, 32, 33, 34, 35, 36, 37, 51, 52, 53, 54, 55, 56,
                                    57, 58, 59, 60, 61, 62, 63, 66, 67, 68, 65, 64, 80, 81};

const variable *variable_of(uint32_t number)
{
    for (const variable &v : variables)
        if (v.number == number)
            return &v;
    return nullptr;
}

std::string name_of(const state &s, uint32_t number)
{
    char buf[256];
    plat_ui_load_string(s.names, number, buf, sizeof buf);
    return buf;
}

// The text of a field as the variable's row describes it.
std::string value_of(const variable &v, inetlogin &b)
{
    switch (v.kind) {
    case var_kind::yes_no_byte: return b.dbansiwarn != '\0' ? std::string(1, b.dbansiwarn) : std::string();
    case var_kind::client_locale:
    case var_kind::db_locale: return {};
    default: {
        const char *f = v.field(b);
        return std::string(f, strnlen(f, static_cast<size_t>(v.limit) + 1));
    }
    }
}

// ---- writing ----

class file_writer_run {
public:
    file_writer_run(state &s, std::string staged) : s_(s), staged_(std::move(staged)) {}
    bool put(const std::string &section, uint32_t key, const std::string &value)
    {
        return put(section, name_of(s_, key), value);
    }
    bool put(const std::string &section, const std::string &key, const std::string &value)
    {
        ok_ = ok_ && plat_write_private_profile_string(section.c_str(), key.c_str(), value.c_str(), staged_.c_str()) == 1;
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    state &s_;
    std::string staged_;
    bool ok_ = true;
};

std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &n : names)
        out += n + ";";
    return out;
}

// The password of a host in its scrambled form (the user name as its second input); false
// when it cannot be scrambled.
bool scrambled(const NetrcEntry &e, std::string &out)
{
    char plain[CFGREG_PASSWORD_MAX + 1] = {};
    std::memcpy(plain, e.password, strnlen(e.password, sizeof e.password));
    char stored[CFGREG_STORED_PASSWORD_SIZE] = {};
    const bool ok = EnP(stored, plain, e.user, 1) == 0;
    wipe(plain, sizeof plain);
    if (ok)
        out = stored;
    return ok;
}

bool write_all(state &s, file_writer_run &w)
{
    inetlogin &b = *s.block;
    w.put(name_of(s, signature_section), signature_key, text_of(s, signature));

    const std::string env = name_of(s, environment_section);
    for (uint32_t number : write_order) {
        const variable *v = variable_of(number);
        if (v == nullptr)
            continue;
        if (v->kind == var_kind::client_locale || v->kind == var_kind::db_locale) {
            const std::string_view text = v->kind == var_kind::client_locale ? client_locale(s) : db_locale(s);
            if (!text.empty())
                w.put(env, number, std::string(text));
            continue;
        }
        w.put(env, number, value_of(*v, b));
    }

    std::vector<std::string> server_names, host_names;
    for (size_t i : live_servers(s))
        server_names.emplace_back(view(s.servers[i].name));
    std::vector<size_t> hosts;
    for (size_t i = 0; i < s.hosts.size(); ++i)
        if (!s.host_deleted[i]) {
            hosts.push_back(i);
            host_names.emplace_back(view(s.hosts[i].host));
        }
    const std::string servers_text = joined(server_names), hosts_text = joined(host_names),
                      protocols_text = joined(s.protocols);
    const std::string sizes = name_of(s, sizes_section);
    w.put(sizes, client_locale_name, std::to_string(client_locale(s).size()));
    w.put(sizes, db_locale_name, std::to_string(db_locale(s).size()));
    w.put(sizes, host_count_key, std::to_string(host_names.size()));
    w.put(sizes, server_count_key, std::to_string(server_names.size()));
    w.put(sizes, protocol_count_key, std::to_string(s.protocols.size()));
    w.put(sizes, server_names_size_key, std::to_string(servers_text.size() + 1));
    w.put(sizes, host_names_size_key, std::to_string(hosts_text.size() + 1));
    w.put(sizes, protocols_size_key, std::to_string(protocols_text.size() + 1));

    const std::string lists = name_of(s, lists_section);
    w.put(lists, server_names_key, servers_text);
    w.put(lists, host_names_key, hosts_text);
    w.put(lists, protocols_key, protocols_text);

    for (size_t i : live_servers(s)) {
        const SqlHostsEntry &e = s.servers[i];
        const std::string section = server_prefix + std::string(view(e.name));
        w.put(section, host_key, std::string(view(e.host)));
        w.put(section, service_key, std::string(view(e.service)));
        w.put(section, protocol_key, std::string(view(e.protocol)));
        w.put(section, options_key, std::string(view(e.options)));
    }
    for (size_t i : hosts) {
        const NetrcEntry &e = s.hosts[i];
        const std::string section = host_prefix + std::string(view(e.host));
        w.put(section, user_key, std::string(view(e.user)));
        std::string stored;
        if (!scrambled(e, stored))
            return false;
        w.put(section, password_key, stored);
        w.put(section, ask_key, std::string(view(e.ask)));
    }
    return w.ok();
}

// ---- reading ----

// A value of the file: empty when the file, section or key is missing.
std::string read_value(const std::string &path, const std::string &section, const std::string &key,
                       uint32_t longest = longest_value)
{
    std::vector<char> buf(256);
    for (;;) {
        const uint32_t n = plat_get_private_profile_string(section.c_str(), key.c_str(), "", buf.data(),
                                                           static_cast<uint32_t>(buf.size()), path.c_str());
        if (n + 1 < buf.size() || buf.size() > longest)
            return std::string(buf.data(), n);
        buf.resize(buf.size() * 2);
    }
}

// The names of a list text, at each semicolon; at most 512, empty ones passed over.
std::vector<std::string> split(const std::string &text, size_t longest)
{
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size() && out.size() < static_cast<size_t>(max_entries)) {
        size_t semi = text.find(';', at);
        if (semi == std::string::npos)
            semi = text.size();
        if (semi > at && semi - at <= longest)
            out.push_back(text.substr(at, semi - at));
        at = semi + 1;
    }
    return out;
}

// The plain password of a stored one: empty when it does not restore for this user or does
// not fit the entry.
void restore_password(const std::string &stored_text, const char *user, char *field, size_t room)
{
    std::memset(field, 0, room);
    char stored[CFGREG_STORED_PASSWORD_SIZE] = {};
    std::memcpy(stored, stored_text.data(), std::min(stored_text.size(), sizeof stored - 1));
    char plain[CFGREG_PASSWORD_MAX + 1] = {};
    if (EnP(stored, plain, user, 2) == 0 && std::strlen(plain) < room)
        std::memcpy(field, plain, std::strlen(plain));
    wipe(plain, sizeof plain);
    wipe(stored, sizeof stored);
}

// A string that held a password, wiped before it goes.
struct wiped_string {
    std::string text;
    ~wiped_string() { wipe(text.data(), text.size()); }
};

bool yes_or_no(char c)
{
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return c == 'Y' || c == 'N';
}

// The configuration of a file into `into` (an empty state of the run's kind).
void read_all(const state &s, const std::string &path, state &into)
{
    into.block = static_cast<inetlogin *>(std::calloc(1, sizeof(inetlogin)));
    if (into.block == nullptr)
        throw std::bad_alloc();
    (void)read_value(path, name_of(s, signature_section), name_of(s, signature_key), 40);

    const std::string env = name_of(s, environment_section);
    const auto env_value = [&](uint32_t number) { return read_value(path, env, name_of(s, number)); };
    std::string client, db;
    for (const variable &v : variables) {
        const std::string value = env_value(v.number);
        switch (v.kind) {
        case var_kind::client_locale: client = value; break;
        case var_kind::db_locale: db = value; break;
        case var_kind::yes_no_byte: into.block->dbansiwarn = value.empty() ? '\0' : value[0]; break;
        default: put_cut(v.field(*into.block), static_cast<size_t>(v.limit) + 1, value); break;
        }
    }
    // The block's room for the locale texts comes from the texts read.
    if (!set_locales(into, client, db))
        throw std::bad_alloc();
    inetlogin &b = *into.block;
    // The entry keys a file may carry in its environment.
    put_cut(b.win32user, sizeof b.win32user, env_value(user_key));
    put_cut(b.win32host, sizeof b.win32host, env_value(host_key));
    put_cut(b.win32options, sizeof b.win32options, env_value(options_key));
    put_cut(b.win32service, sizeof b.win32service, env_value(service_key));
    put_cut(b.win32protocol, sizeof b.win32protocol, env_value(protocol_key));
    put_cut(b.win32askpassatconnect, sizeof b.win32askpassatconnect, env_value(ask_key));
    {
        const wiped_string stored{read_value(path, env, name_of(s, password_key), CFGREG_STORED_PASSWORD_SIZE)};
        restore_password(stored.text, b.win32user, b.win32pass, sizeof b.win32pass);
    }
    put_cut(into.current_server, sizeof into.current_server, view(b.velmortaserver));
    // Only the full forms are edited: the short ones stay empty.
    std::memset(b.velmortaserver_short, 0, sizeof b.velmortaserver_short);
    std::memset(b.dbdate_short, 0, sizeof b.dbdate_short);
    std::memset(b.win32host_short, 0, sizeof b.win32host_short);
    std::memset(b.win32user_short, 0, sizeof b.win32user_short);
    std::memset(b.win32options_short, 0, sizeof b.win32options_short);

    const std::string lists = name_of(s, lists_section);
    into.server_deleted.fill(false);
    for (const std::string &name : split(read_value(path, lists, name_of(s, server_names_key)), 128)) {
        SqlHostsEntry e{};
        e.size = sizeof e;
        put_cut(e.name, sizeof e.name, name);
        const std::string section = server_prefix + name;
        put_cut(e.host, sizeof e.host, read_value(path, section, name_of(s, host_key)));
        put_cut(e.service, sizeof e.service, read_value(path, section, name_of(s, service_key)));
        put_cut(e.protocol, sizeof e.protocol, read_value(path, section, name_of(s, protocol_key)));
        put_cut(e.options, sizeof e.options, read_value(path, section, name_of(s, options_key)));
        if (name == into.current_server)
            put_cut(into.current_host, sizeof into.current_host, view(e.host));
        into.servers.push_back(e);
    }
    into.server_live = static_cast<int32_t>(into.servers.size());

    into.host_deleted.fill(false);
    for (const std::string &name : split(read_value(path, lists, name_of(s, host_names_key)), 256)) {
        NetrcEntry e{};
        e.size = sizeof e;
        put_cut(e.host, sizeof e.host, name);
        const std::string section = host_prefix + name;
        put_cut(e.user, sizeof e.user, read_value(path, section, name_of(s, user_key)));
        const std::string ask = read_value(path, section, name_of(s, ask_key));
        e.ask[0] = ask.empty() ? '\0' : ask[0];
        // An entry that asks at connect time or has none keeps no password.
        if (!yes_or_no(e.ask[0])) {
            const wiped_string stored{read_value(path, section, name_of(s, password_key), CFGREG_STORED_PASSWORD_SIZE)};
            restore_password(stored.text, e.user, e.password, sizeof e.password);
        }
        into.hosts.push_back(e);
        wipe(&e, sizeof e);
    }
    into.host_live = static_cast<int32_t>(into.hosts.size());

    into.protocols = split(read_value(path, lists, name_of(s, protocols_key)), CFGREG_PROTOCOL_MAX);
}

// Moves what was read into the run's state, whose block and lists go.
void take(state &s, state &read)
{
    free_all(s);
    s.block = read.block;
    read.block = nullptr;
    s.servers.swap(read.servers);
    s.server_deleted = read.server_deleted;
    s.server_live = read.server_live;
    s.hosts.swap(read.hosts);
    s.host_deleted = read.host_deleted;
    s.host_live = read.host_live;
    s.protocols.swap(read.protocols);
    std::memcpy(s.current_server, read.current_server, sizeof s.current_server);
    std::memcpy(s.current_host, read.current_host, sizeof s.current_host);
    s.protocols_unsaved = true;
}

} // namespace

int32_t write_settings_to(state &s, const std::string &path)
{
    if (s.block == nullptr)
        return file_write_failed;
    try {
        // A name of its own beside the file, new for this write.
        const std::string staged = path + "." + std::to_string(plat_crt_getpid()) + ".new";
        plat_crt_unlink(staged.c_str());
        file_writer_run w(s, staged);
        const bool written = write_all(s, w) && plat_replace_profile(staged.c_str(), path.c_str()) == 1;
        if (!written) {
            plat_crt_unlink(staged.c_str());
            return file_write_failed;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return no_memory;
    }
}

namespace {

// The file dialogs have a Help button on the systems of kinds 1 and 3.
uint32_t file_help_flag(const state &s)
{
    return s.kind == kind_nt || s.kind == kind_refused ? PLAT_UI_OFN_SHOWHELP : 0u;
}

} // namespace

void open_file_help(state &s, plat_hwnd owner)
{
    if (s.file_help_context != 0)
        plat_ui_help_contents(owner, help_file, s.file_help_context);
}

int32_t write_settings_file(state &s, plat_hwnd owner)
{
    const std::string title = text_of(s, write_file_title), filter = text_of(s, file_filter);
    char file[256] = {};
    std::strncpy(file, text_of(s, file_name_text).c_str(), sizeof file - 1);
    plat_ui_file_request r{owner, 1, title.c_str(), filter.c_str(), "lkx",
                           PLAT_UI_OFN_OVERWRITEPROMPT | file_help_flag(s), file, sizeof file};
    s.file_help_context = write_file_help;
    const int32_t chosen = plat_ui_file_dialog(&r);
    s.file_help_context = 0;
    if (chosen != 1)
        return 1;   // cancelled: nothing is said
    plat_ui_wait_cursor(1);
    const int32_t rc = write_settings_to(s, file);
    plat_ui_wait_cursor(0);
    if (rc != 0)
        message(s, owner, static_cast<uint32_t>(rc), PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
    return rc == 0 ? 0 : 1;
}

int32_t read_settings_file(state &s, const std::string &given, plat_hwnd owner)
{
    std::string path = given;
    if (owner != 0) {
        const std::string title = text_of(s, read_file_title), filter = text_of(s, file_filter);
        char file[256] = {};
        std::strncpy(file, text_of(s, file_name_text).c_str(), sizeof file - 1);
        plat_ui_file_request r{owner, 0, title.c_str(), filter.c_str(), "lkx",
                               PLAT_UI_OFN_MUSTEXIST | file_help_flag(s), file, sizeof file};
        s.file_help_context = read_file_help;
        const int32_t chosen = plat_ui_file_dialog(&r);
        s.file_help_context = 0;
        if (chosen != 1)
            return 3;
        path = file;
        plat_ui_wait_cursor(1);
    }
    int32_t rc = 0;
    // A file that is not there is no configuration, empty or not: nothing is replaced.
    if (plat_crt_access(path.c_str(), 4) != 0) {
        rc = 1;
    } else {
        try {
            state read;
            read_all(s, path, read);
            take(s, read);
        } catch (const std::bad_alloc &) {
            message(s, owner, no_memory, PLAT_UI_MB_OK | PLAT_UI_MB_STOP);
            rc = 1;
        }
    }
    if (owner != 0)
        plat_ui_wait_cursor(0);
    return rc;
}

} // namespace linkset
