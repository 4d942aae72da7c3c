// The library's objects bound to the recording double of the runtime, with the events that
// reach a recording callback.  Each test starts from an uninitialised library.
#ifndef LIBDKW_TESTS_DKW_FIXTURE_H
#define LIBDKW_TESTS_DKW_FIXTURE_H

#include "dkw_internal.h"
#include "rt_double.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace dkw_test {

// One event as a callback saw it.
struct seen_event {
    int32_t type = 0;
    tq_connection *conn = nullptr;
    std::string tag;          // the user data of the callback that took it
    int32_t level = 0;
    long code = 0;
    std::string sqlstate;
    std::string text;
    int32_t itemno = 0;
    int32_t itemcount = 0;
};

inline std::vector<seen_event> &seen()
{
    static std::vector<seen_event> events;
    return events;
}

// A callback that records what it gets; its user data is a text naming it.
inline int32_t record_event(int32_t type, tq_connection *conn, void *payload, void *user)
{
    seen_event e;
    e.type = type;
    e.conn = conn;
    e.tag = user != nullptr ? static_cast<const char *>(user) : "";
    if ((type == TQ_EVENT_SERVER_ERROR || type == TQ_EVENT_LIBRARY_ERROR) && payload != nullptr) {
        auto *d = static_cast<tq_error_desc *>(payload);
        e.level = tq_error_level(d);
        tq_error_sqlcode(d, &e.code);
        e.sqlstate = d->sqlstate;
        e.text = tq_error_text(d);
        e.itemno = d->itemno;
        e.itemcount = d->itemcount;
    } else if (type == TQ_EVENT_PRINT && payload != nullptr) {
        e.text = static_cast<const char *>(payload);
    }
    seen().push_back(e);
    return 0;
}

// A connection record as connection handling makes it, enough for the event path.
struct test_connection {
    tq_connection *conn = nullptr;
    test_connection()
    {
        conn = static_cast<tq_connection *>(vlm_clstalloc(sizeof(tq_connection), DKW_CONNECTION));
        conn->conn_flags = DKW_CONN_LOGGED_IN | DKW_CONN_CONNECTED;
        conn->conn_var = nullptr;
        conn->callback_list = nullptr;
    }
    ~test_connection()
    {
        vlm_destroy_callbacks(conn);
        vlm_clstfree(conn, DKW_CONNECTION);
    }
    test_connection(const test_connection &) = delete;
    test_connection &operator=(const test_connection &) = delete;
};

class dkw_fixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        double_mod = plat_load_library("dkw_rt_double");
        ASSERT_NE(double_mod, nullptr) << "the runtime double does not load";
        ASSERT_EQ(dkw_bind_runtime(double_mod), nullptr);
        rt = reinterpret_cast<rt_double_state_fn>(plat_get_proc_address(double_mod, RT_DOUBLE_STATE))();
    }
    static void TearDownTestSuite()
    {
        dkw_unbind_runtime();
        plat_free_library(double_mod);
        double_mod = nullptr;
    }
    void SetUp() override
    {
        tq_cleanup();
        *rt = rt_double_state{};
        rt->messages = {
            {-7400, "A value is out of range: %s.\n"},
            {-7401, "The handle is of another kind: %s.\n"},
            {-7402, "Internal failure: %s.\n"},
            {-7470, "The connection is not connected: %s.\n"},
            {-7511, "The callback does not match.\n"},
            {-7520, "A required argument is null: %s.\n"},
            {-7568, "Not implemented.\n"},
            {-7574, "The server entries cannot be opened.\n"},
        };
        seen().clear();
        tq_windows_set_output_mode(0);
    }
    void TearDown() override
    {
        tq_cleanup();
        seen().clear();
    }
    // Every library error of the thread goes to the recorder from here on.
    static tq_callback_handle *record_thread_events(const char *tag = "thread")
    {
        return tq_register_callback(nullptr, TQ_EVENT_ALL, &record_event, const_cast<char *>(tag), nullptr);
    }
    static long last_code() { return seen().empty() ? 0 : seen().back().code; }
    // The library started with the thread's events recorded and *out a connection to "srv"
    // logged in to "db" (through the runtime double).
    static void open_session(tq_connection **out)
    {
        ASSERT_EQ(tq_init_library(0), 0);
        record_thread_events();
        tq_connection_info info{const_cast<char *>("srv"), 0, nullptr, 0, 0};
        *out = tq_server_connect(&info);
        ASSERT_NE(*out, nullptr);
        tq_database_info d{const_cast<char *>("db"), nullptr, nullptr};
        ASSERT_EQ(tq_login(*out, &d), 0);
    }

    static plat_module *double_mod;
    static rt_double_state *rt;
};
inline plat_module *dkw_fixture::double_mod = nullptr;
inline rt_double_state *dkw_fixture::rt = nullptr;

} // namespace dkw_test

#endif
