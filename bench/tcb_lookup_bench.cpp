// The block lookup that every exported call makes: one thread-local read and a flag test.
#include "core/tcb.h"

#include <benchmark/benchmark.h>

namespace {

void BM_CheckAlltcbInit(benchmark::State &state)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    rt_check_alltcb();
    for (auto _ : state)
        benchmark::DoNotOptimize(rt_check_alltcb());
    clientrt_dll_main(RT_PROCESS_DETACH);
}
BENCHMARK(BM_CheckAlltcbInit);

} // namespace

BENCHMARK_MAIN();
