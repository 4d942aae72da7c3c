// Helpers of the language library's tests: a private temporary directory, environment
// variables that are put back, the diagnostics log read back line by line, and fixtures.
#ifndef LOCALE_TESTS_LC_TEST_UTIL_H
#define LOCALE_TESTS_LC_TEST_UTIL_H

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "env_guard.h"
#include "scratch_dir.h"

namespace lc_test {

namespace fs = std::filesystem;

inline fs::path fixtures()
{
    const char *src = std::getenv("KIT_SOURCE_DIR");
    return fs::path(src != nullptr ? src : ".") / "locale" / "tests" / "fixtures";
}

// A private temporary directory, removed with its content at the end.
class temp_dir : public kit_test::scratch_dir {
public:
    temp_dir() : scratch_dir("lvxtest") {}
};

using env_guard = kit_test::env_guard;

inline std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        out.push_back(l);
    return out;
}

// The environment of the library's file and log settings, cleared, with the log switched
// on into a private directory and no LVX.INI in reach.
class isolated_env {
public:
    isolated_env()
    {
        for (const char *v : {"ZQ_PATH", "VELMORTADIR", "LVXLOG", "LVXDEBUG", "XDG_STATE_HOME"})
            env.unset(v);
        env.set("XDG_CONFIG_HOME", dir.str() + "/config");
        env.set("LVXLOGDIR", dir.str() + "/state");
    }
    fs::path log_file() const { return dir.path() / "state" / "lvx.log"; }

    temp_dir dir;
    env_guard env;
};

#ifdef LVX_GLIBC_DIR
// The environment of a test that compares a shipped locale with the C library's compiled
// one: the locale files of the build tree, the C library's locales of the generator's run.
class shipped_env : public isolated_env {
public:
    shipped_env()
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        env.set("VELMORTADIR", build != nullptr ? build : ".");
        env.set("LOCPATH", LVX_GLIBC_DIR);
    }
};
#endif

} // namespace lc_test

#endif
