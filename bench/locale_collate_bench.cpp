// Collation against the C library: sorting a word list with the context's comparison slot
// against strcoll_l, and making every word's sort key with the context's transform slot
// against strxfrm_l, in the UTF-8 and the Latin-1 English locales; the summary prints each
// pair's speed ratio.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <locale.h>
#include <string.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "zq_api.h"
#include "zq_context.h"

namespace {

// Ties the two names of one locale to the encoding its words need. prepare uses the address of
// such an object as its cache key.
struct locale_pair {
    const char *spec;     // the kit's locale
    const char *compiled; // the C library's compiled locale
    bool utf8;
};

// Pass these objects by reference: a copy has another address, and prepare would load the locale
// again for it.
const locale_pair utf8_pair{"en_us.utf8", "en_US.UTF-8", true};
const locale_pair latin1_pair{"en_us.8859-1", "en_US.ISO-8859-1", false};

// Letters as Latin-1 bytes; accented ones are turned into UTF-8 for the UTF-8 locale.
const unsigned char alphabet[] = "aaabcdeeefghiiijklmnooopqrstuuuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                 "\xE0\xE1\xE2\xE4\xE7\xE8\xE9\xEA\xEB\xEE\xEF\xF1\xF4\xF6\xFC\xC9\xC7"
                                 "-' ";

// Makes 20000 random words. The draws do not depend on utf8, so both lists hold the same words in
// the same order and differ only in their bytes.
std::vector<std::string> word_list(bool utf8)
{
    // The fixed seed gives the same words on every run, which keeps results comparable.
    std::mt19937 rng(20261216);
    std::vector<std::string> words;
    // Leaves out the terminating zero, which would otherwise end a word early when read as a C
    // string.
    const size_t letters = sizeof alphabet - 1;
    for (int i = 0; i < 20000; ++i) {
        std::string w;
        // Lengths run from 3 to 12 letters; an accented letter still counts as one.
        int len = 3 + static_cast<int>(rng() % 10);
        for (int k = 0; k < len; ++k) {
            unsigned char c = alphabet[rng() % letters];
            if (utf8 && c >= 0x80) {
                // Latin-1 bytes equal their code points, so two UTF-8 bytes are enough: 0xE9
                // becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
                w.push_back(static_cast<char>(0xC0 | (c >> 6)));
                w.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                w.push_back(static_cast<char>(c));
            }
        }
        words.push_back(w);
    }
    return words;
}

// The loaded state shared by the four benchmarks of one locale. ptrs points into words, so words
// must not change once ptrs is filled.
struct fixture {
    zq_locale *ctx = nullptr;
    locale_t loc = nullptr;
    std::vector<std::string> words;
    std::vector<const char *> ptrs;
};

// One loaded pair per locale, kept for the whole run.
fixture *prepare(const locale_pair &p, benchmark::State &state)
{
    static std::map<const locale_pair *, fixture> cache;
    auto it = cache.find(&p);
    if (it != cache.end())
        return it->second.ctx != nullptr && it->second.loc != nullptr ? &it->second : nullptr;
    // A map does not move its entries, so the returned pointer and the pointers into words stay
    // valid when the other locale is added.
    fixture &f = cache[&p];
    std::string build = KIT_BENCH_BUILD_DIR;
    // Both variables must be set before the loads below, since glibc's newlocale looks in LOCPATH
    // for its compiled locales.
    setenv("VELMORTADIR", build.c_str(), 1);
    setenv("LOCPATH", (build + "/locale/glibc").c_str(), 1);
    if (zq_lc_load(&f.ctx, p.spec, nullptr, nullptr) != 0) {
        // A null handle marks the entry as not loaded, which the lookup above tests.
        f.ctx = nullptr;
        state.SkipWithError("the kit's locale did not load (build the lvx_locales target)");
        return nullptr;
    }
    // This makes a separate locale object and leaves the process's global locale alone. It is kept
    // for the rest of the run.
    f.loc = newlocale(LC_ALL_MASK, p.compiled, nullptr);
    if (f.loc == nullptr) {
        state.SkipWithError("the C library's locale did not load");
        return nullptr;
    }
    // The list is complete before any pointer is taken; growing the vector afterwards could move
    // the strings.
    f.words = word_list(p.utf8);
    for (const std::string &w : f.words)
        f.ptrs.push_back(w.c_str());
    return &f;
}

const unsigned char *u(const char *s) { return reinterpret_cast<const unsigned char *>(s); }

void sort_kit(benchmark::State &state, const locale_pair &p)
{
    fixture *f = prepare(p, state);
    if (f == nullptr)
        return;
    for (auto _ : state) {
        // Each round sorts a fresh copy in the original order, as sorting in place would give
        // later rounds sorted input. The copy is inside the timing here and in sort_clib alike.
        std::vector<const char *> v = f->ptrs;
        zq_locale *ctx = f->ctx;
        // Only a negative result means less, so words that compare equal give false both ways, as
        // std::sort requires.
        std::sort(v.begin(), v.end(), [ctx](const char *a, const char *b) {
            return ctx->coll_mbscoll(ctx, u(a), u(b)) < 0;
        });
        benchmark::DoNotOptimize(v.data());
    }
    // The rate is in words sorted per second, not comparisons.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->ptrs.size()));
}

// Mirrors sort_kit step for step so that only the comparison differs; a change to one loop belongs
// in the other too.
void sort_clib(benchmark::State &state, const locale_pair &p)
{
    fixture *f = prepare(p, state);
    if (f == nullptr)
        return;
    for (auto _ : state) {
        std::vector<const char *> v = f->ptrs;
        locale_t loc = f->loc;
        std::sort(v.begin(), v.end(),
                  [loc](const char *a, const char *b) { return strcoll_l(a, b, loc) < 0; });
        benchmark::DoNotOptimize(v.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->ptrs.size()));
}

void keys_kit(benchmark::State &state, const locale_pair &p)
{
    fixture *f = prepare(p, state);
    if (f == nullptr)
        return;
    // One buffer takes every key in turn, each overwriting the last, so no allocation by the loop
    // is timed.
    std::vector<unsigned char> key(1024);
    for (auto _ : state) {
        size_t total = 0;
        for (const char *w : f->ptrs)
            total += static_cast<size_t>(
                f->ctx->coll_mbsxfrm(f->ctx, key.data(), u(w), static_cast<int32_t>(key.size())));
        // The summed lengths are used only here, to keep the compiler from dropping the work.
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->ptrs.size()));
}

// strxfrm_l returns the length the whole key needs, without its terminator, even when the buffer
// is too small.
void keys_clib(benchmark::State &state, const locale_pair &p)
{
    fixture *f = prepare(p, state);
    if (f == nullptr)
        return;
    std::vector<char> key(1024);
    for (auto _ : state) {
        size_t total = 0;
        for (const char *w : f->ptrs)
            total += strxfrm_l(key.data(), w, key.size(), f->loc);
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->ptrs.size()));
}

// Whichever benchmark of a locale runs first pays for loading it, before its timed loop starts.
void BM_sort_utf8_slot(benchmark::State &s) { sort_kit(s, utf8_pair); }
void BM_sort_utf8_strcoll(benchmark::State &s) { sort_clib(s, utf8_pair); }
void BM_sort_latin1_slot(benchmark::State &s) { sort_kit(s, latin1_pair); }
void BM_sort_latin1_strcoll(benchmark::State &s) { sort_clib(s, latin1_pair); }
void BM_keys_utf8_xfrm(benchmark::State &s) { keys_kit(s, utf8_pair); }
void BM_keys_utf8_strxfrm(benchmark::State &s) { keys_clib(s, utf8_pair); }
void BM_keys_latin1_xfrm(benchmark::State &s) { keys_kit(s, latin1_pair); }
void BM_keys_latin1_strxfrm(benchmark::State &s) { keys_clib(s, latin1_pair); }

BENCHMARK(BM_sort_utf8_slot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_utf8_strcoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_latin1_slot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sort_latin1_strcoll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_keys_utf8_xfrm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_keys_utf8_strxfrm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_keys_latin1_xfrm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_keys_latin1_strxfrm)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The strings in each row must match the function names registered above, kit first and C
    // library second.
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (C library time / kit time; above 1 the kit is faster):",
         {{"sort UTF-8: slot vs strcoll_l", "BM_sort_utf8_slot", "BM_sort_utf8_strcoll"},
          {"sort Latin-1: slot vs strcoll_l", "BM_sort_latin1_slot", "BM_sort_latin1_strcoll"},
          {"keys UTF-8: slot vs strxfrm_l", "BM_keys_utf8_xfrm", "BM_keys_utf8_strxfrm"},
          {"keys Latin-1: slot vs strxfrm_l", "BM_keys_latin1_xfrm", "BM_keys_latin1_strxfrm"}}});
}
