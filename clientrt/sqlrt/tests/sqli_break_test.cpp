// Registering the break callback of the current connection and asking for an interrupt: the
// argument rules, what a registration leaves in the connection, the callback's two shapes
// through a real wait at the time limit, and the calls without a connection.
#include "sqlrt/tests/sqli_script.h"

#include "core/tests/rt_fixture.h"
#include "sqliapi.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sqli_script::bytes;
using sqli_script::heard;
using sqli_script::heard_user;
using sqli_script::note;
using sqli_script::note_with;
using sqli_script::session;
using sqli_script::time_limit;

class Break : public rt_test::Runtime {
protected:
    void SetUp() override
    {
        rt_test::Runtime::SetUp();
        sqli_script::forget_heard();
    }
    static int32_t sqlcode() { return *fnsqlcode(); }
};

TEST_F(Break, RegistrationRules)
{
    session sess;
    struct reg_case {
        const char *what;
        int32_t interval;
        bool with_fn;
        int32_t result;
        int32_t timeout_after;   // the connection's interval afterwards
    };
    const reg_case cases[] = {
        {"install", 1000, true, 0, 1000},
        {"interval 0 is a callback at every elapsed wait", 0, true, 0, 0},
        {"a callback with interval -1", -1, true, -438, 0},
        {"interval below -1", -2, true, -435, 0},
        {"no function", 500, false, -436, 0},
        {"remove", -1, false, 0, -1},
        {"remove when none is installed", -1, false, 0, -1},
    };
    for (const reg_case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sqlbreakcallback(c.interval, c.with_fn ? note : nullptr), c.result);
        EXPECT_EQ(sqlcode(), c.result);
        EXPECT_EQ(sess.conn.brk_timeout, c.timeout_after);
        if (c.result == 0 && c.interval == -1) {
            EXPECT_EQ(sess.conn.brk_callback.plain, nullptr);
            EXPECT_EQ(sess.conn.brk_withparams, 0);
            EXPECT_EQ(sess.conn.brk_userdata, 0);
        }
    }
}

TEST_F(Break, TheShapeFollowsTheLastRegistration)
{
    session sess;
    ASSERT_EQ(sqlbreakcallback_withparams(1000, note_with, 7), 0);
    EXPECT_EQ(sess.conn.brk_withparams, 1);
    EXPECT_EQ(sess.conn.brk_userdata, 7);
    // A wait that reaches its limit once, then data: told 1, 2, 0 with the user word.
    sess.thread->req_active = 1;
    sess.d.recv_cues.push_back(time_limit());
    sess.play(bytes{0x00, 0x0c});
    EXPECT_EQ(sqli_getshort(&sess.io), 12);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(heard_user, (std::vector<int32_t>{7, 7, 7}));
    EXPECT_EQ(sess.d.recv_limits, (std::vector<int32_t>{1000, 1000}));

    // The plain form drops the user word.
    heard.clear();
    heard_user.clear();
    ASSERT_EQ(sqlbreakcallback(1000, note), 0);
    EXPECT_EQ(sess.conn.brk_withparams, 0);
    EXPECT_EQ(sess.conn.brk_userdata, 0);
    sess.play(bytes{0x00, 0x0c});
    EXPECT_EQ(sqli_getshort(&sess.io), 12);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 0}));
    EXPECT_TRUE(heard_user.empty());
}

TEST_F(Break, WithoutACurrentConnection)
{
    EXPECT_EQ(sqlbreakcallback(1000, note), -437);
    EXPECT_EQ(sqlbreakcallback_withparams(1000, note_with, 1), -437);
    EXPECT_EQ(sqlbreak(), 1) << "nothing to interrupt, nothing sent";
    EXPECT_EQ(sqlcode(), 0);
}

TEST_F(Break, InterruptGoesToTheAssociation)
{
    session sess;
    // The scripted association has no interrupt of its own: the request reaches the
    // association layer, whose answer becomes the sqlcode.
    const int32_t rc = sqlbreak();
    EXPECT_EQ(rc, sqlcode());
    EXPECT_EQ(sess.d.sends, 0) << "an interrupt is no SQLI message";
}

} // namespace
