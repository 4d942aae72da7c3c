// ITConnection's Close and Open cycles against the routine interface's tq_logout and
// tq_server_reconnect on the same stand-in server, in one run (goal: at least 0.9 of the
// routine interface's rate).  Both sides log in to the database "bench" as the same user;
// each round logs out and in again on one connection.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "standin_process.h"

#include "it/itconn.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char user[] = "alice";
constexpr char password[] = "bench-pw";
bool ready = false;

void BM_itconnection_close_open(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    const ITDBInfo p(ITString("bench"), ITString(user), ITString(std::getenv("VELMORTASERVER")), ITString(password));
    ITConnection c;
    if (c.Open(p) != 1) {
        state.SkipWithError("the first login failed");
        return;
    }
    for (auto _ : state) {
        if (c.Close() != 1 || c.Open() != 1) {
            state.SkipWithError("a login failed");
            break;
        }
    }
}

void BM_tq_logout_reconnect(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    tq_connection_info info{std::getenv("VELMORTASERVER"), 0, nullptr, 0, 0};
    tq_connection *c = tq_server_connect(&info);
    tq_database_info d{const_cast<char *>("bench"), const_cast<char *>(user), const_cast<char *>(password)};
    if (c == nullptr || tq_login(c, &d) != 0) {
        state.SkipWithError("the first login failed");
        tq_close(c);
        return;
    }
    for (auto _ : state) {
        if (tq_logout(c) != 0 || tq_server_reconnect(c) != 0) {
            state.SkipWithError("a login failed");
            break;
        }
    }
    tq_close(c);
}

BENCHMARK(BM_itconnection_close_open)->UseRealTime();
BENCHMARK(BM_tq_logout_reconnect)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    kit_bench::standin_process srv;
    const bool started = srv.start("cxxapi_connect_bench", user, password);
    ready = started && tq_init_library(0) >= 0;
    if (!ready)
        std::fprintf(stderr, "no stand-in server, or the routine interface does not start\n");
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate of ITConnection as a share of the routine interface's (goal: 0.9):",
         {{"ITConnection Close + Open / tq_logout + tq_server_reconnect", "BM_itconnection_close_open",
           "BM_tq_logout_reconnect"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    tq_cleanup();
    srv.stop();
    return rc;
}
