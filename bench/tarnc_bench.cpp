// The preprocessor against named peers, each run a whole program start waited for as the
// command driver waits:
// - runs per second on the same one-line source against ecpg (start-up, locale, message
//   texts, the passes over one line, the output file and the clean-up);
// - source lines per second of whole runs against ecpg on 10,000 C lines with 1,000
//   statements between them and on 100,000 lines with 10,000 (pass one, pass two and the
//   statements read to their end), with the peak resident size of a run of each, and on
//   10,000 lines with 1,000 definition statements (typed columns, indexes, views, GRANT), and
//   on 10,000 lines with 1,000 statements the checks generate code for, run by the checked
//   program;
// - source lines per second of tarnc -P against gcc -E -P doing the same job on C text
//   (an include, object-like macros, conditionals), on 10,000 and 100,000 lines and a
//   variant with a macro in every line;
// - tokens per second of the parse driver against bison's own parser, both built from the
//   driver's test grammar (tarnc/tests/driver_grammar) and compiled alike, on one token
//   stream of UPDATE, SELECT and nested-parenthesis items.
//
// ecpg comes from Debian's libecpg-dev (bench/with_ecpg.sh installs it when missing); a peer
// that is not on the path has its benchmark skipped.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "esql_sources.h"
#include "parse_tables.h"
#include "sql_tokens.h"

extern char **environ;

// The two parsers of the driver's test grammar, and what their actions need.
extern const p_gram p_dtest_gram;
std::string p_dtest_log;
bool p_dtest_quiet = true;
extern intptr_t p_lexval;
extern intptr_t p_dstock_lval;
int p_dstock_parse();
int p_dstock_lex();
void p_dstock_error(const char *message);

namespace {

namespace fs = std::filesystem;

// A private working directory with the paired sources of a mix.
struct workdir {
    fs::path dir;
    explicit workdir(const kit_bench::esql_mix &mix)
    {
        std::string tmpl = (fs::temp_directory_path() / "tarnc_bench_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir = tmpl;
        const kit_bench::esql_pair p = kit_bench::make_esql_pair(mix);
        std::ofstream(dir / "one.ec") << p.ec;
        std::ofstream(dir / "one.pgc") << p.pgc;
    }
    ~workdir()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// Runs the program with its arguments in dir, output to /dev/null; its exit status.  With
// peak_kib, the larger of it and the run's peak resident size (KiB) is kept there.
int run(const std::string &program, std::vector<std::string> args, const fs::path &dir,
        long *peak_kib = nullptr)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = -1;
    if (posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        struct rusage use {};
        wait4(pid, &status, 0, &use);
        if (peak_kib != nullptr && use.ru_maxrss > *peak_kib)
            *peak_kib = use.ru_maxrss;
    }
    posix_spawn_file_actions_destroy(&fa);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ecpg on the path, or empty.
std::string find_ecpg()
{
    const char *path = std::getenv("PATH");
    std::string rest = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos)
            end = rest.size();
        const fs::path p = fs::path(rest.substr(start, end - start)) / "ecpg";
        if (access(p.c_str(), X_OK) == 0)
            return p.string();
        start = end + 1;
    }
    return "";
}

void BM_tarnc_one_line(benchmark::State &state)
{
    workdir w({1, 0});
    const std::string tarnc = TARNC_PROGRAM;
    if (run(tarnc, {"one.ec"}, w.dir) != 0) {
        state.SkipWithError("tarnc failed on the one-line source");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run(tarnc, {"one.ec"}, w.dir));
    state.SetItemsProcessed(state.iterations());
}

void BM_ecpg_one_line(benchmark::State &state)
{
    workdir w({1, 0});
    const std::string ecpg = find_ecpg();
    if (ecpg.empty() || run(ecpg, {"one.pgc"}, w.dir) != 0) {
        state.SkipWithError("ecpg is not installed (bench/with_ecpg.sh installs it)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run(ecpg, {"one.pgc"}, w.dir));
    state.SetItemsProcessed(state.iterations());
}

// Whole runs (pass one, pass two, the statement reading) on a paired source of C lines with
// statements spread between them; source lines per second, and the largest peak resident
// size of a run (counter peak_KiB).
void corpus_benchmark(benchmark::State &state, bool ours, int lines, int statements,
                      bool definitions = false, bool checked = false,
                      kit_bench::esql_mix mix = {})
{
    mix.c_lines = lines;
    mix.statements = statements;
    mix.definitions = definitions;
    if (!mix.queries && !mix.changes)
        mix.checked = checked;
    workdir w(mix);
    const std::string program = !ours ? find_ecpg()
                              : checked ? std::string(TARNC_CHECKED_PROGRAM)
                                        : std::string(TARNC_PROGRAM);
    const std::vector<std::string> args{ours ? "one.ec" : "one.pgc"};
    if (program.empty() || run(program, args, w.dir) != 0) {
        state.SkipWithError(ours ? "tarnc failed on the corpus"
                                 : "ecpg is not installed (bench/with_ecpg.sh installs it)");
        return;
    }
    long peak = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(run(program, args, w.dir, &peak));
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

void BM_tarnc_corpus_10k(benchmark::State &state) { corpus_benchmark(state, true, 10000, 1000); }
void BM_ecpg_corpus_10k(benchmark::State &state) { corpus_benchmark(state, false, 10000, 1000); }
void BM_tarnc_corpus_100k(benchmark::State &state)
{
    corpus_benchmark(state, true, 100000, 10000);
}
void BM_ecpg_corpus_100k(benchmark::State &state)
{
    corpus_benchmark(state, false, 100000, 10000);
}

// The same with definition statements only: typed columns, indexes, views, sequences, GRANT
// and REVOKE.
void BM_tarnc_defs_10k(benchmark::State &state)
{
    corpus_benchmark(state, true, 10000, 1000, true);
}
void BM_ecpg_defs_10k(benchmark::State &state)
{
    corpus_benchmark(state, false, 10000, 1000, true);
}

// SELECTs with joins, conditions and expressions, through the whole pipeline with the C
// written.
void BM_tarnc_queries_10k(benchmark::State &state)
{
    kit_bench::esql_mix mix;
    mix.queries = true;
    corpus_benchmark(state, true, 10000, 1000, false, true, mix);
}
void BM_ecpg_queries_10k(benchmark::State &state)
{
    kit_bench::esql_mix mix;
    mix.queries = true;
    corpus_benchmark(state, false, 10000, 1000, false, true, mix);
}

// INSERT, UPDATE, DELETE and CREATE TABLE.
void BM_tarnc_changes_10k(benchmark::State &state)
{
    kit_bench::esql_mix mix;
    mix.changes = true;
    corpus_benchmark(state, true, 10000, 1000, false, false, mix);
}
void BM_ecpg_changes_10k(benchmark::State &state)
{
    kit_bench::esql_mix mix;
    mix.changes = true;
    corpus_benchmark(state, false, 10000, 1000, false, false, mix);
}

// The statements the checks generate code for (declare sections, CONNECT, INSERT, singleton
// SELECT, cursor loops, UPDATE, DELETE, COMMIT), through the whole pipeline with the C
// written.
void BM_tarnc_dml_10k(benchmark::State &state)
{
    corpus_benchmark(state, true, 10000, 1000, false, true);
}
void BM_ecpg_dml_10k(benchmark::State &state)
{
    corpus_benchmark(state, false, 10000, 1000, false, true);
}

BENCHMARK(BM_tarnc_queries_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ecpg_queries_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_changes_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ecpg_changes_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_dml_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ecpg_dml_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_corpus_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ecpg_corpus_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_corpus_100k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ecpg_corpus_100k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_defs_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ecpg_defs_10k)->UseRealTime()->Unit(benchmark::kMillisecond);

// A working directory with the paired directive sources.
struct directive_dir {
    fs::path dir;
    directive_dir(int lines, bool heavy)
    {
        std::string tmpl = (fs::temp_directory_path() / "tarnc_bench_XXXXXX").string();
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir = tmpl;
        const kit_bench::directive_pair p = kit_bench::make_directive_pair(lines, heavy);
        std::ofstream(dir / "src.ec") << p.ec;
        std::ofstream(dir / "src.c") << p.c;
        fs::create_directory(dir / "ec");
        fs::create_directory(dir / "c");
        std::ofstream(dir / "ec" / "inc.h") << p.header_ec;
        std::ofstream(dir / "c" / "inc.h") << p.header_c;
    }
    ~directive_dir()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void lines_benchmark(benchmark::State &state, bool ours, int lines, bool heavy)
{
    directive_dir w(lines, heavy);
    const std::string program = ours ? std::string(TARNC_PROGRAM) : "gcc";
    const std::vector<std::string> args =
        ours ? std::vector<std::string>{"-P", "-Iec", "src.ec"}
             : std::vector<std::string>{"-E", "-P", "-Ic", "src.c", "-o", "src.i"};
    if (run(program, args, w.dir) != 0) {
        state.SkipWithError(ours ? "tarnc -P failed" : "gcc -E is not available");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(run(program, args, w.dir));
    state.SetItemsProcessed(state.iterations() * lines);
}

void BM_tarnc_P_10k(benchmark::State &state) { lines_benchmark(state, true, 10000, false); }
void BM_cpp_10k(benchmark::State &state) { lines_benchmark(state, false, 10000, false); }
void BM_tarnc_P_100k(benchmark::State &state) { lines_benchmark(state, true, 100000, false); }
void BM_cpp_100k(benchmark::State &state) { lines_benchmark(state, false, 100000, false); }
void BM_tarnc_P_macros_10k(benchmark::State &state) { lines_benchmark(state, true, 10000, true); }
void BM_cpp_macros_10k(benchmark::State &state) { lines_benchmark(state, false, 10000, true); }

BENCHMARK(BM_tarnc_P_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_P_100k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_100k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tarnc_P_macros_10k)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cpp_macros_10k)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_tarnc_one_line)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ecpg_one_line)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One token stream for both parsers: items of the driver's test grammar, repeated.
struct token_stream {
    std::vector<int> codes;
    std::vector<intptr_t> values;
    size_t at = 0;
    long errors = 0;

    token_stream()
    {
        static const char name[] = "t";
        const intptr_t n = reinterpret_cast<intptr_t>(name);
        for (int i = 0; i < 2000; ++i) {
            for (int c : {P_UPDATE, IDENTIFIER, P_SET, IDENTIFIER, SEMI, P_SELECT, P_ALL_VMRT,
                          IDENTIFIER, SEMI, P_SELECT, IDENTIFIER, SEMI, LPAREN, LPAREN, LPAREN,
                          LPAREN, RPAREN, RPAREN, RPAREN, RPAREN, SEMI}) {
                codes.push_back(c);
                values.push_back(c == IDENTIFIER ? n : 0);
            }
        }
    }

    int next(intptr_t &value)
    {
        if (at == codes.size())
            return -1;
        value = values[at];
        return codes[at++];
    }
};

token_stream g_stream;

int driver_lex()
{
    return g_stream.next(p_lexval);
}

} // namespace

int p_dstock_lex()
{
    const int t = g_stream.next(p_dstock_lval);
    return t < 0 ? 0 : t;
}

void p_dstock_error(const char *)
{
    ++g_stream.errors;
}

namespace {

void BM_driver_tokens(benchmark::State &state)
{
    p_parser parser{};
    for (auto _ : state) {
        g_stream.at = 0;
        benchmark::DoNotOptimize(p_parse_run(&p_dtest_gram, &parser, driver_lex));
    }
    if (g_stream.errors != 0)
        state.SkipWithError("the driver met a syntax error");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_stream.codes.size()));
}

void BM_bison_tokens(benchmark::State &state)
{
    g_stream.errors = 0;
    for (auto _ : state) {
        g_stream.at = 0;
        benchmark::DoNotOptimize(p_dstock_parse());
    }
    if (g_stream.errors != 0)
        state.SkipWithError("bison's parser met a syntax error");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_stream.codes.size()));
}

BENCHMARK(BM_driver_tokens)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_bison_tokens)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Rate of tarnc / rate of its peer (goals: at least 1 against bison's parser and "
         "against ecpg, at least 0.5 against gcc -E):",
         {{"parse driver, tokens (bison's own parser, same grammar)", "BM_driver_tokens",
           "BM_bison_tokens"},
          {"one-line source, runs (ecpg)", "BM_tarnc_one_line", "BM_ecpg_one_line"},
          {"10,000 lines, 1,000 statements, whole runs (ecpg)", "BM_tarnc_corpus_10k",
           "BM_ecpg_corpus_10k"},
          {"100,000 lines, 10,000 statements, whole runs (ecpg)", "BM_tarnc_corpus_100k",
           "BM_ecpg_corpus_100k"},
          {"10,000 lines, 1,000 definition statements, whole runs (ecpg)", "BM_tarnc_defs_10k",
           "BM_ecpg_defs_10k"},
          {"10,000 lines, 1,000 checked statements, C written (ecpg)", "BM_tarnc_dml_10k",
           "BM_ecpg_dml_10k"},
          {"10,000 lines, 1,000 SELECTs with joins and expressions, C written (ecpg)",
           "BM_tarnc_queries_10k", "BM_ecpg_queries_10k"},
          {"10,000 lines, 1,000 INSERT, UPDATE, DELETE and CREATE TABLE (ecpg)",
           "BM_tarnc_changes_10k", "BM_ecpg_changes_10k"},
          {"10,000 lines, -P (gcc -E -P)", "BM_tarnc_P_10k", "BM_cpp_10k"},
          {"100,000 lines, -P (gcc -E -P)", "BM_tarnc_P_100k", "BM_cpp_100k"},
          {"10,000 macro lines, -P (gcc -E -P)", "BM_tarnc_P_macros_10k", "BM_cpp_macros_10k"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
}
