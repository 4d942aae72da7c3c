// Handing a client association to a started program against opening a fresh one, both
// against the stand-in server over loopback.  Each iteration starts this program again by
// fork and exec as the child: after a hand-over (ASF_SHUTDOWN with flag 1 in this process)
// the child takes the association over at ASF_INIT, and for the fresh open it opens its own
// (the connect exchange with a login); either way it then runs one SQ_EOT round trip and
// ends.  The time runs from the shutdown (or the fork) to the child's end, so both sides pay
// the same process start.  The summary gives the open's time over the hand-over's (wall
// clock); the goal is at least 1, the hand-over no slower than the open.
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "../clientrt/net/tests/asf_handover_calls.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"
#include "platform/user_table.h"
#include "standin_server.h"

namespace {

using namespace handover_calls;

constexpr char user[] = "alice";
constexpr char password[] = "secret";

// The server, started once for the whole run in a directory of its own; its directory
// entry is what the default server names.
struct server : kit_bench::standin_server {
    server() : kit_bench::standin_server("asf_handover_bench", user, password)
    {
        if (pid < 0)
            return;
        ::setenv("VELMKIT_REGISTRY_DIR", (data + "/registry").c_str(), 1);
        ::setenv("VELMORTASERVER", "velmsrv", 1);
    }
};

server &the_server()
{
    static server s;
    return s;
}

// Starts this program as the child of the mode and waits for it; true when it succeeded.
bool run_child(const char *mode)
{
    pid_t child = ::fork();
    if (child == 0) {
        char *const args[] = {const_cast<char *>("asf_handover_bench"), const_cast<char *>(mode),
                              nullptr};
        ::execv("/proc/self/exe", args);
        ::_exit(127);
    }
    int st = 0;
    return child > 0 && ::waitpid(child, &st, 0) == child && WIFEXITED(st) &&
           WEXITSTATUS(st) == 0;
}

// What this process still holds of a hand-over: the published read ends and variables.
void forget_published()
{
    for (const char *v : {"ASF_G", "ASF_C"}) {
        if (const char *fd = std::getenv(v); fd != nullptr)
            ::close(std::atoi(fd));
        ::unsetenv(v);
    }
}

// The child's side: one SQ_EOT round trip on the association taken over or opened.
int child(bool take)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    uint8_t status[2] = {};
    asf_assoc *a = nullptr;
    bool ok = init_layer(ASF_INIT_FULL | 0x1 | (take ? ASF_INIT_INHERIT : 0u), status, &a);
    if (ok && !take)
        a = open_default(user, password, status);
    ok = ok && a != nullptr && round_trip(a, std::string("\x00\x0c", 2)) == "000C";
    asf_callctl c;
    shutdown_layer(0, &c);
    clientrt_dll_main(RT_PROCESS_DETACH);
    return ok ? 0 : 1;
}

void BM_handover_takeover(benchmark::State &state)
{
    if (!the_server().up) {
        state.SkipWithError("no server");
        return;
    }
    clientrt_dll_main(RT_PROCESS_ATTACH);
    for (auto _ : state) {
        state.PauseTiming();
        uint8_t status[2] = {};
        asf_assoc *a = init_layer(ASF_INIT_FULL | 0x1, nullptr, nullptr)
                           ? open_default(user, password, status)
                           : nullptr;
        // The socket stays open here for the child; a program that hands over ends by exec,
        // this one closes its copy once the child is done.
        const auto *drv = a != nullptr ? static_cast<const asf_drvctx *>(a->drvctx) : nullptr;
        const int sock = drv != nullptr && drv->endpoint != nullptr ? drv->endpoint->handle : -1;
        state.ResumeTiming();
        asf_callctl c;
        if (sock < 0 || shutdown_layer(1, &c) != 0 || !run_child("--take")) {
            state.SkipWithError("hand-over");
            break;
        }
        state.PauseTiming();
        ::close(sock);
        forget_published();
        state.ResumeTiming();
    }
    forget_published();
    clientrt_dll_main(RT_PROCESS_DETACH);
}

void BM_fresh_open(benchmark::State &state)
{
    if (!the_server().up) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        if (!run_child("--open")) {
            state.SkipWithError("open");
            break;
        }
    }
}

BENCHMARK(BM_handover_takeover)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_fresh_open)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--take") == 0)
        return child(true);
    if (argc == 2 && std::strcmp(argv[1], "--open") == 0)
        return child(false);
    return kit_bench::run_with_ratios(
        argc, argv,
        {"Fresh open / hand-over and take-over, wall clock, to the first SQ_EOT in a started "
         "program (goal: at least 1):",
         {{"hand-over against a fresh open", "BM_handover_takeover", "BM_fresh_open"}},
         kit_bench::ratio_form::peer_over_ours,
         kit_bench::clock_kind::wall});
}
