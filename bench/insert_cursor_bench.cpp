// One million rows of the fetch benchmark's shape (INTEGER, CHAR(20), DECIMAL(10,2)) added
// through an insert cursor, rows per second: sqli_curs_put on a connection of the runtime to
// the stand-in server over TCP loopback, against libpq's COPY ... FROM STDIN of the same
// rows into a local PostgreSQL over TCP loopback (goal: at least half of COPY's rate).  The
// same rows inserted into SQLite in-process through one prepared INSERT in one transaction,
// what the stand-in does with them on a database set up as it sets up its own, are its
// ceiling.  Each side adds its rows in one transaction.  The insert cursor's row buffer is
// the largest a program can ask for (FET_BUF_SIZE=32767), about a thousand rows a batch,
// where COPY streams 64 KiB pieces.
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "standin_run.h"

#include "core/tcb.h"
#include "decimal.h"
#include "sqlcursor.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_stmt.h"
#include "sqltypes.h"

#include <sqlite3.h>

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int rows_per_run = 1000000;

const char create_text[] = "create table scan (k integer, name char(20), amount decimal(10,2))";

// The values of row i.
void row_text(int i, char *name, size_t n) { std::snprintf(name, n, "name %d", i); }
int32_t row_cents(int i) { return (i % 100000) * 125; }

struct standin {
    kit_bench::standin_run run;
    bool ready = false;

    void start()
    {
        if (!run.start("insert_cursor_bench"))
            return;
        ::setenv("FET_BUF_SIZE", "32767", 1);
        int32_t rc = kit_bench::standin_run::connect("bench");
        if (rc == 0)
            rc = kit_bench::standin_run::run_statement(create_text);
        ready = rc == 0;
        if (!ready)
            std::fprintf(stderr, "stand-in set-up: %d %s\n", rc, fnsqlca()->sqlerrm);
    }
    void stop() { run.stop(ready); }
};

standin srv;

void BM_kit_put(benchmark::State &state)
{
    if (!srv.ready) {
        state.SkipWithError("no connection to the stand-in server");
        return;
    }
    int32_t k = 0;
    char name[21] = {};
    dec_t amount{};
    sqlvar_struct in[3]{};
    in[0].sqltype = CINTTYPE;
    in[0].sqllen = 4;
    in[0].sqldata = reinterpret_cast<char *>(&k);
    in[1].sqltype = CCHARTYPE;
    in[1].sqllen = sizeof name;
    in[1].sqldata = name;
    in[2].sqltype = CDECIMALTYPE;
    in[2].sqllen = sizeof amount;
    in[2].sqldata = reinterpret_cast<char *>(&amount);
    sqlda inputs{};
    inputs.sqld = 3;
    inputs.sqlvar = in;
    const char *const text[] = {"insert into scan values (?, ?, ?)", nullptr};
    for (auto _ : state) {
        state.PauseTiming();
        kit_bench::standin_run::run_statement("delete from scan");
        state.ResumeTiming();
        // One transaction for the rows, as COPY and the SQLite ceiling have.
        if (kit_bench::standin_run::run_statement("begin work") != 0) {
            state.SkipWithError("BEGIN WORK failed");
            break;
        }
        vlm_cursor_t *c = sqli_curs_locate(1, "ic", 0);
        if (c == nullptr || sqli_curs_decl_stat(1, c, "ic", text, &inputs, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0 ||
            sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0) {
            state.SkipWithError("the insert cursor did not open");
            break;
        }
        bool ok = true;
        for (int i = 1; ok && i <= rows_per_run; ++i) {
            k = i;
            row_text(i, name, sizeof name);
            deccvlong(row_cents(i), &amount);
            amount.dec_exp = static_cast<int16_t>(amount.dec_exp - 1);   // hundredths
            ok = sqli_curs_put(1, c, nullptr, nullptr) == 0;
        }
        ok = ok && sqli_curs_close(1, c) == 0 && kit_bench::standin_run::run_statement("commit work") == 0;
        if (!ok) {
            state.SkipWithError((std::string("PUT failed: ") + std::to_string(*fnsqlcode())).c_str());
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_per_run);
}

// SQLite in-process: the stand-in's own insert rate for these rows, on a database set up as
// the stand-in sets up its own (a connection of one thread, the log ahead of the file, a
// commit that survives the process but is not synced), without the wire between.
void BM_sqlite_insert(benchmark::State &state)
{
    const std::string path = std::string("/tmp/insert_cursor_bench_") + std::to_string(::getpid()) + ".db";
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        state.SkipWithError("no SQLite database");
        sqlite3_close(db);
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db, create_text, nullptr, nullptr, nullptr);
    sqlite3_stmt *ins = nullptr;
    sqlite3_prepare_v2(db, "insert into scan values (?1, ?2, ?3)", -1, &ins, nullptr);
    char name[21];
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "delete from scan", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        for (int i = 1; i <= rows_per_run; ++i) {
            row_text(i, name, sizeof name);
            sqlite3_bind_int(ins, 1, i);
            sqlite3_bind_text(ins, 2, name, -1, SQLITE_STATIC);
            sqlite3_bind_double(ins, 3, row_cents(i) / 100.0);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
    std::remove(path.c_str());
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
    state.SetItemsProcessed(state.iterations() * rows_per_run);
}

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_exec(const char *text) { return kit_bench::pg_command(pg, text); }

bool pg_start()
{
    pg = kit_bench::pg_connect_with("insert_cursor_bench", {"drop table if exists scan", create_text});
    return pg != nullptr;
}

void BM_pq_copy(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    std::string chunk;
    char line[96], name[21];
    for (auto _ : state) {
        state.PauseTiming();
        pg_exec("truncate scan");
        state.ResumeTiming();
        PGresult *res = PQexec(pg, "copy scan from stdin");
        bool ok = PQresultStatus(res) == PGRES_COPY_IN;
        PQclear(res);
        chunk.clear();
        for (int i = 1; ok && i <= rows_per_run; ++i) {
            row_text(i, name, sizeof name);
            const int32_t cents = row_cents(i);
            const int n = std::snprintf(line, sizeof line, "%d\t%s\t%d.%02d\n", i, name, cents / 100, cents % 100);
            chunk.append(line, static_cast<size_t>(n));
            if (chunk.size() >= 65536 || i == rows_per_run) {
                ok = PQputCopyData(pg, chunk.data(), static_cast<int>(chunk.size())) == 1;
                chunk.clear();
            }
        }
        ok = ok && PQputCopyEnd(pg, nullptr) == 1;
        while ((res = PQgetResult(pg)) != nullptr) {
            ok = ok && PQresultStatus(res) == PGRES_COMMAND_OK;
            PQclear(res);
        }
        if (!ok) {
            state.SkipWithError("COPY failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows_per_run);
}

BENCHMARK(BM_pq_copy)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_kit_put)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_insert)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // As the stand-in runs SQLite: without the count of its memory.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_start();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv.start();
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate as a share of the peer's (goal: PUT at least 0.50 of COPY's; SQLite in-process is "
         "the stand-in's ceiling):",
         {{"1M rows: insert cursor PUT / libpq COPY FROM STDIN", "BM_kit_put", "BM_pq_copy"},
          {"1M rows: insert cursor PUT / SQLite prepared INSERT (ceiling)", "BM_kit_put", "BM_sqlite_insert"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    srv.stop();
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    return rc;
}
