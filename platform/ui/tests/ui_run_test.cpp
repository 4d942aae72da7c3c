// The sample program run with a script in its environment: its transcript file, its output
// and its exit status; the same script played by the test's driver in this process gives the
// same transcript.  Without a display and without a script the program says so and ends with
// status 2; a script that does not answer a box ends it with status 3.
#include "ui_fixture.h"
#include "ui_sample_sheet.h"
#include "ui_screenshot.h"
#include "xvfb_display.h"

#include "scratch_dir.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

struct outcome {
    int status;
    std::string out;
    std::string err;
    std::string transcript;
};

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The sample run with the script (none: null), and the settings in `more` ("NAME=value ...").
outcome run_sample(const kit_test::scratch_dir &dir, const std::string *script, const std::string &more = "")
{
    const std::string base = dir.path().string();
    std::string env = "env -u DISPLAY -u VELMKIT_UI_SCRIPT -u VELMKIT_UI_TRANSCRIPT -u VELMKIT_UI_FACE " + more;
    if (script != nullptr) {
        std::ofstream(base + "/script") << *script;
        env += " VELMKIT_UI_SCRIPT=" + base + "/script VELMKIT_UI_TRANSCRIPT=" + base + "/transcript";
    }
    const std::string cmd = env + " " + UI_SAMPLE_PATH + " >" + base + "/out 2>" + base + "/err";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(base + "/out"), read_file(base + "/err"),
            read_file(base + "/transcript")};
}

TEST(UiRun, ASheetPlayedByTheScriptOfTheEnvironment)
{
    kit_test::scratch_dir dir("ui_run");
    const std::string script = ui_sample::script;
    const outcome o = run_sample(dir, &script);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "result 1 saved \"Velmorta Demo\"\n");
    EXPECT_NE(o.transcript.find("box question \"Sample\": \"Save the settings?\" [yes no] -> yes\n"),
              std::string::npos)
        << o.transcript;

    // The same script through the driver, in this process.
    ASSERT_EQ(plat_ui_driver_begin(ui_sample::script), 1);
    ui_sample::saved.clear();
    EXPECT_EQ(ui_sample::run(), 1);
    EXPECT_EQ(ui_sample::saved, "Velmorta Demo");
    EXPECT_EQ(std::string(plat_ui_driver_transcript()), o.transcript);
    plat_ui_driver_end();
}

// The end-to-end run: the sample under Xvfb on windows, played by the script of its
// environment, writes the transcript it writes without windows and a screenshot of its sheet
// with the question over it.
TEST(UiRun, TheSampleOnWindowsUnderXvfb)
{
    static ui_test::xvfb_display server;
    if (!server.running())
        GTEST_SKIP() << "no X server for the windows face: " << server.why();
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no import (imagemagick) to take screenshots with";
    kit_test::scratch_dir dir("ui_run");
    const std::string script = ui_sample::script;
    const outcome scripted = run_sample(dir, &script);
    ASSERT_EQ(scripted.status, 0) << scripted.err;

    const std::string shot = dir.path().string() + "/screen.png";
    const outcome o = run_sample(dir, &script,
                                 "DISPLAY=" + server.name() + " GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1" +
                                     " VELMKIT_UI_FACE=windows VELMKIT_UI_SAMPLE_SHOT=" + shot);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "result 1 saved \"Velmorta Demo\"\n");
    EXPECT_EQ(o.transcript, scripted.transcript);
    const ui_test::screenshot_facts f = ui_test::read_screenshot(shot);
    EXPECT_EQ(f.width, ui_test::xvfb_display::width);
    EXPECT_EQ(f.height, ui_test::xvfb_display::height);
    EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
    ui_test::keep_screenshot(shot, "sample_on_windows");
}

TEST(UiRun, WithoutADisplayOrAScriptTheProgramSaysSo)
{
    kit_test::scratch_dir dir("ui_run");
    const outcome o = run_sample(dir, nullptr);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("there is no display and no script (VELMKIT_UI_SCRIPT)"), std::string::npos) << o.err;
}

TEST(UiRun, TheFaceSettingIsChecked)
{
    kit_test::scratch_dir dir("ui_run");
    const std::string script = ui_sample::script;
    struct row {
        const char *more;
        const char *error;
    } rows[] = {
        {"VELMKIT_UI_FACE=gtk", "ui: VELMKIT_UI_FACE is \"gtk\": it may be \"windows\" or \"script\""},
        {"VELMKIT_UI_FACE=windows", "ui: there is no display (DISPLAY) to show windows on"},
        {"VELMKIT_UI_FACE=windows DISPLAY=:1999", "ui: the display :1999 cannot be opened"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.more);
        const outcome o = run_sample(dir, &script, r.more);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(r.error), std::string::npos) << o.err;
    }
}

TEST(UiRun, AnUnansweredBoxEndsTheRunWithItsText)
{
    kit_test::scratch_dir dir("ui_run");
    const std::string script = "type 1 x\nclick apply\n";
    const outcome o = run_sample(dir, &script);
    EXPECT_EQ(o.status, 3);
    EXPECT_NE(o.err.find("ui script: no step answers the box \"Sample\": \"Save the settings?\""),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.transcript.find("FAILED: "), std::string::npos);
}

} // namespace
