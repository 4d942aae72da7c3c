// INT8 multiplication and division against checked 64-bit machine arithmetic on the same
// operands, and DECIMAL from and to doubles against the C library's text round trip
// (snprintf "%.17g" and strtod).  After the runs a summary gives each pair's speed ratio
// (above 1: the runtime is faster).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "decimal.h"
#include "int8.h"

namespace {

constexpr int operand_count = 1024;

struct int8_pair {
    vlm_int8_t a, b;
    int64_t x, y;
};

vlm_int8_t int8_of(int64_t v)
{
    const uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    vlm_int8_t r{};
    r.data[0] = static_cast<uint32_t>(mag);
    r.data[1] = static_cast<uint32_t>(mag >> 32);
    r.sign = v < 0 ? INT8_SIGN_NEG : INT8_SIGN_POS;
    return r;
}

// Operands of mixed widths and signs whose products mostly fit; divisors are never zero.
const std::vector<int8_pair> &int8_operands()
{
    static const std::vector<int8_pair> ops = [] {
        std::mt19937_64 rng(8);
        std::vector<int8_pair> v;
        for (int i = 0; i < operand_count; ++i) {
            const int wa = 1 + static_cast<int>(rng() % 40), wb = 1 + static_cast<int>(rng() % 22);
            int64_t x = static_cast<int64_t>(rng() >> (64 - wa));
            int64_t y = static_cast<int64_t>(rng() >> (64 - wb)) | 1;
            if (rng() & 1)
                x = -x;
            if (rng() & 1)
                y = -y;
            v.push_back({int8_of(x), int8_of(y), x, y});
        }
        return v;
    }();
    return ops;
}

void BM_vlm_int8mul(benchmark::State &s)
{
    const auto &ops = int8_operands();
    for (auto _ : s) {
        for (const auto &p : ops) {
            vlm_int8_t r;
            benchmark::DoNotOptimize(vlm_int8mul(&p.a, &p.b, &r));
            benchmark::DoNotOptimize(r);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_checked_int64_mul(benchmark::State &s)
{
    const auto &ops = int8_operands();
    for (auto _ : s) {
        for (const auto &p : ops) {
            int64_t r = 0;
            benchmark::DoNotOptimize(__builtin_mul_overflow(p.x, p.y, &r));
            benchmark::DoNotOptimize(r);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_vlm_int8div(benchmark::State &s)
{
    const auto &ops = int8_operands();
    for (auto _ : s) {
        for (const auto &p : ops) {
            vlm_int8_t r;
            benchmark::DoNotOptimize(vlm_int8div(&p.a, &p.b, &r));
            benchmark::DoNotOptimize(r);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_checked_int64_div(benchmark::State &s)
{
    const auto &ops = int8_operands();
    for (auto _ : s) {
        for (const auto &p : ops) {
            int64_t r = 0;
            // The checks a caller of the machine division needs: zero and the one overflow.
            const bool bad = p.y == 0 || (p.x == INT64_MIN && p.y == -1);
            if (!bad)
                r = p.x / p.y;
            benchmark::DoNotOptimize(bad);
            benchmark::DoNotOptimize(r);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

const std::vector<double> &doubles()
{
    static const std::vector<double> v = [] {
        std::mt19937_64 rng(9);
        std::uniform_real_distribution<double> mant(1.0, 10.0);
        std::vector<double> out;
        for (int i = 0; i < operand_count; ++i) {
            const int e = static_cast<int>(rng() % 60) - 30;
            out.push_back(mant(rng) * std::pow(10.0, e) * ((rng() & 1) ? -1 : 1));
        }
        return out;
    }();
    return v;
}

void BM_deccvdbl_dectodbl(benchmark::State &s)
{
    const auto &v = doubles();
    for (auto _ : s) {
        for (double x : v) {
            dec_t d;
            double back = 0;
            deccvdbl(x, &d);
            dectodbl(&d, &back);
            benchmark::DoNotOptimize(back);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_snprintf_strtod(benchmark::State &s)
{
    const auto &v = doubles();
    for (auto _ : s) {
        for (double x : v) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g", x);
            benchmark::DoNotOptimize(std::strtod(buf, nullptr));
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

BENCHMARK(BM_vlm_int8mul);
BENCHMARK(BM_checked_int64_mul);
BENCHMARK(BM_vlm_int8div);
BENCHMARK(BM_checked_int64_div);
BENCHMARK(BM_deccvdbl_dectodbl);
BENCHMARK(BM_snprintf_strtod);

// Keeps each run's time per iteration for the summary.
} // namespace

int main(int argc, char **argv)
{
    // The floating conversions read a per-thread setting and the locale's number
    // conventions, which are found in the build's locale files.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    for (const char *v : {"CLIENT_LOCALE", "DBMONEY", "VLM_USE_PREC_16"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (other time / runtime time; above 1 the runtime is faster):",
         {{"vlm_int8mul vs checked int64 *", "BM_vlm_int8mul", "BM_checked_int64_mul"},
          {"vlm_int8div vs checked int64 /", "BM_vlm_int8div", "BM_checked_int64_div"},
          {"deccvdbl+dectodbl vs %.17g+strtod", "BM_deccvdbl_dectodbl", "BM_snprintf_strtod"}}});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
