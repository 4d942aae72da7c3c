// Unix-shaped file calls over Win32-shaped file handles, and the Win32 error mapping.
#include "oslib/nt_files.h"

#include "oslib/crt_vector.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/threads.h"

#include <cerrno>

namespace {

// Carries out open-flag style file calls on Win32-shaped handles, with the handle itself, cast to
// int, serving as the descriptor. When the platform refuses an open, read, write or close, the
// thread's last Win32 error is mapped through one table to a C error number, stored for the
// caller, and -1 is returned. The failure is also printed unless it maps to the one error number
// the call treats as ordinary. Order matters on those paths: the last error is read before
// anything else runs, and the error number is written last.
struct w32_row {
    uint32_t w32;
    int32_t err;
};

// Win32 error codes and the C error numbers they stand for.
constexpr w32_row w32_table[] = {
    {2, ENOENT},    {3, ENOENT},      {20, ENOENT},  {55, ENOENT},   {161, ENOENT},
    {267, ENOENT},  {5, EACCES},      {32, EACCES},  {33, EACCES},   {65, EACCES},
    {6, EBADF},     {8, ENOMEM},      {14, ENOMEM},  {1453, ENOMEM}, {1454, ENOMEM},
    {38, ENXIO},    {54, EBUSY},      {148, EBUSY},  {80, EEXIST},   {183, EEXIST},
    {87, EINVAL},   {110, EIO},       {995, EIO},    {996, EIO},     {1117, EIO},
    {111, ENAMETOOLONG}, {997, EDEADLK}, {1455, E2BIG}, {1784, EFAULT},
};

// Where each report is made, named as the report names it.
constexpr const char report_module[] = "nt_filio";
// These values are printed as constants and do not follow the calls' positions here, so moving
// code leaves the report text unchanged.
enum report_line : int {
    line_create = 318,
    line_append_seek = 344,
    line_append_end = 351,
    line_read = 391,
    line_stdout = 408,
    line_stderr = 416,
    line_write = 429,
    line_close = 448
};

void report(const char *call, uint32_t code, int line)
{
    crtv_printf("%s: w32ec=%d at %s:%d\n", call, static_cast<int>(code), report_module, line);
}

// A code missing from the table, 0 included, becomes EIO, so the result is never 0.
int32_t errno_of(uint32_t w32)
{
    int32_t e = NT_maperrno(w32);
    return e != 0 ? e : EIO;
}

// Reports the calling thread's last Win32 error unless it maps to `quiet`, then sets the
// error number for it (after the report, whose printing may change it).
void fail(const char *call, int line, int32_t quiet)
{
    // Read before report, whose printing could replace the thread's last error.
    uint32_t code = plat_get_last_error();
    int32_t e = errno_of(code);
    if (e != quiet)
        report(call, code, line);
    *crtv_errno() = e;
}

} // namespace

int32_t NT_maperrno(uint32_t w32)
{
    for (const auto &row : w32_table)
        if (row.w32 == w32)
            return row.err;
    return 0;
}

int32_t nt_set_errno(uint32_t w32)
{
    int32_t e = errno_of(w32);
    *crtv_errno() = e;
    return e;
}

int NT_open(const char *path, int flags)
{
    uint32_t access;
    // Write-only is tested first and wins over the append flag. Append without it asks for both
    // rights, because setting the end of the file below needs write access.
    if (flags & PLAT_O_WRONLY)
        access = PLAT_GENERIC_WRITE;
    else if (flags & (PLAT_O_RDWR | PLAT_O_APPEND))
        access = PLAT_GENERIC_READ | PLAT_GENERIC_WRITE;
    else
        access = PLAT_GENERIC_READ;

    uint32_t disposition;
    const bool creat = (flags & PLAT_O_CREAT) != 0;
    const bool trunc = (flags & PLAT_O_TRUNC) != 0;
    // Exclusive counts only together with create, and then it outranks truncate.
    if (creat && (flags & PLAT_O_EXCL))
        disposition = PLAT_CREATE_NEW;
    else if (creat && trunc)
        disposition = PLAT_CREATE_ALWAYS;
    else if (creat)
        disposition = PLAT_OPEN_ALWAYS;
    else if (trunc)
        disposition = PLAT_TRUNCATE_EXISTING;
    else
        disposition = PLAT_OPEN_EXISTING;

    uint32_t attrs = PLAT_FILE_ATTRIBUTE_NORMAL;
    // "**data" opens "data" with both extra flags. This must follow the choice of disposition,
    // because the second star overrides it and so cancels create, exclusive and truncate.
    if (path != nullptr && path[0] == '*') {
        attrs |= PLAT_FILE_FLAG_NO_BUFFERING;
        ++path;
        if (path[0] == '*') {
            attrs |= PLAT_FILE_FLAG_OVERLAPPED;
            disposition = PLAT_OPEN_EXISTING;
            ++path;
        }
    }

    plat_handle h = plat_create_file(path, access, PLAT_FILE_SHARE_READ | PLAT_FILE_SHARE_WRITE,
                                     disposition, attrs);
    if (h == PLAT_INVALID_HANDLE) {
        // ENOENT covers codes 2, 3, 20, 55, 161 and 267, which stay silent; code 32 maps to EACCES
        // and is printed.
        fail("CreateFile()", line_create, ENOENT);
        return -1;
    }
    if (flags & PLAT_O_APPEND) {
        int32_t high = 0;
        // With a high word supplied, the invalid value can also be the low half of a real
        // position, such as 0x1FFFFFFFF, so only a nonzero last error makes it a failure.
        if (plat_set_file_pointer(h, 0, &high, PLAT_FILE_END) == PLAT_INVALID_SET_FILE_POINTER &&
            plat_get_last_error() != 0) {
            // Kept in a local because the printing and the close may both change the last error.
            uint32_t code = plat_get_last_error();
            report("SetFilePointer()", code, line_append_seek);
            plat_close_handle(h);
            nt_set_errno(code);
            return -1;
        }
        // A failure here is only printed; the pointer already stands at the end, so the open still
        // succeeds.
        if (!plat_set_end_of_file(h))
            report("SetEndOfFile()", plat_get_last_error(), line_append_end);
    }
    return static_cast<int>(h);
}

int NT_read(int fd, void *buf, unsigned int count)
{
    uint32_t done = 0;
    if (!plat_read_file(fd, buf, count, &done)) {
        fail("ReadFile()", line_read, EBADF);
        return -1;
    }
    return static_cast<int>(done);
}

int NT_write(int fd, const void *buf, unsigned int count)
{
    plat_handle h = fd;
    // 1 and 2 are Unix numbers, not handles, so the real handle is looked up again on each write.
    if (fd == 1 || fd == 2) {
        h = plat_get_std_handle(fd == 1 ? PLAT_STD_OUTPUT_HANDLE : PLAT_STD_ERROR_HANDLE);
        if (h == PLAT_INVALID_HANDLE) {
            uint32_t code = plat_get_last_error();
            report("GetStdHandle()", code, fd == 1 ? line_stdout : line_stderr);
            nt_set_errno(code);
            return -1;
        }
    }
    uint32_t done = 0;
    if (!plat_write_file(h, buf, count, &done)) {
        fail("WriteFile()", line_write, EBADF);
        return -1;
    }
    return static_cast<int>(done);
}

int NT_close(int fd)
{
    if (!plat_close_handle(fd)) {
        fail("CloseHandle()", line_close, EBADF);
        return -1;
    }
    return 0;
}

// 0 when the existing path (a directory too) opens with the access `mode` asks for (0
// existence, 1 and 4 reading, 2 writing, 6 and 7 both); -1 with the error number set, EACCES
// for any other mode without looking at the path.
extern "C" VLM_API int32_t NT_access(const char *path, int32_t mode)
{
    uint32_t access;
    switch (mode) {
    case 0:
        // No access right is requested, so the open tests only that the path exists.
        access = 0;
        break;
    case 1:
    case 4:
        access = PLAT_GENERIC_READ;
        break;
    case 2:
        access = PLAT_GENERIC_WRITE;
        break;
    case 6:
    case 7:
        access = PLAT_GENERIC_READ | PLAT_GENERIC_WRITE;
        break;
    default:
        *crtv_errno() = EACCES;
        return -1;
    }
    // Backup semantics lets Win32 open a directory. A leading '*' is not stripped here as it is in
    // NT_open.
    plat_handle h = plat_create_file(path, access, PLAT_FILE_SHARE_READ | PLAT_FILE_SHARE_WRITE,
                                     PLAT_OPEN_EXISTING, PLAT_FILE_FLAG_BACKUP_SEMANTICS);
    if (h == PLAT_INVALID_HANDLE) {
        nt_set_errno(plat_get_last_error());
        return -1;
    }
    plat_close_handle(h);
    return 0;
}
