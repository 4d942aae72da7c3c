// The viewer on the scripted face: the edge cases of the tree, the text pane and printing as
// one table; the keys and the wheel against the scroll position; the tree's titles in search
// order with each item showing its file; and the input that is not as expected.
#include "notesview_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <unistd.h>

namespace notesview_test {

namespace {

// The pages the transcript says were printed ("  printed N pages to ..."), or -1.
int printed_pages(const std::string &t)
{
    for (size_t p = t.find("  printed "); p != std::string::npos; p = t.find("  printed ", p + 1))
        if (std::isdigit(static_cast<unsigned char>(t[p + 10])))
            return std::atoi(t.c_str() + p + 10);
    return -1;
}

// The lines on the first printed page.
int first_page_lines(const std::string &t)
{
    const size_t p = t.find("  printed page 1: ");
    return p == std::string::npos ? -1 : std::atoi(t.c_str() + p + 18);
}

} // namespace

TEST_F(Notesview, EdgeCasesOfTheTreeTheTextAndPrinting)
{
    // One page's lines: a long note printed once.
    const fs::path pdf = scratch.path() / "out.pdf";
    note("RELNOTES.TXT", 400);
    ASSERT_EQ(play(print_to(pdf) + leave), 0) << failure();
    const int page = first_page_lines(transcript());
    ASSERT_GT(page, 10) << transcript();
    fs::remove(release / "RELNOTES.TXT");

    struct row {
        const char *what;
        std::vector<std::pair<std::string, int>> files; // name, lines (-1: a folder)
        std::string steps;
        std::vector<std::string> titles;
        int pages; // printed, or -1 for no print
    };
    const std::string key = "key " + text + " ";
    const std::string expect = "expect " + text + " ";
    const row rows[] = {
        {"no .txt files", {{"README", 4}, {"SUB.TXT", -1}}, expect + "0 0\n", {}, -1},
        {"a file not in the table", {{"EXTRA.txt", 3}, {"RELNOTES.TXT", 5}}, "", {"Release Notes"}, -1},
        {"Left at the left edge", {{"CLIENTRT.TXT", 60}},
         key + "DOWN\n" + key + "DOWN\n" + key + "LEFT\n" + expect + "0 32\n", {"Client Runtime"}, -1},
        {"End on a short file", {{"TARN.TXT", 3}}, key + "DOWN\n" + key + "END\n" + expect + "0 0\n",
         {"Embedded SQL Build Tools"}, -1},
        {"one line prints one page", {{"ODBC.TXT", 1}}, "", {"ODBC Driver"}, 1},
        {"a page of lines prints one page", {{"ODBC.TXT", page}}, "", {"ODBC Driver"}, 1},
        {"one more line prints two pages", {{"ODBC.TXT", page + 1}}, "", {"ODBC Driver"}, 2},
        {"no lines print one page", {{"ODBC.TXT", 0}}, "", {"ODBC Driver"}, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        fs::remove_all(release);
        fs::create_directories(release);
        for (const auto &[name, count] : r.files) {
            if (count < 0)
                fs::create_directories(release / name);
            else
                note(name, count);
        }
        // The first ".txt" file the search meets is shown, listed or not.
        std::string first;
        for (const std::string &n : search_order()) {
            std::string u = n;
            std::transform(u.begin(), u.end(), u.begin(), ::toupper);
            if (first.empty() && u.size() > 4 && u.substr(u.size() - 4) == ".TXT" && !fs::is_directory(release / n))
                first = u;
        }
        ASSERT_EQ(begin(r.steps + (r.pages >= 0 ? print_to(pdf) : "") + leave), 0);
        EXPECT_EQ(titles(), r.titles);
        EXPECT_EQ(caption(), (first.empty() ? "Untitled" : first) + " - notesview");
        ASSERT_EQ(finish(), 0) << failure();
        if (r.files.front().second > 0 && !first.empty())
            EXPECT_NE(transcript().find("  paint " + text + ": text 0 0 \"line 1\""), std::string::npos)
                << transcript();
        else
            EXPECT_EQ(transcript().find("  paint " + text + ": text"), std::string::npos) << "an empty pane";
        if (r.pages >= 0) {
            EXPECT_EQ(printed_pages(transcript()), r.pages) << transcript();
        }
    }
}

TEST_F(Notesview, KeysAndWheelKeepTheScrollPositionInBounds)
{
    // 100 lines of 16 pixels in a pane of 506 by 480: y runs to 1,120 (the scroll range),
    // x to 11,014.
    note("RELNOTES.TXT", 100);
    struct move {
        const char *step; // key, wheel delta or size
        const char *want;
    };
    const move moves[] = {
        {"DOWN", "0 16"},       {"UP", "0 0"},          {"UP", "0 0"},
        {"PAGEDOWN", "0 224"},  // half of 480 less a line
        {"PAGEUP", "0 0"},      // half plus a line, kept at 0
        {"END", "0 1088"},      // 16 x 98 - 480
        {"DOWN", "0 1104"},     {"DOWN", "0 1120"},     {"DOWN", "0 1120"},
        {"HOME", "0 0"},        {"RIGHT", "16 0"},      {"LEFT", "0 0"},     {"LEFT", "0 0"},
        {"-120", "0 64"},       // a line, then the view's three of 16
        {"120", "0 0"},         {"120", "0 0"},
        {"TAB", "0 0"},         // the tree becomes the active view
        // A pane lower than a line: y stops at the last line's top, 16 x 99.
        {"size 640 10", "0 0"}, {"END", "0 1558"},      {"DOWN", "0 1574"},  {"DOWN", "0 1584"},
        {"DOWN", "0 1584"},
        {"-120", "0 1590"},     // the view's own three lines go on to the scroll range
    };
    std::string script;
    for (const move &m : moves) {
        const std::string s = m.step;
        if (s.rfind("size ", 0) == 0)
            script += s + "\n";
        else if (s == "TAB" || std::isalpha(static_cast<unsigned char>(s[0])))
            script += "key " + text + " " + s + "\n";
        else
            script += "wheel " + text + " " + s + "\n";
        script += "expect " + text + " " + m.want + "\n";
    }
    ASSERT_EQ(play(script + leave), 0) << failure();
    EXPECT_NE(transcript().find("  active view " + tree), std::string::npos);
    // The right pane is active first, and Tab in the tree comes back.
    ASSERT_EQ(play("key " + tree + " TAB\n" + leave), 0) << failure();
    EXPECT_NE(transcript().find("  active view " + text), std::string::npos) << transcript();
}

TEST_F(Notesview, TreeListsKnownNotesInSearchOrderAndShowsEachChosen)
{
    notesview::VmrtDoc doc;
    // Every note of the table, some in lower or mixed case on disk; and files that are no note.
    for (int32_t r = 0; r < notesview::VmrtDoc::rows; ++r) {
        std::string name = doc.file_name(r);
        if (r % 3 == 1)
            std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        else if (r % 3 == 2)
            name = name.substr(0, 1) + std::string(name.begin() + 1, name.end() - 4) + ".Txt";
        note(name, 2, doc.file_name(r) + " ");
    }
    note("NOTES.TXT.BAK", 1);
    note("UNKNOWN.TXT", 1);
    std::vector<std::string> want;
    for (const std::string &n : search_order()) {
        std::string u = n;
        std::transform(u.begin(), u.end(), u.begin(), ::toupper);
        if (const int32_t row = doc.row_of_file(u); row >= 0)
            want.push_back(doc.title(row));
    }
    ASSERT_EQ(want.size(), 13u);
    std::string script;
    for (const std::string &t : want)
        script += "choose " + tree + " " + t + "\nexpect " + tree + " " + t + "\n";
    ASSERT_EQ(begin(script + leave), 0);
    EXPECT_EQ(titles(), want);
    ASSERT_EQ(finish(), 0) << failure();
    // Each choice shows its own file: its first line painted at the top, after the choice.
    const std::string t = transcript();
    size_t at = 0;
    for (const std::string &title : want) {
        const int32_t row = doc.row_of_title(title);
        at = t.find("  choose " + tree + " \"" + title + "\"", at);
        ASSERT_NE(at, std::string::npos) << title;
        const size_t painted = t.find("text 0 0 \"" + doc.file_name(row) + " 1\"", at);
        EXPECT_NE(painted, std::string::npos) << title << "\n" << t;
        EXPECT_LT(painted, t.find("  choose ", at + 1)) << title;
    }
}

TEST_F(Notesview, InputThatIsNotAsExpected)
{
    // No stored installation: ".." of the working directory.
    ASSERT_EQ(VelmRegSetEnv(PLAT_HKEY_CURRENT_USER, "VELMORTADIR=", 1), 0);
    note("CXXAPI.TXT", 2);
    fs::create_directories(install / "bin");
    const fs::path was = fs::current_path();
    fs::current_path(install / "bin");
    const int rc = begin(leave);
    const std::vector<std::string> found = titles();
    const std::string shown = caption();
    fs::current_path(was);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(found, std::vector<std::string>{"C++ Interface"});
    EXPECT_EQ(shown, "CXXAPI.TXT - notesview");
    ASSERT_EQ(finish(), 0) << failure();
    store_installation(install.string());

    // A binary file's lines as read; a line past the document's width cut to 1,440 columns;
    // carriage returns before line feeds dropped; a file that cannot be opened, no lines.
    fs::remove_all(release);
    fs::create_directories(release);
    std::ofstream(release / "PWCSM.TXT", std::ios::binary) << std::string("a\0b\xff\n", 5) << std::string(2000, 'x')
                                                           << "\r\nlast\r\n";
    ASSERT_EQ(play(leave), 0) << failure();
    const std::string t = transcript();
    EXPECT_NE(t.find("text 0 0 \"a\\x00b\xff\""), std::string::npos) << t;
    EXPECT_NE(t.find("text 0 16 \"" + std::string(1440, 'x') + "\""), std::string::npos);
    EXPECT_NE(t.find("text 0 32 \"last\""), std::string::npos);
    EXPECT_EQ(notesview::the_app().doc.lines.size(), 3u);

    // A file named on the command line, then one dropped, open as the document; a missing one
    // shows no lines.
    const fs::path other = scratch.write("elsewhere/other notes.txt", "elsewhere\n");
    ASSERT_EQ(begin("drop " + (scratch.path() / "missing.txt").string() + "\n" + leave, other.string()), 0);
    EXPECT_EQ(caption(), "OTHER NOTES.TXT - notesview");
    EXPECT_EQ(notesview::the_app().doc.lines, std::vector<std::string>{"elsewhere"});
    ASSERT_EQ(finish(), 0) << failure();
    EXPECT_TRUE(notesview::the_app().doc.lines.empty());
    EXPECT_EQ(notesview::the_app().doc.title_text, "MISSING.TXT");
    char recent[512];
    EXPECT_EQ(plat_ui_recent_count(), 2);
    plat_ui_recent_file(1, recent, sizeof recent);
    EXPECT_EQ(recent, other.string());
}

TEST_F(Notesview, FrameBarsMenusAndAboutBox)
{
    note("RELNOTES.TXT", 3);
    ASSERT_EQ(play("menu " + std::to_string(notesview::app_about) + "\nclick ok\n" +
                   "menu " + std::to_string(notesview::file_print) + "\nfile cancel\nclose\n"),
              0)
        << failure();
    const std::string t = transcript();
    EXPECT_NE(t.find("  menu bar: File{Print... 57607, Print Preview 57609, Print Setup... 57606, Exit 57665} "
                     "View{Toolbar 59392, Status Bar 59393} Help{About notesview... 57664}\n"
                     "  tool bar: Print 57607, -, About 57664\n"
                     "  status bar: \"\" \"CAP\" \"NUM\" \"SCRL\"\n"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("  view " + tree + ": tree view 128 by 100\n  view " + text + ": scroll view 100 by 100\n"),
              std::string::npos);
    EXPECT_NE(t.find("  active view " + text), std::string::npos);
    EXPECT_NE(t.find("dialog 100 \"About notesview\"\n  click 1\n"), std::string::npos) << t;
    const plat_ui_template *about = plat_ui_find_template(nullptr, notesview::about_dialog, nullptr);
    ASSERT_NE(about, nullptr);
    EXPECT_STREQ(about->controls[1].text, "notesview Version 1.0");
    EXPECT_EQ(t.find("  printed"), std::string::npos) << "a cancelled print prints nothing";
    // Removed commands are no step's to choose.
    ASSERT_EQ(play("menu " + std::to_string(notesview::file_open) + "\n"), 3);
    EXPECT_NE(failure().find("has no command 57601"), std::string::npos) << failure();
}

} // namespace notesview_test
