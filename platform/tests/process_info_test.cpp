// The running program's path and the user's configuration directory.
#include "platform/crt.h"
#include "platform/process_info.h"
#include "platform/threads.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

namespace {
void code_of_this_program() {}
} // namespace

TEST(ProcessInfo, ExecutablePathWholeOrNothing)
{
    char buf[4096];
    uint32_t n = plat_exe_path(buf, sizeof buf);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof buf);
    std::string path(buf, n);
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(path.ends_with("/platform_tests")) << path;

    char small[8] = "#######";
    EXPECT_EQ(plat_exe_path(small, sizeof small), sizeof small);
    EXPECT_EQ(plat_get_last_error(), uint32_t{PLAT_ERROR_INSUFFICIENT_BUFFER});
    EXPECT_STREQ(small, "") << "a path that does not fit is not cut";

    // The program's own code lies in the program file, the platform's in its library.
    char mod[4096];
    ASSERT_GT(plat_module_path_of(reinterpret_cast<const void *>(&code_of_this_program), mod, sizeof mod), 0u);
    EXPECT_EQ(std::string(mod), path);
    ASSERT_GT(plat_module_path_of(reinterpret_cast<const void *>(&plat_exe_path), mod, sizeof mod), 0u);
    // The library's file as it was loaded: its SONAME, libkitplatform.so.N.
    EXPECT_NE(std::string(mod).find("/libkitplatform.so."), std::string::npos) << mod;
}

// The process id, kept once read, is each process's own: in the parent before and after a
// fork, in the child that asks first after the fork, and in a child of that child that
// asks at once (the id it inherited was its parent's).
TEST(ProcessInfo, ProcessIdOfEachProcessAcrossForks)
{
    const int parent = plat_crt_getpid();
    ASSERT_EQ(parent, static_cast<int>(::getpid()));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int own = plat_crt_getpid();
        bool ok = own == static_cast<int>(::getpid()) && own != parent;
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
            ::_exit(plat_crt_getpid() == static_cast<int>(::getpid()) && plat_crt_getpid() != own ? 0 : 1);
        int status = 1;
        ok = ok && grandchild > 0 && ::waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0;
        ok = ok && plat_crt_getpid() == own;
        ::_exit(ok ? 0 : 1);
    }
    int status = 1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(plat_crt_getpid(), parent);
}

// The program's own code lies in its file whatever name it was started by, even one that
// names another file in the working directory.  The test runs itself again under such a
// name; the second run writes what it finds into the file the first names.
TEST(ProcessInfo, ProgramFileWhateverNameItWasStartedBy)
{
    if (const char *out = std::getenv("PLAT_TEST_MODULE_PATH_OUT")) {
        char mod[4096];
        const uint32_t n =
            plat_module_path_of(reinterpret_cast<const void *>(&code_of_this_program), mod, sizeof mod);
        std::ofstream(out) << (n > 0 && n < sizeof mod ? std::string(mod, n) : std::string("(none)"));
        return;
    }
    char exe[4096];
    const uint32_t n = plat_exe_path(exe, sizeof exe);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof exe);
    kit_test::scratch_dir dir("process_info");
    const std::string decoy = std::filesystem::path(exe).filename().string();
    dir.write(decoy, "not the program\n");
    const std::string out = (dir.path() / "found.txt").string();
    const std::string filter = "--gtest_filter=ProcessInfo.ProgramFileWhateverNameItWasStartedBy";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.str().c_str()) != 0 || ::setenv("PLAT_TEST_MODULE_PATH_OUT", out.c_str(), 1) != 0)
            ::_exit(120);
        char *argv[] = {const_cast<char *>(decoy.c_str()), const_cast<char *>(filter.c_str()), nullptr};
        ::execv(exe, argv);
        ::_exit(121);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(kit_test::slurp(out), std::string(exe, n));
}

TEST(ProcessInfo, UserConfigDirectory)
{
    kit_test::env_guard env;
    char buf[256];

    env.set("XDG_CONFIG_HOME", "/tmp/cfg");
    ASSERT_GT(plat_user_config_dir(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/tmp/cfg");
    env.set("XDG_CONFIG_HOME", "relative");   // not absolute: ignored
    env.set("HOME", "/home/someone");
    ASSERT_GT(plat_user_config_dir(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/home/someone/.config");
}

} // namespace

namespace {

TEST(ProcessInfo, UserNameWholeOrNothing)
{
    const passwd *pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    char buf[256];
    uint32_t n = plat_user_name(buf, sizeof buf);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buf, n), pw->pw_name);

    char small[2] = "#";
    if (std::strlen(pw->pw_name) >= sizeof small) {
        EXPECT_EQ(plat_user_name(small, sizeof small), sizeof small);
        EXPECT_EQ(plat_get_last_error(), uint32_t{PLAT_ERROR_INSUFFICIENT_BUFFER});
        EXPECT_STREQ(small, "") << "a name that does not fit is not cut";
    }
}

// The console behind a descriptor: its rows, and one key read as typed, Ctrl+C as the
// character 3; a descriptor that is no console has neither.
TEST(Console, RowsAndOneKey)
{
    int master = -1, slave = -1;
    winsize ws{};
    ws.ws_row = 33;
    ws.ws_col = 90;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    EXPECT_EQ(plat_console_rows(slave), 33);
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    EXPECT_EQ(plat_console_rows(p[0]), 0);
    EXPECT_EQ(plat_console_key(p[0]), -1);
    EXPECT_EQ(plat_console_rows(-1), 0);
    struct key_case {
        const char *typed;
        int key;
    };
    for (const key_case &c : {key_case{"k", 'k'}, key_case{"\x03", 3}, key_case{"\n", '\n'}}) {
        // Typed once the reader waits: what was typed before is discarded (a whole line,
        // waited for until the terminal holds it: a terminal takes its input in its own time).
        ASSERT_EQ(::write(master, "z\n", 2), 2);
        pollfd typed{slave, POLLIN, 0};
        ASSERT_EQ(::poll(&typed, 1, 5000), 1);
        // The key is typed again until the reader has it, however long it takes to wait.
        std::atomic<bool> got{false};
        std::thread typist([&] {
            while (!got) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (!got) {
                    EXPECT_EQ(::write(master, c.typed, 1), 1);
                }
            }
        });
        EXPECT_EQ(plat_console_key(slave), c.key) << c.typed;
        got = true;
        typist.join();
    }
    // The terminal's settings are back as they were: lines and echo.
    termios t{};
    ASSERT_EQ(::tcgetattr(slave, &t), 0);
    EXPECT_NE(t.c_lflag & ICANON, 0u);
    EXPECT_NE(t.c_lflag & ECHO, 0u);
    EXPECT_NE(t.c_lflag & ISIG, 0u);
    ::close(p[0]);
    ::close(p[1]);
    ::close(master);
    ::close(slave);
}

} // namespace
