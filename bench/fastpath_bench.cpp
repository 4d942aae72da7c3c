// Routine calls per second through the fast path: one lookup of a two-argument integer
// function, then executions of it by handle with _sqfastpath on a connection of the runtime
// to the stand-in server over TCP loopback, against libpq's PQfn calling PostgreSQL's
// built-in int4pl on a local server over TCP loopback (goal: at least 0.8 of PQfn's rate).
// Both take one round trip a call.
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "standin_run.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqltypes.h"
#include "vlmfparam.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct standin {
    kit_bench::standin_run run;
    bool ready = false;
    int32_t handle = 0;

    void start()
    {
        if (!run.start("fastpath_bench"))
            return;
        int32_t rc = kit_bench::standin_run::connect("bench");
        if (rc == 0)
            rc = _sqgetroutine("function fp_add(integer,integer)", nullptr, &handle, nullptr);
        ready = rc == 0;
        if (!ready)
            std::fprintf(stderr, "stand-in set-up: %d %s\n", rc, fnsqlca()->sqlerrm);
    }
    void stop() { run.stop(ready); }
};

standin srv;

void BM_kit_fastpath(benchmark::State &state)
{
    if (!srv.ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    int32_t a = 0, b = 2, sum = 0;
    sqlvar_struct in[2]{};
    in[0].sqltype = CINTTYPE;
    in[0].sqllen = 4;
    in[0].sqldata = reinterpret_cast<char *>(&a);
    in[1].sqltype = CINTTYPE;
    in[1].sqllen = 4;
    in[1].sqldata = reinterpret_cast<char *>(&b);
    sqlvar_struct out{};
    out.sqltype = CINTTYPE;
    out.sqllen = 4;
    out.sqldata = reinterpret_cast<char *>(&sum);
    sqlda ind{2, in, {}, 0, nullptr, nullptr};
    sqlda outd{1, &out, {}, 0, nullptr, nullptr};
    for (auto _ : state) {
        ++a;
        if (_sqfastpath(srv.handle, &ind, &outd, nullptr, nullptr) != 0 || sum != a + b) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;
int add_oid = 0;

bool pg_start()
{
    pg = kit_bench::pg_connect("fastpath_bench");
    if (pg == nullptr)
        return false;
    // The lookup, once: the function's object id.
    PGresult *res = PQexec(pg, "select 'int4pl'::regproc::oid");
    if (PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1)
        add_oid = std::atoi(PQgetvalue(res, 0, 0));
    PQclear(res);
    if (add_oid == 0) {
        std::printf("PostgreSQL peer skipped: %s\n", PQerrorMessage(pg));
        PQfinish(pg);
        pg = nullptr;
        return false;
    }
    return true;
}

void BM_pq_fn(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    int a = 0;
    const int b = 2;
    PQArgBlock args[2]{};
    args[0].len = 4;
    args[0].isint = 1;
    args[1].len = 4;
    args[1].isint = 1;
    args[1].u.integer = b;
    for (auto _ : state) {
        args[0].u.integer = ++a;
        int sum = 0, len = 0;
        PGresult *res = PQfn(pg, add_oid, &sum, &len, 1, args, 2);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK && sum == a + b;
        PQclear(res);
        if (!ok) {
            state.SkipWithError("the call failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_pq_fn)->UseRealTime();
#endif

BENCHMARK(BM_kit_fastpath)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_start();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv.start();
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of libpq's (goal: at least 0.80):",
         {{"routine call, two arguments: _sqfastpath / PQfn", "BM_kit_fastpath", "BM_pq_fn"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    srv.stop();
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    return rc;
}
