// The running program's path and the user's configuration directory.
#include "platform/process_info.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ProcessInfo, ExecutablePathWholeOrNothing)
{
    char buf[4096];
    uint32_t n = plat_exe_path(buf, sizeof buf);
    ASSERT_GT(n, 0u);
    ASSERT_LT(n, sizeof buf);
    std::string path(buf, n);
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("process_info_test"), std::string::npos);

    char small[8] = "#######";
    EXPECT_EQ(plat_exe_path(small, sizeof small), sizeof small);
    EXPECT_EQ(plat_get_last_error(), uint32_t{PLAT_ERROR_INSUFFICIENT_BUFFER});
    EXPECT_STREQ(small, "") << "a path that does not fit is not cut";

    // The program's own code lies in the program file.
    char mod[4096];
    ASSERT_GT(plat_module_path_of(reinterpret_cast<const void *>(&plat_exe_path), mod, sizeof mod), 0u);
    EXPECT_EQ(std::string(mod), path);
}

TEST(ProcessInfo, UserConfigDirectory)
{
    const char *old_xdg = std::getenv("XDG_CONFIG_HOME");
    const char *old_home = std::getenv("HOME");
    std::string saved_xdg = old_xdg ? old_xdg : "", saved_home = old_home ? old_home : "";
    char buf[256];

    setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    ASSERT_GT(plat_user_config_dir(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/tmp/cfg");
    setenv("XDG_CONFIG_HOME", "relative", 1);   // not absolute: ignored
    setenv("HOME", "/home/someone", 1);
    ASSERT_GT(plat_user_config_dir(buf, sizeof buf), 0u);
    EXPECT_STREQ(buf, "/home/someone/.config");

    if (old_xdg) setenv("XDG_CONFIG_HOME", saved_xdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (old_home) setenv("HOME", saved_home.c_str(), 1); else unsetenv("HOME");
}

} // namespace
