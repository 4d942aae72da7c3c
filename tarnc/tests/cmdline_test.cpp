// The program's command line end to end: each row runs tarnc with its arguments and
// environment in a directory of its own and checks the exit status, the diagnostics and the
// files left (the temporary files never are).
#include "tarnc_fixture.h"

#include <regex>

namespace {

using namespace tarnc_test;

// The rows fill these fields by position, so a field added or moved here means changing every row
// of the table.
struct cmdline_case {
    const char *why;
    std::vector<std::string> args;
    std::vector<env_change> env;
    // The rows expect 0 for success and for the bare usage texts, 1 when a file cannot be opened
    // or written, 2 for a bad option or no source, 5 for a suffix that is not accepted and 255 for
    // a locale that cannot be loaded.
    int status;
    // The pattern is searched for, not matched whole, so a row that wants silence anchors it as
    // "^$"; a pattern without "^" lets other text stand before the error.
    const char *err;                  // regular expression the standard error must match
    // Compared as a whole set, so a file too many fails a row just as a file too few does. Only
    // top-level names count: output in out/prog.c leaves the set equal to start_files, which is
    // why such a row uses made.
    std::set<std::string> files;      // what the working directory holds afterwards
    std::vector<std::string> made;    // files (relative paths) that must exist afterwards
};

// There is no SQL in it, so its text must come out unchanged; OutputComesFromTheSource searches
// the output for it.
const char source_text[] = "int main(void) { return 0; }\n";

// The sources and the output directory every row starts with.
const std::set<std::string> start_files = {"Prog.EC", "prog.ec", "x.ecpp", "y.icp", "z.ic",
                                           "noext", "out"};

// Works on a copy, so start_files stays as it is for the other rows: plus({"prog.c"}) gives the
// seven starting names and prog.c, eight in all.
std::set<std::string> plus(std::initializer_list<std::string> more)
{
    std::set<std::string> s = start_files;
    s.insert(more);
    return s;
}

// Built at run time by copying start_files, so it has to stay below that set: these objects are
// initialised in the order they are defined. Several rows pin down how options take values: -t
// uses the next argument even when it is prog.ec, and the row then fails on the system name, not
// on an absent source.
const std::vector<cmdline_case> cases = {
    {"no argument: the two usage texts", {}, {}, 0, "^Usage: tarnc [^\n]*\nOptions:\n", start_files, {}},
    {"options alone name no source", {"-ansi", "-thread"}, {}, 2,
     "^tarnc: error -33029: [^\n]+\n$", start_files, {}},
    {"upper-case source: lower-case output name", {"Prog.EC"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {".ecpp gives a C++ output name", {"x.ecpp"}, {}, 0, "^$", plus({"x.C"}), {}},
    {".icp gives a C output name", {"y.icp"}, {}, 0, "^$", plus({"y.c"}), {}},
    {".ic is no accepted suffix", {"z.ic"}, {}, 5, "^tarnc: error -33015: [^\n]*'\\.ic'", start_files, {}},
    {"a source without suffix", {"noext"}, {}, 5, "^tarnc: error -33015: [^\n]*''", start_files, {}},
    {"-p with a directory", {"-p", "out", "prog.ec"}, {}, 0, "^$", start_files, {"out/prog.c"}},
    {"-p with an empty directory", {"-pdir", "", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-p without its directory", {"-p"}, {}, 2, "^tarnc: error -33004: [^\n]*-p", start_files, {}},
    {"-P with .ecpp: the .iC text and no C file", {"-P", "x.ecpp"}, {}, 0, "^$", plus({"x.iC"}), {}},
    {"-P never goes into the -p directory", {"-P", "-p", "out", "prog.ec"}, {}, 0, "^$",
     plus({"prog.ic"}), {}},
    {"-lw:80 then -ts:8", {"-lw:80", "-ts:8", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-ts:8 then -lw:8", {"-ts:8", "-lw:8", "prog.ec"}, {}, 2, "^tarnc: error -33004: [^\n]*-lw:8",
     start_files, {}},
    {"-lw: with no number", {"-lw:x", "prog.ec"}, {}, 2, "error -33004: [^\n]*-lw:x", start_files, {}},
    {"-ts:0 leaves no tab stop", {"-ts:0", "prog.ec"}, {}, 2, "error -33004: [^\n]*-ts:0", start_files, {}},
    {"-ts:<n> then the source", {"-ts:4", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-t takes the source as the system name", {"-t", "prog.ec"}, {}, 2,
     "^tarnc: error -33028: [^\n]*C[^\n]*prog\\.ec", start_files, {}},
    {"-t without a name", {"-t"}, {}, 2, "error -33028: [^\n]*\\(null\\)", start_files, {}},
    {"-t unix then the source", {"-t", "unix", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-t<any> vms", {"-target", "vms", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-t with an unknown system", {"-t", "win", "prog.ec"}, {}, 2, "error -33028: [^\n]*win", start_files, {}},
    {"unlisted letters, -x and -Q forms are ignored", {"-Zzz", "-xyz", "-Qfoo", "/QRX", "-Mfoo", "prog.ec"},
     {}, 0, "^$", plus({"prog.c"}), {}},
    {"/ansi is -ansi", {"/ansi", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-a forms other than -ansi", {"-ansix", "prog.ec"}, {}, 2, "error -33004: [^\n]*-ansix", start_files, {}},
    {"-k forms other than -keepccomment", {"-keep", "prog.ec"}, {}, 2, "error -33004: [^\n]*-keep", start_files, {}},
    {"-l forms other than -local, -lw:, -log", {"-lib", "prog.ec"}, {}, 2, "error -33004: [^\n]*-lib", start_files, {}},
    {"-n forms other than -nln and -nowarn", {"-nope", "prog.ec"}, {}, 2, "error -33004: [^\n]*-nope", start_files, {}},
    {"-log without its file", {"-log"}, {}, 2, "error -33004: [^\n]*-log", start_files, {}},
    {"-E with another letter", {"-EX", "prog.ec"}, {}, 2, "error -33004: [^\n]*-EX", start_files, {}},
    {"-ED and -EU", {"-EDN=1", "-EUM", "prog.ec"}, {}, 0, "^$", plus({"prog.c"}), {}},
    {"-ED without a name", {"-ED=1", "prog.ec"}, {}, 2, "error -33004: [^\n]*-ED=1", start_files, {}},
    {"exactly -I", {"-I", "prog.ec"}, {}, 2, "error -33004: [^\n]*-I", start_files, {}},
    {"a log file that cannot be opened", {"-log", "no/such/dir/x.log", "prog.ec"}, {}, 1,
     "^tarnc: error -33057: [^\n]*no/such/dir/x\\.log", start_files, {}},
    {"a source that cannot be opened: no output", {"missing.ec"}, {}, 1,
     "error -33042: [^\n]*missing\\.ec[^\n]*\n1 error", start_files, {}},
    {"a temporary directory that cannot be written", {"prog.ec"}, {{"TMP", "no/such/dir"}}, 1,
     "^tarnc: error -33041: [^\n]*no/such/dir/eq", start_files, {}},
    {"with TMP unset the system's directory", {"prog.ec"}, {{"TMP", std::nullopt}}, 0, "^$",
     plus({"prog.c"}), {}},
    {"a client locale that cannot be loaded", {"prog.ec"}, {{"CLIENT_LOCALE", "xx_yy.9999"}}, 255,
     "^-2310[0-9] [^\n]+\n$", start_files, {}},
};

class CommandLine : public ::testing::TestWithParam<cmdline_case> {};

TEST_P(CommandLine, StatusDiagnosticsAndFiles)
{
    const cmdline_case &c = GetParam();
    // The generated test names carry only the row's index, so the trace is what tells which case
    // failed.
    SCOPED_TRACE(c.why);
    kit_test::scratch_dir dir("tarnc_cmdline");
    // Kept apart from the working directory, so that temporary files cannot upset the comparison
    // with c.files.
    kit_test::scratch_dir tmp("tarnc_tmp");
    // These six names and the directory out must agree with start_files. Prog.EC and prog.ec are
    // two files only where the file system tells case apart.
    for (const char *name : {"Prog.EC", "prog.ec", "x.ecpp", "y.icp", "z.ic", "noext"})
        dir.write(name, source_text);
    fs::create_directory(dir.path() / "out");
    // The last three variables are removed so that the settings of whoever runs the tests cannot
    // change the result.
    std::vector<env_change> env = {{"TMP", tmp.str()}, {"VELMORTADIR", std::nullopt},
                                   {"CLIENT_LOCALE", std::nullopt}, {"DB_LOCALE", std::nullopt}};
    // Appended last, so a row's TMP wins over the scratch directory: the row with no/such/dir
    // expects its error to name that path.
    env.insert(env.end(), c.env.begin(), c.env.end());

    const run_result r = run_tarnc(c.args, env, dir.path());
    // These checks are EXPECT, not ASSERT, so one run of a failing row reports the status, the
    // text and the files together.
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(entries(dir.path()), c.files);
    for (const std::string &f : c.made)
        EXPECT_TRUE(fs::exists(dir.path() / f)) << f;
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
}

// A new row in the table is picked up here by itself, but one put in the middle shifts the index
// in the names of those after it.
INSTANTIATE_TEST_SUITE_P(Table, CommandLine, ::testing::ValuesIn(cases));

// A source named by its absolute path is the source, not an option beginning with "/"; an
// option so written still is one.
TEST(CommandLineOutput, AbsoluteSourcePath)
{
    kit_test::scratch_dir dir("tarnc_abs");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("prog.ec", source_text);
    const std::string source = (dir.path() / "prog.ec").string();
    // Without a leading slash the path could not be mistaken for an option and the test would show
    // nothing.
    ASSERT_EQ(source[0], '/');
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{source}, std::vector<std::string>{"/ansi", source}}) {
        // Takes away the first pass's output, so that the check below proves the second run wrote
        // its own. On the first pass there is nothing to remove, which fs::remove accepts.
        fs::remove(dir.path() / "prog.c");
        const run_result r = run_tarnc(args, {{"TMP", tmp.str()}}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::exists(dir.path() / "prog.c"));
    }
}

// A statement's comment holds its text with its own comment marks broken, including marks
// that the breaking itself would make with the character after ("/*/", "*//").
TEST(CommandLineOutput, StatementCommentsStayOneComment)
{
    kit_test::scratch_dir dir("tarnc_comment");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("marks.ec", "int main(void)\n{\n"
                          "    EXEC SQL delete from t where a = '/*/' or b = '*//' or c = '/*/*' or d = '**/';\n"
                          "    return 0;\n}\n");
    const run_result r = run_tarnc({"marks.ec"}, {{"TMP", tmp.str()}}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string c = kit_test::slurp(dir.path() / "marks.c");
    const size_t at = c.find("/* statement:");
    ASSERT_NE(at, std::string::npos) << c;
    const std::string line = c.substr(at, c.find('\n', at) - at);
    // Starts at 2 to pass over the comment's own opening mark.
    EXPECT_EQ(line.find("/*", 2), std::string::npos) << line;
    // find gives the first closing mark, which must also be the last two characters: in a line of
    // 60 it has to be at 58. An earlier one would end the comment inside the statement.
    EXPECT_EQ(line.find("*/"), line.size() - 2) << line;
}

// The file that is written is the one the run made from this source: its C text after the
// generated include lines.
TEST(CommandLineOutput, OutputComesFromTheSource)
{
    kit_test::scratch_dir dir("tarnc_out");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("Mixed.Ec", source_text);
    const run_result r = run_tarnc({"-p", "sub", "Mixed.Ec"}, {{"TMP", tmp.str()}}, dir.path());
    ASSERT_EQ(r.status, 1) << r.err;   // the directory sub does not exist
    EXPECT_NE(r.err.find("-33041"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "sub"));

    fs::create_directory(dir.path() / "sub");
    // Same arguments as before, so the directory alone makes the difference.
    const run_result ok = run_tarnc({"-p", "sub", "Mixed.Ec"}, {{"TMP", tmp.str()}}, dir.path());
    ASSERT_EQ(ok.status, 0) << ok.err;
    const std::string out = kit_test::slurp(dir.path() / "sub" / "mixed.c");
    // rfind from position 0 can only match at the start, so this tests for a prefix. The #line
    // name keeps the case of the argument, while the output file is mixed.c.
    EXPECT_EQ(out.rfind("#include <sqlhdr.h>\n#include <sqliapi.h>\n#line 1 \"Mixed.Ec\"\n", 0), 0u)
        << out;
    EXPECT_NE(out.find(source_text), std::string::npos) << out;
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
}

// An output file that exists already is emptied before it is written, however long it was;
// one made new has the usual permissions.
TEST(CommandLineOutput, AnOldOutputIsReplacedWhole)
{
    kit_test::scratch_dir dir("tarnc_out");
    kit_test::scratch_dir tmp("tarnc_tmp");
    dir.write("prog.ec", source_text);
    const run_result first = run_tarnc({"prog.ec"}, {{"TMP", tmp.str()}}, dir.path());
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string out = kit_test::slurp(dir.path() / "prog.c");
    const auto perms = fs::status(dir.path() / "prog.c").permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
    // The filler is 20001 bytes; if the file were written over without being cut, its tail would
    // remain after the new text.
    dir.write("prog.c", std::string(20000, 'x') + "\n");
    const run_result again = run_tarnc({"prog.ec"}, {{"TMP", tmp.str()}}, dir.path());
    ASSERT_EQ(again.status, 0) << again.err;
    // Also requires two runs on the same source to give the same bytes.
    EXPECT_EQ(kit_test::slurp(dir.path() / "prog.c"), out);
    EXPECT_EQ(temp_files(tmp.path()), std::set<std::string>{});
}

} // namespace
