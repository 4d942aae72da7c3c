// The reply loop and its readers over the scripted association: what each reply leaves in
// the sqlca, the statement block and the connection, hostile replies that must neither
// overrun a buffer nor desynchronise the stream, and the requests held back for the next
// batch.
#include "sqlrt/tests/sqli_wire.h"

#include "core/tests/rt_fixture.h"
#include "env_guard.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/wire/sqli_reply.h"
#include "sqlrt/wire/sqli_requests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::session;
using sqli_script::wire;

// Each test scripts the server's side with wire, plays it into a session and runs the reply loop
// or a single reader. It then checks the sqlca, the statement block, the bytes sent and the bytes
// left unread. _sqclrca runs before the reply is played, so the codes checked afterwards come from
// that exchange.
class Reply : public rt_test::Runtime {};

// An SQ_ERR of sqlcode, ISAM error 0, offset 0 and the message.
wire err(int code, const std::string &message = "") { return wire().err(code, message); }

int32_t code_of(const session &sess) { return *sess.thread->sqlcode; }

// Shows the eight warning characters from sqlwarn0 on as one string, so position n is sqlwarn n.
// The length is given explicitly, so blanks are kept and no terminator is needed.
std::string warnings(const sqlca_s *ca)
{
    return std::string(&ca->sqlwarn.sqlwarn0, 8);
}

// A statement block described with fixed rows of `size` bytes in a buffer of `rows` rows.
struct described {
    // c points into this vector, so a copy of the struct would still refer to the storage of the
    // original. The vector owns the rows; they must not be given to crtv_free as the buffers of
    // varying rows are.
    std::vector<char> buffer;
    _vlm_cursor c{};
    described(int16_t size, int rows)
        : buffer(static_cast<size_t>(size) * static_cast<size_t>(rows))
    {
        c._SQCtsize = size;
        c._SQCtbsize = static_cast<int32_t>(buffer.size());
        // _SQCtbuf stays at the start of the rows while _SQCtuple moves on past each row kept, so
        // their difference is the number of bytes stored.
        c._SQCtbuf = buffer.data();
        c._SQCtuple = buffer.data();
    }
};

TEST_F(Reply, ReaderCases)
{
    // One reply and what it leaves behind. caps is part of the input because the layout after an
    // SQ_ERR of 0 depends on it: without SQLI_CAP_KWS it records -407, with it an SQLSTATE and its
    // text follow and no error is recorded.
    struct row {
        const char *what;
        uint32_t caps;
        bytes reply;
        int32_t sqlcode;
        std::function<void(session &)> check;
    };
    // Longer than the 71 characters sqlerrm takes, so the cut shows there while full_msg must
    // still hold all 100.
    const std::string hundred(100, 'm');
    const std::vector<row> rows = {
        {"-619 is consumed and nothing recorded", 0,
         wire().s(SQ_ERR).s(-619).s(1).s(2).str("abc").eot().out, 0, nullptr},
        {"-368 carries no text: sqlerrm stays", 0, wire().s(SQ_ERR).s(-368).s(-111).s(4).eot().out,
         -368, [](session &sess) {
             // This reply ends after two shorts, -111 and 4. A reader that went on to a message
             // would take the SQ_EOT for its length, and the "kept" set before the reply would be
             // lost.
             EXPECT_STREQ(sess.thread->sqlca->sqlerrm, "kept");
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[1], -111);
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[4], 4);
         }},
        {"error 0 from an older server records -407", 0, err(0).eot().out, -407, nullptr},
        {"error 0 from a newer server brings an SQLSTATE", SQLI_CAP_KWS,
         wire(err(0)).raw("01234", true).str("state text").eot().out, 0, nullptr},
        {"a 100-character message: 71 in sqlerrm, all in the full message", 0,
         err(-201, hundred).eot().out, -201, [&](session &sess) {
             EXPECT_EQ(std::string(sess.thread->sqlca->sqlerrm), hundred.substr(0, 71));
             EXPECT_EQ(std::string(sess.thread->full_msg), hundred);
         }},
        {"SQ_DONE counts and ids", 0, wire().s(SQ_DONE).s(0).l(7).l(99).l(5).eot().out, 0,
         [](session &sess) {
             // The three longs do not land in wire order: 7 goes to sqlerrd[2], 99 to sqlerrd[5]
             // and 5 to sqlerrd[1].
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[2], 7);
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[5], 99);
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[1], 5);
         }},
        {"SQ_DONE warning 0x0001", 0, wire().s(SQ_DONE).s(1).l(0).l(0).l(0).eot().out, 0,
         [](session &sess) { EXPECT_EQ(warnings(sess.thread->sqlca), "WW      "); }},
        {"SQ_COST", 0, wire().s(SQ_COST).l(12).l(34).eot().out, 0, [](session &sess) {
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[0], 12);
             EXPECT_EQ(sess.thread->sqlca->sqlerrd[3], 34);
         }},
        {"SQ_XACTSTAT", 0, wire().s(SQ_XACTSTAT).s(3).s(2).s(1).eot().out, 0, [](session &sess) {
             // The wire order is event, new level, old level, so 3, 2, 1 must not be swapped
             // between the two levels.
             EXPECT_EQ(sess.conn.xact_event, 3);
             EXPECT_EQ(sess.conn.xact_newlevel, 2);
             EXPECT_EQ(sess.conn.xact_oldlevel, 1);
         }},
        {"SQ_INSERTDONE", 0,
         wire().s(SQ_INSERTDONE).s(1).l(42).l(0).eot().out, 0, [](session &sess) {
             // The value comes as a short for the sign and two longs, and the first long, 42, is
             // data[0].
             EXPECT_EQ(sess.thread->last_serial8.sign, 1);
             EXPECT_EQ(sess.thread->last_serial8.data[0], 42u);
         }},
        {"SQ_PUTERR", 0, wire().s(SQ_PUTERR).l(3).s(-239).s(0).s(0).str("dup").eot().out, -239,
         [](session &sess) { EXPECT_EQ(sess.thread->sqlca->sqlerrd[2], 3); }},
        {"code 200 records -408 and drops the connection", 0, wire().s(200).eot().out, -408,
         [](session &sess) { EXPECT_EQ(sess.thread->cur_conn, nullptr); }},
        {"SQ_EXIT ending a reply: answered, the connection closed, the sqlca kept", 0,
         wire(err(-201, "bad")).s(SQ_EXIT).out, -201, [](session &sess) {
             EXPECT_EQ(sess.thread->cur_conn, nullptr);
             // The first SQ_EOT ends the client's batch, and the single SQ_EXIT answers the
             // server's. Closing the connection afterwards must not send a second one, and the
             // -201 read before it must survive.
             EXPECT_EQ(sess.d.sent_stream, wire().s(SQ_EOT).s(SQ_EXIT).out);
         }},
    };
    for (const row &r : rows) {
        // A new session for each row, since some replies drop the connection and would spoil the
        // rows after them.
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = r.caps;
        // A marker that shows whether a reply wrote sqlerrm; it is set after _sqclrca so that
        // nothing done there can remove it.
        std::strcpy(sess.thread->sqlca->sqlerrm, "kept");
        sess.play(r.reply);
        _vlm_cursor scratch{};
        sqli_roundtrip(&scratch, 0, sess.thread);
        EXPECT_EQ(code_of(sess), r.sqlcode) << r.what;
        // A reader that takes too few or too many bytes puts every later message code out of step,
        // so the whole reply must be gone even where an error was recorded.
        EXPECT_EQ(sess.unread(), 0u) << r.what;
        if (r.check)
            r.check(sess);
    }
}

// The same SQ_EXIT is met in two places. Both answer it once and close the connection, but only
// the reader that was waiting for something else records an error.
TEST_F(Reply, ExitWhereAnotherReplyIsExpected)
{
    for (bool tail : {false, true}) {
        session sess;
        _sqclrca(sess.thread);
        sess.play(wire().s(SQ_EXIT).out);
        if (tail) {
            // A reply of errors alone that the server ends instead: an orderly end.
            sqli_eot_reply(sess.thread);
            EXPECT_EQ(code_of(sess), 0);
        } else {
            _sqs_eot(sess.thread);
            // The code just read is passed in. Being SQ_EXIT, it is answered and the connection
            // closed, and the -25582 returned is also the one recorded.
            EXPECT_EQ(_sqg_unexpected(sess.thread, sqli_getshort(&sess.io)), -25582);
            EXPECT_EQ(code_of(sess), -25582);
        }
        EXPECT_EQ(sess.thread->cur_conn, nullptr) << tail;
        EXPECT_EQ(sess.d.sent_stream, wire().s(SQ_EOT).s(SQ_EXIT).out) << tail;
    }
}

TEST_F(Reply, AnsiWarningNeedsDbansiwarn)
{
    for (bool ansi : {false, true}) {
        kit_test::env_guard guard;
        if (ansi)
            guard.set("DBANSIWARN", "1");
        else
            guard.unset("DBANSIWARN");
        session sess;
        _sqclrca(sess.thread);
        // Set in both passes, so DBANSIWARN is the only thing that differs between them.
        sess.thread->w16 = 1;
        sess.play(wire().s(SQ_DONE).s(0x10).l(0).l(0).l(0).eot().out);
        _vlm_cursor scratch{};
        sqli_roundtrip(&scratch, 0, sess.thread);
        // Bit n of the warning word sets sqlwarn n+1, and sqlwarn0 goes with it: 0x10 is bit 4 and
        // marks sqlwarn5. Without the variable the bit is dropped and even sqlwarn0 stays blank.
        EXPECT_EQ(warnings(sess.thread->sqlca), ansi ? "W    W  " : "        ") << ansi;
    }
}

TEST_F(Reply, Rows)
{
    // rows is the number of rows kept, not the number sent: three sent into room for two gives 2.
    struct row {
        const char *what;
        bytes reply;
        int32_t sqlcode;
        int16_t rows;
        std::string warn;
    };
    const std::string twelve = "abcdefghijkl";
    const std::vector<row> rows = {
        {"a row of the described size", wire().s(SQ_TUPLE).s(0).s(12).raw(twelve).eot().out, 0, 1,
         "        "},
        {"flags 0x0005 warn 1 and 3", wire().s(SQ_TUPLE).s(5).s(12).raw(twelve).eot().out, 0, 1,
         "WW W    "},
        {"a 10-byte row for 12-byte rows: -403, buffer unchanged",
         wire().s(SQ_TUPLE).s(0).s(10).raw("0123456789").eot().out, -403, 0, "        "},
        {"more rows than the buffer holds: the third is skipped",
         wire().s(SQ_TUPLE).s(0).s(12).raw(twelve).s(SQ_TUPLE).s(0).s(12).raw(twelve)
             .s(SQ_TUPLE).s(0).s(12).raw(twelve).eot().out, -408, 2, "        "},
        {"a change-marked row without a bitmap", wire().s(SQ_TUPLE).s(0x100).s(12).raw(twelve).eot().out,
         -1812, 0, "        "},
    };
    for (const row &r : rows) {
        session sess;
        _sqclrca(sess.thread);
        // Two rows of 12 bytes make 24 bytes, so a third row has no place to go.
        described d(12, 2);
        // Filled with dots so that a refused row that wrote even one byte would show.
        std::memset(d.buffer.data(), '.', d.buffer.size());
        sess.play(r.reply);
        sqli_roundtrip(&d.c, 0, sess.thread);
        EXPECT_EQ(code_of(sess), r.sqlcode) << r.what;
        EXPECT_EQ(d.c._SQCtcount, r.rows) << r.what;
        // The write position moves by 12 for each row kept: two rows leave it at 24, the end of
        // the buffer, and a refused row leaves it where it was.
        EXPECT_EQ(d.c._SQCtuple - d.c._SQCtbuf, r.rows * 12) << r.what;
        EXPECT_EQ(warnings(sess.thread->sqlca), r.warn) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what << ": the stream stays in step";
        if (r.sqlcode == -403) {
            EXPECT_EQ(std::string(d.buffer.begin(), d.buffer.end()), std::string(24, '.'));
        }
        // These errors spoil a row but not the stream, since the row's length is known and its
        // bytes can be read past. The connection therefore stays current, unlike after an unknown
        // message code.
        EXPECT_NE(sess.thread->cur_conn, nullptr) << r.what;
    }
}

TEST_F(Reply, HostileRows)
{
    {
        // A row before any description: no buffer to write to.
        session sess;
        _sqclrca(sess.thread);
        // The announced size and the undescribed block's size are both 0, so comparing sizes would
        // not refuse this row; the missing buffer has to be noticed by itself.
        sess.play(wire().s(SQ_TUPLE).s(0).s(0).eot().out);
        _vlm_cursor scratch{};
        sqli_roundtrip(&scratch, 0, sess.thread);
        EXPECT_EQ(code_of(sess), -408);
        EXPECT_EQ(scratch._SQCtcount, 0);
        EXPECT_EQ(sess.unread(), 0u);
    }
    {
        // A varying row's length past INT32_MAX on a newer server.
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = SQLI_CAP_KWS;
        _vlm_cursor c{};
        // A nonzero _SQCcl_num makes the rows varying: each brings its own length, sent as a long
        // with SQLI_CAP_KWS, and the runtime allocates the buffer.
        c._SQCcl_num = 1;
        // 0x80000000 is 2147483648, one more than INT32_MAX, so it would turn negative in a signed
        // 32-bit size.
        sess.play(wire().s(SQ_TUPLE).s(0).l(0x80000000LL).eot().out);
        sqli_roundtrip(&c, 0, sess.thread);
        EXPECT_EQ(code_of(sess), -408);
        EXPECT_EQ(c._SQCtbuf, nullptr);
        EXPECT_EQ(sess.thread->cur_conn, nullptr);
    }
    {
        // Varying rows grow the buffer and are counted one by one.
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = SQLI_CAP_KWS;
        _vlm_cursor c{};
        c._SQCcl_num = 1;
        wire w;
        const std::string big(3000, 'v');
        // Eleven rows of 3 bytes with one of 3000 at index 5, so the buffer must grow in the
        // middle and keep the rows already stored.
        for (int i = 0; i < 12; ++i)
            w.s(SQ_TUPLE).s(0).l(i == 5 ? 3000 : 3).raw(i == 5 ? big : "abc", true);
        sess.play(w.eot().out);
        sqli_roundtrip(&c, 0, sess.thread);
        EXPECT_EQ(code_of(sess), 0);
        ASSERT_NE(c._SQCcl_tupleinfo, nullptr);
        // last is the index of the newest row, not a count: twelve rows give 11, while _SQCtcount
        // is 12.
        EXPECT_EQ(c._SQCcl_tupleinfo->last, 11);
        EXPECT_EQ(c._SQCcl_tupleinfo->capacity, 20);
        EXPECT_EQ(c._SQCcl_tupleinfo->total, 11 * 3 + 3000);
        EXPECT_EQ(c._SQCcl_tupleinfo->sizes[5], 3000);
        EXPECT_EQ(c._SQCtcount, 12);
        EXPECT_EQ(c._SQCtuple - c._SQCtbuf, 11 * 3 + 3000);
        // The buffer is sized in steps of 1028. The 11 * 3 + 3000 = 3033 bytes stored need at
        // least three steps, 3084.
        EXPECT_EQ(c._SQCtbsize % 1028, 0);
        // Five rows of 3 bytes lie before the long one, so it starts at 15: rows are stored back
        // to back with no pad between them.
        EXPECT_EQ(std::memcmp(c._SQCtbuf + 15, big.data(), big.size()), 0);
        // The runtime allocated both blocks, and nothing else frees them for a statement block on
        // the stack.
        crtv_free(c._SQCtbuf);
        crtv_free(c._SQCcl_tupleinfo);
    }
    {
        // A stream cut in the middle of a row: the association's error, no current
        // connection, and the loop ends.
        session sess;
        _sqclrca(sess.thread);
        described d(12, 2);
        // The row announces 12 bytes, but only 5 come and no SQ_EOT follows.
        sess.play(wire().s(SQ_TUPLE).s(0).s(12).raw("abcde").out);
        sqli_roundtrip(&d.c, 0, sess.thread);
        EXPECT_LT(code_of(sess), 0);
        EXPECT_EQ(sess.thread->cur_conn, nullptr);
        EXPECT_LT(sess.d.receives, 10) << "no spinning on fill bytes";
    }
}

TEST_F(Reply, FailedGrowthSkipsTheRow)
{
    // Each allocation of a row's reply failing: -406, no row kept, the reply still read to
    // its end.
    kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = SQLI_CAP_KWS;
        _vlm_cursor c{};
        c._SQCcl_num = 1;
        sess.play(wire().s(SQ_TUPLE).s(0).l(4).raw("abcd").eot().out);
        // Armed only after the session and its script are built, so the failing allocation is one
        // made while the reply is read.
        shot.arm();
        sqli_roundtrip(&c, 0, sess.thread);
        shot.disarm();
        // A pass in which the fault never fired is an ordinary run, and must give code 0 and one
        // row.
        EXPECT_EQ(code_of(sess), shot.fired() ? -406 : 0);
        EXPECT_EQ(c._SQCtcount, shot.fired() ? 0 : 1);
        EXPECT_EQ(sess.unread(), 0u);
        // Either block may be missing, depending on which allocation failed, so both are freed
        // only if present.
        crtv_free_if(c._SQCtbuf);
        crtv_free_if(c._SQCcl_tupleinfo);
    });
}

// A varying row's announced length takes no memory ahead of its bytes: a row that says
// 2 GB and sends four bytes ends with the receive's failure, the buffer still small.  A long
// row that does come whole lands whole.
TEST_F(Reply, AnnouncedRowLengthTakesNoMemoryAhead)
{
    {
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = SQLI_CAP_KWS;
        _vlm_cursor c{};
        c._SQCcl_num = 1;
        // 0x7E000000 is 2113929216, still below INT32_MAX, so the range check lets it through and
        // the row fails only when its bytes stop coming.
        sess.play(wire().s(SQ_TUPLE).s(0).l(0x7E000000).raw("abcd").out);
        sqli_roundtrip(&c, 0, sess.thread);
        // The association's own code, not the -406 of a failed allocation, shows that the row
        // ended for want of data.
        EXPECT_EQ(code_of(sess), ASF_E_NOASSOC);
        EXPECT_EQ(c._SQCtcount, 0);
        EXPECT_LT(c._SQCtbsize, 1 << 20);
        EXPECT_EQ(sess.thread->cur_conn, nullptr);
        crtv_free_if(c._SQCtbuf);
        crtv_free_if(c._SQCcl_tupleinfo);
    }
    {
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = SQLI_CAP_KWS;
        _vlm_cursor c{};
        c._SQCcl_num = 1;
        // The length is odd and the last byte differs from the rest, so a lost tail or a shifted
        // piece would show in the comparison.
        std::string row(300001, 'r');
        row.back() = 'z';
        sess.play(wire().s(SQ_TUPLE).s(0).l(static_cast<int64_t>(row.size())).raw(row, true).eot().out);
        sqli_roundtrip(&c, 0, sess.thread);
        EXPECT_EQ(code_of(sess), 0);
        ASSERT_EQ(c._SQCtcount, 1);
        EXPECT_EQ(std::string(c._SQCtbuf, row.size()), row);
        EXPECT_EQ(sess.unread(), 0u);
        crtv_free_if(c._SQCtbuf);
        crtv_free_if(c._SQCcl_tupleinfo);
    }
}

TEST_F(Reply, RowNumbersAndClose)
{
    session sess;
    _sqclrca(sess.thread);
    described d(2, 4);
    sess.play(wire().s(SQ_TUPLE).s(0).s(2).raw("ab").s(SQ_TUPLE).s(0).s(2).raw("cd").s(SQ_TUPID)
                  .l(40).s(SQ_CLOSE).s(SQ_DONE).s(0).l(0).l(0).l(0).eot().out);
    // Set beforehand to show that a round trip that brings rows clears it; the flags are compared
    // whole at the end.
    d.c._SQCflags = SQC_SCROLL_FAILED;
    sqli_roundtrip(&d.c, 0, sess.thread);
    EXPECT_EQ(code_of(sess), 0);
    // SQ_TUPID gives the number of the first row of the batch. The last follows from the count: 40
    // + 2 - 1 = 41.
    EXPECT_EQ(d.c._SQCfirst, 40);
    EXPECT_EQ(d.c._SQClast, 41);
    EXPECT_EQ(d.c._SQCflags, SQC_SERVER_CLOSED | SQC_DONE);
}

TEST_F(Reply, HeldBackBatchTravelsWithTheNext)
{
    session sess;
    _sqclrca(sess.thread);
    sess.conn.optmsg = 1;
    _vlm_cursor scratch{};
    _sqs_begin(sess.thread);
    // The second argument asks for the batch to be held back, which happens here with optmsg set
    // on the connection. No reply is scripted yet, so nothing may be read.
    sqli_roundtrip(&scratch, 1, sess.thread);
    EXPECT_EQ(sess.d.sends, 0) << "held back";
    sess.play(wire().eot().out);
    _sqs_cmmtwork(sess.thread);
    sqli_roundtrip(&scratch, 0, sess.thread);
    // Both requests share one SQ_EOT and one reply: the held-back SQ_BEGIN goes first and without
    // an end of its own.
    EXPECT_EQ(sess.d.sent_stream, wire().s(SQ_BEGIN).s(SQ_CMMTWORK).s(SQ_EOT).out);
}

TEST_F(Reply, ErrorRecordedDrainsTheHeldBackBatch)
{
    session sess;
    _sqclrca(sess.thread);
    sess.conn.optmsg = 1;
    _vlm_cursor scratch{};
    _sqs_begin(sess.thread);
    sqli_roundtrip(&scratch, 1, sess.thread);
    ASSERT_EQ(sess.d.sends, 0);
    sess.play(err(-255, "no tx").eot().out);
    // A writer that fails records its error: the held-back batch goes first and its own
    // error stands.
    const std::string past(65536, 'x');
    // At 65536 bytes the statement is one past the limit, which would record -460 if nothing were
    // held back. Only SQ_BEGIN and its SQ_EOT are sent; no byte of the statement follows.
    EXPECT_NE(_sqs_prepare(past.c_str(), sess.thread), 0);
    EXPECT_EQ(sess.d.sent_stream, wire().s(SQ_BEGIN).s(SQ_EOT).out);
    EXPECT_EQ(code_of(sess), -255);
}

// The reply loop reads a code of the layers above only through the table they hand it: a
// reader handed over runs, and its answer ends the reply or not; a code the table does not
// name is out of place, even one the statement runtime reads.
int32_t handed_over_value = 0;
// Keeps the value in a global, since a reader is given only the statement block and the thread. A
// negative value returns -1, which makes the loop stop at once.
int32_t handed_over_read(_vlm_cursor *, sqlitcb *s)
{
    handed_over_value = sqli_getshort(sqli_cur_iobuf(s));
    return handed_over_value < 0 ? -1 : 0;
}

TEST_F(Reply, CodesOfTheLayersAboveGoThroughTheTableHandedOver)
{
    static constexpr sqli_reply_reader readers[] = {{SQ_FILE, &handed_over_read}};
    // Names one reader and leaves the other entries null, so these replies must not need them. It
    // is static, as the loop keeps using it after it is handed over.
    static constexpr sqli_reply_handlers table = {readers, 1, nullptr, nullptr, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr};
    struct row {
        const char *what;
        bytes reply;
        int32_t value;     // what the reader handed over read, 0 when it did not run
        int32_t sqlcode;
        // The loop stops before the SQ_EOT in two of the rows, which leaves exactly that one short
        // in the receive buffer.
        int32_t left;      // received bytes the loop left behind when it stopped
    };
    const std::vector<row> rows = {
        {"the reader handed over reads its message", wire().s(SQ_FILE).s(7).eot().out, 7, 0, 0},
        {"its -1 ends the reply", wire().s(SQ_FILE).s(-2).eot().out, -2, 0, SQLI_SHORT_SIZE},
        {"a code the table does not name is out of place", wire().s(SQ_DESCRIBE).eot().out, 0,
         -408, SQLI_SHORT_SIZE},
    };
    for (const row &r : rows) {
        session sess;
        _sqclrca(sess.thread);
        sess.play(r.reply);
        handed_over_value = 0;
        sqli_set_reply_handlers(&table);
        _vlm_cursor scratch{};
        sqli_roundtrip(&scratch, 0, sess.thread);
        // The table is set without naming a session, so it is put back before the checks;
        // otherwise later tests would run with the one-entry table.
        sqli_reply_handlers_install();
        EXPECT_EQ(handed_over_value, r.value) << r.what;
        EXPECT_EQ(code_of(sess), r.sqlcode) << r.what;
        EXPECT_EQ(sess.io.io_rcount, r.left) << r.what;
    }
}

} // namespace

namespace {

TEST_F(Reply, CloseModesOfTheCurrentConnection)
{
    // sent is the whole stream the client may produce; empty means that the close must not touch
    // the wire at all.
    struct row {
        const char *what;
        int32_t mode;
        uint32_t caps;
        bytes reply;
        bytes sent;
    };
    const std::vector<row> rows = {
        {"orderly, a server that takes SQ_INFO: transaction check, then SQ_EXIT",
         SQLI_CLOSE_ORDERLY, SQLI_CAP_INFO, wire().s(SQ_TXSTATE).s(0).eot().s(SQ_EXIT).out,
         wire().s(SQ_TXSTATE).s(SQ_EOT).s(SQ_EXIT).out},
        {"orderly, an older server: no SQ_EXIT", SQLI_CLOSE_ORDERLY, 0, {}, {}},
        {"detach sends nothing", SQLI_CLOSE_DETACH, SQLI_CAP_INFO, {}, {}},
        {"abort sends nothing", SQLI_CLOSE_ABORT, SQLI_CAP_INFO, {}, {}},
    };
    for (const row &r : rows) {
        session sess;
        _sqclrca(sess.thread);
        sess.conn.caps = r.caps;
        // Set before the close to show that each mode resets it, also those that send nothing.
        sess.conn.warn4 = 1;
        sess.play(r.reply);
        EXPECT_EQ(sqli_conn_close_current(r.mode, sess.thread), 0) << r.what << " " << code_of(sess);
        EXPECT_EQ(sess.thread->cur_conn, nullptr) << r.what;
        EXPECT_EQ(sess.d.sent_stream, r.sent) << r.what;
        EXPECT_EQ(sess.conn.warn4, 0) << r.what;
        EXPECT_EQ(sess.unread(), 0u) << r.what;
    }
    sqlitcb *s = rt_check_sqli();
    // With no current connection a close reports -1803 rather than counting as done.
    EXPECT_EQ(sqli_conn_close_current(SQLI_CLOSE_ORDERLY, s), -1803);
}

} // namespace
