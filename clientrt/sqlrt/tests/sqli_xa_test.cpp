// The XA switch over the scripted association: the information-string parser, the flag
// rules of every entry point (refused before anything is sent), the XID messages as they go
// out, the replies (SQ_XACTSTAT before SQ_XERR, SQ_ERR after it, recover of none and of more
// than asked, a garbled or lost reply and the clean-up that follows), the statements and
// cursors that follow their transaction branch, and the thread's end inside a branch.
#include "sqlrt/tests/sqli_table_fixture.h"
#include "sqlrt/tests/sqli_wire.h"

#include "core/tcb.h"
#include "sqlcursor.h"
#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/sqli_stmt_table.h"
#include "sqlrt/sqli_xa.h"
#include "xa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::codes_of;

// Does no bounds check: at + 1 must lie inside the stream. The result is unsigned in effect, so a
// short of -1 on the wire reads as 65535.
int be16(const bytes &b, size_t at) { return (b[at] << 8) | b[at + 1]; }
// The upper bytes are widened to uint32_t before shifting, because a byte of 0x80 or more shifted
// by 24 would not fit a signed int.
uint32_t be32(const bytes &b, size_t at)
{
    return (static_cast<uint32_t>(b[at]) << 24) | (static_cast<uint32_t>(b[at + 1]) << 16) |
           (static_cast<uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// Used both for the calls and for the id xa_session puts on the thread, so the two agree.
constexpr int rmid = 3;
xa_switch_t *sw() { return fn_xa_switch(); }

// Joins the two parts in data with no separator; the lengths alone tell where one ends. "gtrid"
// and "b1" give lengths 5 and 2 and the bytes "gtridb1", with zeros after them. Both parts
// together must fit in data, since nothing here checks it.
XID xid_of(const std::string &gtrid, const std::string &bqual, long format = 0x1234)
{
    XID x{};
    x.formatID = format;
    x.gtrid_length = static_cast<long>(gtrid.size());
    x.bqual_length = static_cast<long>(bqual.size());
    std::memcpy(x.data, gtrid.data(), gtrid.size());
    std::memcpy(x.data + gtrid.size(), bqual.data(), bqual.size());
    return x;
}

// Gives the runtime's own form of an identifier, the one kept on the thread and on statement
// entries. A failed conversion is recorded as a test failure but does not stop the caller, which
// then goes on with whatever was stored.
sqli_xid wire_xid(const XID &x)
{
    sqli_xid out{};
    EXPECT_TRUE(sqli_xid_from(&x, &out));
    return out;
}

// Passing itself as the template argument makes the inherited writers return this type, so xerr
// and xid can follow s, l or eot in one chain.
struct wire : sqli_script::wire_of<wire> {
    wire &xerr(int code) { return s(SQ_XERR).s(code); }
    wire &xid(const XID &x)
    {
        // Three 4-byte values and then the whole data array, used or not: 12 + 128 = 140 bytes, a
        // fixed size whatever the lengths say.
        l(x.formatID).l(x.gtrid_length).l(x.bqual_length);
        out.insert(out.end(), x.data, x.data + sizeof x.data);
        return *this;
    }
};

// A scripted connection on a thread that is started and, unless asked otherwise, XA-opened
// with resource-manager id 3 and no current branch.
struct xa_session : sqli_script::table_session {
    // Writes the XA state straight onto the thread instead of going through xa_open, so the
    // scripted association has seen no traffic when a test begins. The previous start flag is read
    // before it is overwritten, as the destructor needs it.
    explicit xa_session(bool opened = true, bool started = true)
    {
        was_started = get_forkflag_tcb(thread->back);
        set_forkflag_tcb(started ? 1 : 0, thread->back);
        thread->xa_mode = opened ? 1 : 0;
        thread->xa_rmid = rmid;
        // A format of -1 is the null identifier and stands for no current branch.
        thread->xa_xid.format = -1;
    }
    // Takes back what the constructor and the test left on the thread, so that the next session
    // does not begin inside XA. The connection is attached again first because several tests end
    // with it dropped. The base class's destructor runs after this body.
    ~xa_session()
    {
        attach();
        sqli_xa_resume_all(thread);
        thread->xa_mode = 0;
        thread->xa_rmid = -1;
        thread->xa_xid.format = -1;
        thread->xa_own_conn = 0;
        thread->xa_exit_hook = 0;
        set_forkflag_tcb(was_started, thread->back);
    }
    // A copy would reset the same thread a second time when it is destroyed.
    xa_session(const xa_session &) = delete;
    xa_session &operator=(const xa_session &) = delete;
    // Turns false once the runtime has dropped the connection, which is how the tests tell a
    // refused call from a failed association.
    bool connected() const { return thread->cur_conn == &conn; }
    int32_t was_started = 0;
};

class Xa : public sqli_script::table_runtime {};

// ---- the information string ---------------------------------------------------------

TEST(XaInfo, Parses)
{
    struct row {
        const char *why;
        const char *text;
        int32_t rc;
        const char *db, *server, *con, *user, *passwd;
        // parsed reports that a keyword or an at sign was recognised, not that a value was stored:
        // plain "stores" fills db and still leaves it false.
        bool parsed, has_passwd;
    };
    // The server is kept with its at sign, and RM= gets one added: "RM=srv2" yields "@srv2".
    // Blanks are dropped inside values as well, so " st ores " becomes "stores". An at sign with
    // no name after it is an error in each position tried.
    const row rows[] = {
        {"DB with @server, user and password", "DB=stores@srv1;USER=joe;PASSWD=pw", XA_OK, "stores", "@srv1", "",
         "joe", "pw", true, true},
        {"RM names the server", "RM=srv2;DB=bank", XA_OK, "bank", "@srv2", "", "", "", true, false},
        {"CON is the name base", "CON=xc;DB=d", XA_OK, "d", "", "xc", "", "", true, false},
        {"blanks are skipped", " DB= st ores ; USER= j o ", XA_OK, "stores", "", "", "jo", "", true, false},
        {"a keyword anywhere", "xxUSER=u", XA_OK, "", "", "", "u", "", true, false},
        {"no keyword: database and server", "stores@srv3", XA_OK, "stores", "@srv3", "", "", "", true, false},
        {"no keyword, no at sign: nothing parsed", "stores", XA_OK, "stores", "", "", "", "", false, false},
        {"PASSWD without USER", "PASSWD=pw", XA_OK, "", "", "", "", "pw", true, true},
        {"an at sign before the end", "DB=d@", XAER_RMERR, "d", "@", "", "", "", false, false},
        {"an at sign before a semicolon", "DB=d@;USER=u", XAER_RMERR, "d", "@", "", "", "", false, false},
        {"no keyword, at sign last", "d@", XAER_RMERR, "d", "@", "", "", "", false, false},
        {"keywords are case-sensitive", "db=x", XA_OK, "db=x", "", "", "", "", false, false},
    };
    for (const row &r : rows) {
        sqli_xa_info info;
        EXPECT_EQ(sqli_xa_parse_info(r.text, &info), r.rc) << r.why;
        // After a refusal just the return code counts; the remaining columns of such a row are not
        // compared.
        if (r.rc != XA_OK)
            continue;
        EXPECT_STREQ(info.db, r.db) << r.why;
        EXPECT_STREQ(info.server, r.server) << r.why;
        EXPECT_STREQ(info.con, r.con) << r.why;
        EXPECT_STREQ(info.user, r.user) << r.why;
        EXPECT_STREQ(info.passwd, r.passwd) << r.why;
        EXPECT_EQ(info.parsed, r.parsed) << r.why;
        EXPECT_EQ(info.has_passwd, r.has_passwd) << r.why;
        // Wiping must leave the password empty, including for rows that never had one.
        sqli_xa_info_wipe(&info);
        EXPECT_EQ(info.passwd[0], '\0') << r.why;
    }
}

TEST(XaInfo, LongValuesAndStringsAreCut)
{
    // At most 256 characters are looked at, and a value keeps at most 256 bytes.
    const std::string text = "USER=" + std::string(400, 'u');
    sqli_xa_info info;
    ASSERT_EQ(sqli_xa_parse_info(text.c_str(), &info), XA_OK);
    // The keyword uses up part of the window: 256 characters less the five of "USER=" leaves 251.
    EXPECT_EQ(std::strlen(info.user), 251u);
    // The blanks fill the whole window, so the keyword begins just outside it. The same info is
    // used again after a successful parse, so the check also shows that parsed is reset at each
    // call.
    const std::string late = std::string(256, ' ') + "USER=late";
    ASSERT_EQ(sqli_xa_parse_info(late.c_str(), &info), XA_OK);
    EXPECT_FALSE(info.parsed);
}

// ---- flag rules -----------------------------------------------------------------------

TEST_F(Xa, FlagRulesRefuseBeforeSending)
{
    XID x = xid_of("g", "b");
    XID ids[2];
    XID wide = x;
    // One more than a 32-bit format can hold. This needs a long wider than 32 bits, as does the
    // 0x100000000L flag below.
    wide.formatID = static_cast<long>(INT32_MAX) + 1;
    struct row {
        const char *why;
        std::function<int()> call;
        int expect;
    };
    // The lambdas hold references to x, ids and wide, which must therefore outlive the table.
    // TMASYNC alone gets XAER_ASYNC from most entry points, but an invalid combination is judged
    // first: start with TMNOWAIT and TMASYNC gives XAER_INVAL. Recover answers XAER_INVAL to
    // TMASYNC on its own.
    const std::vector<row> rows = {
        {"end TMSUSPEND|TMSUCCESS", [&] { return sw()->xa_end_entry(&x, rmid, TMSUSPEND | TMSUCCESS); }, XAER_INVAL},
        {"end TMSUSPEND|TMMIGRATE", [&] { return sw()->xa_end_entry(&x, rmid, TMSUSPEND | TMMIGRATE); }, XAER_PROTO},
        {"end TMSUCCESS|TMMIGRATE", [&] { return sw()->xa_end_entry(&x, rmid, TMSUCCESS | TMMIGRATE); }, XAER_INVAL},
        {"end without kind", [&] { return sw()->xa_end_entry(&x, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"end TMASYNC", [&] { return sw()->xa_end_entry(&x, rmid, TMSUCCESS | TMASYNC); }, XAER_ASYNC},
        {"start TMJOIN|TMRESUME", [&] { return sw()->xa_start_entry(&x, rmid, TMJOIN | TMRESUME); }, XAER_INVAL},
        {"start TMNOWAIT|TMASYNC", [&] { return sw()->xa_start_entry(&x, rmid, TMNOWAIT | TMASYNC); }, XAER_INVAL},
        {"start TMSUCCESS", [&] { return sw()->xa_start_entry(&x, rmid, TMSUCCESS); }, XAER_INVAL},
        {"start TMASYNC", [&] { return sw()->xa_start_entry(&x, rmid, TMASYNC); }, XAER_ASYNC},
        {"start an XID beyond 32 bits", [&] { return sw()->xa_start_entry(&wide, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"start a null XID", [&] { return sw()->xa_start_entry(nullptr, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"start flags beyond 32 bits", [&] { return sw()->xa_start_entry(&x, rmid, 0x100000000L); }, XAER_INVAL},
        {"prepare TMONEPHASE", [&] { return sw()->xa_prepare_entry(&x, rmid, TMONEPHASE); }, XAER_INVAL},
        {"prepare TMASYNC", [&] { return sw()->xa_prepare_entry(&x, rmid, TMASYNC); }, XAER_ASYNC},
        {"rollback TMJOIN", [&] { return sw()->xa_rollback_entry(&x, rmid, TMJOIN); }, XAER_INVAL},
        {"rollback TMASYNC", [&] { return sw()->xa_rollback_entry(&x, rmid, TMASYNC); }, XAER_ASYNC},
        {"forget TMASYNC", [&] { return sw()->xa_forget_entry(&x, rmid, TMASYNC); }, XAER_ASYNC},
        {"commit TMSUCCESS", [&] { return sw()->xa_commit_entry(&x, rmid, TMSUCCESS); }, XAER_INVAL},
        {"commit TMASYNC", [&] { return sw()->xa_commit_entry(&x, rmid, TMONEPHASE | TMASYNC); }, XAER_ASYNC},
        {"recover TMASYNC", [&] { return sw()->xa_recover_entry(ids, 2, rmid, TMASYNC); }, XAER_INVAL},
        {"recover a negative count", [&] { return sw()->xa_recover_entry(ids, -1, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"recover into no array", [&] { return sw()->xa_recover_entry(nullptr, 1, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"complete", [&] {
             int handle = 0, result = 0;
             return sw()->xa_complete_entry(&handle, &result, rmid, TMNOFLAGS);
         }, XAER_PROTO},
        {"close TMASYNC", [&] { return sw()->xa_close_entry(const_cast<char *>(""), rmid, TMASYNC); }, XAER_ASYNC},
        {"close other flags", [&] { return sw()->xa_close_entry(const_cast<char *>(""), rmid, TMJOIN); }, XAER_INVAL},
        {"close a null string", [&] { return sw()->xa_close_entry(nullptr, rmid, TMNOFLAGS); }, XAER_INVAL},
        {"a second open", [&] { return sw()->xa_open_entry(const_cast<char *>("DB=d"), rmid, TMNOFLAGS); }, XA_OK},
        {"a second shared open", [&] {
             // The second switch table is fetched for its open entry, which differs from the one
             // sw() gives.
             xa_switch_t *second = nullptr;
             EXPECT_EQ(GetXaSwitch(0, &second), 0);
             return second->xa_open_entry(const_cast<char *>("DB=d"), rmid, TMNOFLAGS);
         }, XA_OK},
    };
    for (const row &r : rows) {
        // A fresh session for each row, built before the call, so the send count starts again and
        // the thread is already open. That is why the two open rows return XA_OK with nothing
        // sent.
        xa_session sess;
        EXPECT_EQ(r.call(), r.expect) << r.why;
        EXPECT_EQ(sess.d.sends, 0) << r.why << ": nothing is sent";
        EXPECT_EQ(sess.thread->xa_mode, 1) << r.why << ": the thread stays XA-opened";
    }
    EXPECT_EQ(xa_tcb_mode.load() & XA_MODE_ADOPT, 0) << "the shared open clears its mark again";
    // These two are shared by the whole process, not held by the session, so its destructor does
    // not reset them. Left set, they would carry the shared open into later tests.
    xa_tcb_mode.store(0);
    xa_shared_root.store(nullptr);
}

TEST_F(Xa, OpenRulesOnAThreadNotYetOpened)
{
    struct row {
        const char *why;
        const char *info;
        long flags;
        int expect;
    };
    // The parser itself accepts a password without a user, as the XaInfo table shows; it is the
    // open that turns it down. The missing server name is the parser's own error, handed on
    // unchanged.
    const row rows[] = {
        {"a null string", nullptr, TMNOFLAGS, XAER_INVAL},
        {"flags other than 0 and 0x1000", "DB=d", TMJOIN, XAER_INVAL},
        {"TMASYNC", "DB=d", TMASYNC, XAER_ASYNC},
        {"PASSWD without USER", "DB=d;PASSWD=pw", TMNOFLAGS, XAER_INVAL},
        {"an at sign with no server", "DB=d@", TMNOFLAGS, XAER_RMERR},
    };
    for (const row &r : rows) {
        // Not opened, because on an opened thread a further open succeeds at once and would not
        // reach these rules.
        xa_session sess(false);
        EXPECT_EQ(sw()->xa_open_entry(const_cast<char *>(r.info), rmid, r.flags), r.expect) << r.why;
        EXPECT_EQ(sess.d.sends, 0) << r.why;
        EXPECT_EQ(sess.thread->xa_mode, 0) << r.why;
        EXPECT_TRUE(sess.connected()) << r.why << ": no connection is made or ended";
    }
}

TEST_F(Xa, PrologueOutsideXaAndBeforeTheStart)
{
    XID x = xid_of("g", "b");
    {
        // Each part has its own block, so the first session has restored the thread before the
        // second one changes it.
        xa_session sess(false);
        // Start needs an opened thread and reports a protocol error without one, whereas close
        // treats the same condition as success.
        EXPECT_EQ(sw()->xa_start_entry(&x, rmid, TMNOFLAGS), XAER_PROTO);
        EXPECT_EQ(sw()->xa_close_entry(const_cast<char *>(""), rmid, TMNOFLAGS), XA_OK) << "not opened: nothing to close";
        EXPECT_EQ(_iqixa_state(&x), VLM_XA_STATE_NOTOPEN);
        EXPECT_EQ(sess.d.sends, 0);
    }
    {
        // XA-opened, but the thread was never started. The entry point then answers XAER_RMFAIL
        // with sqlcode -459, and the state query reports the failed state in place of an XA code.
        xa_session sess(true, false);
        EXPECT_EQ(sw()->xa_commit_entry(&x, rmid, TMNOFLAGS), XAER_RMFAIL);
        EXPECT_EQ(sess.code(), -459);
        EXPECT_EQ(_iqixa_state(&x), VLM_XA_STATE_FAILED);
        EXPECT_EQ(sess.code(), -459);
        EXPECT_EQ(sess.d.sends, 0);
    }
}

TEST(XaSwitch, TwoTablesDifferInTheirOpenAlone)
{
    xa_switch_t *first = fn_xa_switch();
    xa_switch_t *second = nullptr;
    EXPECT_EQ(GetXaSwitch(0, &second), 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    for (const xa_switch_t *t : {first, second}) {
        EXPECT_STREQ(t->name, "VELMORTA-TESSEL");
        // The name is a fixed array, and its last byte must be zero so that a reader always finds
        // the end of the string.
        EXPECT_EQ(t->name[sizeof t->name - 1], '\0');
        EXPECT_EQ(t->flags, TMNOMIGRATE);
        EXPECT_EQ(t->version, 0);
    }
    // The open entries must differ while the close, start, commit, recover and complete entries
    // are shared, so a thread opened through either table is served by the same code afterwards.
    EXPECT_NE(first->xa_open_entry, second->xa_open_entry);
    EXPECT_EQ(first->xa_close_entry, second->xa_close_entry);
    EXPECT_EQ(first->xa_start_entry, second->xa_start_entry);
    EXPECT_EQ(first->xa_commit_entry, second->xa_commit_entry);
    EXPECT_EQ(first->xa_recover_entry, second->xa_recover_entry);
    EXPECT_EQ(first->xa_complete_entry, second->xa_complete_entry);
}

TEST_F(Xa, OpenAndCloseMessagesOfTheirOwn)
{
    struct row {
        const char *why;
        int (*call)(char *, int, long);
        const char *info;
        int expect;
        const char *sent;   // the text of SQ_XOPEN, or null when nothing goes
    };
    // The first function parses the string and sends just the database, so "DB=bank;USER=u" goes
    // out as "bank", and a string without a keyword is refused. The second sends a plain string as
    // it stands.
    const row rows[] = {
        {"SentXaOpenMsg sends the database", SentXaOpenMsg, "DB=bank;USER=u", XA_OK, "bank"},
        {"SentXaOpenMsg needs something parsed", SentXaOpenMsg, "bank", XAER_RMERR, nullptr},
        {"XaOpenMsgSent sends a plain string whole", XaOpenMsgSent, "bank", XA_OK, "bank"},
        {"XaOpenMsgSent with TMASYNC", nullptr, "bank", XAER_ASYNC, nullptr},
    };
    for (const row &r : rows) {
        xa_session sess(false);
        sess.play(wire().xerr(XA_OK).eot().out);
        // The entry points take a non-const char pointer, so each row gets a writable copy, with
        // one extra byte for the terminator.
        std::vector<char> text(r.info, r.info + std::strlen(r.info) + 1);
        // A null call marks the row that needs TMASYNC instead of no flags.
        const int got = r.call != nullptr ? r.call(text.data(), rmid, TMNOFLAGS) : XaOpenMsgSent(text.data(), rmid, TMASYNC);
        EXPECT_EQ(got, r.expect) << r.why;
        if (r.sent == nullptr) {
            EXPECT_EQ(sess.d.sends, 0) << r.why;
            EXPECT_EQ(sess.thread->xa_mode, 0) << r.why;
            continue;
        }
        const bytes &b = sess.d.sent_stream;
        ASSERT_GE(b.size(), 4u) << r.why;
        EXPECT_EQ(be16(b, 0), SQ_XOPEN) << r.why;
        // The text starts at offset 4, after the two-byte code and the two-byte length, and the
        // length says where it ends.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data()) + 4, static_cast<size_t>(be16(b, 2))), r.sent)
            << r.why;
        EXPECT_EQ(sess.thread->xa_mode, 1) << r.why;
        EXPECT_EQ(sess.thread->xa_rmid, rmid) << r.why;
    }
    // The close message leaves the connection to its owner.
    xa_session sess;
    sess.play(wire().xerr(XA_OK).eot().out);
    char text[] = "bye";
    EXPECT_EQ(SentXaCloseMsg(text, rmid, TMNOFLAGS), XA_OK);
    EXPECT_EQ(be16(sess.d.sent_stream, 0), SQ_XCLOSE);
    EXPECT_EQ(sess.thread->xa_mode, 0);
    // The thread has left XA, but the connection is still current: this call sends the message and
    // disconnects nothing.
    EXPECT_TRUE(sess.connected());
}

// ---- messages and replies ---------------------------------------------------------------

TEST_F(Xa, CommitReplyWithTransactionStateFirst)
{
    xa_session sess;
    sess.conn.caps = 0x4;
    // SQ_XACTSTAT carries three shorts, the event, the new level and the old level, here 2, 0 and
    // 1. It comes ahead of the SQ_XERR that holds the result, so the reader must store it and go
    // on reading.
    sess.play(wire().s(SQ_XACTSTAT).s(2).s(0).s(1).xerr(XA_OK).eot().out);
    XID x = xid_of("gtrid", "b1");
    EXPECT_EQ(sw()->xa_commit_entry(&x, rmid, TMONEPHASE), XA_OK);
    EXPECT_EQ(sess.conn.xact_event, 2);
    EXPECT_EQ(sess.conn.xact_newlevel, 0);
    EXPECT_EQ(sess.conn.xact_oldlevel, 1);
    // The reply has to be read up to and including its SQ_EOT; anything left would be taken for
    // the start of the next reply.
    EXPECT_EQ(sess.unread(), 0u);
    // The message: code, the identifier's three values and 128 bytes, id, flags; SQ_EOT.
    const bytes &b = sess.d.sent_stream;
    // 152 bytes in all. The identifier occupies offsets 2 to 141 with its data from 14, which puts
    // the resource-manager id at 142, the flags at 146 and SQ_EOT at 150.
    ASSERT_EQ(b.size(), 2u + 140u + 8u + 2u);
    EXPECT_EQ(be16(b, 0), SQ_XCOMMIT);
    EXPECT_EQ(be32(b, 2), 0x1234u);
    EXPECT_EQ(be32(b, 6), 5u);
    EXPECT_EQ(be32(b, 10), 2u);
    EXPECT_EQ(std::memcmp(b.data() + 14, "gtridb1", 7), 0);
    EXPECT_EQ(be32(b, 142), static_cast<uint32_t>(rmid));
    EXPECT_EQ(be32(b, 146), static_cast<uint32_t>(TMONEPHASE));
    EXPECT_EQ(be16(b, 150), SQ_EOT);
    EXPECT_EQ(sess.thread->xa_mode, 1);
}

TEST_F(Xa, ServerErrorsGoToTheSqlcaAndTheCodeStands)
{
    xa_session sess;
    // The two errors travel separately: SQ_XERR supplies the value the call returns, and the
    // SQ_ERR after it supplies the sqlcode.
    sess.play(wire().xerr(XAER_RMERR).err(-255).eot().out);
    XID x = xid_of("g", "b");
    EXPECT_EQ(sw()->xa_forget_entry(&x, rmid, TMNOFLAGS), XAER_RMERR);
    EXPECT_EQ(sess.code(), -255);
    // An error that the server reports in a well-formed reply leaves the connection in place, so
    // the same session can carry the next call.
    EXPECT_TRUE(sess.connected());
    // A code the standard does not name is passed through.
    sess.play(wire().xerr(XA_RBOTHER + 3).eot().out);
    EXPECT_EQ(sw()->xa_rollback_entry(&x, rmid, TMNOFLAGS), XA_RBOTHER + 3);
}

TEST_F(Xa, OpenAndCloseTextsArePadded)
{
    xa_session sess;
    // Neither send ends the message by itself. The open and the close lie back to back in the
    // stream, with a single SQ_EOT after both.
    ASSERT_EQ(sqli_xa_send_open("abc", 7, 0x1000, sess.thread), 0);
    ASSERT_EQ(sqli_xa_send_close("", 7, 0, sess.thread), 0);
    sess.play(wire().xerr(XA_OK).eot().out);
    // Starts at a value other than XA_OK, so the check below shows that the reply stored the code.
    int32_t code = -1;
    ASSERT_EQ(sqli_xa_reply(&code, sess.thread), SQ_EOT);
    EXPECT_EQ(code, XA_OK);
    const bytes &b = sess.d.sent_stream;
    // 30 bytes: the open takes 2 + 2 + 4 + 8, the close 2 + 2 + 8, and SQ_EOT 2. The three letters
    // of "abc" go out as four bytes, while the length field still says 3.
    ASSERT_EQ(b.size(), 2u + 2u + 4u + 8u + 2u + 2u + 8u + 2u);
    EXPECT_EQ(be16(b, 0), SQ_XOPEN);
    EXPECT_EQ(be16(b, 2), 3);
    EXPECT_EQ(std::memcmp(b.data() + 4, "abc\0", 4), 0);
    EXPECT_EQ(be32(b, 8), 7u);
    EXPECT_EQ(be32(b, 12), 0x1000u);
    EXPECT_EQ(be16(b, 16), SQ_XCLOSE);
    EXPECT_EQ(be16(b, 18), 0) << "an empty text: its length alone";
    EXPECT_EQ(be32(b, 20), 7u);
    EXPECT_EQ(be16(b, 28), SQ_EOT);
}

TEST_F(Xa, RecoverOfNoneAndOfMoreThanAsked)
{
    // Lengths of the second part and the third format differ, so an identifier stored in the wrong
    // place or read out of step does not compare equal.
    const XID found[3] = {xid_of("g1", "b"), xid_of("g2", "bb"), xid_of("g3", "bbb", 7)};
    {
        xa_session sess;
        // In a recover reply the SQ_XERR value is the number of identifiers that follow, here
        // none.
        sess.play(wire().xerr(0).eot().out);
        XID ids[2];
        // The pattern shows whether the call wrote to the caller's array.
        std::memset(ids, 0x5a, sizeof ids);
        EXPECT_EQ(sw()->xa_recover_entry(ids, 2, rmid, TMSTARTRSCAN), 0);
        EXPECT_EQ(reinterpret_cast<unsigned char *>(ids)[0], 0x5a) << "nothing stored";
        EXPECT_EQ(sess.unread(), 0u);
        const bytes &b = sess.d.sent_stream;
        // The code, then the count, the resource-manager id and the flags at four bytes each, then
        // SQ_EOT: 2 + 12 + 2.
        ASSERT_EQ(b.size(), 16u);
        EXPECT_EQ(be16(b, 0), SQ_XRECOVER);
        EXPECT_EQ(be32(b, 2), 2u);
        EXPECT_EQ(be32(b, 6), static_cast<uint32_t>(rmid));
        EXPECT_EQ(be32(b, 10), static_cast<uint32_t>(TMSTARTRSCAN));
    }
    {
        xa_session sess;
        sess.play(wire().xerr(3).xid(found[0]).xid(found[1]).xid(found[2]).eot().out);
        // One element more than the call is told about, to catch a write past the two it may fill.
        XID ids[3];
        std::memset(ids, 0x5a, sizeof ids);
        // The server offers three and the caller has room for two, so the result is the number
        // stored, not the number offered.
        EXPECT_EQ(sw()->xa_recover_entry(ids, 2, rmid, TMNOFLAGS), 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(ids[i].formatID, found[i].formatID);
            EXPECT_EQ(ids[i].gtrid_length, found[i].gtrid_length);
            EXPECT_EQ(ids[i].bqual_length, found[i].bqual_length);
            EXPECT_EQ(std::memcmp(ids[i].data, found[i].data, XIDDATASIZE), 0);
        }
        EXPECT_EQ(reinterpret_cast<unsigned char *>(&ids[2])[0], 0x5a) << "nothing past the room asked for";
        EXPECT_EQ(sess.unread(), 0u) << "the third identifier is read past, in step";
        EXPECT_TRUE(sess.connected());
        EXPECT_EQ(sess.thread->xa_mode, 1);
    }
}

TEST_F(Xa, BranchState)
{
    xa_session sess;
    // The branch's state arrives as the SQ_XERR value and is returned as it is.
    sess.play(wire().xerr(3).eot().out);
    XID x = xid_of("g", "b");
    EXPECT_EQ(_iqixa_state(&x), 3);
    EXPECT_EQ(be16(sess.d.sent_stream, 0), SQ_XASTATE);
    // 144 bytes: unlike a commit, this message carries no resource-manager id and no flags after
    // the identifier.
    EXPECT_EQ(sess.d.sent_stream.size(), 2u + 140u + 2u);
    // SQ_DONE is no answer to a state query. Such a reply yields the failed state and costs the
    // connection, since the stream can no longer be relied on to be in step.
    sess.play(wire().done().eot().out);
    EXPECT_EQ(_iqixa_state(&x), VLM_XA_STATE_FAILED);
    EXPECT_FALSE(sess.connected());
}

TEST_F(Xa, GarbledOrLostRepliesFailTheResourceManager)
{
    XID x = xid_of("g", "b");
    struct row {
        const char *why;
        // Scripts the bad reply on a session that already exists, so it runs before the call in
        // each row.
        std::function<void(xa_session &)> fault;
        std::function<int()> call;
    };
    // The faults are a wrong message, a value cut off, no reply at all, and a good result code
    // with SQ_DONE where SQ_EOT belongs. In that rollback row even a code of 0 must not be
    // reported as success.
    const std::vector<row> rows = {
        {"a prepare answered with SQ_DONE", [](xa_session &s) { s.play(wire().done().eot().out); },
         [&] { return sw()->xa_prepare_entry(&x, rmid, TMNOFLAGS); }},
        {"a prepare reply cut inside SQ_XERR", [](xa_session &s) { s.play(wire().s(SQ_XERR).out); },
         [&] { return sw()->xa_prepare_entry(&x, rmid, TMNOFLAGS); }},
        {"a commit whose server is gone",
         [](xa_session &s) { s.play({}); },
         [&] { return sw()->xa_commit_entry(&x, rmid, TMNOFLAGS); }},
        {"a rollback reply without its end", [](xa_session &s) { s.play(wire().xerr(0).s(SQ_DONE).out); },
         [&] { return sw()->xa_rollback_entry(&x, rmid, TMNOFLAGS); }},
        {"a recover answered with SQ_DONE", [](xa_session &s) { s.play(wire().done().eot().out); },
         [&] {
             XID ids[1];
             return sw()->xa_recover_entry(ids, 1, rmid, TMNOFLAGS);
         }},
    };
    for (const row &r : rows) {
        xa_session sess;
        r.fault(sess);
        EXPECT_EQ(r.call(), XAER_RMFAIL) << r.why;
        EXPECT_LT(sess.code(), 0) << r.why;
        // Leaving XA and losing the connection go together here: after XAER_RMFAIL the thread
        // would have to be opened again before further branch work.
        EXPECT_EQ(sess.thread->xa_mode, 0) << r.why << ": the thread has left XA";
        EXPECT_FALSE(sess.connected()) << r.why << ": the connection has gone";
    }
}

TEST_F(Xa, ADroppedConnectionTakesTheCursorsSetAsideWithIt)
{
    const XID xa = xid_of("ga", "1");
    xa_session sess;
    sess.conn.caps = 0x1;
    // The branch is set before the lookup, because a new entry takes the branch that is current
    // when it is made.
    sess.thread->xa_xid = wire_xid(xa);
    ASSERT_NE(sqli_curs_byname("c1", SQLI_ENTRY_CURSOR, sess.thread), nullptr);
    sess.play(wire().xerr(XA_OK).eot().out);
    // The entry points take a non-const XID pointer, so the constant identifier is copied.
    XID arg = xa;
    ASSERT_EQ(sw()->xa_end_entry(&arg, rmid, TMSUSPEND), XA_OK);
    // Suspending has moved the cursor off the connection's list and onto the thread's branch list,
    // which is what the failure below must clean up.
    ASSERT_NE(sess.thread->xa_branches, nullptr);
    // The prepare gets SQ_DONE in place of SQ_XERR, one of the garbled replies that drop the
    // connection.
    sess.play(wire().done().eot().out);
    EXPECT_EQ(sw()->xa_prepare_entry(&arg, rmid, TMNOFLAGS), XAER_RMFAIL);
    EXPECT_FALSE(sess.connected());
    EXPECT_EQ(sess.thread->xa_branches, nullptr) << "freed with the connection, not left behind";
    EXPECT_EQ(sess.conn.saved_branches, nullptr);
    EXPECT_EQ(sess.conn.stmts, nullptr);
}

// ---- branches ---------------------------------------------------------------------------

// A prepared statement of the table under the name, with its text and id.
_vlm_cursor *prepared(xa_session &sess, const char *name, const char *text, int32_t id)
{
    // Finds the entry of the thread's current branch or makes one, so a test sets xa_xid before
    // calling this.
    _vlm_cursor *b = sqli_curs_byname(name, SQLI_ENTRY_STMT, sess.thread);
    if (b == nullptr)
        return nullptr;
    // The list of text pieces ends with a null pointer.
    const char *pieces[] = {text, nullptr};
    EXPECT_EQ(sqli_cmd_save(pieces, b), 0);
    // Sets the state a completed prepare would leave, with the id filled in by hand, so nothing is
    // sent to the scripted server.
    b->_SQCflags |= SQC_DYNAMIC | SQC_PREPARED;
    b->_SQCsqlid = id;
    b->_SQCstmttype = 2;   // a SELECT
    return b;
}

TEST_F(Xa, StatementOfBranchALookedUpInBranchB)
{
    const sqli_xid a = wire_xid(xid_of("ga", "1"));
    const sqli_xid b = wire_xid(xid_of("gb", "1"));
    xa_session sess;
    // With this capability alone, statements belong to the branch they were made in;
    // StatementsAreSharedWhereTheServerSaysSo covers the values that share them.
    sess.conn.caps = 0x1;
    sess.thread->xa_xid = a;
    _vlm_cursor *in_a = prepared(sess, "s1", "select 1", 5);
    ASSERT_NE(in_a, nullptr);
    sess.thread->xa_xid = b;
    // The name exists in A but not in B, so the lookup makes an entry for B and copies the text.
    // A's server-side id is not copied: the new entry has -1 and SQC_BRANCH until it is prepared.
    _vlm_cursor *in_b = sqli_curs_byname("s1", SQLI_ENTRY_STMT, sess.thread);
    ASSERT_NE(in_b, nullptr);
    EXPECT_NE(in_b, in_a) << "a new entry";
    ASSERT_NE(in_b->_SQCcommand, nullptr);
    EXPECT_STREQ(in_b->_SQCcommand[0], "select 1") << "with A's text";
    EXPECT_NE(in_b->_SQCflags & SQC_BRANCH, 0u);
    EXPECT_EQ(in_b->_SQCsqlid, -1) << "to be prepared in B";
    const sqli_stmt_entry *e = sqli_curs_entry_of(in_b, sess.thread);
    ASSERT_NE(e, nullptr);
    ASSERT_NE(e->xid, nullptr);
    EXPECT_EQ(sqli_xid_equal(e->xid, &b), 1) << "carrying B's identifier";
    // A second lookup in B finds the entry just made and does not copy again.
    EXPECT_EQ(sqli_curs_byname("s1", SQLI_ENTRY_STMT, sess.thread), in_b);
    sess.thread->xa_xid = a;
    EXPECT_EQ(sqli_curs_byname("s1", SQLI_ENTRY_STMT, sess.thread), in_a) << "A keeps its own";

    // Freed in B: the lookup there passes over it and makes another.
    sess.thread->xa_xid = b;
    // Puts the entry in the state of a statement that B has already prepared, without any exchange
    // with the server.
    in_b->_SQCflags = (in_b->_SQCflags & ~SQC_BRANCH) | SQC_BRANCH_PREPARED;
    sqli_stmt_mark_freed("s1", sess.thread);
    EXPECT_NE(in_b->_SQCflags & SQC_BRANCH_FREED, 0u);
    EXPECT_NE(in_a->_SQCflags & SQC_BRANCH_FREED, 0u) << "every entry of the name bound to a branch";
    _vlm_cursor *again = sqli_curs_byname("s1", SQLI_ENTRY_STMT, sess.thread);
    EXPECT_NE(again, in_b);
    EXPECT_NE(again, in_a);
    // The entries are A's, B's freed one and the replacement. Marking an entry freed hides it from
    // lookups but does not take it off the list.
    EXPECT_EQ(sess.entries(), 3);
}

TEST_F(Xa, FreeInABranchMarksTheStatementFreed)
{
    xa_session sess;
    sess.conn.caps = 0x1;
    // Made while the thread has no current branch, so this entry is bound to none.
    _vlm_cursor *plain = prepared(sess, "s0", "select 0", 4);
    sess.thread->xa_xid = wire_xid(xid_of("ga", "1"));
    _vlm_cursor *in_a = prepared(sess, "s1", "select 1", 5);
    ASSERT_EQ(sess.entries(), 2);
    // One SQ_EOT answers each of the two releases.
    sess.play(wire().eot().eot().out);
    EXPECT_EQ(sqli_curs_free(1, in_a), 0) << sess.code();
    EXPECT_EQ(sess.entries(), 2) << "the branch's statement stays";
    EXPECT_NE(in_a->_SQCflags & SQC_BRANCH_FREED, 0u);
    // This lookup passes over the freed entry and adds a new one, so the list now holds three.
    EXPECT_NE(sqli_curs_byname("s1", SQLI_ENTRY_STMT, sess.thread), in_a) << "lookups pass it over";
    EXPECT_EQ(sqli_curs_free(1, plain), 0) << sess.code();
    // Freeing the plain statement really removes its entry, which takes the count from three back
    // to two.
    EXPECT_EQ(sess.entries(), 2) << "a statement of no branch goes";
    EXPECT_EQ(codes_of(sess.d.sent_stream), (std::vector<int>{SQ_ID, SQ_RELEASE, SQ_EOT, SQ_ID, SQ_RELEASE, SQ_EOT}));
}

TEST_F(Xa, StatementsAreSharedWhereTheServerSaysSo)
{
    // No capability at all, or the branch capability together with either of two further bits. In
    // each case the lookup from the second branch must return the first branch's cursor.
    for (uint32_t caps : {0x0u, 0x1u | 0x8000u, 0x1u | 0x10000u}) {
        xa_session sess;
        sess.conn.caps = caps;
        sess.thread->xa_xid = wire_xid(xid_of("ga", "1"));
        _vlm_cursor *in_a = prepared(sess, "s1", "select 1", 5);
        sess.thread->xa_xid = wire_xid(xid_of("gb", "1"));
        EXPECT_EQ(sqli_curs_byname("s1", SQLI_ENTRY_STMT, sess.thread), in_a) << std::hex << caps;
    }
}

TEST_F(Xa, SuspendSetsCursorsAsideAndResumeBringsThemBack)
{
    const XID xa = xid_of("ga", "1");
    xa_session sess;
    sess.conn.caps = 0x1;
    sess.thread->xa_xid = wire_xid(xa);
    // One entry of each kind, because suspending treats them differently: cursors are moved,
    // statements are not.
    _vlm_cursor *stmt = prepared(sess, "s1", "select 1", 5);
    _vlm_cursor *cur = sqli_curs_byname("c1", SQLI_ENTRY_CURSOR, sess.thread);
    ASSERT_NE(cur, nullptr);
    ASSERT_EQ(sess.entries(), 2);

    // Suspended: the cursor goes aside, the statement stays.
    sess.play(wire().xerr(XA_OK).eot().out);
    XID arg = xa;
    ASSERT_EQ(sw()->xa_end_entry(&arg, rmid, TMSUSPEND), XA_OK);
    EXPECT_EQ(sess.thread->xa_xid.format, -1);
    EXPECT_EQ(sess.entries(), 1);
    // The one entry left at the head of the list is the statement's.
    EXPECT_EQ(sess.head(), sqli_curs_entry_of(stmt, sess.thread));

    // Resumed: the cursor set aside comes back.
    sess.play(wire().xerr(XA_OK).eot().out);
    ASSERT_EQ(sw()->xa_start_entry(&arg, rmid, TMRESUME), XA_OK);
    EXPECT_EQ(sess.entries(), 2);
    // Looked up by the cursor pointer taken before the suspend, so this also shows that the same
    // cursor returns and not a new one of that name.
    EXPECT_NE(sqli_curs_entry_of(cur, sess.thread), nullptr) << "the cursor is back";
    // This is where resuming differs from joining, which marks the branch's statements to be
    // prepared again.
    EXPECT_EQ(stmt->_SQCflags & SQC_REPREPARE, 0u) << "a resumed branch keeps its statements";
}

TEST_F(Xa, JoinMarksTheBranchsStatementsToBePreparedAgain)
{
    const XID xa = xid_of("ga", "1");
    xa_session sess;
    sess.conn.caps = 0x1;
    sess.thread->xa_xid = wire_xid(xa);
    _vlm_cursor *stmt = prepared(sess, "s1", "select 1", 5);
    sess.thread->xa_xid = wire_xid(xid_of("gb", "2"));
    _vlm_cursor *other = prepared(sess, "s2", "select 2", 6);
    // The thread stands outside any branch when it joins, with both statements still on the list
    // under their own identifiers.
    sess.thread->xa_xid.format = -1;
    sess.play(wire().xerr(XA_OK).eot().out);
    XID arg = xa;
    ASSERT_EQ(sw()->xa_start_entry(&arg, rmid, TMJOIN), XA_OK);
    const sqli_xid a = wire_xid(xa);
    // A successful start makes the given identifier the thread's current branch.
    EXPECT_EQ(sqli_xid_equal(&sess.thread->xa_xid, &a), 1);
    EXPECT_NE(stmt->_SQCflags & SQC_REPREPARE, 0u);
    EXPECT_NE(stmt->_SQCflags & SQC_DEFERRED_PREP, 0u);
    EXPECT_EQ(stmt->_SQCflags & SQC_DYNAMIC, 0u);
    // The old id is given up, so the statement cannot be run under it; the flags checked above
    // defer a new prepare instead.
    EXPECT_EQ(stmt->_SQCsqlid, -1);
    EXPECT_EQ(other->_SQCflags & SQC_REPREPARE, 0u) << "another branch's statement is left alone";
    EXPECT_EQ(other->_SQCsqlid, 6);
}

TEST_F(Xa, SuccessfulEndFreesTheBranchsCursorsAndStatements)
{
    const XID xa = xid_of("ga", "1");
    xa_session sess;
    sess.conn.caps = 0x1;
    sess.thread->xa_xid = wire_xid(xa);
    _vlm_cursor *stmt = prepared(sess, "s1", "select 1", 5);
    // Marks the statement as prepared within the branch, so ending the branch has something to
    // release at the server.
    stmt->_SQCflags |= SQC_BRANCH_PREPARED;
    ASSERT_NE(sqli_curs_byname("c1", SQLI_ENTRY_CURSOR, sess.thread), nullptr);
    // The statement's release, then SQ_XEND.
    sess.play(wire().eot().xerr(XA_OK).eot().out);
    XID arg = xa;
    EXPECT_EQ(sw()->xa_end_entry(&arg, rmid, TMSUCCESS), XA_OK);
    EXPECT_EQ(sess.entries(), 0);
    EXPECT_EQ(sess.thread->xa_xid.format, -1);
    const std::vector<int> codes = codes_of(sess.d.sent_stream);
    // codes_of has no case for SQ_XEND and reads the identifier behind it as further codes, so the
    // test looks for the two codes instead of comparing the whole list.
    EXPECT_NE(std::find(codes.begin(), codes.end(), SQ_RELEASE), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), SQ_XEND), codes.end());
}

TEST_F(Xa, ThreadEndRollsTheBranchBack)
{
    xa_session sess;
    sess.thread->xa_xid = wire_xid(xid_of("ga", "1"));
    sess.play(wire().xerr(XA_OK).eot().out);
    // Ending the thread inside a branch sends the rollback by itself, with the thread's own
    // resource-manager id and no flags. The message has the same layout as a commit.
    EXPECT_EQ(sqli_xa_thread_exit(sess.thread), XA_OK);
    const bytes &b = sess.d.sent_stream;
    ASSERT_GE(b.size(), 152u);
    EXPECT_EQ(be16(b, 0), SQ_XROLLBACK);
    EXPECT_EQ(be32(b, 142), static_cast<uint32_t>(rmid));
    EXPECT_EQ(be32(b, 146), 0u);
    // A thread never started sends nothing.
    set_forkflag_tcb(0, sess.thread->back);
    // Drops the rollback sent above, so that the emptiness check sees just what the second call
    // sends.
    sess.d.sent_stream.clear();
    EXPECT_EQ(sqli_xa_thread_exit(sess.thread), XAER_RMFAIL);
    EXPECT_EQ(sess.code(), -459);
    EXPECT_TRUE(sess.d.sent_stream.empty());
}

TEST(XaIds, Equality)
{
    const sqli_xid a = wire_xid(xid_of("g", "b"));
    sqli_xid same = a;
    // Bytes past the lengths do not count.
    same.data[100] = 'x';
    sqli_xid other = a;
    other.data[0] = 'h';
    sqli_xid none{};
    none.format = -1;
    EXPECT_EQ(sqli_xid_equal(&a, &same), 1);
    EXPECT_EQ(sqli_xid_equal(&a, &other), 0);
    // The two comparisons treat null differently: sqli_xid_equal says a null identifier matches
    // nothing, not even itself, while sqli_xid_same counts it and a null pointer as the same, both
    // meaning no branch.
    EXPECT_EQ(sqli_xid_equal(&none, &none), 0) << "two null identifiers are not equal";
    EXPECT_TRUE(sqli_xid_same(&none, nullptr));
    EXPECT_FALSE(sqli_xid_same(&a, nullptr));
    sqli_xid wide = a;
    // Far more than the 128 bytes of data. The comparison has to limit the length before it reads,
    // or it would run past the structure.
    wide.gtrid_length = 1000;
    EXPECT_EQ(sqli_xid_equal(&wide, &wide), 1) << "lengths from outside stay within the data";
}

} // namespace
