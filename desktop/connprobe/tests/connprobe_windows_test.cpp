// The tool's three pages as GTK windows under a private Xvfb, each the page the sheet opens
// on: the same script gives the same transcript as on the scripted face, and each page is
// screenshot (the screen's size, more than one colour, the pages unlike each other).
#include "connprobe.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "ui_fixture.h"
#include "ui_screenshot.h"
#include "windows_face.h"
#include "xvfb_display.h"

#include "platform/module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs each page twice from the same script, first on the scripted face and then as real windows,
// and requires equal transcripts. While the windows are up, a hook calls take_shot(), which leaves
// its picture's path in shots for the test to check. The display is made on the first call and
// shared from then on. The hook is a plain function without a context argument, so shots and
// shot_dir are file-wide and must be set before it is installed.
ui_test::xvfb_display &display()
{
    static ui_test::xvfb_display d;
    return d;
}

std::vector<std::string> shots;
std::string shot_dir;

void take_shot(const char *)
{
    // The number of shots so far makes the name: shot0.png first, then shot1.png. A failed shot is
    // not listed, so the count check in the test notices it.
    const std::string path = shot_dir + "/shot" + std::to_string(shots.size()) + ".png";
    if (ui_test::take_screenshot(path))
        shots.push_back(path);
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ConnprobeWindows : public ui_test::Script {};

TEST_F(ConnprobeWindows, EachPageAsWindows)
{
    ui_test::shown_hook_setter hook = nullptr;
    // The call also fills in hook, which is used only when nothing is missing.
    if (const std::string why = ui_test::windows_face_missing(display(), hook); !why.empty())
        GTEST_SKIP() << why;
    kit_test::scratch_dir dir("connprobe_windows");
    kit_test::env_guard env;
    ui_test::windows_face_env(env, display());
    const connprobe::outside kept = connprobe::the_outside();
    connprobe::the_outside().close = [](plat_hwnd page) { plat_ui_end_dialog(plat_ui_sheet_of(page), 0); };
    connprobe::the_outside().driver_manager = [] { return true; };
    const connprobe::application app;
    struct row {
        const char *page;
        int32_t start;
        std::string script;
    };
    // The start index counts from 0, while the page command in scripts counts from 1.
    const row rows[] = {
        {"TCP-IP", 0, "expect 1023 " + app.computer_name + "\nexpect 1011 \nclick 1012\n"},
        {"CONDUVIA", 1, "type 1002 ann\ntype 1008 hidden-pw\ntype 1010 demo\nclick 1013\n"},
        {"ODBC", 2, "type 1015 velm_e2e\nexpect 1020 \nclick 1014\n"},
    };
    std::vector<std::string> kept_shots;
    for (const row &r : rows) {
        SCOPED_TRACE(r.page);
        env.set("VELMKIT_UI_FACE", "script");
        play(r.script);
        EXPECT_EQ(connprobe::run_sheet(app, r.start), 0);
        const std::string scripted = transcript();
        EXPECT_EQ(failure(), "") << scripted;

        // Emptied for each page, so that the count below speaks of this run alone.
        shots.clear();
        shot_dir = dir.str();
        hook(take_shot);
        env.set("VELMKIT_UI_FACE", "windows");
        play(r.script);
        EXPECT_EQ(connprobe::run_sheet(app, r.start), 0);
        hook(nullptr);
        EXPECT_EQ(failure(), "");
        // The scripted run serves as the reference, so no expected transcript has to be kept here.
        EXPECT_EQ(transcript(), scripted);
        EXPECT_EQ(transcript().find("hidden-pw"), std::string::npos);
        ASSERT_EQ(shots.size(), 1u) << "no screenshot while the sheet was shown";
        const std::string path = dir.str() + "/" + r.page + ".png";
        // Renamed after its page, because the next page writes shot0.png again.
        std::rename(shots[0].c_str(), path.c_str());
        ui_test::keep_screenshot(path, std::string("ConnProbe ") + r.page);
        const ui_test::screenshot_facts f = ui_test::read_screenshot(path);
        EXPECT_EQ(f.width, ui_test::xvfb_display::width);
        EXPECT_EQ(f.height, ui_test::xvfb_display::height);
        EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
        kept_shots.push_back(file_text(path));
    }
    connprobe::the_outside() = kept;
    ASSERT_EQ(kept_shots.size(), 3u);
    // Equal bytes would mean that the sheet had opened on the same page twice.
    EXPECT_NE(kept_shots[0], kept_shots[1]);
    EXPECT_NE(kept_shots[1], kept_shots[2]);
}

} // namespace
