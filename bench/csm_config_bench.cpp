// The communication-support configuration is read once per process.  Loading a generated
// file of a thousand lines (modules, groups of them and comments) into the module list
// against reading the same file line by line with getline alone; after the runs the ratio
// of the two times (goal: the load within 5 times the reading, which a parser that rescans
// its lines or list would miss).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "core/tcb.h"
#include "net/asf.h"
#include "net/csm.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string g_dir, g_file;

void make_file()
{
    if (!g_file.empty())
        return;
    char tmpl[] = "/tmp/csm_config_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        std::abort();
    g_dir = tmpl;
    g_file = g_dir + "/concsm.cfg";
    std::ofstream out(g_file);
    for (int i = 0; i < 1000; ++i) {
        if (i % 10 == 9)
            out << "# group of the nine modules above\ngrp" << i << " mod" << i - 1 << ", mod"
                << i - 2 << ", mod" << i - 3 << "\n";
        else
            out << "mod" << i << "(\"client=/opt/csm/mod" << i << ".so, server=/opt/csm/srv" << i
                << ".so\", \"g=" << i << "\", \"c=1\")\n";
    }
    out.close();
    ::chmod(g_file.c_str(), 0600);
}

void BM_csm_config_load(benchmark::State &state)
{
    make_file();
    setenv("VELMORTACONCSMCFG", g_file.c_str(), 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    asf_callctl ctl{};
    ctl.flags = ASF_CALL_SYNC;
    ctl.timeout = -1;
    asf_request init;
    asf_request_init(ASF_INIT, &init);
    init.u.init.flags = ASF_INIT_FULL;
    if (ASF_Call(&ctl, &init) != 0)
        state.SkipWithError("init failed");
    for (auto _ : state) {
        if (csm_config_load(&ctl) != 0) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(csm_config_list()->count);
        // The unload runs once per process at shutdown: it is not what is measured.
        state.PauseTiming();
        csm_config_unload(&ctl);
        state.ResumeTiming();
    }
    asf_request down;
    asf_request_init(ASF_SHUTDOWN, &down);
    ASF_Call(&ctl, &down);
    clientrt_dll_main(RT_PROCESS_DETACH);
}
BENCHMARK(BM_csm_config_load);

void BM_getline(benchmark::State &state)
{
    make_file();
    for (auto _ : state) {
        FILE *f = std::fopen(g_file.c_str(), "r");
        if (f == nullptr) {
            state.SkipWithError("open failed");
            break;
        }
        char *line = nullptr;
        size_t cap = 0;
        size_t lines = 0;
        while (::getline(&line, &cap, f) > 0)
            ++lines;
        std::free(line);
        std::fclose(f);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_getline);

} // namespace

int main(int argc, char **argv)
{
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"csm_config_load time / getline time (goal: at most 5):",
         {{"csm_config_load vs getline", "BM_csm_config_load", "BM_getline"}},
         kit_bench::ratio_form::ours_over_peer, kit_bench::clock_kind::processor});
    if (!g_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
    return rc;
}
