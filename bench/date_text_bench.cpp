// DATE text against the C library: writing days with rdatestr against strftime, and reading
// them back with rstrdate against strptime, on the same dates in the same month/day/year
// layout (the default en_us layout, "%m/%d/%Y" for the C library); the summary prints the
// runtime's time in units of the C library's.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "vlmdate.h"

namespace {

constexpr int days = 4096;
constexpr int32_t first_day = 36525;   // 1 January 2000; the days run to 2011

struct fixture {
    std::vector<int32_t> numbers;
    std::vector<struct tm> dates;
    std::vector<std::string> texts;
};

const fixture &dates()
{
    static const fixture f = [] {
        fixture r;
        for (int i = 0; i < days; ++i) {
            const int32_t n = first_day + i;
            int16_t mdy[3];
            rjulmdy(n, mdy);
            struct tm tm {};
            tm.tm_mday = mdy[1];
            tm.tm_mon = mdy[0] - 1;
            tm.tm_year = mdy[2] - 1900;
            tm.tm_wday = rdayofweek(n);
            char buf[VLM_DATE_TEXT_SIZE];
            rdatestr(n, buf);
            r.numbers.push_back(n);
            r.dates.push_back(tm);
            r.texts.emplace_back(buf);
        }
        return r;
    }();
    return f;
}

void BM_rdatestr(benchmark::State &s)
{
    const fixture &f = dates();
    char buf[VLM_DATE_TEXT_SIZE];
    for (auto _ : s)
        for (int32_t n : f.numbers) {
            benchmark::DoNotOptimize(rdatestr(n, buf));
            benchmark::DoNotOptimize(buf);
        }
    s.SetItemsProcessed(s.iterations() * days);
}

void BM_strftime(benchmark::State &s)
{
    const fixture &f = dates();
    char buf[64];
    for (auto _ : s)
        for (const struct tm &tm : f.dates) {
            benchmark::DoNotOptimize(strftime(buf, sizeof buf, "%m/%d/%Y", &tm));
            benchmark::DoNotOptimize(buf);
        }
    s.SetItemsProcessed(s.iterations() * days);
}

void BM_rstrdate(benchmark::State &s)
{
    const fixture &f = dates();
    for (auto _ : s)
        for (const std::string &t : f.texts) {
            int32_t n = 0;
            benchmark::DoNotOptimize(rstrdate(t.c_str(), &n));
            benchmark::DoNotOptimize(n);
        }
    s.SetItemsProcessed(s.iterations() * days);
}

void BM_strptime(benchmark::State &s)
{
    const fixture &f = dates();
    for (auto _ : s)
        for (const std::string &t : f.texts) {
            struct tm tm {};
            benchmark::DoNotOptimize(strptime(t.c_str(), "%m/%d/%Y", &tm));
            benchmark::DoNotOptimize(tm);
        }
    s.SetItemsProcessed(s.iterations() * days);
}

BENCHMARK(BM_rdatestr);
BENCHMARK(BM_strftime);
BENCHMARK(BM_rstrdate);
BENCHMARK(BM_strptime);

} // namespace

int main(int argc, char **argv)
{
    // The default layout of the build's en_us locale.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBDATE", "ZQ_DATE", "DBCENTURY"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Time ratio (runtime time / C library time; the goal is at most 2):",
         {{"rdatestr vs strftime %m/%d/%Y", "BM_rdatestr", "BM_strftime"},
          {"rstrdate vs strptime %m/%d/%Y", "BM_rstrdate", "BM_strptime"}},
         kit_bench::ratio_form::ours_over_peer, kit_bench::clock_kind::processor});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
