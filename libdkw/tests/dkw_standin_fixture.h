// The library over the runtime as a program loads it (loaded once, for the life of the
// process), against a stand-in server started for each test through standin-env in a
// scratch folder, with the events a recording callback takes.
#ifndef LIBDKW_TESTS_DKW_STANDIN_FIXTURE_H
#define LIBDKW_TESTS_DKW_STANDIN_FIXTURE_H

#include "dkw_internal.h"

#include "platform/module.h"
#include "standin_start.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace dkw_e2e {

// One event as the recording callback took it (the error fields for error events).
struct standin_event {
    int32_t type;
    int32_t level;
    long code;
    std::string sqlstate;
    std::string text;
    int32_t itemno;
    int32_t itemcount;
};

inline std::vector<standin_event> &standin_seen()
{
    static std::vector<standin_event> events;
    return events;
}

inline int32_t note_standin_event(int32_t type, tq_connection *, void *payload, void *)
{
    standin_event e{type, 0, 0, "", "", 0, 0};
    if ((type == TQ_EVENT_SERVER_ERROR || type == TQ_EVENT_LIBRARY_ERROR) && payload != nullptr) {
        auto *d = static_cast<tq_error_desc *>(payload);
        tq_error_sqlcode(d, &e.code);
        e.level = tq_error_level(d);
        char state[6] = {};
        tq_error_sql_state(d, state, sizeof state);
        e.sqlstate = state;
        e.text = tq_error_text(d);
        e.itemno = d->itemno;
        e.itemcount = d->itemcount;
    }
    standin_seen().push_back(e);
    return 0;
}

class standin_fixture : public ::testing::Test {
protected:
    // Starts the server for the user and password with the fault rules and options, binds the
    // library to the runtime and initialises it.
    void start(const char *user, const char *password, const std::string &faults = {},
               const std::vector<std::string> &options = {})
    {
        dir = std::filesystem::temp_directory_path() / ("dkw_e2e_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        pid = standin_test::start_standin(
            standin_test::standin_command(VELMSRV_PATH, STANDIN_ENV, dir.string(), user, password, faults, options));
        ASSERT_GT(pid, 0);
        const char *build = std::getenv("KIT_BUILD_DIR");
        ASSERT_NE(build, nullptr);
        ::setenv("VELMORTADIR", build, 1);
        ::setenv("VELMORTACONTIME", "5", 1);
        server = std::getenv("VELMORTASERVER");
        if (mod == nullptr)
            mod = plat_load_library("clientrt.dll");
        ASSERT_NE(mod, nullptr);
        ASSERT_EQ(dkw_bind_runtime(mod), nullptr);
        ASSERT_GE(tq_init_library(0), 0);
        tq_windows_set_output_mode(0);
        standin_seen().clear();
    }
    void TearDown() override
    {
        tq_cleanup();
        if (pid > 0)
            standin_test::stop_standin(pid);
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER", "STANDIN_PID", "STANDIN_PORT",
                              "VELMORTACONTIME", "VELMORTADIR"})
            ::unsetenv(v);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The stand-in's events recorded, the database made there and *out a connection logged in
    // to it as the user.
    void open_database(tq_connection **out, const char *database, const char *user, const char *password)
    {
        ASSERT_NE(tq_register_callback(nullptr, TQ_EVENT_ALL, &dkw_e2e::note_standin_event, nullptr, nullptr),
                  nullptr);
        tq_database_info d{const_cast<char *>(database), const_cast<char *>(user), const_cast<char *>(password)};
        ASSERT_EQ(tq_dbcreate(nullptr, &d, nullptr, TQ_LOG), 0);
        tq_connection_info info{const_cast<char *>(server.c_str()), 0, nullptr, 0, 0};
        *out = tq_server_connect(&info);
        ASSERT_NE(*out, nullptr);
        ASSERT_EQ(tq_login(*out, &d), 0);
    }
    // A statement without rows on the connection: its result kind, then 0; -100 when it does
    // not run.
    static int32_t run_on(tq_connection *conn, const char *sql)
    {
        if (tq_exec(conn, sql, 0) != 0)
            return -100;
        const int32_t kind = tq_get_result(conn);
        EXPECT_EQ(tq_get_result(conn), 0) << sql;
        return kind;
    }
    // An export of the runtime by name.
    template <typename F> F fn(const char *name)
    {
        auto f = reinterpret_cast<F>(plat_get_proc_address(mod, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    std::filesystem::path dir;
    int pid = -1;
    std::string server;   // the server name the runtime connects to
    static inline plat_module *mod = nullptr;
};

// A test on one connection, logged in as the user to a database of its own made at SetUp.
class connected_fixture : public standin_fixture {
protected:
    void connect(const char *database, const char *user, const char *password, const std::string &faults = {},
                 const std::vector<std::string> &options = {})
    {
        start(user, password, faults, options);
        ASSERT_NO_FATAL_FAILURE(open_database(&conn, database, user, password));
        standin_seen().clear();
    }
    void TearDown() override
    {
        if (conn != nullptr)
            tq_close(conn);
        standin_fixture::TearDown();
    }
    int32_t run(const char *sql) { return run_on(conn, sql); }
    // The events recorded, a line each: type/level/code and the text.
    static std::string events()
    {
        std::string out;
        for (const standin_event &e : standin_seen())
            out += std::to_string(e.type) + "/" + std::to_string(e.level) + "/" + std::to_string(e.code) + " " +
                   e.text + "\n";
        return out;
    }
    // A server error, or a library error of a bad argument or worse, among the events.
    static bool server_errors()
    {
        for (const standin_event &e : standin_seen())
            if (e.type == TQ_EVENT_SERVER_ERROR || e.level >= TQ_LIB_BADARG)
                return true;
        return false;
    }

    tq_connection *conn = nullptr;
};

// The timeout callback's data: the connection to interrupt, the calls counted and what the
// interrupt returned.
struct interrupt_note {
    tq_connection *conn;
    int calls;
    int32_t result;
};

// A timeout callback that interrupts the call it is called for the first time.
inline void interrupt_from_timeout(void *data)
{
    auto *n = static_cast<interrupt_note *>(data);
    if (n->calls++ == 0)
        n->result = tq_query_interrupt(n->conn, 0);
}

} // namespace dkw_e2e

#endif
