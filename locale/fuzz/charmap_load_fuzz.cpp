// Character-map object files as a hostile file would be: loaded, asked for their limits and
// name, and every byte sequence of the input measured as a character of the map.
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "zq_api.h"
#include "zq_charmap.h"

#include <cstdlib>
#include <cstring>

namespace {

kit_fuzz::scratch *g_dir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_cmo");
    g_dir = &dir;
    zq_cache_registry(nullptr, (g_dir->dir() + "/no-registry").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_dir->put("fuzz.cmo", data, size);
    zq_charmap *cm = nullptr;
    const int32_t rc = zq_cm_load(&cm, "fuzz.cmo", nullptr, g_dir->dir().c_str());
    FUZZ_CHECK(rc == 0 || rc == -1);
    FUZZ_CHECK(cm != nullptr);
    if (rc == 0) {
        const int32_t most = zq_mb_cm_max(cm), least = zq_mb_cm_min(cm);
        FUZZ_CHECK(most >= 0 && least >= 0);
        const char *name = zq_cm_csname(cm);
        FUZZ_CHECK(name != nullptr && std::strlen(name) < 4096);
        (void)zq_cm_cmpver(cm);
        (void)zq_cm_srcver(cm);
        const auto n = static_cast<int32_t>(size);
        for (int32_t at = 0; at < n; ++at) {
            const int32_t len = zq_cm_mblen(cm, data + at, n - at);
            FUZZ_CHECK(len >= -1 && len <= n - at);
        }
    }
    zq_cm_unload(cm);
    return 0;
}
