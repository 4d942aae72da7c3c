// The settings editor's sheet as windows (the GTK face) under a private Xvfb: shown on its
// About, Environment and Server Information pages and screenshot, played by the same script
// as on the scripted face with the same transcript.
#include "linkset_fixture.h"
#include "linkset_password.h"

#include "ui_screenshot.h"
#include "windows_face.h"
#include "xvfb_display.h"

#include "platform/module.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace linkset_test;

ui_test::xvfb_display &linkset_display()
{
    static ui_test::xvfb_display d;
    return d;
}

std::map<std::string, std::string> linkset_shots;
std::vector<std::string> linkset_shot_list;
std::string linkset_shot_dir;

void take_linkset_shot(const char *caption)
{
    const std::string path = linkset_shot_dir + "/shot" + std::to_string(linkset_shot_list.size()) + ".png";
    if (ui_test::take_screenshot(path)) {
        linkset_shots[caption] = path;
        linkset_shot_list.push_back(path);
    }
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

using ui_test::shown_hook_setter;

TEST_F(LinksetEditor, TheSheetOnItsAboutPageAsWindows)
{
    shown_hook_setter hook = nullptr;
    if (const std::string why = ui_test::windows_face_missing(linkset_display(), hook); !why.empty())
        GTEST_SKIP() << why;
    ui_test::windows_face_env(env_, linkset_display());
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

// The Environment page and the Server Information page, each the page the sheet opens on,
// shown as windows and screenshot; the same scripts give the same transcripts as on the
// scripted face.
TEST_F(LinksetEditor, TheEnvironmentAndServerPagesAsWindows)
{
    shown_hook_setter hook = nullptr;
    if (const std::string why = ui_test::windows_face_missing(linkset_display(), hook); !why.empty())
        GTEST_SKIP() << why;
    ui_test::windows_face_env(env_, linkset_display());
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    put_value(PLAT_HKEY_CURRENT_USER, "DBDATE=Y4MD-");
    put_value(PLAT_HKEY_CURRENT_USER, "VELMORTASERVER=velmsrv2");
    put_server("velmsrv", "localhost");
    put_server("velmsrv2", "127.0.0.1");
    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    struct row {
        const char *page;
        int32_t start;
        std::string script;
    };
    const row rows[] = {
        {"Environment", 0,
         "expect 204 (choose a variable)\nchoose 202 DBDATE=Y4MD-\nexpect 204 DBDATE\nexpect 205 Y4MD-\n"
         "choose 202 VELMORTASERVER=velmsrv2\nchoose 205 velmsrv\nclick 206\nclose\n"},
        {"Server Information", 1,
         "expect 305 velmsrv2\nexpect 307 127.0.0.1\nexpect 309 9088\nexpect 314 vksoctcp\nchoose 305 velmsrv\n"
         "expect 307 localhost\nclose\n"},
    };
    std::vector<std::string> shots;
    for (const row &r : rows) {
        SCOPED_TRACE(r.page);
        play("");
        ASSERT_TRUE(linkset::load_at_start(run, 0));
        env_.set("VELMKIT_UI_FACE", "script");
        play(r.script);
        EXPECT_EQ(linkset::show_sheet(run, false, r.start), 0);
        const std::string scripted = transcript();
        EXPECT_EQ(failure(), "") << scripted;

        play("");
        ASSERT_TRUE(linkset::load_at_start(run, 0));
        linkset_shot_list.clear();
        linkset_shot_dir = dir_.str();
        hook(take_linkset_shot);
        env_.set("VELMKIT_UI_FACE", "windows");
        play(r.script);
        EXPECT_EQ(linkset::show_sheet(run, false, r.start), 0);
        hook(nullptr);
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(transcript(), scripted);
        linkset::free_all(run);
        ASSERT_EQ(linkset_shot_list.size(), 1u) << "no screenshot while the sheet was shown";
        const std::string kept = dir_.str() + "/" + r.page + ".png";
        std::rename(linkset_shot_list[0].c_str(), kept.c_str());
        ui_test::keep_screenshot(kept, std::string("Linkset32 ") + r.page);
        const ui_test::screenshot_facts f = ui_test::read_screenshot(kept);
        EXPECT_EQ(f.width, ui_test::xvfb_display::width);
        EXPECT_EQ(f.height, ui_test::xvfb_display::height);
        EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
        shots.push_back(file_text(kept));
    }
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_NE(shots[0], shots[1]) << "the two pages look the same";
}

// The number of pixels in which a region (WxH+X+Y) of two screenshots differs; -1 when they
// cannot be compared.
long pixels_differing(const std::string &a, const std::string &b, const std::string &region)
{
    const std::string cmd = "compare -metric AE '" + a + "[" + region + "]' '" + b + "[" + region + "]' null: 2>&1";
    long n = -1;
    if (std::FILE *p = ::popen(cmd.c_str(), "r"); p != nullptr) {
        double v = -1;
        if (std::fscanf(p, "%lf", &v) == 1)
            n = static_cast<long>(v);
        ::pclose(p);
    }
    return n;
}

// The password typed into the field once the Host Information page is shown, as the
// field's keys would type it.
std::string typed_password;

intptr_t typed_hosts(plat_hwnd page, uint32_t msg, uintptr_t w, intptr_t l)
{
    const intptr_t r = linkset::host_proc(page, msg, w, l);
    if (msg == PLAT_UI_NOTIFY && w == PLAT_UI_PSN_SETACTIVE) {
        const plat_hwnd field = plat_ui_item(page, 404);
        plat_ui_set_focus(field);
        for (char c : typed_password)
            plat_ui_send(field, PLAT_UI_CHAR, static_cast<unsigned char>(c), 0);
    }
    return r;
}

// The Host Information page with a typed password, shown as windows: the same transcript as
// on the scripted face, and screenshots in which two passwords of one length look the same
// (nothing of the text is drawn) while another length looks different.
TEST_F(LinksetEditor, TheHostPageWithATypedPasswordAsWindows)
{
    shown_hook_setter hook = nullptr;
    if (const std::string why = ui_test::windows_face_missing(linkset_display(), hook); !why.empty())
        GTEST_SKIP() << why;
    ui_test::windows_face_env(env_, linkset_display());
    env_.set("VELMKIT_PASSWORD_KEYFILE", dir_.str() + "/password.key");
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    put_host("pw", "ann", "stored-pw", "P");
    plat_ui_register_class(linkset::password_class, linkset::password_field_proc);
    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    const plat_ui_page pages[] = {
        {plat_ui_find_template(run.texts, 103, nullptr), "Host Information", typed_hosts, 2},
        {plat_ui_find_template(run.texts, 104, nullptr), "About", linkset::about_proc, 3},
    };
    const plat_ui_sheet sheet{0, "Velmkit Settings", "", PLAT_UI_PSH_HASHELP, 0, 2, pages};
    const std::string script = "expect 312 pw\nexpect 303 ann\nkey 404 LEFT\nclose\n";
    std::map<std::string, std::string> shots;
    for (const char *password : {"secret123", "different", "a-longer-password"}) {
        SCOPED_TRACE(password);
        typed_password = password;
        run.current_host[0] = '\0';   // no host chosen before: the first is shown
        play("");
        ASSERT_TRUE(linkset::load_at_start(run, 0));
        env_.set("VELMKIT_UI_FACE", "script");
        play(script);
        EXPECT_EQ(plat_ui_property_sheet(&sheet), 0);
        linkset::forget_host_page();
        const std::string scripted = transcript();
        EXPECT_EQ(failure(), "") << scripted;
        EXPECT_EQ(scripted.find(password), std::string::npos) << scripted;
        EXPECT_NE(scripted.find("text 4 2 \"" + std::string(std::max<size_t>(std::strlen(password), 5), '*') + "\""),
                  std::string::npos)
            << scripted;

        play("");
        run.current_host[0] = '\0';
        ASSERT_TRUE(linkset::load_at_start(run, 0));
        linkset_shot_list.clear();
        linkset_shot_dir = dir_.str();
        hook(take_linkset_shot);
        env_.set("VELMKIT_UI_FACE", "windows");
        play(script);
        EXPECT_EQ(plat_ui_property_sheet(&sheet), 0);
        hook(nullptr);
        linkset::forget_host_page();
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(transcript(), scripted);
        ASSERT_EQ(linkset_shot_list.size(), 1u) << "no screenshot while the sheet was shown";
        const std::string kept = dir_.str() + "/host-" + password + ".png";
        std::rename(linkset_shot_list[0].c_str(), kept.c_str());
        ui_test::keep_screenshot(kept, std::string("Linkset32 Host Information ") + password);
        const ui_test::screenshot_facts f = ui_test::read_screenshot(kept);
        EXPECT_EQ(f.width, ui_test::xvfb_display::width);
        EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
        shots[password] = kept;
        linkset::free_all(run);
    }
    typed_password.clear();
    ASSERT_EQ(shots.size(), 3u);
    // The password field's row on the screen: the sheet is centred on the private display, and
    // the field lies at (70, 74) dialog units of its page.  (The combo boxes above it are left
    // out: GTK may catch them mid-way through a state's animation.)
    const std::string field_row = "300x34+380+362";
    EXPECT_EQ(pixels_differing(shots["secret123"], shots["different"], field_row), 0)
        << "two passwords of one length must look the same";
    EXPECT_GT(pixels_differing(shots["secret123"], shots["a-longer-password"], field_row), 0)
        << "the field shows an asterisk a character";
}

} // namespace
