// Dialogs through the scripted face: what each kind of control takes from a script, what the
// procedure is told, the password kept to its own procedure, failures that name their step,
// and a registered class's paint, key and focus messages.
#include "ui_fixture.h"

#include <cstring>

namespace {

using namespace ui_test;

// What test_proc records for a test to compare afterwards. keep starts at -1, so a dialog that
// ended without OK can't be mistaken for one whose check box read 0 or 1.
struct seen {
    std::vector<std::string> events;   // "change 101", "choice 106", ...
    std::string name, secret, kind, mode;
    int32_t keep = -1;
    std::vector<std::string> list;
};
// At file scope because test_proc is a plain function with no object of its own to write into.
// Dialogs::SetUp empties it, so one test's events don't leak into the next.
seen g;

// Fills the controls on INIT and afterwards reacts to commands alone. Each change, choice or click
// is recorded first and acted on second, which is why the click that ends a dialog still appears
// as the last event.
intptr_t test_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_INIT) {
        init_test_dialog(d);
        return 1;
    }
    if (msg != PLAT_UI_COMMAND)
        return 0;
    const int32_t id = PLAT_UI_COMMAND_ID(wparam);
    const int32_t code = PLAT_UI_COMMAND_CODE(wparam);
    if (code == PLAT_UI_CHANGE)
        g.events.push_back("change " + std::to_string(id));
    else if (code == PLAT_UI_CHOICE)
        g.events.push_back("choice " + std::to_string(id));
    else if (code == PLAT_UI_CLICKED)
        g.events.push_back("click " + std::to_string(id));
    // Changes and choices are only recorded. Without this return, a change in a control that
    // shared a button's number would run that button's action.
    if (code != PLAT_UI_CLICKED)
        return 0;
    if (id == add_button) {
        // Copies the name as it stands at the moment of the click, so a script has to type into
        // the edit before it clicks this button.
        plat_ui_add_item(plat_ui_item(d, names_list), text_of(d, name_edit).c_str());
    } else if (id == PLAT_UI_IDOK) {
        // Everything is read before plat_ui_end_dialog is called, while the dialog and its
        // controls still exist. The tests look at these copies once the dialog box call has
        // returned.
        g.name = text_of(d, name_edit);
        g.secret = text_of(d, secret_edit);
        g.kind = text_of(d, kind_combo);
        g.mode = text_of(d, mode_combo);
        g.keep = plat_ui_get_check(plat_ui_item(d, keep_check));
        const plat_hwnd l = plat_ui_item(d, names_list);
        for (int32_t i = 0; i < plat_ui_item_count(l); ++i) {
            char b[64];
            plat_ui_item_text(l, i, b, sizeof b);
            g.list.push_back(b);
        }
        plat_ui_end_dialog(d, 1);
    } else if (id == PLAT_UI_IDCANCEL) {
        // A result different from OK's 1 and from the -1 of a failed script, so a test can tell
        // the three endings apart. Nothing is read from the controls here.
        plat_ui_end_dialog(d, 2);
    }
    return 0;
}

class Dialogs : public Script {
protected:
    // Runs once per test, not once per dialog: a test that runs several dialogs keeps adding to
    // the same events and list.
    void SetUp() override { g = seen{}; }
    // Returns what test_proc passed to plat_ui_end_dialog, 1 for OK or 2 for Cancel, or -1 when
    // the script fails before the dialog has ended.
    intptr_t run() { return plat_ui_dialog_box(&test_dialog, 0, test_proc, 0); }
};

TEST_F(Dialogs, EveryKindOfControlTakesItsSteps)
{
    // Control 102 is given eight characters and keeps four, as the later expect shows. Control 105
    // is typed into and then chosen from, so "pipe" replaces "ipc". The click on 108 comes after
    // the name is typed, because it copies that name into the list.
    play("type 101 Alice Smith\n"
         "type 102 abcdefgh\n"
         "type 104 s3cret\n"
         "type 105 ipc\n"
         "choose 105 pipe\n"
         "choose 106 LM\n"
         "check 107 1\n"
         "click 108\n"
         "expect 102 abcd\n"
         "expect 104 ******\n"
         "click ok\n");
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(steps_left(), 0);
    EXPECT_EQ(g.name, "Alice Smith");
    // The procedure reads the password as typed; everyone else sees asterisks.
    EXPECT_EQ(g.secret, "s3cret");
    EXPECT_EQ(g.kind, "pipe");
    EXPECT_EQ(g.mode, "LM");
    EXPECT_EQ(g.keep, 1);
    EXPECT_EQ(g.list, (std::vector<std::string>{"Alice Smith"}));
    // A type step tells the procedure once, not once per character: the eleven characters of
    // "Alice Smith" give a single "change 101". Choosing in 105 gives a choice with no further
    // change, the check box reports a click, and the two expect steps leave no event.
    EXPECT_EQ(g.events, (std::vector<std::string>{"change 101", "change 102", "change 104", "change 105",
                                                  "choice 105", "choice 106", "click 107", "click 108", "click 1"}));
    const std::string t = transcript();
    EXPECT_NE(t.find("dialog 200 \"Test Dialog\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  type 102 \"abcd\"\n"), std::string::npos) << t;
    EXPECT_NE(t.find("  type 104 \"******\"\n"), std::string::npos) << t;
    // Searches the whole transcript, so the password may not leak through any line, not just the
    // one for its type step. The asterisks match its length, six for "s3cret".
    EXPECT_EQ(t.find("s3cret"), std::string::npos) << t;
    EXPECT_NE(t.find("dialog 200 ended 1\n"), std::string::npos) << t;
}

TEST_F(Dialogs, StepsThatDoNotApplyFailNamingTheStep)
{
    // Most rows fail on their first step, and the first row also pins down the step and line
    // prefix of the message. In the last row the typing succeeds, but the script then runs out
    // with the dialog still open, which is a failure too.
    struct row {
        const char *script;
        const char *failure_part;
    } rows[] = {
        {"type 103 changed\n", "step 1 (line 1) \"type 103 changed\": control 103 takes no typing"},
        {"type 106 XX\n", "control 106 takes no typing"},
        {"choose 105 udp\n", "control 105 has no item \"udp\""},
        {"check 101 1\n", "control 101 is no check box"},
        {"click 999\n", "\"Test Dialog\" has no control 999"},
        {"click 101\n", "control 101 is no button"},
        {"expect 101 x\n", "control 101 shows \"\""},
        {"answer yes\n", "answers no box or file dialog"},
        {"page 2\n", "\"Test Dialog\" is no sheet"},
        {"key 101 F13\n", "no key \"F13\""},
        {"type 101 a\n", "no step answers dialog \"Test Dialog\""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.script);
        play(r.script);
        EXPECT_EQ(run(), -1);
        EXPECT_NE(failure().find(r.failure_part), std::string::npos) << failure();
        EXPECT_NE(transcript().find("FAILED: "), std::string::npos);
    }
}

TEST_F(Dialogs, DisabledAndHiddenControlsTakeNothing)
{
    // Never ends the dialog itself: both scripts fail at their only step, and that failure is what
    // makes the call return -1. The lambda captures nothing, so it can be passed as a plain
    // procedure pointer.
    static const auto proc = [](plat_hwnd d, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        if (msg == PLAT_UI_INIT) {
            plat_ui_enable(plat_ui_item(d, name_edit), 0);
            plat_ui_show(plat_ui_item(d, add_button), 0);
        }
        return 0;
    };
    play("type 101 x\n");
    EXPECT_EQ(plat_ui_dialog_box(&test_dialog, 0, proc, 0), -1);
    EXPECT_NE(failure().find("control 101 is disabled"), std::string::npos) << failure();
    play("click 108\n");
    EXPECT_EQ(plat_ui_dialog_box(&test_dialog, 0, proc, 0), -1);
    EXPECT_NE(failure().find("control 108 is hidden"), std::string::npos) << failure();
}

// A combo box's edit part made read-only takes no typing but can still be chosen from; made
// writable again it takes typing.
TEST_F(Dialogs, AComboMadeReadOnlyIsChosenFromOnly)
{
    // Wraps test_proc. INIT is handled here and not passed on, so the controls are filled once. A
    // command from the add button first makes the combo writable and then goes on to test_proc,
    // which records it as usual.
    static const auto proc = [](plat_hwnd d, uint32_t msg, uintptr_t w, intptr_t l) -> intptr_t {
        if (msg == PLAT_UI_INIT) {
            init_test_dialog(d);
            plat_ui_set_readonly(plat_ui_item(d, kind_combo), 1);
            return 1;
        }
        if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(w) == add_button)
            plat_ui_set_readonly(plat_ui_item(d, kind_combo), 0);
        return test_proc(d, msg, w, l);
    };
    play("type 105 udp\n");
    EXPECT_EQ(plat_ui_dialog_box(&test_dialog, 0, proc, 0), -1);
    EXPECT_NE(failure().find("control 105 takes no typing"), std::string::npos) << failure();
    // The order matters: choosing works while the combo is read-only, the click on 108 lifts that,
    // and only then is the same typing accepted that failed in the run above. OK therefore reads
    // "udp", not the "pipe" chosen earlier.
    play("choose 105 pipe\nexpect 105 pipe\nclick 108\ntype 105 udp\nclick 1\n");
    EXPECT_EQ(plat_ui_dialog_box(&test_dialog, 0, proc, 0), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(g.kind, "udp");
}

TEST_F(Dialogs, CloseIsCancel)
{
    // The procedure sees no separate close message: it gets a click of control 2, the Cancel
    // number, and its own Cancel branch supplies the result 2.
    play("close\n");
    EXPECT_EQ(run(), 2);
    EXPECT_EQ(g.events, (std::vector<std::string>{"click 2"}));
}

TEST_F(Dialogs, UnknownNumbersAndTemplatesAreErrorsNotCrashes)
{
    // A single step that nothing below should use up; the count at the end of the test relies on
    // it.
    play("close\n");
    EXPECT_EQ(plat_ui_dialog_box(nullptr, 0, test_proc, 0), -1);
    EXPECT_EQ(plat_ui_item(12345, 1), 0u);
    // Starts non-empty so that the check below proves the failed call wrote an empty string and
    // did not simply leave the buffer alone.
    char buf[8] = "x";
    EXPECT_EQ(plat_ui_get_text(12345, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(plat_ui_set_text(12345, "x"), 0);
    EXPECT_EQ(plat_ui_select(12345, 0), 0);
    static const auto proc = [](plat_hwnd d, uint32_t msg, uintptr_t, intptr_t) -> intptr_t {
        if (msg == PLAT_UI_INIT) {
            EXPECT_EQ(plat_ui_item(d, 4242), 0u);
            EXPECT_EQ(plat_ui_select(plat_ui_item(d, kind_combo), 3), 0);   // no such item
            EXPECT_EQ(plat_ui_set_check(plat_ui_item(d, name_edit), 1), 0);
            plat_ui_end_dialog(d, 7);
        }
        return 0;
    };
    EXPECT_EQ(plat_ui_dialog_box(&test_dialog, 0, proc, 0), 7);
    EXPECT_EQ(steps_left(), 1);   // the dialog ended in its INIT: no step was needed
}

// A registered class: paints a frame and its text, beeps at a character, shows a caret while
// it has the focus.
std::vector<std::string> class_log;

// The window procedure behind "MeterBox". It logs paints, gained focus, keys and characters to
// class_log, while losing the focus only removes the caret and leaves no entry.
intptr_t meter_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_PAINT: {
        plat_ui_text_metrics m{};
        plat_ui_get_text_metrics(w, &m);
        // The frame is the text height plus two pixels above and below, and the fill sits inside
        // it. With the height of 16 seen in the transcript, the frame is 80 by 20 and the fill 76
        // by 16 at 2, 2.
        plat_ui_sunken_edge(w, 0, 0, 80, m.height + 4);
        plat_ui_fill_rect(w, 2, 2, 76, m.height, 0xFFFFFF);
        char text[32];
        plat_ui_get_text(w, text, sizeof text);
        plat_ui_draw_text(w, 2, 2, text, -1, 0x000080);
        class_log.push_back("paint");
        break;
    }
    case PLAT_UI_SETFOCUS: plat_ui_caret(w, 1, 2, 2); class_log.push_back("focus"); break;
    case PLAT_UI_KILLFOCUS: plat_ui_caret(w, 0, 0, 0); break;
    case PLAT_UI_KEYDOWN: class_log.push_back("key " + std::to_string(wparam)); break;
    case PLAT_UI_CHAR:
        class_log.push_back(std::string("char ") + static_cast<char>(wparam));
        plat_ui_beep();
        break;
    // A message of the class's own, with a distinctive answer so that the test can check that
    // plat_ui_send hands back the procedure's return value.
    case PLAT_UI_USER + 1: return 42;
    default: break;
    }
    return 0;
}

TEST_F(Dialogs, RegisteredClassesPaintAndTakeKeys)
{
    // Static, so that repeating the test in the same process doesn't register the class again; a
    // second registration returns 0, as the next check shows.
    static bool registered = plat_ui_register_class("MeterBox", meter_proc) == 1;
    ASSERT_TRUE(registered);
    EXPECT_EQ(plat_ui_register_class("MeterBox", meter_proc), 0);
    static const plat_ui_control controls[] = {
        {1, PLAT_UI_CUSTOM, "42%", 0, 0, 80, 20, 0, "MeterBox"},
        {2, PLAT_UI_EDIT, "", 0, 30, 80, 12, 0, nullptr},
    };
    static const plat_ui_template t = {300, nullptr, "Meter", 100, 60, 2, controls};
    // Typing into the edit, control 2, sets off the rest: the custom control is sent its own
    // message, gets a new text, and the dialog ends with 1.
    static const auto proc = [](plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t) -> intptr_t {
        if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(wparam) == 2 &&
            PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CHANGE) {
            EXPECT_EQ(plat_ui_send(plat_ui_item(d, 1), PLAT_UI_USER + 1, 0, 0), 42);
            plat_ui_set_text(plat_ui_item(d, 1), "50%");
            plat_ui_end_dialog(d, 1);
        }
        return 0;
    };
    // Dialogs::SetUp resets g but not this log, so it is emptied here before the exact comparison
    // below.
    class_log.clear();
    play("key 1 F1\nkey 1 x\ntype 2 more\n");
    EXPECT_EQ(plat_ui_dialog_box(&t, 0, proc, 0), 1);
    EXPECT_EQ(failure(), "");
    // F1 arrives as a key message with code 112, whereas "x" arrives as a character and not as a
    // key. Focus is gained once for both key steps, and the final paint comes from setting the
    // text to "50%".
    EXPECT_EQ(class_log, (std::vector<std::string>{"paint", "focus", "key 112", "char x", "paint"}));
    const std::string tr = transcript();
    EXPECT_NE(tr.find("  paint 1: sunken 0 0 80 20\n  paint 1: fill 2 2 76 16 #ffffff\n"
                      "  paint 1: text 2 2 \"42%\" #000080\n"),
              std::string::npos)
        << tr;
    EXPECT_NE(tr.find("  paint 1: caret 2 2\n"), std::string::npos) << tr;
    EXPECT_NE(tr.find("beep\n"), std::string::npos) << tr;
    EXPECT_NE(tr.find("  paint 1: text 2 2 \"50%\" #000080\n"), std::string::npos) << tr;
}

TEST_F(Dialogs, AControlOfAnUnregisteredClassIsReported)
{
    static const plat_ui_control controls[] = {{1, PLAT_UI_CUSTOM, "", 0, 0, 10, 10, 0, "NoSuchClass"}};
    static const plat_ui_template t = {301, nullptr, "Odd", 20, 20, 1, controls};
    play("close\n");
    // Capturing has to start before the dialog is created, since the complaint about the class
    // goes to stderr and not into the script's failure text.
    testing::internal::CaptureStderr();
    // The procedure ends the dialog on the Cancel command that a close step brings. The result is
    // left unchecked because only the message matters here.
    plat_ui_dialog_box(&t, 0, [](plat_hwnd d, uint32_t m, uintptr_t w, intptr_t) -> intptr_t {
        if (m == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(w) == PLAT_UI_IDCANCEL)
            plat_ui_end_dialog(d, 0);
        return 0;
    }, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no class \"NoSuchClass\""), std::string::npos);
}

TEST_F(Dialogs, AScriptThatIsNoScriptIsRefusedWithItsLine)
{
    struct row {
        const char *script;
        const char *error;
    } rows[] = {
        {"wave 1\n", "line 1: no step \"wave\""},
        {"# a comment\n\nclick\n", "line 3: \"click\" needs a target"},
        {"check 3\n", "line 1: \"check\" needs an argument"},
    };
    for (const row &r : rows) {
        // Ends the driver left by the previous test or row, so that every script is offered from
        // the same starting state.
        plat_ui_driver_end();
        EXPECT_EQ(plat_ui_driver_begin(r.script), 0);
        EXPECT_EQ(failure(), r.error);
    }
}

// An up-down control steps its buddy's number within its range and tells as typing would;
// a report list's check boxes are set by the script and read by the procedure.
TEST_F(Dialogs, UpDownBuddyAndCheckedListItems)
{
    // The record kept by stepped_proc is a separate global that SetUp doesn't touch, so it is
    // cleared here and again before each failing script below.
    stepped = {};
    play(stepped_script);
    EXPECT_EQ(plat_ui_dialog_box(&stepped_dialog, 0, stepped_proc, 0), 1);
    EXPECT_EQ(failure(), "");
    // The up-down control is 302, yet its steps are reported as changes of 301, the buddy that
    // holds the number. The last change and the size read at the end agree on 2.
    EXPECT_EQ(stepped.told, (std::vector<std::string>{"301 change 2", "301 change 3", "301 change 3", "301 change 2",
                                                      "303 item", "303 item"}));
    EXPECT_EQ(stepped.size, "2");
    EXPECT_EQ(stepped.checks, (std::vector<int32_t>{1, 0}));
    EXPECT_NE(transcript().find("  check 303 1 \"Alpha\"\n"), std::string::npos) << transcript();
    // A step an up-down control does not take, and an item the list does not have.
    for (const char *bad : {"key 302 LEFT\n", "check 303 1 Gamma\n"}) {
        stepped = {};
        play(bad);
        EXPECT_EQ(plat_ui_dialog_box(&stepped_dialog, 0, stepped_proc, 0), -1) << bad;
        EXPECT_NE(failure(), "") << bad;
    }
}

TEST(ItemChecks, OnlyAListWithCheckBoxesHasThem)
{
    // With the driver ended, handle 0 stands for no control at all. Setters and getters alike must
    // answer 0 for it.
    plat_ui_driver_end();
    EXPECT_EQ(plat_ui_set_item_check(0, 0, 1), 0);
    EXPECT_EQ(plat_ui_get_item_check(0, 0), 0);
    EXPECT_EQ(plat_ui_updown_set_range(0, 1, 2), 0);
    EXPECT_EQ(plat_ui_updown_buddy(0), 0u);
}

} // namespace
