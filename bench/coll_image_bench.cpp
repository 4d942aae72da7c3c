// Collection images: the image of a LIST(INTEGER) of 1 MiB of element data written
// (stcollection) and read into a value (ldcollection, whose checks walk the layout and
// whose copy owns the data), each against memcpy of the same bytes (goal: at least 0.3);
// and 10,000 rows of a SET of 10 INTEGERs fetched from the stand-in server into a
// collection host variable, their elements summed, against libpq fetching the same rows
// as int4[] in binary form and summing them (goal: at least 0.3).  Both sides' sums must
// agree before anything is timed.
//
// The peer needs a running PostgreSQL named by the libpq environment; bench/with_postgres.sh
// sets one up and stops it.  Built without libpq, or run without a server, the fetch's
// peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "standin_run.h"

#include "core/tcb.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqltypes.h"
#include "vlmcoll.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vlm_sql;

constexpr int32_t list_elements = 1 << 18;   // 1 MiB of INTEGERs
constexpr int fetch_rows = 10000;
constexpr int set_elements = 10;

uint32_t be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (uint32_t{u[0]} << 24) | (uint32_t{u[1]} << 16) | (uint32_t{u[2]} << 8) | u[3];
}

vlm_cltypeinfo_struct *list_of_integers()
{
    const size_t size = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, size));
    t->clt_numrows = 2;
    t->clt_rows[0].type = SQLLIST;
    t->clt_rows[1].level_no = 1;
    t->clt_rows[1].seqno = 1;
    t->clt_rows[1].type = SQLINT;
    t->clt_rows[1].length = 4;
    return t;
}

struct big_list {
    vlm_cltypeinfo_struct *type = list_of_integers();
    std::vector<char> data = std::vector<char>(static_cast<size_t>(list_elements) * 4);
    vlm_collection_t value{};
    std::vector<char> image;
    big_list()
    {
        for (int32_t i = 0; i < list_elements; ++i) {
            const auto v = static_cast<uint32_t>(i * 7);
            data[static_cast<size_t>(i) * 4] = static_cast<char>(v >> 24);
            data[static_cast<size_t>(i) * 4 + 1] = static_cast<char>(v >> 16);
            data[static_cast<size_t>(i) * 4 + 2] = static_cast<char>(v >> 8);
            data[static_cast<size_t>(i) * 4 + 3] = static_cast<char>(v);
        }
        vlm_coll_init(&value, type, 0, data.data(), static_cast<int32_t>(data.size()));
        image.resize(4 + 8 + 128 + 2 * 414 + 12 + data.size());
        stcollection(&value, image.data(), 1);
    }
    ~big_list() { std::free(type); }
};

big_list &the_list()
{
    static big_list l;
    return l;
}

void BM_stcollection_1MiB(benchmark::State &state)
{
    big_list &l = the_list();
    std::vector<char> out(l.image.size());
    for (auto _ : state) {
        stcollection(&l.value, out.data(), 1);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.data.size()));
}

void BM_ldcollection_1MiB(benchmark::State &state)
{
    big_list &l = the_list();
    for (auto _ : state) {
        vlm_collection_t v{};
        if (ldcollection(l.image.data(), &v, 1, 1, 1, nullptr) != 0 || v.cl_cardinality != list_elements) {
            state.SkipWithError("the image does not read");
            break;
        }
        benchmark::DoNotOptimize(v.cl_val.cldata);
        vlm_coll_free(&v);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.data.size()));
}

void BM_memcpy_1MiB(benchmark::State &state)
{
    big_list &l = the_list();
    std::vector<char> out(l.data.size());
    for (auto _ : state) {
        std::memcpy(out.data(), l.data.data(), l.data.size());
        benchmark::ClobberMemory();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(l.data.size()));
}

// ---------------------------------------------------------------------------------------
// The fetch of SETs.

kit_bench::standin_run server;
bool kit_ready = false;

// The elements' sum of every row, through the kit's cursor: -1 when a step fails.
int64_t kit_scan()
{
    static vlm_cursor_t *c = nullptr;
    if (c == nullptr) {
        const char *const pieces[] = {"select s from collset", nullptr};
        c = sqli_curs_locate(1, "cs", 0);
        if (c == nullptr ||
            sqli_curs_decl_stat(1, c, "cs", pieces, nullptr, nullptr, 0, nullptr, nullptr, 0, 0, 0) != 0)
            return -1;
    }
    if (sqli_curs_open(1, c, nullptr, nullptr, nullptr, 0, 0) != 0)
        return -1;
    vlm_collection_t v{};
    int16_t ind = 0;
    sqlvar_struct item{};
    item.sqltype = CCOLLECTIONTYPE;
    item.sqldata = reinterpret_cast<char *>(&v);
    item.sqlind = &ind;
    sqlda out{};
    out.sqld = 1;
    out.sqlvar = &item;
    _FetchSpec next{0, 1, 0};
    int64_t sum = 0;
    int32_t rc = 0;
    while ((rc = sqli_curs_fetch(1, c, nullptr, &out, nullptr, &next)) == 0) {
        // A SET of INTEGERs is of the fixed layout: the elements one after another.
        for (int32_t k = 0; k < v.cl_cardinality; ++k)
            sum += static_cast<int32_t>(be32(v.cl_val.cldata + 4 * k));
    }
    vlm_coll_free(&v);
    sqli_curs_close(1, c);
    return rc == 100 ? sum : -1;
}

bool kit_setup()
{
    ::setenv("FET_BUF_SIZE", "32000", 1);
    if (!server.start("coll_image_bench") || kit_bench::standin_run::connect("c1") != 0)
        return false;
    if (kit_bench::standin_run::run_statement("create table collset (k integer, s set(integer not null))") != 0)
        return false;
    for (int r = 1; r <= fetch_rows; ++r) {
        std::string sql = "insert into collset values (" + std::to_string(r) + ", set{";
        for (int e = 0; e < set_elements; ++e)
            sql += (e > 0 ? ", " : "") + std::to_string(r * set_elements + e);
        sql += "})";
        if (kit_bench::standin_run::run_statement(sql.c_str()) != 0)
            return false;
    }
    return true;
}

int64_t expected_sum()
{
    int64_t s = 0;
    for (int64_t r = 1; r <= fetch_rows; ++r)
        for (int e = 0; e < set_elements; ++e)
            s += r * set_elements + e;
    return s;
}

void BM_kit_fetch_sets(benchmark::State &state)
{
    if (!kit_ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    for (auto _ : state) {
        const int64_t sum = kit_scan();
        if (sum != expected_sum()) {
            state.SkipWithError("the kit's sum differs");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * fetch_rows);
}

#ifdef KIT_BENCH_HAVE_LIBPQ
PGconn *pg = nullptr;

// int4[] in binary: dimensions, a NULL flag, the element type, per dimension its size and
// lower bound, then each element's length and bytes.
int64_t pg_scan()
{
    PGresult *res = PQexecParams(pg, "select s from collset", 0, nullptr, nullptr, nullptr, nullptr, 1);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) {
        PQclear(res);
        return -1;
    }
    int64_t sum = 0;
    const int n = PQntuples(res);
    for (int r = 0; r < n; ++r) {
        const char *p = PQgetvalue(res, r, 0);
        const int len = PQgetlength(res, r, 0);
        if (len < 12 || be32(p) != 1)
            continue;
        const auto count = static_cast<int32_t>(be32(p + 12));
        const char *e = p + 20;
        for (int32_t k = 0; k < count; ++k, e += 8)
            sum += static_cast<int32_t>(be32(e + 4));
    }
    PQclear(res);
    return sum;
}

void BM_libpq_fetch_int4_arrays(benchmark::State &state)
{
    if (pg == nullptr) {
        state.SkipWithError("no PostgreSQL peer");
        return;
    }
    for (auto _ : state) {
        if (pg_scan() != expected_sum()) {
            state.SkipWithError("libpq's sum differs");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * fetch_rows);
}
BENCHMARK(BM_libpq_fetch_int4_arrays)->Unit(benchmark::kMillisecond);
#endif

BENCHMARK(BM_stcollection_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ldcollection_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_memcpy_1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_kit_fetch_sets)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    kit_ready = kit_setup();
    if (kit_ready && kit_scan() != expected_sum()) {
        std::fprintf(stderr, "the kit's sum of the SETs is not the expected one\n");
        return 1;
    }
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg = kit_bench::pg_connect_with("coll_image_bench",
                                    {"drop table if exists collset",
                                     "create table collset (k integer, s int4[])",
                                     "insert into collset select r, array(select r * 10 + e from "
                                     "generate_series(0, 9) e) from generate_series(1, 10000) r"});
    if (pg != nullptr && pg_scan() != expected_sum()) {
        std::fprintf(stderr, "libpq's sum of the arrays is not the expected one\n");
        return 1;
    }
#endif
    if (!kit_ready)
        clientrt_dll_main(RT_PROCESS_ATTACH);
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (other time / kit time; above 1 the kit is faster; goals at least 0.3):",
         {{"image write (stcollection) vs memcpy, 1 MiB LIST(INTEGER)", "BM_stcollection_1MiB", "BM_memcpy_1MiB"},
          {"image read (ldcollection) vs memcpy, 1 MiB LIST(INTEGER)", "BM_ldcollection_1MiB", "BM_memcpy_1MiB"},
          {"10,000 SETs of 10 INTEGERs fetched vs libpq int4[] binary", "BM_kit_fetch_sets",
           "BM_libpq_fetch_int4_arrays"}}});
#ifdef KIT_BENCH_HAVE_LIBPQ
    if (pg != nullptr)
        PQfinish(pg);
#endif
    if (kit_ready)
        server.stop(true);
    else
        clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
