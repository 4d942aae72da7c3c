// The settings editor's sheet as windows (the GTK face) under a private Xvfb: shown on its
// About page and screenshot, played by the same script as on the scripted face with the same
// transcript.
#include "linkset_fixture.h"

#include "ui_screenshot.h"
#include "xvfb_display.h"

#include "platform/module.h"

#include <map>

namespace {

using namespace linkset_test;

ui_test::xvfb_display &linkset_display()
{
    static ui_test::xvfb_display d;
    return d;
}

std::map<std::string, std::string> linkset_shots;
std::string linkset_shot_dir;

void take_linkset_shot(const char *caption)
{
    const std::string path = linkset_shot_dir + "/shot" + std::to_string(linkset_shots.size()) + ".png";
    if (ui_test::take_screenshot(path))
        linkset_shots[caption] = path;
}

using shown_hook_setter = void (*)(void (*)(const char *));

shown_hook_setter linkset_shown_hook()
{
    static plat_module *const m = plat_load_library("kitplatformui_gtk");
    return m != nullptr ? reinterpret_cast<shown_hook_setter>(plat_get_proc_address(m, "velmkit_ui_windows_on_shown"))
                        : nullptr;
}

TEST_F(LinksetEditor, TheSheetOnItsAboutPageAsWindows)
{
    if (!linkset_display().running())
        GTEST_SKIP() << "no X server for the windows face: " << linkset_display().why();
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no import (imagemagick) to take screenshots with";
    const shown_hook_setter hook = linkset_shown_hook();
    if (hook == nullptr)
        GTEST_SKIP() << "the windows face (libkitplatformui_gtk.so) is not built";
    env_.set("DISPLAY", linkset_display().name());
    env_.set("GSETTINGS_BACKEND", "memory");
    env_.set("NO_AT_BRIDGE", "1");
    linkset_shots.clear();
    linkset_shot_dir = dir_.str();
    hook(take_linkset_shot);

    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    play("");
    ASSERT_TRUE(linkset::load_at_start(run, 0));
    const std::string script = "expect 505 " + linkset::text_of(run, 602) + "\nexpect 507 " +
                               linkset::text_of(run, 701) + "\npage 1\npage 4\nclose\n";
    env_.set("VELMKIT_UI_FACE", "script");
    play(script);
    EXPECT_EQ(linkset::show_sheet(run, false, 3), 0);
    const std::string scripted = transcript();
    EXPECT_EQ(failure(), "");

    env_.set("VELMKIT_UI_FACE", "windows");
    play(script);
    EXPECT_EQ(linkset::show_sheet(run, false, 3), 0);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(transcript(), scripted);
    hook(nullptr);
    linkset::free_all(run);

    const std::string caption = linkset::text_of(run, 703);
    ASSERT_EQ(linkset_shots.count(caption), 1u) << "no screenshot while the sheet was shown";
    ui_test::keep_screenshot(linkset_shots[caption], "Linkset32 About");
    const ui_test::screenshot_facts f = ui_test::read_screenshot(linkset_shots[caption]);
    EXPECT_EQ(f.width, ui_test::xvfb_display::width);
    EXPECT_EQ(f.height, ui_test::xvfb_display::height);
    EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
}

} // namespace
