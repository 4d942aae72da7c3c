// The driver's setup sheet as GTK windows under a private Xvfb: the same script gives the
// same transcript as on the scripted face (a name typed, the registry's server chosen, every
// page shown, a refused fetch-buffer size answered), no password is shown, and the sheet is
// screenshot.
#include "connect_fixture.h"

#include "env_guard.h"
#include "scratch_dir.h"
#include "ui_screenshot.h"
#include "windows_face.h"
#include "xvfb_display.h"

#include "platform/ui.h"

#include <odbcinst.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// Runs one dialog script twice through ConfigDSNW, first on the scripted face and then as real
// windows, and compares the two transcripts. The scripted run's transcript is the reference for
// the second. While the windows run, a hook collects screenshots in file-level variables, and the
// first of them is renamed, kept and measured.
extern "C" BOOL ConfigDSNW(HWND, WORD, LPCWSTR, LPCWSTR);

namespace {

using namespace conn_test;

// Built on the first call and shared by later ones.
ui_test::xvfb_display &display()
{
    static ui_test::xvfb_display d;
    return d;
}

std::vector<std::string> shots;
// Has to be set before the hook is installed, because take_shot builds its paths from it.
std::string shot_dir;

// Numbers a file by the shots already kept, so a failed capture adds nothing and its number is
// used again.
void take_shot(const char *)
{
    const std::string path = shot_dir + "/shot" + std::to_string(shots.size()) + ".png";
    if (ui_test::take_screenshot(path))
        shots.push_back(path);
}

BOOL add_with_window()
{
    const std::u16string driver = u"Velm Sheet";
    // The explicit length keeps both nulls (4 characters + 2 = 6); without it the string would
    // stop at the first one and lose the list's end mark.
    const std::u16string list(u"DSN=\0\0", 6);
    return ConfigDSNW(reinterpret_cast<HWND>(1), ODBC_ADD_DSN, reinterpret_cast<LPCWSTR>(driver.c_str()),
                      reinterpret_cast<LPCWSTR>(list.c_str()));
}

TEST_F(Connect, DriverSetupSheetAsWindows)
{
    ui_test::shown_hook_setter hook = nullptr;
    if (const std::string why = ui_test::windows_face_missing(display(), hook); !why.empty())
        GTEST_SKIP() << why;
    kit_test::scratch_dir dir("odbc_sheet_windows");
    ui_test::windows_face_env(vars, display());
    // 40000 is above the range, so the first "page 4" is refused and the field becomes 32767; the
    // second "page 4" then gets through.
    const std::string script = "type 1201 winsheet\npage 2\nchoose 1301 velmsrv\ntype 1306 conndb\ntype 1307 " +
                               std::string(user) + "\ntype 1308 " + password +
                               "\npage 3\ntype 1408 40000\npage 4\nanswer ok\nexpect 1408 32767\npage 4\npage 5\n"
                               "close\n";
    vars.set("VELMKIT_UI_FACE", "script");
    ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1);
    EXPECT_EQ(add_with_window(), 0);
    // Copied into a string before the run ends, since it is compared after the second run.
    const std::string scripted = plat_ui_driver_transcript();
    EXPECT_STREQ(plat_ui_driver_failure(), "") << scripted;
    plat_ui_driver_end();

    shots.clear();
    shot_dir = dir.str();
    hook(take_shot);
    vars.set("VELMKIT_UI_FACE", "windows");
    ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
    EXPECT_EQ(add_with_window(), 0);
    // Removed once the sheet has closed, so take_shot is not called for later windows.
    hook(nullptr);
    const std::string shown = plat_ui_driver_transcript();
    EXPECT_STREQ(plat_ui_driver_failure(), "") << shown;
    plat_ui_driver_end();
    EXPECT_EQ(shown, scripted);
    EXPECT_EQ(shown.find(password), std::string::npos) << shown;
    // Stops the test here when empty, as shots[0] is read below.
    ASSERT_GE(shots.size(), 1u) << "no screenshot while the sheet was shown";
    const std::string path = dir.str() + "/setup_sheet.png";
    std::rename(shots[0].c_str(), path.c_str());
    ui_test::keep_screenshot(path, "ODBC setup sheet");
    const ui_test::screenshot_facts f = ui_test::read_screenshot(path);
    EXPECT_EQ(f.width, ui_test::xvfb_display::width);
    EXPECT_EQ(f.height, ui_test::xvfb_display::height);
    EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
}

} // namespace
