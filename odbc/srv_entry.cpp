// Server entries for the driver: the lookup the runtime copy's server lookup hands to the
// driver, with its fall-back to the default server's settings and the host's login, and the
// publishing of a connection's server settings in the environment.
#include "dsn.h"

#include "cfgreg.h"
#include "core/cfg_getenv.h"
#include "net/srvdir.h"
#include "vlmenv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Copies a text only if it fits with its terminator: a field of 8 bytes takes 7 characters. A
// longer text is refused, not cut, and leaves the field all zero.
template <size_t N> bool put(char (&field)[N], const char *text)
{
    const size_t n = std::strlen(text);
    std::memset(field, 0, N);
    if (n >= N)
        return false;
    std::memcpy(field, text, n);
    return true;
}

// A setting of the runtime (the environment, then its configuration variables), so that
// what cli_srventry_env publishes is seen; null when unset or empty.
const char *setting(const char *name)
{
    const char *v = vlm_getenv(name);
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

int32_t read_entry(const char *server, reg_server_entry *entry)
{
    std::memset(entry, 0, sizeof *entry);
    entry->size = static_cast<int32_t>(sizeof *entry);
    if (!put(entry->name, server))
        return CFGREG_ERROR_INVALID_PARAMETER;
    const char *machine = vlm_getenv("VELMORTASQLHOSTS");
    return VelmRegSqlHostsEx2(machine != nullptr ? machine : "", CFGREG_OP_READ, CFGREG_SET_STANDARD, CFGREG_FORM_1,
                              entry);
}

// The results of put are ignored, so a value too long for the login record arrives there as an
// empty string.
void copy_network(srv_login *rec, const reg_server_entry &entry)
{
    put(rec->host, entry.host);
    put(rec->service, entry.service);
    put(rec->protocol, entry.protocol);
    put(rec->options, entry.options);
}

int32_t lookup(int32_t mode, srv_login *rec) { return cli_srventry_get(mode, rec); }

} // namespace

// Fills rec from the registry entry of the server it names, or from the settings when that read
// fails, and adds the host's login. rec is written only on the paths that return 0; otherwise the
// caller gets the error of the registry read.
int32_t cli_srventry_get(int32_t mode, srv_login *rec)
{
    if (rec == nullptr)
        return CFGREG_ERROR_INVALID_PARAMETER;
    // One byte longer than the record's field, so a name that fills the field completely is still
    // terminated.
    char server[sizeof rec->server + 1] = {};
    std::memcpy(server, rec->server, sizeof rec->server);
    reg_server_entry entry{};
    int32_t rc = read_entry(server, &entry);
    // This mode gives the network fields alone, with no fall-back and no login. cli_srventry_env
    // depends on that to learn what the registry itself says.
    if (mode == CLI_SRVENTRY_REGISTRY) {
        if (rc == 0)
            copy_network(rec, entry);
        return rc;
    }
    if (rc != 0) {
        // The default server may be described by the settings alone.
        std::memset(entry.host, 0, sizeof entry.host);
        std::memset(entry.service, 0, sizeof entry.service);
        std::memset(entry.protocol, 0, sizeof entry.protocol);
        std::memset(entry.options, 0, sizeof entry.options);
        const char *fallback = setting("VELMORTASERVER");
        // The settings describe one server only, the one VELMORTASERVER names, so a request for
        // another keeps its registry error. The comparison is case-sensitive.
        if (fallback == nullptr || std::strcmp(fallback, server) != 0)
            return rc;
        const char *host = setting("WIN32HOST");
        const char *service = setting("WIN32SERVICE");
        const char *protocol = setting("WIN32PROTOCOL");
        // Host, service and protocol must all be set and fit their fields. Options may be missing,
        // and are cut to the field's size when too long.
        if (host == nullptr || service == nullptr || protocol == nullptr || !put(entry.host, host) ||
            !put(entry.service, service) || !put(entry.protocol, protocol))
            return rc;
        if (const char *options = setting("WIN32OPTIONS"); options != nullptr)
            std::snprintf(entry.options, sizeof entry.options, "%s", options);
    }
    reg_netrc_entry login{};
    login.size = static_cast<int32_t>(sizeof login);
    std::memcpy(login.host, entry.host, sizeof login.host);
    // A host without a stored login is no failure: the fields are cleared of whatever the call
    // left, and the record goes out with an empty user and password.
    if (VelmRegNetrcEx(CFGREG_OP_READ, &login) != 0) {
        std::memset(login.user, 0, sizeof login.user);
        std::memset(login.password, 0, sizeof login.password);
        std::memset(login.ask, 0, sizeof login.ask);
    }
    copy_network(rec, entry);
    put(rec->user, login.user);
    std::memcpy(rec->password, login.password, sizeof rec->password);
    // The copy above takes the field's full width, so the last byte is forced to a terminator.
    rec->password[sizeof rec->password - 1] = '\0';
    rec->ask[0] = login.ask[0];
    rec->ask[1] = '\0';
    std::memset(login.password, 0, sizeof login.password);
    return 0;
}

// Returns 1 when the connection's settings were put into the environment, and 0 when that was not
// needed or memory ran out.
int32_t cli_srventry_env(cli_dbc *dbc)
{
    cli_connattrs *s = &dbc->settings;
    const uint32_t network = CLI_KW_SERVER | CLI_KW_HOST | CLI_KW_SERVICE | CLI_KW_PROTOCOL;
    // All four keywords must be present; a partial description is not published.
    if ((s->present & network) != network)
        return 0;
    const std::string server = cli_text_narrow(s->server);
    const std::string host = cli_text_narrow(s->host);
    const std::string service = cli_text_narrow(s->service);
    const std::string protocol = cli_text_narrow(s->protocol);
    srv_login rec{};
    rec.size = static_cast<int32_t>(sizeof rec);
    // The registry already describes this server the same way, so nothing is published. The
    // options are not part of the comparison.
    if (put(rec.server, server.c_str()) && cli_srventry_get(CLI_SRVENTRY_REGISTRY, &rec) == 0 && host == rec.host &&
        service == rec.service && protocol == rec.protocol)
        return 0;
    const char *names[5] = {"VELMORTASERVER", "WIN32HOST", "WIN32SERVICE", "WIN32PROTOCOL", "WIN32OPTIONS"};
    const std::string values[5] = {server, host, service, protocol, cli_text_narrow(s->options)};
    for (int i = 0; i < 5; ++i) {
        // The 2 is for the equals sign and the terminator: "WIN32HOST=alpha" takes 9 + 5 + 2 = 16
        // bytes.
        const size_t size = std::strlen(names[i]) + values[i].size() + 2;
        s->env_texts[i] = static_cast<char *>(std::malloc(size));
        if (s->env_texts[i] == nullptr) {
            // Frees the whole array, so slots the loop has not reached must already be null or
            // hold malloc'd strings.
            for (char *&t : s->env_texts) {
                std::free(t);
                t = nullptr;
            }
            return 0;
        }
        std::snprintf(s->env_texts[i], size, "%s=%s", names[i], values[i].c_str());
    }
    // Starts only after all five texts exist, so running out of memory cannot leave a mixture of
    // old and new settings. The strings stay in env_texts and are not freed here.
    for (char *t : s->env_texts)
        vlm_putenv(t);
    return 1;
}

void cli_srventry_seam_set() { srv_lookup_set(&lookup); }
