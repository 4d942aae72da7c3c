// The demonstration program as windows (the GTK face) under a private Xvfb: the main window
// with its menu and the customer dialog showing a selected row, each screenshot, played by
// the same script as on the scripted face with the same transcript.
#include "custdemo_standin.h"

#include "custdemo_app.h"

#include "platform/ui.h"
#include "ui_screenshot.h"
#include "windows_face.h"

#include <map>

namespace {

using custdemo_test::standin;

// The display is built on the first call and the same one is returned by later calls; it lives
// until the program exits.
ui_test::xvfb_display &custdemo_display()
{
    static ui_test::xvfb_display d;
    return d;
}

// The hook is handed only a caption, so the shots and their directory are kept at file level; the
// test resets both before playing.
std::map<std::string, std::string> custdemo_shots;
std::string custdemo_shot_dir;

void take_custdemo_shot(const char *caption)
{
    // The number is the count of captions stored so far, so the first file is shot0.png. A failed
    // screenshot adds no entry, which the count check in the test then reports.
    const std::string path = custdemo_shot_dir + "/shot" + std::to_string(custdemo_shots.size()) + ".png";
    if (ui_test::take_screenshot(path))
        custdemo_shots[caption] = path;
}

TEST_F(standin, TheWindowAndTheCustomerDialogAsWindows)
{
    ui_test::shown_hook_setter hook = nullptr;
    // Any reason returned skips the test. This must come before the loop, because hook is null
    // until here and is called there.
    if (const std::string why = ui_test::windows_face_missing(custdemo_display(), hook); !why.empty())
        GTEST_SKIP() << why;
    start(true);
    ui_test::windows_face_env(env, custdemo_display());
    custdemo_shots.clear();
    custdemo_shot_dir = dir.string();

    const std::string script = "menu 102\ntype 1002 1\nclick 1012\nexpect 1003 Ludwig         \n"
                               "click 1016\nclose\nanswer yes\n";
    std::string transcripts[2];
    const char *faces[] = {"script", "windows"};
    // The scripted face plays first and gives the reference transcript; the hook is set only for
    // the second pass, so the shots come from the windows face.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(faces[i]);
        env.set("VELMKIT_UI_FACE", faces[i]);
        if (i == 1)
            hook(take_custdemo_shot);
        ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
        EXPECT_EQ(custdemo::run(), 0);
        EXPECT_STREQ(plat_ui_driver_failure(), "");
        transcripts[i] = plat_ui_driver_transcript();
        plat_ui_driver_end();
    }
    hook(nullptr);
    EXPECT_EQ(transcripts[1], transcripts[0]);
    for (const char *caption : {custdemo::window_title, "salesdb7 Database - Customer Information"}) {
        SCOPED_TRACE(caption);
        // Checked before the lookups below, since operator[] would insert an empty path for a
        // missing caption.
        ASSERT_EQ(custdemo_shots.count(caption), 1u) << "no screenshot while it was shown";
        ui_test::keep_screenshot(custdemo_shots[caption], caption);
        const ui_test::screenshot_facts f = ui_test::read_screenshot(custdemo_shots[caption]);
        EXPECT_EQ(f.width, ui_test::xvfb_display::width);
        EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
    }
}

} // namespace
