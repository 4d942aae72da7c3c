// Address texts of the two pipe transports, as a server entry or a caller hands them over:
// the first byte chooses the transport, the rest is the text.  A parse that succeeds gives
// a local-pipe program path ending in "/lib/srvexec.exe" with a host part that is a piece
// of the text, or a named pipe whose socket path lies in the pipe folder and names no other
// folder; a failure records -25591 (or -25584 for a program path too long to hold).
#include "fuzz_check.h"
#include "core/tcb.h"
#include "net/drv_pipes.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ::setenv("VELMORTADIR", "C:\\kit\\velm", 1);
    ::setenv("VELMKIT_PIPE_DIR", "/tmp/velmkit-fuzz-pipes", 1);
    clientrt_dll_main(RT_PROCESS_ATTACH);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    text = text.c_str();
    asf_netaddr addr;
    std::memset(&addr, 0x5A, sizeof addr);
    asf_callctl ctl{};
    if ((data[0] & 1) == 0) {
        int32_t rc = pip_parse_addr(text.c_str(), &addr, &ctl, nullptr);
        FUZZ_CHECK(rc == 0 || rc == -1);
        if (rc != 0) {
            FUZZ_CHECK(ctl.asfcode == -25591 || ctl.asfcode == -25584);
            return 0;
        }
        const auto &lp = addr.u.lpipe;
        FUZZ_CHECK(std::strcmp(lp.argv[0], "C:/kit/velm/lib/srvexec.exe") == 0);
        FUZZ_CHECK(lp.argv[1] == lp.argv[0] && lp.argv[4] == nullptr);
        FUZZ_CHECK(std::strchr(lp.argv[3], '|') == nullptr);
        FUZZ_CHECK(text.compare(0, std::strlen(lp.argv[3]), lp.argv[3]) == 0);
        return 0;
    }
    int32_t rc = nmp_parse_addr(text.c_str(), &addr, &ctl, nullptr);
    FUZZ_CHECK(rc == 0 || rc == -1);
    if (rc != 0) {
        FUZZ_CHECK(ctl.asfcode == -25591);
        return 0;
    }
    const auto &np = addr.u.npipe;
    FUZZ_CHECK(std::memchr(np.host, '\0', sizeof np.host) != nullptr);
    FUZZ_CHECK(std::memchr(np.pipe_name, '\0', sizeof np.pipe_name) != nullptr);
    char path[300];
    FUZZ_CHECK(nmp_pipe_path(&addr, path, sizeof path) == 0);
    const char folder[] = "/tmp/velmkit-fuzz-pipes/";
    FUZZ_CHECK(std::strncmp(path, folder, sizeof folder - 1) == 0);
    FUZZ_CHECK(std::strchr(path + sizeof folder - 1, '/') == nullptr);
    FUZZ_CHECK(std::strstr(path, "..") == nullptr);
    return 0;
}
