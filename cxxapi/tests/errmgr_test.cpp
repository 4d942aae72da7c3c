// The error model: texts and SQLSTATE from routine-interface events, dispatched texts,
// callbacks in reverse registration order, their removal, and the message-file fallback.
#include "cxx_fixture.h"

#include <string>
#include <vector>

namespace {

// A routine-interface error descriptor stand-in: the events below carry its address.
struct fake_desc {
    // The tests use 1 for a warning and 2 for an error; callbacks receive this number and Level()
    // gives back that of the last event.
    int32_t level;
    // Text of the form class letter and SQLSTATE, number, message, split by colons:
    // "XIX000:-100:duplicate" yields the SQLSTATE IX000. The pointer is borrowed, so the
    // characters must outlive the raise.
    const char *message;
};

// The descriptor type is only a label here: each event passes the address of a fake_desc, so
// casting back restores the real type.
int32_t fake_level(tq_error_desc *d)
{
    return reinterpret_cast<fake_desc *>(d)->level;
}
void fake_errmsg(tq_error_desc *d, char *buf, long len)
{
    // snprintf writes at most len - 1 characters and a terminator, so even the 612-character
    // message below cannot run past the buffer it is given.
    std::snprintf(buf, static_cast<size_t>(len), "%s", reinterpret_cast<fake_desc *>(d)->message);
}
// What fake_user_data reports for whichever connection it is asked about; null stands for a
// connection without user data.
void *g_conn_data = nullptr;
int32_t fake_user_data(tq_connection *, void **data)
{
    *data = g_conn_data;
    return 0;
}

// Log of the callbacks in the order they ran, one entry per call made of letter and level, such as
// "A2".
std::vector<std::string> g_calls;

// Answers "not handled", so the event goes on to older callbacks and the error stays on the
// manager.
ITCallbackResult note_a(const ITErrorManager &, void *, long level)
{
    g_calls.push_back("A" + std::to_string(level));
    return ITCallbackNotHandled;
}
// Answers "handled", which ends the walk through the callbacks and makes the manager drop the
// error.
ITCallbackResult handle_b(const ITErrorManager &, void *, long level)
{
    g_calls.push_back("B" + std::to_string(level));
    return ITCallbackHandled;
}

// Swaps the global entry table for the fakes above around each test, so events can be raised
// without a server.
class ErrorManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        // it_tq is shared by the whole process; without this copy TearDown could not give later
        // tests the real entries back.
        saved_ = it_tq;
        it_tq = {&fake_level, &fake_errmsg, &fake_user_data};
        g_calls.clear();
        g_conn_data = nullptr;
    }
    void TearDown() override { it_tq = saved_; }

    // Raises a routine-interface event on the manager through the bridge.
    static int raise(cxx_test::test_manager &m, int event, fake_desc d)
    {
        // d is a by-value parameter, so its address stays valid for the whole call. The null
        // connection leaves the registration's pointer, m.impl(), to choose the manager. The
        // result is 1 when a callback handled the event and 0 otherwise.
        return ITErrorManagerImpl::ErrorManagerLIBTQCallBack(event, nullptr, &d, m.impl());
    }

    it_tq_entries saved_{};
};

// Raises the events of a row on one manager and then compares the accumulated state, so a row with
// two events shows what the second adds to the first. In the ISAM row the X00000 event sets only
// the ISAM flag; SQLSTATE and error text stay those of the first event.
TEST_F(ErrorManager, EventsFillTheirTexts)
{
    const struct {
        const char *what;
        // Raised in this order; the last one's level is also the expected Level().
        std::vector<fake_desc> events;
        int error, warn, isam;
        const char *sqlstate;
        const char *error_text;
    } cases[] = {
        {"a warning", {{1, "W01004:0:data truncated"}}, 0, 1, 0, "01004", ""},
        {"an error", {{2, "XIX000:-100:duplicate"}}, 1, 0, 0, "IX000", "XIX000:-100:duplicate"},
        {"an error, then its ISAM error",
         {{2, "XIX000:-100:duplicate"}, {2, "X00000:-239:ISAM error: duplicate value"}},
         1, 0, 1, "IX000", "XIX000:-100:duplicate"},
        {"class S is a warning", {{1, "S01000:0:note"}}, 0, 1, 0, "01000", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new manager per row, so no flag or text is left over from the row before.
        cxx_test::test_manager m;
        for (const fake_desc &d : c.events)
            EXPECT_EQ(raise(m, TQ_EVENT_SERVER_ERROR, d), 0);
        EXPECT_EQ(m.Error(), c.error);
        EXPECT_EQ(m.Warn(), c.warn);
        EXPECT_EQ(m.IsamError(), c.isam);
        EXPECT_STREQ(m.SqlState().Data(), c.sqlstate);
        EXPECT_STREQ(m.ErrorText().Data(), c.error_text);
        EXPECT_EQ(m.impl()->Level(), c.events.back().level);
    }
}

TEST_F(ErrorManager, AMessageIsCutAt398Characters)
{
    cxx_test::test_manager m;
    // 12 characters of prefix plus 600 make 612, well beyond the limit.
    const std::string long_text = "X42000:-201:" + std::string(600, 'y');
    raise(m, TQ_EVENT_LIBRARY_ERROR, {2, long_text.c_str()});
    EXPECT_EQ(m.ErrorText().Size(), 398);
}

// The text does not go through the colon-separated form of an event, so the error flag is set
// while SQLSTATE stays empty.
TEST_F(ErrorManager, ADispatchedTextIsAnErrorWithoutSqlState)
{
    cxx_test::test_manager m;
    EXPECT_EQ(m.DispatchErrorText("abc"), 0);
    EXPECT_EQ(m.Error(), 1);
    EXPECT_STREQ(m.ErrorText().Data(), "abc");
    EXPECT_STREQ(m.SqlState().Data(), "");
}

// B is registered last and so runs first. Its "handled" keeps A from running, makes the bridge
// return 1 and resets both the error and the level.
TEST_F(ErrorManager, CallbacksRunNewestFirstAndAHandledEventClears)
{
    cxx_test::test_manager m;
    m.AddCallback(&note_a, nullptr);
    m.AddCallback(&handle_b, nullptr);
    EXPECT_EQ(raise(m, TQ_EVENT_SERVER_ERROR, {2, "X42000:-201:syntax"}), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"B2"});
    EXPECT_EQ(m.Error(), 0);
    EXPECT_EQ(m.impl()->Level(), 0);

    // Without B, A sees the event and the error stays; -2 passes the last level.
    EXPECT_EQ(m.DelCallback(&handle_b, nullptr), 1);
    // The log still holds "B2" from the first event, which would spoil the comparison below.
    g_calls.clear();
    raise(m, TQ_EVENT_SERVER_ERROR, {2, "X42000:-201:syntax"});
    EXPECT_EQ(m.DispatchErrorText("abc"), 0);
    // The first A2 is the raised event, the second the dispatched text, which has no level of its
    // own and passes on the 2 left by that event.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"A2", "A2"}));
    EXPECT_EQ(m.Error(), 1);
}

// A registration is identified by the pair of function and data. With only one of them matching
// nothing is removed and 0 comes back, as it does for a second removal of the same pair.
TEST_F(ErrorManager, DelCallbackNeedsBothFunctionAndData)
{
    cxx_test::test_manager m;
    int data = 0, other = 0;
    m.AddCallback(&note_a, &data);
    EXPECT_EQ(m.DelCallback(&note_a, &other), 0);
    EXPECT_EQ(m.DelCallback(&handle_b, &data), 0);
    EXPECT_EQ(m.DelCallback(&note_a, &data), 1);
    EXPECT_EQ(m.DelCallback(&note_a, &data), 0);
}

TEST_F(ErrorManager, DestroyingOneSharingHandleRemovesOnlyItsCallbacks)
{
    cxx_test::test_manager keep;
    {
        // A copy shares the implementation, so both callbacks end up on the same manager although
        // they were added through different handles.
        cxx_test::test_manager gone(keep);
        keep.AddCallback(&note_a, nullptr);
        gone.AddCallback(&handle_b, nullptr);
    }
    raise(keep, TQ_EVENT_SERVER_ERROR, {2, "X42000:-201:syntax"});
    // Had handle_b survived its handle, it would have run first as the newest and the log would
    // read "B2".
    EXPECT_EQ(g_calls, std::vector<std::string>{"A2"});
}

// Two managers compete for one event: the one stored as the connection's user data and the one
// given at registration. Only the chosen one may show an error.
TEST_F(ErrorManager, TheBridgePrefersTheConnectionsUserData)
{
    cxx_test::test_manager conn_owner, registrant;
    g_conn_data = conn_owner.impl();
    fake_desc d{2, "X42000:-201:syntax"};
    // The address serves only as a non-null value; fake_user_data ignores the connection it is
    // given.
    auto *conn = reinterpret_cast<tq_connection *>(&d);   // any non-null connection
    ITErrorManagerImpl::ErrorManagerLIBTQCallBack(TQ_EVENT_SERVER_ERROR, conn, &d, registrant.impl());
    EXPECT_EQ(conn_owner.Error(), 1);
    EXPECT_EQ(registrant.Error(), 0);
    g_conn_data = nullptr;   // no user data: the registration's
    ITErrorManagerImpl::ErrorManagerLIBTQCallBack(TQ_EVENT_SERVER_ERROR, conn, &d, registrant.impl());
    EXPECT_EQ(registrant.Error(), 1);
}

// Deactivation blocks events coming through the bridge, not texts the program dispatches itself,
// and a dispatch does not switch the manager back on.
TEST_F(ErrorManager, AnInactiveManagerTakesNoEventsButDispatchStillWorks)
{
    cxx_test::test_manager m;
    m.impl()->SetActive(0);
    raise(m, TQ_EVENT_SERVER_ERROR, {2, "X42000:-201:syntax"});
    EXPECT_EQ(m.Error(), 0);
    m.DispatchErrorText("abc");
    EXPECT_EQ(m.Error(), 1);
    EXPECT_EQ(m.impl()->Active(), 0);
}

// Chaining resets the owner's own error. Chaining the same member again also returns 1 but adds no
// second link: one unchain removes it and the next finds nothing.
TEST_F(ErrorManager, ChainingClearsTheOwnerAndUnchainingFindsTheMember)
{
    cxx_test::test_manager owner, member;
    owner.DispatchErrorText("abc");
    EXPECT_EQ(owner.chain(member), 1);
    EXPECT_EQ(owner.Error(), 0);
    EXPECT_EQ(owner.chain(member), 1);
    EXPECT_EQ(owner.impl()->ChainLink(), member.impl());
    EXPECT_EQ(owner.unchain(member), 1);
    EXPECT_EQ(owner.unchain(member), 0);
}

// Plays a message file that cannot deliver; the nonzero status reappears in the fallback text.
int32_t missing_message(int32_t, char *, int32_t, int32_t *)
{
    return -1234;
}
int32_t format_message(int32_t, char *buf, int32_t size, int32_t *)
{
    // The doubled percent signs leave "value %d of %s" in the buffer, a format that DispatchError
    // then fills with 7 and "x".
    std::snprintf(buf, static_cast<size_t>(size), "value %%d of %%s");
    return 0;
}

TEST_F(ErrorManager, DispatchErrorFormatsTheMessageOrTheFallback)
{
    // The fixture restores it_tq but not this pointer, so the test puts it back itself. EXPECT
    // goes on after a failure, unlike ASSERT, so the last line is still reached.
    auto saved = it_getlmsg;
    cxx_test::test_manager m;
    it_getlmsg = &missing_message;
    m.DispatchError(-49850, 7, "x");
    EXPECT_STREQ(m.ErrorText().Data(), "Error -1234 getting message for error -49850 from the message file");
    it_getlmsg = &format_message;
    m.DispatchError(-49850, 7, "x");
    EXPECT_STREQ(m.ErrorText().Data(), "value 7 of x");
    it_getlmsg = saved;
}

// A number without a message would produce the fallback, recognised by its words "getting
// message"; the listed numbers must not.
TEST_F(ErrorManager, TheLibrarysNumbersHaveTexts)
{
    for (int number : {IT_MSG_DEFAULT_MUTEX_AGAIN, IT_MSG_NO_ITMUTEX, IT_MSG_NO_OS_OBJECT, IT_MSG_NO_TQ_CONNECTION,
                       IT_MSG_NO_SAVESET, IT_MSG_CANNOT_CLOSE, IT_MSG_OTHER_PARAMETERS, IT_MSG_CONN_BUSY,
                       IT_MSG_CONN_NOT_OPEN}) {
        cxx_test::test_manager m;
        m.DispatchError(number);
        EXPECT_EQ(std::string(m.ErrorText().Data()).find("getting message"), std::string::npos)
            << number << ": " << m.ErrorText().Data();
        EXPECT_GT(m.ErrorText().Size(), 10) << number;
    }
    cxx_test::test_manager m;
    m.DispatchError(-49899);
    // rfind with position 0 can match only at the start, which makes this a prefix test: the
    // unknown number does get the fallback.
    EXPECT_EQ(std::string(m.ErrorText().Data()).rfind("Error -", 0), 0u) << m.ErrorText().Data();
}

} // namespace
