// The server directory rereads the registry on every lookup.  One lookup of one entry
// through service1 (the server entry and the login data of its host) against opening and
// scanning the same two hive files with stdio for the same two lines; after the runs the
// ratio of the two times (goal: service1 within 3 times the scan).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include "cfgreg.h"
#include "core/tcb.h"
#include "platform/registry.h"
#include "srventry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

namespace {

std::string g_dir;

// A scratch registry with a few entries around the one looked up.
void make_registry()
{
    if (!g_dir.empty())
        return;
    char tmpl[] = "/tmp/srvdir_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        std::abort();
    g_dir = tmpl;
    setenv(PLAT_REGISTRY_DIR_ENV, g_dir.c_str(), 1);
    for (int i = 0; i < 8; ++i) {
        reg_server_entry e{};
        e.size = sizeof e;
        std::snprintf(e.name, sizeof e.name, "db%d", i);
        std::snprintf(e.host, sizeof e.host, "10.0.0.%d", i);
        std::strcpy(e.service, "9088");
        std::strcpy(e.protocol, "vksoctcp");
        std::strcpy(e.options, "k=0,s=2");
        if (VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) != 0)
            std::abort();
        reg_netrc_entry n{};
        n.size = sizeof n;
        std::strcpy(n.host, e.host);
        std::strcpy(n.user, "user");
        std::strcpy(n.password, "pw");
        if (VelmRegNetrcEx(CFGREG_OP_WRITE, &n) != 0)
            std::abort();
    }
}

void BM_service1(benchmark::State &state)
{
    make_registry();
    clientrt_dll_main(RT_PROCESS_ATTACH);
    srv_entry e{};
    for (auto _ : state) {
        if (service1(0, "db5", &e) != 0)
            state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(e.host[0]);
    }
    clientrt_dll_main(RT_PROCESS_DETACH);
}
BENCHMARK(BM_service1);

// The first line of a hive file that starts with `key`, as the stdio peer finds it.
bool scan(const std::string &path, const char *key, char *line, size_t size)
{
    FILE *f = std::fopen(path.c_str(), "r");
    if (f == nullptr)
        return false;
    bool found = false;
    size_t n = std::strlen(key);
    while (std::fgets(line, static_cast<int>(size), f) != nullptr)
        if (std::strncmp(line, key, n) == 0) {
            found = true;
            break;
        }
    std::fclose(f);
    return found;
}

void BM_stdio_scan(benchmark::State &state)
{
    make_registry();
    const std::string machine = g_dir + "/" PLAT_REGISTRY_MACHINE_FILE, user = g_dir + "/" PLAT_REGISTRY_USER_FILE;
    char line[1024];
    for (auto _ : state) {
        if (!scan(machine, "\"db5\"", line, sizeof line) || !scan(user, "\"10.0.0.5\"", line, sizeof line))
            state.SkipWithError("scan failed");
        benchmark::DoNotOptimize(line[0]);
    }
}
BENCHMARK(BM_stdio_scan);

} // namespace

int main(int argc, char **argv)
{
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"service1 time / stdio scan time (goal: at most 3):",
         {{"service1 vs stdio scan", "BM_service1", "BM_stdio_scan"}},
         kit_bench::ratio_form::ours_over_peer});
    if (!g_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
    return rc;
}
