// Running the build tools for the tests: the program itself in a directory of its own, with
// arguments, environment changes, standard input and resource limits of the test's choosing;
// and the client locales the tests use.
#ifndef TOOLS_TESTS_TOOLS_FIXTURE_H
#define TOOLS_TESTS_TOOLS_FIXTURE_H

#include "scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tools_test {

namespace fs = std::filesystem;

// An environment change: a value to set, or none to unset the variable.
using env_change = std::pair<std::string, std::optional<std::string>>;

struct run_spec {
    std::vector<std::string> args;
    std::vector<env_change> env;
    std::string input;                 // standard input (from a file of the directory)
    std::optional<rlim_t> file_size;   // RLIMIT_FSIZE in the child
    std::optional<rlim_t> open_files;  // RLIMIT_NOFILE in the child
    std::string output_path;           // standard output to this path instead of a file
};

struct run_result {
    int status = -1000;   // the exit status as the program gave it (-1 for 255), or 128 + signal
    std::string out;
    std::string err;
};

// The client locales of the tests: the default (en_US, code set 1252, single-byte) and a
// Shift-JIS one the build makes for them, found through ZQ_PATH.
inline std::vector<env_change> default_locale()
{
    return {{"CLIENT_LOCALE", std::nullopt}, {"DB_LOCALE", std::nullopt}, {"ZQ_PATH", std::nullopt},
            {"DBLANG", std::nullopt}};
}

inline std::vector<env_change> sjis_locale()
{
    const std::string sjis = TOOLS_SJIS_LVX;
    const std::string stage = KIT_STAGE;
    return {{"CLIENT_LOCALE", "ja_jp.sjis"},
            {"DB_LOCALE", std::nullopt},
            {"DBLANG", "en_us.1252"},
            {"ZQ_PATH", sjis + "/lc11;" + sjis + "/cm3;" + stage + "/lvx/lc11;" + stage +
                            "/lvx/cm3;" + stage + "/lvx/cv9"}};
}

inline pid_t start_program(const std::string &program, const run_spec &spec, const fs::path &dir)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    const std::string out_path = spec.output_path.empty() ? (dir / ".stdout").string() : spec.output_path;
    const int in = ::open((dir / ".stdin").c_str(), O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open((dir / ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.c_str()) != 0)
        ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // Nothing of the test program's own stays open in the program.
    ::close_range(3, ~0u, 0);
    for (const auto &[name, value] : spec.env) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    if (spec.file_size) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{*spec.file_size, *spec.file_size};
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    if (spec.open_files) {
        const rlimit lim{*spec.open_files, *spec.open_files};
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    std::vector<std::string> copies = spec.args;
    copies.insert(copies.begin(), program);
    std::vector<char *> argv;
    for (std::string &a : copies)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(121);
}

inline run_result collect(pid_t pid, const fs::path &dir)
{
    run_result r;
    int ws = 0;
    if (pid > 0 && ::waitpid(pid, &ws, 0) == pid) {
        if (WIFEXITED(ws))
            r.status = static_cast<signed char>(WEXITSTATUS(ws));
        else if (WIFSIGNALED(ws))
            r.status = 128 + WTERMSIG(ws);
    }
    r.out = kit_test::slurp(dir / ".stdout");
    r.err = kit_test::slurp(dir / ".stderr");
    return r;
}

// Runs the program in dir and waits for it.
inline run_result run_program(const std::string &program, const run_spec &spec, const fs::path &dir)
{
    std::FILE *f = std::fopen((dir / ".stdin").c_str(), "wb");
    if (f != nullptr) {
        std::fwrite(spec.input.data(), 1, spec.input.size(), f);
        std::fclose(f);
    }
    return collect(start_program(program, spec, dir), dir);
}

inline std::string read_file(const fs::path &p) { return kit_test::slurp(p); }

// The names of the entries of dir but the standard streams' files of the runs.
inline std::vector<std::string> entries(const fs::path &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n != ".stdin" && n != ".stdout" && n != ".stderr")
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tools_test

#endif
