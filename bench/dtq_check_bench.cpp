// The routine interface's check after a runtime call, statements per second: a one-row
// UPDATE by sqli_exec_immed on a connection of the runtime to the stand-in server, with
// vlm_check_error after each (it reads the call's diagnostics count through GET
// DIAGNOSTICS and delivers nothing for a success), against the same loop without the check,
// in one run (goal: with the check at least 0.95 of the rate without it).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dtq_linked.h"
#include "update_table.h"

namespace {

const char update_text[] = "update t set a = a + 1 where id = 1";
kit_bench::update_standin srv;

// The library's imports, bound to the runtime linked into this program (the same entries
// its ordinals name in the shared runtime).
void statements(benchmark::State &state, bool checked)
{
    if (!srv.ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    for (auto _ : state) {
        const int32_t rc = sqli_exec_immed(update_text);
        if (checked && vlm_check_error(nullptr) != 0) {
            state.SkipWithError("the check found an error");
            break;
        }
        if (rc != 0 || fnsqlca()->sqlerrd[2] != 1) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_update_checked(benchmark::State &state) { statements(state, true); }
void BM_update_unchecked(benchmark::State &state) { statements(state, false); }

BENCHMARK(BM_update_checked)->UseRealTime();
BENCHMARK(BM_update_unchecked)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    srv.start("dtq_check_bench");
    kit_bench::dtq_bind_linked_runtime();
    if (srv.ready && tq_init_library(0) < 0) {
        std::fprintf(stderr, "the routine interface does not start\n");
        srv.ready = false;
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate with the check as a share of the rate without it (goal: at least 0.95):",
         {{"sqli_exec_immed + vlm_check_error / sqli_exec_immed", "BM_update_checked", "BM_update_unchecked"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    tq_cleanup();
    srv.stop();
    return rc;
}
