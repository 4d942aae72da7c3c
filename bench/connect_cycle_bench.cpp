// CONNECT and DISCONNECT cycles per second: a named connection of the runtime to the
// stand-in server over TCP loopback, opened with a user and closed in orderly mode (SQ_EXIT,
// the association released), against libpq's PQconnectdb and PQfinish on a local
// PostgreSQL with trust logins over TCP loopback (goal: at least libpq's rate).
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "standin_run.h"

#include "core/tcb.h"
#include "sqliapi.h"
#include "sqlrt/sqli_conn.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The stand-in server for the run, and the target of its database.
kit_bench::standin_run srv;
std::string srv_target;
bool srv_ready = false;

void BM_kit_connect_disconnect(benchmark::State &state)
{
    if (!srv_ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    void *u = vlm_alloc_conn_user(kit_bench::standin_user, kit_bench::standin_password);
    for (auto _ : state) {
        if (sqli_connect_open(1, SQLI_CONNECT_NAMED, srv_target.c_str(), "cycle", u, 0) != 0 ||
            sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0) != 0) {
            state.SkipWithError("a connect or disconnect failed");
            break;
        }
    }
    vlm_free_conn_user(&u);
    state.SetItemsProcessed(state.iterations());
}

#ifdef KIT_BENCH_HAVE_LIBPQ
bool pg_ready = false;

bool pg_check()
{
    PGconn *c = kit_bench::pg_connect("connect_cycle_bench");
    PQfinish(c);
    return c != nullptr;
}

void BM_pq_connect_finish(benchmark::State &state)
{
    if (!pg_ready) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        PGconn *c = PQconnectdb("");
        const bool ok = PQstatus(c) == CONNECTION_OK;
        PQfinish(c);
        if (!ok) {
            state.SkipWithError("a connect failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_pq_connect_finish)->UseRealTime();
#endif

BENCHMARK(BM_kit_connect_disconnect)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_ready = pg_check();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv_ready = srv.start("connect_cycle_bench");
    if (srv_ready)
        srv_target = kit_bench::standin_run::bench_target();
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Connections per second as a share of libpq's (goal: at least 1.00):",
         {{"CONNECT and DISCONNECT: runtime / PQconnectdb and PQfinish", "BM_kit_connect_disconnect",
           "BM_pq_connect_finish"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    srv.stop();
    return rc;
}
