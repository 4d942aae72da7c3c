// The expression evaluator against SQLite in one run: MATCHES through exescmatches (CHAR
// operands, the byte matcher of a single-byte locale) and that matcher alone against
// sqlite3_strglob on typical patterns, LIKE through exesclike against sqlite3_strlike, and the growth of time for a pathological pattern ('*a' repeated, then 'b',
// against a run of 'a') when the subject doubles; then excmp and exadd per second against the
// operations they dispatch to (charcmp and decadd), which shows the cost of choosing the type
// and converting the operands.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "genlib/wildmatch.h"
#include "decimal.h"
#include "vlmbytes.h"
#include "vlmexpr.h"

#include <sqlite3.h>

#include <cstdio>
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

// Every subject against every pattern.
template <size_t S, size_t P>
std::vector<pair_text> crossed(const char *const (&subjects)[S], const char *const (&patterns)[P])
{
    std::vector<pair_text> out;
    for (const char *s : subjects)
        for (const char *p : patterns)
            out.push_back({s, p});
    return out;
}

const std::vector<pair_text> &typical()
{
    static const char *const subjects[] = {"Anderson", "martinez", "Smith-Jones", "invoice_2026_12.pdf",
                                           "ORD-000123-X", "customer@example.org", "zebra", "Mueller"};
    static const char *const patterns[] = {"A*", "*son", "*art*", "ORD-" "??????" "-?", "*.pdf",
                                           "*@*.org", "M?ller", "*e*e*", "[A-M]*", "[^a-m]*x"};
    static const std::vector<pair_text> rows = crossed(subjects, patterns);
    return rows;
}

// The evaluator's matcher (MATCHES or LIKE) on every row, CHAR operands.
using match_fn = int32_t (*)(value *, value *, value *, int32_t);

void eval_rows(benchmark::State &state, const std::vector<pair_text> &rows, match_fn match)
{
    if (!started()) {
        state.SkipWithError("no client locale");
        return;
    }
    std::vector<std::pair<value, value>> operands;
    for (const pair_text &r : rows)
        operands.emplace_back(char_value(r.subject), char_value(r.pattern));
    value result{};
    for (auto _ : state)
        for (auto &o : operands) {
            match(&o.first, &o.second, &result, '\\');
            benchmark::DoNotOptimize(result.v_val.vint);
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

void matches_eval(benchmark::State &state) { eval_rows(state, typical(), exescmatches); }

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

// LIKE on the same kind of texts, in lower case: sqlite3_strlike ignores the case of ASCII
// letters, the kit's LIKE does not, and on these texts the two mean the same.  One pattern
// takes its '_' literally through the escape character.
const std::vector<pair_text> &typical_like()
{
    static const char *const subjects[] = {"anderson", "martinez", "smith-jones", "invoice_2026_12.pdf",
                                           "ord-000123-x", "customer@example.org", "zebra", "mueller"};
    static const char *const patterns[] = {"a%", "%son", "%art%", "ord-" "______" "-_", "%.pdf",
                                           "%@%.org", "m_ller", "%e%e%", "invoice\\_%", "%z%"};
    static const std::vector<pair_text> rows = crossed(subjects, patterns);
    return rows;
}

void like_eval(benchmark::State &state) { eval_rows(state, typical_like(), exesclike); }

void like_strlike(benchmark::State &state)
{
    const auto &rows = typical_like();
    for (auto _ : state)
        for (const pair_text &r : rows)
            benchmark::DoNotOptimize(sqlite3_strlike(r.pattern.c_str(), r.subject.c_str(), '\\'));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}

// The evaluator's LIKE and the peer's on every row: false (with the rows printed) on a
// difference, so that the times compare the same answers.
bool like_results_agree()
{
    bool ok = true;
    for (const pair_text &r : typical_like()) {
        value sv = char_value(r.subject);
        value pv = char_value(r.pattern);
        value result{};
        exesclike(&sv, &pv, &result, '\\');
        const bool kit = result.v_val.vint != 0;
        const bool peer = sqlite3_strlike(r.pattern.c_str(), r.subject.c_str(), '\\') == 0;
        if (kit != peer) {
            std::fprintf(stderr, "'%s' LIKE '%s': kit %d, sqlite3_strlike %d\n", r.subject.c_str(),
                         r.pattern.c_str(), kit, peer);
            ok = false;
        }
    }
    return ok;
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
BENCHMARK(like_eval);
BENCHMARK(like_strlike);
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
    if (!started()) {
        std::fprintf(stderr, "no client locale\n");
        return 1;
    }
    if (!like_results_agree()) {
        std::fprintf(stderr, "the evaluator's LIKE and the peer's disagree: no timing\n");
        clientrt_dll_main(RT_PROCESS_DETACH);
        return 1;
    }
    kit_bench::ratio_summary summary{
        "peer time / kit time (above 1: the kit is faster; growth lines: time at 128 / at 64; "
        "items per second are in the runs above)",
        {{"exescmatches (MATCHES) vs sqlite3_strglob", "matches_eval", "matches_glob"},
         {"its byte matcher alone vs sqlite3_strglob", "matches_bytematch", "matches_glob"},
         {"exesclike (LIKE) vs sqlite3_strlike", "like_eval", "like_strlike"},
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
