// ITString's locale comparisons and hash over 100,000 name pairs in en_us.utf8 against the C
// library on the same pairs: Equal against strcoll (equal when it answers 0), LessThanNoCase
// against strcasecmp, and Hash of both names against strcoll of the pair.  The C library's
// side runs in its UTF-8 locale (C.utf8 where no en_US.UTF-8 is installed).  The program
// holds one use of the locale instance for its run, as an application that compares many
// strings does: without it every operation makes and deletes the instance.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "it/itlocale.h"
#include "it/itstring.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

struct name_pair {
    std::string a, b;
    ITString ia, ib;
};

// Names of people and things as they stand in tables: case differences, shared prefixes,
// accented letters.
const std::vector<name_pair> &pairs()
{
    static const std::vector<name_pair> rows = [] {
        const char *first[] = {"Anderson", "martinez", "M\xc3\xbcller", "smith", "O'Brien", "van der Berg",
                               "\xc3\x89lise", "Zhang", "customer_id", "ORDER_TOTAL", "Garc\xc3\xad" "a", "jones"};
        const char *suffix[] = {"", "s", "_2026", " Jr", "-Smith", "son", "ia", "X"};
        std::vector<name_pair> out;
        out.reserve(100000);
        unsigned seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        while (out.size() < 100000) {
            std::string a = std::string(first[next() % 12]) + suffix[next() % 8];
            std::string b = next() % 3 == 0 ? a : std::string(first[next() % 12]) + suffix[next() % 8];
            if (next() % 4 == 0 && !b.empty() && b[0] >= 'a' && b[0] <= 'z')
                b[0] = static_cast<char>(b[0] - 'a' + 'A');
            out.push_back({a, b, ITString(a.c_str()), ITString(b.c_str())});
        }
        return out;
    }();
    return rows;
}

void kit_equal(benchmark::State &state)
{
    const auto &rows = pairs();
    for (auto _ : state)
        for (const name_pair &p : rows)
            benchmark::DoNotOptimize(p.ia.Equal(p.ib));
}
BENCHMARK(kit_equal)->Unit(benchmark::kMillisecond);

void libc_strcoll(benchmark::State &state)
{
    const auto &rows = pairs();
    for (auto _ : state)
        for (const name_pair &p : rows)
            benchmark::DoNotOptimize(std::strcoll(p.a.c_str(), p.b.c_str()) == 0);
}
BENCHMARK(libc_strcoll)->Unit(benchmark::kMillisecond);

void kit_less_no_case(benchmark::State &state)
{
    const auto &rows = pairs();
    for (auto _ : state)
        for (const name_pair &p : rows)
            benchmark::DoNotOptimize(p.ia.LessThanNoCase(p.ib));
}
BENCHMARK(kit_less_no_case)->Unit(benchmark::kMillisecond);

void libc_strcasecmp(benchmark::State &state)
{
    const auto &rows = pairs();
    for (auto _ : state)
        for (const name_pair &p : rows)
            benchmark::DoNotOptimize(strcasecmp(p.a.c_str(), p.b.c_str()) < 0);
}
BENCHMARK(libc_strcasecmp)->Unit(benchmark::kMillisecond);

void kit_hash(benchmark::State &state)
{
    const auto &rows = pairs();
    for (auto _ : state)
        for (const name_pair &p : rows)
            benchmark::DoNotOptimize(p.ia.Hash() == p.ib.Hash());
}
BENCHMARK(kit_hash)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    setenv("CLIENT_LOCALE", "en_us.utf8", 1);
    if (std::setlocale(LC_ALL, "en_US.UTF-8") == nullptr && std::setlocale(LC_ALL, "C.utf8") == nullptr) {
        std::fprintf(stderr, "no UTF-8 locale of the C library\n");
        return 1;
    }
    const ITLocale *held = ITLocale::Current();
    if (held == nullptr)
        return 1;
    // The kit's answers must be the peer's where the two define the same thing.
    for (const name_pair &p : pairs()) {
        if ((p.ia.Equal(p.ib) != 0) != (p.a == p.b)) {
            std::fprintf(stderr, "Equal disagrees on %s / %s\n", p.a.c_str(), p.b.c_str());
            return 1;
        }
    }
    kit_bench::ratio_summary summary{
        "peer time / kit time (goal: at least 0.8)",
        {{"ITString::Equal vs strcoll", "kit_equal", "libc_strcoll"},
         {"ITString::LessThanNoCase vs strcasecmp", "kit_less_no_case", "libc_strcasecmp"},
         {"ITString::Hash (both names) vs strcoll", "kit_hash", "libc_strcoll"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    return kit_bench::run_with_ratios(argc, argv, summary);
}
