// The demonstration program as windows (the GTK face) under a private Xvfb: the main window
// with its menu and the customer dialog showing a selected row, each screenshot, played by
// the same script as on the scripted face with the same transcript.
#include "custdemo_standin.h"

#include "custdemo_app.h"

#include "platform/module.h"
#include "platform/ui.h"
#include "ui_screenshot.h"
#include "xvfb_display.h"

#include <map>

namespace {

using custdemo_test::standin;

ui_test::xvfb_display &custdemo_display()
{
    static ui_test::xvfb_display d;
    return d;
}

std::map<std::string, std::string> custdemo_shots;
std::string custdemo_shot_dir;

void take_custdemo_shot(const char *caption)
{
    const std::string path = custdemo_shot_dir + "/shot" + std::to_string(custdemo_shots.size()) + ".png";
    if (ui_test::take_screenshot(path))
        custdemo_shots[caption] = path;
}

using shown_hook_setter = void (*)(void (*)(const char *));

TEST_F(standin, TheWindowAndTheCustomerDialogAsWindows)
{
    if (!custdemo_display().running())
        GTEST_SKIP() << "no X server for the windows face: " << custdemo_display().why();
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no import (imagemagick) to take screenshots with";
    // Loaded once for the program's life, as the face itself is.
    static plat_module *const face = plat_load_library("kitplatformui_gtk");
    const auto hook = face != nullptr ? reinterpret_cast<shown_hook_setter>(
                                            plat_get_proc_address(face, "velmkit_ui_windows_on_shown"))
                                      : nullptr;
    if (hook == nullptr)
        GTEST_SKIP() << "the windows face (libkitplatformui_gtk.so) is not built";
    start(true);
    env.set("DISPLAY", custdemo_display().name());
    env.set("GSETTINGS_BACKEND", "memory");
    env.set("NO_AT_BRIDGE", "1");
    custdemo_shots.clear();
    custdemo_shot_dir = dir.string();

    const std::string script = "menu 102\ntype 1002 1\nclick 1012\nexpect 1003 Ludwig         \n"
                               "click 1016\nclose\nanswer yes\n";
    std::string transcripts[2];
    const char *faces[] = {"script", "windows"};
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
        ASSERT_EQ(custdemo_shots.count(caption), 1u) << "no screenshot while it was shown";
        ui_test::keep_screenshot(custdemo_shots[caption], caption);
        const ui_test::screenshot_facts f = ui_test::read_screenshot(custdemo_shots[caption]);
        EXPECT_EQ(f.width, ui_test::xvfb_display::width);
        EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
    }
}

} // namespace
