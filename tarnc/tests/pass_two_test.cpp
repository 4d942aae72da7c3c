// Pass two on whole sources: the generated C against golden files (and the statement dumps),
// compiled with gcc -Wall -Werror against the kit's headers; line mapping through gcc's own
// diagnostics; spliced lines; a program with C between its statements run against the same
// C without SQL; the predefined-types header; damaged intermediate files.
#include "tarnc_fixture.h"

#include <sys/resource.h>

#include <fstream>

namespace {

using namespace tarnc_test;

const fs::path fixtures = TARNC_PASS2_FIXTURES;

bool have_gcc() { return std::system("command -v gcc >/dev/null 2>&1") == 0; }

// A scratch directory holding every fixture source and header.
struct fixture_dir {
    kit_test::scratch_dir dir{"tarnc_pass2"};
    fixture_dir()
    {
        for (const auto &e : fs::directory_iterator(fixtures))
            if (e.is_regular_file())
                fs::copy_file(e.path(), dir.path() / e.path().filename());
    }
    const fs::path &path() const { return dir.path(); }
    std::string str() const { return dir.str(); }
};

// Runs a shell command in dir; its exit status, with its error output in *err.
int shell(const fs::path &dir, const std::string &cmd, std::string *err = nullptr)
{
    const std::string full = "cd " + dir.string() + " && " + cmd + " 2>.cmd_err";
    const int rc = std::system(full.c_str());
    if (err != nullptr)
        *err = kit_test::slurp(dir / ".cmd_err");
    return rc;
}

std::string compile(const fs::path &dir, const std::string &c, const std::string &obj,
                    int *rc)
{
    std::string err;
    *rc = shell(dir, "gcc -Wall -Werror -c -I " + std::string(TARNC_INCL_DIR) + " " + c +
                         " -o " + obj,
                &err);
    return err;
}

// An installation like the build tree's (locales, messages) without its headers.
struct headerless_install {
    kit_test::scratch_dir dir{"tarnc_inst"};
    headerless_install()
    {
        const fs::path stage = fs::path(TARNC_INCL_DIR).parent_path().parent_path();
        for (const auto &e : fs::directory_iterator(stage))
            if (e.path().filename() != "incl")
                fs::create_directory_symlink(e.path(), dir.path() / e.path().filename());
    }
};

struct golden_case {
    const char *name;     // the golden file's name (expected/NAME.c, expected/NAME.dump)
    const char *source;   // the fixture, without ".ec"
    std::vector<std::string> args;
    std::vector<env_change> env;
    bool dump;            // standard output is compared with expected/NAME.dump
    bool compiles = true; // compiled against the kit's headers
};

const golden_case golden_cases[] = {
    {"nosql", "nosql", {}, {}, false},
    {"nosql_G", "nosql", {"-G"}, {}, false},
    {"comments", "comments", {}, {}, false},
    {"spliced_lw20", "spliced", {"-lw:20"}, {}, false},
    {"srvtext", "srvtext", {}, {{"TARNC_DUMP", "srvtext,tokens"}}, true},
    {"program", "program", {}, {}, false},
    // Declare sections written with the kit's C types and the initializers they need.
    {"decls", "decls", {}, {}, false},
    // The thread context's initializer names a runtime call the headers do not declare yet.
    {"threads_thread", "threads", {"-thread"}, {}, false, false},
    // Without the predefined types the output is the same.
    {"nosql", "nosql", {}, {{"VLM_NOPREDEFTYPES", "1"}, {"VELMORTADIR", "headerless"}}, false},
};

class PassTwoGolden : public ::testing::TestWithParam<golden_case> {};

TEST_P(PassTwoGolden, OutputAndDumpMatchAndCompile)
{
    const golden_case &c = GetParam();
    fixture_dir dir;
    std::vector<std::string> args = c.args;
    args.push_back(std::string(c.source) + ".ec");
    headerless_install inst;
    std::vector<env_change> env = c.env;
    for (env_change &e : env)
        if (e.first == "VELMORTADIR")
            e.second = inst.dir.str();
    if (!c.dump)
        env.emplace_back("TARNC_DUMP", std::nullopt);
    const run_result r = run_tarnc(args, env, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string out = kit_test::slurp(dir.path() / (std::string(c.source) + ".c"));
    EXPECT_EQ(out, kit_test::slurp(fixtures / "expected" / (std::string(c.name) + ".c")));
    if (c.dump)
        EXPECT_EQ(r.out, kit_test::slurp(fixtures / "expected" / (std::string(c.name) + ".dump")));
    else
        EXPECT_EQ(r.out, "");
    if (!c.compiles)
        return;
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    int rc = 0;
    const std::string err = compile(dir.path(), std::string(c.source) + ".c", "out.o", &rc);
    EXPECT_EQ(rc, 0) << err;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PassTwoGolden, ::testing::ValuesIn(golden_cases));

TEST(PassTwoHeader, MissingPredefinedTypesStopThePass)
{
    fixture_dir dir;
    headerless_install inst;
    const run_result r = run_tarnc({"nosql.ec"}, {{"VELMORTADIR", inst.dir.str()}}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The second path tried is the one reported.
    EXPECT_NE(r.err.find("-33042"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(inst.dir.str() + "/incl/vlmtypes.h"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "nosql.c"));
}

TEST(PassTwoHeader, TheHeaderOfTheBuildTreeHoldsItsMarkersAndTypedefs)
{
    const std::string text = kit_test::slurp(fs::path(TARNC_INCL_DIR) / "vlmtypes.h");
    size_t first = text.find("\n/* TARNC_PREDEFS */\n");
    ASSERT_NE(first, std::string::npos);
    const size_t second = text.find("\n/* TARNC_PREDEFS */\n", first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(text.substr(first, second - first).find("\ntypedef struct decimal dec_t;\n"),
              std::string::npos);
}

// gcc reports faults of the generated C at the original file and line: after a statement of
// four lines, and inside a header read by pass one.
TEST(PassTwoLines, CompilerDiagnosticsNameTheSourceLines)
{
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    fixture_dir dir;
    const run_result r = run_tarnc({"linemap.ec"}, {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    int rc = 0;
    const std::string err = compile(dir.path(), "linemap.c", "linemap.o", &rc);
    EXPECT_NE(rc, 0);
    EXPECT_NE(err.find("linemap.ec:9:"), std::string::npos) << err;
    EXPECT_NE(err.find("linemap.h:3:"), std::string::npos) << err;
    EXPECT_EQ(err.find("linemap.c:"), std::string::npos) << err;
}

// Spliced output lines are the same C: the objects are identical.
TEST(PassTwoLines, SplicedOutputCompilesToTheSameObject)
{
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    for (const char *source : {"spliced", "program", "srvtext"}) {
        fixture_dir dir;
        const std::string ec = std::string(source) + ".ec";
        const std::string c = std::string(source) + ".c";
        ASSERT_EQ(run_tarnc({ec}, {}, dir.path()).status, 0);
        int rc = 0;
        EXPECT_EQ(compile(dir.path(), c, "wide.o", &rc), "");
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(run_tarnc({"-lw:20", ec}, {}, dir.path()).status, 0);
        EXPECT_EQ(compile(dir.path(), c, "narrow.o", &rc), "");
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(kit_test::slurp(dir.path() / "wide.o"), kit_test::slurp(dir.path() / "narrow.o"))
            << source;
    }
}

// Functions, $define macros and an include between the statements: the program runs as the
// same C without SQL does.
TEST(PassTwoEndToEnd, ProgramRunsAsItsPlainTwin)
{
    if (!have_gcc())
        GTEST_SKIP() << "gcc is not installed";
    fixture_dir dir;
    ASSERT_EQ(run_tarnc({"program.ec"}, {}, dir.path()).status, 0);
    std::string err;
    const std::string incl = std::string(TARNC_INCL_DIR);
    ASSERT_EQ(shell(dir.path(), "gcc -Wall -Werror -I " + incl + " program.c -o with_sql", &err), 0)
        << err;
    ASSERT_EQ(shell(dir.path(), "gcc -Wall -Werror program_plain.c -o plain", &err), 0) << err;
    ASSERT_EQ(shell(dir.path(), "./with_sql > with_sql.out && ./plain > plain.out"), 0);
    const std::string out = kit_test::slurp(dir.path() / "with_sql.out");
    EXPECT_EQ(out, "counted 4 8\n");
    EXPECT_EQ(out, kit_test::slurp(dir.path() / "plain.out"));
}

// In a child: the runtime attached, the client locale and the messages loaded, diagnostics
// on standard error (status 120 when the locale cannot be had).
void start_in_child()
{
    clientrt_dll_main(RT_PROCESS_ATTACH);
    if (service30(1) != 0)
        ::_exit(120);
    p_msgfile_check();
    p_diag_stream = stderr;
}

// ---- Damaged intermediate files -------------------------------------------------------------

std::string g_ic_bytes;

// A pass one that writes the test's bytes as the intermediate file.
int write_damaged()
{
    std::ofstream(p_tmpname1, std::ios::binary) << g_ic_bytes;
    return 0;
}

std::string record(int16_t kind, int16_t last, int16_t lineno, const std::string &data,
                   int length = -1)
{
    std::string r(8, '\0');
    const auto len = static_cast<uint16_t>(length >= 0 ? length : static_cast<int>(data.size()));
    std::memcpy(r.data(), &kind, 2);
    std::memcpy(r.data() + 2, &last, 2);
    std::memcpy(r.data() + 4, &lineno, 2);
    std::memcpy(r.data() + 6, &len, 2);
    return r + data;
}

struct damaged_case {
    const char *name;
    std::string bytes;
};

const std::string good = record(3, 1, 0, "   s.ec") + record(0, 1, 1, " * int a;");

const damaged_case damaged_cases[] = {
    {"header cut short", good + std::string("\0\0\1", 3)},
    {"data cut short", good + record(0, 1, 2, " * int b;", 40)},
    {"unknown kind", good + record(9, 1, 2, " * x")},
    {"kind changes inside a unit", good + record(0, 0, 2, " * a") + record(2, 1, 3, " * b")},
    {"unit without its last record", good + record(2, 0, 2, " * EXEC SQL select")},
};

class PassTwoDamaged : public ::testing::TestWithParam<damaged_case> {
protected:
    static void SetUpTestSuite() { clientrt_dll_main(RT_PROCESS_ATTACH); }
};

TEST_P(PassTwoDamaged, EndsThePassWithADiagnostic)
{
    const damaged_case &c = GetParam();
    kit_test::scratch_dir dir("tarnc_damaged");
    dir.write("s.ec", "int a;\n");
    g_ic_bytes = c.bytes;
    p_pass_table passes = p_passes;
    passes.pass1 = &write_damaged;
    const run_result r = run_driver({"s.ec"}, passes, dir.path(), {{"TMP", dir.str()}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("-33010"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "s.c"));
    EXPECT_EQ(temp_files(dir.path()), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Records, PassTwoDamaged, ::testing::ValuesIn(damaged_cases),
                         [](const auto &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace

namespace {

// A byte write that fails ends the program: -33056 with the system's error number, status 1.
TEST(PassTwoOutput, AFailedByteWriteEndsTheProgram)
{
    kit_test::scratch_dir dir("tarnc_full");
    const run_result r = run_child(
        [] {
            start_in_child();
            p_out_stream = std::fopen("/dev/full", "w");
            if (p_out_stream == nullptr)
                ::_exit(121);
            std::setvbuf(p_out_stream, nullptr, _IONBF, 0);
            p_puts("int a;\n");
            ::_exit(0);
        },
        dir.path());
    if (r.status == 121)
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("-33056"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::to_string(ENOSPC)), std::string::npos) << r.err;
}

} // namespace

namespace {

// Past line 32767 no directive is written any more, and the run says so once.
TEST(PassTwoLines, NoDirectivesPastLine32767)
{
    kit_test::scratch_dir dir("tarnc_high");
    dir.write("high.ec", "#line 32766\nint a;\nEXEC SQL commit work;\nint b;\nEXEC SQL commit work;\n");
    const run_result r = run_tarnc({"high.ec"}, {}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string note = "no more line directives";
    const size_t at = r.err.find(note);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(note, at + 1), std::string::npos) << r.err;
    const std::string out = kit_test::slurp(dir.path() / "high.c");
    EXPECT_NE(out.find("#line 32767 \"high.ec\"\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("#line 32768"), std::string::npos) << out;
    EXPECT_EQ(out.find("#line 32769"), std::string::npos) << out;
    EXPECT_NE(out.find("int b;"), std::string::npos) << out;
}

} // namespace

namespace {

// With every file descriptor taken, the header cannot be opened: -33083 with the first path
// tried, and pass two is told so.
TEST(PassTwoHeader, TooManyOpenFilesIsReportedAtTheFirstPath)
{
    kit_test::scratch_dir dir("tarnc_emfile");
    const run_result r = run_child(
        [] {
            start_in_child();
            static char inst[] = "/kit";
            p_instdir = inst;
            const rlimit few{3, 3};
            if (::setrlimit(RLIMIT_NOFILE, &few) != 0)
                ::_exit(121);
            ::_exit(p_predefs() == 1 ? 0 : 122);
        },
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("-33083"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("/kit/incl/tarn/vlmtypes.h"), std::string::npos) << r.err;
}

} // namespace
