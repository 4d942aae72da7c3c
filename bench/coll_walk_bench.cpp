// Collection values: walking a LIST(VARCHAR(20)) of a million elements with vlm_coll_next
// against a plain loop over its offset table, and a hundred thousand appends to a
// LIST(INTEGER) materialised by one vlm_coll_tuple against push_back into a std::vector.
#include "bench_ratio.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "complex/coll_value.h"
#include "core/tcb.h"

namespace {

using namespace vlm_sql;

// Compares collection calls with plain C++ loops that do equivalent work, once for reading and
// once for appending. The reading pair runs over copies of one packed buffer, built a single time
// by walk_data, and both loops add up a value taken from each element so that the bytes are really
// touched. The appending pair starts from an empty container on every pass. The type built here is
// a LIST row at level 0 with its element row at level 1; it comes from calloc, and the benchmarks
// free it after their last pass.
vlm_cltypeinfo_struct *make_list(uint16_t elem, int16_t length)
{
    const size_t bytes = offsetof(vlm_cltypeinfo_struct, clt_rows) + 2 * sizeof(vlm_typerow_struct);
    auto *t = static_cast<vlm_cltypeinfo_struct *>(std::calloc(1, bytes));
    t->clt_numrows = 2;
    t->clt_rows[0].type = SQLLIST;
    t->clt_rows[1].level_no = 1;
    t->clt_rows[1].type = elem;
    t->clt_rows[1].length = length;
    return t;
}

// The plain loop uses this count to find its way in the offset table, so it must equal the number
// of elements walk_data packs.
constexpr int32_t walk_count = 1000000;

// The varying data of walk_count VARCHAR(20) elements.
const std::vector<char> &walk_data()
{
    // Built on the first call and then reused; the callers fetch it before their timed loops.
    static const std::vector<char> data = [] {
        std::vector<char> d;
        std::vector<int32_t> offs;
        for (int32_t i = 0; i < walk_count; ++i) {
            offs.push_back(static_cast<int32_t>(d.size()));
            // The text is 9 to 11 characters long, so the offsets are not evenly spaced and the
            // length fits in one byte.
            const std::string s = "element " + std::to_string(i % 1000);
            d.push_back(static_cast<char>(s.size()));
            d.insert(d.end(), s.begin(), s.end());
        }
        auto put = [&d](int32_t v) {
            char w[4];
            coll::put32(w, static_cast<uint32_t>(v));
            d.insert(d.end(), w, w + 4);
        };
        // The -1 goes in before the offsets, which follow from last to first; the final word of
        // the buffer is therefore the offset of element 0.
        put(-1);
        for (size_t i = offs.size(); i-- > 0;)
            put(offs[i]);
        return d;
    }();
    return data;
}

void BM_vlm_coll_next_walk(benchmark::State &state)
{
    // A copy of its own, because vlm_coll_init is given a writable pointer and walk_data returns a
    // const buffer.
    std::vector<char> data = walk_data();
    vlm_cltypeinfo_struct *t = make_list(SQLVARCHAR, 20);
    vlm_collection_t c{};
    vlm_coll_init(&c, t, 0, data.data(), static_cast<int32_t>(data.size()));
    for (auto _ : state) {
        vlm_coll_cur_struct cur{};
        vlm_coll_open(&c, &cur);
        int64_t sum = 0;
        char *bytes = nullptr;
        int32_t len = 0;
        // The comma expression clears bytes before every call, so no call starts with the pointer
        // left by the previous element.
        while (bytes = nullptr, vlm_coll_next(&c, &cur, &bytes, &len) == 0)
            sum += len + bytes[0];
        vlm_coll_close(&c, &cur);
        benchmark::DoNotOptimize(sum);
    }
    std::free(t);
}

void BM_offset_table_loop(benchmark::State &state)
{
    std::vector<char> data = walk_data();
    const auto datalen = static_cast<int32_t>(data.size());
    for (auto _ : state) {
        int64_t sum = 0;
        const char *d = data.data();
        for (int32_t k = 1; k <= walk_count; ++k) {
            // Two elements of 10 bytes give 20 data bytes, -1 at 20, offset 10 at 24, offset 0 at
            // 28 and datalen 32. For k = 1 this reads start 0 and next 10; for k = 2 it reads
            // start 10 and next -1, so the end is 32 - 8 - 4 = 20, where the -1 word begins.
            const auto start = static_cast<int32_t>(coll::get32(d + datalen - 4 * k));
            const auto next = static_cast<int32_t>(coll::get32(d + datalen - 4 * k - 4));
            const int32_t end = next == -1 ? datalen - 4 * k - 4 : next;
            sum += end - start + d[start];
        }
        benchmark::DoNotOptimize(sum);
    }
}

constexpr int32_t append_count = 100000;

void BM_vlm_coll_insert_tuple(benchmark::State &state)
{
    vlm_cltypeinfo_struct *t = make_list(SQLINT, 4);
    for (auto _ : state) {
        vlm_collection_t c{};
        vlm_coll_init(&c, t, 0, nullptr, 0);
        char elem[4];
        for (int32_t i = 0; i < append_count; ++i) {
            coll::put32(elem, static_cast<uint32_t>(i));
            vlm_coll_insert(&c, elem, 4, 0);
        }
        vlm_coll_tuple(&c);
        benchmark::DoNotOptimize(c.cl_val.cldata);
        vlm_coll_free(&c);
    }
    std::free(t);
}

void BM_vector_push_back(benchmark::State &state)
{
    for (auto _ : state) {
        // Nothing is reserved, so the vector's time includes its reallocations as it grows.
        std::vector<int32_t> v;
        for (int32_t i = 0; i < append_count; ++i)
            v.push_back(i);
        benchmark::DoNotOptimize(v.data());
    }
}

BENCHMARK(BM_vlm_coll_next_walk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_offset_table_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vlm_coll_insert_tuple)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_vector_push_back)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (other time / runtime time; above 1 the runtime is faster):",
         {{"vlm_coll_next walk vs offset-table loop", "BM_vlm_coll_next_walk", "BM_offset_table_loop"},
          {"appends + vlm_coll_tuple vs vector push_back", "BM_vlm_coll_insert_tuple",
           "BM_vector_push_back"}}});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
