// The client side of TEXT and BYTE data: opening, reading, writing and closing a locator of
// each kind (a memory buffer, a file it names, a file the application opened, four
// functions of the application), and the plain file operations of file-name host
// variables.  A size or count never lets a byte go past a buffer or past loc_size.
#include "sqlrt/sqli_blob.h"

#include "core/layer_services.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"

#include <fcntl.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int32_t file_mode = 0600;   // files the runtime creates are the user's alone

// Always returns -1, so a caller can record the error and leave in one return statement.
int32_t fail(int32_t code, sqlitcb *s)
{
    _iqseterr_tcb(code, s->back);
    return -1;
}

// Leaves the code in two places: loc_status, where the application finds it beside its locator,
// and the thread's error record.
int32_t loc_fail(loc_t *loc, int32_t code, sqlitcb *s)
{
    loc->loc_status = code;
    return fail(code, s);
}

// A user function's failure: its own result goes as the secondary number.
int32_t user_fail(loc_t *loc, int32_t code, int32_t result, sqlitcb *s)
{
    loc->loc_status = code;
    _iqseterr3_tcb(code, result, nullptr, s->back);
    return -1;
}

// The length of a name without its trailing blanks (len 0 or less: up to its NUL).
size_t name_length(const char *name, int32_t len)
{
    // A null name counts as length 0, which both openers refuse before any path is built.
    if (name == nullptr)
        return 0;
    size_t n = len > 0 ? static_cast<size_t>(len) : std::strlen(name);
    // A positive len is only an upper bound, because a NUL inside the field ends the name earlier.
    // The four characters "ab" and two blanks with len 4 give 2.
    if (len > 0)
        n = strnlen(name, n);
    while (n > 0 && name[n - 1] == ' ')
        --n;
    return n;
}

// Opens the file a name gives (trailing blanks dropped), or -1 for an empty or too long
// name or a failed open.
int32_t open_named(const char *name, int32_t len, int32_t flags)
{
    const size_t n = name_length(name, len);
    // The bound leaves room in path for the terminating NUL written below. Callers test only for a
    // negative result.
    if (n < 1 || n > static_cast<size_t>(SQLI_BLOB_NAME_MAX))
        return -2;
    char path[SQLI_BLOB_NAME_MAX + 1];
    std::memcpy(path, name, n);
    path[n] = '\0';
    // POSIX flags and mode directly: the C-runtime table's open knows no owner-only mode.
    return ::open(path, flags | O_CLOEXEC, file_mode);
}

bool is_converted_text(const loc_t *loc)
{
    return loc->loc_type == 12 && sqli_blob_cv(false) != nullptr;
}

// Readies a memory locator. For a write it makes or checks a buffer big enough for size bytes; for
// a read it only checks what the application supplied. In both modes loc_size must then lie
// between 0 and lc_bufsize, so the "no limit" value -1 that files accept is refused here.
int32_t open_memory(loc_t *loc, int32_t mode, int32_t size, sqlitcb *s)
{
    auto &m = loc->lc_union.lc_mem;
    if (mode == VLM_LOC_WRITE) {
        if (size < 0)
            return loc_fail(loc, BLOB_E_LOCSIZE, s);
        int32_t need = size;
        // Converted text can take a different number of bytes, so the buffer is measured by the
        // converter's output length and not by size.
        if (is_converted_text(loc)) {
            need = zq_cv_outbuflen(sqli_blob_cv(false), size);
            if (need < 0)
                return loc_fail(loc, BLOB_E_LOCMEM, s);
        }
        // Flag 0x1 marks a buffer allocated here. Only such a buffer may be freed and replaced
        // when it is too small; one the application supplied is never freed. Setting lc_bufsize to
        // -1 sends control into the allocation below.
        if ((m.lc_mflags & 0x1) != 0 && m.lc_bufsize < need) {
            crtv_free_if(m.lc_buffer);
            m.lc_buffer = nullptr;
            m.lc_bufsize = -1;
            m.lc_mflags &= ~0x1;
        }
        // A size of -1 asks the runtime to allocate. When need is 0 nothing is allocated, and the
        // locator ends with a null buffer of size 0.
        if (m.lc_bufsize == -1) {
            m.lc_buffer = nullptr;
            if (need > 0) {
                m.lc_buffer = static_cast<char *>(crtv_malloc(static_cast<size_t>(need)));
                if (m.lc_buffer == nullptr)
                    return loc_fail(loc, BLOB_E_LOCMEM, s);
                m.lc_mflags |= 0x1;
            }
            m.lc_bufsize = need;
        } else if (m.lc_bufsize < need || (need > 0 && m.lc_buffer == nullptr)) {
            // The application's own buffer is too small, so loc_indicator tells it how many bytes
            // are needed, counted after conversion.
            loc->loc_indicator = need;
            return loc_fail(loc, BLOB_E_LOCSIZE, s);
        }
    } else if (loc->loc_size > 0 && m.lc_buffer == nullptr) {
        loc->loc_indicator = size;
        return loc_fail(loc, BLOB_E_LOCSIZE, s);
    }
    // Checked after any allocation, when lc_bufsize is final. With a new buffer of 100 bytes, a
    // loc_size of 120 is refused.
    if (loc->loc_size < 0 || loc->loc_size > m.lc_bufsize) {
        loc->loc_indicator = size;
        return loc_fail(loc, BLOB_E_LOCSIZE, s);
    }
    // The read and write position starts at the front, in step with loc_xfercount, which
    // sqli_loc_open has just set to 0. Later bounds checks rely on the two moving together.
    m.lc_currdata_p = m.lc_buffer;
    return 0;
}

int32_t open_file_name(loc_t *loc, int32_t mode, sqlitcb *s)
{
    auto &f = loc->lc_union.lc_file;
    int32_t flags = O_RDONLY;
    // Append must keep the old contents, so it leaves out O_TRUNC; sqli_loc_open then seeks to the
    // end.
    if (mode == VLM_LOC_WRITE)
        flags = (loc->loc_oflags & VLM_LOC_APPEND) != 0 ? O_WRONLY | O_CREAT
                                                         : O_RDWR | O_CREAT | O_TRUNC;
    const int32_t fd = open_named(f.lc_fname, 0, flags);
    if (fd < 0) {
        // Marks that no descriptor is held, so the cleanup in sqli_loc_open does not close a stale
        // number.
        f.lc_fd = -1;
        return loc_fail(loc, BLOB_E_FOPEN, s);
    }
    f.lc_fd = fd;
    return 0;
}

} // namespace

// Must come before any read, write or close of the locator: it zeroes the transfer count that
// bounds them and sets up the buffer position or descriptor they use.
int32_t sqli_loc_open(loc_t *loc, int32_t mode, int32_t size, sqlitcb *s)
{
    loc->loc_status = 0;
    loc->loc_xfercount = 0;
    int32_t rc = 0;
    switch (loc->loc_loctype) {
    case VLM_LOC_MEMORY:
        rc = open_memory(loc, mode, size, s);
        break;
    case VLM_LOC_FILE_NAME:
        if ((rc = open_file_name(loc, mode, s)) != 0)
            break;
        [[fallthrough]];
    case VLM_LOC_OPEN_FILE:
        // For files and user functions -1 means no limit, so only values below it are wrong.
        if (loc->loc_size < -1) {
            rc = loc_fail(loc, BLOB_E_LOCSIZE, s);
            break;
        }
        // This also covers a file the application opened, whose position may be anywhere.
        if (mode == VLM_LOC_WRITE && (loc->loc_oflags & VLM_LOC_APPEND) != 0) {
            const int32_t end = crtv_lseek(loc->lc_union.lc_file.lc_fd, 0, SEEK_END);
            if (end < 0) {
                rc = loc_fail(loc, loc->loc_loctype == VLM_LOC_FILE_NAME ? BLOB_E_FOPEN : BLOB_E_FWRITE, s);
                break;
            }
            loc->lc_union.lc_file.lc_position = end;
        }
        break;
    case VLM_LOC_USER_FUNCS: {
        if (loc->loc_size < -1) {
            rc = loc_fail(loc, BLOB_E_LOCSIZE, s);
            break;
        }
        const int32_t r = loc->loc_open != nullptr ? loc->loc_open(loc, mode, size) : -1;
        if (r < 0)
            rc = user_fail(loc, BLOB_E_UOPEN, r, s);
        break;
    }
    default:
        // Nothing has been opened for an unknown kind, so this can skip the cleanup below.
        return loc_fail(loc, BLOB_E_LOCKIND, s);
    }
    if (rc != 0) {
        // A named file may already be open when a later check fails, for example on a loc_size of
        // -2. It is closed here, while a descriptor the application opened is left to the
        // application.
        if (loc->loc_loctype == VLM_LOC_FILE_NAME && loc->lc_union.lc_file.lc_fd >= 0) {
            crtv_close(loc->lc_union.lc_file.lc_fd);
            loc->lc_union.lc_file.lc_fd = -1;
        }
        return -1;
    }
    // Records the direction only after success, and keeps the other flags, append among them.
    loc->loc_oflags = (loc->loc_oflags & ~(VLM_LOC_READ | VLM_LOC_WRITE)) | (mode & 0x3);
    return 0;
}

int32_t sqli_loc_close(loc_t *loc, sqlitcb *s)
{
    loc->loc_status = 0;
    // After the close loc_size holds the number of bytes moved, whatever limit it held before.
    // This happens even if the close then fails.
    loc->loc_size = loc->loc_xfercount;
    switch (loc->loc_loctype) {
    case VLM_LOC_FILE_NAME: {
        const int32_t fd = loc->lc_union.lc_file.lc_fd;
        // Cleared before the close, so a second close reports an error and cannot close a number
        // that has since been reused.
        loc->lc_union.lc_file.lc_fd = -1;
        if (fd < 0 || crtv_close(fd) != 0)
            return loc_fail(loc, BLOB_E_FCLOSE, s);
        return 0;
    }
    case VLM_LOC_USER_FUNCS: {
        const int32_t r = loc->loc_close != nullptr ? loc->loc_close(loc) : -1;
        return r < 0 ? user_fail(loc, BLOB_E_UCLOSE, r, s) : 0;
    }
    // The buffer stays with the locator for the application to use, and a file it opened stays
    // open.
    case VLM_LOC_MEMORY:
    case VLM_LOC_OPEN_FILE:
        return 0;
    default:
        return loc_fail(loc, BLOB_E_LOCKIND, s);
    }
}

// Success with *got at 0 means the limit or the end of the data was reached, or nothing was asked
// for.
int32_t sqli_loc_read(loc_t *loc, char *buf, int32_t count, int32_t *got, sqlitcb *s)
{
    *got = 0;
    if (count < 0)
        count = 0;
    // With loc_size 10 and 8 bytes already moved, a request for 5 is cut to 2.
    if (loc->loc_size != -1)
        count = std::max(0, std::min(count, loc->loc_size - loc->loc_xfercount));
    int32_t n = 0;
    switch (loc->loc_loctype) {
    case VLM_LOC_MEMORY: {
        auto &m = loc->lc_union.lc_mem;
        // Never past the buffer, whatever the size claims.
        const int32_t left = m.lc_bufsize - loc->loc_xfercount;
        n = std::max(0, std::min(count, left));
        if (n > 0) {
            std::memcpy(buf, m.lc_currdata_p, static_cast<size_t>(n));
            m.lc_currdata_p += n;
        }
        break;
    }
    case VLM_LOC_USER_FUNCS:
        // The user function is not called for an empty request.
        if (count == 0)
            break;
        n = loc->loc_read != nullptr ? loc->loc_read(loc, buf, count) : -1;
        if (n < 0)
            return user_fail(loc, BLOB_E_UREAD, n, s);
        if (n > count)   // bytes past what was asked for went past the buffer
            return user_fail(loc, BLOB_E_UREAD, n, s);
        break;
    case VLM_LOC_FILE_NAME:
    case VLM_LOC_OPEN_FILE:
        if (count == 0)
            break;
        n = crtv_read(loc->lc_union.lc_file.lc_fd, buf, static_cast<unsigned>(count));
        if (n < 0)
            return loc_fail(loc, BLOB_E_FREAD, s);
        break;
    default:
        return loc_fail(loc, BLOB_E_LOCKIND, s);
    }
    loc->loc_xfercount += n;
    *got = n;
    return 0;
}

// A piece that does not fit is refused whole, unlike a read, which is shortened.
int32_t sqli_loc_write(loc_t *loc, const char *buf, int32_t count, sqlitcb *s)
{
    if (count <= 0)
        return 0;
    // With loc_size 10 and 8 bytes written, a piece of 3 fails and one of 2 fits.
    if (loc->loc_size != -1 && loc->loc_size - loc->loc_xfercount < count)
        return loc_fail(loc, BLOB_E_LOCSIZE, s);
    switch (loc->loc_loctype) {
    case VLM_LOC_MEMORY: {
        auto &m = loc->lc_union.lc_mem;
        if (m.lc_buffer == nullptr || m.lc_bufsize - loc->loc_xfercount < count)
            return loc_fail(loc, BLOB_E_LOCSIZE, s);
        std::memcpy(m.lc_currdata_p, buf, static_cast<size_t>(count));
        m.lc_currdata_p += count;
        break;
    }
    case VLM_LOC_USER_FUNCS: {
        const int32_t r = loc->loc_write != nullptr ? loc->loc_write(loc, const_cast<char *>(buf), count) : -1;
        if (r < 0)
            return user_fail(loc, BLOB_E_UWRITE, r, s);
        break;
    }
    case VLM_LOC_FILE_NAME:
    case VLM_LOC_OPEN_FILE: {
        const int32_t fd = loc->lc_union.lc_file.lc_fd;
        // A write may take only part of the data, so the loop goes on from where it stopped. A
        // result of 0 counts as failure, since repeating it might never end.
        for (int32_t done = 0; done < count;) {
            const int r = crtv_write(fd, buf + done, static_cast<unsigned>(count - done));
            if (r <= 0)
                return loc_fail(loc, BLOB_E_FWRITE, s);
            done += r;
        }
        break;
    }
    default:
        return loc_fail(loc, BLOB_E_LOCKIND, s);
    }
    // Reached only when the whole piece has been handed over, so a failed write leaves the count
    // unchanged.
    loc->loc_xfercount += count;
    return 0;
}

int32_t sqli_file_open(const char *name, int32_t len, int32_t read, sqlitcb *s)
{
    // The name is tested here as well as in open_named, so that a bad name gets its own error
    // code, distinct from a failed open.
    const size_t n = name_length(name, len);
    if (n < 1 || n > static_cast<size_t>(SQLI_BLOB_NAME_MAX))
        return fail(BLOB_E_FNAME, s);
    const int32_t fd = open_named(name, len, read != 0 ? O_RDONLY : O_RDWR | O_CREAT | O_TRUNC);
    return fd < 0 ? fail(BLOB_E_FOPEN, s) : fd;
}

int32_t sqli_file_close(int32_t fd, sqlitcb *s)
{
    return fd < 0 || crtv_close(fd) != 0 ? fail(BLOB_E_FCLOSE, s) : 0;
}

// A short count is not an error, and 0 bytes at the end of the file is success.
int32_t sqli_file_read(int32_t fd, char *buf, int32_t count, int32_t *got, sqlitcb *s)
{
    *got = 0;
    if (count <= 0)
        return 0;
    const int r = crtv_read(fd, buf, static_cast<unsigned>(count));
    if (r < 0)
        return fail(BLOB_E_FREAD, s);
    *got = r;
    return 0;
}

// Returns 0 only once all count bytes are written; a count of 0 or less writes nothing and
// succeeds.
int32_t sqli_file_write(int32_t fd, const char *buf, int32_t count, sqlitcb *s)
{
    for (int32_t done = 0; done < count;) {
        const int r = crtv_write(fd, buf + done, static_cast<unsigned>(count - done));
        if (r <= 0)
            return fail(BLOB_E_FWRITE, s);
        done += r;
    }
    return 0;
}
