// The statement start of the SQL runtime against itself with a larger diagnostics area, in
// one run: _sqclrca followed by a successful sqli_diag_record (one record in use), with the
// area at its first 8 records and with the area grown to 64 by an earlier statement.  A
// clear costs the records in use, so the grown area should keep the pace of the small one
// (goal: a ratio of at least 0.9).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "core/tcb.h"
#include "sqlrt/sqli_diag.h"

namespace {

sqlitcb *block_with_area(int32_t records)
{
    static const bool attached = [] {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        return true;
    }();
    (void)attached;
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr)
        return nullptr;
    sqli_diag_free(s);
    _iqseterr_tcb(-1, s->back);
    _sqclrca(s);
    // An earlier statement that left `records` exceptions grows the area to hold them.
    for (int32_t i = 0; i < records; ++i)
        _iqseterr_isam(-100, s);
    _sqclrca(s);
    return s;
}

void run(benchmark::State &state, int32_t records)
{
    sqlitcb *s = block_with_area(records);
    if (s == nullptr || s->diag == nullptr || s->diag->capacity < records) {
        state.SkipWithError("no SQL block");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(_sqclrca(s));
        benchmark::DoNotOptimize(sqli_diag_record(s));
    }
    state.SetItemsProcessed(state.iterations());
}

void clear_record_area8(benchmark::State &state) { run(state, 8); }
void clear_record_area64(benchmark::State &state) { run(state, 64); }

BENCHMARK(clear_record_area8);
BENCHMARK(clear_record_area64);

} // namespace

int main(int argc, char **argv)
{
    kit_bench::ratio_summary summary{
        "statements per second with the area grown to 64 / with the area of 8 (goal: at least 0.9)",
        {{"_sqclrca + sqli_diag_record, area 64 vs area 8", "clear_record_area64", "clear_record_area8"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    int rc = kit_bench::run_with_ratios(argc, argv, summary);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
