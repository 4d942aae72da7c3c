// A prepared three-parameter INSERT (INTEGER, VARCHAR(40), DECIMAL(10,2)) executed 10,000
// times on the stand-in server over TCP loopback: through the routine interface
// (tq_exec_prepared_statement with binary values by the statement's parameter description,
// then tq_get_result), against the runtime's own calls (PREPARE once, then EXECUTE with an
// input sqlda of int, char[41] and dec_t), and against libpq from a local PostgreSQL with
// the same table (PQprepare once, then PQexecPrepared with three text values).  Each
// iteration is 10,000 INSERTs; the rates are INSERTs per second.  Before anything is timed,
// one short pass of each side must leave its rows in the table with the right count and sum
// of the INTEGER column, else the program exits with status 1.
// Goal: the routine interface at least 0.8 of the runtime's rate.
//
// The peer needs a running PostgreSQL named by the libpq environment; bench/with_postgres.sh
// sets one up and stops it.  Built without libpq, or run without a server, the peer is
// skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dtq_linked.h"
#include "standin_run.h"
#include "tree_paths.h"

#include "decimal.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqliapi.h"
#include "sqltypes.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t inserts_per_pass = 10000;
const char table_sql[] = "create table prepins (a integer, b varchar(40), c decimal(10,2))";
const char insert_sql[] = "insert into prepins values (?, ?, ?)";
#ifdef KIT_BENCH_HAVE_LIBPQ
const char pg_insert_sql[] = "insert into prepins values ($1, $2, $3)";
#endif
const char name_text[] = "a name of some length";
const char amount_text[] = "1234.56";

kit_bench::standin_run srv;
bool ready = false;
tq_connection *conn = nullptr;
tq_statement *prepared = nullptr;

// A statement without rows through tq_exec: its result kind.
int32_t run_sql(const char *sql)
{
    if (tq_exec(conn, sql, 0) != 0)
        return -1;
    const int32_t kind = tq_get_result(conn);
    tq_query_finish(conn);
    return kind;
}

// The values of one INSERT through the routine interface.
struct tq_values {
    int32_t a = 0;
    TQ_LVARCHAR *b = tq_string_to_lvarchar(name_text);
    dec_t *c = tq_string_to_decimal(amount_text);
    void *values[3] = {&a, b, c};
    long lengths[3] = {0, 0, 0};
    long nulls[3] = {0, 0, 0};
    ~tq_values()
    {
        tq_var_free(b);
        tq_free(c);
    }
};

// n INSERTs with the ids from first on through the routine interface.
bool tq_pass(int32_t first, int32_t n)
{
    tq_values v;
    for (int32_t k = 0; k < n; ++k) {
        v.a = first + k;
        if (tq_exec_prepared_statement(prepared, 0, TQ_CTL_BINARY, 3, v.values, v.lengths, v.nulls, nullptr, 0,
                                       nullptr) != 0 ||
            tq_get_result(conn) != TQ_RESULT_DML)
            return false;
    }
    return true;
}

// The input descriptor of the runtime's EXECUTE.
struct rt_values {
    int32_t a = 0;
    char b[41] = {};
    dec_t c{};
    int16_t ind[3] = {};
    sqlvar_struct items[3] = {};
    sqlda in{};

    rt_values()
    {
        std::snprintf(b, sizeof b, "%s", name_text);
        deccvasc(const_cast<char *>(amount_text), static_cast<int32_t>(std::strlen(amount_text)), &c);
        auto set = [this](int k, int type, int32_t len, void *data) {
            kit_bench::dtq_host_var(items[k], type, len, data, &ind[k]);
        };
        set(0, CINTTYPE, sizeof a, &a);
        set(1, CCHARTYPE, sizeof b, b);
        set(2, CDECIMALTYPE, sizeof c, &c);
        in.sqld = 3;
        in.sqlvar = items;
    }
};

// n INSERTs through the runtime's calls on the same connection.
bool rt_pass(int32_t first, int32_t n)
{
    if (tq_make_current_conn(conn) != 0)
        return false;
    bool ok = sqli_prep(1, "rtins", insert_sql, nullptr, nullptr, -1, 0, 0) != nullptr;
    vlm_cursor_t *stmt = ok ? sqli_curs_locate(1, "rtins", 257) : nullptr;
    rt_values v;
    for (int32_t k = 0; ok && k < n; ++k) {
        v.a = first + k;
        ok = sqli_exec(1, stmt, &v.in, nullptr, nullptr, nullptr, nullptr, nullptr, 0) == 0 &&
             fnsqlca()->sqlerrd[2] == 1;
    }
    sqli_mt_free("rtins");
    tq_make_connection_dormant(conn);
    return ok;
}

void BM_tq_prepared_insert(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    int64_t done = 0;
    for (auto _ : state) {
        if (!tq_pass(1000, inserts_per_pass)) {
            state.SkipWithError("an INSERT failed");
            break;
        }
        done += inserts_per_pass;
    }
    state.SetItemsProcessed(done);
}

void BM_runtime_prepared_insert(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    int64_t done = 0;
    for (auto _ : state) {
        if (!rt_pass(1000, inserts_per_pass)) {
            state.SkipWithError("an INSERT failed");
            break;
        }
        done += inserts_per_pass;
    }
    state.SetItemsProcessed(done);
}

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

bool pg_pass(int32_t first, int32_t n)
{
    for (int32_t k = 0; k < n; ++k) {
        const std::string a = std::to_string(first + k);
        const char *params[3] = {a.c_str(), name_text, amount_text};
        PGresult *res = PQexecPrepared(pg, "pgins", 3, params, nullptr, nullptr, 0);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        if (!ok)
            return false;
    }
    return true;
}

void BM_libpq_prepared_insert(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    int64_t done = 0;
    for (auto _ : state) {
        if (!pg_pass(1000, inserts_per_pass)) {
            state.SkipWithError("an INSERT failed");
            break;
        }
        done += inserts_per_pass;
    }
    state.SetItemsProcessed(done);
}
BENCHMARK(BM_libpq_prepared_insert)->UseRealTime()->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_tq_prepared_insert)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_runtime_prepared_insert)->UseRealTime()->Unit(benchmark::kMillisecond);

// The count and the sum of the INTEGER column of the stand-in's table.
bool table_figures(long *count, long *sum)
{
    if (tq_exec(conn, "select count(*), sum(a) from prepins", TQ_CTL_BINARY) != 0 ||
        tq_get_result(conn) != TQ_RESULT_ROWS)
        return false;
    long err = 0;
    tq_row *row = tq_next_row(conn, &err);
    bool ok = row != nullptr;
    for (long col = 0; ok && col < 2; ++col) {
        void *v = nullptr;
        long len = 0;
        const int32_t kind = tq_value(row, col, &v, &len);
        ok = kind == TQ_VALUE_NORMAL;
        long value = 0;
        if (ok && len == 8)
            std::memcpy(&value, v, sizeof value);
        else if (ok && len == 4)
            value = *static_cast<int32_t *>(v);
        else if (ok) {
            char *text = tq_decimal_to_string(static_cast<dec_t *>(v));
            value = text != nullptr ? std::atol(text) : -1;
            tq_free(text);
        }
        *(col == 0 ? count : sum) = value;
    }
    tq_query_finish(conn);
    return ok;
}

// One short pass of every side: ids 1 to 10 from each, so 20 rows summing to 110 on the
// stand-in, and 10 summing to 55 in PostgreSQL.
bool sides_agree()
{
    if (!tq_pass(1, 10) || !rt_pass(1, 10)) {
        std::fprintf(stderr, "a first pass failed\n");
        return false;
    }
    long count = 0;
    long sum = 0;
    if (!table_figures(&count, &sum) || count != 20 || sum != 110) {
        std::fprintf(stderr, "the sides disagree: %ld rows summing to %ld\n", count, sum);
        return false;
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr) {
        if (!pg_pass(1, 10))
            return false;
        PGresult *res = PQexec(pg, "select count(*), sum(a) from prepins");
        const bool ok = PQresultStatus(res) == PGRES_TUPLES_OK && std::atol(PQgetvalue(res, 0, 0)) == 10 &&
                        std::atol(PQgetvalue(res, 0, 1)) == 55;
        PQclear(res);
        if (!ok) {
            std::fprintf(stderr, "the PostgreSQL side disagrees\n");
            return false;
        }
    }
#endif
    return run_sql("delete from prepins") == TQ_RESULT_DML;
}

} // namespace

int main(int argc, char **argv)
{
    ready = srv.start("dtq_prepared_bench");
    kit_bench::dtq_bind_linked_runtime();
    if (ready && tq_init_library(0) < 0)
        ready = false;
    if (ready) {
        ready = kit_bench::dtq_bench_login(&conn) && run_sql(table_sql) == TQ_RESULT_DDL;
        prepared = ready ? tq_prepare(conn, insert_sql, nullptr) : nullptr;
        ready = prepared != nullptr;
        if (!ready)
            std::fprintf(stderr, "the routine interface does not log in or prepare\n");
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg = kit_bench::pg_connect_with("dtq_prepared_bench", {"drop table if exists prepins", table_sql});
    if (pg != nullptr) {
        PGresult *res = PQprepare(pg, "pgins", pg_insert_sql, 3, nullptr);
        if (PQresultStatus(res) != PGRES_COMMAND_OK) {
            std::printf("PostgreSQL peer skipped: %s", PQerrorMessage(pg));
            PQfinish(pg);
            pg = nullptr;
        }
        PQclear(res);
    }
#endif
    if (ready && !sides_agree()) {
        tq_close(conn);
        tq_cleanup();
        srv.stop();
        return 1;
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"INSERT rate of the routine interface's prepared statement as a share of the peers' (goal: at least 0.8 "
         "of the runtime's):",
         {{"tq_ prepared / the runtime's EXECUTE", "BM_tq_prepared_insert", "BM_runtime_prepared_insert"},
          {"tq_ prepared / libpq PQexecPrepared", "BM_tq_prepared_insert", "BM_libpq_prepared_insert"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    tq_drop_prepared_statement(prepared);
    tq_close(conn);
    tq_cleanup();
    srv.stop();
    return rc;
}
