// The preprocessor's runs per second against ecpg's on the same one-line source: each run
// is a whole program start (locale, message texts, command line, the passes over one line,
// the output file and the clean-up), waited for as the command driver waits.
//
// ecpg comes from Debian's libecpg-dev (bench/with_ecpg.sh installs it when missing); its
// benchmark is skipped when the program is not on the path.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "esql_sources.h"

extern char **environ;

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

// Runs the program with its arguments in dir, output to /dev/null; its exit status.
int run(const std::string &program, std::vector<std::string> args, const fs::path &dir)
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
    if (posix_spawnp(&pid, program.c_str(), &fa, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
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

BENCHMARK(BM_tarnc_one_line)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ecpg_one_line)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Runs per second, tarnc / ecpg (goal: at least 1):",
         {{"one-line source", "BM_tarnc_one_line", "BM_ecpg_one_line"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
}
