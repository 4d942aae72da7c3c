// DISCONNECT, the session-ending calls, thread exit and the generated connection names
// against the stand-in server: what the server sees of each close mode (SQ_EXIT, or the
// association just ending), what stays in the connection table, and the break callback
// around a real request.
#include "standin_fixture.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "fault_sweep.h"
#include "sqliapi.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"

namespace {

using namespace standin_test;

class Disconnect : public fixture {
protected:
    // How many messages of that code the server's log says it received (each is logged as
    // the end of a line of its own).
    int received(const std::string &code) const
    {
        std::istringstream in(log());
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.size() > code.size() && line.compare(line.size() - code.size(), code.size(), code) == 0 &&
                line[line.size() - code.size() - 1] == ' ' && line.find("ended by") == std::string::npos)
                ++n;
        return n;
    }
    // How many times the server's log names the text.
    int count(const std::string &text) const
    {
        const std::string l = log();
        int n = 0;
        for (size_t at = l.find(text); at != std::string::npos; at = l.find(text, at + 1))
            ++n;
        return n;
    }
};

TEST_F(Disconnect, AllWithoutConnections)
{
    start();
    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0), -1807);
    EXPECT_EQ(sqlexit(), 0) << "ending every connection when there is none is no error";
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), -1803);
    EXPECT_EQ(sqli_connect_close(1, nullptr, SQLI_CLOSE_ORDERLY, 0), -1803);
    EXPECT_EQ(sqli_connect_close(0, "", SQLI_CLOSE_ORDERLY, 0), -1805);
    EXPECT_EQ(sqli_connect_close(0, "nosuch", SQLI_CLOSE_ORDERLY, 0), -1803);
    EXPECT_EQ(sqli_connect_close(6, nullptr, SQLI_CLOSE_ORDERLY, 0), -1812);
}

TEST_F(Disconnect, CloseModesAsTheServerSeesThem)
{
    // Orderly: SQ_EXIT and its answer, then the association released; the others send
    // nothing and end the association, which the server sees end without SQ_EXIT.
    struct mode_case {
        const char *what;
        int32_t (*close)();
        int exits;   // SQ_EXIT messages the server receives
    };
    const mode_case cases[] = {
        {"orderly", [] { return sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0); }, 1},
        {"detach", [] { return sqldetach(); }, 0},
        {"abort", [] { return sqli_connect_close(3, nullptr, SQLI_CLOSE_ABORT, 0); }, 0},
        {"exit", [] { return sqlexit(); }, 0},
    };
    start();
    int exits = 0;
    int ends = 0;
    for (const mode_case &m : cases) {
        SCOPED_TRACE(m.what);
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
        EXPECT_EQ(get_forkflag_tcb(rt_check_alltcb()), 1);
        EXPECT_EQ(m.close(), 0) << sqlcode();
        exits += m.exits;
        EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
        EXPECT_EQ(sqli_conn_list, nullptr);
        EXPECT_EQ(sqli_connect_mode, 0) << "no connection left: the implicit one may come back";
        EXPECT_EQ(get_forkflag_tcb(rt_check_alltcb()), 0);
        EXPECT_EQ(clients(), 0) << "the association is gone";
        ++ends;
        // The server logs a connection's end once it has seen it go: wait for that line.
        for (int i = 0; i < 2000 && count("closed; connections live") < ends; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(count("closed; connections live"), ends);
        EXPECT_EQ(live_after_closes(0), 0);
        EXPECT_EQ(received("SQ_EXIT"), exits);
        EXPECT_EQ(count("ended by SQ_EXIT"), exits);
    }
}

// The answer to a DISCONNECT's transaction check cut off by the path, at each of its bytes
// (the session's first two bytes answer the open): the reply loop drops the connection, and
// the close fails with the association's error, going on with nothing of the connection it
// freed.  A new connection works.
TEST_F(Disconnect, ACutAnswerToTheTransactionCheck)
{
    for (int cut = 2; cut < 8; ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        start({}, "on one close at " + std::to_string(cut) + "\n");
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
        EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), -25580);
        EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
        EXPECT_EQ(sqli_conn_list, nullptr);
        EXPECT_EQ(clients(), 0) << "the association is gone";
        ASSERT_EQ(open_named("two", "c2"), 0) << sqlcode();
        EXPECT_EQ(request(), 0);
        EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
        TearDown();
        pid = -1;
        attached = false;
    }
}

// DISCONNECT ALL checks the transaction of a concurrent connection that is not current:
// its answer cut off drops that connection, the close of all fails with the association's
// error, and the current connection stays current and usable.
TEST_F(Disconnect, ACutAnswerToTheCheckOfAnotherConnection)
{
    start({}, "on one close at 4\n");
    ASSERT_EQ(open_named("one", "c1", 1), 0) << sqlcode();
    ASSERT_EQ(open_named("two", "c2"), 0) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    sqli_connection *c2 = sqli_cur_conn(s);
    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0), -25580);
    EXPECT_EQ(sqli_cur_conn(s), c2);
    EXPECT_EQ(sqli_conn_list, c2);
    EXPECT_EQ(c2->next, nullptr) << "c1 is gone";
    EXPECT_EQ(request(), 0) << "c2 still answers";
    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(clients(), 0);
}

TEST_F(Disconnect, ServerWithoutSessionMessagesGetsNoExit)
{
    start({"--version-number", "0", "--version-text", "5.10"});
    // Without a database there is no transaction the close would have to ask about.
    ASSERT_EQ(open_named("", "c1"), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(rt_check_sqli())->caps & SQLI_CAP_INFO, 0u);
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(live_after_closes(0), 0);
    EXPECT_EQ(received("SQ_EXIT"), 0);
    EXPECT_EQ(clients(), 0);
}

TEST_F(Disconnect, AnotherConnectionLeavesTheCurrentOne)
{
    start();
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    ASSERT_EQ(open_named("two", "c2"), 0) << sqlcode();
    sqlitcb *s = rt_check_sqli();
    sqli_connection *c2 = sqli_cur_conn(s);
    s->req_active = 0;
    EXPECT_EQ(sqli_connect_close(0, "c1", SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), c2) << "the current connection stays current";
    EXPECT_EQ(sqli_conn_list, c2);
    EXPECT_EQ(c2->next, nullptr);
    EXPECT_EQ(get_forkflag_tcb(s->back), 1);
    EXPECT_EQ(diag_name(SQLI_DIAG_CONNECTION_NAME), "c2");
    EXPECT_EQ(request(), 0) << "c2 still answers";
    EXPECT_EQ(sqli_connect_close(0, "c2", SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(live_after_closes(0), 0);

    // After the last close a statement opens the implicit connection again.
    store_login();
    EXPECT_EQ(sqli_connect_mode, 0);
    EXPECT_EQ(_sqs_(0, s), 0) << sqlcode();
    EXPECT_NE(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(sqli_connect_close(1, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_default_conn, nullptr);
    EXPECT_EQ(clients(), 0);
}

TEST_F(Disconnect, OpenTransactionHoldsEveryConnection)
{
    start();
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    ASSERT_EQ(open_named("two", "c2"), 0) << sqlcode();
    ASSERT_EQ(sqli_connect_set(SQLI_SET_NAMED, "c1", 0), 0) << sqlcode();
    ASSERT_EQ(request(SQ_BEGIN), 0) << sqlcode();

    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0), -1800);
    EXPECT_NE(sqli_conn_list, nullptr);
    EXPECT_NE(sqli_conn_list->next, nullptr) << "ALL closes none when one has a transaction";
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), -1800);
    EXPECT_EQ(clients(), 2);

    EXPECT_EQ(sqli_rollback_current(rt_check_sqli()), 0) << sqlcode();
    EXPECT_EQ(received("SQ_RBWORK"), 1);
    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
    EXPECT_EQ(received("SQ_EXIT"), 2);
}

TEST_F(Disconnect, AbortClosesAllDespiteATransaction)
{
    start();
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    ASSERT_EQ(request(SQ_BEGIN), 0) << sqlcode();
    EXPECT_EQ(sqlexit(), 0) << sqlcode();
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(clients(), 0);
    EXPECT_EQ(live_after_closes(0), 0);
}

// Thread exit: a plain connection's open transaction is rolled back and the connection
// stays in the table, released; a concurrent connection sends nothing.
TEST_F(Disconnect, ThreadExitRollsBackAPlainConnection)
{
    start();
    struct exit_case {
        const char *name;
        int32_t concurrent;
        int rollbacks;
    };
    const exit_case cases[] = {{"plain", 0, 1}, {"concurrent", 1, 0}};
    int rollbacks = 0;
    for (const exit_case &e : cases) {
        SCOPED_TRACE(e.name);
        sqli_connection *left = nullptr;
        std::thread worker([&] {
            ASSERT_EQ(open_named("one", e.name, e.concurrent), 0) << sqlcode();
            ASSERT_EQ(request(SQ_BEGIN), 0) << sqlcode();
            left = sqli_cur_conn(rt_check_sqli());
            clientrt_dll_main(RT_THREAD_DETACH);
        });
        worker.join();
        rollbacks += e.rollbacks;
        EXPECT_EQ(received("SQ_RBWORK"), rollbacks);
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(sqli_conn_find(e.name), left) << "the connection stays in the table";
        EXPECT_EQ(left->in_use, 0);
    }
    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ABORT, 0), 0) << sqlcode();
    EXPECT_EQ(clients(), 0);
}

TEST_F(Disconnect, LocksFailingAtEachTakeAndRelease)
{
    // Connect, switch, dormant and close hold the connection table's lock (and below it the
    // network layer's locks) through guards: each take and each release on the path fails
    // once.  A call that fails leaves its error in the sqlca, and what the table holds
    // afterwards is still whole: a close of all with no fault armed ends every connection the
    // run made, and no association is left.
    start();
    auto status_of = [](int32_t rc) {
        EXPECT_TRUE(rc >= 0 || sqlcode() < 0) << "returned " << rc << ", sqlcode " << sqlcode();
    };
    auto path = [&] {
        status_of(open_named("one", "c1"));
        status_of(open_named("two", "c2", 1));
        status_of(sqli_connect_set(SQLI_SET_NAMED, "c1", 0));
        status_of(sqli_setdormant_tcb(0, rt_check_alltcb()));
        status_of(sqli_connect_close(0, "c2", SQLI_CLOSE_ORDERLY, 0));
        status_of(sqli_connect_close(2, nullptr, SQLI_CLOSE_ORDERLY, 0));
    };
    std::vector<kit_test::fault_kind> kinds = {kit_test::mutex_take()};
#if !defined(__SANITIZE_THREAD__)
    // A release that fails leaves its lock with the thread for good, which ThreadSanitizer
    // then reports as held across every later lock.
    kinds.push_back(kit_test::mutex_release());
#endif
    for (const kit_test::fault_kind &kind : kinds) {
        kit_test::sweep(kind, [&](kit_test::fault_shot &shot) {
            shot.arm();
            path();
            shot.disarm();
            sqli_connect_close(2, nullptr, SQLI_CLOSE_ABORT, 0);
            EXPECT_EQ(sqli_conn_list, nullptr);
            EXPECT_EQ(sqli_default_conn, nullptr);
            EXPECT_EQ(sqli_cur_conn(rt_check_sqli()), nullptr);
            EXPECT_EQ(clients(), 0) << "an association outlived its connection";
        });
    }
    // The table works as before once the faults are gone.
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    EXPECT_EQ(sqli_connect_close(0, "c1", SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
}

TEST_F(Disconnect, GeneratedConnectionNames)
{
    start();
    store_login();
    sqlitcb *s = rt_check_sqli();
    char *first = GetConnect();
    ASSERT_NE(first, nullptr) << sqlcode();
    EXPECT_STREQ(first, "Conn1");
    char *second = GetConnect();
    ASSERT_NE(second, nullptr) << sqlcode();
    EXPECT_STREQ(second, "Conn2");
    EXPECT_EQ(sqli_cur_conn(s)->concurrent, 1);
    EXPECT_STREQ(first, "Conn1") << "the first name is the first connection's own";

    EXPECT_STREQ(SetConnect(nullptr), "Conn2") << "without a name it only reports";
    EXPECT_STREQ(vlm_getcur_conn_name(), "Conn2");
    EXPECT_STREQ(SetConnect("Conn1"), "Conn2");
    EXPECT_STREQ(vlm_getcur_conn_name(), "Conn1");
    EXPECT_STREQ(SetConnect("DeFaUlT"), "Conn1");
    EXPECT_EQ(sqlcode(), -1803) << "there is no default connection to switch to";

    char *was = ReleaseConnect("Conn1");
    ASSERT_NE(was, nullptr);
    EXPECT_STREQ(was, "Conn1") << "the name stays readable after its connection is closed";
    EXPECT_EQ(sqli_conn_find("Conn1"), nullptr);
    EXPECT_EQ(ReleaseConnect(nullptr), nullptr) << "no current connection";
    EXPECT_NE(sqli_conn_find("Conn2"), nullptr);

    // Threads racing for names never get the same one.
    std::vector<std::string> names(4);
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (size_t i = 0; i < names.size(); ++i)
        threads.emplace_back([&, i] {
            ++ready;
            while (ready.load() < static_cast<int>(names.size()))
                std::this_thread::yield();
            if (char *n = GetConnect(); n != nullptr)
                names[i] = n;
            clientrt_dll_main(RT_THREAD_DETACH);
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(names[i].empty()) << i;
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(names[i], names[j]);
    }
    EXPECT_EQ(sqli_connect_close(2, nullptr, SQLI_CLOSE_ABORT, 0), 0) << sqlcode();
    EXPECT_EQ(clients(), 0);
}

// The break callback around a request that is answered at once: told 1, then 0.
std::vector<int32_t> heard;
std::vector<int32_t> heard_user;
void listen_plain(int32_t status) { heard.push_back(status); }
void listen_user(int32_t status, int32_t user_word)
{
    heard.push_back(status);
    heard_user.push_back(user_word);
}

TEST_F(Disconnect, BreakCallbackAroundARequest)
{
    start();
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    heard.clear();
    heard_user.clear();
    ASSERT_EQ(sqlbreakcallback_withparams(1000, listen_user, 7), 0);
    ASSERT_EQ(request(), 0) << sqlcode();
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(heard_user, (std::vector<int32_t>{7, 7}));

    // The plain form after the one with the user word: only the status from now on.
    heard.clear();
    heard_user.clear();
    ASSERT_EQ(sqlbreakcallback(1000, listen_plain), 0);
    ASSERT_EQ(request(), 0) << sqlcode();
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(heard_user.empty());

    // Removed: nothing is heard.
    heard.clear();
    ASSERT_EQ(sqlbreakcallback(-1, nullptr), 0);
    ASSERT_EQ(request(), 0) << sqlcode();
    EXPECT_TRUE(heard.empty());

    // An interrupt with nothing running: the server has nothing to stop.
    EXPECT_EQ(sqlbreak(), 0) << sqlcode();
    EXPECT_EQ(request(), 0) << "the connection is still usable";
    EXPECT_EQ(sqli_connect_close(3, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(sqlbreak(), 1) << "no current connection: nothing is sent";
}

} // namespace
