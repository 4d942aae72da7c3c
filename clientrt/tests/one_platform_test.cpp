// The libraries of a process share one platform layer: what one of them sets (the last
// error, an armed fault point) the others and the program see.
#include "platform/fault.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace {

using set_error_fn = void(uint32_t);
using get_error_fn = uint32_t();

// Loads cfgreg and clientrt side by side and looks functions up through one handle or the other.
// One test sets an error code by way of the first library and reads it by way of the second and by
// a direct call. The other arms faults from the program and expects a call into each library to
// fail on them, checking the fired count as well as the result.
class OnePlatform : public ::testing::Test {
protected:
    void SetUp() override
    {
        cfgreg = plat_load_library("cfgreg");
        clientrt = plat_load_library("clientrt");
        ASSERT_NE(cfgreg, nullptr);
        ASSERT_NE(clientrt, nullptr);
    }
    void TearDown() override
    {
        // Armed points live in the shared platform layer, not in the fixture, so one left behind
        // could reach the next test.
        plat_fault_clear_all();
        plat_free_library(clientrt);
        plat_free_library(cfgreg);
    }

    // A symbol as the library resolves it: its own or one of its dependencies'.
    static void *seen_by(plat_module *m, const char *name) { return plat_get_proc_address(m, name); }

    static std::string file_of(const void *code)
    {
        // A failed lookup gives an empty string, in which the searches for the library name find
        // nothing: the check fails instead of building a string from null.
        Dl_info info{};
        return dladdr(code, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
    }

    plat_module *cfgreg = nullptr;
    plat_module *clientrt = nullptr;
};

TEST_F(OnePlatform, LastErrorSetThroughCfgregIsReadThroughClientrt)
{
    auto *set_via_cfgreg = reinterpret_cast<set_error_fn *>(seen_by(cfgreg, "plat_set_last_error"));
    auto *get_via_clientrt = reinterpret_cast<get_error_fn *>(seen_by(clientrt, "plat_get_last_error"));
    ASSERT_NE(set_via_cfgreg, nullptr) << "cfgreg reaches the platform as a library";
    ASSERT_NE(get_via_clientrt, nullptr) << "clientrt reaches the platform as a library";
    // Both in the one platform library, loaded by its SONAME (libkitplatform.so.N).
    EXPECT_NE(file_of(reinterpret_cast<const void *>(set_via_cfgreg)).find("/libkitplatform.so."), std::string::npos);
    EXPECT_NE(file_of(reinterpret_cast<const void *>(get_via_clientrt)).find("/libkitplatform.so."), std::string::npos);

    set_via_cfgreg(4242);
    EXPECT_EQ(get_via_clientrt(), 4242u);
    EXPECT_EQ(plat_get_last_error(), 4242u) << "and so does the program";
}

TEST_F(OnePlatform, AFaultArmedByTheProgramIsMetInEachLibrary)
{
    using get_env_fn = int32_t(plat_hkey, const char *, char *, uint32_t *);
    auto *get_env = reinterpret_cast<get_env_fn *>(seen_by(cfgreg, "VelmRegGetEnv"));
    ASSERT_NE(get_env, nullptr);
    char buf[64];
    uint32_t size = sizeof buf;
    plat_fault_arm(PLAT_FAULT_REG_OPEN, 0, 1);
    EXPECT_EQ(get_env(PLAT_HKEY_CURRENT_USER, "DBDATE", buf, &size), 8) << "cfgreg met the fault";
    EXPECT_EQ(plat_fault_fired(PLAT_FAULT_REG_OPEN), 1);

    using check_fn = void *();
    auto *check = reinterpret_cast<check_fn *>(seen_by(clientrt, "CheckAlltcbInit"));
    ASSERT_NE(check, nullptr);
    // Has to be armed before the call, and nothing earlier in this test may call CheckAlltcbInit,
    // since the fault is met only while a mutex is still to be created.
    plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, 0, -1);
    EXPECT_EQ(check(), nullptr) << "clientrt's start-up met the fault";
    // A null result alone could have another cause; the count ties it to the fault.
    EXPECT_GT(plat_fault_fired(PLAT_FAULT_MUTEX_CREATE), 0);
}

} // namespace
