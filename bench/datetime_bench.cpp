// DATETIME values against the C++ calendar on the same values: the standard text
// ("2000-01-31 23:59:59.123") read with dtcvasc against sscanf into chrono fields and
// written with dttoasc against chrono fields and snprintf, and a DAY TO SECOND INTERVAL
// added with dtaddinv against chrono time-point arithmetic (with the calendar fields of the
// sum); the summary prints the runtime's time in units of chrono's.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "datetime.h"
#include "genlib/dt_values.h"

namespace {

namespace chr = std::chrono;

constexpr int count = 2048;

// The three vectors run in parallel: index i holds the same moment as a time point, as text and as
// a DATETIME. step and step_chrono are likewise one span in two forms, so a change to one needs
// the same change to the other.
struct fixture {
    std::vector<chr::sys_time<chr::milliseconds>> times;
    std::vector<std::string> texts;
    std::vector<dtime_t> values;
    intrvl_t step{};
    chr::milliseconds step_chrono{};
};

// Splits the time point into whole days, which give the calendar date, and the rest, which gives
// the clock fields. The milliseconds are padded to three digits because BM_chrono_read depends on
// that width. The result has 23 characters, as in "2000-01-31 23:59:59.123".
std::string text_of(chr::sys_time<chr::milliseconds> t)
{
    const auto d = chr::floor<chr::days>(t);
    const chr::year_month_day ymd{d};
    const chr::hh_mm_ss<chr::milliseconds> hms{t - d};
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d.%03d", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()),
                  int(hms.subseconds().count()));
    return buf;
}

const fixture &data()
{
    // Built on the first call only. Each benchmark calls data() ahead of its loop, so the building
    // is never timed.
    static const fixture f = [] {
        fixture r;
        // 86399123 ms is 23:59:59.123, so the first value lies just before midnight on the last
        // day of a month.
        auto t = chr::sys_time<chr::milliseconds>{chr::sys_days{chr::year{2000} / 1 / 31}} +
                 chr::milliseconds{86399123};
        const int16_t q = TU_DTENCODE(TU_YEAR, TU_F3);
        // Each step is 3 days and 3723456 ms, which is 1:02:03.456, so all the fields vary. The
        // second value is 2000-02-04 01:02:02.579, and the last falls in February 2017.
        for (int i = 0; i < count; ++i, t += chr::milliseconds{86400000LL * 3 + 3723456}) {
            r.times.push_back(t);
            r.texts.push_back(text_of(t));
            // The qualifier goes in before the text is read, since dtcvasc reads the text by the
            // fields it names.
            dtime_t d{q, {}};
            dtcvasc(r.texts.back().c_str(), &d);
            r.values.push_back(d);
        }
        // As with the DATETIME, the qualifier must be set before incvasc reads the text.
        r.step.in_qual = TU_IENCODE(3, TU_DAY, TU_SECOND);
        incvasc("12 10:20:30", &r.step);
        // The same 12 days 10:20:30 as the text above, 1074030 seconds in all.
        r.step_chrono = chr::days{12} + chr::hours{10} + chr::minutes{20} + chr::seconds{30};
        return r;
    }();
    return f;
}

void BM_dtcvasc(benchmark::State &s)
{
    const fixture &f = data();
    // The qualifier is set once, ahead of the loop, and each read stores into the same d.
    dtime_t d{TU_DTENCODE(TU_YEAR, TU_F3), {}};
    for (auto _ : s)
        for (const std::string &t : f.texts) {
            benchmark::DoNotOptimize(dtcvasc(t.c_str(), &d));
            benchmark::DoNotOptimize(d);
        }
    s.SetItemsProcessed(s.iterations() * count);
}

// The same fields read by hand into a chrono time point.
void BM_chrono_read(benchmark::State &s)
{
    const fixture &f = data();
    for (auto _ : s)
        for (const std::string &t : f.texts) {
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, ms = 0;
            // %d reads "08" as decimal 8, where %i would take the leading zero for octal. The last
            // field is milliseconds only because the text has exactly three fraction digits.
            std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &se, &ms);
            const chr::year_month_day ymd{chr::year{y}, chr::month(unsigned(mo)), chr::day(unsigned(d))};
            auto tp = chr::sys_days{ymd} + chr::hours{h} + chr::minutes{mi} + chr::seconds{se} +
                      chr::milliseconds{ms};
            // year_month_day accepts numbers that form no real date, so ok() adds the check of the
            // calendar to the work measured.
            benchmark::DoNotOptimize(ymd.ok());
            benchmark::DoNotOptimize(tp);
        }
    s.SetItemsProcessed(s.iterations() * count);
}

void BM_dttoasc(benchmark::State &s)
{
    const fixture &f = data();
    char buf[DT_TEXT_SIZE];
    for (auto _ : s)
        for (const dtime_t &d : f.values) {
            benchmark::DoNotOptimize(dttoasc(&d, buf));
            benchmark::DoNotOptimize(buf);
        }
    s.SetItemsProcessed(s.iterations() * count);
}

void BM_chrono_write(benchmark::State &s)
{
    const fixture &f = data();
    for (auto _ : s)
        for (const auto &t : f.times) {
            // A new string is made for each value, while dttoasc above writes into one buffer that
            // is reused.
            std::string text = text_of(t);
            benchmark::DoNotOptimize(text);
        }
    s.SetItemsProcessed(s.iterations() * count);
}

// For the first value the sum crosses both midnight and the end of the month: 2000-01-31
// 23:59:59.123 plus 12 10:20:30 is 2000-02-13 10:20:29.123.
void BM_dtaddinv(benchmark::State &s)
{
    const fixture &f = data();
    dtime_t r{};
    for (auto _ : s)
        for (const dtime_t &d : f.values) {
            benchmark::DoNotOptimize(dtaddinv(&d, &f.step, &r));
            benchmark::DoNotOptimize(r);
        }
    s.SetItemsProcessed(s.iterations() * count);
}

// The sum and its calendar fields, as dtaddinv gives them.
void BM_chrono_add(benchmark::State &s)
{
    const fixture &f = data();
    for (auto _ : s)
        for (const auto &t : f.times) {
            const auto sum = t + f.step_chrono;
            // The addition alone is one integer operation. Splitting the sum again makes this side
            // work out the date and clock fields that a DATETIME result holds.
            const auto d = chr::floor<chr::days>(sum);
            const chr::year_month_day ymd{d};
            const chr::hh_mm_ss<chr::milliseconds> hms{sum - d};
            benchmark::DoNotOptimize(ymd);
            benchmark::DoNotOptimize(hms);
        }
    s.SetItemsProcessed(s.iterations() * count);
}

BENCHMARK(BM_dtcvasc);
BENCHMARK(BM_chrono_read);
BENCHMARK(BM_dttoasc);
BENCHMARK(BM_chrono_write);
BENCHMARK(BM_dtaddinv);
BENCHMARK(BM_chrono_add);

} // namespace

int main(int argc, char **argv)
{
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    // Cleared before the runtime is attached, so that settings in the caller's environment cannot
    // change how the texts are read or written.
    for (const char *v : {"CLIENT_LOCALE", "DB_LOCALE", "DBTODAY", "USE_DTENV", "DBCENTURY"})
        unsetenv(v);
    // Must come before the runs: the first benchmark to call data() already uses dtcvasc and
    // incvasc to build the fixture.
    clientrt_dll_main(RT_PROCESS_ATTACH);
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Time ratio (runtime time / chrono time; the goal is at most 2):",
         {{"dtcvasc vs sscanf + chrono fields", "BM_dtcvasc", "BM_chrono_read"},
          {"dttoasc vs chrono fields + snprintf", "BM_dttoasc", "BM_chrono_write"},
          {"dtaddinv vs chrono time point +", "BM_dtaddinv", "BM_chrono_add"}},
         kit_bench::ratio_form::ours_over_peer, kit_bench::clock_kind::processor});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
