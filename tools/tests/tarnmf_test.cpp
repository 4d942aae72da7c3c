// The multibyte filter run as a program: the conversion of strings, comments and code under
// each locale and set of switches, the suffix rule and the backup, and what a failed file
// leaves behind.
#include "tools_fixture.h"

namespace {

using namespace tools_test;

// Shift-JIS: KATAKANA SO and the kanji for "table" end in a backslash byte; KATAKANA A does
// not.
const std::string so = "\x83\x5C";
const std::string hyo = "\x95\x5C";
const std::string a_kana = "\x83\x41";
// The escaped form spells each byte as a backslash and three octal digits. 0x83 becomes \203 and
// 0x5C becomes \134, so a two-byte character turns into eight characters of plain ASCII. The
// doubled backslashes here are only C++ spelling.
const std::string so_esc = "\\203\\134";
const std::string hyo_esc = "\\225\\134";
const std::string a_esc = "\\203\\101";

struct conversion_case {
    const char *what;
    // Picks the client locale of the run, and with it whether the bytes 0x83 0x5C are read as one
    // character or as two.
    bool sjis;
    std::vector<std::string> switches;
    std::string in;
    std::string out;
};

// Filler of plain ASCII letters, used to put the next byte at an exact offset in a file.
std::string fill(size_t n, char c = 'a') { return std::string(n, c); }

// Several cases repeat the character after the string or comment has closed, so that a lost state
// shows. In the escaped quote case, if \" ended the string, the next quote would open one: the
// character after "t =" would be escaped and the one in the last string left alone.
std::vector<conversion_case> conversion_cases()
{
    // Reads are made in pieces of 2,047 bytes: the boundary falls after 2,046 bytes of these.
    const std::string cut = fill(2045);
    // The three cut cases each put 2,046 bytes before a pair that must be read together, so its
    // first byte is the 2,047th and its second opens the next piece. With a quote and 2,045
    // letters, the pair is 0x83 and 0x5C; with 2,045 letters and an "a", it is the slash and the
    // star; with a quote, 2,044 letters and an "a", it is the backslash and the quote. The zero
    // byte case gives its length, 3, because a string built from the bare literal would stop at
    // the zero.
    return {
        {"single-byte, no switch: strings stay", false, {}, "char *s = \"a\xE9z\";\n",
         "char *s = \"a\xE9z\";\n"},
        {"single-byte -all: high bytes of strings escaped, of code and comments not", false, {"-all"},
         "x\xE9 = \"a\xE9z\"; /* \xE9 */ c = '\xE9';\n",
         "x\xE9 = \"a\\351z\"; /* \xE9 */ c = '\xE9';\n"},
        {"single-byte -comm alone: a byte of a comment is never special", false, {"-comm"},
         "/* \xE9 */ \"\xE9\"\n", "/* \xE9 */ \"\xE9\"\n"},
        {"single-byte -comm -all: comments escaped as strings", false, {"-comm", "-all"},
         "/* \xE9\n \xFF */ \"\xE9\"\n", "/* \\351\n \\377 */ \"\\351\"\n"},
        {"two-byte, no switch: a character ending in a backslash byte becomes eight escapes",
         true, {}, "s = \"" + so + a_kana + hyo + "\";\n",
         "s = \"" + so_esc + a_kana + hyo_esc + "\";\n"},
        {"two-byte -all: every character of a string", true, {"-all"},
         "s = \"" + so + a_kana + "\";\n", "s = \"" + so_esc + a_esc + "\";\n"},
        {"two-byte, code and character literals stay, even with -all", true, {"-all"},
         "x" + so + " = '" + so + "';\n", "x" + so + " = '" + so + "';\n"},
        {"two-byte, comments stay without -comm", true, {"-all"}, "/* " + so + " */\n",
         "/* " + so + " */\n"},
        {"two-byte -comm alone: only characters with a special byte", true, {"-comm"},
         "/* " + so + a_kana + " */\n", "/* " + so_esc + a_kana + " */\n"},
        {"two-byte -comm -all: every character of a comment", true, {"-comm", "-all"},
         "/* " + so + a_kana + " */\n", "/* " + so_esc + a_esc + " */\n"},
        {"a string running over lines keeps the string state", true, {},
         "s = \"ab\\\n" + so + "\";\n" + "t = " + so + ";\n",
         "s = \"ab\\\n" + so_esc + "\";\n" + "t = " + so + ";\n"},
        {"a comment running over lines keeps the comment state", true, {"-comm"},
         "/* a\n" + so + " */ \"" + so + "\"\n", "/* a\n" + so_esc + " */ \"" + so_esc + "\"\n"},
        {"an escaped quote does not end the string", true, {},
         "s = \"\\\"\"; t = " + so + "; u = \"" + so + "\";\n",
         "s = \"\\\"\"; t = " + so + "; u = \"" + so_esc + "\";\n"},
        {"an escaped quote in a character literal does not end it", false, {"-all"},
         "c = '\\''; s = \"\xE9\";\n", "c = '\\''; s = \"\\351\";\n"},
        {"a last line without a line end is converted", true, {}, "s = \"" + so + "\";",
         "s = \"" + so_esc + "\";"},
        {"a character cut by the end of a read piece is taken whole", true, {},
         "\"" + cut + so + "\" /* \" */ \"" + so + "\"\n",
         "\"" + cut + so_esc + "\" /* \" */ \"" + so_esc + "\"\n"},
        {"a comment opening cut by the end of a read piece still opens it", false,
         {"-comm", "-all"}, cut + "a/* \xE9 */ x\xE9\n", cut + "a/* \\351 */ x\xE9\n"},
        {"a backslash at the end of a read piece escapes what follows", false, {"-all"},
         "\"" + fill(2044) + "a\\\"\xE9\" \xE9\n", "\"" + fill(2044) + "a\\\"\\351\" \xE9\n"},
        {"a zero byte is one character", true, {}, std::string("\"a\0", 3) + so + "\"\n",
         std::string("\"a\0", 3) + so_esc + "\"\n"},
    };
}

// Adds nothing to the base, which hands each test its case through GetParam().
class TarnmfConversion : public ::testing::TestWithParam<conversion_case> {};

TEST_P(TarnmfConversion, RewritesTheFileAndKeepsItsTextInTheBackup)
{
    const conversion_case &c = GetParam();
    kit_test::scratch_dir dir("tarnmf_conv");
    dir.write("x.c", c.in);
    run_spec spec;
    // The switches go ahead of the file name, since a switch acts only on files named after it.
    spec.args = c.switches;
    spec.args.push_back("x.c");
    // Both locales are lists of changes to the inherited environment. The default one unsets the
    // locale variables, so settings of whoever runs the tests do not reach the filter.
    spec.env = c.sjis ? sjis_locale() : default_locale();
    const run_result r = run_program(TARNMF_PROGRAM, spec, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.path() / "x.c"), c.out);
    // The backup must hold the input byte for byte, even in the cases where the filter changes
    // nothing.
    EXPECT_EQ(read_file(dir.path() / "x.c_"), c.in);
}

// Tests are named by index, case0 onwards, because test names may hold only letters, digits and
// underscores and the descriptions have spaces and punctuation. A case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Cases, TarnmfConversion, ::testing::ValuesIn(conversion_cases()),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

struct suffix_case {
    const char *name;
    const char *backup;   // null: passed over
};

TEST(TarnmfFiles, SuffixRuleAndBackupNames)
{
    // Case matters beyond the one-letter suffix: x.C is taken but x.CPP is not. The backup suffix
    // is .c_ whatever the source suffix was, only the last suffix is replaced, and a bare .c with
    // no stem is passed over.
    const suffix_case cases[] = {
        {"x.c", "x.c_"},   {"x.C", "x.c_"},   {"x.cpp", "x.c_"}, {"x.cxx", "x.c_"},
        {"x.CPP", nullptr}, {"x.h", nullptr}, {".c", nullptr},   {"x.cc", nullptr},
        {"a.b.c", "a.b.c_"},
    };
    for (const suffix_case &c : cases) {
        SCOPED_TRACE(c.name);
        // A directory for each case, as four of the names share the backup x.c_ and one left by an
        // earlier case could satisfy the check.
        kit_test::scratch_dir dir("tarnmf_suffix");
        dir.write(c.name, "\"\xE9\"\n");
        // Without -all, a single-byte string stays as it is, and a filtered file could not be told
        // from one passed over. With it, 0xE9 becomes \351.
        run_spec spec{{"-all", c.name}, default_locale(), "", {}, {}, ""};
        const run_result r = run_program(TARNMF_PROGRAM, spec, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (c.backup == nullptr) {
            // The run's own stream files are left out of the listing, so a single name proves that
            // no backup was made.
            EXPECT_EQ(entries(dir.path()), std::vector<std::string>{c.name});
            EXPECT_EQ(read_file(dir.path() / c.name), "\"\xE9\"\n");
        } else {
            EXPECT_EQ(read_file(dir.path() / c.name), "\"\\351\"\n");
            EXPECT_EQ(read_file(dir.path() / c.backup), "\"\xE9\"\n");
        }
    }
}

TEST(TarnmfFiles, ASecondRunLeavesTheOnceFilteredTextInTheBackup)
{
    kit_test::scratch_dir dir("tarnmf_twice");
    dir.write("x.c", "\"" + so + "\"\n");
    run_spec spec{{"x.c"}, sjis_locale(), "", {}, {}, ""};
    // An assertion that stops the test, because the checks below mean nothing unless both runs
    // went through.
    ASSERT_EQ(run_program(TARNMF_PROGRAM, spec, dir.path()).status, 0);
    ASSERT_EQ(run_program(TARNMF_PROGRAM, spec, dir.path()).status, 0);
    EXPECT_EQ(read_file(dir.path() / "x.c"), "\"" + so_esc + "\"\n");
    // The second run renames the already filtered x.c over the first backup, so the text as first
    // written is in neither file. The escapes are plain ASCII, so filtering them again changes
    // nothing.
    EXPECT_EQ(read_file(dir.path() / "x.c_"), "\"" + so_esc + "\"\n");
}

TEST(TarnmfFiles, SwitchesApplyToTheFilesNamedAfterThem)
{
    kit_test::scratch_dir dir("tarnmf_order");
    // This character has no backslash byte, so only -all makes the filter escape it. One ending in
    // 0x5C would be escaped in both files and would not show where the switch takes effect.
    dir.write("a.c", "\"" + a_kana + "\"\n");
    dir.write("b.c", "\"" + a_kana + "\"\n");
    run_spec spec{{"a.c", "-all", "b.c"}, sjis_locale(), "", {}, {}, ""};
    ASSERT_EQ(run_program(TARNMF_PROGRAM, spec, dir.path()).status, 0);
    EXPECT_EQ(read_file(dir.path() / "a.c"), "\"" + a_kana + "\"\n");
    EXPECT_EQ(read_file(dir.path() / "b.c"), "\"" + a_esc + "\"\n");
}

TEST(TarnmfFiles, TheFirstFailingFileEndsTheRunAndLaterFilesAreUntouched)
{
    kit_test::scratch_dir dir("tarnmf_missing");
    dir.write("a.c", "\"\xE9\"\n");
    dir.write("b.c", "\"\xE9\"\n");
    run_spec spec{{"-all", "a.c", "gone.c", "b.c"}, default_locale(), "", {}, {}, ""};
    const run_result r = run_program(TARNMF_PROGRAM, spec, dir.path());
    // The program exits with 255, which collect() reads as a signed char, giving -1.
    EXPECT_EQ(r.status, -1);
    EXPECT_NE(r.err.find("The file gone.c cannot be renamed to gone.c_."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("The file gone.c is not filtered."), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir.path() / "a.c"), "\"\\351\"\n");
    // The list is sorted and complete: a.c was finished with its backup, the failed rename left no
    // gone.c_, and b.c was never renamed.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"a.c", "a.c_", "b.c"}));
    EXPECT_EQ(read_file(dir.path() / "b.c"), "\"\xE9\"\n");
}

// The rewrite cannot be created (no file descriptor is left for it) or cannot be written
// whole (the file size limit): the file keeps its name and its text, and no backup stays.
TEST(TarnmfFiles, AFileWhoseRewriteCannotBeMadeKeepsItsNameAndText)
{
    // 205 bytes, or 208 once 0xE9 is written as four characters, so the rewrite is well past the
    // 64-byte limit used below.
    const std::string text = "\"\xE9\"\n" + fill(200, 'x') + "\n";
    struct limit_case {
        const char *what;
        // An empty limit leaves the inherited one in place, so each case restricts one resource
        // only.
        std::optional<rlim_t> file_size;
        std::optional<rlim_t> open_files;
        const char *message;
    };
    // The child starts with descriptors 0 to 2 alone, so a limit of 4 leaves it just number 3:
    // room for one open file, not two. The size limit of 64 holds for the child's .stderr as well,
    // so the message looked for must lie within its first 64 bytes; it is 48 long. SIGXFSZ is
    // ignored in the child, so an oversized write returns an error instead of killing it.
    const limit_case cases[] = {
        {"cannot be created", {}, 4, "The file x.c cannot be opened."},
        {"cannot be written whole", 64, {}, "Reading or writing the file failed (system error"},
    };
    for (const limit_case &c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::scratch_dir dir("tarnmf_limit");
        dir.write("x.c", text);
        std::vector<env_change> env = default_locale();
        // The leak check at the exit of a sanitized build needs a descriptor of its own.
        env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
        run_spec spec{{"-all", "x.c"}, env, "", c.file_size, c.open_files, ""};
        const run_result r = run_program(TARNMF_PROGRAM, spec, dir.path());
        EXPECT_EQ(r.status, -1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // No x.c_ may remain: the original must be back under its own name, with no partly written
        // file beside it.
        EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"x.c"});
        EXPECT_EQ(read_file(dir.path() / "x.c"), text);
    }
}

TEST(TarnmfRun, UsageLocaleAndVerboseMessages)
{
    // The runs below share this directory. Each one truncates the captured output and error files,
    // so a result holds the text of its own run only.
    kit_test::scratch_dir dir("tarnmf_run");
    {
        SCOPED_TRACE("no argument: the usage with the program name, then an empty line");
        const run_result r = run_program(TARNMF_PROGRAM, {{}, default_locale(), "", {}, {}, ""}, dir.path());
        EXPECT_EQ(r.status, -1);
        EXPECT_EQ(r.err.rfind("Usage: tarnmf [-all]", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Example: tarnmf -all"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - 2), "\n\n");
    }
    {
        SCOPED_TRACE("no client locale: its number and text, status 1");
        std::vector<env_change> env = default_locale();
        // Changes are applied in list order, so this value takes effect after the default list has
        // unset the variable.
        env.push_back({"CLIENT_LOCALE", "xx_yy.nothing"});
        // x.c does not exist yet. Status 1 therefore shows that the locale stopped the run, as a
        // missing file gives -1.
        const run_result r = run_program(TARNMF_PROGRAM, {{"x.c"}, env, "", {}, {}, ""}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.rfind("-23", 0), 0u) << r.err;
    }
    // Written only now, for the verbose run that follows.
    dir.write("x.c", "\"\xE9\"\n");
    {
        SCOPED_TRACE("-v after -all says nothing of -all; the file's steps and lines");
        const run_result r =
            run_program(TARNMF_PROGRAM, {{"-all", "-v", "-what", "x.c"}, default_locale(), "", {}, {}, ""},
                        dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // A switch is reported as it is read, and only if -v came earlier. The unreported -all
        // still works, as the "Line after" text with \351 shows.
        EXPECT_EQ(r.out.find("(-all)"), std::string::npos) << r.out;
        // Each message is looked for on its own, so their order in the output is not checked.
        for (const char *m : {"Verbose messages are on (-v).\n",
                              "The option -what is not known and is ignored.\n", "Filtering x.c\n",
                              "Backup file name: x.c_\n", "Renaming x.c to x.c_\n",
                              "Line before: \"\xE9\"\n", "Line after:  \"\\351\"\n",
                              "x.c is filtered.\n"})
            EXPECT_NE(r.out.find(m), std::string::npos) << m << " in\n" << r.out;
    }
    {
        SCOPED_TRACE("-v before -all");
        const run_result r =
            run_program(TARNMF_PROGRAM, {{"-v", "-all", "-comm"}, default_locale(), "", {}, {}, ""}, dir.path());
        // Switches with no file name are a valid run with nothing to filter, unlike an empty
        // command line, which gives the usage and -1.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("(-all)"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("(-comm)"), std::string::npos) << r.out;
    }
}

} // namespace
