// The expression evaluator against SQLite in one run: MATCHES through exescmatches (CHAR
// operands, the byte matcher of a single-byte locale) and that matcher alone against
// sqlite3_strglob on typical patterns, and the growth of time for a pathological pattern ('*a' repeated, then 'b',
// against a run of 'a') when the subject doubles; then excmp and exadd per second against the
// operations they dispatch to (charcmp and decadd), which shows the cost of choosing the type
// and converting the operands.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/wildmatch.h"
#include "decimal.h"
#include "vlmbytes.h"
#include "vlmexpr.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace vlm_sql;

bool started()
{
    static const bool ok = [] {
        setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
        setenv("CLIENT_LOCALE", "en_US.1252", 1);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        if (lvx_init() != 0)
            return false;
        // The first range after the locale is bound computes the collation places of the
        // bytes once; the runs measure the calls after it.
        wm_bytematch(reinterpret_cast<const unsigned char *>("b"), 1,
                     reinterpret_cast<const unsigned char *>("[a-c]"), 5, '*', '?', '\\');
        return true;
    }();
    return ok;
}

value char_value(const std::string &s)
{
    value v{};
    v.v_type = SQLCHAR;
    v.v_val.vchar.vcp = const_cast<char *>(s.data());
    v.v_val.vchar.vlen = static_cast<int32_t>(s.size());
    return v;
}

struct pair_text {
    std::string subject;
    std::string pattern;   // the MATCHES form is also the glob
};

const std::vector<pair_text> &typical()
{
    static const std::vector<pair_text> rows = [] {
        const char *subjects[] = {"Anderson", "martinez", "Smith-Jones", "invoice_2026_12.pdf",
                                  "ORD-000123-X", "customer@example.org", "zebra", "Mueller"};
        const char *patterns[] = {"A*", "*son", "*art*", "ORD-" "??????" "-?", "*.pdf",
                                  "*@*.org", "M?ller", "*e*e*", "[A-M]*", "[^a-m]*x"};
        std::vector<pair_text> out;
        for (const char *s : subjects)
            for (const char *p : patterns)
                out.push_back({s, p});
        return out;
    }();
    return rows;
}

void matches_eval(benchmark::State &state)
{
    if (!started()) {
        state.SkipWithError("no client locale");
        return;
    }
    const auto &rows = typical();
    std::vector<std::pair<value, value>> operands;
    for (const pair_text &r : rows)
        operands.emplace_back(char_value(r.subject), char_value(r.pattern));
    value result{};
    for (auto _ : state)
        for (auto &o : operands) {
            exescmatches(&o.first, &o.second, &result, '\\');
            benchmark::DoNotOptimize(result.v_val.vint);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

// The byte matcher the evaluator calls, alone.
void matches_bytematch(benchmark::State &state)
{
    started();
    const auto &rows = typical();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(wm_bytematch(
                reinterpret_cast<const unsigned char *>(r.subject.data()),
                static_cast<int32_t>(r.subject.size()),
                reinterpret_cast<const unsigned char *>(r.pattern.data()),
                static_cast<int32_t>(r.pattern.size()), '*', '?', '\\'));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void matches_glob(benchmark::State &state)
{
    const auto &rows = typical();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(sqlite3_strglob(r.pattern.c_str(), r.subject.c_str()));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

std::pair<std::string, std::string> pathological(int64_t n)
{
    std::string p;
    for (int i = 0; i < 4; ++i)
        p += "*a";
    p += "b";
    return {std::string(static_cast<size_t>(n), 'a'), p};
}

void patho_eval(benchmark::State &state, int64_t n)
{
    started();
    const auto [s, p] = pathological(n);
    value sv = char_value(s);
    value pv = char_value(p);
    value r{};
    for (auto _ : state) {
        exescmatches(&sv, &pv, &r, '\\');
        benchmark::DoNotOptimize(r.v_val.vint);
    }
}

void patho_glob(benchmark::State &state, int64_t n)
{
    const auto [s, p] = pathological(n);
    for (auto _ : state)
        benchmark::DoNotOptimize(sqlite3_strglob(p.c_str(), s.c_str()));
}

void patho_eval_64(benchmark::State &s) { patho_eval(s, 64); }
void patho_eval_128(benchmark::State &s) { patho_eval(s, 128); }
void patho_glob_64(benchmark::State &s) { patho_glob(s, 64); }
void patho_glob_128(benchmark::State &s) { patho_glob(s, 128); }

// excmp of two CHAR values, which compares them blank-padded, against charcmp itself.
const char *const names[] = {"Anderson  ", "Anderson", "Mueller", "Muller", "zebra", "Zebra"};

void compare_eval(benchmark::State &state)
{
    started();
    std::vector<value> v;
    for (const char *n : names)
        v.push_back(char_value(n));
    value r{};
    for (auto _ : state)
        for (size_t i = 0; i + 1 < v.size(); ++i) {
            excmp(EX_OP_LT, &v[i], &v[i + 1], &r);
            benchmark::DoNotOptimize(r.v_val.vint);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size() - 1));
}

void compare_charcmp(benchmark::State &state)
{
    std::vector<std::string> v(std::begin(names), std::end(names));
    for (auto _ : state)
        for (size_t i = 0; i + 1 < v.size(); ++i)
            benchmark::DoNotOptimize(charcmp(v[i].data(), static_cast<int32_t>(v[i].size()),
                                             v[i + 1].data(), static_cast<int32_t>(v[i + 1].size())) < 0);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size() - 1));
}

// exadd of two DECIMAL values against decadd on the same digits.
void add_eval(benchmark::State &state)
{
    started();
    value a{};
    a.v_type = SQLDECIMAL;
    a.v_prec = 0x0802;
    deccvasc("123456.78", 9, &a.v_val.vdecstruct.vdec);
    value b = a;
    deccvasc("-98.7", 5, &b.v_val.vdecstruct.vdec);
    value r{};
    for (auto _ : state) {
        exadd(&a, &b, &r);
        benchmark::DoNotOptimize(r.v_val.vdecstruct.vdec.dec_ndgts);
    }
    state.SetItemsProcessed(state.iterations());
}

void add_decadd(benchmark::State &state)
{
    dec_t a;
    dec_t b;
    dec_t r;
    deccvasc("123456.78", 9, &a);
    deccvasc("-98.7", 5, &b);
    for (auto _ : state) {
        decadd(&a, &b, &r);
        benchmark::DoNotOptimize(r.dec_ndgts);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(matches_eval);
BENCHMARK(matches_bytematch);
BENCHMARK(matches_glob);
BENCHMARK(patho_eval_64);
BENCHMARK(patho_eval_128);
BENCHMARK(patho_glob_64);
BENCHMARK(patho_glob_128);
BENCHMARK(compare_eval);
BENCHMARK(compare_charcmp);
BENCHMARK(add_eval);
BENCHMARK(add_decadd);

} // namespace

int main(int argc, char **argv)
{
    kit_bench::ratio_summary summary{
        "peer time / kit time (above 1: the kit is faster; growth lines: time at 128 / at 64; "
        "items per second are in the runs above)",
        {{"exescmatches (MATCHES) vs sqlite3_strglob", "matches_eval", "matches_glob"},
         {"its byte matcher alone vs sqlite3_strglob", "matches_bytematch", "matches_glob"},
         {"pathological, subject 128: exescmatches vs sqlite3_strglob", "patho_eval_128", "patho_glob_128"},
         {"growth of exescmatches: time at 128 / time at 64", "patho_eval_64", "patho_eval_128"},
         {"growth of sqlite3_strglob: time at 128 / time at 64", "patho_glob_64", "patho_glob_128"},
         {"excmp of CHAR values vs charcmp", "compare_eval", "compare_charcmp"},
         {"exadd of DECIMAL values vs decadd", "add_eval", "add_decadd"}},
        kit_bench::ratio_form::peer_over_ours,
        kit_bench::clock_kind::processor};
    int rc = kit_bench::run_with_ratios(argc, argv, summary);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return rc;
}
