// The file-open and socket fault points: each way of opening a file, and the making of a
// socket, lets the armed number of calls through, fails the next one with the error a
// system out of descriptors gives, and works again after it.
#include "platform/crt.h"
#include "platform/fault.h"
#include "platform/files.h"
#include "platform/resolver.h"
#include "platform/sockets.h"
#include "platform/threads.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>


namespace {

// One way of opening: true when the call opened (and closed again) what it opened; the
// error it reports when it did not.
struct open_way {
    const char *what;
    plat_fault_point point;
    std::function<bool(const std::string &path)> open;
    std::function<uint32_t()> error;
    uint32_t exhausted;
};

TEST(OpenFaultPoints, FailTheArmedCallAlone)
{
    kit_test::scratch_dir scratch{"open_faults"};
    const std::string path = scratch.write("f.txt", "x");
    auto last_error = [] { return plat_get_last_error(); };
    auto crt_errno = [] { return static_cast<uint32_t>(errno); };
    const std::vector<open_way> ways = {
        {"plat_create_file", PLAT_FAULT_FILE_OPEN,
         [](const std::string &p) {
             plat_handle h = plat_create_file(p.c_str(), PLAT_GENERIC_READ, 0, PLAT_OPEN_EXISTING, 0);
             return h != PLAT_INVALID_HANDLE && plat_close_handle(h) != 0;
         },
         last_error, PLAT_ERROR_TOO_MANY_OPEN_FILES},
        {"plat_crt_open", PLAT_FAULT_FILE_OPEN,
         [](const std::string &p) {
             const int fd = plat_crt_open(p.c_str(), PLAT_O_RDONLY);
             return fd >= 0 && plat_crt_close(fd) == 0;
         },
         crt_errno, EMFILE},
        {"plat_crt_creat", PLAT_FAULT_FILE_OPEN,
         [](const std::string &p) {
             const int fd = plat_crt_creat((p + ".new").c_str(), PLAT_S_IREAD | PLAT_S_IWRITE);
             return fd >= 0 && plat_crt_close(fd) == 0;
         },
         crt_errno, EMFILE},
        {"plat_crt_fopen", PLAT_FAULT_FILE_OPEN,
         [](const std::string &p) {
             FILE *f = plat_crt_fopen(p.c_str(), "rb");
             return f != nullptr && std::fclose(f) == 0;
         },
         crt_errno, EMFILE},
        {"plat_socket", PLAT_FAULT_SOCKET_OPEN,
         [](const std::string &) {
             const plat_socket_t s = plat_socket(PLAT_SOCK_AF_INET, PLAT_SOCK_STREAM, 0);
             return s != PLAT_INVALID_SOCKET && plat_closesocket(s) == 0;
         },
         [] { return static_cast<uint32_t>(plat_wsa_get_last_error()); }, PLAT_WSAEMFILE},
    };
    for (const open_way &w : ways) {
        SCOPED_TRACE(w.what);
        plat_fault_arm(w.point, 1, 1);
        EXPECT_TRUE(w.open(path)) << "the call let through";
        EXPECT_FALSE(w.open(path)) << "the armed call";
        EXPECT_EQ(w.error(), w.exhausted);
        EXPECT_EQ(plat_fault_fired(w.point), 1);
        EXPECT_TRUE(w.open(path)) << "after the armed call";
        plat_fault_arm(w.point, 0, 0);
    }
}

} // namespace
