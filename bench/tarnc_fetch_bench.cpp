// The FETCH loop the preprocessor writes (tarnc_fetch_loop.ec, through the build's tarnc)
// against the same loop written by hand over the runtime calls: one million rows (INTEGER,
// INTEGER, and an INTEGER that is NULL every 7th row) from the stand-in server over TCP
// loopback into host variables, one indicator among them.  The generated loop locates its
// cursor by name and sets its bindings at every FETCH, as the generated code does; the hand
// loop keeps the cursor and its bindings.  Before anything is timed one pass of each runs:
// their checksums (row count and a hash of every value in order) must agree, else nothing is
// timed and the program exits with status 1.  Goal: the generated loop within 1.05 times
// the hand-written loop's time.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "standin_run.h"

#include "sqlca.h"
#include "sqlcursor.h"
#include "sqliapi.h"
#include "tarnc_fetch_loop.h"

#include <sqlite3.h>

#include <cstdio>
#include <string>

namespace {

kit_bench::standin_run srv;

const char fill_sql[] =
    "create table scan (k integer, v integer, n integer);"
    "with recursive s(i) as (select 1 union all select i + 1 from s where i < 1000000) "
    "insert into scan select i, (i * 7919) % 100003, case when i % 7 = 0 then null else i * 3 end "
    "from s";

bool fill(const std::string &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                              nullptr) == SQLITE_OK;
    char *err = nullptr;
    ok = ok && sqlite3_exec(db, fill_sql, nullptr, nullptr, &err) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "SQLite fill: %s\n", err != nullptr ? err : sqlite3_errmsg(db));
    sqlite3_free(err);
    sqlite3_close(db);
    return ok;
}

// The hand-written loop: the cursor located once, the bindings set once.
struct hand_loop {
    int k = 0, v = 0, n = 0;
    short ni = 0;
    vlm_sqlvar_t vars[3]{};
    vlm_sqlda_t out{};
    _FetchSpec next_row{0, 1, 0};
    vlm_cursor_t *cursor = nullptr;

    bool declare()
    {
        static const char *const pieces[] = {"select k, v, n from scan", nullptr};
        vars[0].sqltype = 102;
        vars[0].sqllen = sizeof k;
        vars[0].sqldata = reinterpret_cast<char *>(&k);
        vars[1].sqltype = 102;
        vars[1].sqllen = sizeof v;
        vars[1].sqldata = reinterpret_cast<char *>(&v);
        vars[2].sqltype = 102;
        vars[2].sqllen = sizeof n;
        vars[2].sqldata = reinterpret_cast<char *>(&n);
        vars[2].sqlitype = 101;
        vars[2].sqlilen = sizeof ni;
        vars[2].sqlidata = reinterpret_cast<char *>(&ni);
        out.sqld = 3;
        out.sqlvar = vars;
        out.desc_occ = 3;
        cursor = sqli_curs_locate(1, "hand_scan", 512);
        return cursor != nullptr &&
               sqli_curs_decl_stat(1, cursor, "hand_scan", pieces, nullptr, nullptr, 0, nullptr,
                                   nullptr, 0, 0, 0) == 0;
    }

    long scan(unsigned long *sum)
    {
        if (sqli_curs_open(1, cursor, nullptr, nullptr, nullptr, 0, 0) != 0)
            return -1;
        long rows = 0;
        int32_t rc;
        while ((rc = sqli_curs_fetch(1, cursor, nullptr, &out, nullptr, &next_row)) == 0) {
            *sum = tfl_mix(*sum, k, v, ni < 0 ? -1 : n);
            ++rows;
        }
        const bool closed = sqli_curs_close(1, cursor) == 0;
        return rc == 100 && closed ? rows : -1;
    }
};

hand_loop hand;

void BM_generated_fetch(benchmark::State &state)
{
    for (auto _ : state) {
        unsigned long sum = 0;
        if (tfl_scan(&sum) != 1000000) {
            state.SkipWithError("the generated loop failed");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

void BM_hand_fetch(benchmark::State &state)
{
    for (auto _ : state) {
        unsigned long sum = 0;
        if (hand.scan(&sum) != 1000000) {
            state.SkipWithError("the hand-written loop failed");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}

BENCHMARK(BM_generated_fetch)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_hand_fetch)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

bool start()
{
    if (!srv.start("tarnc_fetch_bench") || !fill(srv.dir + "/data/bench.db"))
        return false;
    if (kit_bench::standin_run::connect("plain") != 0)
        return false;
    if (tfl_declare() != 0 || !hand.declare()) {
        std::fprintf(stderr, "DECLARE: %d %s\n", static_cast<int>(*fnsqlcode()), fnsqlca()->sqlerrm);
        return false;
    }
    // Both loops must read the same rows before either is timed.
    unsigned long generated = 0, by_hand = 0;
    const long g = tfl_scan(&generated);
    const long h = hand.scan(&by_hand);
    std::printf("checksums: generated %ld rows %lx, by hand %ld rows %lx\n", g, generated, h, by_hand);
    return g == 1000000 && h == g && generated == by_hand;
}

} // namespace

int main(int argc, char **argv)
{
    int rc = 1;
    if (start())
        rc = kit_bench::run_with_ratios(
            argc, argv,
            {"Time of the generated loop in units of the hand-written one (goal: at most 1.05):",
             {{"FETCH of 1,000,000 rows (the same loop written by hand over the runtime calls)",
               "BM_generated_fetch", "BM_hand_fetch"}},
             kit_bench::ratio_form::ours_over_peer,
             kit_bench::clock_kind::wall});
    else
        std::printf("the stand-in server, its connection or the loops' first pass failed\n");
    srv.stop(true);
    return rc;
}
