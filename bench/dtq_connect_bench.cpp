// The routine interface's connections against the runtime's, on the stand-in server, in one
// run: a login and logout (tq_login with tq_logout) against a CONNECT and DISCONNECT
// (sqli_connect_open with sqli_connect_close) of the same database, user and password (goal:
// at least 0.9 of the runtime's rate); and calls alternating between two connections, each
// made current for its call and dormant again (tq_iskws, which asks nothing of the server),
// against the runtime switching between the same two with sqli_connect_set (goal: at least
// 0.8).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "dtq_linked.h"
#include "standin_run.h"

#include "sqlcursor.h"

#include <string>

namespace {

kit_bench::standin_run srv;
bool ready = false;

// The library's imports, bound to the runtime linked into this program (the same entries
// its ordinals name in the shared runtime).
tq_connection *new_connection()
{
    tq_connection_info info{std::getenv("VELMORTASERVER"), 0, nullptr, 0, 0};
    return tq_server_connect(&info);
}

tq_database_info bench_login()
{
    return tq_database_info{const_cast<char *>("bench"), const_cast<char *>(kit_bench::standin_user),
                            const_cast<char *>(kit_bench::standin_password)};
}

void BM_tq_login_logout(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    tq_connection *c = new_connection();
    tq_database_info d = bench_login();
    // A connection logs in once; each later round opens again with the stored login.
    if (c == nullptr || tq_login(c, &d) != 0 || tq_logout(c) != 0) {
        state.SkipWithError("the first login failed");
        tq_close(c);
        return;
    }
    for (auto _ : state) {
        if (tq_server_reconnect(c) != 0 || tq_logout(c) != 0) {
            state.SkipWithError("a login failed");
            break;
        }
    }
    tq_close(c);
}

void BM_sqli_connect_close(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    const std::string target = kit_bench::standin_run::bench_target();
    int n = 0;
    for (auto _ : state) {
        const std::string name = "peer" + std::to_string(++n);
        void *u = vlm_alloc_conn_user(kit_bench::standin_user, kit_bench::standin_password);
        const int32_t rc = sqli_connect_open(1, 0, target.c_str(), name.c_str(), u, 1);
        vlm_free_conn_user(&u);
        if (rc != 0 || sqli_connect_close(3, nullptr, 0, 0) != 0) {
            state.SkipWithError("a CONNECT failed");
            break;
        }
    }
}

void BM_tq_alternate(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    tq_connection *a = new_connection();
    tq_connection *b = new_connection();
    tq_database_info d = bench_login();
    if (tq_login(a, &d) != 0 || tq_login(b, &d) != 0) {
        state.SkipWithError("the logins failed");
    } else {
        for (auto _ : state) {
            if (tq_iskws(a) < 0 || tq_iskws(b) < 0) {
                state.SkipWithError("a call failed");
                break;
            }
        }
    }
    tq_close(a);
    tq_close(b);
}

void BM_sqli_connect_set(benchmark::State &state)
{
    if (!ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    const std::string target = kit_bench::standin_run::bench_target();
    for (const char *name : {"alt1", "alt2"}) {
        void *u = vlm_alloc_conn_user(kit_bench::standin_user, kit_bench::standin_password);
        sqli_connect_open(1, 0, target.c_str(), name, u, 1);
        vlm_free_conn_user(&u);
        sqli_connect_set(0, name, 1);
    }
    for (auto _ : state) {
        for (const char *name : {"alt1", "alt2"}) {
            if (sqli_connect_set(0, name, 0) != 0 || vlm_iskws() < 0 || sqli_connect_set(0, name, 1) != 0) {
                state.SkipWithError("a switch failed");
                break;
            }
        }
    }
    for (const char *name : {"alt1", "alt2"})
        sqli_connect_close(0, name, 0, 0);
}

BENCHMARK(BM_tq_login_logout)->UseRealTime();
BENCHMARK(BM_sqli_connect_close)->UseRealTime();
BENCHMARK(BM_tq_alternate)->UseRealTime();
BENCHMARK(BM_sqli_connect_set)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    ready = srv.start("dtq_connect_bench");
    kit_bench::dtq_bind_linked_runtime();
    if (ready && tq_init_library(0) < 0) {
        std::fprintf(stderr, "the routine interface does not start\n");
        ready = false;
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Rate of the routine interface as a share of the runtime's (goals: 0.9 and 0.8):",
         {{"tq_login + tq_logout / sqli_connect_open + sqli_connect_close", "BM_tq_login_logout",
           "BM_sqli_connect_close"},
          {"two connections in turn: tq_ calls / sqli_connect_set", "BM_tq_alternate", "BM_sqli_connect_set"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
    tq_cleanup();
    srv.stop();
    return rc;
}
