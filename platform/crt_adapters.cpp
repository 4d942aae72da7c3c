// C-runtime entries with the Win32 C runtime's semantics on top of this system's C library.
#include "platform/crt.h"
#include "platform/fault.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

int posix_open_flags(int flags)
{
    int out = 0;
    if (flags & PLAT_O_WRONLY)
        out |= O_WRONLY;
    else if (flags & PLAT_O_RDWR)
        out |= O_RDWR;
    else
        out |= O_RDONLY;
    if (flags & PLAT_O_APPEND)
        out |= O_APPEND;
    if (flags & PLAT_O_CREAT)
        out |= O_CREAT;
    if (flags & PLAT_O_TRUNC)
        out |= O_TRUNC;
    if (flags & PLAT_O_EXCL)
        out |= O_EXCL;
    return out | O_CLOEXEC;
}

mode_t posix_mode(int pmode)
{
    // The Win32 runtime knows only read and write permission; others get what the owner gets
    // minus write, as the process's umask then decides.
    mode_t m = 0444;
    if (pmode & PLAT_S_IWRITE)
        m |= 0200;
    return m;
}

} // namespace

extern "C" {

int plat_crt_access(const char *path, int mode)
{
    int m = F_OK;
    if (mode & PLAT_W_OK)
        m |= W_OK;
    if (mode & PLAT_R_OK)
        m |= R_OK;
    return access(path, m);
}

int plat_crt_chdir(const char *dir) { return chdir(dir); }
int plat_crt_close(int fd) { return close(fd); }

int plat_crt_creat(const char *path, int pmode)
{
    if (plat_fault_hit(PLAT_FAULT_FILE_OPEN)) {
        errno = EMFILE;
        return -1;
    }
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, posix_mode(pmode));
}

char *plat_crt_ecvt(double value, int digits, int *decpt, int *sign)
{
    return ecvt(value, digits, decpt, sign);
}

int *plat_crt_errno(void) { return &errno; }

void plat_crt_ftime(struct plat_timeb *tb)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t now = tv.tv_sec;
    struct tm lt {};
    localtime_r(&now, &lt);
    tb->time = tv.tv_sec;
    tb->millitm = static_cast<uint16_t>(tv.tv_usec / 1000);
    tb->timezone = static_cast<int16_t>(-(lt.tm_gmtoff / 60) + (lt.tm_isdst > 0 ? 60 : 0));
    tb->dstflag = static_cast<int16_t>(lt.tm_isdst > 0);
}

char *plat_crt_getcwd(char *buf, int size)
{
    if (size <= 0) {
        errno = EINVAL;
        return nullptr;
    }
    return getcwd(buf, static_cast<size_t>(size));
}

namespace {

// The process id, read from the system once per process: the trace asks for it with every
// record, and the call costs a system call each time.  A child made by fork forgets the
// parent's (its first call reads its own); the handler goes with the library if it is
// unloaded.
std::atomic<int> g_pid{0};

void forget_pid() { g_pid.store(0, std::memory_order_relaxed); }

} // namespace

int plat_crt_getpid(void)
{
    int pid = g_pid.load(std::memory_order_relaxed);
    if (pid != 0)
        return pid;
    static const bool handler = ::pthread_atfork(nullptr, nullptr, forget_pid) == 0;
    pid = static_cast<int>(getpid());
    if (handler)
        g_pid.store(pid, std::memory_order_relaxed);
    return pid;
}

int32_t plat_crt_lseek(int fd, int32_t offset, int origin)
{
    off_t r = lseek(fd, offset, origin);
    if (r > INT32_MAX) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int32_t>(r);
}

int plat_crt_open(const char *path, int flags, ...)
{
    int pmode = PLAT_S_IREAD | PLAT_S_IWRITE;
    if (flags & PLAT_O_CREAT) {
        va_list ap;
        va_start(ap, flags);
        pmode = va_arg(ap, int);
        va_end(ap);
    }
    if (plat_fault_hit(PLAT_FAULT_FILE_OPEN)) {
        errno = EMFILE;
        return -1;
    }
    return open(path, posix_open_flags(flags), posix_mode(pmode));
}

FILE *plat_crt_fopen(const char *path, const char *mode)
{
    if (plat_fault_hit(PLAT_FAULT_FILE_OPEN)) {
        errno = EMFILE;
        return nullptr;
    }
    return fopen(path, mode);
}

int plat_open_append_private(const char *path)
{
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int plat_create_private(const char *path, int *step)
{
    int failed = 1;
    // Not truncated by the open: a name that turns out not to be ours keeps its content.  A
    // symbolic link is never followed (whoever planted it chose the file written), and the
    // open neither waits on a pipe nor takes a terminal.
    int fd;
    do {
        fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        failed = 2;
        struct stat st {};
        int err = 0;
        const int flags = fcntl(fd, F_GETFL);
        if (fstat(fd, &st) != 0)
            err = errno;
        else if (!S_ISREG(st.st_mode))
            err = EINVAL;
        else if (st.st_uid != geteuid())
            err = EPERM;
        else if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0 ||
                 fchmod(fd, 0600) != 0)
            err = errno;
        if (err == 0)
            return fd;
        close(fd);
        errno = err;
    }
    if (step != nullptr)
        *step = failed;
    return -1;
}

int plat_crt_pipe(int *fds, unsigned int, int) { return pipe2(fds, O_CLOEXEC); }

// "NAME=value" sets a copy of the value; "NAME=" removes the variable.
int plat_crt_putenv(const char *assignment)
{
    if (assignment == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const char *eq = std::strchr(assignment, '=');
    if (eq == nullptr || eq == assignment) {
        errno = EINVAL;
        return -1;
    }
    std::string name(assignment, static_cast<size_t>(eq - assignment));
    if (eq[1] == '\0')
        return unsetenv(name.c_str());
    return setenv(name.c_str(), eq + 1, 1);
}

int plat_crt_read(int fd, void *buf, unsigned int count)
{
    return static_cast<int>(read(fd, buf, count));
}

int plat_crt_setmode(int, int) { return PLAT_O_BINARY; }
int plat_crt_stat(const char *path, void *st) { return stat(path, static_cast<struct stat *>(st)); }
int plat_crt_stricmp(const char *a, const char *b) { return strcasecmp(a, b); }
void plat_crt_tzset(void) { tzset(); }
int plat_crt_unlink(const char *path) { return unlink(path); }

int plat_crt_write(int fd, const void *buf, unsigned int count)
{
    return static_cast<int>(write(fd, buf, count));
}

FILE *plat_crt_stdstream(int n)
{
    switch (n) {
    case 0:
        return stdin;
    case 1:
        return stdout;
    case 2:
        return stderr;
    default:
        return nullptr;
    }
}

} // extern "C"
