// A scratch installation tree, sessions of the installer stand-in, and an action run with
// what it showed on standard error.
#ifndef SETUPSTEPS_TESTS_SETUP_FIXTURE_H
#define SETUPSTEPS_TESTS_SETUP_FIXTURE_H

#include "platform/installer.h"
#include "setupsteps.h"

#include "env_guard.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace setup_test {

namespace fs = std::filesystem;

inline int32_t as_root() { return 0; }
inline int32_t as_user() { return 1000; }

struct action_run {
    uint32_t rc;
    std::string shown; // the message boxes, "caption: text" a line
};

class SetupTree : public ::testing::Test {
protected:
    kit_test::scratch_dir tree{"setup_tree"};
    kit_test::env_guard env;

    ~SetupTree() override
    {
        for (plat_msi_handle h : handles_)
            plat_msi_close_handle(h);
        plat_msi_set_euid_source(nullptr);
    }

    // The installation directory as the package gives it, with its closing '/'.
    std::string dir() const { return tree.str() + "/"; }

    plat_msi_handle session(std::initializer_list<std::string> pairs)
    {
        std::vector<const char *> p;
        for (const std::string &s : pairs)
            p.push_back(s.c_str());
        plat_msi_handle h = plat_msi_open_session(static_cast<int>(p.size()), p.data());
        EXPECT_NE(h, 0u);
        handles_.push_back(h);
        return h;
    }

    static action_run run(uint32_t (*action)(uint32_t), plat_msi_handle h)
    {
        ::testing::internal::CaptureStderr();
        uint32_t rc = action(h);
        return {rc, ::testing::internal::GetCapturedStderr()};
    }

    // Runs the action in a session holding the one property name=value, whose reads fail
    // with read_error unless it is 0.
    action_run run_with(uint32_t (*action)(uint32_t), const std::string &name,
                        const std::string &value, uint32_t read_error = 0)
    {
        plat_msi_handle h = session({name + "=" + value});
        if (read_error != 0)
            plat_msi_fail_property(h, name.c_str(), read_error);
        return run(action, h);
    }

    bool exists(const std::string &rel) const
    {
        std::error_code ec;
        return fs::exists(fs::symlink_status(tree.path() / rel, ec));
    }

private:
    std::vector<plat_msi_handle> handles_;
};

// A run with an installation directory the action cannot use.
struct bad_dir_row {
    const char *why;
    std::string dir;     // the value of CustomActionData
    uint32_t read_error; // its reads fail so, unless 0
    std::string shown;
};

inline std::string error_box(const std::string &text) { return "Setup Error: " + text + "\n"; }

} // namespace setup_test

#endif
