// Pipes and the start of a program: the program sees exactly the three descriptors it is
// given, its arguments and the caller's environment, in a session of its own when detached;
// a write to a pipe nobody reads fails with EPIPE and leaves the process alive, and a
// SIGPIPE the program itself left pending stays pending; an ended program is collected
// without waiting, a running one is not.
#include "platform/pipes.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Everything the program wrote to its output until it ended.
std::string drain(int fd)
{
    std::string out;
    char buf[512];
    int32_t n;
    while ((n = plat_pipe_read(fd, buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    return out;
}

bool wait_collected(int32_t pid, int *status)
{
    for (int i = 0; i < 1000; ++i) {
        int r = plat_reap(pid, status);
        if (r != 0)
            return r == 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct started {
    int32_t pid = -1;
    int in = -1, out = -1;   // the caller's ends
};

started start(const char *script, int detached = 1)
{
    int to_prog[2], from_prog[2];
    started s;
    if (plat_pipe_private(to_prog) != 0 || plat_pipe_private(from_prog) != 0)
        return s;
    const char *argv[] = {"/bin/sh", "-c", script, "arg-one", "arg two", nullptr};
    if (plat_spawn(argv, to_prog[0], from_prog[1], 2, detached, &s.pid) != 0)
        s.pid = -1;
    plat_pipe_close(to_prog[0]);
    plat_pipe_close(from_prog[1]);
    s.in = to_prog[1];
    s.out = from_prog[0];
    return s;
}

void finish(started &s)
{
    if (s.in >= 0)
        plat_pipe_close(s.in);
    if (s.out >= 0)
        plat_pipe_close(s.out);
    s.in = s.out = -1;
}

TEST(Spawn, TheProgramGetsItsArgumentsEnvironmentAndOnlyItsThreeDescriptors)
{
    // A descriptor the caller holds without the close-on-exec mark stays out as well.
    int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    ::setenv("PIPES_TEST_VALUE", "inherited", 1);
    started s = start("echo \"$0|$1|$PIPES_TEST_VALUE\"; echo $(ls /proc/self/fd); "
                      "cut -d' ' -f6 /proc/$$/stat; echo $$");
    ASSERT_GT(s.pid, 0);
    plat_pipe_close(s.in);
    s.in = -1;
    std::istringstream out(drain(s.out));
    int status = 0;
    EXPECT_TRUE(wait_collected(s.pid, &status));
    EXPECT_TRUE(WIFEXITED(status));
    std::string args, fds, sid, pid;
    std::getline(out, args);
    std::getline(out, fds);
    std::getline(out, sid);
    std::getline(out, pid);
    EXPECT_EQ(args, "arg-one|arg two|inherited");
    // ls's own folder descriptor is 3.
    EXPECT_EQ(fds, "0 1 2 3");
    // Detached: the program leads a session of its own.
    EXPECT_EQ(sid, pid);
    EXPECT_EQ(pid, std::to_string(s.pid));
    finish(s);
    ::close(leaked);
    ::unsetenv("PIPES_TEST_VALUE");
}

TEST(Spawn, AMissingProgramIsNoStart)
{
    const char *argv[] = {"/nonexistent/srvexec.exe", nullptr};
    int32_t pid = -1;
    EXPECT_EQ(plat_spawn(argv, 0, 1, 2, 1, &pid), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(plat_spawn(nullptr, 0, 1, 2, 1, &pid), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(Spawn, CollectingDoesNotWait)
{
    started s = start("read line; exit 7");
    ASSERT_GT(s.pid, 0);
    int status = -1;
    EXPECT_EQ(plat_reap(s.pid, &status), 0) << "still running";
    ASSERT_EQ(plat_pipe_write(s.in, "x\n", 2), 2);
    EXPECT_TRUE(wait_collected(s.pid, &status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(plat_reap(s.pid, &status), -1) << "collected once";
    EXPECT_EQ(plat_reap(-1, &status), -1);
    finish(s);
}

TEST(Pipes, AWriteNobodyReadsFailsWithoutASignal)
{
    const struct {
        const char *why;
        bool pending_before;
    } rows[] = {
        {"no SIGPIPE pending", false},
        {"a SIGPIPE of the program's own left pending", true},
    };
    for (const auto &r : rows) {
        // SIGPIPE keeps its default action: one that reached the process would end it.
        sigset_t pipe_only, old;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        if (r.pending_before) {
            ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipe_only, &old), 0);
            ::raise(SIGPIPE);
        }
        int p[2];
        ASSERT_EQ(plat_pipe_private(p), 0);
        plat_pipe_close(p[0]);
        errno = 0;
        EXPECT_EQ(plat_pipe_write(p[1], "lost", 4), -1) << r.why;
        EXPECT_EQ(errno, EPIPE) << r.why;
        plat_pipe_close(p[1]);
        sigset_t pending;
        sigpending(&pending);
        EXPECT_EQ(sigismember(&pending, SIGPIPE) == 1, r.pending_before) << r.why;
        if (r.pending_before) {
            const timespec none{0, 0};
            EXPECT_EQ(sigtimedwait(&pipe_only, nullptr, &none), SIGPIPE);
            pthread_sigmask(SIG_SETMASK, &old, nullptr);
        }
    }
}

TEST(Pipes, ReadsAndWritesWholeBuffers)
{
    int p[2];
    ASSERT_EQ(plat_pipe_private(p), 0);
    EXPECT_NE(::fcntl(p[0], F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_NE(::fcntl(p[1], F_GETFD) & FD_CLOEXEC, 0);
    std::string big(200000, 'b');
    std::thread writer([&] {
        EXPECT_EQ(plat_pipe_write(p[1], big.data(), static_cast<int32_t>(big.size())),
                  static_cast<int32_t>(big.size()));
        plat_pipe_close(p[1]);
    });
    EXPECT_EQ(drain(p[0]), big);
    writer.join();
    plat_pipe_close(p[0]);
    EXPECT_EQ(plat_pipe_read(p[0], nullptr, 1), -1);
    EXPECT_EQ(plat_pipe_private(nullptr), -1);
}

// A command name found along PATH: the first directory holding a file of that name that may
// be run wins; a name with a slash is taken as it is; an empty entry is the current
// directory.
TEST(SpawnPath, FindsTheProgramAlongThePath)
{
    kit_test::scratch_dir scratch{"plat_spawn_path"};
    const fs::path &dir = scratch.path();
    auto program = [&](const std::string &rel, const std::string &text, mode_t mode) {
        const fs::path p = scratch.write(rel, "#!/bin/sh\n" + text + "\n");
        ::chmod(p.c_str(), mode);
        return p.string();
    };
    const std::string a = (dir / "a").string(), b = (dir / "b").string();
    fs::create_directories(a);
    fs::create_directories(b);
    fs::create_directories(dir / "b" / "dironly");
    program("a/plain", "", 0644);          // not to be run: skipped
    program("b/plain", "exit 4", 0755);
    program("a/both", "exit 5", 0755);
    program("b/both", "exit 6", 0755);
    struct search_case {
        const char *why;
        std::string path;
        const char *name;
        std::string found;   // empty: none
        int err;
    };
    const std::vector<search_case> cases = {
        {"a file that may not be run is passed over", a + ":" + b, "plain", b + "/plain", 0},
        {"the first directory wins", a + ":" + b, "both", a + "/both", 0},
        {"order decides", b + ":" + a, "both", b + "/both", 0},
        {"a directory of that name is no program", b, "dironly", "", ENOENT},
        {"a name found nowhere", a + ":" + b, "nothing-here", "", ENOENT},
        {"a name with a slash is taken as it is", "", "./x/y", "./x/y", 0},
        {"an empty entry is the current directory", ":" + a, "plain", "./plain", 0},
    };
    const char *old = std::getenv("PATH");
    const std::string saved = old != nullptr ? old : "";
    const fs::path cwd = fs::current_path();
    fs::current_path(b);
    for (const search_case &c : cases) {
        ::setenv("PATH", c.path.c_str(), 1);
        char buf[512];
        errno = 0;
        const int rc = plat_find_program(c.name, buf, sizeof buf);
        if (c.found.empty()) {
            EXPECT_EQ(rc, -1) << c.why;
            EXPECT_EQ(errno, c.err) << c.why;
        } else {
            EXPECT_EQ(rc, 0) << c.why;
            EXPECT_EQ(std::string(buf), c.found) << c.why;
        }
    }
    char small[8];
    ::setenv("PATH", a.c_str(), 1);
    EXPECT_EQ(plat_find_program("both", small, sizeof small), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
    fs::current_path(cwd);

    // Started along the path and waited for: the exit status, or the signal that ended it.
    ::setenv("PATH", (a + ":" + b).c_str(), 1);
    program("b/signalled", "kill -TERM $$", 0755);
    program("b/args", "[ \"$1\" = 'one two' ] && [ \"$2\" = '\"q\"' ] && exit 7; exit 1", 0755);
    struct run_case {
        const char *why;
        std::vector<const char *> argv;
        int rc;
        int code;
    };
    const std::vector<run_case> runs = {
        {"the exit status", {"both", nullptr}, 0, 5},
        {"the arguments reach it unchanged", {"args", "one two", "\"q\"", nullptr}, 0, 7},
        {"a signal is no exit status", {"signalled", nullptr}, 1, SIGTERM},
    };
    for (const run_case &r : runs) {
        int32_t pid = -1;
        ASSERT_EQ(plat_spawn_path(r.argv.data(), 0, 1, 2, &pid), 0) << r.why;
        int code = -1;
        EXPECT_EQ(plat_wait(pid, &code), r.rc) << r.why;
        EXPECT_EQ(code, r.code) << r.why;
        EXPECT_EQ(plat_wait(pid, &code), -1) << r.why << ": collected twice";
    }
    const char *missing[] = {"nothing-here", nullptr};
    int32_t pid = -1;
    errno = 0;
    EXPECT_EQ(plat_spawn_path(missing, 0, 1, 2, &pid), -1);
    EXPECT_EQ(errno, ENOENT);
    ::setenv("PATH", saved.c_str(), 1);
}

} // namespace
