// Callbacks: where an event goes (connection and thread lists, by type and for all, then the
// default), the registration calls and their errors, the per-event slots, the default
// callback's lines and the descriptors a callback gets.
#include "dkw_fixture.h"

namespace {

using dkw_test::dkw_fixture;
using dkw_test::record_event;
using dkw_test::seen;
using dkw_test::test_connection;

// Tests of delivery start with an initialised library and no recorder; a test that wants to see
// the library's errors registers one itself, since a registered callback would keep the default
// one from running.
class DkwDelivery : public dkw_fixture {
protected:
    void SetUp() override
    {
        dkw_fixture::SetUp();
        ASSERT_EQ(tq_init_library(0), 0);
    }
    // User data is a plain void pointer, hence the cast. The tests pass string literals, which
    // live for the whole run and so outlast any registration.
    static void *tag(const char *t) { return const_cast<char *>(t); }
    // The tags of the recorded events in the order of delivery, so a comparison checks the order
    // of the calls as well as who was called.
    static std::vector<std::string> tags()
    {
        std::vector<std::string> out;
        for (const auto &e : seen())
            out.push_back(e.tag);
        return out;
    }
    // What the default callback printed, with output mode 1.
    template <typename F> static std::string printed(F f)
    {
        // Output mode 1 sends the lines to stderr, where the capture picks them up; mode 0 is set
        // again before returning so that later calls are not affected.
        tq_windows_set_output_mode(1);
        ::testing::internal::CaptureStderr();
        f();
        std::string out = ::testing::internal::GetCapturedStderr();
        tq_windows_set_output_mode(0);
        return out;
    }
};

constexpr int32_t kEvent = 3;   // a type the library itself never raises

TEST_F(DkwDelivery, TheFirstGroupThatCallsOneEndsTheDelivery)
{
    // One registration to make: on the connection or for the thread, for one type or, with -1, for
    // all types.
    struct reg {
        bool on_conn;
        int32_t type;
        const char *tag;
        bool disabled;
    };
    // The groups are asked in the order connection and type, connection and all, thread and type,
    // thread and all, default. The first row fills the four lists and expects only "c3"; a group
    // whose callbacks are all disabled counts as empty and the next is asked.
    const struct {
        const char *what;
        std::vector<reg> regs;
        bool raise_on_conn;
        std::vector<std::string> called;   // empty: the default callback ran
    } cases[] = {
        {"connection and type",
         {{true, kEvent, "c3", false}, {true, -1, "call", false}, {false, kEvent, "t3", false}, {false, -1, "tall", false}},
         true, {"c3"}},
        {"connection and all", {{true, -1, "call", false}, {false, kEvent, "t3", false}, {false, -1, "tall", false}}, true, {"call"}},
        {"thread and type", {{false, -1, "tall", false}, {false, kEvent, "t3", false}}, true, {"t3"}},
        {"thread and all", {{true, 5, "c5", false}, {false, -1, "tall", false}}, true, {"tall"}},
        {"default", {{true, 5, "c5", false}, {false, 4, "t4", false}}, true, {}},
        {"registration order", {{true, kEvent, "first", false}, {true, kEvent, "second", false}}, true, {"first", "second"}},
        {"a disabled one is skipped", {{true, kEvent, "off", true}, {true, kEvent, "on", false}}, true, {"on"}},
        {"all disabled: the next group", {{true, kEvent, "off1", true}, {true, kEvent, "off2", true}, {false, kEvent, "t3", false}},
         true, {"t3"}},
        {"all disabled: the default", {{true, kEvent, "off", true}, {false, -1, "offall", true}}, true, {}},
        {"without a connection its list is not asked", {{true, kEvent, "c3", false}, {false, -1, "tall", false}}, false, {"tall"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test_connection tc;
        // Unregistering needs the same connection and type as registering, so the connection is
        // kept beside its handle; the type is found in regs at the same index.
        std::vector<std::pair<tq_connection *, tq_callback_handle *>> made;
        for (const reg &r : c.regs) {
            tq_connection *conn = r.on_conn ? tc.conn : nullptr;
            tq_callback_handle *h = tq_register_callback(conn, r.type, &record_event, tag(r.tag), nullptr);
            ASSERT_NE(h, nullptr);
            if (r.disabled) {
                ASSERT_EQ(tq_disable_callback(conn, r.type, h), 0);
            }
            made.emplace_back(conn, h);
        }
        seen().clear();
        const std::string out = printed([&] {
            // The result is -1 whether a registered callback or the default one ran, so the tags
            // and the printed text are what tell the cases apart.
            EXPECT_EQ(tq_call_callback(c.raise_on_conn ? tc.conn : nullptr, kEvent, nullptr), -1);
        });
        EXPECT_EQ(tags(), c.called);
        // The default callback may print only when no registered one was called; for type 3 its
        // line is "Caught an unknown event: 3".
        EXPECT_EQ(out, c.called.empty() ? "Caught an unknown event: 3\n" : "");
        // Thread callbacks do not belong to tc, so without this they would still be registered
        // when the next case runs.
        for (size_t i = 0; i < made.size(); ++i)
            ASSERT_EQ(tq_unregister_callback(made[i].first, c.regs[i].type, made[i].second), 0);
    }
}

// Takes the address of the variable holding the handle, because the handle itself does not exist
// yet when the user data is given to tq_register_callback. It records its event by hand and clears
// the variable to show that it ran.
int32_t unregister_self(int32_t type, tq_connection *conn, void *, void *user)
{
    auto **self = static_cast<tq_callback_handle **>(user);
    dkw_test::seen_event e;
    e.type = type;
    e.conn = conn;
    e.tag = "self";
    seen().push_back(e);
    EXPECT_EQ(tq_unregister_callback(conn, type, *self), 0);
    *self = nullptr;
    return 0;
}

TEST_F(DkwDelivery, ACallbackMayUnregisterItselfWhileItRuns)
{
    test_connection tc;
    tq_callback_handle *self = nullptr;
    self = tq_register_callback(tc.conn, kEvent, &unregister_self, &self, nullptr);
    ASSERT_NE(self, nullptr);
    // Registered after the first on the same list: its call shows that the delivery goes on
    // although the entry before it was removed meanwhile.
    ASSERT_NE(tq_register_callback(tc.conn, kEvent, &record_event, tag("after"), nullptr), nullptr);
    tq_call_callback(tc.conn, kEvent, nullptr);
    EXPECT_EQ(tags(), (std::vector<std::string>{"self", "after"}));
    EXPECT_EQ(self, nullptr);
    // The second delivery starts from an empty record and must reach "after" alone, as the first
    // callback is gone for good.
    seen().clear();
    tq_call_callback(tc.conn, kEvent, nullptr);
    EXPECT_EQ(tags(), std::vector<std::string>{"after"});
}

TEST_F(DkwDelivery, RegistrationErrors)
{
    // Has to be registered before the refused calls: they report their errors as events, and the
    // test reads them from this recorder.
    ASSERT_NE(record_thread_events("errors"), nullptr);
    test_connection tc;
    // A live callback handle of the right connection and type, so the refusal below is due to a
    // parent being given at all.
    tq_callback_handle *parent = tq_register_callback(tc.conn, 0, &record_event, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    // A word marked as a live row: the library must see from this tag that it is no connection,
    // and must not read further into it.
    uint32_t not_a_connection = DKW_ROW | DKW_ALIVE;
    // Each row has one bad argument. The event text begins with "X" and the SQLSTATE, then the
    // code: "IX000" with -7400 becomes "XIX000:-7400:". For the foreign handle no argument is
    // named and "client library error" takes that place.
    const struct {
        const char *what;
        tq_connection *conn;
        int32_t type;
        tq_callback_func func;
        tq_callback_handle *parent;
        long error;
        const char *text;
    } cases[] = {
        {"event type 12", nullptr, 12, &record_event, nullptr, -7400, "XIX000:-7400:A value is out of range: event_type."},
        {"event type -2", tc.conn, -2, &record_event, nullptr, -7400, "XIX000:-7400:A value is out of range: event_type."},
        {"no function", nullptr, 0, nullptr, nullptr, -7520, "XIX000:-7520:A required argument is null: function."},
        {"a parent", tc.conn, 0, &record_event, parent, -7401, "XIX000:-7401:The handle is of another kind: parent."},
        {"not a connection", reinterpret_cast<tq_connection *>(&not_a_connection), 0, &record_event, nullptr, -7401,
         "XIX000:-7401:The handle is of another kind: client library error."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(tq_register_callback(c.conn, c.type, c.func, nullptr, c.parent), nullptr);
        // Exactly one event per refusal: a second one would mean that an error was reported on two
        // levels of the library.
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, c.error);
        EXPECT_EQ(seen()[0].level, TQ_LIB_USAGE);
        EXPECT_EQ(seen()[0].sqlstate, "IX000");
        EXPECT_EQ(seen()[0].text, c.text);
    }
}

TEST_F(DkwDelivery, CallsOnAHandleNeedItsOwnEventTypeAndConnection)
{
    ASSERT_NE(record_thread_events("errors"), nullptr);
    // Two live connections, so that a call on the wrong one fails on the match with the handle and
    // not on the connection itself.
    test_connection tc, other;
    tq_callback_handle *h = tq_register_callback(tc.conn, kEvent, &record_event, tag("mine"), nullptr);
    ASSERT_NE(h, nullptr);
    tq_callback_func f = nullptr;
    void *data = nullptr;
    // A type, connection or out pointer that does not fit gives -7511, but type 12 gives -7400
    // because the range is checked before the handle is matched. A null handle gives -7520. The
    // lambdas capture by reference, so h, f and data must outlive the loop.
    const struct {
        const char *what;
        std::function<int32_t()> call;
        long error;
    } cases[] = {
        {"unregister with another type", [&] { return tq_unregister_callback(tc.conn, 4, h); }, -7511},
        {"unregister on another connection", [&] { return tq_unregister_callback(other.conn, kEvent, h); }, -7511},
        {"unregister thread-wide", [&] { return tq_unregister_callback(nullptr, kEvent, h); }, -7511},
        {"unregister with type 12", [&] { return tq_unregister_callback(tc.conn, 12, h); }, -7400},
        {"retrieve with another type", [&] { return tq_retrieve_callback(tc.conn, 5, h, &f, &data); }, -7511},
        {"retrieve without out pointers", [&] { return tq_retrieve_callback(tc.conn, kEvent, h, nullptr, &data); }, -7511},
        {"disable with another type", [&] { return tq_disable_callback(tc.conn, -1, h); }, -7511},
        {"enable on another connection", [&] { return tq_enable_callback(other.conn, kEvent, h); }, -7511},
        {"a null handle", [&] { return tq_disable_callback(tc.conn, kEvent, nullptr); }, -7520},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        seen().clear();
        EXPECT_EQ(c.call(), -1);
        ASSERT_EQ(seen().size(), 1u);
        EXPECT_EQ(seen()[0].code, c.error);
    }
    // Still registered, and found again.
    ASSERT_EQ(tq_retrieve_callback(tc.conn, kEvent, h, &f, &data), 0);
    // The refused calls above must have changed nothing: the handle still leads to the same
    // function and data and is still called.
    EXPECT_EQ(f, &record_event);
    EXPECT_STREQ(static_cast<const char *>(data), "mine");
    seen().clear();
    tq_call_callback(tc.conn, kEvent, nullptr);
    EXPECT_EQ(tags(), std::vector<std::string>{"mine"});
    EXPECT_EQ(tq_unregister_callback(tc.conn, kEvent, h), 0);
}

TEST_F(DkwDelivery, DisabledThreadCallbacksLoseTheEvent)
{
    ASSERT_NE(record_thread_events(), nullptr);
    ASSERT_EQ(tq_disable_callbacks(), 0);
    // The event is dropped, not passed on: the result is 0 instead of -1, nothing is recorded and
    // nothing printed.
    const std::string out = printed([] { EXPECT_EQ(tq_call_callback(nullptr, kEvent, nullptr), 0); });
    EXPECT_EQ(out, "") << "not even the default callback";
    EXPECT_TRUE(seen().empty());
    ASSERT_EQ(tq_enable_callbacks(), 0);
    EXPECT_EQ(tq_call_callback(nullptr, kEvent, nullptr), -1);
    EXPECT_EQ(seen().size(), 1u);
    // An event type outside 0 to 11 is refused (and that error is delivered).
    seen().clear();
    EXPECT_EQ(tq_call_callback(nullptr, 12, nullptr), -1);
    ASSERT_EQ(seen().size(), 1u);
    // The same type 12 that registration refuses with -7400 is refused with -7511 here.
    EXPECT_EQ(seen()[0].code, -7511);
}

// Slot callbacks return nothing, so they leave their trace in this list. It lives outside the
// tests and has to be cleared before use.
std::vector<std::string> slot_calls;
void slot_one(int32_t, tq_connection *, void *, void *) { slot_calls.push_back("one"); }
void slot_two(int32_t, tq_connection *, void *, void *) { slot_calls.push_back("two"); }

TEST_F(DkwDelivery, ASlotHoldsOneCallbackPerEvent)
{
    slot_calls.clear();
    // Both variables start with real values, so the nulls expected for the empty slot must have
    // been written by the call.
    void (*f)(int32_t, tq_connection *, void *, void *) = &slot_one;
    void *data = tag("x");
    ASSERT_EQ(tq_get_callback(6, &f, &data), 0);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(data, nullptr);
    ASSERT_EQ(tq_add_callback(6, &slot_one, tag("1")), 0);
    // The second add for event 6 succeeds and replaces the first; it does not fail because the
    // slot is taken.
    ASSERT_EQ(tq_add_callback(6, &slot_two, tag("2")), 0);
    ASSERT_EQ(tq_get_callback(6, &f, &data), 0);
    EXPECT_EQ(f, &slot_two);
    EXPECT_STREQ(static_cast<const char *>(data), "2");
    // A printed text is delivered as event 6, so this one call shows which of the two callbacks is
    // still registered.
    tq_error_printf(nullptr, "%s", "hello");
    EXPECT_EQ(slot_calls, std::vector<std::string>{"two"}) << "the first one was unregistered";
    // Registered only now, so that it records what the deletes report: the first must be silent,
    // the second finds an empty slot and gives -7511.
    ASSERT_NE(record_thread_events(), nullptr);
    EXPECT_EQ(tq_delete_callback(6), 0);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(tq_delete_callback(6), -1);
    ASSERT_EQ(seen().size(), 1u);
    EXPECT_EQ(seen()[0].code, -7511);
    EXPECT_EQ(tq_add_callback(12, &slot_one, nullptr), -1);
}

TEST_F(DkwDelivery, TheDefaultCallbacksLines)
{
    test_connection tc;
    // For event 0 a line starts with W for a state of class 01 and X otherwise, and levels 2 and 4
    // are shown but 3 is not. Event 4 puts the name of the level in front, or UNKNOWN. Code -111
    // is left out as record 2 but printed as record 1.
    const struct {
        const char *what;
        int32_t event;
        const char *sqlstate;
        long number;
        int32_t itemno;
        const char *text;
        int32_t level;
        const char *expect;
    } cases[] = {
        {"a silent warning subclass", 0, "01I01", -100, 1, "quiet", 2, ""},
        {"another of them", 0, "01I11", -100, 1, "quiet", 2, ""},
        {"a warning that is shown", 0, "01004", 0, 1, "Data truncated.", 2, "W01004:0:Data truncated.\n"},
        {"an exception", 0, "42000", -201, 1, "Syntax.", 2, "X42000:-201:Syntax.\n"},
        {"-111 as a later record", 0, "IX000", -111, 2, "ISAM error.", 2, ""},
        {"-111 as the first record", 0, "IX000", -111, 1, "ISAM error.", 2, "XIX000:-111:ISAM error.\n"},
        {"level 4", 0, "IX000", -1, 1, "four", 4, "XIX000:-1:four\n"},
        {"another level", 0, "IX000", -1, 1, "three", 3, ""},
        {"a library error", 4, "IX000", -7470, 1, "The connection is not connected.", 6,
         "TQ_LIB_USAGE: XIX000:-7470:The connection is not connected.\n"},
        {"an unknown level", 4, "IX000", -7470, 1, "t", 3, "UNKNOWN: XIX000:-7470:t\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = printed([&] {
            // The record number varies by case and the count is fixed at 2, so that record 2 of
            // the -111 case is a valid one.
            vlm_do_dispatch(tc.conn, c.event, c.sqlstate, c.number, c.itemno, 2, c.text, c.level, "");
        });
        EXPECT_EQ(out, c.expect);
    }
    // With no payload there is nothing to print for event 5, and the null must be accepted.
    EXPECT_EQ(printed([] { tq_default_callback(5, nullptr, nullptr, 0); }), "");
    // The payload of event 6 is the text itself; it is printed without a prefix and without a
    // newline added.
    EXPECT_EQ(printed([] { tq_default_callback(6, nullptr, const_cast<char *>("as it is"), 0); }), "as it is");
    // A library error as the library raises it: its text from the message files.
    EXPECT_EQ(printed([] { vlm_client_error(nullptr, TQ_LIB_USAGE, -7470); }),
              "TQ_LIB_USAGE: XIX000:-7470:The connection is not connected: client library error.\n");
}

int reconnects = 0;
int32_t callbacks_seen_off = 0;
// Takes the place of the reconnect and answers 0 for success. It asks the library for its
// parameters while it runs, the only moment at which callbacks switched off for the reconnect can
// be seen.
int32_t count_reconnect(tq_connection *)
{
    ++reconnects;
    tq_parameter_info p{};
    tq_get_parameter_info(&p);
    callbacks_seen_off += p.callbacks_enabled == 0 ? 1 : 0;
    return 0;
}

TEST_F(DkwDelivery, ALostConnectionIsConnectedAgainUnlessALogoutRuns)
{
    test_connection tc;
    reconnects = 0;
    callbacks_seen_off = 0;
    // No reconnect function has been set in this test yet, so the lost connection is reported and
    // the attempt is shown as failed.
    EXPECT_EQ(printed([&] { vlm_client_error_param(tc.conn, TQ_LIB_DROPCONN, -7402, "connection lost"); }),
              "TQ_LIB_DROPCONN: XIX000:-7402:Internal failure: connection lost.\n"
              "Server reconnect was NOT successful\n");
    dkw_set_reconnect(&count_reconnect);
    EXPECT_EQ(printed([&] { vlm_client_error_param(tc.conn, TQ_LIB_DROPCONN, -7402, "connection lost"); }),
              "TQ_LIB_DROPCONN: XIX000:-7402:Internal failure: connection lost.\n"
              "Server reconnect was successful\n");
    EXPECT_EQ(reconnects, 1);
    EXPECT_EQ(callbacks_seen_off, 1) << "the reconnect runs with the thread's callbacks off";
    tq_parameter_info p{};
    ASSERT_EQ(tq_get_parameter_info(&p), 0);
    EXPECT_EQ(p.callbacks_enabled, 1) << "and they are on again afterwards";
    // With the logout mark on the connection the loss is still reported, but there is neither an
    // attempt nor a line about one.
    tc.conn->conn_flags |= DKW_CONN_LOGOUT;
    EXPECT_EQ(printed([&] { vlm_client_error_param(tc.conn, TQ_LIB_DROPCONN, -7402, "connection lost"); }),
              "TQ_LIB_DROPCONN: XIX000:-7402:Internal failure: connection lost.\n");
    // A null payload for a library error prints nothing and starts no reconnect either; the
    // counter stays at 1.
    EXPECT_EQ(printed([&] { tq_default_callback(4, nullptr, nullptr, 1); }), "");
    EXPECT_EQ(reconnects, 1);
    // Taken out again, so that a lost connection in a later test does not reach the counter.
    dkw_set_reconnect(nullptr);
}

// What a callback does with the descriptor it is given, kept for after the delivery.
struct kept {
    std::string six;
    std::string state3;
    // 99 is none of the results expected from these calls, so a value left over shows that the
    // callback did not run.
    int32_t destroy_passed = 99;
    int32_t passed_is_copy = 99;
    // Made during the delivery and owned by the test from then on, which destroys it at the end.
    tq_error_desc *copy = nullptr;
};
int32_t keep_descriptor(int32_t, tq_connection *, void *payload, void *user)
{
    auto *k = static_cast<kept *>(user);
    auto *d = static_cast<tq_error_desc *>(payload);
    char six[6];
    // The filler makes unwritten bytes visible: a text that was cut without a terminator would end
    // in '#' or in a sixth character.
    std::memset(six, '#', sizeof six);
    tq_errmsg(d, six, sizeof six);
    // Assigned by length, not as a C string, so the terminator is part of what the test compares.
    k->six.assign(six, sizeof six);
    char st[3];
    EXPECT_EQ(tq_error_sql_state(d, st, sizeof st), 0);
    k->state3.assign(st, sizeof st);
    // The destroy answers 0 but must leave the descriptor intact, as the two calls after it still
    // read from it.
    k->destroy_passed = tq_error_desc_destroy(d);
    k->passed_is_copy = tq_error_desc_is_copy(d);
    k->copy = tq_error_desc_copy(d);
    return 0;
}

TEST_F(DkwDelivery, APassedDescriptorAgainstACopy)
{
    kept k;
    ASSERT_NE(tq_register_callback(nullptr, 0, &keep_descriptor, &k, nullptr), nullptr);
    vlm_do_dispatch(nullptr, 0, "42000", -201, 1, 3, "A syntax error.", 2, "");
    // "X42000:-201:A syntax error." cut to six bytes leaves "X4200" and the terminator. The length
    // is given because a plain literal would end at the zero byte; the SQLSTATE "42000" in three
    // bytes becomes "42" in the same way.
    EXPECT_EQ(k.six, std::string("X4200\0", 6)) << "five characters and a terminator";
    EXPECT_EQ(k.state3, std::string("42\0", 3));
    EXPECT_EQ(k.destroy_passed, 0);
    EXPECT_EQ(k.passed_is_copy, 0) << "the passed one is left alone";
    ASSERT_NE(k.copy, nullptr);
    EXPECT_EQ(tq_error_desc_is_copy(k.copy), 1);
    // Read after the delivery has ended, so the copy must hold its own text and numbers and not
    // point to the passed descriptor.
    EXPECT_STREQ(tq_error_text(k.copy), "X42000:-201:A syntax error.");
    EXPECT_EQ(tq_error_level(k.copy), 2);
    long code = 0;
    EXPECT_EQ(tq_error_sqlcode(k.copy, &code), 0);
    EXPECT_EQ(code, -201);
    EXPECT_EQ(k.copy->itemno, 1);
    EXPECT_EQ(k.copy->itemcount, 3);
    EXPECT_EQ(k.copy->exceptiontype, 0);
    EXPECT_EQ(tq_error_desc_destroy(k.copy), 0);
}

TEST_F(DkwDelivery, DescriptorCallsOnBadArguments)
{
    ASSERT_NE(record_thread_events(), nullptr);
    // A single word tagged as a live callback. The descriptor calls have to decide on this tag
    // alone, since no memory behind it belongs to the object.
    uint32_t callback_tag = DKW_CALLBACK | DKW_ALIVE;
    auto *wrong = reinterpret_cast<tq_error_desc *>(&callback_tag);
    char buf[8] = "keep";
    tq_errmsg(wrong, buf, sizeof buf);
    // On a refused descriptor the buffer is left untouched; it is not even emptied.
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(tq_error_text(nullptr), nullptr);
    EXPECT_EQ(tq_error_level(wrong), -1);
    EXPECT_EQ(tq_error_desc_copy(wrong), nullptr);
    EXPECT_EQ(tq_error_desc_destroy(nullptr), -1);
    EXPECT_EQ(tq_error_desc_is_copy(wrong), -1);
    // Forgets anything the calls above reported, so that the count of 2 belongs to the two calls
    // that follow.
    seen().clear();
    EXPECT_EQ(tq_error_desc_next(nullptr), nullptr);
    EXPECT_EQ(tq_error_desc_finish(nullptr), -1);
    ASSERT_EQ(seen().size(), 2u);
    // Both calls answer that they are not implemented, even for null, so a caller gets -7568 and
    // no complaint about the argument.
    for (const auto &e : seen()) {
        EXPECT_EQ(e.code, -7568);
        EXPECT_EQ(e.level, TQ_LIB_NOIMP);
    }
}

TEST_F(DkwDelivery, TransitionDescriptors)
{
    // The type follows the event and not the levels: 0, 1 and 2 give themselves, anything else
    // tried here gives -1. So event -4 is returned unchanged by tq_xact_state while its type is
    // -1.
    const struct {
        int16_t event, new_level, old_level;
        int32_t type;
    } cases[] = {{0, 1, 0, 0}, {1, 0, 1, 1}, {2, 2, 1, 2}, {3, 0, 0, -1}, {-4, 0, 0, -1}};
    for (const auto &c : cases) {
        // The record holds the new level before the old one, but tq_xact_levels takes the old one
        // first. The first row, {0, 1, 0}, must give old 0 and new 1; swapped pointers would show
        // there.
        tq_transition_desc d{c.event, c.new_level, c.old_level};
        EXPECT_EQ(tq_xact_state(&d), c.event);
        EXPECT_EQ(tq_transition_type(&d), c.type);
        int32_t oldl = -9, newl = -9;
        tq_xact_levels(&d, &oldl, &newl);
        EXPECT_EQ(oldl, c.old_level);
        EXPECT_EQ(newl, c.new_level);
        // One of the two out pointers may be null when the caller wants only the other level.
        tq_xact_levels(&d, nullptr, &newl);
    }
}

TEST_F(DkwDelivery, PrintedTextsAreCutToTheirBuffer)
{
    ASSERT_NE(tq_register_callback(nullptr, 6, &record_event, tag("print"), nullptr), nullptr);
    const std::string long_text(700, 'a');
    tq_error_printf(nullptr, "%s", long_text.c_str());
    ASSERT_EQ(seen().size(), 1u);
    // 700 characters come out as 511, which with the terminator makes a buffer of 512 bytes. The
    // text is cut, and the event is still delivered once.
    EXPECT_EQ(seen()[0].text, long_text.substr(0, 511));
    tq_error_printf(nullptr, nullptr);
    EXPECT_EQ(seen().size(), 1u) << "a null format prints nothing";
}

} // namespace
