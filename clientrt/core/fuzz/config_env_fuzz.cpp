// Configuration texts as a careless or hostile program hands them over: the input is split at
// NUL bytes into texts, each one given to vlm_putenv and each one's name (up to '=') and the
// whole text asked for with vlm_getenv.  The process environment is kept out of it: the
// C-runtime table's putenv and getenv are replaced by a private table, so that the inputs
// neither pile up in the environment nor change how the next one is read.
#include "fuzz_check.h"
#include "core/tcb.h"
#include "fuzz_scratch.h"
#include "inetlogin.h"
#include "sqliapi.h"
#include "vlmenv.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

kit_fuzz::scratch *g_dir = nullptr;
std::map<std::string, std::string> g_env;

int private_putenv(const char *assignment)
{
    const char *eq = std::strchr(assignment, '=');
    if (eq == nullptr || eq == assignment)
        return -1;
    g_env[std::string(assignment, eq)] = eq + 1;
    return 0;
}

char *private_getenv(const char *name)
{
    auto it = g_env.find(name);
    return it != g_env.end() ? it->second.data() : nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_config");
    g_dir = &dir;
    // The stored settings come from an empty registry of this process's own.
    setenv("VELMKIT_REGISTRY_DIR", g_dir->dir().c_str(), 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    _velmcexp(38, reinterpret_cast<void *>(&private_putenv), 0);
    _velmcexp(28, reinterpret_cast<void *>(&private_getenv), 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The login record may point into the texts: each input starts from an empty record
    // and an empty private environment, and its texts live until it ends.
    inetlogin *rec = fninetlogin();
    FUZZ_CHECK(rec != nullptr);
    std::memset(rec, 0, sizeof *rec);
    g_env.clear();

    std::vector<std::string> texts;
    const char *p = reinterpret_cast<const char *>(data);
    const char *end = p + size;
    while (p < end && texts.size() < 64) {
        const char *nul = static_cast<const char *>(std::memchr(p, '\0', static_cast<size_t>(end - p)));
        const char *stop = nul != nullptr ? nul : end;
        texts.emplace_back(p, stop);
        p = stop + 1;
    }
    for (const std::string &t : texts) {
        const int32_t rc = vlm_putenv(t.c_str());
        (void)rc;
        const std::string name = t.substr(0, t.find('='));
        for (const std::string &ask : {name, t}) {
            const char *v = vlm_getenv(ask.c_str());
            if (v != nullptr)
                FUZZ_CHECK(std::strlen(v) < (1u << 20));
        }
    }
    // Nothing may keep pointing into the texts once they go.
    std::memset(rec, 0, sizeof *rec);
    return 0;
}
