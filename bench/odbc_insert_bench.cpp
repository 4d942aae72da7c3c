// One-row INSERTs, round trips per second: SQLExecDirect through the unixODBC driver manager
// and the wide driver (OPTIMIZEAUTOCOMMIT on: one request a statement) on the stand-in
// server, against the runtime's EXECUTE IMMEDIATE of the same text on the same server, and
// against psqlODBC through the same manager on a local PostgreSQL (goals: at least 0.9 of
// the runtime's rate and at least psqlODBC's).
//
// The psqlODBC peer needs the Debian package odbc-postgresql and a running PostgreSQL named
// by the libpq environment (PGHOST, PGPORT, PGUSER, PGDATABASE), which bench/with_postgres.sh
// sets up; without them it is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "odbc_peer.h"
#include "standin_run.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

const char insert_text[] = "insert into ins values (1, 'one row')";
const char table_sql[] = "create table ins (a integer, b char(20))";

kit_bench::standin_run srv;
bool srv_ready = false;

// An environment and a connection of the manager, with a statement.
using kit_bench::env_or;
using kit_bench::odbc_peer;

odbc_peer ours{"the driver"};
odbc_peer psql{"psqlODBC peer"};

void insert_loop(benchmark::State &state, odbc_peer &peer)
{
    if (!peer.ready) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        if (!peer.run(insert_text)) {
            state.SkipWithError("the INSERT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_odbc_exec_direct(benchmark::State &state) { insert_loop(state, ours); }
void BM_psqlodbc_exec_direct(benchmark::State &state) { insert_loop(state, psql); }

void BM_kit_exec_immed(benchmark::State &state)
{
    if (!srv_ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    for (auto _ : state) {
        if (sqli_exec_immed(insert_text) != 0) {
            state.SkipWithError("the INSERT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_odbc_exec_direct)->UseRealTime();
BENCHMARK(BM_kit_exec_immed)->UseRealTime();
BENCHMARK(BM_psqlodbc_exec_direct)->UseRealTime();


} // namespace

int main(int argc, char **argv)
{
    if (srv.start("odbc_insert_bench")) {
        srv_ready = kit_bench::standin_run::connect("bench") == 0 &&
                    kit_bench::standin_run::run_statement(table_sql) == 0;
    }
    // The manager finds no data source: the drivers are named by their paths.
    const std::string scratch = srv.dir.empty() ? std::string("/tmp") : srv.dir;
    kit_bench::private_odbcinst(scratch);
    if (srv_ready)
        ours.connect(kit_bench::kit_driver_text("OPTIMIZEAUTOCOMMIT=1;CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8"));
    if (kit_bench::connect_psqlodbc(psql, "")) {
        (void)psql.run("drop table if exists ins");
        psql.ready = psql.run(table_sql);
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the peer's (goals: at least 0.90 of the runtime's, 1.00 of psqlODBC's):",
         {{"SQLExecDirect (driver) / EXECUTE IMMEDIATE (runtime)", "BM_odbc_exec_direct", "BM_kit_exec_immed"},
          {"SQLExecDirect (driver) / SQLExecDirect (psqlODBC)", "BM_odbc_exec_direct", "BM_psqlodbc_exec_direct"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    ours.close();
    psql.close();
    srv.stop(srv_ready);
    return rc;
}
