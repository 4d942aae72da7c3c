// Pipes to started programs, the start itself and the collection of an ended program.
#include "platform/pipes.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. plat_spawn hands the variable on, so a started
// program gets the caller's current environment.
extern char **environ;

namespace {

// Blocks SIGPIPE on the calling thread for the life of the guard; a SIGPIPE that a write
// raised meanwhile is taken off the thread again, so that it never reaches the process.  No
// handler is installed: the program's own choice for the signal stays as it is.
class sigpipe_guard {
public:
    sigpipe_guard()
    {
        sigset_t pipe_only;
        sigemptyset(&pipe_only);
        sigaddset(&pipe_only, SIGPIPE);
        sigset_t pending;
        // Looked up before any write, so that a SIGPIPE already waiting is later told apart from
        // one of the guard's own and is left in place.
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
    }
    ~sigpipe_guard()
    {
        // The signal must be taken while it is still blocked; once the old mask is back it would
        // be delivered.
        if (raised_ && !was_pending_) {
            sigset_t pipe_only;
            sigemptyset(&pipe_only);
            sigaddset(&pipe_only, SIGPIPE);
            const timespec none{0, 0};
            // The zero timeout makes this a poll: it takes a waiting signal or fails with EAGAIN,
            // and repeats after EINTR alone.
            while (sigtimedwait(&pipe_only, nullptr, &none) < 0 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    void raised() { raised_ = true; }
    sigpipe_guard(const sigpipe_guard &) = delete;
    sigpipe_guard &operator=(const sigpipe_guard &) = delete;

private:
    sigset_t old_{};
    bool was_pending_ = false;
    bool raised_ = false;
};

// A descriptor numbered 3 or above for fd (a copy closed in started programs when fd is one
// of the standard three, which the start is about to replace), or -1.
int above_std(int fd, int *copy)
{
    *copy = -1;
    // A descriptor already above 2 is used as it is, and *copy stays -1 so that the caller does
    // not close what it did not create.
    if (fd > 2)
        return fd;
    *copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    return *copy;
}

} // namespace

int plat_pipe_private(int fds[2])
{
    if (fds == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The close-on-exec mark is set as the pipe is made, so a program started by another thread at
    // that moment cannot inherit it and hold the pipe open.
    return pipe2(fds, O_CLOEXEC) == 0 ? 0 : -1;
}

int32_t plat_pipe_read(int fd, void *buf, int32_t n)
{
    if (buf == nullptr || n < 0) {
        errno = EINVAL;
        return -1;
    }
    for (;;) {
        ssize_t r = read(fd, buf, static_cast<size_t>(n));
        // One read may give less than n; 0 for a nonzero n means that every writing end is closed.
        if (r >= 0)
            return static_cast<int32_t>(r);
        if (errno != EINTR)
            return -1;
    }
}

int32_t plat_pipe_write(int fd, const void *buf, int32_t n)
{
    if (buf == nullptr || n < 0) {
        errno = EINVAL;
        return -1;
    }
    sigpipe_guard guard;
    const char *p = static_cast<const char *>(buf);
    int32_t left = n;
    while (left > 0) {
        ssize_t w = write(fd, p, static_cast<size_t>(left));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            // The failed write has raised a SIGPIPE on this thread as well, which the guard then
            // removes when it goes out of scope.
            if (errno == EPIPE)
                guard.raised();
            return -1;
        }
        p += w;
        left -= static_cast<int32_t>(w);
    }
    return n;
}

int plat_pipe_close(int fd) { return close(fd); }

// Starts argv[0] as a path, without a PATH search. The caller's descriptors stay open, and *pid is
// set on success alone; the child must later be collected with plat_reap or plat_wait.
int plat_spawn(const char *const argv[], int in_fd, int out_fd, int err_fd, int detached,
               int32_t *pid)
{
    if (argv == nullptr || argv[0] == nullptr || pid == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int copies[3] = {-1, -1, -1};
    const int given[3] = {in_fd, out_fd, err_fd};
    int use[3];
    for (int i = 0; i < 3; ++i) {
        // Sources above 2 make the order of the dup2 steps harmless. With in_fd 1 and out_fd 0,
        // putting 1 onto 0 first would destroy the source of the second step.
        use[i] = above_std(given[i], &copies[i]);
        if (use[i] < 0) {
            int saved = errno;
            for (int c : copies)
                if (c >= 0)
                    close(c);
            errno = saved;
            return -1;
        }
    }
    posix_spawn_file_actions_t acts;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&acts);
    posix_spawnattr_init(&attr);
    // dup2 onto 0, 1 and 2 clears the close-on-exec mark of the copies only: everything
    // else the process holds stays behind.
    for (int i = 0; i < 3; ++i)
        posix_spawn_file_actions_adddup2(&acts, use[i], i);
    // Nor does anything the caller inherited without the mark reach the program.
    posix_spawn_file_actions_addclosefrom_np(&acts, 3);
    // Ignored signals and the signal mask would otherwise pass to the program; it starts with
    // default actions and nothing blocked.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (detached != 0)
        flags |= POSIX_SPAWN_SETSID;
    // The signal sets stored in attr take effect through these flags alone.
    posix_spawnattr_setflags(&attr, flags);
    pid_t child = -1;
    int rc = posix_spawn(&child, argv[0], &acts, &attr, const_cast<char *const *>(argv),
                         environ);
    posix_spawn_file_actions_destroy(&acts);
    posix_spawnattr_destroy(&attr);
    for (int c : copies)
        if (c >= 0)
            close(c);
    if (rc != 0) {
        // posix_spawn returns its error instead of setting errno.
        errno = rc;
        return -1;
    }
    *pid = static_cast<int32_t>(child);
    return 0;
}

// Does not wait: 0 means still running, 1 collected, -1 failed. After 1 the system may give the
// number to another process, so it must not be used again.
int plat_reap(int32_t pid, int *status)
{
    // waitpid reads zero and negative numbers as a group or any child and could collect someone
    // else's.
    if (pid <= 0) {
        errno = ECHILD;
        return -1;
    }
    int st = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(pid), &st, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (r == 0)
        return 0;
    if (status != nullptr)
        *status = st;
    return 1;
}

int plat_find_program(const char *name, char *buf, int32_t size)
{
    if (name == nullptr || name[0] == '\0' || buf == nullptr || size <= 0) {
        errno = name != nullptr && name[0] == '\0' ? ENOENT : EINVAL;
        return -1;
    }
    auto put = [&](const char *dir, size_t dir_len) -> int {
        const size_t name_len = std::strlen(name);
        // Folder, slash, name and terminator: "/usr/bin" and "sh" need 8 + 1 + 2 + 1 = 12 bytes.
        const size_t need = dir_len + (dir_len > 0 ? 1 : 0) + name_len + 1;
        if (need > static_cast<size_t>(size)) {
            errno = ENAMETOOLONG;
            return -1;
        }
        size_t at = 0;
        if (dir_len > 0) {
            std::memcpy(buf, dir, dir_len);
            buf[dir_len] = '/';
            at = dir_len + 1;
        }
        std::memcpy(buf + at, name, name_len + 1);
        return 0;
    };
    // A name with a slash is taken as it stands, without a check that the file exists; the start
    // itself will tell.
    if (std::strchr(name, '/') != nullptr)
        return put(nullptr, 0);
    const char *path = std::getenv("PATH");
    if (path == nullptr)
        path = "/usr/local/bin:/usr/bin:/bin";
    bool too_long = false;
    for (const char *p = path;;) {
        const char *end = std::strchr(p, ':');
        const size_t len = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
        // An empty entry names the current directory.
        const char *dir = len > 0 ? p : ".";
        if (put(dir, len > 0 ? len : 1) == 0) {
            struct stat st {};
            // Folders can carry execute permission too, hence the test for a regular file.
            if (stat(buf, &st) == 0 && S_ISREG(st.st_mode) && access(buf, X_OK) == 0)
                return 0;
        } else {
            // The search goes on, since a shorter entry may still fit; the length is reported if
            // none does.
            too_long = true;
        }
        if (end == nullptr)
            break;
        p = end + 1;
    }
    buf[0] = '\0';
    errno = too_long ? ENAMETOOLONG : ENOENT;
    return -1;
}

int plat_spawn_path(const char *const argv[], int in_fd, int out_fd, int err_fd, int32_t *pid)
{
    if (argv == nullptr || argv[0] == nullptr || pid == nullptr) {
        errno = EINVAL;
        return -1;
    }
    char found[4096];
    if (plat_find_program(argv[0], found, sizeof found) != 0)
        return -1;
    int n = 0;
    while (argv[n] != nullptr)
        ++n;
    // The program is started by the path found, which is also its argv[0].
    const char **copy = new (std::nothrow) const char *[static_cast<size_t>(n) + 2];
    if (copy == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    copy[0] = found;
    // Running up to n copies the closing null too: for {"ls", "-l", null} n is 2, and the copy
    // holds the found path, "-l" and null.
    for (int i = 1; i <= n; ++i)
        copy[i] = argv[i];
    const int rc = plat_spawn(copy, in_fd, out_fd, err_fd, 0, pid);
    const int saved = errno;
    delete[] copy;
    errno = saved;
    return rc;
}

// Blocks until the child ends. Exit with 3 returns 0 and code 3; death by SIGKILL returns 1 and
// code 9. Unlike plat_reap, it hands out a decoded value, not the raw status.
int plat_wait(int32_t pid, int *code)
{
    if (pid <= 0) {
        errno = ECHILD;
        return -1;
    }
    int st = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(pid), &st, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return -1;
    if (WIFSIGNALED(st)) {
        if (code != nullptr)
            *code = WTERMSIG(st);
        return 1;
    }
    if (code != nullptr)
        *code = WIFEXITED(st) ? WEXITSTATUS(st) : 0;
    return 0;
}
