// The stand-in server of the build for a benchmark of the runtime against it: started
// through standin-env in a scratch folder of its own, with a user and password the
// benchmark logs in with, and the runtime attached with the build's locale files; at the
// end the runtime is detached, the server stopped and the folder removed.  A benchmark that
// includes it is given KIT_BENCH_BUILD_DIR and STANDIN_ENV by the build.
#ifndef BENCH_STANDIN_RUN_H
#define BENCH_STANDIN_RUN_H

#include <benchmark/benchmark.h>

#include "tree_paths.h"
#include "core/tcb.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/sqli_stmt.h"
#include "sqlrt/tests/standin_start.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kit_bench {

constexpr char standin_user[] = "alice";
constexpr char standin_password[] = "bench-pw";

struct standin_run {
    int pid = -1;
    std::string dir;

    // Starts the server in a folder named after NAME, with the server's options given;
    // false, with a line that says why, when it does not start.
    bool start(const char *name, const std::string &options = {})
    {
        std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            return false;
        dir = tmpl;
        const std::string cmd = std::string("STANDIN_USER=") + standin_user + " STANDIN_PASSWORD=" +
                                standin_password + " VELMSRV='" + KIT_BENCH_BUILD_DIR + "/bin/velmsrv' '" + STANDIN_ENV +
                                "' '" + dir + "'" + (options.empty() ? "" : " " + options);
        pid = standin_test::start_standin(cmd);
        if (pid <= 0) {
            std::fprintf(stderr, "no stand-in server: %s\n", cmd.c_str());
            return false;
        }
        ::setenv("VELMORTADIR", KIT_BENCH_BUILD_DIR, 1);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        return true;
    }
    // The database "bench" of the started server as a connection target.
    static std::string bench_target() { return std::string("bench@") + std::getenv("VELMORTASERVER"); }
    // A connection NAME to the database "bench" as the benchmark's user, made current: the
    // sqlcode, with a line that says why when it is not 0.
    static int32_t connect(const char *name)
    {
        void *u = vlm_alloc_conn_user(standin_user, standin_password);
        const std::string target = bench_target();
        const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_NAMED, target.c_str(), name, u, 0);
        vlm_free_conn_user(&u);
        if (rc != 0)
            std::fprintf(stderr, "CONNECT %s: %d %s\n", name, rc, fnsqlca()->sqlerrm);
        return rc;
    }
    // A statement without inputs on the current connection: the sqlcode.
    static int32_t run_statement(const char *text)
    {
        _vlm_statement r{0, 0};
        const char *const pieces[] = {text, nullptr};
        return sqli_stmt(1, &r, pieces, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    }
    // Stops what start began; with connected set, the current connection is closed first.
    void stop(bool connected = false)
    {
        if (pid > 0) {
            if (connected)
                sqli_conn_close_current(SQLI_CLOSE_ORDERLY, rt_check_sqli());
            clientrt_dll_main(RT_PROCESS_DETACH);
            standin_test::stop_standin(pid);
            pid = -1;
        }
        if (!dir.empty() && std::system(("rm -rf '" + dir + "'").c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
        dir.clear();
    }
};

// Empty round trips on the current connection for as long as the benchmark runs; a round
// trip that fails or loses the connection stops it with a line that says so.
inline void empty_roundtrips(benchmark::State &state)
{
    sqlitcb *s = rt_check_sqli();
    _vlm_cursor scratch{};
    for (auto _ : state) {
        sqli_roundtrip(&scratch, 0, s);
        if (*s->sqlcode != 0 || s->cur_conn == nullptr) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
}

} // namespace kit_bench

#endif
