// The server version exchange, the server information and environment messages, the
// queries on the current server, and the field services for sibling libraries, over the
// scripted association.
#include "sqlrt/tests/sqli_script.h"

#include "vlmenv.h"
#include "core/tests/rt_fixture.h"
#include "sqliapi.h"
#include "sqlrt/sqli_server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sqli_script::bytes;
using sqli_script::failure;
using sqli_script::session;

// Joins the pieces in the order given, so a test can keep header bytes, text and pad bytes apart
// in a literal; an empty piece adds nothing.
bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

bytes text(const std::string &s) { return bytes(s.begin(), s.end()); }

// An SQ_VERSION reply carrying the text, then SQ_EOT.
bytes version_reply(const std::string &v)
{
    // The length goes into one byte with a fixed zero above it, so the text must be shorter than
    // 256 bytes. For "7.31.UC1" the header is 00 35 00 08.
    bytes out = {0x00, 0x35, 0x00, static_cast<unsigned char>(v.size())};
    out.insert(out.end(), v.begin(), v.end());
    // Text on the wire fills whole two-byte units. "10.00" has five bytes and gets one zero;
    // without it the SQ_EOT behind the text would be read one byte off.
    if (v.size() % 2 != 0)
        out.push_back(0);
    return cat({out, {0x00, 0x0C}});
}

// The whole outgoing stream when the version is asked: the two-byte code of SQ_VERSION, then
// SQ_EOT, high byte first.
const bytes version_request = {0x00, 0x35, 0x00, 0x0C};

class Server : public rt_test::Runtime {};

TEST_F(Server, VersionTable)
{
    struct row {
        const char *version;
        uint32_t caps;
    };
    // Neighbouring rows pin the version at which a bit appears: 0x400 is absent at 9.0304 (0x2bd)
    // and present at 9.0305 (0x6bd). The bits don't simply grow with the number, since 7.31 has
    // 0x143 and 8.00 only 0x1. Versions are ordered as text, so "7.z" falls between 7.31 and 8.00,
    // and "10.00" comes before "6.00" and gets 0.
    for (const row &r : {row{"9.0311", 0xfebd}, row{"9.0310", 0xfebd}, row{"9.0309", 0x3ebd},
                         row{"9.0308", 0x3ebd}, row{"9.0307", 0x1ebd}, row{"9.0306", 0xebd},
                         row{"9.0305", 0x6bd}, row{"9.0304", 0x2bd}, row{"9.0303", 0xbd},
                         row{"9.0302", 0x3d}, row{"9.0301", 0x3d}, row{"9.03", 0x1d}, row{"9.02", 0xd},
                         row{"9.00", 0x5}, row{"8.31", 0x10001}, row{"8.30", 0x1}, row{"8.00", 0x1},
                         row{"7.z", 0x1}, row{"7.31", 0x143}, row{"7.30", 0x143}, row{"7.23", 0x43},
                         row{"7.22", 0x3}, row{"7.21", 0x1}, row{"6.00", 0x1}, row{"5.99", 0},
                         row{"10.00", 0}, row{"", 0}}) {
        EXPECT_EQ(sqli_version_caps(r.version), r.caps) << r.version;
    }
}

TEST_F(Server, VersionCut)
{
    struct row {
        const char *in;
        const char *out;
    };
    // The text ends before a second dot. A first dot at index 3 costs the first two characters,
    // letters or digits alike, so "OL7.31" gives "7.31" and "123.4" gives "3.4"; "10.00" has its
    // dot at index 2 and stays whole. Without a dot the result is empty.
    for (const row &r : {row{"7.31.UC1", "7.31"}, row{"OL7.31", "7.31"}, row{"OL7.31.UC2", "7.31"},
                         row{"9.0311", "9.0311"}, row{"10.00", "10.00"}, row{"123.4", "3.4"},
                         row{"7", ""}, row{"", ""}, row{"AB", ""}}) {
        char buf[16];
        // The cut works in place, so each row is copied from its literal into a writable buffer.
        // The longest input, "OL7.31.UC2", needs 11 of the 16 bytes with its terminator.
        std::snprintf(buf, sizeof buf, "%s", r.in);
        sqli_version_cut(buf);
        EXPECT_STREQ(buf, r.out) << r.in;
    }
}

TEST_F(Server, InternalVersionNeedsNoMessage)
{
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "VLM_PAD_VARCHAR set" : "VLM_PAD_VARCHAR unset");
        if (pad)
            env.set("VLM_PAD_VARCHAR", "1");
        else
            env.unset("VLM_PAD_VARCHAR");
        session sess;
        // A usable internal number replaces the question to the server: 311 becomes the text
        // 9.0311, padded to four digits, and the capabilities follow from that text.
        ASSERT_EQ(sqli_negotiate(sess.thread, &sess.conn.caps, 311), 0);
        EXPECT_TRUE(sess.d.sent_stream.empty());
        EXPECT_EQ(sess.d.sends, 0);
        EXPECT_STREQ(sess.conn.version, "9.0311");
        EXPECT_EQ(sess.conn.caps, 0xfebdu);
        // 0xfebd contains 0x1000, which alone would give 1; the environment variable overrides it
        // and gives 0. The capabilities themselves stay the same in both passes.
        EXPECT_EQ(sess.conn.pad_varchar, pad ? 0 : 1) << "bit 0x1000 is set either way";
        EXPECT_EQ(sess.io.io_fltmode, 1);
        // The float mode is held both in the connection's buffer and in the thread's core block,
        // and the two must agree.
        EXPECT_EQ(get_fltmode_tcb(sess.thread->back), 1);
        EXPECT_EQ(get_srvflag_tcb(sess.thread->back), 1);
    }
}

TEST_F(Server, VersionAskedAtEveryCut)
{
    struct row {
        const char *what;
        std::string reply_text;
        const char *version;
        uint32_t caps;
    };
    // The lengths matter as well as the versions: "10.00" is odd and brings a pad byte, and the
    // ten-byte text is longer than the eight characters kept. Its kept part, 9.031000, still sorts
    // after 9.0310 and so gets 0xfebd.
    const row rows[] = {
        {"eight characters cut at the second dot", "7.31.UC1", "7.31", 0x143},
        {"7.22", "7.22", "7.22", 0x3},
        {"8.00", "8.00", "8.00", 0x1},
        {"10.00 sorts below 6.00", "10.00", "10.00", 0},
        {"a two-letter prefix is dropped", "OL7.31", "7.31", 0x143},
        {"a ten-byte text", "9.03100099", "9.031000", 0xfebd},
    };
    env.unset("VLM_PAD_VARCHAR");
    for (const row &r : rows) {
        const bytes reply = version_reply(r.reply_text);
        // The position runs from 0 to the full size inclusive, so the break falls before the first
        // byte, inside each code, length and text, and after the last byte. The outcome must not
        // depend on how the bytes arrive.
        for (size_t at = 0; at <= reply.size(); ++at) {
            SCOPED_TRACE(std::string(r.what) + ", cut at " + std::to_string(at));
            session sess;
            // Both values are set beforehand so that the row with capabilities 0 can show them
            // untouched, while the other rows must overwrite the 2.
            sess.io.io_fltmode = 2;
            sess.conn.pad_varchar = 1;
            sess.play(reply, {at});
            ASSERT_EQ(sqli_negotiate(sess.thread, &sess.conn.caps, 0), 0);
            EXPECT_EQ(sess.d.sent_stream, version_request);
            EXPECT_STREQ(sess.conn.version, r.version);
            EXPECT_EQ(sess.conn.caps, r.caps);
            // Pad byte and SQ_EOT must be consumed too; a byte left in the association or in the
            // buffer would be taken as the start of the next reply.
            EXPECT_EQ(sess.unread(), 0u);
            EXPECT_EQ(sess.io.io_rcount, 0);
            // A version the runtime cannot serve leaves the float format and VARCHAR flag.
            EXPECT_EQ(sess.io.io_fltmode, r.caps == 0 ? 2 : (r.caps & 0x400) != 0 ? 1 : 0);
            // 7.31 (0x143) lacks 0x1000 and gives 0, the ten-byte text (0xfebd) has it and gives
            // 1, and 10.00 keeps the 1 set before the call.
            EXPECT_EQ(sess.conn.pad_varchar, r.caps == 0 || (r.caps & 0x1000) != 0 ? 1 : 0);
            EXPECT_EQ(*fnsqlcode(), 0);
        }
    }
}

TEST_F(Server, VersionOutsideTheInternalRangeIsAsked)
{
    // These values lie just outside or beyond the accepted range of 1 to 999999, so the number is
    // ignored and the server's own text, 9.02, decides the capabilities.
    for (int32_t v : {0, -5, 1000000}) {
        session sess;
        sess.play(version_reply("9.02"));
        ASSERT_EQ(sqli_negotiate(sess.thread, &sess.conn.caps, v), 0) << v;
        EXPECT_EQ(sess.d.sent_stream, version_request);
        EXPECT_EQ(sess.conn.caps, 0xdu);
    }
    session sess;
    // The largest accepted number. No reply is scripted for this session, so success shows that
    // the server was not asked.
    ASSERT_EQ(sqli_negotiate(sess.thread, &sess.conn.caps, 999999), 0);
    EXPECT_STREQ(sess.conn.version, "9.999999");
}

TEST_F(Server, FloatFormatFollowsTheDatabaseWarningWithoutBigEndianFloats)
{
    session sess;
    // Capabilities 0xd lack 0x400, so the warning decides and the mode becomes 2; without the
    // warning it would be 0. With 0x400 present the mode is 1.
    sess.conn.warn4 = 1;
    sess.play(version_reply("9.02"));
    ASSERT_EQ(sqli_negotiate(sess.thread, &sess.conn.caps, 0), 0);
    EXPECT_EQ(sess.io.io_fltmode, 2);
    EXPECT_EQ(get_fltmode_tcb(sess.thread->back), 2);
    EXPECT_EQ(get_srvflag_tcb(sess.thread->back), 0);
}

TEST_F(Server, UnexpectedVersionRepliesDropTheConnection)
{
    struct row {
        const char *what;
        bytes reply;
        int32_t sqlcode;
    };
    // A wrong message becomes -408 and SQ_EXIT becomes -25582, while a failed receive keeps its
    // own code instead of being covered by -408.
    const row rows[] = {
        {"an error where the version was due", {0x00, 0x0D, 0x00, 0x00}, -408},
        {"no SQ_EOT after the version", cat({{0x00, 0x35, 0x00, 0x02}, text("7."), {0x00, 0x0F}}), -408},
        {"SQ_EXIT instead", {0x00, 0x38}, -25582},
        {"a failed receive keeps the association error", {}, ASF_E_NOASSOC},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session sess;
        sess.play(r.reply);
        EXPECT_EQ(sqli_negotiate(sess.thread, &sess.conn.caps, 0), -1);
        EXPECT_EQ(*fnsqlcode(), r.sqlcode);
        EXPECT_EQ(sess.thread->cur_conn, nullptr);
        EXPECT_EQ(sess.conn.assoc_status[0], 1);
        // The capabilities stay 0 even in the row whose version text arrived whole before the
        // wrong message.
        EXPECT_EQ(sess.conn.caps, 0u);
        _sqclrca(sess.thread);
    }
}

// ---- Server information ----

const bytes info_request = {0x00, 0x51, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};

TEST_F(Server, ServerInformationAtEveryCut)
{
    // Each item is a two-byte type, a two-byte length and a body padded to an even size; type 0
    // ends the list. The first length, 11, covers a four-byte number and seven bytes of text. Type
    // 9 is not known to the reader and has to be stepped over by its length of 3 plus the pad
    // byte, or the items behind it would be misread.
    const bytes reply = cat({{0x00, 0x51},
                             {0x00, 0x02, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x07}, text("abcdefg"), {0x00},
                             {0x00, 0x03, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10},
                             {0x00, 0x09, 0x00, 0x03}, text("xyz"), {0x00},
                             {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00},
                             {0x00, 0x04, 0x00, 0x04, 0x80, 0x00, 0x00, 0x02},
                             {0x00, 0x00}});
    for (size_t at = 0; at <= reply.size(); ++at) {
        SCOPED_TRACE("cut at " + std::to_string(at));
        session sess;
        sess.conn.caps = 0x1;
        sess.play(reply, {at});
        vlm_srvinfo_t info;
        // The structure starts full of 0x5A, so the zeros expected in si_reserved can only come
        // from the call clearing it.
        std::memset(&info, 0x5A, sizeof info);
        ASSERT_EQ(vlm_srvinfo(&info), 0);
        EXPECT_EQ(sess.d.sent_stream, info_request);
        EXPECT_EQ(info.si_number, 7);
        EXPECT_STREQ(info.si_text, "abcdefg");
        // The type 3 values 0x1 and 0x10 from one item and 0x100 from a later one are merged into
        // 0x111; a later item must not replace an earlier one.
        EXPECT_EQ(info.si_mask3, 0x111);
        EXPECT_EQ(info.si_mask4, static_cast<int32_t>(0x80000002u));
        EXPECT_EQ(info.si_reserved[0], 0);
        EXPECT_EQ(info.si_reserved[11], 0);
        EXPECT_EQ(sess.unread(), 0u);
        EXPECT_EQ(sess.io.io_rcount, 0);
    }
}

TEST_F(Server, ServerTextIsCutTo83Bytes)
{
    const std::string long_text(100, 't');
    session sess;
    sess.conn.caps = 0x1;
    // The item length 104 is the four-byte number plus 100 bytes of text. Only 83 are stored, but
    // the other 17 must still be read from the stream, otherwise the type 3 item with value 5
    // would not be found.
    sess.play(cat({{0x00, 0x51, 0x00, 0x02, 0x00, 104, 0x00, 0x00, 0x00, 0x01}, text(long_text),
                   {0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00}}));
    vlm_srvinfo_t info{};
    ASSERT_EQ(_iqsrvinfo(&info), 0);
    EXPECT_EQ(std::string(info.si_text), long_text.substr(0, 83));
    EXPECT_EQ(info.si_mask3, 5);
    EXPECT_EQ(sess.unread(), 0u);
}

TEST_F(Server, ServerInformationRefusals)
{
    struct row {
        const char *what;
        uint32_t caps;
        bytes reply;
        bool sent;
        int32_t sqlcode;
        bool dropped;
    };
    // A missing capability is refused locally: nothing is sent, no error is set and the connection
    // stays. A malformed reply leaves the position in the stream unknown, so it gives -408 and
    // drops the connection.
    const row rows[] = {
        {"a server without SQ_INFO", 0x0, {}, false, 0, false},
        {"a reply other than SQ_INFO", 0x1, {0x00, 0x0C}, true, -408, true},
        {"a number item shorter than 4 bytes", 0x1, {0x00, 0x51, 0x00, 0x02, 0x00, 0x03, 1, 2, 3, 0}, true, -408, true},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        session sess;
        sess.conn.caps = r.caps;
        sess.play(r.reply);
        vlm_srvinfo_t info;
        std::memset(&info, 0x5A, sizeof info);
        EXPECT_EQ(_iqsrvinfo(&info), -1);
        // The structure was filled with 0x5A, so the caller gets cleared data even when the call
        // fails.
        EXPECT_EQ(info.si_number, 0);
        EXPECT_EQ(!sess.d.sent_stream.empty(), r.sent);
        EXPECT_EQ(*fnsqlcode(), r.sqlcode);
        EXPECT_EQ(sess.thread->cur_conn == nullptr, r.dropped);
        _sqclrca(sess.thread);
    }
    session sess;
    sess.conn.caps = 0x1;
    // The capability is present here, so the null pointer alone causes the refusal, before a
    // message goes out.
    EXPECT_EQ(_iqsrvinfo(nullptr), -1);
    EXPECT_EQ(sess.d.sends, 0);
}

TEST_F(Server, QueriesWithoutAConnection)
{
    // No session is made, so there is no current connection. vlm_srvinfo reports -1803 for this;
    // for the other calls only the return value is checked.
    vlm_srvinfo_t info{};
    EXPECT_EQ(vlm_srvinfo(&info), -1);
    EXPECT_EQ(*fnsqlcode(), -1803);
    EXPECT_EQ(_iqsrvinfo(&info), -1);
    EXPECT_EQ(vlm_iskws(), -1);
    EXPECT_EQ(sqli_server_version(), nullptr);
}

TEST_F(Server, ObjectRelationalServerAndVersionText)
{
    session sess;
    sess.conn.caps = 0xfebd;
    std::memcpy(sess.conn.version, "9.0311", 7);
    EXPECT_EQ(vlm_iskws(), 9);
    EXPECT_STREQ(sqli_server_version(), "9.0311");
    // The version text is still 9.0311, so the 0 shows that the capability bits decide whether the
    // answer is 9.
    sess.conn.caps = 0x3;
    EXPECT_EQ(vlm_iskws(), 0);
}

// ---- Environment settings ----

TEST_F(Server, EnvironmentSettingsTravelAsOneInformationMessage)
{
    const char *names[] = {"DBTIME", "TZ"};
    char v1[] = "%H";
    char v2[] = "UTC0";
    char *values[] = {v1, v2};
    const evlist env{2, names, values};
    // The item length 28 counts the two leading words (4), DBTIME (8), %H (4), TZ (4) and UTC0
    // (6), each string with its two-byte length, and one closing zero word (2). The leading 6 and
    // 4 equal the lengths of the longest name and the longest value. The second zero word ends the
    // items.
    const bytes expected = cat({{0x00, 0x51, 0x00, 0x06, 0x00, 28, 0x00, 0x06, 0x00, 0x04},
                                {0x00, 0x06}, text("DBTIME"), {0x00, 0x02}, text("%H"),
                                {0x00, 0x02}, text("TZ"), {0x00, 0x04}, text("UTC0"),
                                {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C}});
    {
        session sess;
        sess.play({0x00, 0x0C});
        EXPECT_EQ(sqli_send_envinfo(&env, sess.thread), 0);
        EXPECT_EQ(sess.d.sent_stream, expected);
        EXPECT_EQ(sess.thread->req_active, 0);
    }
    {
        session sess;
        // 0xFF37 is -201 and 0xFF91 is -111 as signed two-byte numbers; 5 is the offset, and the
        // three-byte message has a pad byte. The error is a complete answer, so the connection is
        // kept.
        sess.play(cat({{0x00, 0x0D, 0xFF, 0x37, 0xFF, 0x91, 0x00, 0x05, 0x00, 0x03}, text("bad"), {0x00},
                       {0x00, 0x0C}}));
        EXPECT_EQ(sqli_send_envinfo(&env, sess.thread), -201);
        EXPECT_EQ(fnsqlca()->sqlerrd[1], -111);
        EXPECT_EQ(fnsqlca()->sqlerrd[4], 5);
        EXPECT_STREQ(fnsqlca()->sqlerrm, "bad");
        EXPECT_EQ(sess.unread(), 0u);
        EXPECT_EQ(sess.thread->cur_conn, &sess.conn);
    }
    {
        session sess;
        const evlist empty{0, nullptr, nullptr};
        EXPECT_EQ(sqli_send_envinfo(&empty, sess.thread), 0);
        EXPECT_EQ(sess.d.sends, 0);
    }
    {
        // 70000 bytes cannot be expressed in a two-byte length. The list must be refused before
        // its first byte is buffered, since a half-written message would spoil the next request.
        const std::string big(70000, 'v');
        char *bigv[] = {const_cast<char *>(big.c_str())};
        const char *bign[] = {"TZ"};
        const evlist huge{1, bign, bigv};
        session sess;
        EXPECT_EQ(sqli_send_envinfo(&huge, sess.thread), -460);
        EXPECT_EQ(sess.d.sends, 0);
        EXPECT_EQ(sess.io.io_wcur, sess.io.io_wbase) << "nothing was written";
    }
}

TEST_F(Server, DefaultOpenReportsWhatTheAssociationLayerAnswers)
{
    sqlitcb *s = rt_check_sqli();
    ASSERT_NE(s, nullptr);
    // No server is configured here: the open fails with the association layer's error, and
    // nothing of the connection stays.
    const int32_t rc = sqli_default_open(s);
    EXPECT_LT(rc, 0);
    EXPECT_EQ(*fnsqlcode(), rc);
    EXPECT_EQ(s->cur_conn, nullptr);
    // These values live outside the connection, so a failed open must put them back or later calls
    // would find a default connection that does not exist.
    EXPECT_EQ(sqli_default_conn, nullptr);
    EXPECT_EQ(sqli_connect_mode, 0);
}

// ---- Services for sibling libraries ----

TEST_F(Server, ServicesWorkOnTheCurrentConnection)
{
    session sess;
    EXPECT_EQ(service6(-1), 0);
    EXPECT_EQ(service5(65535), 0);
    EXPECT_EQ(service4("ab", 2), 0);
    EXPECT_EQ(service12("abc", 3), 0);
    EXPECT_EQ(service3(), 0);
    // The calls only fill the buffer until service3 sends it. The two numbers take two bytes each;
    // service12 pads its three bytes to four.
    EXPECT_EQ(sess.d.sent_stream, (bytes{0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'a', 'b', 'c', 0}));
    // The groups match the reads below in order: a signed two-byte number, a four-byte number,
    // three bytes of text with their pad, four bytes passed over by service10(2), and six by
    // service11(5), five rounded up to even. Reading SQ_EOT at the end proves that none of them
    // took too much or too little.
    sess.play(cat({{0xFF, 0xFE, 0x01, 0x02, 0x03, 0x04}, text("xyz"), {0x00}, bytes(4, 1), bytes(6, 2),
                   {0x00, 0x0C}}));
    EXPECT_EQ(service2(), -2);
    EXPECT_EQ(service9(), 0x01020304);
    char got[3];
    EXPECT_EQ(service8(got, 3), 0);
    EXPECT_EQ(std::string(got, 3), "xyz");
    EXPECT_EQ(service10(2), 0);
    EXPECT_EQ(service11(5), 0);
    EXPECT_EQ(service2(), SQ_EOT);
    EXPECT_EQ(service4(nullptr, 3), -1);
    EXPECT_EQ(service8(got, -1), -1);
    EXPECT_EQ(service10(-1), -1);
    EXPECT_EQ(service11(-2), -1);
    // service6 only buffers its number, so the failed send shows up in service3.
    sess.d.send_cues = {failure(-25580)};
    service6(1);
    EXPECT_EQ(service3(), -1);
}

TEST_F(Server, ServicesWithoutAConnectionTouchNothing)
{
    session sess;
    sess.thread->cur_conn = nullptr;
    // Bytes are waiting on purpose: a call that read despite the missing connection would raise
    // the receive count checked below.
    sess.play({0x00, 0x01, 0x00, 0x02});
    char got[4] = {};
    EXPECT_EQ(service2(), -1);
    EXPECT_EQ(service3(), -1);
    EXPECT_EQ(service4("ab", 2), -1);
    EXPECT_EQ(service5(1), -1);
    EXPECT_EQ(service6(1), -1);
    EXPECT_EQ(service8(got, 2), -1);
    EXPECT_EQ(service9(), -1);
    EXPECT_EQ(service10(1), -1);
    EXPECT_EQ(service11(1), -1);
    EXPECT_EQ(service12("a", 1), -1);
    EXPECT_EQ(sess.d.receives, 0);
    EXPECT_EQ(sess.d.sends, 0);
    // The write position has not moved, so the refused calls left nothing behind for a later send.
    EXPECT_EQ(sess.io.io_wcur, sess.io.io_wbase);
}

} // namespace
