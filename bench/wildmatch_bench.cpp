// MATCHES against SQLite's GLOB (sqlite3_strglob) on the same patterns and subjects: rwildmatch
// (C strings, as the peer takes them), the byte matcher, and the compiled matcher with the
// pattern compiled once (as the evaluator keeps it) on typical patterns; and the growth of
// time for a pathological pattern ('*a' repeated, then 'b', against a run of 'a') when the
// subject doubles: polynomial for the kit.  Before the runs every engine's answer on every
// row is checked against the peer's, with the pattern's ranges spelled out as the members
// the client locale's collation puts in them (GLOB ranges go by code order).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "genlib/wildmatch.h"

#include <sqlite3.h>

#include <cstdio>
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

std::vector<zq_wchar> wide_form(const std::string &p)
{
    std::vector<zq_wchar> w(p.begin(), p.end());
    w.push_back(0);
    return w;
}

// The glob that means what the pattern means in the client locale: each class's ranges
// replaced by the printable ASCII characters the collation puts in them (the subjects are
// printable ASCII).  ']' goes first, '^' and '-' last, where a glob class takes them
// literally.
std::string glob_of(const std::string &p)
{
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '[') {
            out += p[i];
            continue;
        }
        size_t j = i + 1;
        const bool neg = j < p.size() && p[j] == '^';
        if (neg)
            ++j;
        std::vector<bool> member(128, false);
        for (; j < p.size() && p[j] != ']'; ++j) {
            const auto x = static_cast<unsigned char>(p[j]);
            if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
                const auto y = static_cast<unsigned char>(p[j + 2]);
                for (unsigned c = 0x20; c < 0x7F; ++c)
                    if (lvx_wcinrange(c, x, y) != 0)
                        member[c] = true;
                j += 2;
            } else if (x < 128) {
                member[x] = true;
            }
        }
        std::string list = member[']'] ? "]" : "";
        for (unsigned c = 0x20; c < 0x7F; ++c)
            if (member[c] && c != ']' && c != '^' && c != '-')
                list += static_cast<char>(c);
        if (member['^'])
            list += '^';
        if (member['-'])
            list += '-';
        out += neg ? "[^" : "[";
        out += list + "]";
        i = j;
    }
    return out;
}

// Every engine against the peer on every row; false (with the rows printed) on a difference.
bool results_agree()
{
    bool ok = true;
    for (const pair_text &r : typical()) {
        const int32_t peer = sqlite3_strglob(glob_of(r.pattern).c_str(), r.subject.c_str()) == 0;
        const int32_t rw = rwildmatch(r.subject.c_str(), r.pattern.c_str(), '*', '?');
        const int32_t byte = wm_bytematch(
            reinterpret_cast<const unsigned char *>(r.subject.data()),
            static_cast<int32_t>(r.subject.size()),
            reinterpret_cast<const unsigned char *>(r.pattern.data()),
            static_cast<int32_t>(r.pattern.size()), '*', '?', '\\');
        std::vector<zq_wchar> w = wide_form(r.pattern);
        wm_node *list = wm_compile(w.data(), '*', '?', '\\', 0);
        const int32_t compiled =
            list == nullptr ? -1
                            : wm_match(reinterpret_cast<const unsigned char *>(r.subject.data()),
                                       static_cast<int32_t>(r.subject.size()), list, 0);
        wm_freelist(list);
        if (rw != peer || byte != peer || compiled != peer) {
            std::fprintf(stderr, "'%s' MATCHES '%s': glob '%s' %d, rwildmatch %d, byte %d, compiled %d\n",
                         r.subject.c_str(), r.pattern.c_str(), glob_of(r.pattern).c_str(), peer, rw,
                         byte, compiled);
            ok = false;
        }
    }
    return ok;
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

void matches_compiled(benchmark::State &state)
{
    client_locale();
    const auto &rows = typical();
    std::vector<wm_node *> lists;
    for (const pair_text &r : rows) {
        std::vector<zq_wchar> w = wide_form(r.pattern);
        lists.push_back(wm_compile(w.data(), '*', '?', '\\', 0));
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

// The peer on the same texts the kit's engines get.
void matches_glob(benchmark::State &state)
{
    const auto &rows = typical();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(sqlite3_strglob(r.pattern.c_str(), r.subject.c_str()));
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

void patho_glob(benchmark::State &state, int64_t n)
{
    auto [s, p] = pathological(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(sqlite3_strglob(p.c_str(), s.c_str()));
}

void patho_kit_64(benchmark::State &s) { patho_kit(s, 64); }
void patho_kit_128(benchmark::State &s) { patho_kit(s, 128); }
void patho_glob_64(benchmark::State &s) { patho_glob(s, 64); }
void patho_glob_128(benchmark::State &s) { patho_glob(s, 128); }

BENCHMARK(matches_rwildmatch);
BENCHMARK(matches_bytematch);
BENCHMARK(matches_compiled);
BENCHMARK(matches_glob);
BENCHMARK(patho_kit_64);
BENCHMARK(patho_kit_128);
BENCHMARK(patho_glob_64);
BENCHMARK(patho_glob_128);

} // namespace

int main(int argc, char **argv)
{
    if (client_locale() == nullptr) {
        std::fprintf(stderr, "no client locale\n");
        return 1;
    }
    if (!results_agree()) {
        std::fprintf(stderr, "the engines and the peer disagree: no timing\n");
        clientrt_dll_main(RT_PROCESS_DETACH);
        return 1;
    }
    kit_bench::ratio_summary summary{
        "peer time / kit time (above 1: the kit is faster; the growth lines: time at 128 / at 64)",
        {{"rwildmatch (MATCHES) vs sqlite3_strglob", "matches_rwildmatch", "matches_glob"},
         {"wm_bytematch (MATCHES) vs sqlite3_strglob", "matches_bytematch", "matches_glob"},
         {"compiled MATCHES vs sqlite3_strglob", "matches_compiled", "matches_glob"},
         {"pathological, subject 128: rwildmatch vs sqlite3_strglob", "patho_kit_128", "patho_glob_128"},
         {"growth of rwildmatch: time at 128 / time at 64", "patho_kit_64", "patho_kit_128"},
         {"growth of sqlite3_strglob: time at 128 / time at 64", "patho_glob_64", "patho_glob_128"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    int rc = kit_bench::run_with_ratios(argc, argv, summary);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
