// Message boxes, file dialogs and help through the scripted face: each box's answers, answers
// that do not fit, the file dialog's default extension, a name that must exist, the overwrite
// question and Cancel, and help popups by context number.
#include "ui_fixture.h"

#include "scratch_dir.h"

#include <cstdio>
#include <fstream>

namespace {

using namespace ui_test;

class Boxes : public Script {};

TEST_F(Boxes, EachBoxTakesItsOwnAnswers)
{
    struct row {
        uint32_t type;
        const char *answer;
        int32_t result;
        const char *line;
    } rows[] = {
        {PLAT_UI_MB_OK | PLAT_UI_MB_INFORMATION, "ok", PLAT_UI_IDOK, "box information \"Cap\": \"Text\" [ok] -> ok"},
        {PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_WARNING, "cancel", PLAT_UI_IDCANCEL,
         "box warning \"Cap\": \"Text\" [ok cancel] -> cancel"},
        {PLAT_UI_MB_YESNO | PLAT_UI_MB_QUESTION, "yes", PLAT_UI_IDYES, "box question \"Cap\": \"Text\" [yes no] -> yes"},
        {PLAT_UI_MB_YESNO | PLAT_UI_MB_STOP, "no", PLAT_UI_IDNO, "box stop \"Cap\": \"Text\" [yes no] -> no"},
        // An answer the box has no button for fails the run.
        {PLAT_UI_MB_OK, "yes", 0, "box plain \"Cap\": \"Text\" [ok]"},
        {PLAT_UI_MB_YESNO, "cancel", 0, "box plain \"Cap\": \"Text\" [yes no]"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.line);
        play(std::string("answer ") + r.answer + "\n");
        EXPECT_EQ(plat_ui_message_box(0, "Text", "Cap", r.type), r.result);
        EXPECT_EQ(transcript().rfind(std::string(r.line) + "\n", 0), 0u) << transcript();
        EXPECT_EQ(failure().empty(), r.result != 0) << failure();
    }
}

TEST_F(Boxes, ABoxNoStepAnswersFailsWithItsText)
{
    play("");
    EXPECT_EQ(plat_ui_message_box(0, "Disk full", "Save", PLAT_UI_MB_OK), 0);
    EXPECT_EQ(failure(), "no step answers the box \"Save\": \"Disk full\"");
    play("click 1\n");
    EXPECT_EQ(plat_ui_message_box(0, "Disk full", "Save", PLAT_UI_MB_OK), 0);
    EXPECT_NE(failure().find("\"click 1\" does not answer the box"), std::string::npos) << failure();
}

class Files : public Script {
protected:
    kit_test::scratch_dir dir{"ui_files"};
    std::string path(const char *name) const { return dir.path().string() + "/" + name; }
    int32_t ask(int32_t save, uint32_t flags, std::string &chosen)
    {
        char name[512] = "first.dsn";
        plat_ui_file_request r{0, save, save != 0 ? "Save as a File Data Source" : "Select a File Data Source",
                               "File Data Sources (*.dsn)|*.dsn|All Files (*.*)|*.*||", "dsn", flags, name,
                               sizeof name};
        const int32_t rc = plat_ui_file_dialog(&r);
        chosen = name;
        return rc;
    }
};

TEST_F(Files, AnswersAndTheirRules)
{
    std::ofstream(path("there.dsn")) << "x";
    struct row {
        int32_t save;
        uint32_t flags;
        std::string script;
        int32_t result;
        std::string chosen;   // with the scratch folder in front, when chosen
    } rows[] = {
        {0, 0, "file " + path("plain") + "\n", 1, "plain.dsn"},
        {0, 0, "file " + path("kept.txt") + "\n", 1, "kept.txt"},
        {0, 0, "file cancel\n", 0, ""},
        // A name that must exist and does not: a box, then the dialog again.
        {0, PLAT_UI_OFN_MUSTEXIST, "file " + path("missing") + "\nanswer ok\nfile " + path("there") + "\n", 1,
         "there.dsn"},
        // Overwriting is asked; "no" shows the dialog again.
        {1, PLAT_UI_OFN_OVERWRITEPROMPT, "file " + path("there") + "\nanswer no\nfile " + path("new") + "\n", 1,
         "new.dsn"},
        {1, PLAT_UI_OFN_OVERWRITEPROMPT, "file " + path("there") + "\nanswer yes\n", 1, "there.dsn"},
        {1, 0, "file " + path("there") + "\n", 1, "there.dsn"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.script);
        play(r.script);
        std::string chosen;
        EXPECT_EQ(ask(r.save, r.flags, chosen), r.result);
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(steps_left(), 0);
        EXPECT_EQ(chosen, r.result != 0 ? path(r.chosen.c_str()) : std::string("first.dsn"));
    }
    play("file " + path("x") + "\n");
    std::string chosen;
    ask(1, 0, chosen);
    EXPECT_NE(transcript().find("file save \"Save as a File Data Source\" \"first.dsn\" -> \"" + path("x") + "\""),
              std::string::npos)
        << transcript();
}

TEST_F(Files, ADialogNoStepAnswersFails)
{
    play("answer yes\n");
    std::string chosen;
    EXPECT_EQ(ask(0, 0, chosen), 0);
    EXPECT_NE(failure().find("does not answer the file dialog \"Select a File Data Source\""), std::string::npos)
        << failure();
}

// A dialog started in a folder: the first name shown there unless it names a folder of its
// own, and a name chosen without a folder taken in it (also for the rule that it must exist).
TEST_F(Files, StartingInAFolder)
{
    std::ofstream(path("there.dsn")) << "x";
    const std::string folder = dir.path().string();
    struct row {
        const char *first;
        std::string script;
        uint32_t flags;
        int32_t result;
        std::string shown;    // the first name the dialog shows
        std::string chosen;
    } rows[] = {
        {"*.dsn", "file there\n", PLAT_UI_OFN_MUSTEXIST, 1, folder + "/*.dsn", path("there.dsn")},
        {"/elsewhere/a.dsn", "file " + path("b") + "\n", 0, 1, "/elsewhere/a.dsn", path("b.dsn")},
        {"*.dsn", "file missing\nanswer ok\nfile cancel\n", PLAT_UI_OFN_MUSTEXIST, 0, folder + "/*.dsn", ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.script);
        play(r.script);
        char name[512];
        std::snprintf(name, sizeof name, "%s", r.first);
        plat_ui_file_request q{0, 0, "Select a File Data Source", "File Data Sources (*.dsn)|*.dsn||", "dsn", r.flags,
                               name, sizeof name};
        EXPECT_EQ(plat_ui_file_dialog_in(&q, folder.c_str()), r.result);
        EXPECT_EQ(failure(), "");
        EXPECT_EQ(transcript().rfind("file open \"Select a File Data Source\" \"" + r.shown + "\"", 0), 0u)
            << transcript();
        EXPECT_EQ(std::string(name), r.result != 0 ? r.chosen : std::string(r.first));
    }
}

// With no face (no display and no script) nothing waits: boxes take their first button,
// dialogs, sheets and file dialogs are cancelled.
TEST(NoFace, BoxesTakeTheirDefaultAndDialogsAreCancelled)
{
    plat_ui_driver_end();
    EXPECT_EQ(plat_ui_message_box(0, "Go on?", "Cap", PLAT_UI_MB_OK), PLAT_UI_IDOK);
    EXPECT_EQ(plat_ui_message_box(0, "Go on?", "Cap", PLAT_UI_MB_OKCANCEL | PLAT_UI_MB_WARNING), PLAT_UI_IDOK);
    EXPECT_EQ(plat_ui_message_box(0, "Go on?", "Cap", PLAT_UI_MB_YESNO | PLAT_UI_MB_QUESTION), PLAT_UI_IDYES);
    char name[64] = "*.dsn";
    plat_ui_file_request q{0, 1, "Save", "All|*||", "dsn", 0, name, sizeof name};
    EXPECT_EQ(plat_ui_file_dialog_in(&q, "/tmp"), 0);
    EXPECT_STREQ(name, "*.dsn");
    const plat_ui_template t{1, nullptr, "Dialog", 100, 50, 0, nullptr};
    EXPECT_EQ(plat_ui_dialog_box(&t, 0, [](plat_hwnd, uint32_t, uintptr_t, intptr_t) -> intptr_t { return 0; }, 0), -1);
    const plat_ui_page page{&t, "Page", nullptr, 0};
    const plat_ui_sheet sheet{0, "Sheet", nullptr, 0, 0, 1, &page};
    EXPECT_EQ(plat_ui_property_sheet(&sheet), -1);
}

TEST_F(Boxes, HelpByContextNumber)
{
    play("");
    EXPECT_EQ(plat_ui_help_contents(0, "linkset32.hlp", 30), 1);
    EXPECT_EQ(plat_ui_help_popup(0, nullptr, 9001), 1);
    EXPECT_EQ(transcript(), "help contents \"linkset32.hlp\" 30\nhelp popup 9001 \"The server's name.\\tSee also: hosts.\"\n");
}

} // namespace
