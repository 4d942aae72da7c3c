// One million rows of the fetch benchmark's shape (INTEGER, VARCHAR(30), DECIMAL(12,2), DATE
// and an INTEGER that is NULL every 7th row, with the fetch benchmark's values) added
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
#include <vector>

namespace {

constexpr int rows_per_run = 1000000;

const char create_text[] =
    "create table scan (k integer, name varchar(30), amount decimal(12,2), d date, n integer)";

// The values of row i, as the fetch benchmark fills its table: a name of 6 to 29
// characters, cents from -1,000,000 to 999,999, a day within 10,000 days of 2000-01-01, n
// NULL every 7th row.
void row_text(int i, char *name, size_t n)
{
    std::snprintf(name, n, "row-%d-%.*s", i, i % 18, "abcdefghijklmnopq");
}
int32_t row_cents(int i) { return static_cast<int32_t>((int64_t{i} * 7919) % 2000000 - 1000000); }
constexpr int32_t day_2000_01_01 = 36525;   // days since 1899-12-31
int32_t row_day(int i) { return day_2000_01_01 + i % 10000; }
bool row_n_null(int i) { return i % 7 == 0; }
int32_t row_n(int i) { return i * 3; }

// "YYYY-MM-DD" of the 10,000 days the rows take, made once before anything is timed.
const std::vector<std::string> &day_texts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> out;
        out.reserve(10000);
        for (int k = 0; k < 10000; ++k) {
            // The civil date of day 2000-01-01 + k.
            int64_t z = 10957 + k + 719468;   // days since 1970-01-01, shifted to 0000-03-01
            const int64_t era = z / 146097;
            const int64_t doe = z - era * 146097;
            const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
            const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
            const int64_t mp = (5 * doy + 2) / 153;
            const int64_t d = doy - (153 * mp + 2) / 5 + 1;
            const int64_t m = mp < 10 ? mp + 3 : mp - 9;
            const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
            char t[40];
            std::snprintf(t, sizeof t, "%04d-%02d-%02d", static_cast<int>(y), static_cast<int>(m),
                          static_cast<int>(d));
            out.emplace_back(t);
        }
        return out;
    }();
    return texts;
}

// The amount's text, "-1234.56".
int amount_text(int32_t cents, char *out, size_t n)
{
    const int32_t a = cents < 0 ? -cents : cents;
    return std::snprintf(out, n, "%s%d.%02d", cents < 0 ? "-" : "", a / 100, a % 100);
}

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
    char name[31] = {};
    dec_t amount{};
    int32_t day = 0;
    int32_t n = 0;
    int16_t n_ind = 0;
    sqlvar_struct in[5]{};
    auto set = [&in](int i, int type, int len, void *data) {
        in[i].sqltype = static_cast<int16_t>(type);
        in[i].sqllen = len;
        in[i].sqldata = static_cast<char *>(data);
    };
    set(0, CINTTYPE, 4, &k);
    set(1, CCHARTYPE, sizeof name, name);
    set(2, CDECIMALTYPE, sizeof amount, &amount);
    set(3, CDATETYPE, 4, &day);
    set(4, CINTTYPE, 4, &n);
    in[4].sqlind = &n_ind;
    sqlda inputs{};
    inputs.sqld = 5;
    inputs.sqlvar = in;
    const char *const text[] = {"insert into scan values (?, ?, ?, ?, ?)", nullptr};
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
            day = row_day(i);
            n = row_n(i);
            n_ind = row_n_null(i) ? -1 : 0;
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
    sqlite3_prepare_v2(db, "insert into scan values (?1, ?2, ?3, ?4, ?5)", -1, &ins, nullptr);
    char name[31], amount[24];
    const std::vector<std::string> &days = day_texts();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_exec(db, "delete from scan", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        for (int i = 1; i <= rows_per_run; ++i) {
            // Bound as the stand-in binds them: numbers as numbers, DECIMAL and DATE as text.
            row_text(i, name, sizeof name);
            const int an = amount_text(row_cents(i), amount, sizeof amount);
            const std::string &d = days[static_cast<size_t>(row_day(i) - day_2000_01_01)];
            sqlite3_bind_int(ins, 1, i);
            sqlite3_bind_text(ins, 2, name, -1, SQLITE_STATIC);
            sqlite3_bind_text(ins, 3, amount, an, SQLITE_STATIC);
            sqlite3_bind_text(ins, 4, d.data(), static_cast<int>(d.size()), SQLITE_STATIC);
            if (row_n_null(i))
                sqlite3_bind_null(ins, 5);
            else
                sqlite3_bind_int(ins, 5, row_n(i));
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
    char line[128], name[31], amount[24];
    const std::vector<std::string> &days = day_texts();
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
            amount_text(row_cents(i), amount, sizeof amount);
            const std::string &d = days[static_cast<size_t>(row_day(i) - day_2000_01_01)];
            const int n = row_n_null(i) ? std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t\\N\n", i, name,
                                                        amount, d.c_str())
                                        : std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s\t%d\n", i, name,
                                                        amount, d.c_str(), row_n(i));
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
