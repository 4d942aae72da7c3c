// Frame windows on the scripted face: a class registered once, the menu in the transcript,
// menu commands and close requests to the procedure, the loop ended by a quit or by the last
// frame going, and the steps that do not apply to a frame.
#include "ui_fixture.h"

#include <string>
#include <vector>

namespace {

using ui_test::Script;

// Checks how a frame window's menu, close, session-end and destroy steps reach its procedure, and
// what the message loop returns. Each run clears this shared list, plays a script, creates a frame
// and runs the loop; frame_proc appends what it receives, and the list is compared in order. A
// loop ends with the posted quit code, with 0 once no frame is left, or with -1 when a step fails
// or none is left for an open frame.
std::vector<std::string> frame_seen;

// Command 9 posts quit code 7 without destroying the window, so that run records no "destroy". A
// close records itself before destroying the window, which gives "close", then "destroy".
// Returning 0 to the end-session query refuses it.
intptr_t frame_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t)
{
    switch (msg) {
    case PLAT_UI_COMMAND:
        frame_seen.push_back("command " + std::to_string(PLAT_UI_COMMAND_ID(wparam)));
        if (PLAT_UI_COMMAND_ID(wparam) == 9)
            plat_ui_post_quit(7);
        return 0;
    case PLAT_UI_CLOSE:
        frame_seen.push_back("close");
        plat_ui_destroy_window(w);
        return 0;
    case PLAT_UI_QUERYENDSESSION: frame_seen.push_back("end session"); return 0;
    case PLAT_UI_DESTROY: frame_seen.push_back("destroy"); return 0;
    default: return 0;
    }
}

// The transcript drops the & marks and the text after the tab, so the fourth entry reads "Quit 9",
// while && stands for one real ampersand: "&About 6".
const plat_ui_menu_item frame_items[] = {
    {PLAT_UI_MENU_POPUP, "&File"}, {5, "&Open"}, {0, nullptr}, {9, "&Quit\tCtrl+Q"}, {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&Help"}, {6, "&&About"}, {PLAT_UI_MENU_END, nullptr},
};
const plat_ui_menu frame_menu = {"TestMenu", sizeof frame_items / sizeof frame_items[0], frame_items};

// Both tests call this, so the first registration is made only if needed. The one after it must
// then fail each time, as must a class without a name.
void register_frame_class()
{
    const plat_ui_window_class c = {"TestFrame", frame_proc, nullptr, &frame_menu, 0xFFFFFF};
    if (plat_ui_window_class_registered("TestFrame") == 0) {
        ASSERT_EQ(plat_ui_register_window_class(&c), 1);
    }
    EXPECT_EQ(plat_ui_register_window_class(&c), 0) << "a class is registered once";
    const plat_ui_window_class nameless = {nullptr, frame_proc, nullptr, nullptr, 0};
    EXPECT_EQ(plat_ui_register_window_class(&nameless), 0);
}

using FrameScript = Script;

TEST_F(FrameScript, MenuCommandsCloseAndQuitReachTheProcedure)
{
    register_frame_class();
    struct run {
        const char *script;
        int32_t loop;
        std::vector<std::string> seen;
        const char *line;   // in the transcript
    };
    // After the refused session end the frame is still there, so the script needs its own destroy
    // step to finish.
    const run runs[] = {
        {"menu 5\nmenu 9\n", 7, {"command 5", "command 9"}, "  menu 9"},
        {"close\n", 0, {"close", "destroy"}, "window \"Main\" destroyed"},
        {"endsession\ndestroy\n", 0, {"end session", "destroy"}, "  session end refused"},
    };
    for (const run &r : runs) {
        SCOPED_TRACE(r.script);
        frame_seen.clear();
        play(r.script);
        ASSERT_NE(plat_ui_create_window("TestFrame", "Main", 0), 0u);
        EXPECT_EQ(plat_ui_message_loop(), r.loop);
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(frame_seen, r.seen);
        // rfind from position 0 can match only at the start, so the window line must open the
        // transcript.
        EXPECT_EQ(transcript().rfind("window \"Main\" class TestFrame menu TestMenu: File{Open 5, -, Quit 9} "
                                     "Help{&About 6}\n",
                                     0),
                  0u)
            << transcript();
        EXPECT_NE(transcript().find(r.line), std::string::npos) << transcript();
        plat_ui_driver_end();
    }
}

TEST_F(FrameScript, StepsThatDoNotApplyFailTheRun)
{
    register_frame_class();
    // Separators carry the number 0, yet "menu 0" must not find one as a command.
    const struct {
        const char *script;
        const char *why;
    } bad[] = {
        {"menu 77\n", "has no command 77"},
        {"menu 0\n", "has no command 0"},
        {"click 1\n", "takes only menu, close, endsession and destroy"},
        {"", "no step answers window \"Main\""},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.script);
        play(b.script);
        ASSERT_NE(plat_ui_create_window("TestFrame", "Main", 0), 0u);
        EXPECT_EQ(plat_ui_message_loop(), -1);
        EXPECT_NE(failure().find(b.why), std::string::npos) << failure();
        plat_ui_driver_end();
    }
    play("");
    // The unknown class yields no window, so the loop returns 0 at once instead of failing for
    // want of a step.
    EXPECT_EQ(plat_ui_create_window("NoSuchClass", "Main", 0), 0u);
    EXPECT_EQ(plat_ui_message_loop(), 0) << "no frame: nothing to run";
}

} // namespace
