// EXECUTE IMMEDIATE of a one-row UPDATE, statements per second: sqli_exec_immed on a
// connection of the runtime to the stand-in server over TCP loopback, with deferred prepare
// on (the prepare, the execution and the release in one round trip) and off (two round
// trips), against libpq's PQexec of the same text on a local PostgreSQL over TCP loopback
// (goal: with deferred prepare at least 0.8 of PQexec's rate).
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "update_table.h"

#include "core/tcb.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlrt/sqli_conn.h"


#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char update_text[] = "update t set a = a + 1 where id = 1";

kit_bench::update_standin srv;

void kit_exec_immed(benchmark::State &state, int32_t deferred)
{
    if (!srv.ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    sqli_defprep_set(deferred);
    for (auto _ : state) {
        if (sqli_exec_immed(update_text) != 0 || fnsqlca()->sqlerrd[2] != 1) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    }
    sqli_defprep_set(0);
    state.SetItemsProcessed(state.iterations());
}

void BM_kit_exec_immed_deferred(benchmark::State &state) { kit_exec_immed(state, 1); }
void BM_kit_exec_immed(benchmark::State &state) { kit_exec_immed(state, 0); }

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_start()
{
    pg = kit_bench::pg_update_table("exec_immed_bench");
    return pg != nullptr;
}

void BM_pq_exec(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        PGresult *res = PQexec(pg, update_text);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK && std::string(PQcmdTuples(res)) == "1";
        PQclear(res);
        if (!ok) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_pq_exec)->UseRealTime();
#endif

BENCHMARK(BM_kit_exec_immed_deferred)->UseRealTime();
BENCHMARK(BM_kit_exec_immed)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_start();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv.start("exec_immed_bench");
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of PQexec's (goal: with deferred prepare at least 0.80):",
         {{"EXECUTE IMMEDIATE, deferred prepare / PQexec", "BM_kit_exec_immed_deferred", "BM_pq_exec"},
          {"EXECUTE IMMEDIATE, prepared first / PQexec", "BM_kit_exec_immed", "BM_pq_exec"},
          {"deferred prepare on / off", "BM_kit_exec_immed_deferred", "BM_kit_exec_immed"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    srv.stop();
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    return rc;
}
