// Rows inserted with parameters, rows per second: 100,000 rows (INTEGER, DECIMAL(12,2),
// FLOAT) bound as arrays of 1,000 and executed through the unixODBC driver manager and the
// wide driver with insert cursors on the stand-in server, and the same rows one prepared
// INSERT a row; against psqlODBC through the same manager with the same program on a local
// PostgreSQL, and against the runtime's insert cursor (sqli_curs_put) on the stand-in (goals:
// the arrays at least psqlODBC's rate and at least 0.8 of the runtime's).
//
// The psqlODBC peer needs the Debian package odbc-postgresql and a running PostgreSQL named
// by the libpq environment (PGHOST, PGPORT, PGUSER, PGDATABASE), which bench/with_postgres.sh
// sets up; without them it is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "odbc_peer.h"
#include "standin_run.h"
#include "tree_paths.h"

#include "decimal.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr int rows_per_run = 100000;
constexpr int array_rows = 1000;
// One-row INSERTs cost a round trip each: fewer of them make a run.
constexpr int single_rows_per_run = 5000;

const char table_sql[] = "create table arr (k integer, amount decimal(12,2), x float)";
const char insert_sql[] = "insert into arr values (?, ?, ?)";

kit_bench::standin_run srv;
bool srv_ready = false;

// The row values: k, an amount of cents as a double with two decimals, a float.
double row_amount(int i) { return static_cast<double>((int64_t{i} * 7919) % 2000000 - 1000000) / 100.0; }
double row_x(int i) { return i * 0.5; }

using kit_bench::env_or;
using kit_bench::odbc_peer;

odbc_peer ours{"the driver"};
odbc_peer psql{"psqlODBC peer"};

// The rows of a run, made once: column-wise arrays of the whole run.
struct run_rows {
    std::vector<SQLINTEGER> k;
    std::vector<double> amount, x;
    run_rows() : k(rows_per_run), amount(rows_per_run), x(rows_per_run)
    {
        for (int i = 0; i < rows_per_run; ++i) {
            k[i] = i;
            amount[i] = row_amount(i);
            x[i] = row_x(i);
        }
    }
};
const run_rows rows;

// Binds the markers to the run's arrays from row `from` on.
void bind_from(SQLHSTMT stmt, int from)
{
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, const_cast<SQLINTEGER *>(&rows.k[from]),
                     sizeof(SQLINTEGER), nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DECIMAL, 12, 2,
                     const_cast<double *>(&rows.amount[from]), sizeof(double), nullptr);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, const_cast<double *>(&rows.x[from]),
                     sizeof(double), nullptr);
}

void insert_loop(benchmark::State &state, odbc_peer &peer, bool arrays)
{
    if (!peer.ready) {
        state.SkipWithError("no connection");
        return;
    }
    const int per_run = arrays ? rows_per_run : single_rows_per_run;
    for (auto _ : state) {
        state.PauseTiming();
        peer.run("delete from arr");
        state.ResumeTiming();
        SQLHSTMT s = peer.stmt;
        const SQLULEN size = arrays ? array_rows : 1;
        SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(size), 0);
        bool ok = SQL_SUCCEEDED(SQLPrepare(s, reinterpret_cast<SQLCHAR *>(const_cast<char *>(insert_sql)), SQL_NTS));
        for (int from = 0; ok && from < per_run; from += static_cast<int>(size)) {
            bind_from(s, from);
            ok = SQL_SUCCEEDED(SQLExecute(s));
        }
        SQLFreeStmt(s, SQL_RESET_PARAMS);
        SQLFreeStmt(s, SQL_CLOSE);
        if (!ok) {
            state.SkipWithError("the INSERT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * per_run);
}

void BM_odbc_insert_arrays(benchmark::State &state) { insert_loop(state, ours, true); }
void BM_odbc_insert_prepared_rows(benchmark::State &state) { insert_loop(state, ours, false); }
void BM_psqlodbc_insert_arrays(benchmark::State &state) { insert_loop(state, psql, true); }
void BM_psqlodbc_insert_prepared_rows(benchmark::State &state) { insert_loop(state, psql, false); }

// The runtime's insert cursor over the same rows, its buffer the driver's default fetch
// buffer size.
void BM_kit_insert_cursor(benchmark::State &state)
{
    if (!srv_ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    int32_t k = 0;
    dec_t amount{};
    double x = 0;
    sqlvar_struct in[3]{};
    auto set = [&in](int i, int type, int len, void *data) {
        in[i].sqltype = static_cast<int16_t>(type);
        in[i].sqllen = len;
        in[i].sqldata = static_cast<char *>(data);
    };
    set(0, CINTTYPE, 4, &k);
    set(1, CDECIMALTYPE, sizeof amount, &amount);
    set(2, CDOUBLETYPE, sizeof x, &x);
    sqlda inputs{};
    inputs.sqld = 3;
    inputs.sqlvar = in;
    const char *const text[] = {insert_sql, nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        kit_bench::standin_run::run_statement("delete from arr");
        state.ResumeTiming();
        vlm_cursor_t *c = sqli_curs_locate(1, "ic", 0);
        if (c == nullptr || sqli_curs_decl_stat(1, c, "ic", text, &inputs, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
            sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0) {
            state.SkipWithError("the insert cursor did not open");
            break;
        }
        bool ok = true;
        for (int i = 0; ok && i < rows_per_run; ++i) {
            k = rows.k[i];
            deccvdbl(rows.amount[i], &amount);
            x = rows.x[i];
            ok = sqli_curs_put(1, c, nullptr, nullptr) == 0;
        }
        ok = ok && sqli_curs_close(1, c) == 0;
        if (!ok) {
            state.SkipWithError("PUT failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_per_run);
}

BENCHMARK(BM_odbc_insert_arrays)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kit_insert_cursor)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psqlodbc_insert_arrays)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_odbc_insert_prepared_rows)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_psqlodbc_insert_prepared_rows)->UseRealTime()->Unit(benchmark::kMillisecond);


} // namespace

int main(int argc, char **argv)
{
    if (srv.start("odbc_array_insert_bench")) {
        srv_ready = kit_bench::standin_run::connect("bench") == 0 &&
                    kit_bench::standin_run::run_statement(table_sql) == 0;
    }
    // The manager finds no data source: the drivers are named by their paths.
    const std::string scratch = srv.dir.empty() ? std::string("/tmp") : srv.dir;
    kit_bench::private_odbcinst(scratch);
    if (srv_ready)
        ours.connect(kit_bench::kit_driver_text("OPTIMIZEAUTOCOMMIT=1;ENABLEINSERTCURSORS=1;CLIENT_LOCALE=en_US.utf8;DB_LOCALE=en_US.utf8"));
    if (kit_bench::connect_psqlodbc(psql, "")) {
        (void)psql.run("drop table if exists arr");
        psql.ready = psql.run(table_sql);
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the peer's (goals: at least 1.00 of psqlODBC's, 0.80 of the runtime's):",
         {{"arrays with insert cursors (driver) / arrays (psqlODBC)", "BM_odbc_insert_arrays",
           "BM_psqlodbc_insert_arrays"},
          {"arrays with insert cursors (driver) / insert cursor (runtime)", "BM_odbc_insert_arrays",
           "BM_kit_insert_cursor"},
          {"prepared rows (driver) / prepared rows (psqlODBC)", "BM_odbc_insert_prepared_rows",
           "BM_psqlodbc_insert_prepared_rows"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    ours.close();
    psql.close();
    srv.stop(srv_ready);
    return rc;
}
