// The shell: the command line, settings-file names, a resource library that cannot be
// loaded, the "-l" run, and the sheet with its About page played by a script.
#include "linkset_fixture.h"

#include "platform/process_info.h"

#include <unistd.h>

namespace {

using namespace linkset_test;

TEST(LinksetCommandLine, JudgedOnItsFirstCharacters)
{
    struct row {
        const char *text;
        linkset::command_line::mode_kind mode;
        int32_t set;
        const char *file;
    };
    using cl = linkset::command_line;
    // An "o" in either case as the first character changes the set from 40 to 46. After "-l" or
    // "-r", also in either case, leading spaces are dropped but inner ones stay, so "/tmp/a b.lkx"
    // comes through whole. A switch without a name still sets the mode and leaves the file empty;
    // an unknown switch, or a letter without its dash, gives a normal run.
    const row rows[] = {
        {"", cl::normal, 40, ""},
        {"o", cl::normal, 46, ""},
        {"Oh", cl::normal, 46, ""},
        {"-l settings.lkx", cl::load_file, 40, "settings.lkx"},
        {"-L   /tmp/a b.lkx", cl::load_file, 40, "/tmp/a b.lkx"},
        {"-lx.lkx", cl::load_file, 40, "x.lkx"},
        {"-r x.lkx", cl::read_file, 40, "x.lkx"},
        {"-R", cl::read_file, 40, ""},
        {"-x file", cl::normal, 40, ""},
        {"l file", cl::normal, 40, ""},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text);
        const cl c = linkset::parse_command_line(r.text);
        EXPECT_EQ(c.mode, r.mode);
        EXPECT_EQ(c.set, r.set);
        EXPECT_EQ(c.file, r.file);
    }
}

TEST(LinksetCommandLine, AFileNameWithoutAFolderIsTheCurrentDirectorys)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    struct row {
        const char *name;
        std::string path;
    };
    // A slash, a backslash or a colon anywhere is enough to count as a folder, and such a name
    // comes back unchanged. "sub/a.lkx" therefore stays relative and is not joined to the current
    // directory.
    const row rows[] = {{"a.lkx", std::string(cwd) + "/a.lkx"},
                        {"/tmp/a.lkx", "/tmp/a.lkx"},
                        {"sub/a.lkx", "sub/a.lkx"},
                        {"c:a.lkx", "c:a.lkx"},
                        {"dir\\a.lkx", "dir\\a.lkx"}};
    for (const row &r : rows) {
        std::string path;
        ASSERT_TRUE(linkset::settings_file_path(r.name, path)) << r.name;
        EXPECT_EQ(path, r.path) << r.name;
    }
}

TEST_F(LinksetEditor, AResourceLibraryThatCannotBeLoadedIsNamedUnderTheProgramsPath)
{
    char program[4096] = {};
    // The error box bears the program's own path as its title, so the expected text has to be
    // built from the path found at run time.
    ASSERT_GT(plat_exe_path(program, sizeof program), 0u);
    // A state apart from the fixture's s_. The same one is used for the failing load and then for
    // the good one, so a failure must leave it fit for another try.
    linkset::state other;
    play("answer ok\n");
    EXPECT_FALSE(linkset::load_resources(other, "linksetres", "no-such-linksetrgres"));
    EXPECT_NE(transcript().find(std::string("box stop \"") + program +
                                "\": \"The library no-such-linksetrgres cannot be loaded.\" [ok] -> ok"),
              std::string::npos)
        << transcript();
    EXPECT_EQ(failure(), "");
    play("");
    EXPECT_TRUE(linkset::load_resources(other));
    EXPECT_NE(other.names, nullptr);
    char name[64];
    plat_ui_load_string(other.names, 81, name, sizeof name);
    // Reading one known name, number 81, shows that the handle leads to the library's real texts
    // and is not merely non-null.
    EXPECT_STREQ(name, "VLM_NOZEROMDY");
}

// A reader of settings files for the "-l" run: a block with one setting, one server, one
// host; or a failure.
bool reader_fails = false;
int32_t fake_reader(linkset::state &s, const std::string &, plat_hwnd)
{
    // A nonzero result means failure, and it is returned before the state is touched, so there is
    // nothing to undo.
    if (reader_fails)
        return 1;
    // The zeroed block leaves the other settings empty, the installation directory among them,
    // which matters for the warning at the end of a run. The state owns the block from here on.
    s.block = static_cast<inetlogin *>(std::calloc(1, sizeof(inetlogin)));
    std::strcpy(s.block->dbpath, "/from-file");
    SqlHostsEntry e{};
    e.size = sizeof e;
    std::strcpy(e.name, "filed");
    std::strcpy(e.host, "h");
    std::strcpy(e.service, "1");
    std::strcpy(e.protocol, "vksoctcp");
    s.servers.push_back(e);
    // The live count must agree with the list, which holds one server.
    s.server_live = 1;
    s.protocols = {"vksoctcp"};
    // Marks the protocol list as not yet stored, which makes the run write it; the "-l" test
    // counts exactly one such write.
    s.protocols_unsaved = true;
    return 0;
}

TEST_F(LinksetEditor, TheLoadRunWritesTheFilePerUserWithAnEmptyScope)
{
    put_value(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING=CU");
    // The reader is a function pointer shared by the whole process, so the real one is kept and
    // put back after the runs. The checks in between are EXPECTs, so a failed one does not skip
    // that step.
    linkset::file_reader kept = linkset::settings_file_reader();
    linkset::settings_file_reader() = fake_reader;
    play("");
    reader_fails = true;
    EXPECT_EQ(linkset::run_editor(s_, linkset::parse_command_line("-l x.lkx")), 1);
    EXPECT_TRUE(rec().calls.empty()) << "a file that cannot be read writes nothing";
    reader_fails = false;
    // The second run uses the same state as the failed one, which shows that a failed read does
    // not spoil it.
    EXPECT_EQ(linkset::run_editor(s_, linkset::parse_command_line("-l x.lkx")), 0);
    linkset::settings_file_reader() = kept;
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DBPATH"), "/from-file");
    // The value was "CU" before the run. The empty scope has replaced it, and it now reads back as
    // "(2)", as the scope stored empty by a machine save does.
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DEFAULT_USER_SETTING"), "(2)");
    EXPECT_EQ(value_of(PLAT_HKEY_LOCAL_MACHINE, "DBPATH"), "(2)");
    reg_server_entry e{};
    e.size = sizeof e;
    std::strcpy(e.name, "filed");
    // The server is looked up by name in set 40, the set that a command line without a leading "o"
    // gives. A result of 0 means the run stored it.
    EXPECT_EQ(VelmRegSqlHostsEx2("", CFGREG_OP_READ, 40, 1, &e), 0);
    EXPECT_EQ(calls_of("protocols 2").size(), 1u);
    EXPECT_EQ(s_.block, nullptr) << "everything is freed";
    EXPECT_EQ(transcript(), "") << "no window";
}

// The sheet as the run shows it, with its About page: the texts, the help map, the Help
// button and Apply.  The page procedures work on the run's state.
TEST_F(LinksetEditor, TheSheetAndItsAboutPage)
{
    linkset::state &run = linkset::the_state();
    // The page procedures use the shared state and not the fixture's s_, so the recording calls
    // have to be installed here as well.
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    play("");
    ASSERT_TRUE(linkset::load_at_start(run, 0));
    // The expected texts are taken from the loaded resources, so the script does not break when
    // their wording changes.
    const std::string about = linkset::text_of(run, 602), signature = linkset::text_of(run, 701);
    play("page 4\n"
         "expect 505 " + about + "\n"
         "expect 507 " + signature + "\n"
         "key 502 F1\n"
         "key 150 F1\n"
         "click 150\n"
         "click help\n"
         "page 1\n"
         "click help\n"
         "close\n");
    EXPECT_EQ(linkset::show_sheet(run, false), 0);
    EXPECT_EQ(failure(), "");
    const std::string t = transcript();
    // Position 0 means that the transcript begins with this text: the sheet opens on page 1, and
    // the script then moves it to page 4.
    EXPECT_EQ(t.find("sheet \"Velmkit Settings\" pages \"Environment\" \"Server Information\" \"Host Information\" "
                     "\"About\"\npage 1 \"Environment\"\npage 4 \"About\"\n"),
              0u)
        << t;
    EXPECT_NE(t.find("  key 502 F1\nhelp popup 2040 "), std::string::npos) << t;
    EXPECT_NE(t.find("  key 150 F1\nhelp popup 2041 "), std::string::npos) << t;
    // A click on button 150 opens the same popup, 2041, as F1 on it does, while field 502 has its
    // own, 2040.
    EXPECT_NE(t.find("  click 150\nhelp popup 2041 "), std::string::npos) << t;
    EXPECT_NE(t.find("  click help\nhelp contents \"linkset32.hlp\" 1\npage 1"), std::string::npos) << t;
    EXPECT_EQ(run.environment_page, 0u) << "forgotten with the sheet";
    // The shared state outlives the test, so what it holds is freed by hand before another test
    // uses it.
    linkset::free_all(run);
}

// "-r": the sheet opens on the file's settings, and the Environment page marks the sheet
// changed when it is first shown, so that Apply writes them.
TEST_F(LinksetEditor, TheReadRunOpensOnTheFileAndApplyWritesIt)
{
    linkset::state &run = linkset::the_state();
    run.calls = recording_calls();
    ASSERT_TRUE(linkset::load_resources(run));
    linkset::file_reader kept = linkset::settings_file_reader();
    linkset::settings_file_reader() = fake_reader;
    // The scope is set by hand because this run does not read the registry, where a normal load
    // would find it. With "CU", Apply writes to the user's hive.
    run.scope = "CU";
    // No default server is set: Apply asks first (question 624).
    play("click apply\nanswer ok\nclose\nanswer ok\n");
    // The script's first answer is for the question about the default server, raised by Apply. The
    // second is for the warning after the sheet closes, since the reader's zeroed block has no
    // installation directory.
    EXPECT_EQ(linkset::run_editor(run, linkset::parse_command_line("-r x.lkx")), 0);
    linkset::settings_file_reader() = kept;
    EXPECT_EQ(failure(), "");
    EXPECT_TRUE(calls_of("env CU 1").empty()) << "the registry is not read";
    EXPECT_EQ(value_of(PLAT_HKEY_CURRENT_USER, "DBPATH"), "/from-file");
    EXPECT_NE(transcript().find("VELMORTADIR is not set"), std::string::npos);
}

} // namespace

namespace {

using namespace linkset_test;

TEST_F(LinksetEditor, ASystemOfTheRefusedKindEndsAtOnce)
{
    s_.kind = linkset::kind_refused;
    play("answer ok\n");
    // The kind is judged before anything is loaded, and the run returns 1, the same result as for
    // a settings file that cannot be read.
    EXPECT_EQ(linkset::run_editor(s_, linkset::parse_command_line("")), 1);
    EXPECT_NE(transcript().find("box stop \"Linkset32\": \"This program does not run on this system.\""),
              std::string::npos)
        << transcript();
    EXPECT_TRUE(rec().calls.empty()) << "nothing is loaded";
}

TEST_F(LinksetEditor, TheIconsOfTheResourceLibrary)
{
    EXPECT_FALSE(linkset::icon_of("LINKSET_ICON").empty());
    EXPECT_FALSE(linkset::icon_of("LINKSET_ICO").empty());
    // An unknown name gives an empty string and not an error, so callers have to test for empty.
    EXPECT_EQ(linkset::icon_of("NO_SUCH_ICON"), "");
}

} // namespace
