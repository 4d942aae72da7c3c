// The library's error path over the runtime as a program loads it, on a connection to the
// stand-in server: a failing statement's diagnostics reach a thread-wide callback, the
// warnings of a call come at level 1, and a server that goes away is a lost connection.
#include "dkw_standin_fixture.h"

namespace {

using dkw_e2e::standin_event;

constexpr char user[] = "alice";
constexpr char password[] = "s3cret-standin";

std::vector<standin_event> &e2e_seen = dkw_e2e::standin_seen();

class DkwStandin : public dkw_e2e::standin_fixture {
protected:
    void SetUp() override
    {
        start(user, password, "on lostdb exit on 84\n");
        ASSERT_NE(tq_register_callback(nullptr, TQ_EVENT_SERVER_ERROR, &dkw_e2e::note_standin_event, nullptr, nullptr),
                  nullptr);
        ASSERT_NE(tq_register_callback(nullptr, TQ_EVENT_LIBRARY_ERROR, &dkw_e2e::note_standin_event, nullptr, nullptr),
                  nullptr);
        e2e_seen.clear();
    }

    // CONNECT to the database as the test's user, named name: the sqlcode.
    int32_t connect(const char *database, const char *name)
    {
        auto alloc_user = fn<void *(*)(const char *, const char *)>("vlm_alloc_conn_user");
        auto free_user = fn<void (*)(void **)>("vlm_free_conn_user");
        auto open = fn<int32_t (*)(int32_t, int32_t, const char *, const char *, void *, int32_t)>("sqli_connect_open");
        void *u = alloc_user(user, password);
        const std::string target = std::string(database) + "@" + std::getenv("VELMORTASERVER");
        const int32_t rc = open(1, 0, target.c_str(), name, u, 0);
        free_user(&u);
        return rc;
    }
    int32_t exec(const char *text) { return fn<int32_t (*)(const char *)>("sqli_exec_immed")(text); }
    void disconnect_all() { fn<int32_t (*)(int32_t, const char *, int32_t, int32_t)>("sqli_connect_close")(2, nullptr, 0, 0); }
};

TEST_F(DkwStandin, AFailingStatementsDiagnosticsReachTheThreadWideCallback)
{
    ASSERT_EQ(connect("e2edb", "c1"), 0);
    vlm_check_error(nullptr);
    e2e_seen.clear();
    const int32_t rc = exec("select * from no_such_table");
    ASSERT_LT(rc, 0);
    EXPECT_EQ(vlm_check_error(nullptr), 1);
    ASSERT_FALSE(e2e_seen.empty());
    const standin_event &e = e2e_seen[0];
    EXPECT_EQ(e.type, TQ_EVENT_SERVER_ERROR);
    EXPECT_EQ(e.level, TQ_LEVEL_EXCEPTION);
    EXPECT_EQ(e.code, rc);
    EXPECT_EQ(e.sqlstate.size(), 5u);
    EXPECT_EQ(e.itemno, 1);
    EXPECT_EQ(e.itemcount, static_cast<int32_t>(e2e_seen.size()));
    EXPECT_EQ(e.text.rfind("X" + e.sqlstate + ":" + std::to_string(rc) + ":", 0), 0u) << e.text;
    EXPECT_EQ(*fn<int32_t *(*)()>("fnsqlcode")(), rc) << "the statement's status is left as it was";
    // A statement that succeeds raises nothing.
    e2e_seen.clear();
    ASSERT_EQ(exec("create table t1 (a integer)"), 0);
    EXPECT_EQ(vlm_check_error(nullptr), 0);
    EXPECT_TRUE(e2e_seen.empty());
    disconnect_all();
}

TEST_F(DkwStandin, TheWarningsOfACallComeAtLevelOne)
{
    ASSERT_EQ(connect("", "c1"), 0);
    vlm_check_error(nullptr);
    e2e_seen.clear();
    ASSERT_EQ(fn<int32_t (*)(const char *, int32_t)>("sqli_db_open")("e2edb", 0), 0);
    EXPECT_EQ(vlm_check_error(nullptr), 0);
    ASSERT_FALSE(e2e_seen.empty()) << "opening a database reports what it is";
    for (const standin_event &e : e2e_seen) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.type, TQ_EVENT_SERVER_ERROR);
        EXPECT_EQ(e.level, TQ_LEVEL_WARNING);
        EXPECT_EQ(e.sqlstate.substr(0, 2), "01");
        EXPECT_EQ(e.text[0], 'W');
    }
    disconnect_all();
}

TEST_F(DkwStandin, AServerThatGoesAwayIsALostConnection)
{
    ASSERT_EQ(connect("lostdb", "c2"), 0);
    vlm_check_error(nullptr);
    e2e_seen.clear();
    // The transaction check before the connection is closed meets a server that went away.
    EXPECT_EQ(fn<int32_t (*)(int32_t, const char *, int32_t, int32_t)>("sqli_connect_close")(3, nullptr, 0, 0), -25582);
    EXPECT_EQ(vlm_check_error(nullptr), 1);
    ASSERT_GE(e2e_seen.size(), 2u);
    EXPECT_EQ(e2e_seen[0].type, TQ_EVENT_SERVER_ERROR);
    EXPECT_EQ(e2e_seen[0].code, -25582);
    const standin_event &last = e2e_seen.back();
    EXPECT_EQ(last.type, TQ_EVENT_LIBRARY_ERROR);
    EXPECT_EQ(last.code, -7402);
    EXPECT_EQ(last.level, TQ_LIB_DROPCONN);
    EXPECT_NE(last.text.find("connection lost"), std::string::npos) << last.text;
    disconnect_all();
}

} // namespace
