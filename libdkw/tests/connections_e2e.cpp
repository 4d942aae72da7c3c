// Connections over the runtime as a program loads it, against the stand-in server: login
// with a user and password, logout, reconnect and close; databases made in each logging
// mode, listed and dropped; a wrong password through the callbacks; a session the server
// ends, reconnected by the default callback.
#include "dkw_standin_fixture.h"

#include "cfgreg.h"

#include <algorithm>
#include <cstring>

namespace {

namespace fs = std::filesystem;
using dkw_e2e::standin_event;

// Starts a server for each test and takes connections through login, loss, reconnect and close,
// and databases through creation, listing and dropping. Each test calls start first, then connects
// with the user and password below; listen routes events to a recorder whose list the tests read
// and clear. To see how a database was created, open_warnings goes round the library and opens it
// with the runtime's own functions, looked up by name.
constexpr char conn_user[] = "carol";
constexpr char conn_password[] = "pw-of-carol";

// A reference to the fixture's list, not a copy, so clearing it here empties the list that the
// tests read after each call.
std::vector<standin_event> &conn_e2e_seen = dkw_e2e::standin_seen();

class DkwConnStandin : public dkw_e2e::standin_fixture {
protected:
    void start(const std::string &faults = {}) { standin_fixture::start(conn_user, conn_password, faults); }
    void listen()
    {
        // Registered without a connection, so it also gets the events of calls for which the test
        // holds none, such as a failed tq_open or a tq_dbcreate given null.
        ASSERT_NE(tq_register_callback(nullptr, TQ_EVENT_ALL, &dkw_e2e::note_standin_event, nullptr, nullptr), nullptr);
    }
    tq_connection *connection()
    {
        tq_connection_info info{const_cast<char *>(server.c_str()), 0, nullptr, 0, 0};
        return tq_server_connect(&info);
    }
    // The result only points at the strings passed in, so they must outlive its use. The casts are
    // there because the fields are not const.
    static tq_database_info login(const char *database, const char *password = conn_password)
    {
        return tq_database_info{const_cast<char *>(database), const_cast<char *>(conn_user),
                                const_cast<char *>(password)};
    }
    std::vector<std::string> dbnames(tq_connection *conn)
    {
        char *names[32] = {};
        char buf[2048];
        const int32_t n = tq_get_dbnames(conn, names, 32, buf, sizeof buf);
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i)
            out.emplace_back(names[i]);
        // A failed call becomes one marked entry, so that a test can tell it from a server with no
        // databases, which gives an empty vector.
        if (n < 0)
            out.emplace_back("(failed)");
        return out;
    }
    // The warnings of opening the database on a runtime connection of its own: logged, ANSI.
    std::pair<char, char> open_warnings(const char *database)
    {
        auto alloc_user = fn<void *(*)(const char *, const char *)>("vlm_alloc_conn_user");
        auto free_user = fn<void (*)(void **)>("vlm_free_conn_user");
        auto open = fn<int32_t (*)(int32_t, int32_t, const char *, const char *, void *, int32_t)>("sqli_connect_open");
        auto close = fn<int32_t (*)(int32_t, const char *, int32_t, int32_t)>("sqli_connect_close");
        void *u = alloc_user(conn_user, conn_password);
        // The target names a server and no database, so the connect itself opens none; the
        // database is opened as a step of its own, whose warnings are then read.
        const std::string target = "@" + server;
        EXPECT_EQ(open(1, 0, target.c_str(), "warncheck", u, 1), 0);
        free_user(&u);
        EXPECT_EQ(fn<int32_t (*)(const char *, int32_t)>("sqli_db_open")(database, 0), 0) << database;
        const sqlca_s *ca = fn<sqlca_s *(*)()>("fnsqlca")();
        // The two flags are copied before the close, because the runtime reuses the sqlca for
        // later calls.
        const std::pair<char, char> w{ca->sqlwarn.sqlwarn1, ca->sqlwarn.sqlwarn2};
        close(0, "warncheck", 0, 0);
        // The calls above changed the runtime's connection without the library taking part, so
        // what it holds as the current one can no longer be relied on.
        vlm_invalidate_current_conn();
        return w;
    }
};

TEST_F(DkwConnStandin, LoginLogoutReconnectAndClose)
{
    start();
    listen();
    tq_connection *c = connection();
    ASSERT_NE(c, nullptr);
    tq_database_info d = login("e2econn");
    ASSERT_EQ(tq_login(c, &d), 0);
    EXPECT_EQ(tq_valid_login(c), 1);
    char version[32] = {};
    EXPECT_EQ(tq_server_version(c, version, sizeof version), 0);
    EXPECT_NE(version[0], '\0');
    EXPECT_GE(tq_iskws(c), 0);
    // Logout ends the session but keeps the connection object: the login check turns to 0, and the
    // same handle is then reconnected without being given the credentials again.
    ASSERT_EQ(tq_logout(c), 0);
    EXPECT_EQ(tq_valid_login(c), 0);
    ASSERT_EQ(tq_server_reconnect(c), 0) << "with the stored user and password";
    tq_database_info got{};
    ASSERT_EQ(tq_get_database_info(c, &got), 0);
    EXPECT_STREQ(got.database_name, "e2econn");
    EXPECT_STREQ(got.user_name, conn_user);
    const std::vector<std::string> names = dbnames(c);
    EXPECT_NE(std::find(names.begin(), names.end(), "e2econn@" + server), names.end());
    EXPECT_EQ(tq_close(c), 0);
    // tq_open from the defaults, which name the stand-in's server.
    tq_connection *o = tq_open("e2econn", conn_user, conn_password);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(tq_close(o), 0);
    // Looks at the whole run, the tq_open included. Events of other levels may occur; one at the
    // exception level fails the test.
    for (const standin_event &e : conn_e2e_seen)
        EXPECT_NE(e.level, TQ_LEVEL_EXCEPTION) << e.text;
}

TEST_F(DkwConnStandin, DatabasesMadeInEachLoggingModeListedAndDropped)
{
    start();
    listen();
    struct mode_case {
        const char *name;
        int32_t logging;
        const char *space;
        char logged, ansi;
    };
    // The warnings separate three outcomes: no logging, logging, and ANSI, which sets both flags.
    // Buffered and plain logging both give W and a blank, so this check cannot tell them apart.
    const mode_case cases[] = {
        {"nolog", TQ_NO_LOG, nullptr, ' ', ' '},
        {"logged", TQ_LOG, nullptr, 'W', ' '},
        {"buffered", TQ_BUFFERED_LOG, "", 'W', ' '},
        {"ansidb", TQ_ANSI_LOG, nullptr, 'W', 'W'},
        {"spaced", TQ_LOG, "rootdbs", 'W', ' '},
    };
    for (const mode_case &k : cases) {
        SCOPED_TRACE(k.name);
        tq_database_info d = login(k.name);
        ASSERT_EQ(tq_dbcreate(nullptr, &d, k.space, k.logging), 0);
        const std::pair<char, char> w = open_warnings(k.name);
        // Anything but W counts as blank, so the test does not depend on which character the
        // runtime leaves in an unset flag.
        EXPECT_EQ(w.first == 'W' ? 'W' : ' ', k.logged);
        EXPECT_EQ(w.second == 'W' ? 'W' : ' ', k.ansi);
    }
    // Made again: the server's error reaches the callbacks.
    tq_database_info again = login("nolog");
    // Emptied so that the first entry below belongs to the repeated create and not to the loop
    // above.
    conn_e2e_seen.clear();
    EXPECT_EQ(tq_dbcreate(nullptr, &again, nullptr, TQ_NO_LOG), -1);
    ASSERT_FALSE(conn_e2e_seen.empty());
    EXPECT_EQ(conn_e2e_seen[0].type, TQ_EVENT_SERVER_ERROR);
    EXPECT_EQ(conn_e2e_seen[0].code, -330);
    // A name the server refuses as it refuses a connect's.
    tq_database_info bad = login("../outside");
    EXPECT_EQ(tq_dbcreate(nullptr, &bad, nullptr, TQ_NO_LOG), -1);
    // The -1 alone would not show that nothing was made, so the place the name points to, beside
    // the server's directory, is looked at as well.
    EXPECT_FALSE(fs::exists(dir.parent_path() / "outside.db"));
    // Listed through an unconnected connection: "name@server", on a temporary connection that
    // has no credentials of its own (the host's login entry gives them).
    reg_netrc_entry host{};
    host.size = sizeof host;
    std::strcpy(host.host, "127.0.0.1");
    std::strcpy(host.user, conn_user);
    std::strcpy(host.password, conn_password);
    // The entry has to be written before the first listing, which depends on it because this
    // connection never logs in.
    ASSERT_EQ(VelmRegNetrcEx(CFGREG_OP_WRITE, &host), 0);
    tq_connection *c = connection();
    std::vector<std::string> names = dbnames(c);
    for (const mode_case &k : cases)
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(k.name) + "@" + server), names.end())
            << k.name;
    for (const mode_case &k : cases) {
        tq_database_info d = login(k.name);
        EXPECT_EQ(tq_dbdrop(c, &d), 0) << k.name;
    }
    // The list is fetched again rather than reused, so the names must be gone from the server
    // itself.
    names = dbnames(c);
    for (const mode_case &k : cases)
        EXPECT_EQ(std::find(names.begin(), names.end(), std::string(k.name) + "@" + server), names.end())
            << k.name;
    tq_close(c);
}

TEST_F(DkwConnStandin, AWrongPasswordReachesTheCallbacks)
{
    start();
    listen();
    EXPECT_EQ(tq_open("e2econn", conn_user, "not-the-password"), nullptr);
    ASSERT_FALSE(conn_e2e_seen.empty());
    EXPECT_EQ(conn_e2e_seen[0].type, TQ_EVENT_SERVER_ERROR);
    // Only the sign is checked, so the test holds for whichever negative code the server gives a
    // refused login.
    EXPECT_LT(conn_e2e_seen[0].code, 0);
    // The rejected password must not appear in the text of any event, not just the first.
    for (const standin_event &e : conn_e2e_seen)
        EXPECT_EQ(e.text.find("not-the-password"), std::string::npos) << e.text;
}

// The server ends each session at its first database list: the connection is found lost.
// A callback of the connection sees it so; without one, the default callback connects it
// again and says so.
TEST_F(DkwConnStandin, ASessionTheServerEndsIsLostAndReconnectedByTheDefaultCallback)
{
    start("on lostdb exit on 26\n");
    tq_connection *c = connection();
    tq_database_info d = login("lostdb");
    ASSERT_EQ(tq_login(c, &d), 0);
    // Registered on this connection alone, and listen is not called in this test: a callback for
    // all connections would still be there after the unregister below and keep the default one
    // from its turn.
    tq_callback_handle *h = tq_register_callback(c, TQ_EVENT_ALL, &dkw_e2e::note_standin_event, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dbnames(c), std::vector<std::string>{"(failed)"});
    // The object outlives its session: only the bit changes, and the same pointer is used for the
    // reconnect.
    EXPECT_EQ(c->conn_flags & DKW_CONN_CONNECTED, 0u) << "the connected bit is cleared";
    ASSERT_FALSE(conn_e2e_seen.empty());
    EXPECT_EQ(conn_e2e_seen.back().code, -7402);
    EXPECT_EQ(conn_e2e_seen.back().level, TQ_LIB_DROPCONN);
    ASSERT_EQ(tq_unregister_callback(c, TQ_EVENT_ALL, h), 0);
    // The recording callback did not reconnect, so the test does. The new session is again ended
    // at its first list, which sets up the second half.
    ASSERT_EQ(tq_server_reconnect(c), 0);

    // The default callback's message is to go to stderr, where the capture can read it. The mode
    // is set before the capture starts and put back after it ends.
    tq_windows_set_output_mode(1);
    ::testing::internal::CaptureStderr();
    // The listing still fails although the reconnect succeeds: the new session serves later calls,
    // and the interrupted one is not repeated.
    EXPECT_EQ(dbnames(c), std::vector<std::string>{"(failed)"});
    const std::string shown = ::testing::internal::GetCapturedStderr();
    tq_windows_set_output_mode(0);
    EXPECT_NE(shown.find("TQ_LIB_DROPCONN"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Server reconnect was successful"), std::string::npos) << shown;
    EXPECT_EQ(tq_valid_login(c), 1) << "connected again";
    char version[32] = {};
    // A request answered over the new session confirms what the login check reports.
    EXPECT_EQ(tq_server_version(c, version, sizeof version), 0);
    EXPECT_EQ(tq_close(c), 0);
}

} // namespace
