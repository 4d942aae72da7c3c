// Interrupts against the program over raw sockets: a client's urgent byte stops the running
// statement (velm_sleep(), a fetch that steps it, SQLite's own loop), which is answered with
// SQ_ERR -213 and SQ_EOT well before it would have ended, and the connection goes on; an
// urgent byte while nothing runs changes nothing, and one during a stall of the fault rules
// ends the stall.  Also velm_sleep()'s bounds.
#include "sqli_batch.h"

#include <chrono>
#include <thread>

namespace {

using namespace srv_test;
using clock_type = std::chrono::steady_clock;

// A singleton SELECT run once and released.
bytes select1(const bytes &text) { return hex("0001 0000") + counted(text) + hex("0016 0010 000B") + eot; }
// A cursor opened and fetched from.
bytes open_fetch(int id) { return hex("0004") + be16(id) + hex("0006 0009 1000 0000") + eot; }

bool send_urgent(int fd)
{
    const char b = 0x42;
    return ::send(fd, &b, 1, MSG_OOB | MSG_NOSIGNAL) == 1;
}

int64_t ms_since(clock_type::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t).count();
}

class SqlInterrupt : public Server {
protected:
    // Starts the server with opts and connects to database "stores"; the connection, or -1.
    int open(const std::vector<std::string> &opts = {})
    {
        int port = start(opts);
        if (port <= 0)
            return -1;
        int fd = connect_to(port);
        bytes r = load_fixture("binary_request").data;
        if (fd < 0 || !raw_send(fd, session_header(r.size(), false) + r))
            return -1;
        return raw_reply(fd).type == 2 ? fd : -1;
    }
    reply_read ask(int fd, const bytes &batch)
    {
        EXPECT_TRUE(raw_send(fd, batch));
        return read_reply(fd);
    }
    // SELECT 1 answers with its row: the connection is in step.
    void still_in_step(int fd, const std::string &why)
    {
        reply_read r = ask(fd, select1("SELECT 1"));
        EXPECT_EQ(r.codes(), "8 14 55 15 12") << why;
    }
};

TEST_F(SqlInterrupt, UrgentByteStopsTheRunningStatement)
{
    int fd = open();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ask(fd, run("CREATE TABLE t (k INTEGER)")).error(), 0);
    ASSERT_EQ(ask(fd, run("INSERT INTO t VALUES (1), (2), (3)")).error(), 0);
    reply_read p = ask(fd, prepare("SELECT k, velm_sleep(5000) FROM t"));
    ASSERT_EQ(p.codes(), "8 15 12");
    const int cursor = short_at(p.msgs[0].body, 2);
    struct row {
        const char *why;
        bytes batch;
        const char *codes;   // the reply
        int after_ms;        // the pause before the urgent byte
    };
    const row rows[] = {
        {"velm_sleep in a singleton SELECT", select1("SELECT velm_sleep(5000)"), "8 13 12", 200},
        {"the urgent byte right behind the batch", select1("SELECT velm_sleep(5000)"), "8 13 12", 0},
        {"a fetch stepping a cursor", open_fetch(cursor), "13 12", 200},
        // No function of ours: only the progress handler can stop it.
        {"SQLite's own endless loop",
         select1("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c"),
         "8 13 12", 200},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        ASSERT_TRUE(raw_send(fd, r.batch));
        std::this_thread::sleep_for(std::chrono::milliseconds(r.after_ms));
        const auto sent = clock_type::now();
        ASSERT_TRUE(send_urgent(fd));
        reply_read got = read_reply(fd);
        // Generous for a loaded machine: the statement would take 5 s (or forever).
        EXPECT_LT(ms_since(sent), 3000);
        EXPECT_EQ(got.codes(), r.codes);
        EXPECT_EQ(got.error(), -213);
        still_in_step(fd, r.why);
    }
}

TEST_F(SqlInterrupt, UrgentByteWhileNothingRunsChangesNothing)
{
    int fd = open();
    ASSERT_GE(fd, 0);
    struct row {
        const char *why;
        int bytes_sent;
        int pause_ms;   // between the urgent bytes and the batch
    };
    const row rows[] = {
        {"one, a while before the batch", 1, 100},
        {"two, a while before the batch", 2, 100},
        {"one just before the batch", 1, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.why);
        for (int i = 0; i < r.bytes_sent; ++i) {
            ASSERT_TRUE(send_urgent(fd));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(r.pause_ms));
        const auto sent = clock_type::now();
        reply_read got = ask(fd, select1("SELECT velm_sleep(300)"));
        EXPECT_GE(ms_since(sent), 290);
        ASSERT_EQ(got.codes(), "8 14 55 15 12");
        // The row: the INTEGER 300.
        EXPECT_EQ(to_hex(got.msgs[1].body), "0000000000040000012C");
        still_in_step(fd, r.why);
    }
}

TEST_F(SqlInterrupt, UrgentByteEndsAStalledReply)
{
    // The reply to an empty batch pauses 20 s after its first byte.
    int fd = open({"--fault", write_file("faults", "stall 20000 at 1\n")});
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(raw_send(fd, eot));
    ASSERT_EQ(to_hex(raw_recv(fd, 1)), "00");
    const auto sent = clock_type::now();
    ASSERT_TRUE(send_urgent(fd));
    EXPECT_EQ(to_hex(raw_recv(fd, 1, 10000)), "0C") << "the rest of the reply";
    EXPECT_LT(ms_since(sent), 3000);
    still_in_step(fd, "after the stall");
}

TEST_F(SqlInterrupt, SleepArgumentsAndTheTimeLimit)
{
    int fd = open({"--statement-time", "300"});
    ASSERT_GE(fd, 0);
    struct row {
        const char *text;
        int error;
    };
    const row rows[] = {
        {"SELECT velm_sleep(-1)", -282},
        {"SELECT velm_sleep(60001)", -282},
        {"SELECT velm_sleep('soon')", -282},
        {"SELECT velm_sleep(1.5)", -282},
        {"SELECT velm_sleep(NULL)", 0},
        {"SELECT velm_sleep(0)", 0},
        // Stopped by the time limit inside the function.
        {"SELECT velm_sleep(60000)", -213},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        const auto sent = clock_type::now();
        reply_read got = ask(fd, select1(r.text));
        EXPECT_LT(ms_since(sent), 3000);
        EXPECT_TRUE(got.ended);
        EXPECT_EQ(got.error(), r.error);
    }
    still_in_step(fd, "after the errors");
}

} // namespace
