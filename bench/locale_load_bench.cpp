// Loading the UTF-8 locale: time, heap bytes held by the loaded context and resident growth,
// with its tries stored in the shared layout (as shipped) and in the nested layout.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zq_api.h"
#include "zq_context.h"

namespace {

// Heap use through the language library's allocation hooks: each block carries its size.
size_t live_bytes = 0;

void *counting_malloc(size_t n)
{
    auto *p = static_cast<size_t *>(std::malloc(n + sizeof(size_t) * 2));
    if (p == nullptr)
        return nullptr;
    p[0] = n;
    live_bytes += n;
    return p + 2;
}

void counting_free(void *block)
{
    if (block == nullptr)
        return;
    size_t *p = static_cast<size_t *>(block) - 2;
    live_bytes -= p[0];
    std::free(p);
}

long resident_kb()
{
    long pages = 0;
    long resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4;
}

void load(benchmark::State &state, const char *search_dir, const char *file)
{
    std::string build = KIT_BENCH_BUILD_DIR;
    setenv("VELMORTADIR", build.c_str(), 1);
    std::string path = build + "/" + search_dir + ";" + build + "/lvx/cm3";
    setenv("ZQ_PATH", path.c_str(), 1);
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, reinterpret_cast<zq_ext_func>(counting_malloc));
    zq_setextfunc(nullptr, ZQ_EXT_FREE, reinterpret_cast<zq_ext_func>(counting_free));
    size_t held = 0;
    long grown = 0;
    for (auto _ : state) {
        size_t before = live_bytes;
        long rss = resident_kb();
        zq_locale *ctx = nullptr;
        if (zq_create_null_locale_4(&ctx) != 0) {
            state.SkipWithError("no context");
            break;
        }
        char *r = zq_setlocale_4(ctx, ZQ_LC_ALL, file);
        if (r == nullptr) {
            state.SkipWithError("the locale did not load (build the lvx_locales target)");
            zq_lc_unload(ctx);
            break;
        }
        zq_destroystring(r);
        held = live_bytes - before;
        grown = resident_kb() - rss;
        zq_lc_unload(ctx);
    }
    state.counters["heap_bytes"] = static_cast<double>(held);
    state.counters["rss_growth_kb"] = static_cast<double>(grown);
    zq_setextfunc(nullptr, ZQ_EXT_MALLOC, nullptr);
    zq_setextfunc(nullptr, ZQ_EXT_FREE, nullptr);
}

void BM_LoadUtf8Shared(benchmark::State &state) { load(state, "lvx/lc11", "en_us/e01c.lco"); }
void BM_LoadUtf8Nested(benchmark::State &state) { load(state, "bench_data", "e01c_nested.lco"); }

BENCHMARK(BM_LoadUtf8Shared)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadUtf8Nested)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
