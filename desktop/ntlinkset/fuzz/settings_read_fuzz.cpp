// Settings files as a hostile file would be, read as "-l" and "-r" read them: the reader
// never trusts the file's counts or sizes, so whatever it holds gives at most 512 entries of
// each kind, every text ended within its field, the locale texts inside the block, and no
// password longer than its field.
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "linkset_shell.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

kit_fuzz::scratch *g_dir = nullptr;
linkset::state *g_state = nullptr;

template <size_t N> bool ended(const char (&field)[N]) { return std::memchr(field, '\0', N) != nullptr; }

bool inside(const linkset::state &s, const char *p)
{
    const char *begin = reinterpret_cast<const char *>(s.block) + sizeof(inetlogin);
    return p == nullptr || p >= begin;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_settings");
    g_dir = &dir;
    setenv("VELMKIT_PASSWORD_KEYFILE", (dir.dir() + "/password.key").c_str(), 1);
    static linkset::state s;
    s.texts = plat_ui_load_resources("linksetres");
    s.names = plat_ui_load_resources("linksetrgres");
    if (s.texts == nullptr || s.names == nullptr)
        std::abort();
    g_state = &s;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = g_dir->put("fuzz.lkx", data, size);
    linkset::state &s = *g_state;
    FUZZ_CHECK(linkset::read_settings_file(s, path, 0) == 0);
    FUZZ_CHECK(s.block != nullptr);
    FUZZ_CHECK(s.servers.size() <= 512 && s.hosts.size() <= 512 && s.protocols.size() <= 512);
    FUZZ_CHECK(inside(s, s.block->client_locale) && inside(s, s.block->db_locale));
    FUZZ_CHECK(ended(s.block->dbpath) && ended(s.block->velmortaserver) && ended(s.block->win32pass));
    for (const SqlHostsEntry &e : s.servers)
        FUZZ_CHECK(ended(e.name) && ended(e.host) && ended(e.service) && ended(e.protocol) && ended(e.options));
    for (const NetrcEntry &e : s.hosts)
        FUZZ_CHECK(ended(e.host) && ended(e.user) && ended(e.password) && std::strlen(e.password) <= 18);
    for (const std::string &p : s.protocols)
        FUZZ_CHECK(!p.empty() && p.size() <= 18);
    linkset::free_all(s);
    return 0;
}
