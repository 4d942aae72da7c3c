// The printer's command line as one table: the options and their refusals with the streams
// and statuses they give, the input file from SQLIDEBUG, -V and -o.
#include "trace_fixture.h"

#include <cstdlib>

using trace_test::trace;

namespace {

// What one run gives back. The two streams are kept apart so that a row can demand that a message
// appears on one of them and not on the other.
struct outcome {
    int status;
    std::string out, err;
};

// Calls sqlidump::run inside the test process, behind a fixed program path. setting takes the
// place of the SQLIDEBUG value, and null means that the variable is not set.
outcome run_args(std::vector<std::string> args, const char *setting)
{
    std::vector<std::string> argv_s{"/opt/kit/bin/sqlidump"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    // These pointers go into the strings of argv_s, so that vector must be complete before this
    // loop and must not change until run returns. A reallocation would leave them dangling.
    std::vector<char *> argv;
    for (std::string &s : argv_s)
        argv.push_back(s.data());
    // The closing null follows the C convention for argv and is not counted: argc is taken from
    // argv_s, which has no such entry.
    argv.push_back(nullptr);
    outcome o;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    o.status = sqlidump::run(static_cast<int>(argv_s.size()), argv.data(), setting, nullptr);
    o.err = ::testing::internal::GetCapturedStderr();
    o.out = ::testing::internal::GetCapturedStdout();
    return o;
}

TEST(Options, CommandLines)
{
    // This has to be a writable array, because mkstemp replaces the six X characters in place.
    // Afterwards it holds the real name, which the rows and the final unlink use.
    char tmpl[] = "/tmp/sqlidump_opt_XXXXXX";
    const int fd = ::mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    // Kept until the end of the test, where the file is read again and compared with it.
    const std::string t = trace().bytes;
    ASSERT_EQ(::write(fd, t.data(), t.size()), static_cast<ssize_t>(t.size()));
    ::close(fd);
    // The accepted form of SQLIDEBUG is "2:" followed by a path. The table also holds the two
    // refusals next to it: "1:" with a path, and "2:" with nothing behind it.
    const std::string file = tmpl, setting = "2:" + file;
    const std::string version = "SQLIDBG Version 1\n";
    const char *usage_first = "Usage: sqlidump [-tuple] [-blob] [-min] [-cmd_time] [-nocsc] [-summary]\n";
    struct row {
        const char *what;
        std::vector<std::string> args;
        const char *setting;
        int status;
        std::string out;      // prefix of standard output
        std::string err;      // prefix of standard error
    } rows[] = {
        {"a file", {file}, nullptr, 0, version, ""},
        {"every flag", {"-tuple", "-blob", "-min", "-udt", "-nocsc", "-summary", "-stmt_stat", "-order_cnt",
                        "-per_thread", "-nogroup", "-isprint", file},
         nullptr, 0, version, ""},
        {"only -nogroup, the file from SQLIDEBUG", {"-nogroup"}, setting.c_str(), 0, version, ""},
        {"SQLIDEBUG of the text form", {}, "1:/tmp/trace", 1, "", "Invalid syntax for SQLIDEBUG environment variable.\n"},
        {"SQLIDEBUG of 2: alone", {}, "2:", 1, "", "Invalid syntax for SQLIDEBUG environment variable.\n"},
        {"no file at all", {}, nullptr, 1, "", "Specify 'inpfile' OR set environment variable SQLIDEBUG.\n"},
        {"-notimestamp with -cmd_time", {"-notimestamp", "-cmd_time", file}, nullptr, 0,
         "-notimestamp is set, so -cmd_time will be ignored\n" + version, ""},
        {"-platform in lower case", {"-platform", "ieeem", file}, nullptr, 1, "", usage_first},
        {"-platform without a type", {"-platform"}, nullptr, 1, "", usage_first},
        {"-summaryx", {"-summaryx", file}, nullptr, 1, "", usage_first},
        {"-s", {"-s", file}, nullptr, 1, "", usage_first},
        {"-x", {"-x", file}, nullptr, 1, "", usage_first},
        {"a file then an option", {file, "-min"}, nullptr, 1, "", usage_first},
        {"-o without a name", {"-o"}, nullptr, 1, "", usage_first},
        {"-V ends the run", {"-min", "-V", "-bogus"}, nullptr, 0, "velmkit sqlidump ", ""},
        {"-o into a folder that does not exist", {"-o", "/nonexistent/dir/out", file}, nullptr, 1, "",
         "/nonexistent/dir/out: No such file or directory\n"},
        {"-o naming the input", {"-o", file, file}, nullptr, 1, "",
         "sqlidump: the output file " + file + " is the input file\n"},
        {"a file that does not exist", {"/nonexistent/trace"}, nullptr, 1, "",
         "/nonexistent/trace: No such file or directory\n"},
    };
    for (const row &w : rows) {
        outcome o = run_args(w.args, w.setting);
        EXPECT_EQ(o.status, w.status) << w.what;
        EXPECT_EQ(o.out.substr(0, w.out.size()), w.out) << w.what << "\n" << o.out;
        EXPECT_EQ(o.err.substr(0, w.err.size()), w.err) << w.what << "\n" << o.err;
        // A prefix of length 0 matches whatever was printed, so the comparison above says nothing
        // when err is empty. This second check makes an empty err mean that standard error must be
        // silent.
        if (w.err.empty()) {
            EXPECT_EQ(o.err, "") << w.what;
        }
    }
    // The usage text is its 25 lines; -V is two lines.
    outcome u = run_args({"-x"}, nullptr);
    EXPECT_EQ(std::count(u.err.begin(), u.err.end(), '\n'), 26);   // the last line is "\n\n"
    outcome v = run_args({"-V"}, nullptr);
    // Drops the first line, whose beginning the table checks, and compares the remainder exactly,
    // so a third line would fail here.
    EXPECT_EQ(v.out.substr(v.out.find('\n') + 1), "Protocol Version: 900\n");
    // The input file was never written.
    std::ifstream in(file, std::ios::binary);
    // The file is read after the whole table has run, so the comparison also covers the row in
    // which -o names the input itself.
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), t);
    ::unlink(tmpl);
}

} // namespace
