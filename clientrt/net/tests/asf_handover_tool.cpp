// The two sides of a hand-over in one program, for the end-to-end test and the benchmark:
//
//     asf_handover_tool hand PASSWORD_FILE USER [--two]
//         opens a client association to the default server (VELMORTASERVER), shuts the
//         layer down with the hand-over flag and becomes "asf_handover_tool take" by exec,
//         so that no copy of the connection stays behind; with --two, two associations are
//         opened and the failed shutdown is reported instead.
//     asf_handover_tool take
//         takes the client association over at ASF_INIT and runs SQ_INFO (asking for the
//         server information), SQ_EOT and SQ_EXIT on it.
//
// Results are printed as name=value lines.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "asf_handover_calls.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "net/asf_driver.h"

namespace {

using namespace handover_calls;

int hand(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    std::string password;
    std::ifstream in(argv[2]);
    if (!std::getline(in, password))
        return 2;
    const bool two = argc > 4 && std::strcmp(argv[4], "--two") == 0;
    asf_callctl c;
    if (!init_layer(ASF_INIT_FULL | 0x1, nullptr, nullptr)) {
        shutdown_layer(0, &c);
        return 1;
    }
    static uint8_t status[2][2];
    for (int i = 0; i < (two ? 2 : 1); ++i)
        if (open_default(argv[3], password, status[i]) == nullptr) {
            shutdown_layer(0, &c);
            return 1;
        }
    std::memset(password.data(), 0, password.size());
    std::printf("opened=%d\n", two ? 2 : 1);
    if (shutdown_layer(1, &c) != 0) {
        std::printf("shutdown_asfcode=%d\nasf_g=%s\nasf_c=%s\n", c.asfcode,
                    std::getenv("ASF_G") != nullptr ? "set" : "unset",
                    std::getenv("ASF_C") != nullptr ? "set" : "unset");
        // The associations stay open here after a failed hand-over: ended as usual.
        shutdown_layer(0, &c);
        return 3;
    }
    std::fflush(stdout);
    char *const take_args[] = {argv[0], const_cast<char *>("take"), nullptr};
    ::execv("/proc/self/exe", take_args);
    std::printf("exec_failed=1\n");
    return 1;
}

int take()
{
    const char *c_var = std::getenv("ASF_C");
    const int fd = c_var != nullptr ? std::atoi(c_var) : -1;
    uint8_t status[2] = {9, 9};
    asf_assoc *a = nullptr;
    asf_callctl sc;
    if (!init_layer(ASF_INIT_FULL | 0x1 | ASF_INIT_INHERIT, status, &a)) {
        shutdown_layer(0, &sc);
        return 1;
    }
    std::printf("taken=%d\n", a != nullptr ? 1 : 0);
    std::printf("asf_c=%s\nasf_g=%s\n", std::getenv("ASF_C") != nullptr ? "set" : "unset",
                std::getenv("ASF_G") != nullptr ? "set" : "unset");
    std::printf("pipe_closed=%d\n", fd >= 0 && ::fcntl(fd, F_GETFD) < 0 ? 1 : 0);
    std::printf("status=%d\n", status[0]);
    if (a == nullptr) {
        shutdown_layer(0, &sc);
        return 1;
    }
    // What was taken stays out of the programs this one starts.
    const auto *drv = static_cast<const asf_drvctx *>(a->drvctx);
    const int sock = drv != nullptr && drv->endpoint != nullptr ? drv->endpoint->handle : -1;
    std::printf("socket_closed_on_exec=%d\n",
                sock >= 0 && (::fcntl(sock, F_GETFD) & FD_CLOEXEC) != 0 ? 1 : 0);
    // SQ_INFO asking for the server information (item 1, empty), the end mark.
    std::printf("info=%s\n", round_trip(a, std::string("\x00\x51\x00\x01\x00\x00\x00\x00", 8)).c_str());
    std::printf("eot=%s\n", round_trip(a, std::string("\x00\x0c", 2)).c_str());
    std::printf("exit=%s\n", round_trip(a, std::string("\x00\x38", 2)).c_str());
    asf_callctl ac = call_block(a);
    asf_request ab = request(ASF_ASSOCABORT);
    ASF_Call(&ac, &ab);
    shutdown_layer(0, &sc);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const bool handing = argc >= 2 && std::strcmp(argv[1], "hand") == 0;
    if (handing || (argc >= 2 && std::strcmp(argv[1], "take") == 0)) {
        // The static runtime is started by hand, as the loader starts the shared one.
        clientrt_dll_main(RT_PROCESS_ATTACH);
        int rc = handing ? hand(argc, argv) : take();
        clientrt_dll_main(RT_PROCESS_DETACH);
        return rc;
    }
    std::fprintf(stderr, "usage: asf_handover_tool hand PASSWORD_FILE USER [--two] | take\n");
    return 2;
}
