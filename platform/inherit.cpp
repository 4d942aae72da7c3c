// Descriptors handed to started programs, and the private truncated file of a dump.
#include "platform/inherit.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int plat_pipe_inheritable(int fds[2], unsigned int size)
{
    if (fds == nullptr) {
        errno = EINVAL;
        return -1;
    }
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
        return -1;
    // The room is only a wish: a pipe holds at least a page whatever it is asked.
    if (size > 0)
        (void)fcntl(p[1], F_SETPIPE_SZ, static_cast<int>(size));
    if (plat_fd_set_inherit(p[0], 1) != 0) {
        int saved = errno;
        close(p[0]);
        close(p[1]);
        errno = saved;
        return -1;
    }
    fds[0] = p[0];
    fds[1] = p[1];
    return 0;
}

int plat_fd_is_pipe(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return 0;
    return S_ISFIFO(st.st_mode) ? 1 : 0;
}

int plat_fd_set_inherit(int fd, int inherit)
{
    int flags = fcntl(fd, F_GETFD);
    if (flags < 0)
        return -1;
    flags = inherit != 0 ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC;
    return fcntl(fd, F_SETFD, flags) == 0 ? 0 : -1;
}

FILE *plat_fopen_trunc_private(const char *path)
{
    if (path == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    // Not truncated at the open: a file that is no regular file (a fifo, a device) is left
    // as it is.
    int fd;
    do {
        fd = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                  0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    FILE *f = nullptr;
    if (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && ftruncate(fd, 0) == 0)
        f = fdopen(fd, "w");
    if (f == nullptr) {
        int saved = errno;
        close(fd);
        errno = saved;
    }
    return f;
}
