// How errors become events: the diagnostics of a failed runtime call (each record its own
// event, warnings at level 1, a lost connection after them), transaction transitions, and
// the message texts of library errors.
#include "dkw_fixture.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::record_event;
using dkw_test::seen;
using dkw_test::test_connection;

class DkwCheckError : public dkw_fixture {
protected:
    void SetUp() override
    {
        // The fixture's setup runs before the library is initialised and the recorder registered,
        // as the tests need all three in place.
        dkw_fixture::SetUp();
        ASSERT_EQ(tq_init_library(0), 0);
        ASSERT_NE(record_thread_events(), nullptr);
    }
};

TEST_F(DkwCheckError, EachDiagnosticsRecordIsAnEventWithItsPlace)
{
    test_connection tc;
    rt->sqlcode = -201;
    // Records 2 and 3 are of classes that raise no event but still count, so the fourth record
    // keeps itemno 4 and both events report an itemcount of 4.
    rt->diagnostics = {
        {"42000", -201, "A syntax error has occurred near x."},
        {"00000", 0, "success"},
        {"02000", 100, "no rows"},
        {"IX000", -111, "ISAM error: no record found."},
    };
    EXPECT_EQ(vlm_check_error(tc.conn), 1);
    ASSERT_EQ(seen().size(), 2u) << "classes 00 and 02 are not errors";
    const struct {
        const char *sqlstate;
        long code;
        int32_t itemno;
        const char *text;
    } expect[] = {
        {"42000", -201, 1, "X42000:-201:A syntax error has occurred near x."},
        {"IX000", -111, 4, "XIX000:-111:ISAM error: no record found."},
    };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen()[i].type, TQ_EVENT_SERVER_ERROR);
        EXPECT_EQ(seen()[i].conn, tc.conn);
        EXPECT_EQ(seen()[i].level, TQ_LEVEL_EXCEPTION);
        EXPECT_EQ(seen()[i].sqlstate, expect[i].sqlstate);
        EXPECT_EQ(seen()[i].code, expect[i].code);
        EXPECT_EQ(seen()[i].itemno, expect[i].itemno);
        EXPECT_EQ(seen()[i].itemcount, 4);
        EXPECT_EQ(seen()[i].text, expect[i].text);
    }
    // Only the records there are were asked for: the call's own status stays.
    EXPECT_EQ(rt->diag_asked, (std::vector<int32_t>{-1, 1, 2, 3, 4}));
    EXPECT_EQ(rt->sqlcode, -201);
    // One bind for the request numbered -1, then four for each of the four records: 17 in all.
    EXPECT_EQ(rt->hostbinds, 1 + 4 * 4) << "every item bound through the bind-list call";
    EXPECT_NE(tc.conn->conn_flags & DKW_CONN_CONNECTED, 0u);
}

TEST_F(DkwCheckError, WarningsAndSuccess)
{
    // The result follows sqlcode and the events follow the records: a warning under sqlcode 0
    // returns 0 yet raises one event, while -406 without records returns 1 and raises none.
    const struct {
        const char *what;
        int32_t sqlcode;
        std::vector<rt_double_record> records;
        int32_t result;
        size_t events;
        int32_t level;
        const char *text;
    } cases[] = {
        {"a success", 0, {}, 0, 0, 0, ""},
        {"a warning", 0, {{"01004", 0, "Data truncated."}}, 0, 1, TQ_LEVEL_WARNING, "W01004:0:Data truncated."},
        {"an error without records", -406, {}, 1, 0, 0, ""},
        {"a message with a place for the parameter", -217, {{"IX000", -217, "Column (%s) not found."}}, 1, 1,
         TQ_LEVEL_EXCEPTION, "XIX000:-217:Column (c1) not found."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        rt->sqlcode = c.sqlcode;
        rt->diagnostics = c.records;
        // Set for every case, but it shows only in the last one, whose message has a %s to fill.
        std::strcpy(rt->sqlerrm, "c1");
        EXPECT_EQ(vlm_check_error(nullptr), c.result);
        ASSERT_EQ(seen().size(), c.events);
        if (c.events == 1) {
            EXPECT_EQ(seen()[0].level, c.level);
            EXPECT_EQ(seen()[0].text, c.text);
            EXPECT_EQ(seen()[0].conn, nullptr);
        }
    }
}

TEST_F(DkwCheckError, ALostConnectionComesAfterTheRecordsAtLevelNine)
{
    test_connection tc;
    rt->sqlcode = -25582;
    rt->diagnostics = {{"08006", -25582, "The server ended the connection."}};
    EXPECT_EQ(vlm_check_error(tc.conn), 1);
    // One diagnostics record gives two events: the record's own, then the library's -7402 for the
    // lost connection. The order matters to a callback that wants the server's reason first.
    ASSERT_EQ(seen().size(), 2u);
    EXPECT_EQ(seen()[0].type, TQ_EVENT_SERVER_ERROR);
    EXPECT_EQ(seen()[0].code, -25582);
    EXPECT_EQ(seen()[1].type, TQ_EVENT_LIBRARY_ERROR);
    EXPECT_EQ(seen()[1].code, -7402);
    EXPECT_EQ(seen()[1].level, TQ_LIB_DROPCONN);
    EXPECT_EQ(seen()[1].conn, tc.conn);
    EXPECT_EQ(seen()[1].text, "XIX000:-7402:Internal failure: connection lost.");
    // Only the connected flag is dropped; the logged-in flag checked next stays set, so the two
    // must be read separately.
    EXPECT_EQ(tc.conn->conn_flags & DKW_CONN_CONNECTED, 0u) << "no longer connected";
    EXPECT_NE(tc.conn->conn_flags & DKW_CONN_LOGGED_IN, 0u);
}

TEST_F(DkwCheckError, APendingTransitionIsATransactionEvent)
{
    test_connection tc;
    struct got_t {
        int calls = 0;
        tq_transition_desc d{};
    } got;
    // The lambda captures nothing, so that it converts to a plain callback pointer; got reaches it
    // through the user argument. The payload is copied because the checks run after the callback
    // has returned.
    auto take = [](int32_t, tq_connection *, void *payload, void *user) -> int32_t {
        auto *g = static_cast<got_t *>(user);
        ++g->calls;
        g->d = *static_cast<tq_transition_desc *>(payload);
        return 0;
    };
    ASSERT_NE(tq_register_callback(tc.conn, TQ_EVENT_TRANSACTION, take, &got, nullptr), nullptr);
    vlm_checkxactchange(tc.conn);
    EXPECT_EQ(got.calls, 0) << "nothing pending";
    // The same call that raised nothing above now raises one event, so the pending flag is what
    // makes the difference.
    rt->xact_pending = true;
    rt->xact[0] = 1;
    rt->xact[1] = 0;
    rt->xact[2] = 1;
    vlm_checkxactchange(tc.conn);
    // An assertion that stops the test, since without a call got.d would still be all zeros and
    // the checks below would mean nothing.
    ASSERT_EQ(got.calls, 1);
    EXPECT_EQ(tq_xact_state(&got.d), 1);
    int32_t oldl = 0, newl = 0;
    tq_xact_levels(&got.d, &oldl, &newl);
    // The old level 1 and the new level 0 differ, so output arguments in the wrong order would
    // show.
    EXPECT_EQ(oldl, 1);
    EXPECT_EQ(newl, 0);
}

TEST_F(DkwCheckError, TheTextOfALibraryError)
{
    // With the prefix and the parameter filled in, the expected text is 13 + 600 + 6 = 619
    // characters. The message's trailing newline is not in it.
    const std::string long_text = std::string(600, 'm') + " %s end\n";
    rt->messages[-7420] = long_text;
    const struct {
        const char *what;
        long number;
        const char *param;
        std::string text;   // empty: no event
    } cases[] = {
        {"a text longer than the first buffer", -7420, "p", "XIX000:-7420:" + std::string(600, 'm') + " p end"},
        {"a number without text", -7999, "p", "XIX000:-7999:Can not find message"},
        {"the number 0 stands for -7401", 0, "what", "XIX000:-7401:The handle is of another kind: what."},
        {"an empty parameter leaves the text", -7400, "", "XIX000:-7400:A value is out of range: %s."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, c.number, c.param);
        // Each case raises exactly one event, even the number that has no text, which gets a fixed
        // message instead.
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].text, c.text);
        EXPECT_EQ(seen()[0].level, TQ_LIB_BADARG);
        EXPECT_EQ(seen()[0].sqlstate, "IX000");
    }
    seen().clear();
    // The result tells whether an event was raised: 100 gives 0, -7400 gives 1. The list is
    // cleared once before both calls, so the size of 1 covers the pair.
    EXPECT_EQ(vlm_dispatch_error(nullptr, 4, 100, 6, ""), 0);
    EXPECT_EQ(vlm_dispatch_error(nullptr, 4, -7400, 6, "x"), 1);
    EXPECT_EQ(seen().size(), 1u) << "a number of 0 or above raises nothing";
}

} // namespace
