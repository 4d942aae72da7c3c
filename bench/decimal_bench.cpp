// DECIMAL arithmetic against the compiler's decimal128 on the same operands, DECIMAL text
// against the C library's strtod and snprintf("%.17g") on the same numbers, and DATE day
// numbers over the whole range against the C++ calendar.  After the runs a summary gives
// each pair's speed ratio (above 1: the runtime is faster).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <decimal/decimal>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/tcb.h"
#include "decimal.h"
#include "vlmdate.h"

namespace {

using std::decimal::decimal128;

// The pairing in run_pairs visits each operand once as the second one only while this count shares
// no factor with 7. The text lists have the same length, so it is also their items per iteration.
constexpr int operand_count = 1024;

// One operand in both forms: coefficient hi * 10^15 + lo, times 10^exp10.
struct operand {
    dec_t dec;
    decimal128 d128;
};

// Turns decimal digits and a power of ten into the base-100 form of dec_t by moving the point,
// never the value. "12345" with exp10 -2 (123.45) starts with point 3, becomes "012345" with point
// 4, and ends as dec_exp 2 and the pairs 1, 23, 45: 0.012345 * 100^2. The sign is positive;
// operands() flips it afterwards.
dec_t dec_of(const std::string &coeff, int exp10)
{
    // value = 0.coeff * 10^point with the point made even so that digits pair up.
    std::string digits = coeff;
    long point = static_cast<long>(digits.size()) + exp10;
    // Dropping a leading zero moves the first digit up one place, so point falls with it. Trailing
    // zeros of a fraction carry no weight and go without touching point. Both loops keep at least
    // one digit.
    while (digits.size() > 1 && digits.front() == '0') {
        digits.erase(0, 1);
        --point;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    // A zero in front divides the fraction by ten and the raised point makes up for it. This also
    // holds for a negative odd point, so point / 2 below is exact and no rounding toward zero can
    // shift the value.
    if (point % 2 != 0) {
        digits.insert(0, 1, '0');
        ++point;
    }
    if (digits.size() % 2 != 0)
        digits += '0';
    dec_t d{};
    d.dec_pos = DEC_POS_POS;
    d.dec_exp = static_cast<int16_t>(point / 2);
    d.dec_ndgts = static_cast<int16_t>(digits.size() / 2);
    for (int k = 0; k < d.dec_ndgts; ++k)
        d.dec_dgts[k] = static_cast<char>((digits[2 * k] - '0') * 10 + (digits[2 * k + 1] - '0'));
    return d;
}

// Built on the first call and shared by the arithmetic benchmarks. The fixed seed gives both
// sides, and repeated runs, the same operands.
const std::vector<operand> &operands()
{
    static const std::vector<operand> ops = [] {
        std::mt19937_64 rng(42);
        std::vector<operand> v;
        for (int i = 0; i < operand_count; ++i) {
            // 30 significant digits at most: 15 + 15, so that decimal128 holds them exactly.
            const long long hi = static_cast<long long>(rng() % 1000000000000000ULL) + 1;
            // hi is at least 1, so no operand is zero and the division benchmarks never divide by
            // zero.
            const long long lo = static_cast<long long>(rng() % 1000000000000000ULL);
            const int exp10 = static_cast<int>(rng() % 21) - 20;
            char buf[40];
            // The zero padding of lo makes the text equal hi * 10^15 + lo: hi 7 and lo 42 give
            // 7000000000000042, where a plain %lld would give 742.
            std::snprintf(buf, sizeof buf, "%lld%015lld", hi, lo);
            operand o{dec_of(buf, exp10), std::decimal::make_decimal128(hi, exp10 + 15) +
                                             std::decimal::make_decimal128(lo, exp10)};
            // Both forms must change sign together, or the two sides would be timed on different
            // numbers.
            if (rng() % 2 != 0) {
                o.dec.dec_pos = DEC_POS_NEG;
                o.d128 = -o.d128;
            }
            v.push_back(o);
        }
        return v;
    }();
    return ops;
}

// Runs op over 1024 pairs per iteration, so loop overhead is spread alike over the runtime and its
// peer. The operands are fetched before the timed loop, which keeps building them out of the
// measurement.
template <typename F> void run_pairs(benchmark::State &state, F op)
{
    const auto &ops = operands();
    for (auto _ : state) {
        // Stepping by 7 modulo 1024 is a permutation: i = 0 pairs with 3, i = 146 with 1. No
        // operand meets itself, since 6i + 3 is odd and so never a multiple of 1024.
        for (int i = 0; i < operand_count; ++i)
            op(ops[i], ops[(i * 7 + 3) % operand_count]);
    }
    state.SetItemsProcessed(state.iterations() * operand_count);
}

void BM_decadd(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        dec_t r;
        // Both the return value and the result are kept alive, so the compiler cannot treat either
        // as unused. The multiply and divide benchmarks follow the same pattern.
        benchmark::DoNotOptimize(decadd(&a.dec, &b.dec, &r));
        benchmark::DoNotOptimize(r);
    });
}
void BM_decimal128_add(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        decimal128 r = a.d128 + b.d128;
        benchmark::DoNotOptimize(r);
    });
}
void BM_decmul(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        dec_t r;
        benchmark::DoNotOptimize(decmul(&a.dec, &b.dec, &r));
        benchmark::DoNotOptimize(r);
    });
}
void BM_decimal128_mul(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        decimal128 r = a.d128 * b.d128;
        benchmark::DoNotOptimize(r);
    });
}
void BM_decdiv(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        dec_t r;
        benchmark::DoNotOptimize(decdiv(&a.dec, &b.dec, &r));
        benchmark::DoNotOptimize(r);
    });
}
void BM_decimal128_div(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        decimal128 r = a.d128 / b.d128;
        benchmark::DoNotOptimize(r);
    });
}
void BM_deccmp(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        benchmark::DoNotOptimize(deccmp(&a.dec, &b.dec));
    });
}
void BM_decimal128_cmp(benchmark::State &s)
{
    run_pairs(s, [](const operand &a, const operand &b) {
        // Gives a three-way answer from two operators; the == runs only when < was false.
        const int c = a.d128 < b.d128 ? -1 : (a.d128 == b.d128 ? 0 : 1);
        benchmark::DoNotOptimize(c);
    });
}

// The same numbers as text ("%.17g" of doubles of many magnitudes), as doubles and as
// DECIMAL values.
struct text_number {
    std::string text;
    double dbl;
    dec_t dec;
};

// Prepares the three forms once, on first use. That first use lies inside a benchmark, after main
// has attached the runtime, which matters because deccvasc is called here.
const std::vector<text_number> &text_numbers()
{
    static const std::vector<text_number> v = [] {
        std::mt19937_64 rng(17);
        std::uniform_real_distribution<double> mant(1.0, 10.0);
        std::vector<text_number> out;
        for (int i = 0; i < operand_count; ++i) {
            // Exponents run from -20 to 19. As %.17g switches to exponent notation below -4 and
            // from 17 upward, the texts cover both plain and exponent forms.
            const int e = static_cast<int>(rng() % 40) - 20;
            const double x = mant(rng) * std::pow(10.0, e) * ((rng() & 1) != 0 ? -1 : 1);
            char buf[32];
            // 17 significant digits identify a double uniquely, so strtod on this text gets back
            // x. The longest text here is 23 characters, well within buf.
            std::snprintf(buf, sizeof buf, "%.17g", x);
            text_number n{buf, x, {}};
            deccvasc(buf, static_cast<int32_t>(std::strlen(buf)), &n.dec);
            out.push_back(n);
        }
        return out;
    }();
    return v;
}

void BM_deccvasc(benchmark::State &s)
{
    const auto &v = text_numbers();
    for (auto _ : s) {
        for (const auto &n : v) {
            dec_t d;
            // The length is passed in, while strtod below has to find the end of the text itself.
            benchmark::DoNotOptimize(deccvasc(n.text.data(), static_cast<int32_t>(n.text.size()), &d));
            benchmark::DoNotOptimize(d);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_strtod(benchmark::State &s)
{
    const auto &v = text_numbers();
    for (auto _ : s) {
        for (const auto &n : v)
            benchmark::DoNotOptimize(std::strtod(n.text.c_str(), nullptr));
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_dectoasc(benchmark::State &s)
{
    const auto &v = text_numbers();
    for (auto _ : s) {
        for (const auto &n : v) {
            char buf[32];
            // The field width of 24 stays inside the 32-byte buffer.
            benchmark::DoNotOptimize(dectoasc(&n.dec, buf, 24, -1));
            benchmark::DoNotOptimize(buf);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

void BM_snprintf_17g(benchmark::State &s)
{
    const auto &v = text_numbers();
    for (auto _ : s) {
        for (const auto &n : v) {
            char buf[32];
            benchmark::DoNotOptimize(std::snprintf(buf, sizeof buf, "%.17g", n.dbl));
            benchmark::DoNotOptimize(buf);
        }
    }
    s.SetItemsProcessed(s.iterations() * operand_count);
}

// Counted from 31 December 1899 as day 0, as BM_chrono_roundtrip does, the limits are 1 January of
// year 1 and 31 December 9999: 3652059 days with both ends included.
constexpr int32_t first_day = -693594;
constexpr int32_t last_day = 2958464;

void BM_date_roundtrip(benchmark::State &s)
{
    for (auto _ : s) {
        // The returned day numbers alone add up to about 4.1 * 10^12 over the range, far beyond 32
        // bits. Adding the day of the month makes the sum depend on both conversions.
        int64_t sum = 0;
        for (int32_t n = first_day; n <= last_day; ++n) {
            int16_t mdy[3];
            int32_t back = 0;
            rjulmdy(n, mdy);
            rmdyjul(mdy, &back);
            sum += back + mdy[1];
        }
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(s.iterations() * (last_day - first_day + 1));
}

void BM_chrono_roundtrip(benchmark::State &s)
{
    namespace chr = std::chrono;
    const chr::sys_days epoch = chr::sys_days{chr::year{1899} / chr::December / 31};
    for (auto _ : s) {
        int64_t sum = 0;
        for (int32_t n = first_day; n <= last_day; ++n) {
            const chr::year_month_day ymd{epoch + chr::days{n}};
            // Forces the calendar date to exist as a value, so the compiler cannot fold the two
            // conversions back into n.
            benchmark::DoNotOptimize(ymd);
            const auto back = (chr::sys_days{ymd} - epoch).count();
            sum += back + static_cast<unsigned>(ymd.day());
        }
        benchmark::DoNotOptimize(sum);
    }
    s.SetItemsProcessed(s.iterations() * (last_day - first_day + 1));
}

BENCHMARK(BM_decadd);
BENCHMARK(BM_decimal128_add);
BENCHMARK(BM_decmul);
BENCHMARK(BM_decimal128_mul);
BENCHMARK(BM_decdiv);
BENCHMARK(BM_decimal128_div);
BENCHMARK(BM_deccmp);
BENCHMARK(BM_decimal128_cmp);
BENCHMARK(BM_deccvasc);
BENCHMARK(BM_strtod);
BENCHMARK(BM_dectoasc);
BENCHMARK(BM_snprintf_17g);
// One iteration walks the whole date range, hence milliseconds for this pair.
BENCHMARK(BM_date_roundtrip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_chrono_roundtrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // DECIMAL text reads the locale's number conventions from the build's locale files.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    // Values inherited from the shell are removed before the runtime is attached, so that they
    // cannot differ from one run to the next.
    for (const char *v : {"CLIENT_LOCALE", "DBMONEY"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // Each row holds a label, the runtime's benchmark and its peer. The names must match the
    // registered functions. With 100 ns for the runtime and 250 ns for the peer the ratio is 2.5.
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Speed ratio (other time / runtime time; above 1 the runtime is faster):",
         {{"decadd   vs decimal128 +", "BM_decadd", "BM_decimal128_add"},
          {"decmul   vs decimal128 *", "BM_decmul", "BM_decimal128_mul"},
          {"decdiv   vs decimal128 /", "BM_decdiv", "BM_decimal128_div"},
          {"deccmp   vs decimal128 <=>", "BM_deccmp", "BM_decimal128_cmp"},
          {"deccvasc vs strtod", "BM_deccvasc", "BM_strtod"},
          {"dectoasc vs snprintf %.17g", "BM_dectoasc", "BM_snprintf_17g"},
          {"rjulmdy+rmdyjul vs std::chrono", "BM_date_roundtrip", "BM_chrono_roundtrip"}}});
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
