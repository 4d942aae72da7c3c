// CONNECT, SET CONNECTION, DORMANT and the implicit connection against the stand-in server,
// started by server/standin-env in a scratch folder: the client finds the server's entry in
// the scratch registry, opens through the association layer, settles the server version
// and sends its settings.  Fault rules make the server stall or drop its connect reply.
#include <gtest/gtest.h>

#include "standin_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfgreg.h"
#include "core/tcb.h"
#include "genlib/packed_forms.h"
#include "net/asf_assoc.h"
#include "net/asfc_records.h"
#include "sqlca.h"
#include "sqltypes.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"

namespace {

using namespace standin_test;
namespace fs = std::filesystem;

class Standin : public fixture {};

TEST_F(Standin, ConnectWithAUserSwitchAndDormant)
{
    start();
    env.set("DBDATE", "Y4MD-");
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
        env.set("DBDATE", "Y4MD-");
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
        env.unset("DBDATE");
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
    env.set("CLIENT_LOCALE", "en_US.1252");
    env.set("DB_LOCALE", "en_us.utf8");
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
    EXPECT_NE(log().find("database caf\xC3\xA9: accepted"), std::string::npos)
        << "the server is asked for the database by its name in the database's code set";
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

// The connect reply's status as the path changed it: the open as the stand-in answers it,
// with the status's SQL error replaced afterwards.
asf_service_fn real_open = nullptr;
int32_t status_as_changed = 0;
int32_t open_with_changed_status(asf_callctl *ctl, asf_assoc_state *st, asf_request *req)
{
    const int32_t rc = real_open(ctl, st, req);
    if (asf_connitem *item = req->u.open.reply_connitem; item != nullptr && item->kind == ASFC_ITEM_STATUS)
        static_cast<asf_connstatus *>(item->ptr)->sql_error = status_as_changed;
    return rc;
}

// A failed CONNECT always sets a negative sqlcode: a reply status whose error is a positive
// number is no server error, and a refusal whose status holds none still fails; both are
// -408, and no association is left.
TEST_F(Standin, ConnectStatusesThatAreNoErrorsFailTheOpen)
{
    struct row {
        const char *what;
        const char *password;
        int32_t status;
    } rows[] = {
        {"accepted, status 2048", password, 2048},
        {"accepted, status 8192", password, 8192},
        {"accepted, status 32767", password, 32767},
        {"refused, status 0", "wrong", 0},
    };
    start();
    real_open = asf_services.rows[ASF_ASSOCOPEN].fn;
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        status_as_changed = r.status;
        asf_services.rows[ASF_ASSOCOPEN].fn = open_with_changed_status;
        void *u = vlm_alloc_conn_user(user, r.password);
        EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "x", u, 0), -408);
        vlm_free_conn_user(&u);
        asf_services.rows[ASF_ASSOCOPEN].fn = real_open;
        EXPECT_EQ(sqlcode(), -408);
        EXPECT_EQ(sqli_conn_list, nullptr);
        EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
        EXPECT_EQ(clients(), 0);
    }
    EXPECT_EQ(live_after_closes(0), 0);
    EXPECT_EQ(open_named("one", "c1"), 0) << "the unchanged reply still connects";
}

// Threads that connect and disconnect while others run statements on connections of their
// own: every statement reads the process's connect mode, which each connect sets.  All of
// them succeed, and a build with the thread sanitizer sees no race.
TEST_F(Standin, ConnectingWhileOthersRunStatements)
{
    start();
    constexpr int pairs = 8;
    constexpr int rounds = 10;
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    auto wait_for_all = [&] {
        ++ready;
        while (ready.load() < 2 * pairs)
            std::this_thread::yield();
    };
    for (int i = 0; i < pairs; ++i) {
        threads.emplace_back([&, i] {
            const std::string name = "w" + std::to_string(i);
            if (open_named("one", name.c_str()) != 0)
                ++failures;
            wait_for_all();
            for (int k = 0; k < 4 * rounds; ++k)
                if (run("select 1") != 0)
                    ++failures;
            if (sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0) != 0)
                ++failures;
            clientrt_dll_main(RT_THREAD_DETACH);
        });
        threads.emplace_back([&, i] {
            wait_for_all();
            for (int k = 0; k < rounds; ++k) {
                const std::string name = "c" + std::to_string(i) + "_" + std::to_string(k);
                if (open_named("one", name.c_str()) != 0 ||
                    sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0) != 0)
                    ++failures;
            }
            clientrt_dll_main(RT_THREAD_DETACH);
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(clients(), 0);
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
    env.set("VELMORTACONTIME", "1");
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
    env.set("VELMORTACONTIME", "1");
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

// CONNECT without AS is named by its environment text, so the same text twice is refused;
// after a connect or a switch the diagnostics of later statements name the connection and
// its server; the open's warning (a database was opened) is the connection statement's.
TEST_F(Standin, NamesOfConnectionsAndTheirDiagnostics)
{
    start();
    void *u = vlm_alloc_conn_user(user, password);
    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", nullptr, u, 0), 0) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    sqli_connection *first = sqli_cur_conn(s);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(vlm_getcur_conn_name(), "one@velmsrv");
    EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn1, 'W');
    EXPECT_STREQ(fnsqlstate(), "01I01") << "the database opened, as a connection statement says it";
    EXPECT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", nullptr, u, 0), -1802);
    EXPECT_EQ(sqli_cur_conn(s), first) << "the first stays current";
    EXPECT_EQ(diag_name(SQLI_DIAG_SERVER_NAME), "velmsrv");
    EXPECT_EQ(diag_name(SQLI_DIAG_CONNECTION_NAME), "one@velmsrv");

    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "two@velmsrv", "c2", u, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_connect_set(SQLI_SET_NAMED, "nosuch", 0), -1803);
    EXPECT_EQ(diag_name(SQLI_DIAG_CONNECTION_NAME), "c2");
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "one@velmsrv", 0), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), first);
    EXPECT_EQ(sqli_connect_set(SQLI_SET_NAMED, "nosuch", 0), -1803);
    EXPECT_EQ(diag_name(SQLI_DIAG_SERVER_NAME), "velmsrv");
    EXPECT_EQ(diag_name(SQLI_DIAG_CONNECTION_NAME), "one@velmsrv");
    vlm_free_conn_user(&u);
    close_all();
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
}

// A statement before any CONNECT opens the implicit default connection (the login of the
// server's host from the scratch registry); the next statement uses it.
TEST_F(Standin, ImplicitConnectionOfAStatement)
{
    start();
    store_login();

    sqlitcb *s = rt_check_sqli();
    ASSERT_EQ(_sqs_(0, s), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
    sqli_connection *c = sqli_cur_conn(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sqli_default_conn, c);
    EXPECT_EQ(sqli_default_kind, 1);
    EXPECT_EQ(sqli_connect_mode, 1);
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(c->db_open, 1);
    EXPECT_EQ(vlm_getcur_conn_name(), nullptr);
    EXPECT_EQ(get_forkflag_tcb(s->back), 1);
    EXPECT_EQ(_sqs_(0, s), 0) << "the next statement finds it";
    EXPECT_EQ(sqli_cur_conn(s), c);
    EXPECT_EQ(clients(), 1);
    close_all();
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
    EXPECT_NE(log().find("options kind 6 flags 3"), std::string::npos) << "implicit, no database";
    EXPECT_NE(log().find("DBPATH=//velmsrv"), std::string::npos) << "the server list as DBPATH";
}

// A version exchange that fails after the open (the server drops the connection in place
// of its SQ_VERSION reply) is a protocol failure: the new connection is dropped with its
// association, the one left before stays listed and released, and the thread has none.
TEST_F(Standin, FailedVersionExchangeDropsTheNewConnection)
{
    start({"--version-number", "0", "--version-text", "7.31"}, "on two close at 0\n");
    void *u = vlm_alloc_conn_user(user, password);
    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "c1", u, 0), 0) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    sqli_connection *c1 = sqli_cur_conn(s);
    ASSERT_NE(c1, nullptr);
    const int32_t rc = sqli_connect_open(1, SQLI_CONNECT_NAMED, "two@velmsrv", "c2", u, 0);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(rc, sqlcode());
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(sqli_conn_list, c1) << "c2 is gone from the table";
    EXPECT_EQ(c1->next, nullptr);
    EXPECT_EQ(c1->in_use, 0);
    EXPECT_EQ(sqli_connect_mode, 2);
    EXPECT_EQ(clients(), 1) << "only c1's association is left";
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "c1", 0), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), c1);
    vlm_free_conn_user(&u);
    close_all();
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
}

// The archive utility's connection goes into the named list alone and leaves the default
// slot as it was, so no block is in two places (each is freed once below).
TEST_F(Standin, ArchiveConnectLeavesTheDefaultSlotAlone)
{
    start();
    void *u = vlm_alloc_conn_user(user, password);
    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_DEFAULT, nullptr, nullptr, u, 0), 0) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    sqli_connection *d = sqli_cur_conn(s);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_ARCHIVE, "one@velmsrv", "arch", u, 0), 0)
        << sqlcode() << " " << fnsqlca()->sqlerrm;
    sqli_connection *a = sqli_cur_conn(s);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, d);
    EXPECT_EQ(sqli_default_conn, d);
    EXPECT_EQ(sqli_default_kind, 2);
    EXPECT_EQ(sqli_conn_list, a);
    EXPECT_EQ(a->next, nullptr);
    EXPECT_EQ(sqli_connect_mode, 2);
    ASSERT_EQ(sqli_connect_set(SQLI_SET_DEFAULT, nullptr, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), d);
    vlm_free_conn_user(&u);
    close_all();
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
}

// The server's ANSI-database mark on the open reaches the packing of input variables: a
// text longer than its CHAR column is refused (-1279) on such a connection and cut on
// another.
TEST_F(Standin, AnsiDatabaseRefusesACutText)
{
    for (bool ansi : {false, true}) {
        SCOPED_TRACE(ansi ? "ANSI database" : "plain database");
        if (ansi)
            start({"--ansi"});
        else
            start();
        void *u = vlm_alloc_conn_user(user, password);
        ASSERT_EQ(sqli_connect_open(1, SQLI_CONNECT_NAMED, "one@velmsrv", "c1", u, 0), 0) << sqlcode();
        vlm_free_conn_user(&u);
        sqlitcb *s = rt_check_sqli();
        ASSERT_NE(sqli_cur_conn(s), nullptr);
        EXPECT_EQ(fnsqlca()->sqlwarn.sqlwarn2, ansi ? 'W' : ' ');
        char text[] = "abcdefghij";
        sqlvar_struct v{};
        v.sqltype = CCHARTYPE;
        v.sqldata = text;
        v.sqllen = sizeof text;
        char out[8] = {};
        _sqclrca(s);
        EXPECT_EQ(_sqhostpack(nullptr, &v, out, vlm_sql::SQLCHAR, 5, s->back, 0, 0, 0), ansi ? -1279 : 0);
        if (!ansi) {
            EXPECT_EQ(std::string(out, 5), "abcde");
        }
        close_all();
        set_ansimode(0);
        EXPECT_EQ(clients(), 0);
        EXPECT_EQ(live_after_closes(0), 0);
        TearDown();
        pid = -1;
        attached = false;
    }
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
            EXPECT_EQ(begun, (std::vector<int32_t>{99, 0, 1, 0, 15, 0, 0, 0, 0, 12}));   // begun: event 0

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
