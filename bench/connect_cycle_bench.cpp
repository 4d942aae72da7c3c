// CONNECT and DISCONNECT cycles per second: a named connection of the runtime to the
// stand-in server over TCP loopback, opened with a user and closed in orderly mode (SQ_EXIT,
// the association released), against libpq's PQconnectdb and PQfinish on a local
// PostgreSQL with trust logins over TCP loopback (goal: at least libpq's rate), and the
// client's processor time per cycle against libpq's (goal: at most libpq's).  The same
// cycles through the password module on both ends (a second stand-in server whose entry
// names it) against cycles without it (goal: at least 0.8 of their rate).
//
// The peer needs a running PostgreSQL named by the libpq environment (PGHOST, PGPORT,
// PGUSER, PGDATABASE); bench/with_postgres.sh sets one up and stops it.  Built without
// libpq, or run without a server, the peer is skipped with a line that says so.
#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "bench_ratio.h"
#include "standin_run.h"

#include "core/tcb.h"
#include "sqliapi.h"
#include "sqlrt/sqli_conn.h"

#ifdef KIT_BENCH_HAVE_LIBPQ
#include "pg_peer.h"
#endif

#include "cfgreg.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// The stand-in server for the run, and the target of its database.
kit_bench::standin_run srv;
bool srv_ready = false;

// The second server, which takes logins through the password module only.
int pw_pid = -1;
std::string pw_dir;
bool pw_ready = false;

void cycles(benchmark::State &state, const std::string &target)
{
    void *u = vlm_alloc_conn_user(kit_bench::standin_user, kit_bench::standin_password);
    for (auto _ : state) {
        if (sqli_connect_open(1, SQLI_CONNECT_NAMED, target.c_str(), "cycle", u, 0) != 0 ||
            sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0) != 0) {
            state.SkipWithError("a connect or disconnect failed");
            break;
        }
    }
    vlm_free_conn_user(&u);
    state.SetItemsProcessed(state.iterations());
}

void BM_kit_connect_disconnect(benchmark::State &state)
{
    if (!srv_ready) {
        state.SkipWithError("no stand-in server");
        return;
    }
    cycles(state, "bench@plainsrv");
}

void BM_kit_connect_disconnect_pwcsm(benchmark::State &state)
{
    if (!pw_ready) {
        state.SkipWithError("no stand-in server with the password module");
        return;
    }
    cycles(state, "bench@pwsrv");
}

// An entry of the registry in use for a stand-in's port, with the module options given.
bool write_entry(const char *name, const char *port, const char *options)
{
    reg_server_entry e{};
    e.size = sizeof e;
    std::snprintf(e.name, sizeof e.name, "%s", name);
    std::snprintf(e.host, sizeof e.host, "127.0.0.1");
    std::snprintf(e.service, sizeof e.service, "%s", port);
    std::snprintf(e.protocol, sizeof e.protocol, "vxsoctcp");
    std::snprintf(e.options, sizeof e.options, "%s", options);
    return VelmRegSqlHostsEx2("", CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) == 0;
}

// Starts the second server with the module on its side; the module configuration (the same
// file for the client) goes first into the environment.
bool start_pw_server(const std::string &plain_port)
{
    std::string tmpl = "/tmp/connect_cycle_pw_XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr)
        return false;
    pw_dir = tmpl;
    const std::string cfg = pw_dir + "/concsm.cfg";
    std::ofstream(cfg) << "PW(\"" << KIT_BENCH_BUILD_DIR << "/lib/csm/pwcsm.so\")\n";
    ::chmod(cfg.c_str(), 0600);
    ::setenv("VELMORTACONCSMCFG", cfg.c_str(), 1);
    const std::string cmd = std::string("STANDIN_USER=") + kit_bench::standin_user +
                            " STANDIN_PASSWORD=" + kit_bench::standin_password +
                            " VELMSRV='" + KIT_BENCH_BUILD_DIR + "/bin/velmsrv' '" + STANDIN_ENV + "' '" + pw_dir +
                            "/srv' --options 'csm=(PW)'";
    pw_pid = standin_test::start_standin(cmd);
    if (pw_pid <= 0) {
        std::fprintf(stderr, "no stand-in server with the password module: %s\n", cmd.c_str());
        return false;
    }
    // Both servers as entries of the registry now in use.
    return write_entry("plainsrv", plain_port.c_str(), "") &&
           write_entry("pwsrv", std::getenv("STANDIN_PORT"), "csm=(PW)");
}

#ifdef KIT_BENCH_HAVE_LIBPQ
bool pg_ready = false;

bool pg_check()
{
    PGconn *c = kit_bench::pg_connect("connect_cycle_bench");
    PQfinish(c);
    return c != nullptr;
}

void BM_pq_connect_finish(benchmark::State &state)
{
    if (!pg_ready) {
        state.SkipWithError("no PostgreSQL server");
        return;
    }
    for (auto _ : state) {
        PGconn *c = PQconnectdb("");
        const bool ok = PQstatus(c) == CONNECTION_OK;
        PQfinish(c);
        if (!ok) {
            state.SkipWithError("a connect failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_pq_connect_finish)->UseRealTime();
#endif

BENCHMARK(BM_kit_connect_disconnect)->UseRealTime();
BENCHMARK(BM_kit_connect_disconnect_pwcsm)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
#ifdef KIT_BENCH_HAVE_LIBPQ
    pg_ready = pg_check();
#else
    std::printf("PostgreSQL peer skipped: built without libpq (install libpq-dev and configure again)\n");
#endif
    srv_ready = srv.start("connect_cycle_bench");
    if (srv_ready) {
        const std::string plain_port = std::getenv("STANDIN_PORT");
        pw_ready = start_pw_server(plain_port);
        srv_ready = write_entry("plainsrv", plain_port.c_str(), "");
    }
    const int rc = kit_bench::run_with_ratios(
        argc, argv,
        {"Connections per second as a share of the peer's (goals: libpq's 1.00, without the module 0.80):",
         {{"CONNECT and DISCONNECT: runtime / PQconnectdb and PQfinish", "BM_kit_connect_disconnect",
           "BM_pq_connect_finish"},
          {"CONNECT and DISCONNECT: with pwcsm / without", "BM_kit_connect_disconnect_pwcsm",
           "BM_kit_connect_disconnect"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall,
         "The client's processor time per cycle in units of libpq's (goal: at most 1.00):",
         {{"CONNECT and DISCONNECT: runtime / PQconnectdb and PQfinish", "BM_kit_connect_disconnect",
           "BM_pq_connect_finish"}}});
    if (pw_pid > 0)
        standin_test::stop_standin(pw_pid);
    srv.stop();
    if (!pw_dir.empty() && std::system(("rm -rf '" + pw_dir + "'").c_str()) != 0)
        std::fprintf(stderr, "cannot remove %s\n", pw_dir.c_str());
    return rc;
}
