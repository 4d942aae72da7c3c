// The reply loop against the stand-in server: sqlstart's empty batch, SQ_EXIT at an orderly
// close, the server's SQ_ERR -408 and SQ_EXIT for a message it does not serve, and the same
// replies disturbed by fault rules: cut into 1-byte pieces, with a length that reaches into
// the next reply, cut off in the middle of a message, and stalled before that cut.
#include <gtest/gtest.h>

#include "standin_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cfgreg.h"
#include "core/tcb.h"
#include "net/asf_assoc.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/sqli_server.h"
#include "sqlrt/wire/sqli_io.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"

namespace {

using namespace standin_test;
namespace fs = std::filesystem;

class ReplyStandin : public fixture {
protected:
    // Starts the server and stores the login of its host, so that the implicit connection
    // of sqlstart presents it.
    void start(const std::string &faults = {}, const std::vector<std::string> &options = {})
    {
        fixture::start(options, faults);
        store_login();
    }

    // Waits a little for the server to write what it has seen.
    bool logged(const std::string &what) const
    {
        for (int i = 0; i < 300; ++i) {
            if (log().find(what) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // An unserved message in a batch: the server answers SQ_ERR -408 and SQ_EXIT.
    static void unserved(sqlitcb *s)
    {
        // A message the stand-in server does not serve.
        if (sqli_iobuf *io = sqli_cur_iobuf(s); io != nullptr)
            sqli_putshort(SQ_DRAIN_MEM, io);
        _vlm_cursor scratch{};
        sqli_roundtrip(&scratch, 0, s);
    }
};

TEST_F(ReplyStandin, StartAndOrderlyClose)
{
    start();
    sqlitcb *s = rt_check_sqli();
    ASSERT_EQ(sqlstart(), 0) << sqlcode() << " " << fnsqlca()->sqlerrm;
    sqli_connection *c = sqli_cur_conn(s);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(sqli_default_conn, c);
    EXPECT_EQ(get_forkflag_tcb(s->back), 1);
    // One more empty batch: SQ_EOT answers SQ_EOT.
    _vlm_cursor scratch{};
    sqli_roundtrip(&scratch, 0, s);
    EXPECT_EQ(sqlcode(), 0);
    EXPECT_EQ(sqli_conn_close_current(SQLI_CLOSE_ORDERLY, s), 0) << sqlcode();
    EXPECT_EQ(sqli_cur_conn(s), nullptr);
    EXPECT_EQ(sqli_default_conn, nullptr);
    EXPECT_EQ(sqli_connect_mode, 0);
    EXPECT_EQ(get_forkflag_tcb(s->back), 0);
    EXPECT_EQ(clients(), 0);
    EXPECT_TRUE(logged("SQ_EXIT")) << log();
}

TEST_F(ReplyStandin, UnservedMessageEndsTheSession)
{
    // Whole replies, then the same replies one byte a write.
    for (const char *faults : {"", "split 1\n"}) {
        start(faults, {"--version-number", "0"});
        sqlitcb *s = rt_check_sqli();
        ASSERT_EQ(sqlstart(), 0) << faults << sqlcode();
        ASSERT_NE(sqli_cur_conn(s), nullptr);
        EXPECT_STREQ(sqli_cur_conn(s)->version, "9.0311") << "asked with SQ_VERSION";
        unserved(s);
        EXPECT_EQ(sqlcode(), -408) << faults;
        EXPECT_EQ(sqli_cur_conn(s), nullptr) << faults;
        EXPECT_EQ(sqli_default_conn, nullptr);
        EXPECT_EQ(sqli_connect_mode, 0);
        EXPECT_EQ(clients(), 0);
        EXPECT_TRUE(logged("unknown message code 121")) << log();
        TearDown();
        pid = -1;
        attached = false;
    }
}

TEST_F(ReplyStandin, DisturbedReplies)
{
    // The session output before the unserved message's reply: the SQ_EOT that ends the
    // batch of the connection's settings and sqlstart's SQ_EOT (4 bytes).  That reply is
    // SQ_ERR (2), -408 (2), 0 (2), 0 (2), the message length at 12, and SQ_EXIT.
    struct row {
        const char *what;
        const char *faults;
        bool length;
        int stalled_ms;   // the reply waits that long before the drop
    };
    for (const row &r : {row{"a length past its message into the next reply", "length at 12 plus 2\n", true, 0},
                         row{"a drop in the middle of the error", "close at 8\n", false, 0},
                         row{"a stall inside the error, then a drop", "stall 1500 at 8\nclose at 9\n", false, 1500}}) {
        start(r.faults);
        sqlitcb *s = rt_check_sqli();
        ASSERT_EQ(sqlstart(), 0) << r.what << " " << sqlcode();
        const auto t0 = std::chrono::steady_clock::now();
        unserved(s);
        const auto took = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(took, std::chrono::seconds(20)) << r.what;
        EXPECT_GE(took, std::chrono::milliseconds(r.stalled_ms)) << r.what << ": the reply was read through the stall";
        EXPECT_LT(sqlcode(), 0) << r.what;
        EXPECT_EQ(sqli_cur_conn(s), nullptr) << r.what;
        EXPECT_EQ(sqli_default_conn, nullptr) << r.what;
        EXPECT_EQ(clients(), 0) << r.what;
        if (r.length) {
            // The message took the two bytes of the SQ_EXIT that followed it.
            EXPECT_EQ(s->full_msg[0], 0);
            EXPECT_EQ(s->full_msg[1], SQ_EXIT);
        }
        TearDown();
        pid = -1;
        attached = false;
    }
}

} // namespace
