// Pass one end to end: tarnc -P on small sources, family by family (includes, line markers,
// units, directives and macros), against the expected intermediate text, status and
// diagnostics; and the directives against gcc -E -P where both take the same text.
#include "tarnc_fixture.h"

#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace tarnc_test;

// One run of tarnc -P and what it must leave behind. The test body writes the files to a scratch
// directory, runs the command there and compares status, diagnostics and s.ic.
struct p_case {
    const char *why;
    std::vector<std::pair<std::string, std::string>> files;   // "s.ec" is the source
    std::vector<std::string> args;                              // before the source name
    // Decides how the output is checked: with 0, s.ic must equal ic; with any other value s.ic
    // must not exist and ic is not looked at.
    int status;
    std::string ic;        // the expected text (empty lines of echo records included)
    // Searched for, not matched against the whole text, so a bare "error -33002" may stand
    // anywhere in the output. A case that expects silence says "^$".
    const char *err;       // regular expression for the diagnostics
    std::vector<env_change> env = {};
};

// A multibyte client locale (its messages read from the default folder).
const std::vector<env_change> utf8 = {{"CLIENT_LOCALE", "en_us.57372"}, {"DBLANG", "en_us/04e4"}};

// In the expected text a directive is echoed between two empty lines, so "$define TEN 10;" becomes
// "\n$define TEN 10;\n\n", and lines in an inactive branch vanish. C text behind a statement moves
// to a line of its own: in "$commit work; int x;" its 7 characters, blank included, turn into
// blanks, and "int x;" follows on the next line after 14 blanks, its old column. The table copies
// utf8, which must stay defined above it, since objects of one source file are initialized in
// order of definition.
const std::vector<p_case> cases = {
    // Includes.
    {"an include found in the working directory before the -I one",
     {{"s.ec", "EXEC SQL include inc.h;\nint after;\n"}, {"inc.h", "int here;\n"},
      {"d1/inc.h", "int there;\n"}},
     {"-Id1"}, 0, "\nEXEC SQL include inc.h;\n\nint here;\nint after;\n", "^$"},
    {"an include found through -I, quoted", {{"s.ec", "$include \"only.h\";\n"}, {"d1/only.h", "int d1;\n"}},
     {"-Id2", "-Id1"}, 0, "\n$include \"only.h\";\n\nint d1;\n", "^$"},
    {"sqlca under -ansi warns", {{"s.ec", "EXEC SQL include sqlca;\n"}, {"fake/sqlca.h", "int fake;\n"}},
     {"-ansi", "-Ifake"}, 0, "\nEXEC SQL include sqlca;\n\nint fake;\n",
     "^tarnc: s\\.ec, line 1: warning -33036: [^\n]*\n1 warning"},
    {"an inactive include is not read", {{"s.ec", "$ifdef NOPE;\nEXEC SQL include missing.h;\n$endif;\nint x;\n"}},
     {}, 0, "\n$ifdef NOPE;\n\n\n$endif;\n\nint x;\n", "^$"},
    {"an include that is not found", {{"s.ec", "EXEC SQL include missing.h;\n"}}, {}, 1, "",
     "error -33042: [^\n]*missing\\.h"},
    {"an include without a name", {{"s.ec", "EXEC SQL include;\n"}}, {}, 1, "", "error -33002"},
    {"an include name of 261 bytes", {{"s.ec", "EXEC SQL include " + std::string(261, 'n') + ";\n"}},
     {}, 1, "", "error -33022"},
    {"a file that includes itself", {{"s.ec", "EXEC SQL include s.ec;\n"}}, {}, 1, "",
     "error -33083: [^\n]*s\\.ec"},
    {"the predefined-types name is defined in every file",
     {{"s.ec", "$ifdef _VLMTYPES_H_;\nint yes;\n$endif;\n"}}, {}, 0,
     "\n$ifdef _VLMTYPES_H_;\n\nint yes;\n\n$endif;\n\n", "^$"},
    // Line markers.
    {"a line marker becomes #line and numbers the next line",
     {{"s.ec", "int a;\n# 12 \"orig.ec\"\n$ifdef X\nint b;\n$endif;\n"}}, {}, 0,
     "int a;\n#line 12 \"orig.ec\"\n\n$ifdef X;\n\n\n$endif;\n\n",
     "orig\\.ec, line 12: warning -33209"},
    {"a line marker inside a declare section is dropped",
     {{"s.ec", "EXEC SQL BEGIN DECLARE SECTION;\n# 5 \"x.ec\"\nint v;\nEXEC SQL END DECLARE SECTION;\n"}},
     {}, 0, "EXEC SQL BEGIN DECLARE SECTION;\nint v;\nEXEC SQL END DECLARE SECTION;\n", "^$"},
    // Units.
    {"EXEC and SQL on two lines are one statement", {{"s.ec", "EXEC\nSQL commit work;\nint x;\n"}}, {},
     0, "EXEC\nSQL commit work;\nint x;\n", "^$"},
    {"C text after a statement keeps its columns", {{"s.ec", "$commit work; int x;\n"}}, {}, 0,
     "$commit work;       \n              int x;\n", "^$"},
    {"a ';' after \"--\" does not end the statement",
     {{"s.ec", "EXEC SQL select a -- note;\n  from t;\n"}}, {}, 0,
     "EXEC SQL select a -- note;\n  from t;\n", "^$"},
    {"a // comment blanks the rest of its line only",
     {{"s.ec", "EXEC SQL select a // x\n  from t;\n"}}, {}, 0, "EXEC SQL select a     \n  from t;\n", "^$"},
    {"a $struct over lines ends at the ';' after its brace",
     {{"s.ec", "$struct s {\n  int a;\n};\nint x;\n"}}, {}, 0, "$struct s {\n  int a;\n};\nint x;\n", "^$"},
    {"a declare section without ';' gets one",
     {{"s.ec", "EXEC SQL BEGIN DECLARE SECTION\nint v;\n"}}, {}, 0,
     "EXEC SQL BEGIN DECLARE SECTION;\nint v;\n", "^tarnc: s\\.ec, line 1: warning -33209"},
    {"the end of the file inside a statement", {{"s.ec", "int a;\nEXEC SQL select a\n  from t\n"}}, {}, 1,
     "", "line 2: error -33017"},
    {"a C string over a line end", {{"s.ec", "char *s = \"ab\ncd\";\n"}}, {}, 1, "", "error -33005"},
    {"invalid bytes in a multibyte locale: reported, reading goes on",
     {{"s.ec", "int a;\nchar *s = \"\xff\xfe\";\n"}}, {}, 1, "",
     "line 2: error -33076[^\n]*\n[^\n]*line 2: error -33076[^\n]*\n2 error", utf8},
    {"the file ends inside a character", {{"s.ec", "int a;\n\xe4\xb8"}}, {}, 1, "",
     "line 2: error -33077", utf8},
    {"multibyte text passes through", {{"s.ec", "int b\xc3\xa9 = 2; /* \xe4\xb8\x80 */\n"}}, {}, 0,
     "int b\xc3\xa9 = 2; /* \xe4\xb8\x80 */\n", "^$", utf8},
    {"a line of 8192 characters", {{"s.ec", std::string(8200, 'x') + "\n"}}, {}, 1, "", "error -33020"},
    // Directives and macros.
    {"a macro body replaces its name, not inside strings",
     {{"s.ec", "$define TEN 10;\nint a = TEN; char *s = \"TEN\";\n"}}, {}, 0,
     "\n$define TEN 10;\n\nint a = 10; char *s = \"TEN\";\n", "^$"},
    {"a macro that uses its own name", {{"s.ec", "$define A A + 1;\nint x = A;\n"}}, {}, 1,
     "\n$define A A + 1;\n\nint x = A;\n", "error -33061: [^\n]*A"},
    {"-EU before $define keeps the name undefined",
     {{"s.ec", "$define X 1;\n$ifdef X;\nint yes;\n$else;\nint no;\n$endif;\n"}}, {"-EUX"}, 0,
     "\n$define X 1;\n\n\n$ifdef X;\n\n\n$else;\n\nint no;\n\n$endif;\n\n", "^$"},
    {"-ED defines a name for the source", {{"s.ec", "int n = N;\n"}}, {"-EDN=5"}, 0, "int n = 5;\n", "^$"},
    {"a second definition warns and wins",
     {{"s.ec", "$define V 1;\n$define V 2;\nint v = V;\n"}}, {}, 0,
     "\n$define V 1;\n\n\n$define V 2;\n\nint v = 2;\n", "warning -33045: [^\n]*V"},
    {"a false $ifdef around true ones keeps its inside inactive",
     {{"s.ec", "$define T 1;\n$ifdef NOPE;\n$ifdef T;\n$ifdef T;\nint a;\n$endif;\nint b;\n$endif;\nint c;\n$endif;\nint d;\n"}},
     {}, 0,
     "\n$define T 1;\n\n\n$ifdef NOPE;\n\n\n$endif;\n\nint d;\n", "^$"},
    {"$elif after $else", {{"s.ec", "$ifdef A;\n$else;\n$elif B;\n$endif;\n"}}, {}, 1, "",
     "error -33068"},
    {"$else without $ifdef", {{"s.ec", "$else;\n"}}, {}, 1, "", "error -33052"},
    {"$endif without $ifdef", {{"s.ec", "$endif;\n"}}, {}, 1, "", "error -33053"},
    {"$elif without $ifdef", {{"s.ec", "$elif A;\n"}}, {}, 1, "", "error -33067"},
    {"an $ifdef left open", {{"s.ec", "$ifdef A;\nint x;\n"}}, {}, 1, "", "error -33062"},
    {"an $ifdef followed by two words", {{"s.ec", "$ifdef A B;\n$endif;\n"}}, {}, 1, "",
     "error -33051: [^\n]*B"},
    {"a $define of no name", {{"s.ec", "$define 1x;\n"}}, {}, 1, "", "error -33024"},
    {"a macro name of 136 bytes", {{"s.ec", "$define " + std::string(136, 'm') + " 1;\n"}}, {}, 1, "",
     "error -33024"},
    {"an empty body replaces its name by nothing", {{"s.ec", "$define E;\nint E x;\n"}}, {}, 0,
     "\n$define E;\n\nint  x;\n", "^$"},
    {"$elif picks the first defined name",
     {{"s.ec", "$define B 1;\n$ifdef A;\nint a;\n$elif B;\nint b;\n$else;\nint c;\n$endif;\n"}}, {}, 0,
     "\n$define B 1;\n\n\n$ifdef A;\n\n\n$elif B;\n\nint b;\n\n$else;\n\n\n$endif;\n\n", "^$"},
    {"$undef removes a definition",
     {{"s.ec", "$define U 1;\n$undef U;\nint u = U;\n"}}, {}, 0,
     "\n$define U 1;\n\n\n$undef U;\n\nint u = U;\n", "^$"},
};

class PassOne : public ::testing::TestWithParam<p_case> {};

// Checks four things for each case: the exit status, the diagnostics, the intermediate file or its
// absence, and that the temporary directory ends up empty.
TEST_P(PassOne, IntermediateText)
{
    const p_case &c = GetParam();
    // Test names carry just the index of the case, so this text is what identifies a failing one.
    SCOPED_TRACE(c.why);
    kit_test::scratch_dir dir("tarnc_p1");
    // Temporary files get a directory apart from the sources, so whatever is found there at the
    // end was left behind by the run.
    kit_test::scratch_dir tmp("tarnc_tmp");
    for (const auto &[name, text] : c.files)
        dir.write(name, text);
    // The order of the command line is fixed: -P, the options of the case, then the source name
    // last.
    std::vector<std::string> args = {"-P"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("s.ec");
    std::vector<env_change> env = {{"TMP", tmp.str()}, {"NOLNO", std::nullopt},
                                   {"CLIENT_LOCALE", std::nullopt}, {"DBLANG", std::nullopt}};
    // The changes of the case go in after the fixed ones. With utf8, CLIENT_LOCALE and DBLANG
    // therefore stand in the list twice, and those cases rely on the later entry taking effect.
    env.insert(env.end(), c.env.begin(), c.env.end());
    const run_result r = run_tarnc(args, env, dir.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << r.err;
    // A failed run must not leave a partial s.ic that a later step could take for a good one.
    if (c.status == 0)
        EXPECT_EQ(kit_test::slurp(dir.path() / "s.ic"), c.ic);
    else
        EXPECT_FALSE(fs::exists(dir.path() / "s.ic"));
    // Checked for failing cases too, so the error paths have to remove their temporary files as
    // well.
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
}

// The index in a test name is the position in the table, so a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Families, PassOne, ::testing::ValuesIn(cases));

// The C line of 8192 characters keeps 8192 of them (the pass stops at its error, so the
// line is seen through a run that only reads it).
TEST(PassOneLines, LongLinesKeepTheirFirst8192Characters)
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    kit_test::scratch_dir dir("tarnc_p1");
    // The 8191 'a' and the 'b' make exactly 8192 characters; 'c' is the first one too many. The
    // second line shows where reading resumes.
    const std::string text = std::string(8191, 'a') + "bc\n" + "\tx\n";
    dir.write("l.ec", text);
    // The reader is called directly and reports through standard output, which the checks below
    // compare as one string.
    const run_result r = run_child(
        [&] {
            service30(1);
            p_msgfile_check();
            // Sends the diagnostics to standard error, where the check for -33020 looks for them.
            p_diag_stream = stderr;
            FILE *f = std::fopen("l.ec", "r");
            p_line *line = p_line_new();
            // The long line is cut after 'b', so this prints length 8192, line number 1 and the
            // last character kept.
            p_read_line(f, line);
            std::printf("%d %u %c\n", line->length, line->lineno,
                        static_cast<char>(line->text[line->length - 1]));
            p_read_line(f, line);
            std::printf("%d %u\n", line->length, line->lineno);
            // Nothing is left to read, and the end of the file is reported as 1.
            std::printf("%d\n", p_read_line(f, line));
            std::fclose(f);
        },
        dir.path());
    EXPECT_EQ(r.out, "8192 1 b\n2 2\n1\n");
    EXPECT_NE(r.err.find("error -33020"), std::string::npos) << r.err;
}

// The directives that both take, written once for tarnc ($define X body;) and once for the
// C preprocessor (#define X body): the lines that survive are the same.
TEST(PassOneAgainstCpp, SharedDirectives)
{
    // The shell returns a nonzero status when it finds no gcc, and the comparison is then skipped
    // instead of failed.
    if (std::system("command -v gcc >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gcc is not installed";
    // The first program nests macros: B becomes "A + 2" and then "1 + 2", and "B * B" becomes "1 +
    // 2 * 1 + 2", since replacement adds no parentheses. In the second, D has an empty body but
    // still counts as defined, leaving "int d_only;" and "int tail = 3;". In the third, X is
    // undefined, so the first $define of Y is passed over and y gets 2; after $undef the last
    // block drops out.
    const std::vector<std::vector<std::string>> programs = {
        {"$define A 1;", "$define B A + 2;", "int x = B;", "$ifdef A;", "int a = A;", "$else;",
         "int na;", "$endif;", "$ifndef C;", "int nc = B * B;", "$endif;"},
        {"$define D;", "$ifdef D;", "$ifdef E;", "int de;", "$else;", "int d_only;", "$endif;",
         "$endif;", "$ifndef D;", "int never;", "$endif;", "int tail = 3;"},
        {"$ifdef X;", "$define Y 1;", "$endif;", "$ifndef Y;", "$define Y 2;", "$endif;",
         "int y = Y;", "$undef Y;", "$ifdef Y;", "int still;", "$endif;"},
    };
    for (const auto &lines : programs) {
        // Fresh directories for each program keep the output of one from being read as that of the
        // next.
        kit_test::scratch_dir dir("tarnc_cpp");
        kit_test::scratch_dir tmp("tarnc_tmp");
        std::string ec, c;
        for (const std::string &l : lines) {
            ec += l + "\n";
            // Each program line is a complete directive or a complete line of C, so the first
            // character tells them apart.
            if (l[0] == '$') {
                // "$define A 1;" has 12 characters; the 10 from index 1 on are "define A 1",
                // giving "#define A 1". This needs the ';' to be the very last character of the
                // line.
                std::string d = "#" + l.substr(1, l.size() - 2);   // '$' to '#', ';' dropped
                c += d + "\n";
            } else {
                c += l + "\n";
            }
        }
        dir.write("s.ec", ec);
        dir.write("s.c", c);
        // The name given to -EU appears in none of the programs, so it does not affect their
        // conditions.
        const run_result r = run_tarnc({"-P", "-EUVLM_NONE", "s.ec"},
                                       {{"TMP", tmp.str()}, {"VLM_NOPREDEFTYPES", "1"}}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        // -P keeps gcc from writing line markers, which would otherwise count as surviving lines.
        const std::string cmd = "cd " + dir.str() + " && gcc -E -P s.c > cpp.out 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // The lines that are neither empty nor directives, with white space collapsed.
        auto surviving = [](const std::string &text) {
            std::vector<std::string> out;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                std::string squeezed;
                // Blanks and tabs are removed altogether, so "int x = 1 + 2;" is compared as
                // "intx=1+2;" and differences in spacing around a replaced macro do not matter.
                for (char ch : line)
                    if (ch != ' ' && ch != '\t')
                        squeezed += ch;
                // tarnc echoes its directives into s.ic while gcc drops them, so lines starting
                // with '$' are left out of the comparison.
                if (!squeezed.empty() && squeezed[0] != '$')
                    out.push_back(squeezed);
            }
            return out;
        };
        // The order of the lines counts as well as their text. On a mismatch the tarnc source is
        // printed, since the programs have no names.
        EXPECT_EQ(surviving(kit_test::slurp(dir.path() / "s.ic")),
                  surviving(kit_test::slurp(dir.path() / "cpp.out")))
            << ec;
    }
}

} // namespace
