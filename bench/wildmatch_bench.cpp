// MATCHES and LIKE matching against the C library's fnmatch on the equivalent glob: rwildmatch
// (MATCHES, converting both texts each call), the byte matcher and the compiled matcher (LIKE,
// the pattern compiled once as the expression evaluator keeps it) on typical patterns; and the
// growth of time for a pathological pattern ('*a' repeated, then 'b', against a run of 'a')
// when the subject doubles: polynomial for the kit, while a backtracking peer grows with a
// power of the length.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/wildmatch.h"

#include <fnmatch.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

zq_locale *client_locale()
{
    static zq_locale *loc = nullptr;
    static bool done = false;
    if (!done) {
        setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
        setenv("CLIENT_LOCALE", "en_US.1252", 1);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        loc = lvx_init() == 0 ? static_cast<zq_locale *>(get_lvx_locale()) : nullptr;
        // The first range after the locale is bound computes the collation places of the
        // bytes once; the runs measure the calls after it.
        wm_bytematch(reinterpret_cast<const unsigned char *>("b"), 1,
                     reinterpret_cast<const unsigned char *>("[a-c]"), 5, '*', '?', '\\');
        done = true;
    }
    return loc;
}

struct pair_text {
    std::string subject;
    std::string pattern;   // MATCHES form; the glob is the same text
};

// Names, codes and file-like values against the patterns a query puts on them.
const std::vector<pair_text> &typical()
{
    static const std::vector<pair_text> rows = [] {
        const char *subjects[] = {"Anderson", "martinez", "Smith-Jones", "invoice_2026_12.pdf",
                                  "ORD-000123-X", "customer@example.org", "zebra", "Mueller"};
        const char *patterns[] = {"A*", "*son", "*art*", "[A-M]*", "ORD-" "??????" "-?", "*.pdf",
                                  "*@*.org", "[^a-m]*", "M?ller", "*e*e*"};
        std::vector<pair_text> out;
        for (const char *s : subjects)
            for (const char *p : patterns)
                out.push_back({s, p});
        return out;
    }();
    return rows;
}

std::string like_form(std::string p)
{
    for (char &c : p)
        c = c == '*' ? '%' : c == '?' ? '_' : c;
    return p;
}

void matches_rwildmatch(benchmark::State &state)
{
    if (client_locale() == nullptr) {
        state.SkipWithError("no client locale");
        return;
    }
    const auto &rows = typical();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(rwildmatch(r.subject.c_str(), r.pattern.c_str(), '*', '?'));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void matches_bytematch(benchmark::State &state)
{
    client_locale();
    const auto &rows = typical();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(wm_bytematch(
                reinterpret_cast<const unsigned char *>(r.subject.data()),
                static_cast<int32_t>(r.subject.size()),
                reinterpret_cast<const unsigned char *>(r.pattern.data()),
                static_cast<int32_t>(r.pattern.size()), '*', '?', '\\'));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void like_compiled(benchmark::State &state)
{
    client_locale();
    const auto &rows = typical();
    std::vector<wm_node *> lists;
    for (const pair_text &r : rows) {
        std::string p = like_form(r.pattern);
        std::vector<zq_wchar> w(p.begin(), p.end());
        w.push_back(0);
        lists.push_back(wm_compile(w.data(), '%', '_', '\\', 0));
    }
    for (auto _ : state)
        for (size_t i = 0; i < rows.size(); ++i)
            benchmark::DoNotOptimize(
                wm_match(reinterpret_cast<const unsigned char *>(rows[i].subject.data()),
                         static_cast<int32_t>(rows[i].subject.size()), lists[i], 0));
    for (wm_node *l : lists)
        wm_freelist(l);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void typical_fnmatch(benchmark::State &state)
{
    const auto &rows = typical();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(fnmatch(r.pattern.c_str(), r.subject.c_str(), FNM_NOESCAPE));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

std::pair<std::string, std::string> pathological(int64_t n)
{
    std::string p;
    for (int i = 0; i < 4; ++i)
        p += "*a";
    p += "b";
    return {std::string(static_cast<size_t>(n), 'a'), p};
}

void patho_kit(benchmark::State &state, int64_t n)
{
    client_locale();
    auto [s, p] = pathological(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(rwildmatch(s.c_str(), p.c_str(), '*', '?'));
}

void patho_fnmatch(benchmark::State &state, int64_t n)
{
    auto [s, p] = pathological(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(fnmatch(p.c_str(), s.c_str(), FNM_NOESCAPE));
}

void patho_kit_64(benchmark::State &s) { patho_kit(s, 64); }
void patho_kit_128(benchmark::State &s) { patho_kit(s, 128); }
void patho_fnmatch_64(benchmark::State &s) { patho_fnmatch(s, 64); }
void patho_fnmatch_128(benchmark::State &s) { patho_fnmatch(s, 128); }

BENCHMARK(matches_rwildmatch);
BENCHMARK(matches_bytematch);
BENCHMARK(like_compiled);
BENCHMARK(typical_fnmatch);
BENCHMARK(patho_kit_64);
BENCHMARK(patho_kit_128);
BENCHMARK(patho_fnmatch_64);
BENCHMARK(patho_fnmatch_128);

} // namespace

int main(int argc, char **argv)
{
    kit_bench::ratio_summary summary{
        "peer time / kit time (above 1: the kit is faster; the growth lines: time at 128 / at 64)",
        {{"rwildmatch (MATCHES) vs fnmatch", "matches_rwildmatch", "typical_fnmatch"},
         {"wm_bytematch (MATCHES) vs fnmatch", "matches_bytematch", "typical_fnmatch"},
         {"compiled LIKE vs fnmatch", "like_compiled", "typical_fnmatch"},
         {"pathological, subject 128: rwildmatch vs fnmatch", "patho_kit_128", "patho_fnmatch_128"},
         {"growth of rwildmatch: time at 128 / time at 64", "patho_kit_64", "patho_kit_128"},
         {"growth of fnmatch: time at 128 / time at 64", "patho_fnmatch_64", "patho_fnmatch_128"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    int rc = kit_bench::run_with_ratios(argc, argv, summary);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
