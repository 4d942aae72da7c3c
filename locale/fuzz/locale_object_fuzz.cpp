// Locale object files as a hostile file would be: loaded for each category alone and for all
// of them, and the character calls run on every context that loaded its character classes.
#include "fuzz_check.h"
#include "fuzz_scratch.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_context.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

kit_fuzz::scratch *g_dir = nullptr;

// The character calls over the input's own bytes and a few fixed ones.
void use_characters(zq_locale *ctx, const uint8_t *data, size_t size)
{
    std::vector<unsigned char> text(data, data + (size < 256 ? size : 256));
    for (const char *fixed : {"a", "\xc3\xa9", "\xe3\x81\x82", "\xff\xfe\xfd\xfc", "\x8e\xa1"})
        text.insert(text.end(), fixed, fixed + std::strlen(fixed));
    const auto n = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < n; ++at) {
        zq_wchar wc = 0;
        const int32_t len = zq_full_mbtowc(ctx, &wc, text.data() + at, n - at);
        FUZZ_CHECK(len >= -1 && len <= n - at);
        FUZZ_CHECK(zq_full_mblen(ctx, text.data() + at, n - at) <= n - at);
        if (len > 0) {
            unsigned char out[16];
            const int32_t back = zq_full_wctomb(ctx, out, wc);
            FUZZ_CHECK(back >= -1 && back <= static_cast<int32_t>(sizeof out));
            (void)zq_wclen(ctx, wc);
        }
    }
    text.push_back(0);
    std::vector<zq_wchar> wide(text.size() + 1);
    const int32_t count = static_cast<int32_t>(wide.size());
    FUZZ_CHECK(_zq_im_mbstowcs(ctx, wide.data(), text.data(), count) <= count);
    FUZZ_CHECK(_vlm_zq_im_mbfstowcfs(ctx, wide.data(), text.data(), n, count) <= count);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Removed with what it holds when the process ends.
    static kit_fuzz::scratch dir("fuzz_lco");
    g_dir = &dir;
    setenv("ZQ_PATH", g_dir->dir().c_str(), 1);
    for (const char *v : {"ZQ_ALL", "ZQ_CTYPE", "ZQ_COLLATE", "ZQ_NUMERIC", "ZQ_MONETARY",
                          "ZQ_TIME", "ZQ_MESSAGES", "ZQ_LANG", "LVXLOG"})
        unsetenv(v);
    // Code-set names resolve through the built-in table: the directory has no registry.
    zq_cache_registry(nullptr, (g_dir->dir() + "/no-registry").c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    g_dir->put("fuzz.lco", data, size);
    for (int32_t category = ZQ_LC_ALL; category <= ZQ_LC_MESSAGES; ++category) {
        zq_locale *ctx = nullptr;
        if (zq_create_null_locale_4(&ctx) != 0)
            return 0;
        char *r = zq_setlocale_4(ctx, category, "fuzz.lco");
        if (r != nullptr) {
            FUZZ_CHECK(std::strlen(r) < 4096);
            zq_destroystring(r);
            if (category == ZQ_LC_ALL || category == ZQ_LC_CTYPE)
                use_characters(ctx, data, size);
        }
        zq_lc_unload(ctx);
    }
    return 0;
}
