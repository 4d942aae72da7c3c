// rvalcvar of INTEGER, DECIMAL and CHAR values into their natural host types (a long, a
// dec_t with the value's own precision, a char array) against the plain copies a program
// would make of the same values (memcpy of the integer and of the dec_t, snprintf of the
// text into the array), one kind at a time and the three together as a row holds them.
// After the runs a summary gives the runtime's time in units of the peer's (goal: within 2
// for the row; a single integer or dec_t copy is a few instructions, against which the
// thread's conversion status that every conversion sets dominates).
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
#include "typed_value.h"

namespace {

constexpr int value_count = 1024;

// The entries of chars do not own their text: they point into the strings of texts, which must
// stay alive and unchanged as long as chars is used.
struct values {
    std::vector<value> ints, decs, chars;
    std::vector<std::string> texts;
};

const values &operands()
{
    // Built once, at the first call, and shared by all benchmarks, so runtime and peer convert
    // identical values.
    static const values v = [] {
        values r;
        std::mt19937 rng(20);
        r.texts.reserve(value_count);
        for (int i = 0; i < value_count; ++i) {
            value x{};
            x.v_type = vlm_sql::SQLINT;
            // The shift leaves 31 bits, 0 to 2147483647, which fit an int32_t. Taking off 2^30
            // centres them on zero: the range is -1073741824 to 1073741823.
            x.v_val.vlng = static_cast<int32_t>(rng() >> 1) - (1 << 30);
            r.ints.push_back(x);
            value d{};
            d.v_type = vlm_sql::SQLDECIMAL;
            d.v_prec = 0x1002;
            char text[32];
            // The second number is zero-padded to two digits: 1234 and 5 give "1234.05", where a
            // plain %u would give "1234.5". The longest text has 9 characters.
            std::snprintf(text, sizeof text, "%u.%02u", static_cast<unsigned>(rng() % 1000000u),
                          static_cast<unsigned>(rng() % 100u));
            deccvasc(text, static_cast<int32_t>(std::strlen(text)), &d.v_val.vdecstruct.vdec);
            r.decs.push_back(d);
            r.texts.push_back(std::string("name-") + std::to_string(rng() % 100000u));
        }
        // A second loop, run once texts is complete: a push_back that moved the strings would
        // leave the pointers taken here dangling. Short strings keep their characters inside the
        // std::string object itself, so even moving one matters.
        for (const std::string &t : r.texts) {
            value c{};
            c.v_type = vlm_sql::SQLCHAR;
            c.v_val.vchar.vcp = const_cast<char *>(t.c_str());
            c.v_val.vchar.vlen = static_cast<int32_t>(t.size());
            r.chars.push_back(c);
        }
        // Returning r is harmless to those pointers: a moved vector hands over its buffer, and the
        // strings stay at their addresses.
        return r;
    }();
    return v;
}

void BM_rvalcvar_integer(benchmark::State &s)
{
    // A copy, because rvalcvar takes a pointer to a non-const value while operands() is const. It
    // is made before the timed loop.
    std::vector<value> v = operands().ints;
    for (auto _ : s) {
        for (value &x : v) {
            long out = 0;
            int16_t ind = 0;
            // Both the status and the converted value go through DoNotOptimize, so the compiler
            // can drop neither the call nor its result.
            benchmark::DoNotOptimize(rvalcvar(&x, &out, CLONGTYPE, 0, &ind));
            benchmark::DoNotOptimize(out);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

void BM_memcpy_integer(benchmark::State &s)
{
    const std::vector<value> &v = operands().ints;
    for (auto _ : s) {
        for (const value &x : v) {
            long out = 0;
            // The indicator is read as well, since rvalcvar is also given one to fill.
            int16_t ind = x.v_ind;
            int32_t l;
            // The copy goes through an int32_t because the target is a long: the assignment widens
            // with the sign, so -5 stays -5, which a 4-byte copy straight into an 8-byte long
            // would not ensure.
            std::memcpy(&l, &x.v_val.vlng, sizeof l);
            out = l;
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(ind);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

void BM_rvalcvar_decimal(benchmark::State &s)
{
    std::vector<value> v = operands().decs;
    for (auto _ : s) {
        for (value &x : v) {
            dec_t out;
            int16_t ind = 0;
            // The value's own v_prec is passed as the target length, so source and target agree on
            // the precision.
            benchmark::DoNotOptimize(rvalcvar(&x, &out, CDECIMALTYPE, x.v_prec, &ind));
            benchmark::DoNotOptimize(out);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

void BM_memcpy_decimal(benchmark::State &s)
{
    const std::vector<value> &v = operands().decs;
    for (auto _ : s) {
        for (const value &x : v) {
            dec_t out;
            // The whole dec_t is copied as it stands, without a look at its precision or digits.
            std::memcpy(&out, &x.v_val.vdecstruct.vdec, sizeof out);
            benchmark::DoNotOptimize(out);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

void BM_rvalcvar_char(benchmark::State &s)
{
    std::vector<value> v = operands().chars;
    for (auto _ : s) {
        for (value &x : v) {
            // Room for 15 characters and the terminator. The longest text, "name-" with five
            // digits, has 10, so nothing is cut.
            char out[16];
            int16_t ind = 0;
            benchmark::DoNotOptimize(rvalcvar(&x, out, CCHARTYPE, sizeof out, &ind));
            benchmark::DoNotOptimize(out);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

void BM_snprintf_char(benchmark::State &s)
{
    const std::vector<value> &v = operands().chars;
    for (auto _ : s) {
        for (const value &x : v) {
            // The width of 15 pads on the right and the precision stops the read after vlen bytes:
            // "name-42" gives 7 characters, 8 blanks and the terminator, which fills the 16 bytes.
            char out[16];
            // The same blank-padded, terminated field as CCHARTYPE.
            benchmark::DoNotOptimize(std::snprintf(out, sizeof out, "%-*.*s",
                                                   static_cast<int>(sizeof out - 1),
                                                   static_cast<int>(x.v_val.vchar.vlen),
                                                   x.v_val.vchar.vcp));
            benchmark::DoNotOptimize(out);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

// The three kinds together, as a row of a fetch holds them.
void BM_rvalcvar_row(benchmark::State &s)
{
    // Copies texts too, but the pointers in the copied chars still lead to the strings of the
    // static original, which outlives the run.
    values v = operands();
    for (auto _ : s) {
        for (int i = 0; i < value_count; ++i) {
            long l = 0;
            dec_t d;
            char c[16];
            // One indicator serves all three conversions; each call gets the same address and
            // nothing here reads it back.
            int16_t ind = 0;
            benchmark::DoNotOptimize(rvalcvar(&v.ints[i], &l, CLONGTYPE, 0, &ind));
            benchmark::DoNotOptimize(rvalcvar(&v.decs[i], &d, CDECIMALTYPE, v.decs[i].v_prec, &ind));
            benchmark::DoNotOptimize(rvalcvar(&v.chars[i], c, CCHARTYPE, sizeof c, &ind));
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(d);
            benchmark::DoNotOptimize(c);
        }
    }
    // An item is a row of three values, so this rate does not compare directly with the
    // single-kind benchmarks.
    s.SetItemsProcessed(s.iterations() * value_count);
}

void BM_memcpy_snprintf_row(benchmark::State &s)
{
    const values &v = operands();
    for (auto _ : s) {
        for (int i = 0; i < value_count; ++i) {
            int32_t l;
            dec_t d;
            char c[16];
            // Here the integer stays an int32_t and no indicator is read, so this part does
            // slightly less than BM_memcpy_integer.
            std::memcpy(&l, &v.ints[i].v_val.vlng, sizeof l);
            std::memcpy(&d, &v.decs[i].v_val.vdecstruct.vdec, sizeof d);
            const value &x = v.chars[i];
            benchmark::DoNotOptimize(std::snprintf(c, sizeof c, "%-*.*s",
                                                   static_cast<int>(sizeof c - 1),
                                                   static_cast<int>(x.v_val.vchar.vlen),
                                                   x.v_val.vchar.vcp));
            benchmark::DoNotOptimize(l);
            benchmark::DoNotOptimize(d);
            benchmark::DoNotOptimize(c);
        }
    }
    s.SetItemsProcessed(s.iterations() * value_count);
}

// The function names are the keys by which the summary in main pairs each runtime benchmark with
// its peer.
BENCHMARK(BM_rvalcvar_row);
BENCHMARK(BM_memcpy_snprintf_row);
BENCHMARK(BM_rvalcvar_integer);
BENCHMARK(BM_memcpy_integer);
BENCHMARK(BM_rvalcvar_decimal);
BENCHMARK(BM_memcpy_decimal);
BENCHMARK(BM_rvalcvar_char);
BENCHMARK(BM_snprintf_char);

} // namespace

int main(int argc, char **argv)
{
    // The environment is settled before the attach, so the runtime cannot start with other values.
    // Removing the two variables below keeps the caller's shell from influencing the conversions.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    for (const char *v : {"CLIENT_LOCALE", "DBMONEY"})
        unsetenv(v);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    // The ratio is the runtime's time over the peer's, so lower is better: 30 ns against 20 ns
    // shows as 1.5, within the goal. It uses processor time, which leaves out time spent waiting
    // for a CPU.
    kit_bench::ratio_summary summary{
        "Runtime time in units of the plain copy's (goal: within 2):",
        {{"rvalcvar row of the three vs memcpy+snprintf", "BM_rvalcvar_row", "BM_memcpy_snprintf_row"},
         {"rvalcvar INTEGER -> long vs memcpy", "BM_rvalcvar_integer", "BM_memcpy_integer"},
         {"rvalcvar DECIMAL -> dec_t vs memcpy", "BM_rvalcvar_decimal", "BM_memcpy_decimal"},
         {"rvalcvar CHAR -> char[] vs snprintf", "BM_rvalcvar_char", "BM_snprintf_char"}},
        kit_bench::ratio_form::ours_over_peer,
        kit_bench::clock_kind::processor};
    const int rc = kit_bench::run_with_ratios(argc, argv, summary);
    // Detached only after every benchmark has finished, since the rvalcvar runs all rely on the
    // single attach above.
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
