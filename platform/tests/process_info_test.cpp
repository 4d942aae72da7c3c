// The running program's path and the user's configuration directory.
#include "platform/process_info.h"
#include "platform/threads.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/wait.h>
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

} // namespace
