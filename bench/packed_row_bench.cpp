// A mixed row (INTEGER, SMALLINT, DECIMAL(10,2), CHAR(12), VARCHAR(20), DATETIME YEAR TO
// SECOND) packed from typed values with rvaldata and loaded back with the bounded row
// loader, against a plain memcpy of the same row bytes (out of the values' place and back
// into it, as the pack and the load move them).  As in a fetch or a PUT, the values of one
// row at a time are in play: the loads go into one row of values, the packs cycle through
// the values of a few rows; the packed rows fill a buffer of 1024.  After the runs a summary gives the
// runtime's time in units of memcpy's (goal: within 10 for packing and loading a row).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "typed_value.h"

namespace {

using namespace vlm_sql;

constexpr int row_count = 1024;
constexpr int value_rows = 32;   // distinct rows of values the packs cycle through
constexpr int ncols = 6;
const packed_column cols[ncols] = {{SQLINT, 0},     {SQLSMALLINT, 0},     {SQLDECIMAL, 0x0A02},
                                   {SQLCHAR, 12},   {SQLVARCHAR, 20},     {SQLDATETIME, 0x0E0A}};
// DECIMAL(10,2) packs in (10 + 0 + 3) / 2 = 6 bytes.
constexpr size_t row_size = 4 + 2 + 6 + 12 + 21 + 8;

struct rows {
    std::vector<value> values;   // ncols per row
    std::vector<std::string> texts;
    std::vector<char> packed;    // row_size per row
};

const rows &operands()
{
    static const rows r = [] {
        rows out;
        std::mt19937 rng(21);
        out.texts.reserve(2 * row_count);
        for (int i = 0; i < row_count; ++i) {
            out.texts.push_back("name-" + std::to_string(rng() % 100000u));
            out.texts.push_back("street " + std::to_string(rng() % 1000u));
        }
        for (int i = 0; i < row_count; ++i) {
            value v[ncols] = {};
            v[0].v_type = SQLINT;
            v[0].v_val.vlng = static_cast<int32_t>(rng() >> 2);
            v[1].v_type = SQLSMALLINT;
            v[1].v_val.vint = static_cast<int32_t>(rng() % 30000u);
            char text[32];
            std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(rng() % 10000000u),
                          static_cast<unsigned>(rng() % 100u));
            v[2].v_type = SQLDECIMAL;
            v[2].v_prec = 0x0A02;
            deccvasc(text, static_cast<int32_t>(std::strlen(text)), &v[2].v_val.vdecstruct.vdec);
            for (int k = 3; k <= 4; ++k) {
                const std::string &t = out.texts[static_cast<size_t>(2 * i + (k - 3))];
                v[k].v_type = static_cast<int16_t>(k == 3 ? SQLCHAR : SQLVARCHAR);
                v[k].v_val.vchar.vcp = const_cast<char *>(t.c_str());
                v[k].v_val.vchar.vlen = static_cast<int32_t>(t.size());
            }
            const auto part = [&rng](unsigned mod, unsigned base) { return static_cast<unsigned>(base + rng() % mod); };
            std::snprintf(text, sizeof text, "20%02u-%02u-%02u 12:%02u:%02u", part(30, 0),
                          part(12, 1), part(28, 1), part(60, 0), part(60, 0));
            value dt_text{};
            dt_text.v_type = SQLCHAR;
            dt_text.v_val.vchar.vcp = text;
            dt_text.v_val.vchar.vlen = static_cast<int32_t>(std::strlen(text));
            dtime_t dt;
            todatetime(&dt_text, &dt, 0x0E0A);
            v[5].v_type = SQLDATETIME;
            v[5].v_prec = 0x0E0A;
            v[5].v_val.vdecstruct.vdec = dt.dt_dec;
            out.values.insert(out.values.end(), v, v + ncols);
        }
        out.packed.resize(row_count * row_size);
        for (int i = 0; i < row_count; ++i) {
            char *p = &out.packed[static_cast<size_t>(i) * row_size];
            for (int k = 0; k < ncols; ++k) {
                value x = out.values[static_cast<size_t>(i * ncols + k)];
                rvaldata(&x, p, cols[k].type, cols[k].len);
                p += k == 0 ? 4 : k == 1 ? 2 : k == 2 ? 6 : k == 3 ? 12 : k == 4 ? 21 : 8;
            }
            // Every row must load whole, or the loads below would time an early error.
            value back[ncols];
            if (packed_row_load(&out.packed[static_cast<size_t>(i) * row_size], row_size, cols, ncols, back, 0) != 0) {
                std::fprintf(stderr, "packed_row_bench: row %d does not load\n", i);
                std::abort();
            }
        }
        return out;
    }();
    return r;
}

void pack_rows(std::vector<value> &v, std::vector<char> &out)
{
    for (int i = 0; i < row_count; ++i) {
        char *p = &out[static_cast<size_t>(i) * row_size];
        value *row = &v[static_cast<size_t>((i % value_rows) * ncols)];
        rvaldata(&row[0], p, SQLINT, 0);
        rvaldata(&row[1], p + 4, SQLSMALLINT, 0);
        rvaldata(&row[2], p + 6, SQLDECIMAL, 0x0A02);
        rvaldata(&row[3], p + 12, SQLCHAR, 12);
        rvaldata(&row[4], p + 24, SQLVARCHAR, 20);
        rvaldata(&row[5], p + 45, SQLDATETIME, 0x0E0A);
    }
}

void load_rows(const std::vector<char> &in, std::vector<value> &v)
{
    for (int i = 0; i < row_count; ++i) {
        packed_row_load(&in[static_cast<size_t>(i) * row_size], row_size, cols, ncols, v.data(), 0);
        benchmark::DoNotOptimize(v.data());
    }
}

void BM_pack_row(benchmark::State &s)
{
    std::vector<value> v = operands().values;
    std::vector<char> out(row_count * row_size);
    for (auto _ : s) {
        pack_rows(v, out);
        benchmark::DoNotOptimize(out.data());
    }
    s.SetItemsProcessed(s.iterations() * row_count);
}

void BM_load_row(benchmark::State &s)
{
    const std::vector<char> &in = operands().packed;
    std::vector<value> v(ncols);
    for (auto _ : s) {
        load_rows(in, v);
        benchmark::DoNotOptimize(v.data());
    }
    s.SetItemsProcessed(s.iterations() * row_count);
}

void BM_pack_load_row(benchmark::State &s)
{
    std::vector<value> v = operands().values;
    std::vector<value> loaded(ncols);
    std::vector<char> buf(row_count * row_size);
    for (auto _ : s) {
        pack_rows(v, buf);
        load_rows(buf, loaded);
        benchmark::DoNotOptimize(v.data());
    }
    s.SetItemsProcessed(s.iterations() * row_count);
}

// The same row bytes copied once, as a pack or a load of bytes that need no conversion.
void BM_memcpy_row(benchmark::State &s)
{
    const std::vector<char> &in = operands().packed;
    std::vector<char> out(in.size());
    for (auto _ : s) {
        for (int i = 0; i < row_count; ++i) {
            const size_t at = static_cast<size_t>(i) * row_size;
            std::memcpy(&out[at], &in[at], row_size);
        }
        benchmark::DoNotOptimize(out.data());
    }
    s.SetItemsProcessed(s.iterations() * row_count);
}

// Out and back.
void BM_memcpy_row_twice(benchmark::State &s)
{
    std::vector<char> a = operands().packed;
    std::vector<char> b(a.size());
    for (auto _ : s) {
        for (int i = 0; i < row_count; ++i) {
            const size_t at = static_cast<size_t>(i) * row_size;
            std::memcpy(&b[at], &a[at], row_size);
            benchmark::DoNotOptimize(b.data());
            std::memcpy(&a[at], &b[at], row_size);
        }
        benchmark::DoNotOptimize(a.data());
    }
    s.SetItemsProcessed(s.iterations() * row_count);
}

BENCHMARK(BM_pack_load_row);
BENCHMARK(BM_memcpy_row_twice);
BENCHMARK(BM_pack_row);
BENCHMARK(BM_load_row);
BENCHMARK(BM_memcpy_row);

} // namespace

int main(int argc, char **argv)
{
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    for (const char *v : {"CLIENT_LOCALE", "DBMONEY", "USE_DTENV"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    kit_bench::ratio_summary summary{
        "Runtime time in units of memcpy's of the same row bytes (goal: within 10):",
        {{"pack and load a mixed row vs memcpy out and back", "BM_pack_load_row", "BM_memcpy_row_twice"},
         {"pack a mixed row vs memcpy", "BM_pack_row", "BM_memcpy_row"},
         {"load a mixed row vs memcpy", "BM_load_row", "BM_memcpy_row"}},
        kit_bench::ratio_form::ours_over_peer,
        kit_bench::clock_kind::processor};
    const int rc = kit_bench::run_with_ratios(argc, argv, summary);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
