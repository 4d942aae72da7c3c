// CONNECT, SET CONNECTION, DORMANT and the implicit connection against the stand-in server,
// started by server/standin-env in a scratch folder: the client finds the server's entry in
// the scratch registry, opens through the association layer, settles the server version
// and sends its settings.  Fault rules make the server stall or drop its connect reply.
#include <gtest/gtest.h>

#include "standin_start.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_io.h"

namespace {

namespace fs = std::filesystem;

constexpr char user[] = "alice";
constexpr char password[] = "s3cret-standin";

int32_t sqlcode() { return *fnsqlcode(); }

// The stand-in server for one test: started with the given extra options and fault rules,
// stopped by its process id.
class Standin : public ::testing::Test {
protected:
    void start(const std::vector<std::string> &options = {}, const std::string &faults = {})
    {
        dir = fs::temp_directory_path() /
              ("sqli_e2e_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
        fs::remove_all(dir);
        fs::create_directories(dir);
        pid = standin_test::start_standin(standin_test::standin_command(
            VELMSRV_PATH, STANDIN_ENV, dir.string(), user, password, faults, options));
        ASSERT_GT(pid, 0);
        ::setenv("VELMORTACONTIME", "5", 1);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        attached = true;
    }

    void TearDown() override
    {
        if (attached)
            clientrt_dll_main(RT_PROCESS_DETACH);
        // The table is process state: a test leaves it as it found it.
        sqli_conn_list = nullptr;
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_connect_mode = 0;
        standin_test::stop_standin(pid);
        for (const char *v : {"VELMKIT_REGISTRY_DIR", "VELMORTASERVER", "STANDIN_PID", "STANDIN_PORT",
                              "VELMORTACONTIME", "VELMORTACONRETRY", "DBDATE", "CLIENT_LOCALE",
                              "DB_LOCALE"})
            ::unsetenv(v);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    std::string log() const
    {
        std::ifstream in(dir / "log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The number of connections the server's log last reported live, after waiting a little
    // for the server to notice closes.
    int live_after_closes(int expect) const
    {
        // The server logs a connection's end after the client has gone; a loaded machine
        // can take seconds to get there, so the wait is long and ends at the first match.
        int last = -1;
        for (int i = 0; i < 2000; ++i) {
            const std::string l = log();
            const size_t at = l.rfind("connections live: ");
            last = at == std::string::npos ? -1 : std::atoi(l.c_str() + at + 18);
            if (last == expect)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return last;
    }

    static int clients()
    {
        asf_global *g = asf_global_get();
        return g != nullptr ? g->clients.count : -1;
    }

    // Closes every connection the tests opened: their associations aborted, blocks freed.
    static void close_all()
    {
        sqlitcb *s = rt_check_sqli();
        auto drop = [s](sqli_connection *c) {
            if (c->iobuf != nullptr && c->iobuf->io_call.ascid != nullptr)
                sqli_asf_abort(c->iobuf->io_call.ascid, 1, s);
            if (c->iobuf != nullptr)
                c->iobuf->io_call.ascid = nullptr;
            sqli_conn_free(c);
        };
        sqli_conn_switch(nullptr, s);
        while (sqli_connection *c = sqli_conn_list) {
            sqli_conn_list = c->next;
            drop(c);
        }
        if (sqli_default_conn != nullptr)
            drop(sqli_default_conn);
        sqli_default_conn = nullptr;
        sqli_default_kind = 0;
        sqli_connect_mode = 0;
    }

    fs::path dir;
    int pid = -1;
    bool attached = false;
    static inline int serial = 0;
};

TEST_F(Standin, ConnectWithAUserSwitchAndDormant)
{
    start();
    ::setenv("DBDATE", "Y4MD-", 1);
    void *u = vlm_alloc_conn_user(user, password);
    ASSERT_NE(u, nullptr);
    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "c1", u, 0), 0)
        << sqlcode() << " " << fnsqlca()->sqlerrm;
    sqlitcb *s = rt_check_sqli();
    sqli_connection *c1 = sqli_cur_conn(s);
    ASSERT_NE(c1, nullptr);
    EXPECT_STREQ(vlm_getcur_conn_name(), "c1");
    EXPECT_EQ(service13(), c1);
    EXPECT_EQ(c1->srv_protocap, 311);
    EXPECT_STREQ(c1->version, "9.0311");
    EXPECT_NE(c1->caps & SQLI_CAP_INFO, 0u);
    EXPECT_EQ(c1->db_open, 1);
    EXPECT_STREQ(c1->server, "velmsrv");
    EXPECT_EQ(get_forkflag_tcb(s->back), 1);

    // The same name again: -1802, the first stays current.
    EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "two@velmsrv", "c1", u, 0), -1802);
    EXPECT_EQ(sqli_cur_conn(s), c1);

    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "two@velmsrv", "c2", u, 0), 0) << sqlcode();
    sqli_connection *c2 = sqli_cur_conn(s);
    ASSERT_NE(c2, c1);
    EXPECT_EQ(c1->in_use, 0) << "the connection left is released";

    EXPECT_EQ(sqli_connect_set(SQLI_SET_NAMED, "c1", 0), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), c1);
    EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn0, 'W');
    EXPECT_EQ(sqli_connect_set(SQLI_SET_NAMED, "nosuch", 0), -1803);
    EXPECT_EQ(sqli_connect_set(SQLI_SET_NAMED, "c2", 1), -1813) << "DORMANT of one not current";
    EXPECT_EQ(sqli_connect_set(SQLI_SET_CURRENT, nullptr, 1), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(c1->in_use, 0);

    // No implicit connection once CONNECT was used.
    EXPECT_EQ(_sqs_(0, s), -1811);
    EXPECT_EQ(sqldone(), 0);
    vlm_free_conn_user(&u);
    EXPECT_EQ(u, nullptr);
    close_all();
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
    const std::string l = log();
    EXPECT_EQ(l.find(password), std::string::npos) << "no password in the server's log";
    EXPECT_EQ(l.find("SQ_VERSION"), std::string::npos) << "internal version 311 reported";
    EXPECT_NE(l.find("SQ_INFO settings"), std::string::npos);
    EXPECT_NE(l.find("options kind 11 flags 3"), std::string::npos) << "CONNECT: kind 11";
    EXPECT_EQ(l.find("options kind 2 "), std::string::npos);
}

TEST_F(Standin, DefaultConnectionAtInternalVersionZero)
{
    // No internal version in the reply: the client asks with SQ_VERSION; the version text
    // decides the capabilities and so whether the settings go out with SQ_INFO.
    const struct {
        const char *version;
        bool info;
    } rows[] = {{"7.31", true}, {"5.99", false}};
    for (const auto &r : rows) {
        start({"--version-number", "0", "--version-text", r.version});
        ::setenv("DBDATE", "Y4MD-", 1);
        sqlitcb *s = rt_check_sqli();
        // The implicit connection has no user record: the process's own user, who has no
        // password here, is refused, and the table stays as it was.
        EXPECT_EQ(_sqs_(0, s), -952) << sqlcode();
        EXPECT_NE(log().find("options kind 6 flags 3"), std::string::npos)
            << "implicit, no database: kind 6";
        EXPECT_EQ(sqli_default_conn, nullptr);
        EXPECT_EQ(sqli_default_kind, 0);
        EXPECT_EQ(sqli_connect_mode, 0);
        EXPECT_EQ(clients(), 0);

        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_DEFAULT, nullptr, nullptr, u, 0), 0)
            << sqlcode() << " " << fnsqlca()->sqlerrm;
        vlm_free_conn_user(&u);
        sqli_connection *c = sqli_cur_conn(s);
        ASSERT_NE(c, nullptr) << r.version;
        EXPECT_EQ(sqli_default_conn, c);
        EXPECT_EQ(sqli_default_kind, 2);
        EXPECT_EQ(sqli_connect_mode, 2);
        EXPECT_EQ(c->srv_protocap, 0);
        EXPECT_STREQ(c->version, r.version);
        EXPECT_EQ((c->caps & SQLI_CAP_INFO) != 0, r.info) << r.version;
        EXPECT_EQ(c->warn4, r.info ? 0 : 1) << r.version;
        EXPECT_EQ(sqli_connect_set(SQLI_SET_DEFAULT, nullptr, 0), 0) << sqlcode();
        EXPECT_EQ(sqli_cur_conn(s), c);
        EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_DEFAULT, nullptr, nullptr, nullptr, 0), -1802);
        ::unsetenv("DBDATE");
        close_all();
        EXPECT_EQ(clients(), 0);
        EXPECT_EQ(live_after_closes(0), 0);
        const std::string l = log();
        EXPECT_NE(l.find("SQ_VERSION"), std::string::npos) << r.version;
        EXPECT_EQ(l.find("SQ_INFO settings") != std::string::npos, r.info) << r.version;
        TearDown();
        pid = -1;
        attached = false;
    }
}

TEST_F(Standin, BadConnectAndSetRequests)
{
    start();
    void *u = vlm_alloc_conn_user(user, password);
    const struct {
        int32_t kind;
        const char *dbenv, *name;
        int32_t code;
    } opens[] = {
        {SQLI_CONNECT_NAMED, nullptr, "a", -1804},
        {SQLI_CONNECT_NAMED, "", "a", -1804},
        {SQLI_CONNECT_NAMED, "//velmsrv/one", "a", -1804},
        {SQLI_CONNECT_NAMED, "one@velmsrv", "", -1805},
        {2, "one@velmsrv", "a", -1812},
        {3, "one@velmsrv", "a", -1812},
        {9, "one@velmsrv", "a", -1812},
    };
    for (const auto &r : opens) {
        EXPECT_EQ(sqli_connect_open(1, r.kind, r.dbenv, r.name, u, 0), r.code)
            << r.kind << " " << (r.dbenv != nullptr ? r.dbenv : "(null)");
        EXPECT_EQ(sqli_conn_list, nullptr);
        EXPECT_EQ(sqli_default_conn, nullptr);
        EXPECT_EQ(sqli_connect_mode, 0);
    }
    const struct {
        int32_t kind;
        const char *name;
        int32_t code;
    } sets[] = {
        {SQLI_SET_NAMED, "", -1805},
        {SQLI_SET_NAMED, "nosuch", -1803},
        {SQLI_SET_DEFAULT, nullptr, -1803},
        {SQLI_SET_CURRENT, nullptr, -1803},
        {2, "x", -1812},
    };
    for (const auto &r : sets)
        EXPECT_EQ(sqli_connect_set(r.kind, r.name, 0), r.code) << r.kind;
    int16_t ev[3] = {};
    EXPECT_EQ(vlm_xactevent(ev), -1803) << "no current connection";

    sqlitcb *s = rt_check_sqli();
    s->xa_mode = 1;
    EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "a", u, 0), -701);
    EXPECT_EQ(sqli_connect_set(SQLI_SET_NAMED, "a", 0), -701);
    s->xa_mode = 0;
    EXPECT_EQ(clients(), 0);
    vlm_free_conn_user(&u);
}

// The connection's locale context converts the environment text into the database's code
// set; a text that cannot be split, or holds a character the database lacks, is refused
// before any open, and one that converts opens.
TEST_F(Standin, EnvironmentTextInTheDatabaseCodeSet)
{
    start();
    ::setenv("CLIENT_LOCALE", "en_US.1252", 1);
    ::setenv("DB_LOCALE", "en_us.utf8", 1);
    void *u = vlm_alloc_conn_user(user, password);
    const std::string refused[] = {
        "\x81@velmsrv",                           // a byte CP1252 leaves unassigned
        "one@" + std::string(129, 's'),           // a server part past 128 characters
        std::string(261, 'd') + "@velmsrv",       // a database part past 260
    };
    for (const std::string &text : refused) {
        EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, text.c_str(), "a", u, 0), -1804)
            << text.size();
        EXPECT_EQ(sqli_conn_list, nullptr);
        EXPECT_EQ(sqli_connect_mode, 0);
        EXPECT_EQ(clients(), 0);
    }
    EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "caf\xE9@velmsrv", "b", u, 0), 0)
        << sqlcode() << " " << fnsqlca()->sqlerrm;
    vlm_free_conn_user(&u);
    sqli_connection *c = sqli_cur_conn(rt_check_sqli());
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->dbenv, "caf\xE9@velmsrv") << "the connection keeps the client's text";
    close_all();
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
}

TEST_F(Standin, ImplicitRequestWithADatabaseSendsKind2)
{
    start();
    sqlitcb *s = rt_check_sqli();
    ASSERT_EQ(sqli_net_init(s), 0);
    sqli_connection c{};
    sqli_iobuf io{};
    c.iobuf = &io;
    c.dbenv = const_cast<char *>("one@velmsrv");
    c.user_kind = 1;
    c.user = const_cast<char *>(user);
    c.password = const_cast<char *>(password);
    ASSERT_EQ(sqli_conn_request(&c, nullptr, 1, s, 0), 0) << sqlcode();
    EXPECT_EQ(c.srv_protocap, 311);
    ASSERT_NE(io.io_call.ascid, nullptr);
    EXPECT_EQ(sqli_asf_abort(io.io_call.ascid, 1, s), 0);
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
    EXPECT_NE(log().find("options kind 2 flags 3"), std::string::npos);
}

TEST_F(Standin, RefusedOpenLeavesNoAssociation)
{
    start();
    void *u = vlm_alloc_conn_user(user, "wrong");
    EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "x", u, 0), -951);
    EXPECT_STREQ(fnsqlca()->sqlerrm, user);
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(sqli_connect_mode, 0);
    EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
    vlm_free_conn_user(&u);
}

TEST_F(Standin, StalledOrDroppedConnectReply)
{
    // The server holds its reply for 4 s; the client's limit is 1 s.
    start({}, "stall reply 4000\n");
    ::setenv("VELMORTACONTIME", "1", 1);
    void *u = vlm_alloc_conn_user(user, password);
    const auto t0 = std::chrono::steady_clock::now();
    const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "x", u, 0);
    const auto spent = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(rc, 0);
    EXPECT_LT(spent, std::chrono::milliseconds(2000)) << "ended within the limit";
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(sqli_connect_mode, 0);
    EXPECT_EQ(clients(), 0);
    vlm_free_conn_user(&u);
}

TEST_F(Standin, DroppedConnectReplyIsAnAssociationError)
{
    start({}, "drop reply\n");
    ::setenv("VELMORTACONTIME", "1", 1);
    void *u = vlm_alloc_conn_user(user, password);
    const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "x", u, 0);
    EXPECT_LE(rc, -25500) << rc;
    EXPECT_GE(rc, -27099) << rc;
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(sqli_connect_mode, 0);
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
    vlm_free_conn_user(&u);
}

// A transaction the server keeps open holds the thread on its connection: a CONNECT to
// another database asks SQ_TXSTATE and is refused with -1801 while the stand-in reports
// one, and goes through once it is rolled back.  BEGIN and ROLLBACK go through the codec as
// the transaction calls write them (SQ_BEGIN; SQ_RBWORK and its short 0), their replies
// read to SQ_EOT.  At internal version 311 and at 0 with the version text 7.31.
TEST_F(Standin, OpenTransactionHoldsTheConnection)
{
    for (bool zero : {false, true}) {
        SCOPED_TRACE(zero ? "N 0, 7.31" : "N 311");
        if (zero)
            start({"--version-number", "0", "--version-text", "7.31"});
        else
            start();
        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "c1", u, 0), 0) << sqlcode();
        sqlitcb *s = rt_check_sqli();
        sqli_connection *c1 = sqli_cur_conn(s);
        ASSERT_NE(c1, nullptr);
        // The codes of one reply, up to SQ_EOT, with the fields of the ones that carry any.
        auto reply = [&]() {
            std::vector<int32_t> codes;
            sqli_iobuf *io = c1->iobuf;
            _sqs_eot(s);
            for (int messages = 0; messages < 8; ++messages) {
                const int32_t code = sqli_getshort(io);
                codes.push_back(code);
                if (code == 99) {   // SQ_XACTSTAT: event, new level, old level
                    for (int i = 0; i < 3; ++i)
                        codes.push_back(sqli_getshort(io));
                } else if (code == 15) {   // SQ_DONE: warnings, rows, row id, serial
                    codes.push_back(sqli_getshort(io));
                    for (int i = 0; i < 3; ++i)
                        codes.push_back(sqli_getlong(io));
                } else {
                    break;
                }
            }
            s->req_active = 0;
            return codes;
        };
        sqli_putshort(35, c1->iobuf);   // SQ_BEGIN
        const std::vector<int32_t> begun = reply();
        if (zero)
            EXPECT_EQ(begun, (std::vector<int32_t>{15, 0, 0, 0, 0, 12}));
        else
            EXPECT_EQ(begun, (std::vector<int32_t>{99, 1, 1, 0, 15, 0, 0, 0, 0, 12}));

        EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "two@velmsrv", "c2", u, 0), -1801);
        EXPECT_EQ(sqli_cur_conn(s), c1) << "the connection with the transaction stays current";

        sqli_putshort(20, c1->iobuf);   // SQ_RBWORK
        sqli_putshort(0, c1->iobuf);
        const std::vector<int32_t> rolled = reply();
        EXPECT_EQ(rolled.back(), 12);
        EXPECT_EQ(rolled.front(), zero ? 15 : 99);

        EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "two@velmsrv", "c2", u, 0), 0) << sqlcode();
        EXPECT_NE(sqli_cur_conn(s), c1);
        vlm_free_conn_user(&u);
        close_all();
        EXPECT_EQ(live_after_closes(0), 0);
        TearDown();
        pid = -1;
        attached = false;
    }
}

} // namespace
