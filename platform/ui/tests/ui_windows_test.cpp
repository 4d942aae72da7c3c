// The windows face (GTK 3) under a private Xvfb: a dialog of every kind of control, a sheet
// and a box shown as windows and screenshot; what a script types into the widgets reaches the
// model and the procedure, and what the procedure sets through the model shows in the
// widgets; and each script played on windows writes the transcript the scripted face writes.
#include "ui_fixture.h"
#include "ui_sample_sheet.h"
#include "ui_screenshot.h"
#include "xvfb_display.h"

#include "env_guard.h"
#include "platform/module.h"
#include "scratch_dir.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

namespace {

using namespace ui_test;

// One X server for the whole test program: GTK keeps its connection until the process ends.
xvfb_display &server()
{
    static xvfb_display d;
    return d;
}

// The windows face's own test hooks, from its library.
struct windows_hooks {
    int32_t (*text)(plat_hwnd, char *, int32_t) = nullptr;
    void (*on_shown)(void (*)(const char *)) = nullptr;
    void *(*widget)(plat_hwnd) = nullptr;
    void (*by_person)(int32_t) = nullptr;
};

windows_hooks hooks()
{
    windows_hooks h;
    static plat_module *const m = plat_load_library("kitplatformui_gtk");
    if (m != nullptr) {
        h.text = reinterpret_cast<int32_t (*)(plat_hwnd, char *, int32_t)>(
            plat_get_proc_address(m, "velmkit_ui_windows_text"));
        h.on_shown =
            reinterpret_cast<void (*)(void (*)(const char *))>(plat_get_proc_address(m, "velmkit_ui_windows_on_shown"));
        h.widget = reinterpret_cast<void *(*)(plat_hwnd)>(plat_get_proc_address(m, "velmkit_ui_windows_widget"));
        h.by_person = reinterpret_cast<void (*)(int32_t)>(plat_get_proc_address(m, "velmkit_ui_windows_by_person"));
    }
    return h;
}

// Screenshots taken as windows are shown: caption -> file.
std::map<std::string, std::string> shots;
std::string shot_dir;

void take_shot(const char *caption)
{
    const std::string path = shot_dir + "/shot" + std::to_string(shots.size()) + ".png";
    if (take_screenshot(path))
        shots[caption] = path;
}

class Windows : public Script {
protected:
    void SetUp() override
    {
        if (!server().running())
            GTEST_SKIP() << "no X server for the windows face: " << server().why();
        if (std::system("command -v import >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no import (imagemagick) to take screenshots with";
        env_.set("DISPLAY", server().name());
        // GTK of the tests keeps its settings in memory and looks for no accessibility bus:
        // no session daemons are started for it.
        env_.set("GSETTINGS_BACKEND", "memory");
        env_.set("NO_AT_BRIDGE", "1");
        // A person's keys in these tests are synthetic core X events, which GDK reads only
        // from core devices.
        env_.set("GDK_CORE_DEVICE_EVENTS", "1");
        h_ = hooks();
        if (h_.text == nullptr || h_.on_shown == nullptr)
            GTEST_SKIP() << "the windows face (libkitplatformui_gtk.so) is not built";
        shots.clear();
        shot_dir = dir_.path().string();
        h_.on_shown(take_shot);
    }
    void TearDown() override
    {
        if (h_.on_shown != nullptr)
            h_.on_shown(nullptr);
        Script::TearDown();
    }

    // Installs the script on the windows face, or on the scripted face.
    void play_on(const std::string &script, bool windows)
    {
        plat_ui_driver_end();
        env_.set("VELMKIT_UI_FACE", windows ? "windows" : "script");
        ASSERT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
    }

    // What the windows show of control id of dialog d.
    std::string shown(plat_hwnd d, int32_t id) const
    {
        char buf[256];
        return h_.text(plat_ui_item(d, id), buf, sizeof buf) >= 0 ? std::string(buf) : std::string("(no widget)");
    }

    static void expect_screen(const std::string &caption)
    {
        SCOPED_TRACE(caption);
        ASSERT_EQ(shots.count(caption), 1u) << "no screenshot while it was shown";
        keep_screenshot(shots[caption], caption);
        const screenshot_facts f = read_screenshot(shots[caption]);
        EXPECT_EQ(f.width, xvfb_display::width);
        EXPECT_EQ(f.height, xvfb_display::height);
        EXPECT_GT(f.colours, 1) << "the screen is one colour: nothing was drawn";
    }

    kit_test::env_guard env_;
    kit_test::scratch_dir dir_{"ui_windows"};
    windows_hooks h_;
};

// ---- a dialog of every kind ----

struct run_record {
    std::vector<std::string> events;
    std::map<int32_t, std::string> shown_at_add;   // what the windows showed when Add was pressed
    std::string name, secret;
    int paints = 0;
};
run_record rec;
int32_t (*windows_text)(plat_hwnd, char *, int32_t) = nullptr;

intptr_t drawn_meter_proc(plat_hwnd w, uint32_t msg, uintptr_t, intptr_t)
{
    if (msg == PLAT_UI_PAINT) {
        plat_ui_sunken_edge(w, 0, 0, 80, 40);
        plat_ui_fill_rect(w, 2, 2, 76, 36, 0x2040C0);
        plat_ui_set_pen(w, 0xFFFFFF, 2);
        plat_ui_line(w, 2, 38, 78, 2);
        char text[16];
        plat_ui_get_text(w, text, sizeof text);
        plat_ui_draw_text(w, 4, 4, text, -1, 0xFFFF00);
        ++rec.paints;
    }
    return 0;
}

intptr_t every_kind_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_INIT) {
        init_test_dialog(d);
        return 1;
    }
    if (msg != PLAT_UI_COMMAND)
        return 0;
    const int32_t id = PLAT_UI_COMMAND_ID(wparam);
    const int32_t code = PLAT_UI_COMMAND_CODE(wparam);
    rec.events.push_back(std::to_string(code) + " " + std::to_string(id));
    if (id == name_edit && code == PLAT_UI_CHANGE) {
        // Set through the model: the read-only edit shows the name in capitals.
        std::string upper = text_of(d, name_edit);
        for (char &c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        plat_ui_set_text(plat_ui_item(d, shown_edit), upper.c_str());
    }
    if (code != PLAT_UI_CLICKED)
        return 0;
    if (id == add_button) {
        if (windows_text != nullptr)
            for (int32_t c : {name_edit, short_edit, shown_edit, secret_edit, kind_combo, mode_combo}) {
                char buf[64];
                rec.shown_at_add[c] = windows_text(plat_ui_item(d, c), buf, sizeof buf) >= 0 ? buf : "(none)";
            }
        plat_ui_add_item(plat_ui_item(d, names_list), text_of(d, name_edit).c_str());
    } else if (id == PLAT_UI_IDOK) {
        rec.name = text_of(d, name_edit);
        rec.secret = text_of(d, secret_edit);
        plat_ui_end_dialog(d, 1);
    } else if (id == PLAT_UI_IDCANCEL) {
        plat_ui_end_dialog(d, 2);
    }
    return 0;
}

TEST_F(Windows, EveryKindOfControlIsAWidgetAndTypingFlowsBothWays)
{
    static const bool registered = plat_ui_register_class("TestMeter", drawn_meter_proc) == 1;
    ASSERT_TRUE(registered);
    const std::string script = "type 101 Alice\n"
                               "type 102 abcdefgh\n"
                               "type 104 s3cret\n"
                               "type 105 ipc\n"
                               "choose 105 pipe\n"
                               "choose 106 LM\n"
                               "check 107 1\n"
                               "click 107\n"
                               "click 108\n"
                               "choose 109 Alice\n"
                               "expect 103 ALICE\n"
                               "click ok\n";
    // The scripted face first: the transcript and what the procedure was told.
    play_on(script, false);
    rec = run_record{};
    windows_text = nullptr;
    EXPECT_EQ(plat_ui_dialog_box(&every_kind_dialog, 0, every_kind_proc, 0), 1);
    EXPECT_EQ(failure(), "");
    const std::string scripted = transcript();
    const run_record on_script = rec;

    play_on(script, true);
    rec = run_record{};
    windows_text = h_.text;
    EXPECT_EQ(plat_ui_dialog_box(&every_kind_dialog, 0, every_kind_proc, 0), 1);
    windows_text = nullptr;
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(steps_left(), 0);
    EXPECT_EQ(transcript(), scripted);
    EXPECT_EQ(rec.events, on_script.events);
    EXPECT_EQ(rec.name, "Alice");
    EXPECT_EQ(rec.secret, "s3cret");
    // Typed into the widgets and set through the model, as the windows showed them.
    EXPECT_EQ(rec.shown_at_add, (std::map<int32_t, std::string>{{name_edit, "Alice"},
                                                                 {short_edit, "abcd"},
                                                                 {shown_edit, "ALICE"},
                                                                 {secret_edit, "******"},
                                                                 {kind_combo, "pipe"},
                                                                 {mode_combo, "LM"}}));
    // The class was drawn by GTK through its procedure, beyond the paints the model asked for.
    EXPECT_GT(rec.paints, on_script.paints);
    expect_screen("Every Kind");
}

// ---- a sheet and a box ----

TEST_F(Windows, TheSampleSheetAndItsQuestionAsWindows)
{
    play_on(ui_sample::script, false);
    ui_sample::saved.clear();
    EXPECT_EQ(ui_sample::run(), 1);
    const std::string scripted = transcript();

    play_on(ui_sample::script, true);
    ui_sample::saved.clear();
    EXPECT_EQ(ui_sample::run(), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(ui_sample::saved, "Velmorta Demo");
    EXPECT_EQ(transcript(), scripted);
    expect_screen("Sample Settings");
    expect_screen("Sample");   // the question over the sheet
}

// A page that refuses to be left while its edit is empty: the notebook stays on it.
const plat_ui_control stay_row[] = {{1, PLAT_UI_EDIT, "", 4, 4, 100, 12, 0, nullptr}};
const plat_ui_template stay_a = {121, nullptr, "First", 150, 60, 1, stay_row};
const plat_ui_template stay_b = {122, nullptr, "Second", 150, 60, 0, nullptr};

intptr_t stay_proc(plat_hwnd p, uint32_t msg, uintptr_t wparam, intptr_t)
{
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_CODE(wparam) == PLAT_UI_CHANGE)
        plat_ui_page_changed(p, 1);
    if (msg == PLAT_UI_NOTIFY && wparam == PLAT_UI_PSN_KILLACTIVE)
        return plat_ui_text_length(plat_ui_item(p, 1)) == 0 ? 1 : 0;
    return 0;
}

TEST_F(Windows, APageThatRefusesToBeLeftStaysOnWindowsToo)
{
    static const plat_ui_page pages[] = {{&stay_a, nullptr, stay_proc, 0}, {&stay_b, nullptr, ui_sample::about_proc, 0}};
    static const plat_ui_sheet sheet = {0, "Stay", nullptr, 0, 0, 2, pages};
    const std::string script = "page 2\ntype 1 x\npage 2\npage 1\nclick apply\nclose\n";
    play_on(script, false);
    EXPECT_EQ(plat_ui_property_sheet(&sheet), 1);
    const std::string scripted = transcript();
    EXPECT_NE(scripted.find("page 1 stays\n"), std::string::npos) << scripted;

    play_on(script, true);
    EXPECT_EQ(plat_ui_property_sheet(&sheet), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(transcript(), scripted);
}

// The up-down control's arrows and the list's check boxes as widgets: the same steps, told
// and read, and the same transcript as without windows.
TEST_F(Windows, UpDownAndCheckedListAsWindows)
{
    stepped = {};
    play_on(stepped_script, false);
    EXPECT_EQ(plat_ui_dialog_box(&stepped_dialog, 0, stepped_proc, 0), 1);
    const stepped_record scripted = stepped;
    const std::string scripted_transcript = transcript();

    stepped = {};
    play_on(stepped_script, true);
    EXPECT_EQ(plat_ui_dialog_box(&stepped_dialog, 0, stepped_proc, 0), 1);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(stepped.told, scripted.told);
    EXPECT_EQ(stepped.size, "2");
    EXPECT_EQ(stepped.checks, scripted.checks);
    EXPECT_EQ(transcript(), scripted_transcript);
    expect_screen("Stepped");
}

// Boxes of each kind, a file chooser with filters (the overwrite question is the model's, over
// it) and help popups, answered on windows as without them.
TEST_F(Windows, BoxesFileDialogsAndHelpAsWindows)
{
    const std::string existing = dir_.path().string() + "/settings.dsn";
    std::ofstream(existing) << "[ODBC]\n";
    const std::string script = "answer ok\nanswer cancel\nanswer no\n"
                               "file " + dir_.path().string() + "/settings\nanswer no\n"
                               "file " + dir_.path().string() + "/other\n"
                               "file cancel\n"
                               "file settings\n";
    auto run = [&] {
        std::vector<int32_t> answers;
        answers.push_back(plat_ui_message_box(0, "Connected.", "Test", PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION));
        answers.push_back(plat_ui_message_box(0, "Try again?", "Test", PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_WARNING));
        answers.push_back(plat_ui_message_box(0, "Remove it?", "Test", PLAT_UI_MB_YESNO | PLAT_UI_MB_STOP));
        for (int i = 0; i < 2; ++i) {
            char name[512] = "first.dsn";
            plat_ui_file_request r{0, 1, "Save as a File Data Source", "File Data Sources (*.dsn)|*.dsn|All Files|*||",
                                   "dsn", PLAT_UI_OFN_OVERWRITEPROMPT, name, sizeof name};
            answers.push_back(plat_ui_file_dialog(&r));
        }
        // Opening from the folder: a name without a folder is taken in it.
        char name[512] = "*.dsn";
        const std::string folder = dir_.path().string();
        plat_ui_file_request r{0, 0, "Select a File Data Source", "File Data Sources (*.dsn)|*.dsn|All Files|*||",
                               "dsn", PLAT_UI_OFN_MUSTEXIST, name, sizeof name};
        answers.push_back(plat_ui_file_dialog_in(&r, folder.c_str()));
        answers.push_back(std::string(name) == existing ? 1 : 0);
        plat_ui_help_popup(0, nullptr, 9001);
        plat_ui_help_contents(0, "kit.hlp", 42);
        return answers;
    };
    play_on(script, false);
    const std::vector<int32_t> scripted_answers = run();
    const std::string scripted = transcript();
    EXPECT_EQ(scripted_answers, (std::vector<int32_t>{PLAT_UI_IDOK, PLAT_UI_IDCANCEL, PLAT_UI_IDNO, 1, 0, 1, 1}));

    play_on(script, true);
    EXPECT_EQ(run(), scripted_answers);
    EXPECT_EQ(failure(), "");
    EXPECT_EQ(steps_left(), 0);
    EXPECT_EQ(transcript(), scripted);
    expect_screen("Test");
    expect_screen("Save as a File Data Source");
}

// ---- a person's keys ----

// GTK's own calls that a person's keys are sent with, from the libraries the windows face
// loaded (this program does not link GTK).
struct gtk_calls {
    int (*send_key)(void *widget, unsigned keyval, unsigned modifiers) = nullptr;
    void (*grab_focus)(void *widget) = nullptr;
    void *(*toplevel)(void *widget) = nullptr;
    void *(*gdk_window)(void *widget) = nullptr;
    void (*focus)(void *gdk_window, uint32_t time) = nullptr;
    unsigned (*timeout)(unsigned ms, int (*fn)(void *), void *data) = nullptr;
    int (*source_remove)(unsigned id) = nullptr;
    bool ready() const { return send_key && grab_focus && toplevel && gdk_window && focus && timeout && source_remove; }
};

gtk_calls gtk_of_the_face()
{
    gtk_calls g;
    void *gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    void *gdk = dlopen("libgdk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    void *glib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (gtk == nullptr || gdk == nullptr || glib == nullptr)
        return g;
    g.send_key = reinterpret_cast<decltype(g.send_key)>(dlsym(gtk, "gtk_test_widget_send_key"));
    g.grab_focus = reinterpret_cast<decltype(g.grab_focus)>(dlsym(gtk, "gtk_widget_grab_focus"));
    g.toplevel = reinterpret_cast<decltype(g.toplevel)>(dlsym(gtk, "gtk_widget_get_toplevel"));
    g.gdk_window = reinterpret_cast<decltype(g.gdk_window)>(dlsym(gtk, "gtk_widget_get_window"));
    g.focus = reinterpret_cast<decltype(g.focus)>(dlsym(gdk, "gdk_window_focus"));
    g.timeout = reinterpret_cast<decltype(g.timeout)>(dlsym(glib, "g_timeout_add"));
    g.source_remove = reinterpret_cast<decltype(g.source_remove)>(dlsym(glib, "g_source_remove"));
    return g;
}

plat_hwnd person_dialog = 0;
gtk_calls person_gtk;
void *(*person_widget)(plat_hwnd) = nullptr;

intptr_t person_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t l)
{
    if (msg == PLAT_UI_INIT)
        person_dialog = d;
    return every_kind_proc(d, msg, wparam, l);
}

// Once the dialog is drawn: its window focused, the name edit given the focus, "ali" and
// Return typed as key events.
void type_as_person(const char *caption)
{
    if (std::string(caption) != "Every Kind" || person_dialog == 0)
        return;
    void *entry = person_widget(plat_ui_item(person_dialog, name_edit));
    if (entry == nullptr)
        return;
    person_gtk.focus(person_gtk.gdk_window(person_gtk.toplevel(entry)), 0);
    person_gtk.grab_focus(entry);
    for (unsigned key : {unsigned('a'), unsigned('l'), unsigned('i'), 0xFF0Du /* Return */})
        person_gtk.send_key(entry, key, 0);
}

// A dialog no key reached ends after a while, so that the test fails instead of waiting.
int give_up(void *)
{
    if (person_dialog != 0)
        plat_ui_end_dialog(person_dialog, -2);
    return 0;
}

TEST_F(Windows, APersonsKeysInTheEntryReachTheModelAndReturnPressesOK)
{
    static const bool registered = plat_ui_register_class("TestMeter", drawn_meter_proc) == 1;
    (void)registered;
    play_on("", true);
    person_gtk = gtk_of_the_face();
    if (!person_gtk.ready())
        GTEST_SKIP() << "GTK's test calls are not found in the windows face's libraries";
    person_widget = h_.widget;
    person_dialog = 0;
    rec = run_record{};
    windows_text = h_.text;
    h_.by_person(1);
    h_.on_shown(type_as_person);
    const unsigned timer = person_gtk.timeout(10000, give_up, nullptr);
    const intptr_t result = plat_ui_dialog_box(&every_kind_dialog, 0, person_proc, 0);
    h_.by_person(0);
    windows_text = nullptr;
    if (result != -2)
        person_gtk.source_remove(timer);
    ASSERT_EQ(result, 1) << "the keys did not reach the dialog";
    EXPECT_EQ(rec.name, "ali");
    // One change a key, then OK from Return: the default button.
    const std::string change = std::to_string(PLAT_UI_CHANGE) + " " + std::to_string(name_edit);
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), change), 3) << testing::PrintToString(rec.events);
    ASSERT_FALSE(rec.events.empty());
    EXPECT_EQ(rec.events.back(), "0 1");
}

// F1 pressed by a person in the name edit: the dialog is asked for that control's help; then
// Return presses OK.
intptr_t help_person_proc(plat_hwnd d, uint32_t msg, uintptr_t wparam, intptr_t l)
{
    if (msg == PLAT_UI_HELP) {
        rec.events.push_back("help " + std::to_string(wparam));
        return 1;
    }
    return person_proc(d, msg, wparam, l);
}

void press_f1_as_person(const char *caption)
{
    if (std::string(caption) != "Every Kind" || person_dialog == 0)
        return;
    void *entry = person_widget(plat_ui_item(person_dialog, name_edit));
    if (entry == nullptr)
        return;
    person_gtk.focus(person_gtk.gdk_window(person_gtk.toplevel(entry)), 0);
    person_gtk.grab_focus(entry);
    for (unsigned key : {0xFFBEu /* F1 */, 0xFF0Du /* Return */})
        person_gtk.send_key(entry, key, 0);
}

TEST_F(Windows, APersonsF1AsksTheDialogForTheHelpOfTheFocusedControl)
{
    static const bool registered = plat_ui_register_class("TestMeter", drawn_meter_proc) == 1;
    (void)registered;
    play_on("", true);
    person_gtk = gtk_of_the_face();
    if (!person_gtk.ready())
        GTEST_SKIP() << "GTK's test calls are not found in the windows face's libraries";
    person_widget = h_.widget;
    person_dialog = 0;
    rec = run_record{};
    h_.by_person(1);
    h_.on_shown(press_f1_as_person);
    const unsigned timer = person_gtk.timeout(10000, give_up, nullptr);
    const intptr_t result = plat_ui_dialog_box(&every_kind_dialog, 0, help_person_proc, 0);
    h_.by_person(0);
    if (result != -2)
        person_gtk.source_remove(timer);
    ASSERT_EQ(result, 1) << "the keys did not reach the dialog";
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "help " + std::to_string(name_edit)), 1)
        << testing::PrintToString(rec.events);
}

TEST_F(Windows, AnUnansweredBoxFailsTheRunOnWindowsAsWithoutThem)
{
    play_on("type 1 x\nclick apply\n", true);
    EXPECT_EQ(ui_sample::run(), -1);
    EXPECT_NE(failure().find("no step answers the box \"Sample\": \"Save the settings?\""), std::string::npos)
        << failure();
}

} // namespace
