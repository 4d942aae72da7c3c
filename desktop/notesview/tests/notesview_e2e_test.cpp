// The program end to end, in the build tree laid out as an installation: VELMORTADIR stored in
// a scratch registry names it, a script lists the 13 notes, checks that the first file found
// is shown, chooses the release notes, scrolls and prints them to a PDF, which pdftoppm turns
// into as many pages as the lines give.  Then the same run as windows under a private Xvfb,
// with the same transcript and a screenshot of the frame.
#include "notesview_fixture.h"

#include "platform/module.h"
#include "ui_screenshot.h"
#include "windows_face.h"
#include "xvfb_display.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace notesview_test {

namespace {

// The staged notes and the script that walks through them.
struct walk {
    std::string script;
    std::string first_line; // of the first ".txt" file the search meets
    int relnotes_lines = 0;
};

walk make_walk(const fs::path &pdf)
{
    walk w;
    const fs::path notes = fs::path(NOTESVIEW_INSTALL_DIR) / "release/en_us/04e4";
    for (const auto &e : fs::directory_iterator(notes)) {
        std::ifstream in(e.path());
        std::getline(in, w.first_line);
        break;
    }
    {
        std::ifstream in(notes / "RELNOTES.TXT");
        for (std::string l; std::getline(in, l);)
            ++w.relnotes_lines;
    }
    notesview::VmrtDoc doc;
    for (int32_t r = 0; r < notesview::VmrtDoc::rows; ++r)
        w.script += "choose " + tree + " " + doc.title(r) + "\n";
    w.script += "choose " + tree + " Release Notes\nexpect " + tree + " Release Notes\n";
    w.script += "key " + text + " DOWN\nkey " + text + " DOWN\nwheel " + text + " -120\n";
    // Two lines, then a line and the view's three lines of 1/100 of 80 x 16 (12 each).
    w.script += "expect " + text + " 0 84\n";
    w.script += print_to(pdf) + leave;
    return w;
}

int first_page_lines(const std::string &t)
{
    const size_t p = t.find("  printed page 1: ");
    return p == std::string::npos ? -1 : std::atoi(t.c_str() + p + 18);
}

int rendered_pages(const fs::path &pdf, const fs::path &dir)
{
    const std::string cmd = "pdftoppm -r 30 -png '" + pdf.string() + "' '" + (dir / "page").string() + "'";
    if (std::system(cmd.c_str()) != 0)
        return -1;
    int n = 0;
    for (const auto &e : fs::directory_iterator(dir))
        n += e.path().extension() == ".png" ? 1 : 0;
    return n;
}

// Sanitizer suppressions for the program's own process: fontconfig and cairo keep what they
// allocate until exit.
fs::path write_suppressions(const fs::path &dir)
{
    const fs::path p = dir / "lsan.supp";
    std::ofstream(p) << "leak:libfontconfig.so\nleak:libcairo.so\nleak:libfreetype.so\nleak:libpixman-1.so\n";
    return p;
}

} // namespace

TEST_F(Notesview, TheProgramListsShowsScrollsAndPrintsTheInstalledNotes)
{
    if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no pdftoppm (poppler-utils, which ./dev installs)";
    store_installation(NOTESVIEW_INSTALL_DIR);
    const fs::path pdf = scratch.path() / "notes.pdf";
    const walk w = make_walk(pdf);
    ASSERT_EQ(w.relnotes_lines, 80) << "the release notes as written";
    scratch.write("walk.script", w.script);
    env.set("VELMKIT_UI_SCRIPT", (scratch.path() / "walk.script").string());
    env.set("VELMKIT_UI_TRANSCRIPT", (scratch.path() / "walk.transcript").string());
    env.set("LSAN_OPTIONS", "suppressions=" + write_suppressions(scratch.path()).string());
    const std::string cmd = std::string("'") + NOTESVIEW_PROGRAM + "' 2>'" + (scratch.path() / "stderr").string() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << kit_test::slurp(scratch.path() / "stderr");
    const std::string t = kit_test::slurp(scratch.path() / "walk.transcript");

    // The first file found is shown first.
    const size_t first_paint = t.find("  paint " + text + ": text 0 0 ");
    ASSERT_NE(first_paint, std::string::npos) << t;
    EXPECT_EQ(t.find("  paint " + text + ": text 0 0 \"" + w.first_line + "\""), first_paint) << t;
    EXPECT_NE(t.find("window \"RELNOTES.TXT - notesview\" destroyed"), std::string::npos) << t;

    // As many pages as the lines give.
    const int per_page = first_page_lines(t);
    ASSERT_GT(per_page, 0) << t;
    const int pages = (w.relnotes_lines + per_page - 1) / per_page;
    EXPECT_NE(t.find("  printed " + std::to_string(pages) + (pages == 1 ? " page" : " pages") + " to "),
              std::string::npos)
        << t;
    const fs::path png = scratch.path() / "png";
    fs::create_directories(png);
    EXPECT_EQ(rendered_pages(pdf, png), pages);

    // Page 2 begins with the line after a page of lines; the 81-column ruler (a line of the
    // release notes) is centred on the letter page, 306 points across.
    if (std::system("command -v pdftotext >/dev/null 2>&1") == 0 && pages > 1) {
        const fs::path words = scratch.path() / "words.html";
        const std::string cmd = "pdftotext -bbox '" + pdf.string() + "' '" + words.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        const std::string bbox = kit_test::slurp(words);
        const size_t ruler = bbox.find(">---------1---------2---------3---------4---------5---------6---------7---------8-<");
        ASSERT_NE(ruler, std::string::npos) << bbox;
        const size_t word = bbox.rfind("<word", ruler);
        const double x_min = std::atof(bbox.c_str() + bbox.find("xMin=\"", word) + 6);
        const double x_max = std::atof(bbox.c_str() + bbox.find("xMax=\"", word) + 6);
        EXPECT_NEAR((x_min + x_max) / 2, 306.0, 2.0) << x_min << " " << x_max;

        std::ifstream in(fs::path(NOTESVIEW_INSTALL_DIR) / "release/en_us/04e4/RELNOTES.TXT");
        std::string line;
        for (int i = 0; i <= per_page; ++i)
            std::getline(in, line);
        const size_t page2 = bbox.find("<page", bbox.find("<page") + 1);
        ASSERT_NE(page2, std::string::npos);
        // Its first two words, as the line's.
        std::string words_seen;
        size_t at = page2;
        for (int w2 = 0; w2 < 2; ++w2) {
            at = bbox.find("<word", at);
            ASSERT_NE(at, std::string::npos);
            const size_t text_at = bbox.find('>', at) + 1;
            words_seen += (w2 == 0 ? "" : " ") + bbox.substr(text_at, bbox.find('<', text_at) - text_at);
            at = text_at;
        }
        std::string want;
        std::istringstream split(line);
        for (std::string w2; want.size() < words_seen.size() && split >> w2;)
            want += (want.empty() ? "" : " ") + w2;
        EXPECT_EQ(words_seen, want) << line;
    }
}

namespace {

ui_test::xvfb_display &notesview_display()
{
    static ui_test::xvfb_display d;
    return d;
}

std::map<std::string, std::string> shots;
std::string shot_dir;

void take_shot(const char *caption)
{
    const std::string path = shot_dir + "/shot" + std::to_string(shots.size()) + ".png";
    if (ui_test::take_screenshot(path))
        shots[caption] = path;
}

} // namespace

TEST_F(Notesview, TheSameRunAsWindowsUnderXvfb)
{
    ui_test::shown_hook_setter hook = nullptr;
    if (const std::string why = ui_test::windows_face_missing(notesview_display(), hook); !why.empty())
        GTEST_SKIP() << why;
    store_installation(NOTESVIEW_INSTALL_DIR);
    ui_test::windows_face_env(env, notesview_display());
    shots.clear();
    shot_dir = scratch.str();

    std::string transcripts[2];
    const char *faces[] = {"script", "windows"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(faces[i]);
        const fs::path pdf = scratch.path() / (std::string(faces[i]) + ".pdf");
        walk w = make_walk(pdf);
        env.set("VELMKIT_UI_FACE", faces[i]);
        if (i == 1)
            hook(take_shot);
        ASSERT_EQ(plat_ui_driver_begin(w.script.c_str()), 1) << plat_ui_driver_failure();
        EXPECT_EQ(notesview::run(1, nullptr), 0);
        EXPECT_STREQ(plat_ui_driver_failure(), "");
        transcripts[i] = plat_ui_driver_transcript();
        // The PDF's name is the run's own.
        for (size_t at = transcripts[i].find(pdf.string()); at != std::string::npos;
             at = transcripts[i].find(pdf.string(), at))
            transcripts[i].replace(at, pdf.string().size(), "PDF");
        plat_ui_driver_end();
        EXPECT_TRUE(fs::exists(pdf));
    }
    hook(nullptr);
    EXPECT_EQ(transcripts[1], transcripts[0]);
    // The frame is drawn with the first file found shown, its name in the caption.
    std::string shot;
    for (const auto &[caption, path] : shots)
        if (caption.size() > 12 && caption.substr(caption.size() - 12) == " - notesview")
            shot = path;
    ASSERT_FALSE(shot.empty()) << "no screenshot while the frame was shown";
    ui_test::keep_screenshot(shot, "notesview");
    const ui_test::screenshot_facts f = ui_test::read_screenshot(shot);
    EXPECT_EQ(f.width, ui_test::xvfb_display::width);
    EXPECT_GT(f.colours, 2) << "the frame shows its tree and text: more than its background";
}

} // namespace notesview_test
