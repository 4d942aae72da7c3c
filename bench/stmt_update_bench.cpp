// A one-row UPDATE with two inputs, statements per second: sqli_stmt on a connection of the
// runtime to the stand-in server over TCP loopback, against libpq's PQexecParams on a local
// PostgreSQL over TCP loopback (goal: at least 0.8 of libpq's rate).  Both send the
// statement's text each time and take one round trip for it.  Each side's empty round trip
// is measured too, as the ceiling of its statements.
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "update_table.h"

#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"


#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char update_text[] = "update t set a = ?, b = ? where id = 1";

// The stand-in server with a database "bench" holding the row, and the connection to it.
kit_bench::update_standin srv;

void BM_kit_update(benchmark::State &state)
{
    if (!srv.ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    int32_t a = 0;
    char b[21] = "value";
    sqlvar_struct in[2]{};
    in[0].sqltype = CINTTYPE;
    in[0].sqllen = 4;
    in[0].sqldata = reinterpret_cast<char *>(&a);
    in[1].sqltype = CCHARTYPE;
    in[1].sqllen = sizeof b;
    in[1].sqldata = b;
    const char *const pieces[] = {update_text, nullptr};
    _vlm_statement r{0, 0};
    for (auto _ : state) {
        ++a;
        if (sqli_stmt(1, &r, pieces, 2, in, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0) != 0 ||
            fnsqlca()->sqlerrd[2] != 1) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_kit_empty_roundtrip(benchmark::State &state)
{
    if (!srv.ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    kit_bench::empty_roundtrips(state);
    state.SetItemsProcessed(state.iterations());
}

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_start()
{
    pg = kit_bench::pg_update_table("stmt_update_bench");
    return pg != nullptr;
}

void BM_pq_update(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    int a = 0;
    char abuf[16];
    const char *values[2] = {abuf, "value"};
    for (auto _ : state) {
        std::snprintf(abuf, sizeof abuf, "%d", ++a);
        PGresult *res = PQexecParams(pg, "update t set a = $1, b = $2 where id = 1", 2, nullptr, values,
                                     nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK && std::string(PQcmdTuples(res)) == "1";
        PQclear(res);
        if (!ok) {
            state.SkipWithError("the UPDATE failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_pq_empty_roundtrip(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        PGresult *res = PQexec(pg, "");
        const bool ok = PQresultStatus(res) == PGRES_EMPTY_QUERY;
        PQclear(res);
        if (!ok) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_pq_update)->UseRealTime();
BENCHMARK(BM_pq_empty_roundtrip)->UseRealTime();
#endif

BENCHMARK(BM_kit_update)->UseRealTime();
BENCHMARK(BM_kit_empty_roundtrip)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_start();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv.start("stmt_update_bench");
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of libpq's (goal: UPDATE at least 0.80; the empty round trips are each "
         "side's ceiling):",
         {{"UPDATE, two inputs: sqli_stmt / PQexecParams", "BM_kit_update", "BM_pq_update"},
          {"empty round trip: stand-in / PostgreSQL", "BM_kit_empty_roundtrip", "BM_pq_empty_roundtrip"},
          {"kit UPDATE / kit empty round trip", "BM_kit_update", "BM_kit_empty_roundtrip"},
          {"libpq UPDATE / libpq empty round trip", "BM_pq_update", "BM_pq_empty_roundtrip"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    srv.stop();
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    return rc;
}
