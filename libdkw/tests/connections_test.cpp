// Connections over the runtime double: what each call asks of the runtime (the environment
// text, the name, the credentials) and which runtime connection is current after it; the
// database operations on a temporary connection; the accessors and their refusals.
#include "dkw_fixture.h"

#include "platform/process_info.h"

#include <functional>

namespace {

using dkw_test::dkw_fixture;
using dkw_test::seen;

// Each test gets an initialised library, replaced runtime messages, a recorder for thread events
// and the name of the user running it. The static helpers only build argument records and handles;
// a test closes what it connects.
class DkwConnections : public dkw_fixture {
public:
    void SetUp() override
    {
        // The base set-up comes first because the lines after it write through the inherited rt.
        dkw_fixture::SetUp();
        rt->messages[-7561] = "The user differs from the current user.\n";
        rt->messages[-7562] = "The query could not be finished.\n";
        rt->messages[-208] = "Memory allocation failed.\n";
        // A result above 0 is accepted as well as 0; only a negative one stops the test here.
        ASSERT_GE(tq_init_library(0), 0);
        record_thread_events();
        // The zeroed buffer keeps the text terminated whatever part of it the call fills, so
        // building me from it stays within the array.
        char name[256] = {};
        plat_user_name(name, sizeof name);
        me = name;
    }
    // The info record lives on this helper's stack and is gone on return, so a test reads the
    // server name back through tq_get_connection_info. The caller owns the handle and ends it with
    // tq_close.
    static tq_connection *connect(const char *server)
    {
        tq_connection_info info{const_cast<char *>(server), 0, nullptr, 0, 0};
        return tq_server_connect(&info);
    }
    // Only the pointers go into the record, so the strings must outlive its use. A user left out
    // stays null, and so does a password; that is how the tests ask for a login without
    // credentials.
    static tq_database_info db(const char *database, const char *user = nullptr, const char *password = nullptr)
    {
        return tq_database_info{const_cast<char *>(database), const_cast<char *>(user), const_cast<char *>(password)};
    }
    std::vector<long> codes() const
    {
        std::vector<long> out;
        for (const auto &e : seen())
            out.push_back(e.code);
        return out;
    }
    // Name of the user running the test, read in SetUp. A login as this user needs no password,
    // while another name without one is refused.
    std::string me;
};

// One table of connection cases: each runs its calls on fresh connections and checks the
// result, what the runtime was asked and its current connection afterwards.
TEST_F(DkwConnections, LoginLogoutReconnectAndTheRuntimesCurrentConnection)
{
    // The lambdas capture nothing and get the fixture as t. An ASSERT that fails inside one
    // returns from that lambda only, so the loop goes on to the next case.
    struct conn_case {
        const char *what;
        std::function<void(DkwConnections &)> run;
    };
    const conn_case cases[] = {
        {"a login opens db1@srvx, keeps db1 and leaves the runtime connection dormant",
         [](DkwConnections &t) {
             tq_connection *c = connect("srvx");
             tq_database_info d = db("db1", "alice", "pw1");
             ASSERT_EQ(tq_login(c, &d), 0);
             ASSERT_EQ(t.rt->opens.size(), 1u);
             // A reference into the list of opens: a further open could move the elements, so this
             // case makes just the one.
             const rt_double_open &o = t.rt->opens[0];
             EXPECT_EQ(o.dbenv, "db1@srvx");
             // Searching backwards from position 0 can match only at the start, so this tests for
             // the prefix "conn" and leaves the rest of the name open.
             EXPECT_EQ(o.name.rfind("conn", 0), 0u) << o.name;
             EXPECT_TRUE(o.credentials);
             EXPECT_EQ(o.user, "alice");
             EXPECT_EQ(o.password, "pw1");
             EXPECT_EQ(o.concurrent, 1);
             EXPECT_EQ(t.rt->current, "") << "dormant between calls";
             tq_database_info got{};
             ASSERT_EQ(tq_get_database_info(c, &got), 0);
             EXPECT_STREQ(got.database_name, "db1");
             EXPECT_STREQ(got.user_name, "alice");
             EXPECT_EQ(tq_valid_login(c), 1);
             // Closing without a logout first also closes the runtime connection, hence one entry
             // in closes and none in live.
             EXPECT_EQ(tq_close(c), 0);
             EXPECT_EQ(t.rt->closes.size(), 1u);
             EXPECT_TRUE(t.rt->live.empty());
         }},
        {"a second login is refused, also after logout; a reconnect reuses the stored login",
         [](DkwConnections &t) {
             tq_connection *c = connect("srvx");
             tq_database_info d = db("db1", "alice", "pw1");
             ASSERT_EQ(tq_login(c, &d), 0);
             EXPECT_EQ(tq_login(c, &d), -1);
             EXPECT_EQ(t.last_code(), -7470);
             ASSERT_EQ(tq_logout(c), 0);
             // A logout closes with kind 3, whereas the temporary connections of the database
             // operations below are closed with kind 0.
             EXPECT_EQ(t.rt->closes.back().kind, 3);
             EXPECT_EQ(tq_valid_login(c), 0);
             // The logout keeps the stored login, so the handle still counts as used for a login.
             // Only tq_server_reconnect brings it back, with the same database, user and password
             // but under a new runtime name.
             EXPECT_EQ(tq_login(c, &d), -1);
             EXPECT_EQ(t.last_code(), -7470);
             EXPECT_EQ(tq_logout(c), 0) << "not connected: nothing to do";
             ASSERT_EQ(tq_server_reconnect(c), 0);
             ASSERT_EQ(t.rt->opens.size(), 2u);
             EXPECT_EQ(t.rt->opens[1].dbenv, "db1@srvx");
             EXPECT_EQ(t.rt->opens[1].user, "alice");
             EXPECT_EQ(t.rt->opens[1].password, "pw1");
             EXPECT_NE(t.rt->opens[1].name, t.rt->opens[0].name);
             EXPECT_EQ(tq_server_reconnect(c), -1) << "already connected";
             EXPECT_EQ(t.last_code(), -7470);
             EXPECT_EQ(t.rt->current, "");
             tq_close(c);
         }},
        {"a user without a password who is not the current user opens nothing",
         [](DkwConnections &t) {
             tq_connection *c = connect("srvx");
             // The refusal comes before the runtime is asked, which the empty opens list shows.
             // The case relies on the test not being run by a user of this name.
             tq_database_info d = db("db1", "somebody-else");
             EXPECT_EQ(tq_login(c, &d), -1);
             EXPECT_EQ(t.last_code(), -7561);
             EXPECT_TRUE(t.rt->opens.empty());
             EXPECT_EQ(tq_valid_login(c), 0);
             tq_close(c);
         }},
        {"the current user without a password connects without credentials",
         [](DkwConnections &t) {
             tq_connection *c = connect("");
             tq_database_info d = db("db2", t.me.c_str());
             ASSERT_EQ(tq_login(c, &d), 0);
             EXPECT_EQ(t.rt->opens[0].dbenv, "db2") << "no server name: the runtime's default server";
             EXPECT_FALSE(t.rt->opens[0].credentials);
             tq_close(c);
         }},
        {"with the concept on: @srvx alone, an Xacon name, no concurrent flag and no switching",
         [](DkwConnections &t) {
             tq_connection *c = connect("srvx");
             // Switched on before the login, because the environment text, the name and the
             // concurrent flag checked below belong to the open that the login makes.
             ASSERT_EQ(tq_enable_current_connection_concept(c), 0);
             tq_database_info d = db("db1", "alice", "pw1");
             ASSERT_EQ(tq_login(c, &d), 0);
             EXPECT_EQ(t.rt->opens[0].dbenv, "@srvx");
             EXPECT_EQ(t.rt->opens[0].name.rfind("Xacon", 0), 0u) << t.rt->opens[0].name;
             EXPECT_EQ(t.rt->opens[0].concurrent, 0);
             EXPECT_EQ(t.rt->current, t.rt->opens[0].name) << "the application keeps it current";
             EXPECT_TRUE(t.rt->sets.empty());
             tq_database_info got{};
             ASSERT_EQ(tq_get_database_info(c, &got), 0);
             // The open named the server alone, so db1 from the login record is not reported as
             // the database.
             EXPECT_STREQ(got.database_name, "");
             tq_close(c);
         }},
        {"two connections: each made current once, dormant after every call",
         [](DkwConnections &t) {
             tq_connection *a = connect("srvx");
             tq_connection *b = connect("srvy");
             tq_database_info d = db("db1", "alice", "pw1");
             ASSERT_EQ(tq_login(a, &d), 0);
             ASSERT_EQ(tq_login(b, &d), 0);
             const std::string na = t.rt->opens[0].name, nb = t.rt->opens[1].name;
             // The two logins may have switched connections themselves; clearing here leaves only
             // the switches of the three calls that follow.
             t.rt->sets.clear();
             char version[32];
             ASSERT_EQ(tq_server_version(a, version, sizeof version), 0);
             EXPECT_STREQ(version, "9.40.UC1");
             EXPECT_EQ(tq_iskws(b), 9);
             EXPECT_EQ(tq_iskws(a), 9);
             // Three calls, two switches each: the version call on a gives {na, 0} and {na, 1},
             // then tq_iskws does the same for b and again for a. 0 makes a connection current and
             // 1 makes it dormant, six entries in all.
             const std::vector<std::pair<std::string, int32_t>> want = {
                 {na, 0}, {na, 1}, {nb, 0}, {nb, 1}, {na, 0}, {na, 1}};
             // The sizes must agree before the loop, which indexes both lists by the same i.
             ASSERT_EQ(t.rt->sets.size(), want.size());
             for (size_t i = 0; i < want.size(); ++i) {
                 EXPECT_EQ(t.rt->sets[i].name, want[i].first) << i;
                 EXPECT_EQ(t.rt->sets[i].dormant, want[i].second) << i;
             }
             EXPECT_EQ(t.rt->current, "");
             // Made current by hand, a connection stays current for the next call.
             t.rt->sets.clear();
             ASSERT_EQ(tq_make_current_conn(a), 0);
             ASSERT_EQ(tq_make_current_conn(a), 0);
             EXPECT_EQ(t.rt->sets.size(), 1u) << "already current: not asked again";
             EXPECT_EQ(t.rt->current, na);
             EXPECT_EQ(tq_make_connection_dormant(a), 0);
             EXPECT_EQ(t.rt->current, "");
             tq_close(a);
             tq_close(b);
         }},
        {"a failing open leaves the connection allocated and not connected",
         [](DkwConnections &t) {
             // Result and diagnostics are set together: the first makes the open fail, the second
             // supplies the record that becomes the server error event.
             t.rt->open_result = -329;
             t.rt->diagnostics = {{"IX000", -329, "Database not found."}};
             tq_connection *c = connect("srvx");
             tq_database_info d = db("nodb", "alice", "pw1");
             EXPECT_EQ(tq_login(c, &d), -1);
             ASSERT_FALSE(seen().empty());
             EXPECT_EQ(seen().back().type, TQ_EVENT_SERVER_ERROR);
             EXPECT_EQ(seen().back().conn, nullptr) << "open errors reach the thread's callbacks";
             EXPECT_EQ(tq_valid_login(c), 0);
             t.rt->open_result = 0;
             t.rt->diagnostics.clear();
             // Unlike the refused second login above, a failed one does not use up the handle, so
             // the same record is accepted once the runtime answers 0 again.
             EXPECT_EQ(tq_login(c, &d), 0) << "never logged in: a login may follow";
             tq_close(c);
         }},
        {"a failing logout leaves the runtime connection open",
         [](DkwConnections &t) {
             tq_connection *c = connect("srvx");
             tq_database_info d = db("db1", "alice", "pw1");
             ASSERT_EQ(tq_login(c, &d), 0);
             // With the runtime refusing the close, the handle must still count as logged in;
             // otherwise the second logout would find nothing to do and the runtime connection
             // would stay in live.
             t.rt->close_result = -255;
             t.rt->diagnostics = {{"IX000", -255, "Not in transaction."}};
             EXPECT_EQ(tq_logout(c), -1);
             EXPECT_EQ(tq_valid_login(c), 1);
             t.rt->close_result = 0;
             t.rt->diagnostics.clear();
             EXPECT_EQ(tq_logout(c), 0);
             tq_close(c);
         }},
    };
    for (const conn_case &c : cases) {
        SCOPED_TRACE(c.what);
        *rt = rt_double_state{};
        // The reset above also drops the messages put in by SetUp, so the texts these cases need
        // are set again after it. In the other order they would be lost.
        rt->messages = {{-7470, "Not connected: %s.\n"}, {-7561, "Another user.\n"}, {-7401, "Other kind.\n"}};
        seen().clear();
        c.run(*this);
        // Checked after each case, so a case that leaves a runtime connection behind fails here
        // even if it does not look at live itself.
        EXPECT_TRUE(rt->live.empty()) << "every runtime connection is closed";
    }
}

TEST_F(DkwConnections, ThePasswordNeverReachesAnEvent)
{
    // A refused password is the failure whose report is likeliest to mention the login, so it is
    // used to look through the recorded events.
    rt->open_result = -951;
    rt->diagnostics = {{"28000", -951, "Incorrect password or user is not known."}};
    tq_connection *c = connect("srvx");
    tq_database_info d = db("db1", "alice", "s3cret-pw");
    EXPECT_EQ(tq_login(c, &d), -1);
    // Without this the loop below would pass on an empty list and prove nothing.
    ASSERT_FALSE(seen().empty());
    for (const auto &e : seen())
        EXPECT_EQ(e.text.find("s3cret-pw"), std::string::npos) << e.text;
    tq_close(c);
}

TEST_F(DkwConnections, OpenFromTheDefaults)
{
    tq_database_info defaults = db("defdb");
    ASSERT_EQ(tq_set_default_database_info(&defaults), 0);
    // The null database name is filled from the defaults set above, while user and password come
    // from the call: defdb as alice.
    tq_connection *c = tq_open(nullptr, "alice", "pw1");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(rt->opens.size(), 1u);
    EXPECT_EQ(rt->opens[0].dbenv, "defdb@default") << "the default server without VELMORTASERVER";
    EXPECT_EQ(rt->opens[0].user, "alice");
    EXPECT_EQ(tq_close(c), 0);
    // A login that fails gives no connection.
    rt->open_result = -329;
    EXPECT_EQ(tq_open("nodb", "alice", "pw1"), nullptr);
    // The open result is still -329, yet the code is -7561: the check of the user comes before the
    // runtime is asked. No handle is returned, so there is nothing to close.
    EXPECT_EQ(tq_open("db1", "not-me", nullptr), nullptr);
    EXPECT_EQ(last_code(), -7561);
}

TEST_F(DkwConnections, DatabaseOperationsRunOnATemporaryConnection)
{
    // One row per form of the statement. The text is compared exactly, leading space included, and
    // values is the number of placeholders filled: the database name, then the space if there is
    // one.
    struct db_case {
        const char *what;
        const char *space;
        int32_t logging;
        const char *text;
        size_t values;
    };
    // The logging mode picks the ending: 0 adds nothing, 1 "with log", 2 "with buffered log", 3
    // "with log mode ansi". A space adds "in ?" before it; the empty space of the third row counts
    // as none, so it has one value.
    const db_case cases[] = {
        {"no log", nullptr, 0, " create database ?", 1},
        {"log", nullptr, 1, " create database ? with log", 1},
        {"buffered", "", 2, " create database ? with buffered log", 1},
        {"ansi, in a space", "space1", 3, " create database ? in ? with log mode ansi", 2},
        {"log, in a space", "space1", 1, " create database ? in ? with log", 2},
    };
    // This handle is never logged in during the loop; it supplies only the server name, and each
    // operation opens and closes a runtime connection of its own.
    tq_connection *c = connect("srvz");
    for (const db_case &k : cases) {
        SCOPED_TRACE(k.what);
        *rt = rt_double_state{};
        tq_database_info d = db("newdb", "alice", "pw1");
        EXPECT_EQ(tq_dbcreate(c, &d, k.space, k.logging), 0);
        ASSERT_EQ(rt->opens.size(), 1u);
        // The environment text names the server without a database, as newdb is only the value
        // bound to the statement.
        EXPECT_EQ(rt->opens[0].dbenv, "@srvz");
        EXPECT_TRUE(rt->opens[0].credentials);
        ASSERT_EQ(rt->stmts.size(), 1u);
        EXPECT_EQ(rt->stmts[0].text, k.text);
        ASSERT_EQ(rt->stmts[0].values.size(), k.values);
        EXPECT_EQ(rt->stmts[0].values[0], "newdb");
        if (k.values == 2) {
            EXPECT_EQ(rt->stmts[0].values[1], "space1");
        }
        // The statement must run while the temporary connection is the current one, or it would go
        // to whatever the application had made current.
        EXPECT_EQ(rt->stmts[0].current, rt->opens[0].name);
        ASSERT_EQ(rt->closes.size(), 1u);
        EXPECT_EQ(rt->closes[0].kind, 0);
        EXPECT_EQ(rt->closes[0].name, rt->opens[0].name);
    }
    // Drop; a mode outside 0 to 3 opens and closes and runs nothing.
    *rt = rt_double_state{};
    tq_database_info d = db("newdb");
    // With no handle the default server is used, and a record without a user opens without
    // credentials.
    EXPECT_EQ(tq_dbdrop(nullptr, &d), 0);
    EXPECT_EQ(rt->opens[0].dbenv, "@default");
    EXPECT_FALSE(rt->opens[0].credentials);
    EXPECT_EQ(rt->stmts.at(0).text, " drop database ?");
    *rt = rt_double_state{};
    // The mode is looked at only after the open, so the refusal of 4 still has to close the
    // connection: one open, no statement, one close.
    EXPECT_EQ(tq_dbcreate(c, &d, nullptr, 4), -1);
    EXPECT_EQ(rt->opens.size(), 1u);
    EXPECT_TRUE(rt->stmts.empty());
    EXPECT_EQ(rt->closes.size(), 1u);
    // A failing statement is -1, its connection closed all the same.
    *rt = rt_double_state{};
    rt->stmt_result = -330;
    rt->diagnostics = {{"IX000", -330, "Cannot create database."}};
    EXPECT_EQ(tq_dbcreate(c, &d, nullptr, 0), -1);
    EXPECT_EQ(rt->closes.size(), 1u);
    // A connected connection, a missing name and another user run nothing.
    *rt = rt_double_state{};
    tq_database_info login = db("db1", "alice", "pw1");
    ASSERT_EQ(tq_login(c, &login), 0);
    // Drops the open made by the login, so that the check at the end counts only what the five
    // refused calls open.
    rt->opens.clear();
    EXPECT_EQ(tq_dbcreate(c, &d, nullptr, 0), -1);
    EXPECT_EQ(tq_dbdrop(c, &d), -1);
    tq_database_info nameless = db(nullptr);
    EXPECT_EQ(tq_dbcreate(nullptr, &nameless, nullptr, 0), -1);
    EXPECT_EQ(tq_dbcreate(nullptr, nullptr, nullptr, 0), -1);
    tq_database_info other = db("x", "not-me");
    EXPECT_EQ(tq_dbdrop(nullptr, &other), -1);
    EXPECT_EQ(last_code(), -7561);
    EXPECT_TRUE(rt->opens.empty());
    tq_close(c);
}

TEST_F(DkwConnections, DatabaseNamesWithAndWithoutAConnection)
{
    rt->dbnames = {"db1@srvx", "db2@srvx"};
    char *names[4] = {};
    char buf[64];
    // No connection: the runtime's list as it is.
    EXPECT_EQ(tq_get_dbnames(nullptr, names, 4, buf, sizeof buf), 2);
    EXPECT_STREQ(names[1], "db2@srvx");
    EXPECT_TRUE(rt->opens.empty());
    // An unconnected connection: a temporary one on @server, closed afterwards.
    tq_connection *c = connect("srvx");
    EXPECT_EQ(tq_get_dbnames(c, names, 4, buf, sizeof buf), 2);
    ASSERT_EQ(rt->opens.size(), 1u);
    EXPECT_EQ(rt->opens[0].dbenv, "@srvx");
    EXPECT_FALSE(rt->opens[0].credentials);
    // The double notes which connection was current while it listed the names; here that has to be
    // the temporary one.
    EXPECT_EQ(rt->dbnames_current.back(), rt->opens[0].name);
    EXPECT_TRUE(rt->live.empty());
    // The thread must not keep the name of the temporary connection once that connection is
    // closed.
    EXPECT_EQ(vlm_get_thread()->curr_conn_name, nullptr);
    // A connected one lists through its own connection and goes dormant again.
    tq_database_info d = db("db1", "alice", "pw1");
    ASSERT_EQ(tq_login(c, &d), 0);
    // Two names are available but only one slot is offered, so the result is 1: the count is
    // limited by the caller's array.
    EXPECT_EQ(tq_get_dbnames(c, names, 1, buf, sizeof buf), 1);
    // Entry 0 is the temporary connection from before and entry 1 the login, so this shows the
    // handle's own connection being used.
    EXPECT_EQ(rt->dbnames_current.back(), rt->opens[1].name);
    EXPECT_EQ(rt->current, "");
    tq_close(c);
}

TEST_F(DkwConnections, AccessorsAndTheirRefusals)
{
    tq_connection *c = connect("srvx");
    ASSERT_NE(c, nullptr);
    int marker = 0;
    void *got = nullptr;
    // The address itself is kept and handed back, so the data stays the caller's and must live as
    // long as the caller means to use it.
    EXPECT_EQ(tq_set_connection_user_data(c, &marker), 0);
    EXPECT_EQ(tq_get_connection_user_data(c, &got), 0);
    EXPECT_EQ(got, &marker);
    seen().clear();
    EXPECT_EQ(tq_get_connection_user_data(c, nullptr), -1);
    ASSERT_FALSE(seen().empty());
    EXPECT_EQ(seen().back().code, -7520);
    EXPECT_EQ(seen().back().level, TQ_LIB_USAGE);
    // The event text names the refused argument, which tells a null out pointer from a null handle
    // with the same code.
    EXPECT_NE(seen().back().text.find("data"), std::string::npos) << seen().back().text;
    tq_connection_info info{};
    EXPECT_EQ(tq_get_connection_info(c, &info), 0);
    EXPECT_STREQ(info.server_name, "srvx");
    EXPECT_EQ(tq_get_connection_info(c, nullptr), -1);
    tq_database_info dinfo{};
    EXPECT_EQ(tq_get_database_info(c, &dinfo), -1) << "not logged in";
    EXPECT_EQ(last_code(), -7401);
    EXPECT_EQ(tq_set_client_locale(c, "en_us.8859-1"), 0);
    EXPECT_EQ(tq_set_client_locale(c, "de_de.8859-1"), 0);
    // Starts at 7 so that the 0 expected below can only come from the call.
    long serial = 7;
    EXPECT_EQ(tq_last_serial(c, &serial), 0);
    EXPECT_EQ(serial, 0) << "no query yet";
    vlm_int8_t s8{};
    EXPECT_EQ(tq_last_serial8(c, &s8), 0);
    EXPECT_EQ(s8.sign, 1);
    char version[16];
    EXPECT_EQ(tq_server_version(c, version, sizeof version), -1) << "not connected";
    EXPECT_EQ(last_code(), -7470);
    EXPECT_EQ(tq_iskws(c), -1);
    // Server names, null records and freed handles.
    seen().clear();
    EXPECT_EQ(tq_server_connect(nullptr), nullptr);
    EXPECT_NE(seen().back().text.find("conn_info"), std::string::npos) << seen().back().text;
    EXPECT_EQ(tq_login(c, nullptr), -1);
    EXPECT_NE(seen().back().text.find("dbinfo"), std::string::npos) << seen().back().text;
    EXPECT_EQ(tq_close(c), 0);
    uint32_t freed[8] = {DKW_CONNECTION | DKW_FREED};
    EXPECT_EQ(tq_close(reinterpret_cast<tq_connection *>(freed)), -1);
    EXPECT_EQ(last_code(), -7400);
    // The failure value is part of each row because tq_make_current_conn answers 1 on failure
    // where the other four answer -1.
    struct kind_case {
        const char *what;
        std::function<int32_t(tq_connection *)> call;
        int32_t failure;
    };
    const kind_case calls[] = {
        {"make current", [](tq_connection *x) { return tq_make_current_conn(x); }, 1},
        {"make dormant", [](tq_connection *x) { return tq_make_connection_dormant(x); }, -1},
        {"logout", [](tq_connection *x) { return tq_logout(x); }, -1},
        {"reconnect", [](tq_connection *x) { return tq_server_reconnect(x); }, -1},
        {"concept", [](tq_connection *x) { return tq_enable_current_connection_concept(x); }, -1},
    };
    // Marked alive but of another kind, so the refusal can only come from the kind check.
    uint32_t other[8] = {DKW_TYPE_DESC | DKW_ALIVE};
    for (const kind_case &k : calls) {
        SCOPED_TRACE(k.what);
        EXPECT_EQ(k.call(reinterpret_cast<tq_connection *>(other)), k.failure);
        EXPECT_EQ(last_code(), -7401);
        EXPECT_EQ(k.call(nullptr), k.failure);
        EXPECT_EQ(last_code(), -7520);
    }
}

} // namespace
