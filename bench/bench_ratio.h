// Every benchmark compares the kit with a named peer in one run and prints the ratio of their
// times after the runs.  The reporter keeps the fastest time per iteration of each benchmark
// (with --benchmark_repetitions, the repetition least disturbed by other work on the machine).
#ifndef BENCH_BENCH_RATIO_H
#define BENCH_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "stall_guard.h"

namespace kit_bench {

// One line of the summary: the kit's benchmark and the peer's.
struct ratio_pair {
    const char *label;
    const char *ours;
    const char *theirs;
};

enum class ratio_form {
    peer_over_ours,   // above 1 the kit is faster
    ours_over_peer,   // the kit's time in units of the peer's, for goals "within N times"
};

enum class clock_kind {
    wall,
    processor,   // single-threaded runs: steadier than wall time on a busy machine
};

struct ratio_summary {
    const char *title;   // printed above the ratios
    std::vector<ratio_pair> pairs;
    ratio_form form = ratio_form::peer_over_ours;
    clock_kind clock = clock_kind::wall;
    // Pairs whose processor times are also compared (for a wall-clock summary whose two
    // sides wait on different servers), under their own title; none when empty.
    const char *processor_title = nullptr;
    std::vector<ratio_pair> processor_pairs = {};
    ratio_form processor_form = ratio_form::ours_over_peer;
};

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    ratio_reporter(clock_kind clock, stall_guard *guard) : clock_(clock), guard_(guard) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        if (guard_ != nullptr && !runs.empty())
            guard_->progress(runs.back().benchmark_name());
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations == 0 || r.error_occurred)
                continue;
            const double total =
                clock_ == clock_kind::wall ? r.real_accumulated_time : r.cpu_accumulated_time;
            const double t = total / static_cast<double>(r.iterations);
            const double cpu = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            const std::string name = r.run_name.function_name;
            const auto it = times_.find(name);
            if (it == times_.end() || t < it->second)
                times_[name] = t;
            const auto c = cpu_times_.find(name);
            if (c == cpu_times_.end() || cpu < c->second)
                cpu_times_[name] = cpu;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // numerator's time / denominator's time; negative when either did not run.
    double ratio(const char *numerator, const char *denominator) const
    {
        return ratio_of(times_, numerator, denominator);
    }
    // The same of the processor times, whatever the summary's clock.
    double processor_ratio(const char *numerator, const char *denominator) const
    {
        return ratio_of(cpu_times_, numerator, denominator);
    }

private:
    static double ratio_of(const std::map<std::string, double> &times, const char *numerator,
                           const char *denominator)
    {
        const auto a = times.find(numerator), b = times.find(denominator);
        if (a == times.end() || b == times.end() || b->second <= 0)
            return -1;
        return a->second / b->second;
    }

    clock_kind clock_;
    stall_guard *guard_;
    std::map<std::string, double> times_;
    std::map<std::string, double> cpu_times_;
};

// One block of the summary: its title, then each pair's ratio of the reporter's times
// (wall or processor, as `times` picks) in the given form; pairs that did not run are left
// out.
template <typename Times>
void print_ratios(const char *title, const std::vector<ratio_pair> &pairs, ratio_form form, Times times)
{
    std::printf("\n%s\n", title);
    for (const ratio_pair &p : pairs) {
        const double r = form == ratio_form::peer_over_ours ? times(p.theirs, p.ours) : times(p.ours, p.theirs);
        if (r >= 0)
            std::printf("  %-40s %6.2f\n", p.label, r);
    }
}

// The main of a benchmark program: runs what the command line selects, then prints the
// summary's ratios (pairs that did not run are left out).  A benchmark that stalls ends the
// program (stall_guard).
inline int run_with_ratios(int argc, char **argv, const ratio_summary &summary)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    stall_guard guard;
    ratio_reporter reporter(summary.clock, &guard);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_ratios(summary.title, summary.pairs, summary.form,
                 [&reporter](const char *a, const char *b) { return reporter.ratio(a, b); });
    if (!summary.processor_pairs.empty())
        print_ratios(summary.processor_title, summary.processor_pairs, summary.processor_form,
                     [&reporter](const char *a, const char *b) { return reporter.processor_ratio(a, b); });
    benchmark::Shutdown();
    return 0;
}

} // namespace kit_bench

#endif
