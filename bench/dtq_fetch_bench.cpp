// A fetch of 100,000 rows (INTEGER, CHAR(20), DECIMAL(10,2), VARCHAR(40)) from the stand-in
// server over TCP loopback: through the routine interface (tq_exec, tq_get_result, then
// tq_next_row and tq_value of each column until the end) in binary and in text mode, against
// the same query through the runtime's own calls (PREPARE, DECLARE, OPEN, FETCH into an
// sqlda of int, char[21], dec_t and char[41] until 100, CLOSE, FREE), and against libpq from
// a local PostgreSQL with the same table (PQsendQuery in single-row mode, its text values
// read).  Each iteration is one whole query; the rates are rows per second.  Before
// anything is timed one pass of each side must deliver every row with the same sum of the
// INTEGER column, else the program exits with status 1.  Binary mode is also timed with the
// connection kept current between rows (0x8000), which leaves out the runtime's switch of
// the current connection before and after each row.
// Goal: the routine interface in binary mode at least 0.7 of the runtime's rate.
//
// The peer needs a running PostgreSQL named by the libpq environment; bench/with_postgres.sh
// sets one up and stops it.  Built without libpq, or run without a server, the peer is
// skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dtq_linked.h"
#include "standin_run.h"

#include "decimal.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqliapi.h"
#include "sqltypes.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int64_t row_count = 100000;
const char table_sql[] = "create table fetchrows (i integer, c char(20), d decimal(10,2), v varchar(40))";
const char select_sql[] = "select i, c, d, v from fetchrows";
const char sqlite_fill_sql[] =
    "with recursive s(i) as (select 1 union all select i + 1 from s where i < 100000) "
    "insert into fetchrows select i, 'c-' || (i % 1000), printf('%.2f', (i % 100000) / 100.0), "
    "'varchar value ' || i from s";
#ifdef KIT_BENCH_HAVE_LIBPQ
const char pg_fill_sql[] = "insert into fetchrows select i, 'c-' || (i % 1000), (i % 100000) / 100.0, "
                           "'varchar value ' || i from generate_series(1, 100000) i";
#endif

// What one pass delivers: the rows and the sum of the INTEGER column.
struct pass_sum {
    int64_t rows = 0;
    int64_t total = 0;
};

kit_bench::standin_run srv;
bool ready = false;
tq_connection *conn = nullptr;

bool fill_standin_file()
{
    const std::string path = srv.dir + "/data/bench.db";
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    for (const char *sql : {table_sql, sqlite_fill_sql}) {
        if (!ok)
            break;
        char *err = nullptr;
        ok = sqlite3_exec(db, sql, nullptr, nullptr, &err) == SQLITE_OK;
        if (!ok)
            std::fprintf(stderr, "SQLite fill: %s\n", err != nullptr ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
    }
    sqlite3_close(db);
    return ok;
}

// One query through the routine interface; false when a step fails.
bool tq_pass(int32_t flags, pass_sum &sum)
{
    if (tq_exec(conn, select_sql, flags) != 0 || tq_get_result(conn) != TQ_RESULT_ROWS)
        return false;
    const bool binary = (flags & TQ_CTL_BINARY) != 0;
    long err = 0;
    while (tq_row *row = tq_next_row(conn, &err)) {
        void *v = nullptr;
        long len = 0;
        if (tq_value(row, 0, &v, &len) != 0)
            return false;
        sum.total += binary ? *static_cast<int32_t *>(v) : std::atol(static_cast<const char *>(v));
        for (long n = 1; n < 4; ++n)
            if (tq_value(row, n, &v, &len) != 0)
                return false;
        ++sum.rows;
    }
    return err == 0 && tq_get_result(conn) == TQ_RESULT_DML && tq_get_result(conn) == TQ_RESULT_END;
}

// The host variables of the runtime's own fetch.
struct rt_row {
    int32_t i = 0;
    char c[21] = {};
    dec_t d{};
    char v[41] = {};
    int16_t ind[4] = {};
    sqlvar_struct items[4] = {};
    sqlda out{};

    rt_row()
    {
        auto set = [this](int k, int type, int32_t len, void *data) {
            kit_bench::dtq_host_var(items[k], type, len, data, &ind[k]);
        };
        set(0, CINTTYPE, sizeof i, &i);
        set(1, CCHARTYPE, sizeof c, c);
        set(2, CDECIMALTYPE, sizeof d, &d);
        set(3, CCHARTYPE, sizeof v, v);
        out.sqld = 4;
        out.sqlvar = items;
    }
};

// One query through the runtime's calls on the same connection; false when a step fails.
bool rt_pass(pass_sum &sum)
{
    if (tq_make_current_conn(conn) != 0)
        return false;
    vlm_cursor_t *stmt = sqli_prep(1, "rtstmt", select_sql, nullptr, nullptr, -1, 0, 0);
    bool ok = stmt != nullptr &&
              sqli_curs_decl_dynm(1, sqli_curs_locate(1, "rtcurs", 0), "rtcurs", sqli_curs_locate(1, "rtstmt", 1), 0, 0) ==
                  0 &&
              sqli_curs_open(1, sqli_curs_locate(1, "rtcurs", 256), nullptr, nullptr, nullptr, 0, 0) == 0;
    rt_row r;
    _FetchSpec next{0, 1, 0};
    vlm_cursor_t *curs = sqli_curs_locate(1, "rtcurs", 256);
    while (ok) {
        const int32_t rc = sqli_curs_fetch(1, curs, nullptr, &r.out, nullptr, &next);
        if (rc == 100)
            break;
        if (rc != 0) {
            ok = false;
            break;
        }
        sum.total += r.i;
        ++sum.rows;
    }
    sqli_curs_close(1, curs);
    sqli_mt_free("rtcurs");
    sqli_mt_free("rtstmt");
    tq_make_connection_dormant(conn);
    return ok;
}

void run_tq(benchmark::State &state, int32_t flags)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    int64_t rows = 0;
    for (auto _ : state) {
        pass_sum sum;
        if (!tq_pass(flags, sum)) {
            state.SkipWithError("a query failed");
            break;
        }
        rows += sum.rows;
    }
    state.SetItemsProcessed(rows);
}

void BM_tq_fetch_binary(benchmark::State &state) { run_tq(state, TQ_CTL_BINARY); }
// The same with the connection kept current between rows (0x8000): what the bracket of
// each row (the runtime's SET CONNECTION and SET CONNECTION DORMANT) costs.
void BM_tq_fetch_binary_kept(benchmark::State &state) { run_tq(state, TQ_CTL_BINARY | TQ_CTL_KEEP_CURRENT); }
void BM_tq_fetch_text(benchmark::State &state) { run_tq(state, 0); }

void BM_runtime_fetch(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    int64_t rows = 0;
    for (auto _ : state) {
        pass_sum sum;
        if (!rt_pass(sum)) {
            state.SkipWithError("a query failed");
            break;
        }
        rows += sum.rows;
    }
    state.SetItemsProcessed(rows);
}

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_pass(pass_sum &sum)
{
    if (PQsendQuery(pg, select_sql) != 1 || PQsetSingleRowMode(pg) != 1)
        return false;
    bool ok = true;
    while (PGresult *res = PQgetResult(pg)) {
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_SINGLE_TUPLE) {
            sum.total += std::atol(PQgetvalue(res, 0, 0));
            for (int k = 1; k < 4; ++k)
                benchmark::DoNotOptimize(PQgetvalue(res, 0, k));
            ++sum.rows;
        } else if (st != PGRES_TUPLES_OK) {
            ok = false;
        }
        PQclear(res);
    }
    return ok;
}

void BM_libpq_fetch(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    int64_t rows = 0;
    for (auto _ : state) {
        pass_sum sum;
        if (!pg_pass(sum)) {
            state.SkipWithError("a query failed");
            break;
        }
        rows += sum.rows;
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_libpq_fetch)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_tq_fetch_binary)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tq_fetch_binary_kept)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tq_fetch_text)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_runtime_fetch)->UseRealTime()->Unit(benchmark::kMillisecond);

// One pass of every side: all rows, the same sum.
bool sides_agree()
{
    pass_sum binary, text, runtime;
    if (!tq_pass(TQ_CTL_BINARY, binary) || !tq_pass(0, text) || !rt_pass(runtime)) {
        std::fprintf(stderr, "a first pass failed\n");
        return false;
    }
    const int64_t want = row_count * (row_count + 1) / 2;
    bool ok = binary.rows == row_count && binary.total == want && text.rows == row_count && text.total == want &&
              runtime.rows == row_count && runtime.total == want;
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr) {
        pass_sum peer;
        ok = ok && pg_pass(peer) && peer.rows == row_count && peer.total == want;
    }
#endif
    if (!ok)
        std::fprintf(stderr, "the sides disagree: %lld/%lld %lld/%lld %lld/%lld\n", static_cast<long long>(binary.rows),
                     static_cast<long long>(binary.total), static_cast<long long>(text.rows),
                     static_cast<long long>(text.total), static_cast<long long>(runtime.rows),
                     static_cast<long long>(runtime.total));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    ready = srv.start("dtq_fetch_bench") && fill_standin_file();
    kit_bench::dtq_bind_linked_runtime();
    if (ready && tq_init_library(0) < 0)
        ready = false;
    if (ready) {
        ready = kit_bench::dtq_bench_login(&conn);
        if (!ready)
            std::fprintf(stderr, "the routine interface does not log in\n");
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg = kit_bench::pg_connect_with("dtq_fetch_bench", {"drop table if exists fetchrows", table_sql, pg_fill_sql,
                                                        "vacuum freeze analyze fetchrows"});
#endif
    if (ready && !sides_agree()) {
        tq_close(conn);
        tq_cleanup();
        srv.stop();
        return 1;
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Fetch rate of the routine interface as a share of the peers' (goal: binary at least 0.7 of the runtime's):",
         {{"tq_ binary / the runtime's calls", "BM_tq_fetch_binary", "BM_runtime_fetch"},
          {"tq_ binary, kept current / the runtime's", "BM_tq_fetch_binary_kept", "BM_runtime_fetch"},
          {"tq_ text / the runtime's calls", "BM_tq_fetch_text", "BM_runtime_fetch"},
          {"tq_ binary / libpq", "BM_tq_fetch_binary", "BM_libpq_fetch"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    tq_close(conn);
    tq_cleanup();
    srv.stop();
    return rc;
}
