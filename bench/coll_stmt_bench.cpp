// Client-side INSERT into a collection host variable: 10,000 ROW(a INTEGER, b VARCHAR(20))
// elements appended to a LIST by the runtime's statement call with a value table, as
// generated code runs it, against the same elements inserted packed with vlm_coll_insert.
#include "bench_ratio.h"
#include "tree_paths.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "complex/coll_value.h"
#include "core/tcb.h"
#include "sqlimt.h"
#include "sqlrt/sqli_stmt.h"
#include "vlmcoll.h"

namespace {

using namespace vlm_sql;

// Times two ways of filling the same client-side LIST of ROWs. One benchmark issues a statement
// per element and lets the value table supply the fields; the other packs the fields' bytes by
// hand, wraps them as a nested ROW and inserts that. Both build their types with make_type and end
// a pass with vlm_coll_tuple and vlm_coll_free, so the timings cover the same closing steps. The
// runtime has to be attached before either one runs, which main does.
constexpr int32_t count = 10000;

// The tree is flattened into rows whose level_no gives the depth: 0, 1, 2, 2 with the LIST on top,
// or 0, 1, 1 for the bare ROW. Fields not set here stay zero from calloc, and the caller releases
// the block with std::free.
vlm_cltypeinfo_struct *make_type(bool row_only)
{
    const int n = row_only ? 3 : 4;
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) + sizeof(vlm_typerow_struct) * static_cast<size_t>(n);
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes));
    t->clt_numrows = static_cast<int16_t>(n);
    int i = 0;
    if (!row_only)
        t->clt_rows[i++].type = SQLLIST;
    const int16_t base = row_only ? 0 : 1;
    t->clt_rows[i].level_no = base;
    t->clt_rows[i++].type = SQLROW;
    t->clt_rows[i].level_no = static_cast<int16_t>(base + 1);
    t->clt_rows[i].type = SQLINT;
    t->clt_rows[i].length = 4;
    t->clt_rows[i].fieldnmlen = 1;
    t->clt_rows[i++].fieldname[0] = 'a';
    t->clt_rows[i].level_no = static_cast<int16_t>(base + 1);
    t->clt_rows[i].type = SQLVARCHAR;
    t->clt_rows[i].length = 20;
    t->clt_rows[i].fieldnmlen = 1;
    t->clt_rows[i].fieldname[0] = 'b';
    for (int k = 0; k < n; ++k)
        t->clt_rows[k].seqno = static_cast<int16_t>(k);
    return t;
}

const char *const text[] = {"insert into table(?) values (row(?, ?))", nullptr};

void BM_client_insert(benchmark::State &state)
{
    vlm_cltypeinfo_struct *t = make_type(false);
    // The value table holds the addresses of a and b, so both must outlive the statement calls.
    int32_t a = 0;
    char b[21] = "element text";
    vlm_literal table[] = {{nullptr, SQLROW, 0, 0, 1},
                           {reinterpret_cast<char *>(&a), SQLINT, 4, 0, 0},
                           {nullptr, -4, -4, 0, 0},
                           {b, SQLCHAR, 21, 0, 0},
                           {nullptr, -1, 0, 0, 0},
                           {nullptr, 0, 0, 0, 0}};
    for (auto _ : state) {
        vlm_collection_t c{};
        vlm_coll_init(&c, t, 1, nullptr, 0);
        sqlvar_struct in{};
        in.sqltype = static_cast<int16_t>(CCOLLECTIONTYPE | SQLCLIENTCOLLECTION);
        in.sqllen = 4;
        // The descriptor points at the collection structure itself, not at element data.
        in.sqldata = reinterpret_cast<char *>(&c);
        // The loop counts in the outer a, which the table points to; a new loop variable would
        // hide it and every element would get 0.
        for (a = 0; a < count; ++a) {
            _vlm_statement st{0, -1};
            if (sqli_stmt(1, &st, text, 1, &in, nullptr, table, nullptr, nullptr, reinterpret_cast<void *>(intptr_t{6}),
                          nullptr, 1) != 0)
                state.SkipWithError("client-side INSERT failed");
        }
        vlm_coll_tuple(&c);
        benchmark::DoNotOptimize(c.cl_val.cldata);
        vlm_coll_free(&c);
    }
    std::free(t);
}

void BM_packed_insert(benchmark::State &state)
{
    vlm_cltypeinfo_struct *t = make_type(false);
    vlm_cltypeinfo_struct *rt = make_type(true);
    const std::string b = "element text";
    for (auto _ : state) {
        vlm_collection_t c{};
        vlm_coll_init(&c, t, 1, nullptr, 0);
        for (int32_t a = 0; a < count; ++a) {
            // The ROW's varying data: its fields, the -1 word and the offsets reversed.
            char data[64];
            // With the 12-character text, a fills bytes 0 to 3, the length is at 4, the text runs
            // from 5 to 16, -1 is at 17, the offset of b (4) at 21 and the offset of a (0) at 25.
            coll::put32(data, static_cast<uint32_t>(a));
            data[4] = static_cast<char>(b.size());
            std::memcpy(data + 5, b.data(), b.size());
            const auto end = static_cast<int32_t>(5 + b.size());
            coll::put32(data + end, static_cast<uint32_t>(-1));
            coll::put32(data + end + 4, 4);
            coll::put32(data + end + 8, 0);
            vlm_collection_t row{};
            // The length includes the three trailing words: 17 + 12 = 29 bytes, well inside the 64
            // of data.
            vlm_coll_init(&row, rt, 1, data, end + 12);
            alignas(8) char env[32];
            // The insert gets the row through env, with pointer_envelope where a byte length would
            // stand, so row is freed after that call.
            vlm_coll_set_nested_coll(&row, env);
            vlm_coll_insert(&c, env, coll::pointer_envelope, 0);
            vlm_coll_free(&row);
        }
        vlm_coll_tuple(&c);
        benchmark::DoNotOptimize(c.cl_val.cldata);
        vlm_coll_free(&c);
    }
    std::free(rt);
    std::free(t);
}

BENCHMARK(BM_client_insert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_packed_insert)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (other time / runtime time; above 1 the runtime is faster):",
         {{"client-side INSERT vs packed vlm_coll_insert", "BM_client_insert", "BM_packed_insert"}}});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
