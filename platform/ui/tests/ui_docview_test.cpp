// Documents and views on the scripted face: a frame trims its own menu and tool bar, a static
// splitter lays out a tree view and a scroll view, steps reach the views, scroll positions
// stay within their sizes, dropped files, the recent-file list, template fields, and the
// print loop writing a PDF of as many pages as the view asks for.
#include "ui_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace docview_test {

using ui_test::Script;

// Drives frame windows, menus, bars, splitter views, scrolling and printing, and checks what the
// calls return, what the transcript says and what the window procedures were told. A fixture test
// registers the class, plays a script and only then makes its frame, as play() ends the driver
// that ran before. The procedures append each event they record to the shared `seen`, which is
// compared whole, so a test that reads it clears it first. Scripts and transcripts name commands
// by this enum's values: "menu 9" is cmd_exit.
enum : int32_t { cmd_new = 1, cmd_open, cmd_save, cmd_save_as, cmd_print, cmd_preview, cmd_setup, cmd_recent,
                 cmd_exit, cmd_cut, cmd_copy, cmd_paste, cmd_toolbar, cmd_status, cmd_about };

// Entries up to each PLAT_UI_MENU_END belong to the popup before them. Separators count as
// entries, the popup and end marks do not, so File has 12: nine commands and three separators.
const plat_ui_menu_item menu_items[] = {
    {PLAT_UI_MENU_POPUP, "&File"}, {cmd_new, "&New"}, {cmd_open, "&Open..."}, {cmd_save, "&Save"},
    {cmd_save_as, "Save &As..."}, {0, nullptr}, {cmd_print, "&Print..."}, {cmd_preview, "Print Pre&view"},
    {cmd_setup, "P&rint Setup..."}, {0, nullptr}, {cmd_recent, "Recent File"}, {0, nullptr},
    {cmd_exit, "E&xit"}, {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&Edit"}, {cmd_cut, "Cu&t"}, {cmd_copy, "&Copy"}, {cmd_paste, "&Paste"},
    {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&View"}, {cmd_toolbar, "&Toolbar"}, {cmd_status, "&Status Bar"},
    {PLAT_UI_MENU_END, nullptr},
    {PLAT_UI_MENU_POPUP, "&Help"}, {cmd_about, "&About"}, {PLAT_UI_MENU_END, nullptr},
};
const plat_ui_menu menu = {"DocMenu", sizeof menu_items / sizeof menu_items[0], menu_items};

std::vector<std::string> seen;
// Set by the print test before it prints; scroll_proc hands it over as the page count at
// PLAT_UI_PRINT_BEGIN.
int32_t print_pages = 0;

// Destroying the frame on cmd_exit is what lets the message loop end with 0. For a drop, lparam
// points to the path, which is copied into `seen`.
intptr_t frame_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    if (msg == PLAT_UI_COMMAND && PLAT_UI_COMMAND_ID(wparam) == cmd_exit)
        plat_ui_destroy_window(w);
    else if (msg == PLAT_UI_DROPFILES)
        seen.push_back("drop " + std::string(reinterpret_cast<const char *>(lparam)));
    return 0;
}

intptr_t tree_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    // lparam is the index of the newly selected item, counted from 0, so choosing Beta is recorded
    // as "tree 1 Beta".
    if (msg == PLAT_UI_NOTIFY && wparam == PLAT_UI_TVN_SELCHANGED) {
        char text[64];
        plat_ui_item_text(w, static_cast<int32_t>(lparam), text, sizeof text);
        seen.push_back("tree " + std::to_string(lparam) + " " + text);
    }
    return 0;
}

intptr_t scroll_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam)
{
    switch (msg) {
    case PLAT_UI_KEYDOWN: seen.push_back("key " + std::to_string(wparam)); return 0;
    case PLAT_UI_MOUSEWHEEL:
        seen.push_back("wheel " + std::to_string(PLAT_UI_WHEEL_DELTA(wparam)));
        // The wheel goes on to the standard handling after it is recorded, while a key stops here
        // and never reaches it.
        return plat_ui_view_default(w, msg, wparam, lparam);
    case PLAT_UI_PRINT_BEGIN: {
        auto *p = reinterpret_cast<plat_ui_print_info *>(lparam);
        // The struct is shared with the print loop: the count written here decides how many
        // PLAT_UI_PRINT_PAGE messages follow, with 0 still giving one page.
        p->pages = print_pages;
        seen.push_back("begin " + std::to_string(p->dpi_y) + " " + std::to_string(p->page_cx) + "x" +
                       std::to_string(p->page_cy));
        plat_ui_font_metrics m{};
        // Ten narrow and ten wide letters measure the same only in a fixed-pitch font. If the font
        // is refused or proportional, the entry is missing from `seen` and the print test's
        // comparison fails.
        if (plat_ui_print_font(p, "Courier New", -41, 400, &m) == 1 && m.height > 30 && m.max_char_width > 0 &&
            plat_ui_print_text_width(p, "iiiiiiiiii", 10) == plat_ui_print_text_width(p, "WWWWWWWWWW", -1))
            seen.push_back("fixed-pitch font");
        return 0;
    }
    case PLAT_UI_PRINT_PAGE: {
        auto *p = reinterpret_cast<plat_ui_print_info *>(lparam);
        // Two text calls a page are what the transcript counts as "2 lines".
        plat_ui_print_text(p, 0, 0, "page", -1);
        plat_ui_print_text(p, 0, 50, "caf\xe9", -1); // no UTF-8: printed all the same
        seen.push_back("page " + std::to_string(wparam));
        return 0;
    }
    case PLAT_UI_PRINT_END: seen.push_back("end"); return 0;
    default: return 0;
    }
}

// Every fixture test calls this, but the class outlives a test within the process and a second
// registration is refused, hence the query first.
void register_class()
{
    const plat_ui_window_class c = {"DocFrame", frame_proc, nullptr, &menu, 0xFFFFFF};
    if (plat_ui_window_class_registered("DocFrame") == 0) {
        ASSERT_EQ(plat_ui_register_window_class(&c), 1);
    }
}

// A frame with a splitter: a tree of three items left, 128 wide, and a scroll view right.
struct views {
    plat_hwnd frame = 0, tree = 0, text = 0;
};
// The splitter must exist before its views, and the tree before its items. The checks here are
// EXPECT because gtest's ASSERT macros return without a value and so need a void function.
views make_frame()
{
    views v;
    v.frame = plat_ui_create_window("DocFrame", "Doc", 0);
    EXPECT_NE(plat_ui_splitter_create(v.frame, 2), 0u);
    v.tree = plat_ui_splitter_view(v.frame, 0, PLAT_UI_TREE, tree_proc, 128, 100);
    v.text = plat_ui_splitter_view(v.frame, 1, PLAT_UI_SCROLL, scroll_proc, 100, 100);
    for (const char *t : {"Alpha", "Beta", "Gamma"})
        plat_ui_add_item(v.tree, t);
    return v;
}

using DocView = Script;

TEST_F(DocView, FrameTrimsItsOwnMenuAndToolBar)
{
    register_class();
    play("");
    const plat_hwnd f = plat_ui_create_window("DocFrame", "Doc", 0);
    ASSERT_NE(f, 0u);
    EXPECT_EQ(plat_ui_menu_count(f, -1), 4);
    EXPECT_EQ(plat_ui_menu_count(f, 0), 12);
    // Entries move up after each removal, so index 0 five times takes New, Open, Save, Save As and
    // a separator. Index 3 three times then takes the separator, Recent File and the next
    // separator, leaving Print, Preview, Setup and Exit.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(plat_ui_menu_remove(f, 0, 0), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plat_ui_menu_remove(f, 0, 3), 1);
    EXPECT_EQ(plat_ui_menu_remove(f, 1, -1), 1) << "a popup goes whole";
    EXPECT_EQ(plat_ui_menu_remove(f, 0, 4), 0) << "past the popup's last entry";
    EXPECT_EQ(plat_ui_menu_remove(f, 3, 0), 0) << "no fourth popup any more";
    // Only -1 stands for the whole popup; another negative index is refused.
    EXPECT_EQ(plat_ui_menu_remove(f, 0, -2), 0);
    EXPECT_EQ(plat_ui_menu_count(f, -1), 3);

    const plat_ui_menu_item buttons[] = {{cmd_new, "New"},   {cmd_open, "Open"}, {cmd_save, "Save"}, {0, nullptr},
                                         {cmd_cut, "Cut"},   {cmd_copy, "Copy"}, {cmd_paste, "Paste"},
                                         {0, nullptr},       {cmd_print, "Print"}, {0, nullptr},
                                         {cmd_about, "About"}};
    ASSERT_EQ(plat_ui_toolbar_create(f, buttons, 11, PLAT_UI_TBS_FLAT | PLAT_UI_TBS_DOCK_ANY), 1);
    // Eight of the eleven entries go from the front, separators included, which leaves Print, a
    // separator and About at 0 to 2. Index 3 is then the first one out of range.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(plat_ui_toolbar_delete(f, 0), 1);
    EXPECT_EQ(plat_ui_toolbar_delete(f, 3), 0);
    EXPECT_EQ(plat_ui_toolbar_count(f), 3);
    EXPECT_EQ(plat_ui_toolbar_command(f, 0), cmd_print);
    EXPECT_EQ(plat_ui_toolbar_command(f, 3), -1);
    const char *const indicators[] = {"", "CAP", "NUM", "SCRL"};
    ASSERT_EQ(plat_ui_statusbar_create(f, indicators, 4), 1);
    EXPECT_EQ(plat_ui_statusbar_count(f), 4);
    ASSERT_EQ(plat_ui_draw_menu_bar(f), 1);
    EXPECT_NE(transcript().find("  menu bar: File{Print... 5, Print Preview 6, Print Setup... 7, Exit 9} "
                                "View{Toolbar 13, Status Bar 14} Help{About 15}\n"
                                "  tool bar: Print 5, -, About 15\n"
                                "  status bar: \"\" \"CAP\" \"NUM\" \"SCRL\"\n"),
              std::string::npos)
        << transcript();

    // A removed command is no longer a step's to choose; the class's own table is untouched.
    const plat_hwnd second = plat_ui_create_window("DocFrame", "Second", 0);
    // Twelve entries again show that the removals above changed only the first frame's copy of the
    // menu.
    EXPECT_EQ(plat_ui_menu_count(second, 0), 12);
    plat_ui_destroy_window(second);
    play("menu 1\n");
    const plat_hwnd g = plat_ui_create_window("DocFrame", "Doc", 0);
    // Takes out New, command 1, before the loop runs the step that asks for it.
    plat_ui_menu_remove(g, 0, 0);
    EXPECT_EQ(plat_ui_message_loop(), -1);
    EXPECT_NE(failure().find("has no command 1"), std::string::npos) << failure();
    EXPECT_EQ(plat_ui_menu_remove(0, 0, 0), 0);
    EXPECT_EQ(plat_ui_menu_count(0, 0), -1);
}

TEST_F(DocView, SplitterLaysOutViewsAndStepsReachThem)
{
    register_class();
    seen.clear();
    // Views are numbered from 59648 by column: the tree is 59648, the scroll view 59649. The last
    // step, "menu 9", destroys the frame, so the loop returns 0.
    play("choose 59648 Beta\nexpect 59648 Beta\nkey 59649 END\nkey 59649 PAGEUP\nwheel 59649 -120\n"
         "expect 59649 0 0\ndrop /tmp/notes.txt\nsize 800 600\nmenu 9\n");
    const views v = make_frame();
    ASSERT_NE(v.text, 0u);
    EXPECT_EQ(plat_ui_splitter_view(v.frame, 1, PLAT_UI_TREE, tree_proc, 1, 1), 0u) << "a column holds one view";
    EXPECT_EQ(plat_ui_splitter_view(v.frame, 2, PLAT_UI_TREE, tree_proc, 1, 1), 0u);
    EXPECT_EQ(plat_ui_splitter_create(v.frame, 2), 0u) << "one splitter a frame";
    EXPECT_EQ(plat_ui_splitter_pane(v.frame, 1), v.text);
    EXPECT_EQ(plat_ui_active_view(v.frame), v.tree) << "the first view is active first";
    EXPECT_EQ(plat_ui_set_active_view(v.frame, v.text), 1);
    EXPECT_EQ(plat_ui_set_active_view(v.frame, v.frame), 0);
    EXPECT_EQ(plat_ui_active_view(v.frame), v.text);
    // Needed for the drop step; on a frame that has not asked for files the step fails the run, as
    // the next test shows.
    plat_ui_accept_files(v.frame, 1);
    int32_t cx = 0, cy = 0;
    plat_ui_client_size(v.text, &cx, &cy);
    // The frame is 640 by 480 at first; the tree takes 128 and the splitter 6, which leaves 506
    // for the scroll view.
    EXPECT_EQ(cx, 640 - 128 - 6);
    EXPECT_EQ(cy, 480);
    EXPECT_EQ(plat_ui_message_loop(), 0);
    EXPECT_EQ(failure(), "");
    // The procedures record neither the expect steps nor the size step. END is key 35 and PAGEUP
    // is key 33.
    EXPECT_EQ(seen, (std::vector<std::string>{"tree 1 Beta", "key 35", "key 33", "wheel -120", "drop /tmp/notes.txt"}));
    EXPECT_NE(transcript().find("  view 59648: tree view 128 by 100\n  view 59649: scroll view 100 by 100\n"),
              std::string::npos)
        << transcript();
    EXPECT_NE(transcript().find("  size 800 600\n"), std::string::npos);
}

TEST_F(DocView, StepsThatDoNotApplyToViewsFailTheRun)
{
    register_class();
    // Each script fails at its only step. 59650 would be a third column, which a splitter of two
    // lacks, and a scroll view is compared by its position written as "x y".
    const struct {
        const char *script;
        const char *why;
    } bad[] = {
        {"choose 59648 Delta\n", "the tree has no item \"Delta\""},
        {"choose 59649 Beta\n", "view 59649 is no tree"},
        {"key 59650 DOWN\n", "has no view 59650"},
        {"key 59649 F13\n", "no key \"F13\""},
        {"wheel 59649 down\n", "no wheel turn"},
        {"expect 59649 5 5\n", "view 59649 shows \"0 0\""},
        {"drop /tmp/x.txt\n", "takes no dropped files"},
        {"size -1 5\n", "no size"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.script);
        play(b.script);
        // A new frame for every script, made after play(), so that the step has a window to act
        // on.
        make_frame();
        EXPECT_EQ(plat_ui_message_loop(), -1);
        EXPECT_NE(failure().find(b.why), std::string::npos) << failure();
    }
}

TEST_F(DocView, ScrollPositionStaysWithinTheSizes)
{
    register_class();
    play("");
    const views v = make_frame();
    ASSERT_EQ(plat_ui_set_window_size(v.frame, 334, 300), 1); // the scroll view: 200 by 300
    ASSERT_EQ(plat_ui_set_scroll_sizes(v.text, 11520, 16000), 1);
    // The largest position is the scroll size less the view's size: 11520 - 200 = 11320 across and
    // 16000 - 300 = 15700 down. The INT32 extremes must clamp as well, without wrapping round.
    const struct {
        int32_t x, y, want_x, want_y;
    } moves[] = {
        {0, 0, 0, 0},          {-5, -5, 0, 0},          {100, 200, 100, 200},
        {20000, 40000, 11320, 15700}, {INT32_MAX, INT32_MAX, 11320, 15700}, {INT32_MIN, 10, 0, 10},
    };
    for (const auto &m : moves) {
        plat_ui_scroll_to(v.text, m.x, m.y);
        // Starting at -1, which is no valid position, shows up a call that leaves its outputs
        // unset.
        int32_t x = -1, y = -1;
        plat_ui_scroll_position(v.text, &x, &y);
        EXPECT_EQ(x, m.want_x) << m.x << "," << m.y;
        EXPECT_EQ(y, m.want_y) << m.x << "," << m.y;
    }
    // Smaller sizes, or a larger window, pull the position back in.
    plat_ui_scroll_to(v.text, 0, 15000);
    // The position was 15000; the new limit is 1000 - 300 = 700.
    plat_ui_set_scroll_sizes(v.text, 11520, 1000);
    int32_t x = 0, y = 0;
    plat_ui_scroll_position(v.text, &x, &y);
    EXPECT_EQ(y, 700);
    // The view is now taller than its 1000 of content, so the limit is 0, not a negative number.
    plat_ui_set_window_size(v.frame, 334, 2000);
    plat_ui_scroll_position(v.text, &x, &y);
    EXPECT_EQ(y, 0);
    plat_ui_set_window_size(v.frame, 334, 300);

    // The wheel's standard handling: three lines of a hundredth a notch, at most a tenth.
    plat_ui_set_scroll_sizes(v.text, 11520, 16000);
    // A line is 16000 / 100 = 160, so a notch of 120 moves 480 and a delta of -40 moves 160. Ten
    // notches would move 4800 but stop at a tenth, 1600. A negative delta scrolls down.
    const struct {
        int32_t from, delta, want;
    } wheel[] = {{0, -120, 480}, {480, 120, 0}, {0, -1200, 1600}, {0, 120, 0}, {0, -40, 160}};
    for (const auto &t : wheel) {
        plat_ui_scroll_to(v.text, 0, t.from);
        // The delta travels as a signed 16-bit value in the upper half of the low 32 bits: -120
        // becomes 0xFF88, then 0xFF880000. Without the uint16_t step the sign would spread into
        // the bits above.
        const uintptr_t w = static_cast<uintptr_t>(static_cast<uint16_t>(static_cast<int16_t>(t.delta))) << 16;
        plat_ui_view_default(v.text, PLAT_UI_MOUSEWHEEL, w, 0);
        plat_ui_scroll_position(v.text, &x, &y);
        EXPECT_EQ(y, t.want) << t.from << " " << t.delta;
    }
    EXPECT_EQ(plat_ui_scroll_to(v.tree, 1, 1), 0) << "a tree does not scroll this way";
    EXPECT_EQ(plat_ui_set_scroll_sizes(v.frame, 1, 1), 0);
}

// Uses no window and no script, so it is a plain TEST; gtest does not let TEST and TEST_F share a
// suite name, hence the separate one.
TEST(DocViewApp, RecentFilesAndTemplateFields)
{
    plat_ui_recent_set_size(4);
    // After d the list is d c b a; e pushes out a, giving e d c b; the second c moves to the
    // front, giving c e d b.
    for (const char *p : {"a", "b", "c", "d", "e", "c"})
        plat_ui_recent_add(p);
    std::string order;
    char buf[16];
    for (int32_t i = 0; i < plat_ui_recent_count(); ++i) {
        plat_ui_recent_file(i, buf, sizeof buf);
        order += buf;
    }
    EXPECT_EQ(order, "cedb") << "newest first, an equal path moved up, the oldest gone";
    EXPECT_EQ(plat_ui_recent_file(4, buf, sizeof buf), 0);
    EXPECT_EQ(plat_ui_recent_add(""), 0);
    EXPECT_EQ(plat_ui_recent_set_size(17), 0);

    // Fields are split at newlines and counted from 0, and an empty one keeps its place: field 1
    // is empty with result 0, while 7 and -1 do not exist and give -1.
    const char *text = "notesview\n\nVmrt Document\nVelmorta Files (*.txt)\n.txt\nnotesview.Document\nVelmorta Document";
    const struct {
        int32_t index;
        const char *want;
        int32_t result;
    } fields[] = {{0, "notesview", 9}, {1, "", 0}, {3, "Velmorta Files (*.txt)", 22}, {4, ".txt", 4},
                  {6, "Velmorta Document", 17}, {7, "", -1}, {-1, "", -1}};
    for (const auto &f : fields) {
        // The "x" shows that a missing field still empties the buffer.
        char out[64] = "x";
        EXPECT_EQ(plat_ui_doc_string(text, f.index, out, sizeof out), f.result) << f.index;
        EXPECT_STREQ(out, f.want) << f.index;
    }
    // Room for four characters and the terminator: the text is cut to "note" and the result is the
    // 4 copied, not the full 9.
    char small[5];
    EXPECT_EQ(plat_ui_doc_string(text, 0, small, sizeof small), 4);
    EXPECT_STREQ(small, "note");
}

// The pages of a PDF as pdftoppm renders them, or -1 when pdftoppm is not at hand.
int rendered_pages(const std::string &pdf, const std::string &dir)
{
    // A missing tool gives -1, which the caller skips, whereas a failed rendering gives 0, which
    // never equals the pages wanted and so fails the test.
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        return -1;
    const std::string cmd = "pdftoppm -r 20 -png '" + pdf + "' '" + dir + "/page'";
    if (std::system(cmd.c_str()) != 0)
        return 0;
    int n = 0;
    // The PDF lies in the same folder, so only the .png files count.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        n += e.path().extension() == ".png" ? 1 : 0;
    return n;
}

TEST_F(DocView, PrintLoopWritesThePagesAsked)
{
    register_class();
    const std::string dir = std::filesystem::temp_directory_path() / ("ui_print_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (const int32_t pages : {0, 1, 3}) {
        SCOPED_TRACE(pages);
        // Images left from the round before would be counted as pages of this one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const std::string pdf = dir + "/out.pdf";
        seen.clear();
        print_pages = pages;
        play("file " + pdf + "\n");
        const views v = make_frame();
        // Printing takes the "file" step as the answer to where to print; no message loop runs
        // here.
        ASSERT_EQ(plat_ui_print_view(v.text, "Print"), 1) << transcript();
        const int32_t want = pages == 0 ? 1 : pages;
        // The view is told 300 dots an inch and a page of 2400 by 3150 dots, so 3150 / 300 = 10.5
        // inches tall.
        std::vector<std::string> expected = {"begin 300 2400x3150", "fixed-pitch font"};
        for (int32_t n = 1; n <= want; ++n)
            expected.push_back("page " + std::to_string(n));
        expected.push_back("end");
        EXPECT_EQ(seen, expected);
        EXPECT_NE(transcript().find("  printed page 1: 2 lines\n"), std::string::npos) << transcript();
        std::ifstream in(pdf, std::ios::binary);
        std::string head(4, '\0');
        in.read(head.data(), 4);
        EXPECT_EQ(head, "%PDF");
        const int rendered = rendered_pages(pdf, dir);
        if (rendered >= 0) {
            EXPECT_EQ(rendered, want);
        }
    }
    // Cancelled, or a file that cannot be written: nothing printed.
    seen.clear();
    play("file cancel\n");
    views v = make_frame();
    EXPECT_EQ(plat_ui_print_view(v.text, "Print"), 0);
    play("file " + dir + "/no/such/folder/out.pdf\n");
    v = make_frame();
    EXPECT_EQ(plat_ui_print_view(v.text, "Print"), 0);
    // Neither attempt may even send PLAT_UI_PRINT_BEGIN, which would have left a "begin" entry.
    EXPECT_TRUE(seen.empty());
    std::filesystem::remove_all(dir);
}

} // namespace docview_test
