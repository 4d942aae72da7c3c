// The server's request to continue elsewhere (SQ_REASSOC) over the scripted association: the
// record it leaves in the thread's block, the refusal under explicit connections, and the
// small helpers of the move.  The move itself runs against the stand-in server.
#include "sqlrt/tests/sqli_wire.h"

#include "core/tests/rt_fixture.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_reassoc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sqli_script::explicit_mode;
using sqli_script::session;
using sqli_script::wire;

wire reassoc(const std::string &server, const std::string &db, int kind = 2, int64_t flags = 3,
             const std::string &second = "", const std::string &argument = "")
{
    wire w;
    w.str(server).str(db).s(kind).l(flags).str(second).str(argument);
    return w;
}

std::string text(const char *t) { return t != nullptr ? t : "(null)"; }

class Reassoc : public rt_test::Runtime {
protected:
    static int32_t sqlcode() { return *fnsqlcode(); }
    static const char *sqlerrm() { return fnsqlca()->sqlerrm; }
};

TEST_F(Reassoc, TheRecordTakesEveryField)
{
    session sess;
    wire w = reassoc("srvB", "stores", 7, 0x12345678, "two", "arg");
    w.add(reassoc("", "", 2, 1).out);
    sess.play(w.out);
    sqlitcb *s = sess.thread;
    _sqg_reassoc(s);
    EXPECT_EQ(text(s->reassoc.server), "srvB");
    EXPECT_EQ(text(s->reassoc.primary), "stores");
    EXPECT_EQ(s->reassoc.kind, 7);
    EXPECT_EQ(s->reassoc.flags, 0x12345678u);
    EXPECT_EQ(text(s->reassoc.second), "two");
    EXPECT_EQ(text(s->reassoc.argument), "arg");
    EXPECT_EQ(s->reassoc.member, nullptr);
    EXPECT_EQ(s->reassoc.group, nullptr);
    EXPECT_EQ(s->reassoc_pending, 1);
    // Empty texts free what the last request left.
    _sqg_reassoc(s);
    EXPECT_EQ(s->reassoc.server, nullptr);
    EXPECT_EQ(s->reassoc.primary, nullptr);
    EXPECT_EQ(s->reassoc.second, nullptr);
    EXPECT_EQ(s->reassoc.argument, nullptr);
    EXPECT_EQ(sess.io.io_rcount, 0) << "both messages read whole";
    sqli_reassoc_forget(s);
}

// Two requests before the statement acts on them: the second one counts, and it is acted
// on once.  Under explicit connections nothing moves: -1808 names the server asked for.
TEST_F(Reassoc, ExplicitConnectionsRefuseTheMove)
{
    session sess;
    explicit_mode mode;
    wire w = reassoc("srvB", "first");
    w.add(reassoc("srvC", "second").out);
    sess.play(w.out);
    sqlitcb *s = sess.thread;
    _sqg_reassoc(s);
    _sqg_reassoc(s);
    EXPECT_EQ(sqli_reassoc(s), -1);
    EXPECT_EQ(sqlcode(), -1808);
    EXPECT_STREQ(sqlerrm(), "@srvC");
    EXPECT_EQ(s->cur_conn, &sess.conn) << "the current connection stays";
    EXPECT_EQ(s->reassoc_pending, 0);
    _sqclrca(s);
    EXPECT_EQ(sqli_reassoc(s), 0) << "nothing is pending any more";
    EXPECT_EQ(sqlcode(), 0);
    EXPECT_TRUE(sess.d.sent_stream.empty());
    sqli_reassoc_forget(s);
}

// Each allocation of the reading failed in turn: the request is dropped with -406, and the
// reply is read to the message's end all the same.
TEST_F(Reassoc, MemoryRunningOutKeepsTheReplyInStep)
{
    const int failures = kit_test::sweep(rt_test::allocation_fault(), [&](kit_test::fault_shot &shot) {
        session sess;
        wire w = reassoc("srvB", "stores", 2, 3, "two", "arg");
        w.s(0x1234);
        sess.play(w.out);
        sqlitcb *s = sess.thread;
        _sqclrca(s);
        shot.arm();
        _sqg_reassoc(s);
        shot.disarm();
        EXPECT_EQ(sess.io.io_rcount, 2);
        const bool pending = s->reassoc_pending != 0;
        sqli_reassoc_forget(s);
        EXPECT_EQ(pending, !shot.fired());
        if (!pending) {
            EXPECT_EQ(sqlcode(), -406);
        }
    }, 20);
    EXPECT_EQ(failures, 4) << "one allocation for each text";
}

TEST_F(Reassoc, NothingPendingOrNoConnection)
{
    session sess;
    sqlitcb *s = sess.thread;
    EXPECT_EQ(sqli_reassoc(s), 0);
    s->reassoc_pending = 1;
    s->cur_conn = nullptr;
    EXPECT_EQ(sqli_reassoc(s), -1);
    EXPECT_EQ(s->reassoc_pending, 1) << "kept for a statement that has a connection";
    s->reassoc_pending = 0;
}

TEST_F(Reassoc, DatabaseTextJoin)
{
    struct join_case {
        const char *server;
        const char *database;
        const char *text;
    };
    for (const join_case &c : {join_case{"srvB", "stores", "stores@srvB"}, join_case{nullptr, "stores", "stores"},
                               join_case{"srvB", "", "@srvB"}, join_case{nullptr, "", ""}}) {
        char *t = sqli_dbtext_join(c.server, c.database);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t, c.text);
        crtv_free(t);
    }
}

TEST_F(Reassoc, ImplicitAndDefaultConnection)
{
    session sess;
    sqlitcb *s = sess.thread;
    sqli_connection other{};
    struct kind_case {
        sqli_connection *slot;
        int32_t kind;
        int32_t implicit;
        int32_t is_default;
    };
    const kind_case cases[] = {
        {&sess.conn, 1, 1, 1},
        {&sess.conn, 2, 0, 1},
        {&other, 1, 0, 0},
        {nullptr, 0, 0, 0},
    };
    sqli_connection *was = sqli_default_conn;
    const int32_t was_kind = sqli_default_kind;
    for (const kind_case &c : cases) {
        sqli_default_conn = c.slot;
        sqli_default_kind = c.kind;
        EXPECT_EQ(sqli_conn_is_implicit(s), c.implicit);
        EXPECT_EQ(sqli_conn_is_default(s), c.is_default);
    }
    sqli_default_conn = was;
    sqli_default_kind = was_kind;
}

} // namespace
