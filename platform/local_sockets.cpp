// Local stream sockets named by a path, and the private folder they live in.
#include "platform/local_sockets.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Returns false with errno set when the path cannot be used, EINVAL for null or empty and
// ENAMETOOLONG for too long. The callers return at once on false, so that errno is what their own
// caller sees.
bool fill_address(const char *path, sockaddr_un *a)
{
    // The comparison is >= because the terminator needs a byte too: with the 108 bytes Linux gives
    // sun_path, 107 characters pass and 108 do not. An empty path must be refused, since a leading
    // zero byte would mean something other than a file name to Linux.
    if (path == nullptr || path[0] == '\0' ||
        std::strlen(path) >= sizeof a->sun_path) {
        errno = path == nullptr || path[0] == '\0' ? EINVAL : ENAMETOOLONG;
        return false;
    }
    std::memset(a, 0, sizeof *a);
    a->sun_family = AF_UNIX;
    std::strcpy(a->sun_path, path);
    return true;
}

int new_socket(int extra)
{
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | extra, 0);
}

void close_keep_errno(int fd)
{
    // close may set errno itself, and the caller is to see the error that led here.
    int saved = errno;
    close(fd);
    errno = saved;
}

// A socket file of the caller's that no one listens on any more.
bool stale_own_socket(const char *path, const sockaddr_un &a)
{
    struct stat st;
    // lstat looks at the name itself, so a symbolic link fails the socket test below even when it
    // points to a socket.
    if (lstat(path, &st) != 0)
        return false;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
        errno = EACCES;
        return false;
    }
    // Non-blocking, so that a listener whose backlog is full answers EAGAIN at once instead of
    // holding up the probe.
    int probe = new_socket(SOCK_NONBLOCK);
    if (probe < 0)
        return false;
    int r = connect(probe, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    int e = errno;
    close(probe);
    // A connection or a full backlog both prove a live listener, whose file has to stay.
    // ECONNREFUSED further down is the sign that the file has outlived its listener.
    if (r == 0 || e == EAGAIN) {
        errno = EADDRINUSE;
        return false;
    }
    return e == ECONNREFUSED;
}

} // namespace

int32_t plat_local_path_max(void)
{
    return static_cast<int32_t>(sizeof(sockaddr_un{}.sun_path) - 1);
}

int32_t plat_local_default_dir(char *out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    // A relative value is passed over, and the fallback under /tmp carries the user id so that
    // users do not share a folder.
    const char *run = std::getenv("XDG_RUNTIME_DIR");
    int n = run != nullptr && run[0] == '/'
                ? std::snprintf(out, size, "%s/velmkit-pipes", run)
                : std::snprintf(out, size, "/tmp/velmkit-pipes-%u", static_cast<unsigned>(geteuid()));
    // snprintf returns the length it wanted, so n == size is already a cut text: a 20-character
    // path needs size 21.
    if (n <= 0 || static_cast<uint32_t>(n) >= size) {
        out[0] = '\0';
        return 0;
    }
    return n;
}

int plat_local_private_dir(const char *path)
{
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    // An existing entry is accepted here and must then pass the same checks as a new one.
    if (mkdir(path, 0700) != 0 && errno != EEXIST)
        return -1;
    struct stat st;
    if (lstat(path, &st) != 0)
        return -1;
    if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return -1;
    }
    // Write permission for group or others is refused, reading is not: mode 0755 passes, 0775
    // fails.
    if (st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

int plat_local_listen(const char *path, int32_t backlog)
{
    sockaddr_un a;
    if (!fill_address(path, &a))
        return -1;
    int fd = new_socket(0);
    if (fd < 0)
        return -1;
    int r = bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    if (r != 0 && errno == EADDRINUSE) {
        if (!stale_own_socket(path, a)) {
            close_keep_errno(fd);
            return -1;
        }
        // bind does not replace an existing file, so the stale one has to go first. The second
        // bind is the last try.
        unlink(path);
        r = bind(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    }
    // The folder decides who reaches the socket; the socket itself admits every local user.
    if (r != 0 || chmod(path, 0666) != 0 || listen(fd, backlog > 0 ? backlog : 1) != 0) {
        close_keep_errno(fd);
        return -1;
    }
    return fd;
}

int plat_local_connect(const char *path)
{
    sockaddr_un a;
    if (!fill_address(path, &a))
        return -1;
    // Non-blocking for the connect, so that a full backlog fails with EAGAIN rather than waiting.
    // The descriptor is switched back to blocking before it is returned.
    int fd = new_socket(SOCK_NONBLOCK);
    if (fd < 0)
        return -1;
    int r;
    do {
        r = connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a);
    } while (r != 0 && errno == EINTR);
    int flags = r == 0 ? fcntl(fd, F_GETFL) : -1;
    if (r != 0 || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close_keep_errno(fd);
        return -1;
    }
    return fd;
}

int plat_local_accept(int fd, int32_t *uid, int32_t *gid, int32_t *pid)
{
    int s;
    do {
        // ECONNABORTED concerns a client that left before it was accepted, so the next one is
        // waited for.
        s = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (s < 0 && (errno == EINTR || errno == ECONNABORTED));
    if (s < 0)
        return -1;
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these credentials, not the peer's messages. A connection without them is
    // closed, not handed out.
    if (getsockopt(s, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
        close_keep_errno(s);
        return -1;
    }
    if (uid != nullptr)
        *uid = static_cast<int32_t>(cred.uid);
    if (gid != nullptr)
        *gid = static_cast<int32_t>(cred.gid);
    if (pid != nullptr)
        *pid = static_cast<int32_t>(cred.pid);
    return s;
}

int32_t plat_local_euid(void) { return static_cast<int32_t>(geteuid()); }

int32_t plat_local_send(int fd, const void *buf, int32_t n)
{
    if (buf == nullptr || n < 0) {
        errno = EINVAL;
        return -1;
    }
    const char *p = static_cast<const char *>(buf);
    int32_t left = n;
    while (left > 0) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error instead of a SIGPIPE.
        ssize_t w = send(fd, p, static_cast<size_t>(left), MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // A stream may take part of the data, so the loop goes on behind it; the result is n or
        // -1, and after -1 some bytes may have gone out.
        p += w;
        left -= static_cast<int32_t>(w);
    }
    return n;
}

int32_t plat_local_recv(int fd, void *buf, int32_t n)
{
    if (buf == nullptr || n < 0) {
        errno = EINVAL;
        return -1;
    }
    for (;;) {
        ssize_t r = recv(fd, buf, static_cast<size_t>(n), 0);
        // One recv gives whatever has arrived, possibly less than n; 0 for a nonzero n means the
        // peer has ended its stream.
        if (r >= 0)
            return static_cast<int32_t>(r);
        if (errno != EINTR)
            return -1;
    }
}

// Ends both directions but keeps the descriptor, which still has to be closed.
int plat_local_shutdown(int fd) { return shutdown(fd, SHUT_RDWR); }

int plat_local_close(int fd) { return close(fd); }

int plat_local_unlink(const char *path)
{
    struct stat st;
    if (path == nullptr || lstat(path, &st) != 0)
        return -1;
    if (!S_ISSOCK(st.st_mode) || st.st_uid != geteuid()) {
        errno = EACCES;
        return -1;
    }
    return unlink(path);
}
