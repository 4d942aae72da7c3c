// The library's objects bound to the runtime itself (loaded once, for the life of the
// process), for the parts that call its value types: conversions and type descriptors.
// Library errors of the thread reach the recording callback.
#ifndef LIBDKW_TESTS_DKW_RUNTIME_FIXTURE_H
#define LIBDKW_TESTS_DKW_RUNTIME_FIXTURE_H

#include "dkw_fixture.h"

#include <cstdlib>

namespace dkw_test {

class dkw_runtime_fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const char *build = std::getenv("KIT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        ::setenv("VELMORTADIR", build, 1);
        if (runtime == nullptr)
            runtime = plat_load_library("clientrt.dll");
        ASSERT_NE(runtime, nullptr);
        ASSERT_EQ(dkw_bind_runtime(runtime), nullptr);
    }
    static void TearDownTestSuite() { dkw_unbind_runtime(); }
    void SetUp() override
    {
        tq_cleanup();
        ASSERT_GE(tq_init_library(0), 0);
        seen().clear();
        tq_windows_set_output_mode(0);
        tq_register_callback(nullptr, TQ_EVENT_ALL, &record_event, const_cast<char *>("thread"), nullptr);
    }
    void TearDown() override
    {
        tq_cleanup();
        seen().clear();
    }
    static long last_code() { return seen().empty() ? 0 : seen().back().code; }
    // A connection to the server srvc that is not logged in: where type descriptors and
    // values of the connection are kept.
    static void open_unlogged(tq_connection **out)
    {
        tq_connection_info info{const_cast<char *>("srvc"), 0, nullptr, 0, 0};
        *out = tq_server_connect(&info);
        ASSERT_NE(*out, nullptr);
    }

    static inline plat_module *runtime = nullptr;
};

} // namespace dkw_test

#endif
