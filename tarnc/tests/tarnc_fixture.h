// Running the preprocessor for the tests: the program itself with arguments and environment
// changes in a directory of its own, or the driver in a child process with passes of the
// test's choosing; and the runtime attached for tests of single routines.
#ifndef TARNC_TESTS_TARNC_FIXTURE_H
#define TARNC_TESTS_TARNC_FIXTURE_H

#include "tarnc.h"

#include "core/tcb.h"
#include "env_guard.h"
#include "scratch_dir.h"
#include "vlmlocale.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarnc_test {

namespace fs = std::filesystem;

// An environment change: a value to set, or none to unset the variable.
using env_change = std::pair<std::string, std::optional<std::string>>;

struct run_result {
    int status = -1;   // the exit status, or 128 + the signal
    std::string out;
    std::string err;
};

inline int status_of(int wstatus)
{
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus))
        return 128 + WTERMSIG(wstatus);
    return -1;
}

// In the child: standard output and error into files of dir, the working directory dir.
inline void child_streams(const fs::path &dir)
{
    const int out = ::open((dir / ".stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::chdir(dir.c_str()) != 0)
        ::_exit(120);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::close(out);
    ::close(err);
}

inline run_result collect(pid_t pid, const fs::path &dir)
{
    run_result r;
    int ws = 0;
    if (pid > 0 && ::waitpid(pid, &ws, 0) == pid)
        r.status = status_of(ws);
    r.out = kit_test::slurp(dir / ".stdout");
    r.err = kit_test::slurp(dir / ".stderr");
    fs::remove(dir / ".stdout");
    fs::remove(dir / ".stderr");
    return r;
}

inline void apply_env(const std::vector<env_change> &env)
{
    for (const auto &[name, value] : env) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

// Starts the program in dir; its pid (the caller collects it).
inline pid_t start_tarnc(const std::vector<std::string> &args, const std::vector<env_change> &env,
                         const fs::path &dir, const char *program_path = TARNC_PROGRAM)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        child_streams(dir);
        apply_env(env);
        std::vector<char *> argv;
        std::string program = program_path;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string &a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(121);
    }
    return pid;
}

inline run_result run_tarnc(const std::vector<std::string> &args,
                            const std::vector<env_change> &env, const fs::path &dir,
                            const char *program_path = TARNC_PROGRAM)
{
    return collect(start_tarnc(args, env, dir, program_path), dir);
}

// Runs body in a child process in dir (the body ends the process, or it ends with 0).
inline run_result run_child(const std::function<void()> &body, const fs::path &dir,
                            const std::vector<env_change> &env = {})
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        child_streams(dir);
        apply_env(env);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        ::_exit(0);
    }
    return collect(pid, dir);
}

// The driver's whole run (p_main) in a child with the given passes.
inline run_result run_driver(const std::vector<std::string> &args, const p_pass_table &passes,
                             const fs::path &dir, const std::vector<env_change> &env = {})
{
    return run_child(
        [&] {
            std::vector<char *> argv;
            std::vector<std::string> copies = args;
            copies.insert(copies.begin(), "tarnc");
            for (std::string &a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            p_passes = passes;
            p_main(static_cast<int>(copies.size()), argv.data());
        },
        dir, env);
}

// The names of the entries of dir (not starting with '.').
inline std::set<std::string> entries(const fs::path &dir)
{
    std::set<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string()[0] != '.')
            names.insert(e.path().filename().string());
    return names;
}

// Every entry of dir whose name starts with the temporary files' "eq".
inline std::set<std::string> temp_files(const fs::path &dir)
{
    std::set<std::string> names;
    for (const std::string &n : entries(dir))
        if (n.rfind("eq", 0) == 0)
            names.insert(n);
    return names;
}

// Everything written so far to a stream of a temporary file.
inline std::string written_to(std::FILE *f)
{
    std::fflush(f);
    std::string s;
    std::rewind(f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// TARNC_DUMP=tree of the fixture <name>.ec of the folder, run in dir (where the C file
// stays), without the lines of the declaration statements between the fixture's
// statements; the run must succeed.
inline std::string tree_dump_of(const fs::path &fixtures, const std::string &name,
                                const fs::path &dir)
{
    fs::copy_file(fixtures / (name + ".ec"), dir / (name + ".ec"));
    const run_result r = run_tarnc({name + ".ec"}, {{"TARNC_DUMP", "tree"}}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    std::string got;
    for (std::string l; std::getline(lines, l);)
        if (l.rfind("tree stmt kind=134(", 0) != 0)
            got += l + "\n";
    return got;
}

// The runtime attached, the client locale loaded and the messages read, for the tests of
// single routines; diagnostics go to a file of the test's scratch directory.
class Routines : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        clientrt_dll_main(RT_PROCESS_ATTACH);
        ASSERT_EQ(service30(1), 0);
        p_msgfile_check();
    }

    void SetUp() override
    {
        diag_ = std::tmpfile();
        ASSERT_NE(diag_, nullptr);
        p_diag_stream = diag_;
        p_errcount = p_warncount = 0;
        p_nowarn = p_mserr = p_xopen = p_ansi_warn = p_delimident = 0;
        pools_ = p_pools_new();
        ASSERT_NE(pools_, nullptr);
        ASSERT_EQ(p_newpool(pools_, P_POOL_GLOBAL), 1);
        ASSERT_EQ(p_newpool(pools_, P_POOL_LOCAL), 1);
    }

    void TearDown() override
    {
        p_pools_free(pools_);
        p_diag_stream = stderr;
        std::fclose(diag_);
    }

    // Everything written to the diagnostics stream so far.
    std::string diagnostics() { return written_to(diag_); }

    // The diagnostics stream emptied for the next case.
    void clear_diagnostics()
    {
        std::fclose(diag_);
        diag_ = std::tmpfile();
        ASSERT_NE(diag_, nullptr);
        p_diag_stream = diag_;
    }

    FILE *diag_ = nullptr;
    p_list *pools_ = nullptr;
};

} // namespace tarnc_test

#endif
