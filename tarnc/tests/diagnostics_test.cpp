// Diagnostic lines in their layouts from the message file, the counts, and what reaches the
// log file; the formatter against message texts that do not fit their arguments.
#include "tarnc_fixture.h"

#include <regex>

namespace {

using namespace tarnc_test;

using Diagnostics = Routines;

// Drives the message functions through tables of cases: each row sets the globals they read
// (layout switches, file name, line), reports something, and compares the captured text and the
// error and warning counts. The formatter is then called directly with texts and arguments that
// disagree. The last tests run the whole driver with its first pass replaced by a function that
// only reports, and check exit status, standard error and the files left behind.
struct layout_case {
    const char *why;
    int mserr;
    int nowarn;
    bool warning;
    const char *line;   // expected diagnostic line (regular expression)
    int errors, warnings;
};

// Patterns are searched for, not matched whole: a row without a closing $ fixes only how the line
// begins. The ^$ row expects no output at all.
const std::vector<layout_case> layouts = {
    {"error, standard layout", 0, 0, false,
     "^tarnc: src/a\\.ec, line 12: error -33040: The host variable hv is not declared\\.\n$", 1, 0},
    {"warning, standard layout", 0, 0, true,
     "^tarnc: src/a\\.ec, line 12: warning -33040: [^\n]*hv[^\n]*\n$", 0, 1},
    {"error with -mserr: file and line first", 1, 0, false,
     "^src/a\\.ec\\(12\\) : error -33040 \\(tarnc\\): [^\n]*hv[^\n]*\n$", 1, 0},
    {"warning with -mserr", 1, 0, true, "^src/a\\.ec\\(12\\) : warning -33040 \\(tarnc\\): ", 0, 1},
    {"-nowarn: a warning neither prints nor counts", 0, 1, true, "^$", 0, 0},
    {"-nowarn leaves errors alone", 0, 1, false, "^tarnc: src/a\\.ec, line 12: error -33040", 1, 0},
};

TEST_F(Diagnostics, Layouts)
{
    for (const layout_case &c : layouts) {
        SCOPED_TRACE(c.why);
        // The fixture is restarted by hand for each row, because the expected counts are per row
        // and would otherwise add up. The switches are set after SetUp, so that it cannot undo
        // them.
        TearDown();
        SetUp();
        p_mserr = c.mserr;
        p_nowarn = c.nowarn;
        std::snprintf(p_curfile, sizeof p_curfile, "src/a.ec");
        p_diag_line = 12;
        if (c.warning)
            p_warning(-33040, "hv");
        else
            p_error(-33040, "hv");
        const std::string got = diagnostics();
        EXPECT_TRUE(std::regex_search(got, std::regex(c.line))) << got;
        EXPECT_EQ(p_errcount, c.errors);
        EXPECT_EQ(p_warncount, c.warnings);
    }
}

// With no location to put first, the line is the same as without p_mserr, and the error is still
// counted.
TEST_F(Diagnostics, WithoutLocationKeepsItsLayoutUnderMserr)
{
    p_mserr = 1;
    p_error_noloc(-33042, "x.ec");
    EXPECT_EQ(diagnostics(), "tarnc: error -33042: The file x.ec cannot be opened or found.\n");
    EXPECT_EQ(p_errcount, 1);
}

TEST_F(Diagnostics, CountLines)
{
    const struct {
        int errors, warnings;
        const char *text;
    } rows[] = {
        {0, 0, ""},
        {0, 2, "2 warning(s) reported.\n"},
        {3, 0, "3 error(s) reported.\n"},
        {1, 1, "1 warning(s) reported.\n1 error(s) reported.\n"},
    };
    for (const auto &row : rows) {
        TearDown();
        SetUp();
        // The counts are set directly, with no message reported, so the captured text is the count
        // lines alone. A zero count gives no line, and warnings come before errors.
        p_errcount = row.errors;
        p_warncount = row.warnings;
        p_print_counts();
        EXPECT_EQ(diagnostics(), row.text);
    }
}

TEST_F(Diagnostics, ExtensionWarningsAtTheStatementsLastLine)
{
    p_line first{}, last{};
    first.lineno = 3;
    last.lineno = 5;
    p_lines lines{&first, &last, &first, 0};
    p_stmt_lines = &lines;
    // Flag 1 gives -33036 only with ansi set, and flag 2 gives -33038 only with xopen set. So {0,
    // 1, 1} is silent, while {1, 1, 3} reports both.
    const struct {
        int ansi, xopen, flags;
        std::vector<int> numbers;
    } rows[] = {
        {1, 1, 0, {}},       {1, 0, 1, {-33036}}, {0, 1, 1, {}},
        {0, 1, 2, {-33038}}, {1, 1, 3, {-33036, -33038}}, {0, 0, 3, {}},
    };
    for (const auto &row : rows) {
        TearDown();
        SetUp();
        p_ansi_warn = row.ansi;
        p_xopen = row.xopen;
        p_diag_line = 40;
        p_ext_warning(row.flags);
        EXPECT_EQ(p_diag_line, 40);
        const std::string got = diagnostics();
        // The count catches a warning too many, which the searches below would not notice.
        EXPECT_EQ(p_warncount, static_cast<int>(row.numbers.size())) << got;
        for (int n : row.numbers)
            EXPECT_NE(got.find("line 5: warning " + std::to_string(n)), std::string::npos) << got;
    }
    // The list goes out of scope with this test, so the global must not keep pointing at it.
    p_stmt_lines = nullptr;
    EXPECT_EQ(p_sync_lineno(), nullptr);
}

TEST_F(Diagnostics, RuntimeTextsByNumber)
{
    p_diag_line = 7;
    p_error_msgno(-1213);
    const std::string got = diagnostics();
    EXPECT_NE(got.find("error -1213: A character value cannot be converted to a number.\n"),
              std::string::npos)
        << got;
    // One newline ends the message; no empty line follows it.
    EXPECT_EQ(got.find("\n\n"), std::string::npos);
    EXPECT_EQ(p_errcount, 1);
}

TEST_F(Diagnostics, EveryTableNumberHasItsText)
{
    for (int32_t n = 33000; n <= 33007; ++n)
        EXPECT_NE(p_msg(n)->text, nullptr) << n;
    // The two numbers left out have no text of their own; -33034 is used below as the unknown
    // number.
    for (int32_t n = 33000; n <= 33084; ++n)
        if (n != 33034 && n != 33059) {
            EXPECT_NE(p_msg(-n)->text, nullptr) << -n;
        }
    for (int32_t n : {33200, 33201, 33202})
        EXPECT_NE(p_msg(n)->text, nullptr) << n;
    for (int32_t n = 33200; n <= 33211; ++n)
        EXPECT_NE(p_msg(-n)->text, nullptr) << -n;
    // Numbers outside the tables get the runtime's unknown-number text.
    EXPECT_EQ(p_msg(-33034)->number, -33034);
    char line[256];
    // The unknown-number text has a conversion for the number, so it names the number only once
    // formatted with it.
    p_format(line, sizeof line, p_msg(-33034)->text, -33034);
    EXPECT_NE(std::string(line).find("-33034"), std::string::npos) << line;
}

// Message texts come from a file: a conversion that does not fit its argument, or one the
// formatter does not take, must not reach printf as it stands.
TEST(Format, TextsThatDoNotFitTheirArguments)
{
    // The argument's own kind decides how it is written, not the letter: "%d and %s" with "x" and
    // 5 gives "x and 5". A conversion with no argument left prints as zero or as an empty string,
    // hence 0000 and the trailing blank of "a b ". Conversions the formatter does not take are
    // copied and use up no argument, so "%n%s" with "a" gives "%na".
    const struct {
        const char *fmt;
        p_arg a1, a2;
        // Null where only the returned length is checked.
        const char *out;
    } rows[] = {
        {"%s and %d", "x", 5, "x and 5"},
        {"%d and %s", "x", 5, "x and 5"},
        {"%5d|%-4s|%04x", 42, "ab", "   42|ab  |0000"},
        {"%s %s %s", "a", "b", "a b "},
        {"%n%s", "a", {}, "%na"},
        {"%*d", 1, 2, "%*d"},
        {"100%% %c", 'z', {}, "100% z"},
        {"%s", nullptr, {}, "(null)"},
        {"%.2s", "abcdef", {}, "ab"},
        {"%99999999d", 1, {}, nullptr},
        {"end %", {}, {}, "end %"},
    };
    for (const auto &row : rows) {
        // Larger than the 4096 the width is capped at, so that the cap and not the end of the
        // buffer sets the length.
        char out[8192];
        const int n = p_format(out, sizeof out, row.fmt, row.a1, row.a2);
        if (row.out != nullptr) {
            EXPECT_STREQ(out, row.out) << row.fmt;
        } else {
            EXPECT_EQ(n, 4096) << row.fmt;   // the width is capped
        }
        EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    }
    char small[4];
    // The result is the length stored, 3, where snprintf would return the full 6.
    EXPECT_EQ(p_format(small, sizeof small, "%s", "abcdef"), 3);
    EXPECT_STREQ(small, "abc");
}

// The driver's runs: what a run that only warns prints and returns, and where its lines go
// with -log.
int warn_twice()
{
    // The replaced pass has to set the location itself; the expected lines name the source file
    // given to the driver.
    std::snprintf(p_curfile, sizeof p_curfile, "%s", p_srcpath);
    p_diag_line = 2;
    p_warning(-33036);
    p_warning(-33038);
    return 0;
}
// Returns 0 like a pass that went well, so the exit status of 1 can only come from the error
// having been counted.
int error_once()
{
    std::snprintf(p_curfile, sizeof p_curfile, "%s", p_srcpath);
    p_diag_line = 4;
    p_error(-33043);
    return 0;
}
int no_pass(const char *) { return 0; }
int no_copy(const char *, const char *) { return 0; }
int no_ic() { return 0; }

class DriverDiagnostics : public ::testing::Test {
protected:
    static void SetUpTestSuite() { clientrt_dll_main(RT_PROCESS_ATTACH); }
    // Sources and temporary files get separate directories, so a test can list exactly what a run
    // leaves in each.
    kit_test::scratch_dir dir{"tarnc_diag"};
    kit_test::scratch_dir tmp{"tarnc_tmp"};
    void SetUp() override { dir.write("w.ec", "x\n"); }
};

TEST_F(DriverDiagnostics, WarningsOnlyExitZeroWithTheirCountLine)
{
    // The passes after the first are the program's own: the output is written.
    p_pass_table passes = p_passes;
    // Only the first pass is replaced; the real later ones still write w.c, which the directory
    // listing below expects.
    passes.pass1 = &warn_twice;
    const run_result r = run_driver({"w.ec"}, passes, dir.path(), {{"TMP", tmp.str()}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "tarnc: w.ec, line 2: warning -33036: This is an extension to ANSI SQL.\n"
                     "tarnc: w.ec, line 2: warning -33038: This is an extension to X/Open.\n"
                     "2 warning(s) reported.\n");
    EXPECT_EQ(entries(dir.path()), (std::set<std::string>{"w.ec", "w.c"}));
}

TEST_F(DriverDiagnostics, ErrorsRemoveTheOutputAndExitOne)
{
    // A run whose output exists already: the failed run removes it.
    dir.write("w.c", "old\n");
    const run_result r = run_driver({"-nowarn", "w.ec"},
                                    {&error_once, &no_ic, &no_pass, &no_copy, nullptr}, dir.path(),
                                    {{"TMP", tmp.str()}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tarnc: w.ec, line 4: error -33043: Out of memory.\n1 error(s) reported.\n");
    EXPECT_EQ(entries(dir.path()), std::set<std::string>{"w.ec"});
    // A failed run leaves no temporary files either.
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
}

TEST_F(DriverDiagnostics, LogFileTakesEverythingAfterStartUp)
{
    const run_result r = run_driver({"-log", "run.log", "w.ec"},
                                    {&warn_twice, &no_ic, &no_pass, &no_copy, nullptr}, dir.path(),
                                    {{"TMP", tmp.str()}});
    EXPECT_EQ(r.status, 0);
    // Even the count line, printed at the end of the run, goes to the log and not to standard
    // error.
    EXPECT_EQ(r.err, "");
    const std::string log = kit_test::slurp(dir.path() / "run.log");
    EXPECT_NE(log.find("warning -33036"), std::string::npos) << log;
    EXPECT_NE(log.find("2 warning(s) reported.\n"), std::string::npos) << log;

    // An option error comes before the log file is opened: standard error, no count lines.
    const run_result bad = run_driver({"-log", "bad.log", "-kx", "w.ec"},
                                      {&warn_twice, &no_ic, &no_pass, &no_copy, nullptr},
                                      dir.path(), {{"TMP", tmp.str()}});
    // A bad option gives status 2, apart from the 1 of a run that reported errors.
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "tarnc: error -33004: The option -kx is not valid.\n");
    // -log stands before -kx on the command line and still no file appears: the log is not opened
    // as soon as its option is read.
    EXPECT_FALSE(fs::exists(dir.path() / "bad.log"));
}

} // namespace
