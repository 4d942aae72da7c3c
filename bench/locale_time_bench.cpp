// Dates and times as text against the C library: writing a year of dates with zq_mbsftime
// against strftime_l, and reading them back with zq_mbsptime against strptime, in the
// Latin-1 English locale on the same formats; the summary prints the kit's time in units of
// the C library's.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <locale.h>
#include <time.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "zq_api.h"
#include "zq_context.h"
#include "zq_datetime.h"

namespace {

// The index k into this table also selects fixture::texts[k], so the order is fixed: entry 0 is
// digits only, entry 1 needs the locale's weekday and month names.
const char *const formats[] = {"%Y-%m-%d %H:%M:%S", "%a %d %B %Y"};

// One instance serves all the benchmarks here. The vectors run in parallel: texts[k][i] is
// dates[i] written with formats[k].
struct fixture {
    zq_locale *ctx = nullptr;
    locale_t loc = nullptr;
    std::vector<struct tm> dates;
    std::vector<std::string> texts[2];
};

// Loads and fills the fixture on the first call only; later calls return the same pointer, or null
// when either locale is absent.
fixture *prepare(benchmark::State &state)
{
    static fixture f;
    static bool tried = false;
    if (tried)
        return f.ctx != nullptr && f.loc != nullptr ? &f : nullptr;
    // Set before the loading starts, so a failed load is not tried again by the next benchmark.
    tried = true;
    std::string build = KIT_BENCH_BUILD_DIR;
    setenv("VELMORTADIR", build.c_str(), 1);
    // LOCPATH has to be in place before newlocale runs, because glibc searches that directory for
    // its locales.
    setenv("LOCPATH", (build + "/locale/glibc").c_str(), 1);
    if (zq_lc_load(&f.ctx, "en_us.8859-1", nullptr, nullptr) != 0) {
        f.ctx = nullptr;
        state.SkipWithError("the kit's locale did not load (build the lvx_locales target)");
        return nullptr;
    }
    f.loc = newlocale(LC_ALL_MASK, "en_US.ISO-8859-1", nullptr);
    if (f.loc == nullptr) {
        state.SkipWithError("the C library's locale did not load");
        return nullptr;
    }
    time_t t = 946684800; // 1 January 2000
    // Each step is a day plus 1 h 1 min 11 s, so the time fields vary along with the date: the
    // second entry is 2 January 2000 01:01:11, and the last, 365 steps on, is 15 January 2001
    // 12:11:55.
    for (int i = 0; i < 366; ++i, t += 86400 + 3671) {
        struct tm tm {};
        // UTC keeps the dates the same whatever the machine's time zone, and the call also fills
        // tm_wday and tm_yday, which to_zq copies.
        gmtime_r(&t, &tm);
        f.dates.push_back(tm);
        for (int k = 0; k < 2; ++k) {
            char buf[128];
            // The C library writes the texts for both parsers, so they read identical input.
            strftime_l(buf, sizeof buf, formats[k], &tm, f.loc);
            f.texts[k].push_back(buf);
        }
    }
    return &f;
}

// Copies field by field, with no adjustment of bases: January 2000 stays tm_mon 0, tm_year 100.
// Any other member of zq_tm is left zero by the initializer.
zq_tm to_zq(const struct tm &t)
{
    zq_tm z{};
    z.tm_sec = t.tm_sec;
    z.tm_min = t.tm_min;
    z.tm_hour = t.tm_hour;
    z.tm_mday = t.tm_mday;
    z.tm_mon = t.tm_mon;
    z.tm_year = t.tm_year;
    z.tm_wday = t.tm_wday;
    z.tm_yday = t.tm_yday;
    return z;
}

void format_kit(benchmark::State &state, int k)
{
    fixture *f = prepare(state);
    if (f == nullptr)
        return;
    // The dates are converted ahead of the timed loop, so the cost of to_zq is not charged to
    // zq_mbsftime.
    std::vector<zq_tm> dates;
    for (const struct tm &t : f->dates)
        dates.push_back(to_zq(t));
    char buf[128];
    for (auto _ : state)
        for (const zq_tm &t : dates)
            benchmark::DoNotOptimize(zq_mbsftime(f->ctx, buf, sizeof buf, formats[k], &t));
    // One iteration writes all 366 dates; counting them as items makes the reported rate dates per
    // second.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(dates.size()));
}

// Takes the locale as an argument of strftime_l, so unlike parse_clib it has no need to switch the
// thread's locale.
void format_clib(benchmark::State &state, int k)
{
    fixture *f = prepare(state);
    if (f == nullptr)
        return;
    char buf[128];
    for (auto _ : state)
        for (const struct tm &t : f->dates)
            benchmark::DoNotOptimize(strftime_l(buf, sizeof buf, formats[k], &t, f->loc));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->dates.size()));
}

void parse_kit(benchmark::State &state, int k)
{
    fixture *f = prepare(state);
    if (f == nullptr)
        return;
    for (auto _ : state)
        for (const std::string &s : f->texts[k]) {
            // A fresh zeroed result for each text keeps fields of the previous date from carrying
            // over; parse_clib pays the same cost inside its loop.
            zq_tm t{};
            benchmark::DoNotOptimize(zq_mbsptime(f->ctx, s.c_str(), formats[k], &t, 'C'));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->texts[k].size()));
}

// strptime reads by the process's locale: the C library's locale is made the thread's.
void parse_clib(benchmark::State &state, int k)
{
    fixture *f = prepare(state);
    if (f == nullptr)
        return;
    // The switch and its undoing stay outside the timed loop; the old locale is put back so that
    // later benchmarks on this thread do not inherit this one.
    locale_t old = uselocale(f->loc);
    for (auto _ : state)
        for (const std::string &s : f->texts[k]) {
            struct tm t {};
            benchmark::DoNotOptimize(strptime(s.c_str(), formats[k], &t));
        }
    uselocale(old);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(f->texts[k].size()));
}

// The second argument is the index into formats: 0 for the numeric format, 1 for the one with
// names.
void BM_format_numeric_kit(benchmark::State &s) { format_kit(s, 0); }
void BM_format_numeric_strftime(benchmark::State &s) { format_clib(s, 0); }
void BM_format_names_kit(benchmark::State &s) { format_kit(s, 1); }
void BM_format_names_strftime(benchmark::State &s) { format_clib(s, 1); }
void BM_parse_numeric_kit(benchmark::State &s) { parse_kit(s, 0); }
void BM_parse_numeric_strptime(benchmark::State &s) { parse_clib(s, 0); }
void BM_parse_names_kit(benchmark::State &s) { parse_kit(s, 1); }
void BM_parse_names_strptime(benchmark::State &s) { parse_clib(s, 1); }

BENCHMARK(BM_format_numeric_kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_format_numeric_strftime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_format_names_kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_format_names_strftime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_parse_numeric_kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_parse_numeric_strptime)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_parse_names_kit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_parse_names_strptime)->Unit(benchmark::kMicrosecond);

} // namespace

// In each pair the kit's benchmark comes first and the C library's second, spelled as registered
// with BENCHMARK. With ours_over_peer a lower figure is better: 30 us against 20 us gives 1.5,
// just at the goal.
int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Time ratio (kit time / C library time; the goal is at most 1.5):",
         {{"format %Y-%m-%d %H:%M:%S: zq_mbsftime vs strftime_l", "BM_format_numeric_kit",
           "BM_format_numeric_strftime"},
          {"format %a %d %B %Y: zq_mbsftime vs strftime_l", "BM_format_names_kit",
           "BM_format_names_strftime"},
          {"parse %Y-%m-%d %H:%M:%S: zq_mbsptime vs strptime", "BM_parse_numeric_kit",
           "BM_parse_numeric_strptime"},
          {"parse %a %d %B %Y: zq_mbsptime vs strptime", "BM_parse_names_kit",
           "BM_parse_names_strptime"}},
         kit_bench::ratio_form::ours_over_peer, kit_bench::clock_kind::processor});
}
