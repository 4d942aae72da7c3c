// Code-set registry files as a hostile file would be: cached, then names looked up through
// the cache and, with the cache dropped, through the file itself.  The names asked for are
// the first word of the input's first lines and a few fixed ones.
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "zq_api.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

kit_fuzz::scratch *g_dir = nullptr;

std::vector<std::string> names_of(std::string_view text)
{
    std::vector<std::string> names = {"utf8", "8859-1", "CP1252", "1252", "", "x"};
    while (!text.empty() && names.size() < 12) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        size_t b = line.find_first_not_of(" \t");
        if (b != std::string_view::npos) {
            size_t e = line.find_first_of(" \t", b);
            std::string_view w = line.substr(b, e == std::string_view::npos ? e : e - b);
            names.emplace_back(w.substr(0, w.find('\0')));
        }
        if (nl == std::string_view::npos)
            break;
        text.remove_prefix(nl + 1);
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_csreg");
    g_dir = &dir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = g_dir->put("registry", data, size);
    const std::vector<std::string> names =
        names_of(std::string_view(reinterpret_cast<const char *>(data), size));
    zq_locale ctx{};
    const int32_t rc = zq_cache_registry(&ctx, path.c_str());
    FUZZ_CHECK(rc == 0 || rc == -1);
    for (const std::string &n : names) {
        (void)zq_cs_name2cs_num(&ctx, n.c_str(), path.c_str());
        (void)zq_lc_spec2cs_num(&ctx, ("en_us." + n).c_str(), path.c_str());
    }
    zq_free_registry_cache();
    for (const std::string &n : names)
        (void)zq_cs_name2cs_num(&ctx, n.c_str(), path.c_str());
    zq_free_registry_cache();
    return 0;
}
