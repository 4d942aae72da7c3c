// The client side of a server's file transfer (SQ_FILE): the server opens a file on the
// client machine, reads it in chunks or sends it chunks to store, and closes it, each step
// answered by a batch of the client's own.  The file is the thread's: its descriptor and
// start position live in the thread's SQL block.
//
// Paths are opened as the server names them.  A file the open creates gets at most the
// bits 0600: the server's mode can narrow them, never widen them.  A second open closes the
// file of the first, a write chunk passes through a buffer of bounded size whatever length
// the server announces, and a negative start position is refused.
#include "sqlrt/sqli_clientfile.h"

#include "genlib/int8_service.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_bind.h"
#include "sqlrt/sqli_conn.h"
#include "sqlrt/wire/sqli_io.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

int system_open(const char *path, int flags, int mode) { return ::open(path, flags, static_cast<mode_t>(mode)); }

} // namespace

sqli_cfile_open_fn sqli_cfile_open = system_open;

namespace {

enum : int32_t {
    E_BADF = 9,          // no client file is open
    E_INVAL = 22,        // a start position before the file's beginning
    E_NAMETOOLONG = 36,  // a name longer than the thread's name buffer
    E_NOMEM = -406,
    E_MALFORMED = -408
};
// The most permission bits a created file gets.
constexpr int32_t created_mode_max = 0600;

bool large_files(const sqlitcb *s)
{
    const sqli_connection *c = sqli_cur_conn(s);
    return c != nullptr && (c->caps & SQLI_CAP_LARGEFILE) != 0;
}

int32_t last_errno()
{
    const int *e = crtv_errno();
    return e != nullptr && *e != 0 ? *e : EIO;
}

void put_error(int32_t err, sqli_iobuf *io)
{
    sqli_putshort(SQ_ERR, io);
    sqli_putshort(err, io);
    sqli_putshort(0, io);
    sqli_putshort(0, io);
    sqli_putshort(0, io);
}

// The answer batch always ends with SQ_EOT and goes out at once: the server waits for it.
void finish(sqli_iobuf *io)
{
    sqli_putshort(SQ_EOT, io);
    sqli_flush(io);
}

struct buffer_free {
    void operator()(void *p) const { crtv_free(p); }
};
using buffer = std::unique_ptr<unsigned char, buffer_free>;

buffer alloc_buffer(size_t n) { return buffer(static_cast<unsigned char *>(crtv_malloc(n))); }

// Open: name, permission mode, open mode, start position, SQ_EOT.  0, or the error to
// answer.
int32_t serve_open(sqli_iobuf *io, sqlitcb *s)
{
    const bool large = large_files(s);
    const int32_t len = sqli_getushort(io);
    bool too_long = false;
    char name[SQLI_CFILE_NAME_SIZE];
    if (len < SQLI_CFILE_NAME_SIZE) {
        sqli_getbytes(name, static_cast<size_t>(len), io);
        name[len] = '\0';
    } else {
        sqli_skip(len, io);
        too_long = true;
    }
    const int32_t perm = sqli_getlong(io);
    const int32_t omode = sqli_getlong(io);
    int64_t start = 0;
    int32_t conv = 0;
    vlm_int8_t start8{};
    if (large) {
        // Decoded here rather than by the shared reader: a position that holds no value is
        // the server's to hear about, not the program's.
        unsigned char raw[SQLI_INT8_SIZE];
        sqli_read(raw, sizeof raw, io);
        if (sqli_dec_int8(raw, &start8) != 0 || start8.sign == INT8_SIGN_NULL)
            conv = INT8_E_RANGE;
        else
            conv = vlm_int8toint64(&start8, &start);
    } else {
        start = sqli_getlong(io);
    }
    if (sqli_getshort(io) != SQ_EOT)
        return E_MALFORMED;
    // One file at a time: the file of an earlier open goes now, whatever this one does.
    sqli_file_close(s);
    if (too_long)
        return E_NAMETOOLONG;
    if (conv != 0)
        return conv;
    if (start < 0)
        return E_INVAL;
    const int fd = sqli_cfile_open(name, sqli_file_oflags(omode) | O_CLOEXEC | O_NOCTTY,
                                   perm & created_mode_max);
    if (fd < 0)
        return last_errno();
    if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0) {
        const int32_t err = last_errno();
        crtv_close(fd);
        return err;
    }
    s->cfile_fd = fd;
    std::memcpy(s->cfile_name, name, static_cast<size_t>(len) + 1);
    s->cfile_start = static_cast<int32_t>(start);
    if (large)
        s->cfile_start8 = start8;
    else
        vlm_int8cvint64(start, &s->cfile_start8);
    return 0;
}

// Read: chunk size, count, SQ_EOT; the answer carries the bytes.  0, or the error to answer
// (after the bytes that were sent).
int32_t serve_read(sqli_iobuf *io, sqlitcb *s)
{
    const bool large = large_files(s);
    const int64_t chunk = large ? sqli_getlong(io) : sqli_getushort(io);
    int64_t count = sqli_getlong(io);
    if (sqli_getshort(io) != SQ_EOT)
        return E_MALFORMED;
    if (s->cfile_fd < 0)
        return E_BADF;
    // A chunk size of 0 could never move the transfer on.
    if (chunk <= 0)
        return E_MALFORMED;
    const int fd = s->cfile_fd;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    int64_t size = 0;
    if (at < 0 || sqli_file_size(s, &size) != 0)
        return last_errno();
    const int64_t left = size > at ? size - at : 0;
    // A count of -1 is the rest of the file; no count reaches past its end (or below 0).
    count = count == -1 || count > left ? left : count < 0 ? 0 : count;
    if (count > INT32_MAX)
        count = INT32_MAX;
    // The buffer holds one chunk, and never more than the bytes to send.
    buffer buf = alloc_buffer(static_cast<size_t>(count > 0 && count < chunk ? count : chunk));
    if (buf == nullptr)
        return E_NOMEM;
    sqli_putshort(SQ_FILE_READ, io);
    sqli_putlong(static_cast<int32_t>(count), io);
    int32_t err = 0;
    while (count > 0) {
        const int64_t want = count < chunk ? count : chunk;
        const int got = crtv_read(fd, buf.get(), static_cast<unsigned int>(want));
        if (got < 1) {
            if (got < 0)
                err = last_errno();
            break;
        }
        sqli_putshort(SQ_FILE_READ, io);
        if (large)
            sqli_putlong(got, io);
        else
            sqli_putshort(got, io);
        sqli_putbytes(buf.get(), static_cast<size_t>(got), io);
        count -= got;
    }
    return err;
}

// Stores one chunk of len bytes in slices through buf; once err is set the rest is read and
// dropped, so that the stream stays in step.
void store_chunk(int64_t len, unsigned char *buf, sqli_iobuf *io, sqlitcb *s, int32_t *err)
{
    int64_t left = len;
    while (left > 0 && !sqli_recv_failed(io)) {
        const int64_t slice = left < SQLI_FILE_SLICE ? left : SQLI_FILE_SLICE;
        sqli_read(buf, static_cast<size_t>(slice), io);
        left -= slice;
        if (*err != 0)
            continue;
        const int put = crtv_write(s->cfile_fd, buf, static_cast<unsigned int>(slice));
        if (put != slice)
            *err = put < 0 ? last_errno() : ENOSPC;
    }
    if (left > 0)
        sqli_skip_exact(static_cast<uint64_t>(left), io);
    if ((len & 1) != 0)
        sqli_skip_exact(1, io);
}

// Write: SQ_FILE_WRITE chunks until another code (SQ_EOT, or SQ_ERR and the server's
// number); the answer carries the file's new size.  0, or the error to answer.
int32_t serve_write(sqli_iobuf *io, sqlitcb *s)
{
    if (s->cfile_fd < 0)
        return E_BADF;
    const bool large = large_files(s);
    buffer buf = alloc_buffer(SQLI_FILE_SLICE);
    if (buf == nullptr)
        return E_NOMEM;
    int32_t err = 0;
    int32_t code = 0;
    for (;;) {
        code = sqli_getshort(io);
        if (code != SQ_FILE_WRITE)
            break;
        const int64_t len = large ? sqli_getlong(io) : sqli_getushort(io);
        if (len < 0) {
            // No length of a chunk can be negative: where the stream goes on is unknown.
            if (err == 0)
                err = E_MALFORMED;
            code = 0;
            break;
        }
        store_chunk(len, buf.get(), io, s, &err);
        if (sqli_recv_failed(io))
            break;
    }
    buf.reset();
    if (code == SQ_ERR) {
        const int32_t srv = sqli_getshort(io);
        if (err == 0)
            err = srv;
    }
    if (err != 0)
        return err;
    int64_t size = 0;
    if (sqli_file_size(s, &size) != 0)
        return last_errno();
    sqli_putshort(SQ_FILE_WRITE, io);
    if (large) {
        vlm_int8_t v{};
        vlm_int8cvint64(size, &v);
        sqli_putint8(&v, io);
    } else {
        sqli_putlong(static_cast<int32_t>(size), io);
    }
    return 0;
}

} // namespace

void _sqg_file(sqlitcb *s)
{
    sqli_iobuf *io = sqli_cur_iobuf(s);
    if (io == nullptr)
        return;
    const int32_t sub = sqli_getshort(io);
    int32_t err = 0;
    switch (sub) {
    case SQLI_FILE_OPEN:
        err = serve_open(io, s);
        break;
    case SQLI_FILE_CLOSE:
        if (sqli_getshort(io) != SQ_EOT)
            err = E_MALFORMED;
        else
            sqli_file_close(s);
        break;
    case SQLI_FILE_READ:
        err = serve_read(io, s);
        break;
    case SQLI_FILE_WRITE:
        err = serve_write(io, s);
        break;
    default:
        break;
    }
    if (err != 0)
        put_error(err, io);
    finish(io);
}

int32_t sqli_file_size(sqlitcb *s, int64_t *size)
{
    if (s == nullptr || s->cfile_fd < 0)
        return -1;
    const int fd = s->cfile_fd;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0)
        return -1;
    const off_t end = ::lseek(fd, 0, SEEK_END);
    const off_t back = ::lseek(fd, at, SEEK_SET);
    if (end < 0 || back < 0)
        return -1;
    *size = end;
    return 0;
}

void sqli_file_close(sqlitcb *s)
{
    if (s == nullptr || s->cfile_fd < 0)
        return;
    crtv_close(s->cfile_fd);
    s->cfile_fd = -1;
}
