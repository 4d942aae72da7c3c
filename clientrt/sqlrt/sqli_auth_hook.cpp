// The authorisation hook: the site's library "tarnauth", loaded around each call, accepts or
// refuses a candidate's login and may change its user and password.
#include "sqlrt/sqli_auth.h"

#include "core/tcb.h"
#include "net/srvdir.h"
#include "net/srv_candidate.h"
#include "oslib/os_leaf_lock.h"
#include "platform/module.h"
#include "platform/process_info.h"

#include <cstring>
#include <string>

namespace {

using ex2_fn = int (*)(void *record);
using legacy_fn = int (*)(void *record);

thread_local int32_t t_srvlookup = 0;

os_leaf_lock g_override_mu;
std::string g_override;
std::string g_installed;   // the installation's hook file, named once per process

constexpr const char *library_file = "libtarnauth.so";

std::string auth_dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

template <size_t N, size_t M> void auth_field_copy(char (&to)[N], const char (&from)[M])
{
    constexpr size_t n = N < M ? N : M;
    std::memset(to, 0, N);
    std::memcpy(to, from, n - 1);
    to[n - 1] = '\0';
}

size_t auth_field_len(const char *f, size_t width)
{
    const void *nul = std::memchr(f, '\0', width);
    return nul == nullptr ? width : static_cast<size_t>(static_cast<const char *>(nul) - f);
}

template <size_t N> size_t auth_len(const char (&f)[N]) { return auth_field_len(f, N); }

int32_t auth_call_legacy(plat_module *mod, srv_login *r)
{
    if (auth_len(r->server) >= 19 || auth_len(r->host) >= 19 || auth_len(r->user) >= 19 || auth_len(r->options) >= 20)
        return 0;
    auto fn = reinterpret_cast<legacy_fn>(plat_get_proc_address(mod, "sqlauth"));
    if (fn == nullptr)
        return 0;
    sqli_auth_legacy rec{};
    auth_field_copy(rec.server, r->server);
    auth_field_copy(rec.host, r->host);
    auth_field_copy(rec.user, r->user);
    auth_field_copy(rec.password, r->password);
    auth_field_copy(rec.ask, r->ask);
    auth_field_copy(rec.service, r->service);
    auth_field_copy(rec.protocol, r->protocol);
    auth_field_copy(rec.options, r->options);
    int result = fn(&rec);
    auth_field_copy(r->server, rec.server);
    auth_field_copy(r->host, rec.host);
    auth_field_copy(r->user, rec.user);
    auth_field_copy(r->password, rec.password);
    auth_field_copy(r->ask, rec.ask);
    auth_field_copy(r->service, rec.service);
    auth_field_copy(r->protocol, rec.protocol);
    auth_field_copy(r->options, rec.options);
    std::memset(&rec, 0, sizeof rec);
    return result;
}

} // namespace

int32_t sqli_srvlookup_mark(int32_t on)
{
    int32_t was = t_srvlookup;
    t_srvlookup = on != 0 ? 1 : 0;
    return was;
}

int32_t sqli_auth_library_override(const char *absolute_path)
{
    os_leaf_hold lock(g_override_mu);
    if (absolute_path == nullptr) {
        g_override.clear();
        return 0;
    }
    if (absolute_path[0] != '/')
        return -1;
    g_override = absolute_path;
    return 0;
}

int32_t sqli_auth_library(char *out, size_t size)
{
    std::string path;
    {
        os_leaf_hold lock(g_override_mu);
        path = g_override;
        if (path.empty() && g_installed.empty()) {
            // The installation's own lib/, never the loader's search path: a library of
            // that name anywhere earlier on the path must not decide who logs in.  The
            // module holding the runtime stays where it was loaded from for the process.
            char self[4096];
            uint32_t n = plat_module_path_of(reinterpret_cast<const void *>(&sqli_auth_library), self, sizeof self);
            if (n == 0 || n >= sizeof self)
                return -1;
            g_installed = auth_dir_of(auth_dir_of(self)) + "/lib/" + library_file;
        }
        if (path.empty())
            path = g_installed;
    }
    if (path.size() >= size)
        return -1;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

int32_t sqli_auth_hook(srv_login *record)
{
    if (record == nullptr || rt_check_sqli() == nullptr)
        return 0;
    if (t_srvlookup != 0)
        return 1;
    char path[4096];
    if (sqli_auth_library(path, sizeof path) != 0)
        return 0;
    // One thread at a time loads, calls and unloads the hook: the loader's own bookkeeping
    // of one library loaded and unloaded by several threads at once is not something to
    // lean on, and logins are rare.
    static os_leaf_lock hook_mu;
    os_leaf_hold lock(hook_mu);
    plat_module *mod = plat_load_library(path);
    if (mod == nullptr)
        return 0;
    int32_t result = 0;
    if (auto ex2 = reinterpret_cast<ex2_fn>(plat_get_proc_address(mod, "sqlauthEx2")); ex2 != nullptr)
        result = ex2(record);
    else
        result = auth_call_legacy(mod, record);
    plat_free_library(mod);
    return result;
}
