// The keyword-protection filter run as a program: protect and reverse modes over standard
// input, the command line with each of its messages and exit statuses, the opening line
// directive, read and write failures, and the round trip of whole sources.
#include "tools_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

using namespace tools_test;

// Whether the process catches SIGINT (its handler is installed), from its status file.
bool catches_interrupt(pid_t pid)
{
    // The kernel writes the caught signals as a hexadecimal mask in which signal n is bit n - 1.
    // SIGINT is 2, so its bit has the value 2, and a line "SigCgt:" with 0000000000000002 gives
    // true. The conversion skips the tab left after the seven characters cut off. A process that
    // is gone has no file to read, which gives false.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigCgt:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    return false;
}

struct filter_case {
    const char *what;
    std::vector<std::string> args;
    std::string in;
    std::string out;
};

// The rows fix the rules of the scanner: the state that EXEC SQL opens survives literals, comments
// and line ends, and ends at a ';' or at a first word that is no keyword. A new rule needs a row
// here and no change to the test body.
std::vector<filter_case> filter_cases()
{
    // Reverse mode takes one prefix off a word, so "SQLKEYWORD_SQLKEYWORD_x" becomes
    // "SQLKEYWORD_x", while "_SQLKEYWORD_y" stays because the word begins with the underscore. It
    // also works inside literals, where protecting changes nothing: "SQLKEYWORD_from" in quotes
    // becomes "from".
    return {
        {"keywords of a statement get the prefix, EXEC SQL and other words not", {},
         "EXEC SQL select name from t;\n", "EXEC SQL SQLKEYWORD_select name SQLKEYWORD_from t;\n"},
        {"case does not matter and every word keeps its own", {},
         "exec sql Select * FROM t;\n", "exec sql SQLKEYWORD_Select * SQLKEYWORD_FROM t;\n"},
        {"a ';' in a string or comment does not end the statement; their words stay", {},
         "EXEC SQL select 'a;from' /* from; */ \"x;\" from t; select x;\n",
         "EXEC SQL SQLKEYWORD_select 'a;from' /* from; */ \"x;\" SQLKEYWORD_from t; select x;\n"},
        {"a word that is no keyword after EXEC SQL ends the statement state", {},
         "EXEC SQL foo select from;\n", "EXEC SQL foo select from;\n"},
        {"outside statements nothing changes, nor after the ';'", {},
         "select from; int exec; EXEC x SQL select;\n", "select from; int exec; EXEC x SQL select;\n"},
        {"a word beginning with a digit leaves the state alone", {},
         "EXEC SQL select 1from from t;\n",
         "EXEC SQL SQLKEYWORD_select 1from SQLKEYWORD_from t;\n"},
        {"an escaped quote does not end a literal", {},
         "EXEC SQL select 'it\\'s from' from t;\n",
         "EXEC SQL SQLKEYWORD_select 'it\\'s from' SQLKEYWORD_from t;\n"},
        {"a statement runs over lines", {}, "EXEC\nSQL\ndelete\nfrom t;\n",
         "EXEC\nSQL\nSQLKEYWORD_delete\nSQLKEYWORD_from t;\n"},
        {"a '/' that begins no comment is written as it stands", {},
         "EXEC SQL select a/b from t;\n", "EXEC SQL SQLKEYWORD_select a/b SQLKEYWORD_from t;\n"},
        {"an unended comment ends the input", {}, "EXEC SQL select /* from", "EXEC SQL SQLKEYWORD_select /* from"},
        {"-s with the prefix attached", {"-sPRE_"}, "EXEC SQL select x;\n", "EXEC SQL PRE_select x;\n"},
        {"-s with the prefix as the next argument", {"-s", "PRE_"}, "EXEC SQL select x;\n",
         "EXEC SQL PRE_select x;\n"},
        {"+ introduces options as -", {"+s", "K_"}, "EXEC SQL select x;\n", "EXEC SQL K_select x;\n"},
        {"reverse: the prefix goes where it begins a word", {"-u"},
         "SQLKEYWORD_select xSQLKEYWORD_select 1SQLKEYWORD_x \"SQLKEYWORD_from\"\n",
         "select xSQLKEYWORD_select 1x \"from\"\n"},
        {"reverse: a part of the prefix is kept", {"-u"}, "SQLKEY x SQLKEYWORD_ SQLKEYWORD",
         "SQLKEY x  SQLKEYWORD"},
        {"reverse: after the prefix, a run of letters is copied", {"-u"},
         "SQLKEYWORD_SQLKEYWORD_x _SQLKEYWORD_y a_SQLKEYWORD_z\n",
         "SQLKEYWORD_x _SQLKEYWORD_y a_SQLKEYWORD_z\n"},
        {"reverse with -s", {"-u", "-s", "PRE_"}, "PRE_select SQLKEYWORD_from\n",
         "select SQLKEYWORD_from\n"},
        {"-n copies unchanged", {"-n"}, "EXEC SQL select x;\n", "EXEC SQL select x;\n"},
    };
}

class KwshieldFilter : public ::testing::TestWithParam<filter_case> {};

TEST_P(KwshieldFilter, FiltersStandardInput)
{
    const filter_case &c = GetParam();
    kit_test::scratch_dir dir("kwshield_filter");
    // The last member in the braces is the path that standard output is sent to; left empty, the
    // output is collected in r.out.
    const run_result r = run_program(KWSHIELD_PROGRAM, {c.args, default_locale(), c.in, {}, {}, ""}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out);
}

// A test name may hold only letters, digits and underscores, so the sentences in what cannot serve
// and the index does. A row put in the middle renumbers the rows after it.
INSTANTIATE_TEST_SUITE_P(Cases, KwshieldFilter, ::testing::ValuesIn(filter_cases()),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// The rows expect status 0 wherever the usage is shown, even after a wrong option, and 2 where a
// file cannot be opened or created.
struct cmdline_case {
    const char *what;
    std::vector<std::string> args;
    int status;
    std::string err;   // the start of standard error
};

const std::string usage = "Usage: kwshield [-n | -u] [-s prefix] [input [output]]\n";

TEST(KwshieldCommandLine, MessagesAndExitStatuses)
{
    const std::string long_prefix(128, 'P');
    const cmdline_case cases[] = {
        {"-h", {"-h"}, 0, usage},
        {"-?", {"-?"}, 0, usage},
        {"an unknown letter", {"-x"}, 0, "The option -x is not valid.\n" + usage},
        {"-s without a prefix", {"-s"}, 0, "The option -s is not valid.\n" + usage},
        {"a prefix that is no name", {"-s", "PR-E"}, 0,
         "The option -s has a prefix that is not a name: PR-E\n" + usage},
        {"a prefix with a byte above 127", {"-sP\xE9"}, 0,
         "The option -s has a prefix that is not a name: P\xE9\n" + usage},
        {"a prefix over 127 characters", {"-s", long_prefix}, 0,
         "The option -s has a prefix that is not a name: " + long_prefix + "\n" + usage},
        {"a third file argument", {"a", "b", "c"}, 0, usage},
        {"an input that cannot be opened", {"none.ec"}, 2,
         "The file none.ec cannot be opened or found.\n"},
        {"an output that cannot be created", {"in.ec", "no/such/dir/out.c"}, 2,
         "The file no/such/dir/out.c cannot be created.\n"},
    };
    for (const cmdline_case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh folder with in.ec in it, so the row whose output lies in a missing
        // folder gets past its input and fails on the output alone.
        kit_test::scratch_dir dir("kwshield_cmdline");
        dir.write("in.ec", "EXEC SQL select x;\n");
        const run_result r = run_program(KWSHIELD_PROGRAM, {c.args, default_locale(), "", {}, {}, ""}, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(KwshieldCommandLine, WithoutAClientLocaleItsNumberAndTextAndStatusMinusOne)
{
    kit_test::scratch_dir dir("kwshield_locale");
    std::vector<env_change> env = default_locale();
    env.push_back({"CLIENT_LOCALE", "xx_yy.nothing"});
    const run_result r = run_program(KWSHIELD_PROGRAM, {{}, env, "EXEC SQL select x;\n", {}, {}, ""}, dir.path());
    EXPECT_EQ(r.status, -1);
    EXPECT_EQ(r.err.rfind("-23", 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(KwshieldFiles, TheLineDirectiveOpensTheOutputOfANamedInput)
{
    kit_test::scratch_dir dir("kwshield_files");
    dir.write("in.ec", "EXEC SQL select x;\n");
    // On disk this name holds one quote and one backslash. The directive puts a backslash before
    // each, since the name stands there as a string literal.
    dir.write("q\"b\\.ec", "x\n");
    struct file_case {
        const char *what;
        std::vector<std::string> args;
        std::string out;
    };
    const file_case cases[] = {
        {"input and output named", {"in.ec", "out.c"}, "#line 1 \"in.ec\"\nEXEC SQL SQLKEYWORD_select x;\n"},
        {"output \"-\"", {"in.ec", "-"}, "#line 1 \"in.ec\"\nEXEC SQL SQLKEYWORD_select x;\n"},
        {"copy-only mode too", {"-n", "in.ec"}, "#line 1 \"in.ec\"\nEXEC SQL select x;\n"},
        {"reverse mode writes none", {"-u", "in.ec"}, "EXEC SQL select x;\n"},
        {"input \"-\" is standard input", {"-"}, "EXEC SQL SQLKEYWORD_select y;\n"},
        {"a quote and a backslash of the name are escaped", {"q\"b\\.ec"}, "#line 1 \"q\\\"b\\\\.ec\"\nx\n"},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The rows share one folder, so an out.c from an earlier row is removed; its text could
        // hide a run that wrote nothing. A missing file is no error here.
        std::filesystem::remove(dir.path() / "out.c");
        // Standard input holds "select y" in every row while in.ec holds "select x", so the output
        // shows which of the two was read.
        const run_result r =
            run_program(KWSHIELD_PROGRAM, {c.args, default_locale(), "EXEC SQL select y;\n", {}, {}, ""}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // The count alone does not decide: "in.ec -" and "-n in.ec" are two arguments as well, yet
        // they write to standard output.
        const bool to_file = c.args.size() == 2 && c.args[1] == "out.c";
        EXPECT_EQ(to_file ? read_file(dir.path() / "out.c") : r.out, c.out);
    }
}

// Reading stops on a character that is not one of the code set, or inside one at the end;
// a write that fails ends the program.  Each is reported with the input name and line.
TEST(KwshieldFailures, ReadAndWriteFailuresEndWithStatusOne)
{
    // The member in is given both as standard input and as in.ec, and args decides which is read.
    // A broken or cut character needs a multibyte code set, hence sjis.
    struct failure_case {
        const char *what;
        std::vector<std::string> args;
        std::string in;
        bool sjis;
        bool to_full;       // standard output is /dev/full
        int status;
        std::string out;
        std::string err;
    };
    const failure_case cases[] = {
        {"an invalid character", {}, "EXEC SQL select\n\x81\x20 from t;\n", true, false, 1,
         "EXEC SQL SQLKEYWORD_select\n",
         "kwshield: <stdin>, line 2: error -33076: The text cannot be converted between the code "
         "set of the client locale and wide characters.\n"},
        {"the input ends inside a character", {"in.ec"}, "x = \"\x83", true, false, 1,
         "#line 1 \"in.ec\"\nx = \"",
         "kwshield: in.ec, line 1: error -33077: The source file ends inside a character.\n"},
        {"the line directive cannot be written", {"in.ec"}, "x\n", false, true, 1, "",
         "kwshield: in.ec, line 1: error -33056: Writing a file failed (system error 28).\n"},
        {"the text cannot be written", {}, "EXEC SQL select x;\n", false, true, 1, "",
         "kwshield: <stdin>, line 2: error -33056: Writing a file failed (system error 28).\n"},
        {"the copy cannot be written", {"-n"}, "x\n", false, true, -1, "", ""},
    };
    for (const failure_case &c : cases) {
        SCOPED_TRACE(c.what);
        kit_test::scratch_dir dir("kwshield_fail");
        dir.write("in.ec", c.in);
        run_spec spec{c.args, c.sjis ? sjis_locale() : default_locale(), c.in, {}, {},
                      c.to_full ? "/dev/full" : ""};
        const run_result r = run_program(KWSHIELD_PROGRAM, spec, dir.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(KwshieldRun, MultibyteTextOfCommentsAndLiteralsIsKeptWhole)
{
    kit_test::scratch_dir dir("kwshield_mb");
    // Shift-JIS characters whose second byte is a backslash or a quote-free letter byte.
    const std::string in = "EXEC SQL select '\x83\x5C' /* \x95\x5C */ from \x83\x41;\n";
    const run_result r = run_program(KWSHIELD_PROGRAM, {{}, sjis_locale(), in, {}, {}, ""}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Read byte by byte, the 0x5C before the closing quote would escape that quote and the literal
    // would run on. The prefix on the word from shows that the literal and the comment ended where
    // they should.
    EXPECT_EQ(r.out, "EXEC SQL SQLKEYWORD_select '\x83\x5C' /* \x95\x5C */ SQLKEYWORD_from \x83\x41;\n");
}

TEST(KwshieldRun, AnInterruptEndsWithStatusThree)
{
    kit_test::scratch_dir dir("kwshield_int");
    ::mkfifo((dir.path() / "fifo").c_str(), 0600);
    run_spec spec{{"fifo"}, default_locale(), "", {}, {}, ""};
    dir.write(".stdin", "");
    const pid_t pid = start_program(KWSHIELD_PROGRAM, spec, dir.path());
    // The writer end keeps the filter waiting for input until it is interrupted; it opens
    // once the filter has opened the reading end.
    int w = -1;
    // Opening a fifo for writing with O_NONBLOCK fails while nobody has it open for reading, so
    // success means the filter has reached its input. A thousand tries 10 ms apart allow about 10
    // seconds.
    for (int i = 0; i < 1000 && w < 0; ++i) {
        w = ::open((dir.path() / "fifo").c_str(), O_WRONLY | O_NONBLOCK);
        if (w < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The assertion below returns from the test at once, so the program has to be killed before
    // it.
    if (w < 0)
        ::kill(pid, SIGKILL);
    ASSERT_GE(w, 0);
    ASSERT_EQ(::write(w, "EXEC SQL ", 9), 9);
    // Before the handler is in place, SIGINT would end the process by the signal itself and there
    // would be no status 3.
    for (int i = 0; i < 1000 && !catches_interrupt(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    // The writer end stays open until the program has ended. Closed earlier, it would give the
    // filter an end of file and a normal finish.
    const run_result r = collect(pid, dir.path());
    ::close(w);
    EXPECT_EQ(r.status, 3) << r.err;
}

// Every example source of the kit, and an embedded-SQL source, comes back byte for byte
// from protecting and unprotecting it, after the opening line directive.
TEST(KwshieldRun, ProtectThenUnprotectGivesTheSourceBack)
{
    std::vector<std::filesystem::path> sources;
    for (const auto &e : std::filesystem::recursive_directory_iterator(TOOLS_EXAMPLES)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".c" || ext == ".h" || ext == ".ec"))
            sources.push_back(e.path());
    }
    sources.push_back(std::filesystem::path(TOOLS_TEST_DATA) / "orders.ec");
    // One source is always orders.ec, so this fails when the example folder yields nothing, which
    // the loop would otherwise pass over silently.
    ASSERT_GT(sources.size(), 1u);
    for (const auto &src : sources) {
        SCOPED_TRACE(src.string());
        kit_test::scratch_dir dir("kwshield_trip");
        const std::string text = read_file(src);
        dir.write("in.ec", text);
        const run_result p = run_program(KWSHIELD_PROGRAM, {{"in.ec", "p.c"}, default_locale(), "", {}, {}, ""},
                                         dir.path());
        ASSERT_EQ(p.status, 0) << p.err;
        const std::string protected_text = read_file(dir.path() / "p.c");
        const std::string directive = "#line 1 \"in.ec\"\n";
        ASSERT_EQ(protected_text.substr(0, directive.size()), directive);
        // Reverse mode writes no directive of its own, so u.c holds just the one carried over from
        // p.c.
        const run_result u = run_program(KWSHIELD_PROGRAM, {{"-u", "p.c", "u.c"}, default_locale(), "", {}, {}, ""},
                                         dir.path());
        ASSERT_EQ(u.status, 0) << u.err;
        // A source that already had a word beginning with SQLKEYWORD_ would lose that prefix here
        // and fail, so the examples must not contain one.
        EXPECT_EQ(read_file(dir.path() / "u.c"), directive + text);
        // A filter that changed nothing would pass the round trip too, so an embedded-SQL source
        // must show the prefix in the protected text.
        if (src.extension() == ".ec") {
            EXPECT_NE(protected_text.find("SQLKEYWORD_"), std::string::npos);
        }
    }
}

} // namespace
