// The canonical form of a path and the ownership test of files read as trusted input: the
// file opened, and the folders it lies in.
#include "platform/file_checks.h"

#include "file_trust.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool trusted_owner(const struct stat &st, uid_t euid) { return st.st_uid == euid || st.st_uid == 0; }

// A regular file of the process's user or root that neither its group nor others may write.
bool trusted_file(const struct stat &st)
{
    return S_ISREG(st.st_mode) && trusted_owner(st, ::geteuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

} // namespace

// Every folder above the absolute, resolved path: one of the process's user or root that
// neither its group nor others may write, unless it is sticky (whoever may write it then
// may not rename or remove the files of others in it).
bool plat_folders_owner_only(const char *full, uid_t euid)
{
    std::string dir(full);
    for (;;) {
        const size_t slash = dir.rfind('/');
        if (slash == std::string::npos)
            return false;
        dir.resize(slash == 0 ? 1 : slash);
        struct stat st {};
        if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !trusted_owner(st, euid))
            return false;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0)
            return false;
        if (dir == "/")
            return true;
    }
}

extern "C" {

uint32_t plat_full_path(const char *path, char *out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    out[0] = '\0';
    if (path == nullptr || *path == '\0')
        return 0;
    char *full = ::realpath(path, nullptr);
    if (full == nullptr)
        return 0;
    size_t n = std::strlen(full);
    if (n >= size) {
        std::free(full);
        return 0;
    }
    std::memcpy(out, full, n + 1);
    std::free(full);
    return static_cast<uint32_t>(n);
}

int plat_fd_owner_writes_only(int fd, const char *path)
{
    if (fd < 0 || path == nullptr || *path == '\0')
        return 0;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !trusted_file(st))
        return 0;
    // The folders are those of the name as it stands now; it must still name the file that
    // was opened, or the file was moved in between.
    char *full = ::realpath(path, nullptr);
    if (full == nullptr)
        return 0;
    struct stat named {};
    int ok = ::stat(full, &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
                     plat_folders_owner_only(full, ::geteuid())
                 ? 1
                 : 0;
    std::free(full);
    return ok;
}

int plat_open_owner_writes_only(const char *path)
{
    if (path == nullptr || *path == '\0') {
        errno = ENOENT;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL);
    if (plat_fd_owner_writes_only(fd, path) == 0 || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

int plat_file_owner_writes_only(const char *path)
{
    const int fd = plat_open_owner_writes_only(path);
    if (fd < 0)
        return 0;
    ::close(fd);
    return 1;
}

}
