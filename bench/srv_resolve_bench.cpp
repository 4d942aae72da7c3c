// Resolving a server group into connection candidates: the group's entry, its three members,
// their option texts, the login data of each member's host and the hook library loaded and
// unloaded for each login, against three service1 lookups of the same entries; after the
// runs the ratio of the two times (goal: the resolution within 3 times the lookups).
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"

#include "cfgreg.h"
#include "core/tcb.h"
#include "net/srv_candidate.h"
#include "sqlrt/sqli_auth.h"
#include "platform/registry.h"
#include "srventry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string g_dir;
const char *const members[] = {"m1", "m2", "m3"};

void write_value(const std::string &group)
{
    plat_hkey k = nullptr;
    if (plat_reg_open_key(PLAT_HKEY_LOCAL_MACHINE, CFGREG_SERVERS_KEY "\\Standard", &k) != 0)
        std::abort();
    uint32_t type = 0, size = 0;
    if (plat_reg_query_value(k, group.c_str(), &type, nullptr, &size) != 0)
        std::abort();
    std::string data(size, '\0');
    if (plat_reg_query_value(k, group.c_str(), &type, data.data(), &size) != 0)
        std::abort();
    data.pop_back();
    for (const char *m : members)
        data += std::string("member=") + m + std::string(1, '\0');
    data += '\0';
    if (plat_reg_set_value(k, group.c_str(), PLAT_REG_MULTI_SZ, data.data(), static_cast<uint32_t>(data.size())) != 0)
        std::abort();
    plat_reg_close_key(k);
}

// A scratch registry with the group g1 of three members, each with login data for its host.
void make_registry()
{
    if (!g_dir.empty())
        return;
    char tmpl[] = "/tmp/srv_resolve_bench_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        std::abort();
    g_dir = tmpl;
    setenv(PLAT_REGISTRY_DIR_ENV, g_dir.c_str(), 1);
    // The hook library is the build's own.
    setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
    auto add = [](const char *name, const char *host, const char *service, const char *protocol, const char *options) {
        reg_server_entry e{};
        e.size = sizeof e;
        std::strcpy(e.name, name);
        std::strcpy(e.host, host);
        std::strcpy(e.service, service);
        std::strcpy(e.protocol, protocol);
        std::strcpy(e.options, options);
        if (VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) != 0)
            std::abort();
    };
    for (int i = 0; i < 3; ++i) {
        char host[32];
        std::snprintf(host, sizeof host, "10.0.0.%d", i + 1);
        add(members[i], host, "9088", "vksoctcp", "k=0,s=2,b=4096");
        reg_netrc_entry n{};
        n.size = sizeof n;
        std::strcpy(n.host, host);
        std::strcpy(n.user, "user");
        std::strcpy(n.password, "pw");
        if (VelmRegNetrcEx(CFGREG_OP_WRITE, &n) != 0)
            std::abort();
    }
    add("g1", "-", "-", "group", "");
    write_value("g1");
}

void resolve_group(benchmark::State &state, int32_t marked)
{
    make_registry();
    clientrt_dll_main(RT_PROCESS_ATTACH);
    asf_credential login{ASF_LOGIN_USER, const_cast<char *>("anna"), const_cast<char *>("pw"), 0, 0};
    asf_address address{3, const_cast<char *>("stores@g1")};
    // With the server-lookup mark set the hook answers without loading its library: the
    // second line of the summary shows what the loads cost.
    sqli_srvlookup_mark(marked);
    for (auto _ : state) {
        asf_callctl ctl{};
        srv_candidate_list *list = nullptr;
        if (srv_resolve(&ctl, 0, &login, &address, &list) != 0 || list->count != 3) {
            state.SkipWithError("resolution failed");
            break;
        }
        benchmark::DoNotOptimize(list->slots[2].address);
        asf_srvlist_free(list);
    }
    sqli_srvlookup_mark(0);
    clientrt_dll_main(RT_PROCESS_DETACH);
}
void BM_srv_resolve_group(benchmark::State &state) { resolve_group(state, 0); }
void BM_srv_resolve_group_unloaded(benchmark::State &state) { resolve_group(state, 1); }
BENCHMARK(BM_srv_resolve_group);
BENCHMARK(BM_srv_resolve_group_unloaded);

void BM_service1_three(benchmark::State &state)
{
    make_registry();
    clientrt_dll_main(RT_PROCESS_ATTACH);
    srv_entry e{};
    for (auto _ : state) {
        for (const char *m : members)
            if (service1(0, m, &e) != 0)
                state.SkipWithError("lookup failed");
        benchmark::DoNotOptimize(e.host[0]);
    }
    clientrt_dll_main(RT_PROCESS_DETACH);
}
BENCHMARK(BM_service1_three);

} // namespace

int main(int argc, char **argv)
{
    int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"srv_resolve of a three-member group / three service1 lookups (goal: at most 3):",
         {{"srv_resolve vs service1 x3", "BM_srv_resolve_group", "BM_service1_three"},
          {"same, hook library not loaded", "BM_srv_resolve_group_unloaded", "BM_service1_three"}},
         kit_bench::ratio_form::ours_over_peer});
    if (!g_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(g_dir, ec);
    }
    return rc;
}
