// The break callback and the interrupt against the stand-in server: the callback told 2
// again and again while a slow statement runs, `sqlbreak` from inside it ending the
// statement with the server's error while the connection stays usable, a stalled reply
// ended the same way, and a server killed in the middle of a statement after which
// DISCONNECT ALL still closes everything.
#include "standin_fixture.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace standin_test;
using clock_type = std::chrono::steady_clock;

// What the callback heard, and after how many status-2 calls it interrupts (0: never).
std::vector<int32_t> heard;
int break_after = 0;
int32_t break_result = -99;

void listen_and_break(int32_t status)
{
    heard.push_back(status);
    if (status != 2 || break_after == 0)
        return;
    int twos = 0;
    for (int32_t h : heard)
        twos += h == 2 ? 1 : 0;
    if (twos == break_after)
        break_result = sqlbreak();
}

int twos() { return static_cast<int>(std::count(heard.begin(), heard.end(), 2)); }

class Break : public fixture {
protected:
    void SetUp() override
    {
        heard.clear();
        break_after = 0;
        break_result = -99;
    }
    // The stand-in with table t on database one, connected as c1 with the callback at the
    // given interval.
    void connect(int32_t interval, const std::string &faults = {})
    {
        start({}, faults);
        ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
        ASSERT_EQ(run("CREATE TABLE t (a INTEGER)"), 0) << sqlcode();
        ASSERT_EQ(sqlbreakcallback(interval, listen_and_break), 0);
        heard.clear();
    }
    static double seconds_since(clock_type::time_point t0)
    {
        return std::chrono::duration<double>(clock_type::now() - t0).count();
    }
};

TEST_F(Break, SlowStatementRepeatsStatusTwoUntilInterrupted)
{
    connect(50);
    break_after = 3;
    const auto t0 = clock_type::now();
    EXPECT_EQ(run("INSERT INTO t VALUES (velm_sleep(20000))"), -213);
    EXPECT_LT(seconds_since(t0), 15.0) << "the interrupt ended the statement";
    EXPECT_EQ(break_result, 0) << "the interrupt went out";
    ASSERT_GE(heard.size(), 5u);
    EXPECT_EQ(heard.front(), 1);
    EXPECT_EQ(heard.back(), 0);
    EXPECT_GE(twos(), 3);

    // The connection goes on: the row was never added, a new one is.
    break_after = 0;
    EXPECT_EQ(run("INSERT INTO t VALUES (1)"), 0) << sqlcode();
    EXPECT_EQ(fnsqlca()->sqlerrd[2], 1);
    EXPECT_EQ(request(), 0);
}

TEST_F(Break, SlowStatementWithoutInterruptRunsToItsEnd)
{
    connect(20);
    EXPECT_EQ(run("INSERT INTO t VALUES (velm_sleep(300))"), 0) << sqlcode();
    EXPECT_EQ(heard.front(), 1);
    EXPECT_EQ(heard.back(), 0);
    EXPECT_GE(twos(), 2) << "a 300 ms statement outlasts several 20 ms intervals";
}

TEST_F(Break, StalledReplyEndedFromTheCallback)
{
    // The server's output pauses 20 s once 300 bytes have gone out: one of the empty
    // batches below (2 bytes of reply each) meets the pause.
    connect(50, "stall 20000 at 300\n");
    break_after = 2;
    int asked = 0;
    int32_t rc = 0;
    auto t0 = clock_type::now();
    for (; asked < 400 && break_result == -99; ++asked) {
        t0 = clock_type::now();
        rc = request();
        ASSERT_EQ(rc, 0) << "request " << asked << ": " << sqlcode();
    }
    ASSERT_NE(break_result, -99) << "no request met the stall";
    EXPECT_LT(seconds_since(t0), 15.0) << "the interrupt ended the stall";
    EXPECT_EQ(break_result, 0);
    EXPECT_EQ(heard.back(), 0);
    break_after = 0;
    EXPECT_EQ(request(), 0) << "the connection is still usable";
}

TEST_F(Break, ServerKilledMidStatementLeavesDisconnectAllWorking)
{
    start();
    ASSERT_EQ(open_named("one", "c1"), 0) << sqlcode();
    ASSERT_EQ(open_named("two", "c2"), 0) << sqlcode();
    ASSERT_EQ(run("CREATE TABLE t (a INTEGER)"), 0) << sqlcode();
    // The callback runs on this thread; the killer waits for its first status 2.
    static std::atomic<bool> waiting;
    waiting = false;
    ASSERT_EQ(sqlbreakcallback(20, [](int32_t status) {
                  if (status == 2)
                      waiting = true;
              }),
              0);
    std::thread killer([this] {
        while (!waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, SIGKILL);
    });
    const auto t0 = clock_type::now();
    const int32_t rc = run("INSERT INTO t VALUES (velm_sleep(20000))");
    killer.join();
    EXPECT_TRUE(waiting);
    EXPECT_LT(seconds_since(t0), 15.0);
    EXPECT_LT(rc, 0) << "a lost server is an error, never success";
    stop_standin(pid);
    pid = -1;

    EXPECT_EQ(sqli_connect_close(2 /* ALL */, nullptr, SQLI_CLOSE_ORDERLY, 0), 0) << sqlcode();
    EXPECT_EQ(sqli_conn_list, nullptr);
    EXPECT_EQ(clients(), 0) << "every association of the table was released";
    EXPECT_EQ(sqli_connect_close(2 /* ALL */, nullptr, SQLI_CLOSE_ORDERLY, 0), -1807);
}

} // namespace
