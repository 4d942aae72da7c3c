// Win32-shaped file calls over this system's descriptors.
#include "platform/files.h"
#include "platform/fault.h"
#include "platform/threads.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns Win32-style calls for opening, reading, writing, positioning, truncating and closing files
// into calls on POSIX descriptors. A handle is the descriptor number itself, and fd_of turns it
// back or rejects it. A failing handle call stores a Win32 code as the last error through
// fail_errno or fail_code, whose false doubles as the 0 result of the int functions. The path
// search at the end stands apart: it compares names with directory entries and leaves the last
// error alone.
struct errno_row {
    int sys;
    uint32_t win32;
};

// The one translation of this system's error numbers.  Each code chosen here is one the
// runtime's error mapping knows, where the meaning allows.
constexpr errno_row errno_table[] = {
    {ENOENT, PLAT_ERROR_FILE_NOT_FOUND},
    {ENOTDIR, PLAT_ERROR_PATH_NOT_FOUND},
    {EACCES, PLAT_ERROR_ACCESS_DENIED},
    {EPERM, PLAT_ERROR_ACCESS_DENIED},
    {EISDIR, PLAT_ERROR_ACCESS_DENIED},
    {EROFS, PLAT_ERROR_ACCESS_DENIED},
    {ETXTBSY, PLAT_ERROR_SHARING_VIOLATION},
    {EBADF, PLAT_ERROR_INVALID_HANDLE},
    {ENOMEM, PLAT_ERROR_NOT_ENOUGH_MEMORY},
    {EEXIST, PLAT_ERROR_FILE_EXISTS},
    {EINVAL, PLAT_ERROR_INVALID_PARAMETER},
    {ESPIPE, PLAT_ERROR_INVALID_PARAMETER},
    {EOVERFLOW, PLAT_ERROR_INVALID_PARAMETER},
    {ENAMETOOLONG, PLAT_ERROR_BUFFER_OVERFLOW},
    {EBUSY, PLAT_ERROR_PATH_BUSY},
    {EMFILE, PLAT_ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, PLAT_ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, PLAT_ERROR_DISK_FULL},
    {EDQUOT, PLAT_ERROR_DISK_FULL},
    {EFBIG, PLAT_ERROR_DISK_FULL},
    {EPIPE, PLAT_ERROR_BROKEN_PIPE},
    {EFAULT, PLAT_ERROR_INVALID_USER_BUFFER},
    {EIO, PLAT_ERROR_IO_DEVICE},
};

// Takes the number by value, so the caller reads errno before anything here can change it.
bool fail_errno(int e)
{
    plat_set_last_error(plat_win32_error_of(e));
    return false;
}

bool fail_code(uint32_t code)
{
    plat_set_last_error(code);
    return false;
}

int fd_of(plat_handle h)
{
    // Values that do not fit a descriptor are refused, since narrowing them could name some other
    // open file.
    if (h < 0 || h > INT32_MAX)
        return -1;
    return static_cast<int>(h);
}

int open_retry(const char *path, int oflags, mode_t mode)
{
    int fd;
    do {
        fd = ::open(path, oflags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The descriptor of h for moving n bytes at buf, *done (if given) cleared first; -1 with
// the error set when the handle or the buffer is unusable.
int transfer_fd(plat_handle h, const void *buf, uint32_t n, uint32_t *done)
{
    if (done != nullptr)
        *done = 0;
    int fd = fd_of(h);
    // A null buffer is accepted for a transfer of 0 bytes.
    if (fd < 0 || (buf == nullptr && n > 0)) {
        fail_code(fd < 0 ? PLAT_ERROR_INVALID_HANDLE : PLAT_ERROR_INVALID_USER_BUFFER);
        return -1;
    }
    return fd;
}

// A directory through backup semantics: the rights asked for are checked, the handle itself
// only names the directory.
plat_handle open_directory(const char *path, uint32_t access)
{
    // F_OK is 0, so with no rights asked for only existence is tested.
    int want = F_OK;
    if (access & PLAT_GENERIC_READ)
        want |= R_OK;
    if (access & PLAT_GENERIC_WRITE)
        want |= W_OK;
    // An O_PATH open does not check the directory's own permissions, so they are tested here,
    // against the effective user as a real open would.
    if (faccessat(AT_FDCWD, path, want, AT_EACCESS) != 0) {
        fail_errno(errno);
        return PLAT_INVALID_HANDLE;
    }
    int fd = open_retry(path, O_PATH | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) {
        fail_errno(errno);
        return PLAT_INVALID_HANDLE;
    }
    plat_set_last_error(0);
    return fd;
}

bool is_directory(const char *path)
{
    // Follows links, so a link to a directory counts as one.
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string &path)
{
    // Does not follow links, so a dangling link still counts as a name that is there.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

extern "C" {

uint32_t plat_win32_error_of(int sys_errno)
{
    for (const auto &row : errno_table)
        if (row.sys == sys_errno)
            return row.win32;
    // Numbers missing from the table all become this general code.
    return PLAT_ERROR_IO_DEVICE;
}

plat_handle plat_create_file(const char *path, uint32_t access, uint32_t, uint32_t disposition,
                             uint32_t flags)
{
    if (path == nullptr) {
        fail_code(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_HANDLE;
    }
    if (plat_fault_hit(PLAT_FAULT_FILE_OPEN)) {
        fail_code(PLAT_ERROR_TOO_MANY_OPEN_FILES);
        return PLAT_INVALID_HANDLE;
    }
    const bool rd = (access & PLAT_GENERIC_READ) != 0;
    const bool wr = (access & PLAT_GENERIC_WRITE) != 0;
    int oflags = O_CLOEXEC | O_NOCTTY;
    switch (disposition) {
    case PLAT_CREATE_NEW:
        oflags |= O_CREAT | O_EXCL;
        break;
    case PLAT_CREATE_ALWAYS:
        oflags |= O_CREAT | O_TRUNC;
        break;
    case PLAT_OPEN_EXISTING:
        break;
    case PLAT_OPEN_ALWAYS:
        oflags |= O_CREAT;
        break;
    case PLAT_TRUNCATE_EXISTING:
        // Truncation needs write access; without it the call fails before the file is touched.
        if (!wr) {
            fail_code(PLAT_ERROR_INVALID_PARAMETER);
            return PLAT_INVALID_HANDLE;
        }
        oflags |= O_TRUNC;
        break;
    default:
        fail_code(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_HANDLE;
    }
    const bool creates = (oflags & O_CREAT) != 0;
    // Has to come before the normal open, which would fail with EISDIR when write access is asked
    // for.
    if ((flags & PLAT_FILE_FLAG_BACKUP_SEMANTICS) && !creates && is_directory(path))
        return open_directory(path, access);

    // Creating or truncating without any access still opens read-only, because O_PATH ignores
    // O_CREAT and O_TRUNC.
    if (rd && wr)
        oflags |= O_RDWR;
    else if (wr)
        oflags |= O_WRONLY;
    else if (rd || creates || (oflags & O_TRUNC))
        oflags |= O_RDONLY;
    else
        oflags |= O_PATH;   // existence only
    // Each write then returns only after its data has reached the device.
    if ((flags & PLAT_FILE_FLAG_NO_BUFFERING) && wr)
        oflags |= O_DSYNC;

    int fd = open_retry(path, oflags, 0666);
    if (fd < 0) {
        fail_errno(errno);
        return PLAT_INVALID_HANDLE;
    }
    struct stat st {};
    // Reached when a directory opened without error, as a read-only or existence-only open does;
    // without backup semantics that is refused.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (flags & PLAT_FILE_FLAG_BACKUP_SEMANTICS)
            return open_directory(path, access);
        fail_code(PLAT_ERROR_ACCESS_DENIED);
        return PLAT_INVALID_HANDLE;
    }
    plat_set_last_error(0);
    return fd;
}

int plat_read_file(plat_handle h, void *buf, uint32_t n, uint32_t *done)
{
    int fd = transfer_fd(h, buf, n, done);
    if (fd < 0)
        return 0;
    ssize_t r;
    do {
        r = ::read(fd, buf, n);
    } while (r < 0 && errno == EINTR);
    // A result of 0 is the end of the file: the call succeeds with *done 0.
    if (r < 0)
        return fail_errno(errno);
    if (done != nullptr)
        *done = static_cast<uint32_t>(r);
    return 1;
}

int plat_write_file(plat_handle h, const void *buf, uint32_t n, uint32_t *done)
{
    int fd = transfer_fd(h, buf, n, done);
    if (fd < 0)
        return 0;
    const char *p = static_cast<const char *>(buf);
    uint32_t written = 0;
    // Goes on after a short write, so success means that all n bytes were taken. On an error *done
    // tells how many went out before it.
    while (written < n) {
        ssize_t r = ::write(fd, p + written, n - written);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            if (done != nullptr)
                *done = written;
            return fail_errno(errno);
        }
        written += static_cast<uint32_t>(r);
    }
    if (done != nullptr)
        *done = written;
    return 1;
}

uint32_t plat_set_file_pointer(plat_handle h, int32_t distance, int32_t *high, uint32_t origin)
{
    int fd = fd_of(h);
    if (fd < 0) {
        fail_code(PLAT_ERROR_INVALID_HANDLE);
        return PLAT_INVALID_SET_FILE_POINTER;
    }
    int whence = origin == PLAT_FILE_BEGIN     ? SEEK_SET
                 : origin == PLAT_FILE_CURRENT ? SEEK_CUR
                 : origin == PLAT_FILE_END     ? SEEK_END
                                               : -1;
    if (whence < 0) {
        fail_code(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_SET_FILE_POINTER;
    }
    int64_t dist = distance;
    if (high != nullptr) {
        const uint64_t hi = static_cast<uint32_t>(*high);
        // With high given, distance is only the low half and loses its sign: high 0 and distance
        // -1 move by 4294967295, while a null high moves by -1.
        dist = static_cast<int64_t>((hi << 32) | static_cast<uint32_t>(distance));
    }
    // Kept so that the move can be undone below.
    off_t before = ::lseek(fd, 0, SEEK_CUR);
    off_t r = ::lseek(fd, static_cast<off_t>(dist), whence);
    if (r < 0) {
        fail_errno(errno);
        return PLAT_INVALID_SET_FILE_POINTER;
    }
    if (high == nullptr && static_cast<uint64_t>(r) >= PLAT_INVALID_SET_FILE_POINTER) {
        // The new position cannot be told in 32 bits: the position stays where it was.
        if (before >= 0)
            ::lseek(fd, before, SEEK_SET);
        fail_code(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_SET_FILE_POINTER;
    }
    if (high != nullptr)
        *high = static_cast<int32_t>(static_cast<uint64_t>(r) >> 32);
    // With high given, a valid low half can equal the failure value; a last error of 0 lets the
    // caller tell the two apart.
    plat_set_last_error(0);
    return static_cast<uint32_t>(static_cast<uint64_t>(r) & 0xFFFFFFFFu);
}

int plat_set_end_of_file(plat_handle h)
{
    int fd = fd_of(h);
    if (fd < 0)
        return fail_code(PLAT_ERROR_INVALID_HANDLE);
    off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return fail_errno(errno);
    int r;
    do {
        r = ::ftruncate(fd, pos);
    } while (r != 0 && errno == EINTR);
    // ftruncate reports EINVAL for a descriptor not open for writing; as EBADF it becomes an
    // invalid handle instead of an invalid parameter.
    if (r != 0)
        return fail_errno(errno == EINVAL ? EBADF : errno);
    return 1;
}

int plat_close_handle(plat_handle h)
{
    int fd = fd_of(h);
    if (fd < 0)
        return fail_code(PLAT_ERROR_INVALID_HANDLE);
    // A close interrupted by a signal has released the descriptor all the same.
    if (::close(fd) != 0 && errno != EINTR)
        return fail_errno(errno);
    return 1;
}

plat_handle plat_get_std_handle(uint32_t which)
{
    int fd = which == PLAT_STD_INPUT_HANDLE    ? 0
             : which == PLAT_STD_OUTPUT_HANDLE ? 1
             : which == PLAT_STD_ERROR_HANDLE  ? 2
                                               : -1;
    if (fd < 0) {
        fail_code(PLAT_ERROR_INVALID_PARAMETER);
        return PLAT_INVALID_HANDLE;
    }
    // Detects a standard stream the process was started without or has closed. The handle returned
    // is the descriptor itself, not a duplicate, so closing it closes the stream.
    if (::fcntl(fd, F_GETFD) == -1) {
        fail_code(PLAT_ERROR_INVALID_HANDLE);
        return PLAT_INVALID_HANDLE;
    }
    return fd;
}

// Rebuilds the path one component at a time: if only /data/file.txt exists, "/Data/File.TXT" finds
// "data", then "file.txt", and returns 14. The result is the length without the terminator, or 0
// when a component has no match or out is too small.
uint32_t plat_find_path_nocase(const char *path, char *out, uint32_t size)
{
    if (path == nullptr || *path == '\0' || out == nullptr || size == 0)
        return 0;
    std::string found;
    // A path that exists as spelled is returned unchanged, repeated slashes included.
    if (exists(path)) {
        found = path;
    } else {
        const char *p = path;
        if (*p == '/') {
            found = "/";
            while (*p == '/')
                ++p;
        }
        while (*p != '\0') {
            const char *end = std::strchr(p, '/');
            size_t n = end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p);
            std::string comp(p, n);
            std::string dir = found.empty() ? std::string(".") : found;
            std::string candidate = found + comp;
            // An exact name wins over one that differs in case. Otherwise the first matching entry
            // is taken, with no return to try another if a later component fails.
            if (!exists(candidate)) {
                DIR *d = ::opendir(dir.c_str());
                if (d == nullptr)
                    return 0;
                bool matched = false;
                while (dirent *e = ::readdir(d)) {
                    if (strcasecmp(e->d_name, comp.c_str()) == 0) {
                        candidate = found + e->d_name;
                        matched = true;
                        break;
                    }
                }
                ::closedir(d);
                if (!matched)
                    return 0;
            }
            found = candidate;
            p += n;
            if (*p == '/') {
                // A run of slashes becomes one, and a trailing slash is kept.
                found += '/';
                while (*p == '/')
                    ++p;
            }
        }
    }
    // The terminator needs a byte too, so a length equal to size does not fit.
    if (found.size() >= size)
        return 0;
    std::memcpy(out, found.c_str(), found.size() + 1);
    return static_cast<uint32_t>(found.size());
}

} // extern "C"
