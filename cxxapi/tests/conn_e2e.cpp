// Connection parameters and connections against the stand-in server: the parameters'
// defaults, sharing and freezing; logging in and out, reconnecting, the loan of the
// connection, stamps and counters, transaction events, refused logins, the database
// statements, and connections over the program's own routine-interface connection.
#include "dkw_standin_fixture.h"

#include "conn_internal.h"
#include "cxx_fixture.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr char user[] = "dora";
constexpr char password[] = "pw-of-dora";

// A connection handle that reaches its implementation and chains managers to itself.
class test_connection : public ITConnection {
public:
    using ITConnection::ITConnection;
    ITConnectionImpl *impl() const { return static_cast<ITConnectionImpl *>(impl_); }
    int chain(ITErrorManager &m) { return AddErrorManager(&m); }
};

std::uintmax_t size_of(const std::filesystem::path &p)
{
    std::error_code ec;
    const auto n = std::filesystem::file_size(p, ec);
    return ec ? 0 : n;
}

// The logging mode a database file keeps (the stand-in stores it, plus one, as SQLite's
// user version: the four bytes at offset 60, big-endian).
int stored_logging(const std::filesystem::path &db)
{
    std::ifstream in(db, std::ios::binary);
    unsigned char b[4] = {};
    in.seekg(60);
    in.read(reinterpret_cast<char *>(b), 4);
    return static_cast<int>((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]) - 1;
}

class CxxConnection : public dkw_e2e::standin_fixture {
protected:
    void SetUp() override { start(user, password); }

    ITDBInfo parameters(const char *database, const char *pw = password)
    {
        return ITDBInfo(ITString(database), ITString(user), ITString(server.c_str()), ITString(pw));
    }
    std::filesystem::path log() const { return dir / "log"; }
    std::filesystem::path data() const { return dir / "data"; }
    // Runs SQL text on the connection as the library's statements do, raising its
    // diagnostics and its transaction event.
    int32_t run(tq_connection *conn, const char *sql)
    {
        EXPECT_EQ(vlm_make_current_conn(conn), 0);
        const int32_t rc = fn<int32_t (*)(const char *)>("sqli_exec_immed")(sql);
        vlm_check_error(conn);
        vlm_checkxactchange(conn);
        vlm_make_connection_dormant(conn);
        return rc;
    }
    tq_connection *own_connection(const char *database)
    {
        tq_connection_info info{const_cast<char *>(server.c_str()), 0, nullptr, 0, 0};
        tq_connection *conn = tq_server_connect(&info);
        EXPECT_NE(conn, nullptr);
        tq_database_info d{const_cast<char *>(database), const_cast<char *>(user), const_cast<char *>(password)};
        EXPECT_EQ(tq_login(conn, &d), 0);
        return conn;
    }
};

TEST_F(CxxConnection, ParametersDefaultsSharingAndFreezing)
{
    const ITDBInfo a;
    const ITDBInfo b;
    EXPECT_EQ(a == b, 1);
    EXPECT_STREQ(a.GetSystem().Data(), server.c_str());

    ITDBInfo first(ITString("one"), ITString(user), ITString(), ITString(password));
    ITDBInfo shared;
    shared = first;
    ITDBInfo copied(first);
    EXPECT_EQ(copied == first, 1);
    EXPECT_EQ(first.Freeze(), 1);
    EXPECT_EQ(first.Freeze(), 0);
    EXPECT_EQ(shared.Frozen(), 1);
    EXPECT_EQ(copied.Frozen(), 0);
    EXPECT_EQ(copied.SetDatabase(ITString("two")), 1);
    EXPECT_STREQ(first.GetDatabase().Data(), "one");
    EXPECT_EQ(copied == first, 0);

    const struct {
        const char *what;
        int (ITDBInfo::*set)(const ITString &);
    } setters[] = {{"SetDatabase", &ITDBInfo::SetDatabase},
                   {"SetUser", &ITDBInfo::SetUser},
                   {"SetSystem", &ITDBInfo::SetSystem},
                   {"SetPassword", &ITDBInfo::SetPassword}};
    for (const auto &s : setters) {
        EXPECT_EQ((first.*s.set)(ITString("x")), 0) << s.what << " on a frozen object";
        EXPECT_EQ((copied.*s.set)(ITString()), 1) << s.what << " of null";
    }
    EXPECT_STREQ(first.GetUser().Data(), user);

    // A null user changes nothing; an empty one is stored.
    EXPECT_EQ(copied.SetUser(ITString()), 1);
    EXPECT_STREQ(copied.GetUser().Data(), user);
    EXPECT_EQ(copied.SetUser(ITString("")), 1);
    EXPECT_EQ(copied.GetUser().IsNull(), 0);
    EXPECT_EQ(copied.GetUser().Size(), 0);
    // The password takes part in the comparison.
    ITDBInfo other_password(first);
    EXPECT_EQ(other_password == first, 1);
    other_password.SetPassword(ITString("another"));
    EXPECT_EQ(other_password == first, 0);

    // A system name is the default server for the construction only.
    const std::string before = tq_sysname(nullptr);
    const ITDBInfo elsewhere(ITString("db"), ITString(), ITString("elsewhere"), ITString());
    EXPECT_STREQ(tq_sysname(nullptr), before.c_str());
    EXPECT_STREQ(elsewhere.GetSystem().Data(), "elsewhere");
    EXPECT_STREQ(elsewhere.GetDatabase().Data(), "db");
}

TEST_F(CxxConnection, OpenCloseReconnectAndLoan)
{
    // Every buffer to and from the server goes to the wire trace from the first login on.
    const std::filesystem::path trace = dir / "wire";
    ::setenv("SQLIDEBUG", ("1:" + trace.string()).c_str(), 1);
    const std::filesystem::path trace_file = dir / ("wire_" + std::to_string(::getpid()));

    test_connection c;
    EXPECT_EQ(c.Close(), 1); // never opened
    EXPECT_EQ(c.impl()->GetInstanceCount(), 0);
    EXPECT_EQ(c.IsOpen(), 0);
    EXPECT_EQ(c.CheckOutConn(), nullptr);

    ITDBInfo p = parameters("e2econn");
    const std::string before = tq_sysname(nullptr);
    ASSERT_EQ(c.Open(p), 1) << c.ErrorText().Data();
    EXPECT_STREQ(tq_sysname(nullptr), before.c_str());
    EXPECT_EQ(c.IsOpen(), 1);
    EXPECT_EQ(c.GetTransactionState(), ITConnection::NoTransaction);
    EXPECT_EQ(p.Frozen(), 1);
    EXPECT_EQ(p.SetUser(ITString("someone")), 0);
    EXPECT_EQ(c.SetDBInfo(parameters("e2econn")), 0);

    // Equal parameters again: no server traffic.
    const auto traced = size_of(trace_file);
    const auto logged = size_of(log());
    EXPECT_GT(traced, 0u);
    EXPECT_EQ(c.Open(parameters("e2econn")), 1);
    EXPECT_EQ(size_of(trace_file), traced);
    EXPECT_EQ(size_of(log()), logged);
    // Other parameters: refused, the connection left open.
    EXPECT_EQ(c.Open(parameters("elsewhere")), 0);
    EXPECT_NE(std::string(c.ErrorText().Data()).find("other than those"), std::string::npos) << c.ErrorText().Data();
    EXPECT_EQ(c.IsOpen(), 1);

    // Lent out: Close refuses, a second borrower gets nothing.
    tq_connection *lent = c.CheckOutConn();
    ASSERT_NE(lent, nullptr);
    EXPECT_EQ(lent, c.GetConn());
    EXPECT_EQ(c.CheckOutConn(), nullptr);
    EXPECT_EQ(c.Close(), 0);
    EXPECT_EQ(c.IsOpen(), 1);
    EXPECT_EQ(c.CheckInConn(), 1);

    EXPECT_EQ(c.Close(), 1);
    EXPECT_EQ(c.IsOpen(), 0);
    EXPECT_EQ(c.impl()->GetInstanceCount(), 1);
    EXPECT_EQ(c.Close(), 1);
    EXPECT_EQ(c.impl()->GetInstanceCount(), 1);
    // Other parameters cannot reopen it; its own log in again on the same connection.
    EXPECT_EQ(c.Open(parameters("elsewhere")), 0);
    tq_connection *same = c.GetConn();
    EXPECT_EQ(c.Open(), 1);
    EXPECT_EQ(c.IsOpen(), 1);
    EXPECT_EQ(c.GetConn(), same);
    EXPECT_GT(size_of(log()), logged);
    EXPECT_EQ(tq_valid_login(c.GetConn()), 1);
    ::unsetenv("SQLIDEBUG");
}

TEST_F(CxxConnection, StampsCountersAndTransactionEvents)
{
    test_connection c(parameters("e2estamps"));
    ASSERT_EQ(c.IsOpen(), 1) << c.ErrorText().Data();
    EXPECT_EQ(c.impl()->GetNextCursorNum(), 0);
    EXPECT_EQ(c.impl()->GetNextCursorNum(), 1);
    EXPECT_EQ(c.impl()->GetNextCursorNum(), 2);

    const ITConnectionStamp at_start = c.GetStamp();
    EXPECT_EQ(at_start.Equal(c.GetStamp()), 1);
    // "begin work" sent on the connection brings the server's transaction event to the
    // connection, whose own callbacks see it.
    int events = 0;
    c.AddCallback(
        [](const ITErrorManager &, void *data, long) {
            ++*static_cast<int *>(data);
            return ITCallbackNotHandled;
        },
        &events);
    EXPECT_EQ(run(c.GetConn(), "begin work"), 0);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(c.GetTransactionState(), ITConnection::Begin);
    EXPECT_EQ(run(c.GetConn(), "commit work"), 0);
    EXPECT_EQ(events, 2);
    EXPECT_EQ(c.GetTransactionState(), ITConnection::NoTransaction);
    EXPECT_EQ(at_start.EqualTransactionInstance(c.GetStamp()), 1);
    // The transition codes of the routine interface: 0 a transaction began, any other it
    // ended.  Only a began moves NoTransaction, only an end moves Begin.
    const struct {
        int16_t code;
        ITConnection::ITTransactionState after;
    } transitions[] = {
        {1, ITConnection::NoTransaction}, {0, ITConnection::Begin}, {0, ITConnection::Begin},
        {2, ITConnection::NoTransaction}, {0, ITConnection::Begin},  {1, ITConnection::NoTransaction},
    };
    for (const auto &t : transitions) {
        tq_transition_desc d{t.code, 0, 0};
        tq_call_callback(c.GetConn(), TQ_EVENT_TRANSACTION, &d);
        EXPECT_EQ(c.GetTransactionState(), t.after) << "after code " << t.code;
    }
    EXPECT_EQ(at_start.EqualConnInstance(c.GetStamp()), 1);

    // After Close the login is another one: rows kept from before must read null.
    EXPECT_EQ(c.Close(), 1);
    EXPECT_EQ(at_start.EqualConnInstance(c.GetStamp()), 0);
    EXPECT_EQ(at_start.EqualTransactionInstance(c.GetStamp()), 0);
    EXPECT_EQ(at_start.Equal(c.GetStamp()), 0);
    const ITConnectionStamp after = c.GetStamp();
    EXPECT_EQ(c.Open(), 1);
    EXPECT_EQ(after.Equal(c.GetStamp()), 1);
    // Another connection's stamps never match.
    test_connection d(parameters("e2estamps"));
    EXPECT_EQ(d.GetStamp().EqualConnInstance(c.GetStamp()), 0);
}

TEST_F(CxxConnection, ARefusedLoginReachesTheErrorStateAndCallbacks)
{
    test_connection c;
    std::vector<std::string> seen;
    c.AddCallback(
        [](const ITErrorManager &o, void *data, long) {
            static_cast<std::vector<std::string> *>(data)->push_back(o.ErrorText().Data());
            return ITCallbackNotHandled;
        },
        &seen);
    EXPECT_EQ(c.Open(parameters("e2econn", "wrong-password")), 0);
    EXPECT_EQ(c.IsOpen(), 0);
    const std::string text = c.ErrorText().Data();
    EXPECT_NE(text.find("-951"), std::string::npos) << text;
    EXPECT_EQ(text.find("wrong-password"), std::string::npos) << "no password in the error text";
    ASSERT_FALSE(seen.empty());
    EXPECT_NE(seen[0].find("-951"), std::string::npos) << seen[0];
    EXPECT_EQ(tq_sysname(nullptr), std::string(server));
}

TEST_F(CxxConnection, CreateAndDropDatabases)
{
    const struct {
        const char *name;
        int logging;
        const char *space;
    } cases[] = {
        {"nolog", TQ_NO_LOG, ""}, {"logged", TQ_LOG, nullptr}, {"buffered", TQ_BUFFERED_LOG, ""},
        {"ansi", TQ_ANSI_LOG, ""}, {"placed", TQ_LOG, "rootdbs"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.name);
        ITDBInfo p = parameters(k.name);
        const std::filesystem::path file = data() / (std::string(k.name) + ".db");
        ASSERT_EQ(p.CreateDatabase(k.logging, k.space != nullptr ? ITString(k.space) : ITString()), 1)
            << p.ErrorText().Data();
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(stored_logging(file), k.logging);
        // A second create fails on the server and reaches the object's error state.
        EXPECT_EQ(p.CreateDatabase(k.logging, ITString()), 0);
        EXPECT_EQ(p.Error(), 1);
        EXPECT_EQ(p.DropDatabase(), 1) << p.ErrorText().Data();
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_EQ(p.DropDatabase(), 0);
    }
}

TEST_F(CxxConnection, OverTheProgramsOwnConnection)
{
    const auto logged = size_of(log());
    tq_connection *conn = own_connection("e2eown");
    {
        test_connection c(conn);
        EXPECT_EQ(c.IsOpen(), 1);
        EXPECT_EQ(c.GetTransactionState(), ITConnection::NoTransaction);
        EXPECT_EQ(c.GetConn(), conn);
        void *data = nullptr;
        EXPECT_EQ(tq_get_connection_user_data(conn, &data), 0);
        EXPECT_EQ(data, static_cast<void *>(c.impl()));
        const ITConnection copy = c;
        // Its events reach the connection's own error state, which an error manager made
        // from the connection shares.
        const ITErrorManager view(c);
        EXPECT_LT(run(conn, "selekt 1"), 0);
        EXPECT_EQ(c.Error(), 1);
        EXPECT_EQ(view.Error(), 1);
        EXPECT_STREQ(view.ErrorText().Data(), c.ErrorText().Data());
    }
    // The last handle logged out and freed the session: the server saw it end.
    EXPECT_GT(size_of(log()), logged);
    const auto after_first = size_of(log());

    // Destroyed while lent out: the connection is freed all the same, and the objects
    // chained to it hear why it could not be closed.
    cxx_test::test_manager heard;
    {
        test_connection c(own_connection("e2eown"), ITConnection::Begin);
        EXPECT_EQ(c.GetTransactionState(), ITConnection::Begin);
        ASSERT_EQ(c.chain(heard), 1);
        ASSERT_NE(c.CheckOutConn(), nullptr);
    }
    EXPECT_NE(std::string(heard.ErrorText().Data()).find("could not be closed"), std::string::npos)
        << heard.ErrorText().Data();
    EXPECT_GT(size_of(log()), after_first);

    // A null connection.
    test_connection none(static_cast<tq_connection *>(nullptr));
    EXPECT_EQ(none.IsOpen(), 0);
    EXPECT_NE(std::string(none.ErrorText().Data()).find("null routine-interface connection"), std::string::npos)
        << none.ErrorText().Data();
}

} // namespace
