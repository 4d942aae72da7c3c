// Waiting on the association: the retries at the time limit with the break callback told
// of each wait, and what a failed receive, send or buffer request leaves behind.
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqliapi.h"
#include "oslib/crt_vector.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sqli_script::bytes;
using sqli_script::failure;
using sqli_script::heard;
using sqli_script::heard_user;
using sqli_script::note;
using sqli_script::note_with;
using sqli_script::session;
using sqli_script::time_limit;

constexpr int32_t interval = 250;

class Waits : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        sqli_script::forget_heard();
    }
    // A callback installed on the connection and a request outstanding on the thread.
    void listen(session &sess)
    {
        sess.conn.brk_callback.plain = note;
        sess.conn.brk_timeout = interval;
        sess.thread->req_active = 1;
    }
};

TEST_F(Waits, ReceiveRetriesAtTheTimeLimitAndRestoresIt)
{
    session sess;
    listen(sess);
    sess.play({0x00, 0x0C});
    sess.d.recv_cues = {time_limit(), time_limit()};
    EXPECT_EQ(sqli_getshort(&sess.io), SQ_EOT);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 2, 2, 0}));
    EXPECT_EQ(sess.d.recv_limits, (std::vector<int32_t>{interval, interval, interval}));
    EXPECT_EQ(sess.io.io_call.timeout, -1);
    EXPECT_EQ(sess.io.io_call.asfcode, 0);
    EXPECT_EQ(*fnsqlcode(), 0);
}

TEST_F(Waits, SendRetriesWithTheRestOnlyAndRestoresTheLimit)
{
    session sess;
    listen(sess);
    const bytes batch = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    sqli_write(batch.data(), batch.size(), &sess.io);
    sess.d.send_cues = {time_limit(3), time_limit(2)};
    EXPECT_EQ(sqli_flush(&sess.io), 0);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 2, 2, 0}));
    EXPECT_EQ(sess.d.sent_stream, batch);
    ASSERT_EQ(sess.d.sent.size(), 3u);
    EXPECT_EQ(sess.d.sent[2], (bytes{6, 7, 8, 9}));
    EXPECT_EQ(sess.d.send_limits, (std::vector<int32_t>{interval, interval, interval}));
    EXPECT_EQ(sess.io.io_call.timeout, -1);
    EXPECT_EQ(sess.io.io_wcur, sess.io.io_wbase);
}

TEST_F(Waits, AReadOverSeveralBuffersIsToldOfItsFirstWaitOnce)
{
    session sess;
    listen(sess);
    sess.play({1, 2, 3, 4, 5, 6}, {2, 4});
    char got[6];
    sqli_read(got, sizeof got, &sess.io);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 0, 0, 0}));
}

TEST_F(Waits, CallbackWithParametersGetsTheUserWord)
{
    session sess;
    listen(sess);
    sess.conn.brk_callback.withparams = note_with;
    sess.conn.brk_withparams = 1;
    sess.conn.brk_userdata = 7;
    sess.play({0, 1});
    sess.d.recv_cues = {time_limit()};
    sqli_getshort(&sess.io);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(heard_user, (std::vector<int32_t>{7, 7, 7}));
}

TEST_F(Waits, NoCallbackWithoutARequestOrWithoutACallback)
{
    session sess;
    listen(sess);
    sess.thread->req_active = 0;
    sess.play({0, 1, 0, 2});
    sess.d.recv_cues = {time_limit()};
    EXPECT_EQ(sqli_getshort(&sess.io), 1);
    sess.conn.brk_callback.plain = nullptr;
    sess.thread->req_active = 1;
    sqli_flush(&sess.io);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(sess.d.recv_limits, (std::vector<int32_t>{-1, -1}));
}

TEST_F(Waits, FailedReceiveReadsAllOnesAndRecordsTheAssociationError)
{
    session sess;
    listen(sess);
    const std::string text(100, 'e');
    sess.play({0x12, 0x34, 0x00, 0x0C}, {2});
    EXPECT_EQ(sqli_getshort(&sess.io), 0x1234);
    sess.d.recv_cues = {failure(-25580, 104, text)};
    heard.clear();
    EXPECT_EQ(sqli_getshort(&sess.io), -1);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(*fnsqlcode(), -25580);
    EXPECT_EQ(fnsqlca()->sqlerrd[1], 104);
    EXPECT_EQ(std::string(fnsqlca()->sqlerrm), text.substr(0, 71));
    EXPECT_EQ(sess.io.io_call.timeout, -1);
    // Every reader sees all-ones; the association is not asked again, and the failure is
    // not recorded again, until the block is reset.
    sess.d.recv_cues = {failure(-25580)};
    const int receives = sess.d.receives;
    auto records = [&] { return sess.thread->diag != nullptr ? sess.thread->diag->count : 0; };
    const int32_t recorded = records();
    dec_t d{};
    deccvint(9, &d);
    const dec_t before = d;
    sqli_getdecimal(&d, &sess.io);
    EXPECT_EQ(deccmp(&d, &before), 0);
    EXPECT_EQ(*fnsqlcode(), -25580) << "the fill is not taken for a malformed field";
    EXPECT_EQ(sqli_getshort(&sess.io), -1);
    EXPECT_EQ(sess.d.receives, receives);
    EXPECT_EQ(records(), recorded);
    EXPECT_EQ(sess.d.recv_cues.size(), 1u) << "the next cue is left for a receive";
    sess.d.recv_cues.clear();
    sqli_iobuf_reset(&sess.io);
    EXPECT_EQ(sqli_getshort(&sess.io), SQ_EOT);
}

// One failed receive fails the message: the readers after it get the 0xFF fill at once, no
// length read from the fill runs a loop or sizes a buffer, the failure is recorded once and
// the connection is dropped once.
TEST_F(Waits, OneFailedReceiveFailsTheMessage)
{
    struct row {
        const char *what;
        bytes reply;
        uint32_t caps;
        bool info;   // read as the server-information reply, else by the reply loop
    } rows[] = {
        {"a server-information item cut in its length", {0x00, 0x51, 0x00, 0x03, 0xFF}, SQLI_CAP_INFO, true},
        {"a mask item of 0xFFFF bytes cut after its first value",
         {0x00, 0x51, 0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01}, SQLI_CAP_INFO, true},
        {"a row's length cut", {0x00, 0x0E, 0x00, 0x00, 0x7E, 0x00, 0x00}, SQLI_CAP_KWS, false},
        {"an error's message cut in its length", {0x00, 0x0D, 0xFF, 0x38, 0x00, 0x00, 0x00, 0x00, 0x01}, 0,
         false},
        {"a code cut", {0x00}, 0, false},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session sess;
        sess.conn.caps = r.caps;
        _sqclrca(sess.thread);
        sess.play(r.reply);
        _vlm_cursor c{};
        c._SQCcl_num = 1;   // rows of variable size: the reader sizes the row buffer
        if (r.info) {
            vlm_srvinfo_t info{};
            EXPECT_EQ(_iqsrvinfo(&info), -1);
        } else {
            sqli_roundtrip(&c, 0, sess.thread);
        }
        EXPECT_EQ(*fnsqlcode(), ASF_E_NOASSOC) << "the receive's own failure";
        EXPECT_EQ(sess.d.receives, 2) << "the buffer, then the one failure";
        ASSERT_NE(sess.thread->diag, nullptr);
        EXPECT_EQ(sess.thread->diag->count, 1);
        EXPECT_EQ(sess.thread->cur_conn, nullptr) << "dropped";
        EXPECT_LT(c._SQCtbsize, 1 << 20) << "no buffer sized by the fill";
        crtv_free_if(c._SQCtbuf);
        crtv_free_if(c._SQCcl_tupleinfo);
    }
}

TEST_F(Waits, AFailureInsideAFieldFillsOnlyItsRest)
{
    session sess;
    sess.play({0x12, 0x34});
    EXPECT_EQ(sqli_getlong(&sess.io), 0x1234FFFF);
    EXPECT_EQ(*fnsqlcode(), ASF_E_NOASSOC);
    EXPECT_EQ(sqli_skipblobs(1, &sess.io), -1);
}

TEST_F(Waits, FailedSendBreaksTheSendSide)
{
    session sess(8);
    sqli_putlong(1, &sess.io);
    sess.d.send_cues = {failure(-25580, 32, "broken pipe")};
    EXPECT_EQ(sqli_flush(&sess.io), -1);
    EXPECT_EQ(*fnsqlcode(), -25580);
    EXPECT_EQ(std::string(fnsqlca()->sqlerrm), "broken pipe");
    const int sends = sess.d.sends;
    // Later writes go nowhere, however many, and flushes answer at once.
    const bytes lots(100, 0xAB);
    sqli_write(lots.data(), lots.size(), &sess.io);
    sqli_putshort(5, &sess.io);
    EXPECT_EQ(sqli_flush(&sess.io), -1);
    EXPECT_EQ(sess.d.sends, sends);
    EXPECT_TRUE(sess.d.sent_stream.empty());
    EXPECT_LE(sess.io.io_wcur, sess.io.io_wbase + 8);
    // A reset (the connection made current after an open) takes the buffer again.
    EXPECT_EQ(sqli_iobuf_reset(&sess.io), 0);
    sqli_putshort(6, &sess.io);
    EXPECT_EQ(sqli_flush(&sess.io), 0);
    EXPECT_EQ(sess.d.sent_stream, (bytes{0, 6}));
}

TEST_F(Waits, NoFreshSendBufferAfterASendLeavesNoneHeld)
{
    session sess(4);
    sess.d.getbuffer_fail_at = 1;   // the reset took buffer 0
    sqli_putlong(0x01020304, &sess.io);
    sqli_putshort(9, &sess.io);     // fills the buffer: the flush inside fails to take another
    EXPECT_EQ(sess.d.sent_stream, (bytes{1, 2, 3, 4}));
    EXPECT_EQ(sess.io.io_wbufobj, nullptr);
    EXPECT_EQ(sess.io.io_wbase, nullptr);
    EXPECT_EQ(sess.io.io_wspace, 0);
    EXPECT_EQ(*fnsqlcode(), ASF_E_NOASSOC);
    EXPECT_EQ(fnsqlca()->sqlerrd[1], 5);
    EXPECT_EQ(sqli_flush(&sess.io), -1);
    EXPECT_EQ(sqli_iobuf_reset(&sess.io), 0);
    EXPECT_EQ(sess.io.io_wspace, 4);
}

} // namespace
