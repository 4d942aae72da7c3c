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

// Sets and unsets environment variables, restoring every one it touched.
class env_guard {
public:
    ~env_guard()
    {
        for (auto &[name, old] : saved_) {
            if (old)
                setenv(name.c_str(), old->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string &name, const std::string &value)
    {
        remember(name);
        setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string &name)
    {
        remember(name);
        unsetenv(name.c_str());
    }

private:
    void remember(const std::string &name)
    {
        if (saved_.count(name) != 0)
            return;
        const char *v = std::getenv(name.c_str());
        saved_[name] = v != nullptr ? std::optional<std::string>(v) : std::nullopt;
    }
    std::map<std::string, std::optional<std::string>> saved_;
};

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

} // namespace lc_test

#endif
