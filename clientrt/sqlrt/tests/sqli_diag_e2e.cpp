// A refused CONNECT against the stand-in server, through the shared runtime as a program
// loads it: the server's error stands in the sqlca, and GET DIAGNOSTICS reads it back with
// the server and connection names of the refused connection.
#include "platform/module.h"
#include "sqlca.h"
#include "sqltypes.h"

#include <gtest/gtest.h>

#include "standin_start.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

constexpr char user[] = "alice";
constexpr char password[] = "s3cret-standin";

class StandinDiag : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("sqli_diag_e2e_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        pid = standin_test::start_standin(
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.string(), user, password));
        ASSERT_GT(pid, 0);
        // The message files and SQLSTATE maps of the build's installation tree.
        const char *build = std::getenv("KIT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        ::setenv("VELMORTADIR", build, 1);
        ::setenv("VELMORTACONTIME", "5", 1);
        if (mod == nullptr)
            mod = plat_load_library("clientrt");
        ASSERT_NE(mod, nullptr);
    }

    void TearDown() override
    {
        // The library stays loaded until the process ends: what its connection set up in the
        // libraries below it (registry handles, one-time locks) is theirs until then.
        standin_test::stop_standin(pid);
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER", "STANDIN_PID", "STANDIN_PORT",
                              "VELMORTACONTIME", "VELMORTADIR"})
            ::unsetenv(v);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    template <typename F> F fn(const char *name)
    {
        auto f = reinterpret_cast<F>(plat_get_proc_address(mod, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    fs::path dir;
    int pid = -1;
    static inline plat_module *mod = nullptr;   // loaded once, for the life of the process
};

std::string trimmed(const char *s)
{
    std::string out = s;
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

TEST_F(StandinDiag, ARefusedConnectIsReadBackWithItsNames)
{
    auto alloc_user = fn<void *(*)(const char *, const char *)>("vlm_alloc_conn_user");
    auto free_user = fn<void (*)(void **)>("vlm_free_conn_user");
    auto connect = fn<int32_t (*)(int32_t, int32_t, const char *, const char *, void *, int32_t)>(
        "sqli_connect_open");
    auto ca = fn<sqlca_s *(*)()>("fnsqlca");
    auto state = fn<char *(*)()>("fnsqlstate");
    auto diag = fn<int32_t (*)(int32_t, sqli_diag_item *, int32_t)>("sqli_diag_get");
    ASSERT_TRUE(alloc_user && free_user && connect && ca && state && diag);

    const char *server = std::getenv("VELMORTASERVER");
    ASSERT_NE(server, nullptr);
    const std::string target = std::string("one@") + server;
    void *u = alloc_user(user, "wrong");
    // Kind 0: a named connection.
    EXPECT_EQ(connect(1, 0, target.c_str(), "orders_conn", u, 0), -951);
    free_user(&u);
    EXPECT_EQ(ca()->sqlcode, -951);
    EXPECT_STREQ(ca()->sqlerrm, user);
    EXPECT_STREQ(state(), "28000");

    int number = 0;
    sqli_diag_item statement[2] = {{&number, SQLI_DIAG_NUMBER, CINTTYPE, 4, {}}, {}};
    EXPECT_EQ(diag(1, statement, -1), -951);
    EXPECT_GE(number, 1);

    char sqlstate[6] = {};
    char srv[256] = {};
    char conn[256] = {};
    long code = 0;
    sqli_diag_item items[5] = {{sqlstate, SQLI_DIAG_RETURNED_SQLSTATE, CCHARTYPE, sizeof sqlstate, {}},
                               {srv, SQLI_DIAG_SERVER_NAME, CCHARTYPE, sizeof srv, {}},
                               {conn, SQLI_DIAG_CONNECTION_NAME, CCHARTYPE, sizeof conn, {}},
                               {&code, SQLI_DIAG_VELMORTA_SQLCODE, CLONGTYPE, sizeof code, {}},
                               {}};
    EXPECT_EQ(diag(1, items, 1), -951);
    EXPECT_STREQ(sqlstate, "28000");
    EXPECT_EQ(trimmed(srv), server);
    EXPECT_EQ(trimmed(conn), "orders_conn");
    EXPECT_EQ(code, -951L);
}

} // namespace
