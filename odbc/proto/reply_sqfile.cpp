// A server's request to work on a client file (SQ_FILE): open, close, read it to the server
// in pieces, or store the pieces the server sends.  Opening the file the server names is the
// feature; a file the open creates gets at most the bits 0600, no open follows a symbolic
// link, a start offset before the file's beginning is refused, and a write piece passes
// through a buffer never larger than a piece can be.  Every step is answered by one batch.
#include "proto/proto.h"
#include "util/drv_util.h"

#include "platform/crt.h"

#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Serves the server's file requests against a single descriptor kept in the statement.
// cli_rcv_sqfile reads the request kind and passes the buffer to the matching branch, which reads
// the rest of the request and puts any result into the same buffer. An open sets sqfile_fd,
// sqfile_open and sqfile_offset; reads and writes depend on them until a close or another open. A
// branch returns 0, an error code to be reported to the server, or CLI_MALFORMED, after which no
// answer is sent.
int system_open(const char *path, int flags, int mode) { return ::open(path, flags, static_cast<mode_t>(mode)); }

} // namespace

// serve_open opens through this pointer, so the call can be replaced. ::open is variadic, which is
// why a wrapper with fixed parameters is stored.
cli_sqfile_open_fn cli_sqfile_open = system_open;

namespace {

constexpr int32_t name_max = 512;
// Used as a mask on the mode the server asks for: 0644 becomes 0600 and 0444 becomes 0400.
constexpr int32_t created_mode_max = 0600;
constexpr int32_t write_buffer_initial = 32000;
constexpr int32_t SQ_FILE_READ = 106;
constexpr int32_t SQ_FILE_WRITE = 107;

// The system's open flags for the platform's.
int system_flags(int32_t plat)
{
    // O_NOFOLLOW fails the open when the last path component is a symbolic link, O_CLOEXEC keeps
    // the descriptor out of executed programs, and O_NOCTTY stops a terminal from becoming the
    // controlling one.
    int flags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
    // Read-write is tested first, so it wins if both access bits are set; with neither, the file
    // is opened for reading.
    if ((plat & PLAT_O_RDWR) != 0)
        flags |= O_RDWR;
    else if ((plat & PLAT_O_WRONLY) != 0)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if ((plat & PLAT_O_APPEND) != 0)
        flags |= O_APPEND;
    if ((plat & PLAT_O_CREAT) != 0)
        flags |= O_CREAT;
    if ((plat & PLAT_O_TRUNC) != 0)
        flags |= O_TRUNC;
    if ((plat & PLAT_O_EXCL) != 0)
        flags |= O_EXCL;
    return flags;
}

void close_file(cli_stmt *stmt)
{
    // A null statement or a closed file is a no-op, so callers need no test of their own.
    if (stmt != nullptr && stmt->sqfile_open != 0) {
        ::close(stmt->sqfile_fd);
        stmt->sqfile_open = 0;
        stmt->sqfile_fd = -1;
    }
}

// Reads the SQ_EOT that ends a request: 0, -408 for another code, CLI_MALFORMED when the
// reply broke.
int32_t expect_eot(cli_msgbuf *buf)
{
    const int32_t code = sqli_getshort(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    return code == SQ_EOT ? 0 : CLI_SRV_PROTOCOL;
}

int32_t serve_open(cli_stmt *stmt, cli_msgbuf *buf)
{
    // The whole request is read before it is judged, so a refused open still leaves the buffer
    // past its SQ_EOT.
    const int32_t n = sqli_getushort(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    // The extra zeroed byte terminates a name of the full 512 bytes.
    char name[name_max + 1] = {};
    const bool fits = n <= name_max;
    if (fits)
        sqli_getbytes(name, static_cast<size_t>(n), buf);
    else
        sqli_skip(n, buf);
    const int32_t perm = sqli_getlong(buf);
    const int32_t oflags = sqli_getlong(buf);
    const int32_t start = sqli_getlong(buf);
    const int32_t eot = expect_eot(buf);
    if (eot != 0)
        return eot;
    // The earlier file is closed even if the new open is then refused, leaving the statement with
    // no file.
    close_file(stmt);
    // A zero byte inside the name would make the system open a shorter path than the server sent.
    // The fits test must precede memchr, which would otherwise run past the array.
    if (stmt == nullptr || !fits || n == 0 || std::memchr(name, '\0', static_cast<size_t>(n)) != nullptr || start < 0)
        return CLI_SRV_OPEN;
    const int fd = cli_sqfile_open(name, system_flags(cli_sqfile_oflags(oflags)), perm & created_mode_max);
    if (fd < 0)
        return CLI_SRV_OPEN;
    // The statement does not own fd yet, so a failed seek has to close it here.
    if (::lseek(fd, start, SEEK_SET) < 0) {
        ::close(fd);
        return CLI_SRV_OPEN;
    }
    stmt->sqfile_fd = fd;
    stmt->sqfile_open = 1;
    stmt->sqfile_offset = start;
    return 0;
}

int32_t serve_read(cli_stmt *stmt, cli_msgbuf *buf)
{
    const int32_t piece = sqli_getshort(buf);
    const int32_t count = sqli_getlong(buf);
    const int32_t eot = expect_eot(buf);
    if (eot != 0)
        return eot;
    if (stmt == nullptr || stmt->sqfile_open == 0)
        return CLI_SRV_OPEN;
    if (piece <= 0 || count < -1)
        return CLI_SRV_PROTOCOL;
    const int64_t size = cli_file_size(stmt->sqfile_fd);
    if (size < 0)
        return CLI_SRV_READ;
    // With a 1000-byte file, offset 200 and count -1, left is 800; a count of 300 lowers it to
    // 300, sent in pieces of 128, 128 and 44 if piece is 128.
    int64_t left = size - stmt->sqfile_offset;
    if (left < 0)
        left = 0;
    if (count != -1 && left > count)
        left = count;
    auto *chunk = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(piece)));
    if (chunk == nullptr)
        return CLI_SRV_NO_MEMORY;
    sqli_putshort(SQ_FILE_READ, buf);
    sqli_putlong(static_cast<int32_t>(left), buf);
    int32_t err = 0;
    // sqfile_offset is not advanced by reading, so a repeated read request starts at the same
    // place.
    if (::lseek(stmt->sqfile_fd, stmt->sqfile_offset, SEEK_SET) < 0)
        err = CLI_SRV_READ;
    while (err == 0 && left > 0) {
        const auto want = static_cast<size_t>(left < piece ? left : piece);
        const ssize_t got = ::read(stmt->sqfile_fd, chunk, want);
        if (got < 0) {
            err = CLI_SRV_READ;
            break;
        }
        if (got == 0)
            break;
        sqli_putshort(SQ_FILE_READ, buf);
        sqli_putshort(static_cast<int32_t>(got), buf);
        sqli_putbytes(chunk, static_cast<size_t>(got), buf);
        left -= got;
    }
    std::free(chunk);
    return err;
}

int32_t serve_write(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const bool have_file = stmt != nullptr && stmt->sqfile_open != 0;
    // Without an open file the loop below still runs, because the pieces must be consumed before
    // the error can be answered.
    int32_t err = have_file ? 0 : CLI_SRV_OPEN;
    int32_t cap = write_buffer_initial;
    auto *chunk = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(cap)));
    if (chunk == nullptr && err == 0)
        err = CLI_SRV_NO_MEMORY;
    for (;;) {
        const int32_t code = sqli_getshort(buf);
        if (cli_reply_broken(buf)) {
            std::free(chunk);
            return CLI_MALFORMED;
        }
        if (code == SQ_FILE_WRITE) {
            const int32_t n = sqli_getushort(buf);
            if (cli_reply_broken(buf)) {
                std::free(chunk);
                return CLI_MALFORMED;
            }
            // A failed realloc leaves the old chunk valid, and it is freed after the loop.
            if (err == 0 && n > cap) {
                void *grown = std::realloc(chunk, static_cast<size_t>(n));
                if (grown == nullptr) {
                    err = CLI_SRV_NO_MEMORY;
                } else {
                    chunk = static_cast<unsigned char *>(grown);
                    cap = n;
                }
            }
            // After the first failure the remaining pieces are skipped, and err keeps that first
            // cause.
            if (err != 0) {
                sqli_skip(n, buf);
                continue;
            }
            sqli_getbytes(chunk, static_cast<size_t>(n), buf);
            if (cli_reply_broken(buf)) {
                std::free(chunk);
                return CLI_MALFORMED;
            }
            // A short write counts as a failure.
            if (n > 0 && ::write(stmt->sqfile_fd, chunk, static_cast<size_t>(n)) != n)
                err = CLI_SRV_WRITE;
            continue;
        }
        if (code == SQ_ERR) {
            // The server's own error ends the transfer out of sequence.
            const SQLRETURN rc = cli_rcv_error(h, dbc, stmt, buf, warn);
            std::free(chunk);
            return rc == CLI_MALFORMED ? static_cast<int32_t>(CLI_MALFORMED) : static_cast<int32_t>(CLI_SRV_PROTOCOL);
        }
        break;
    }
    std::free(chunk);
    if (err != 0)
        return err;
    // The answer is the file position, not a byte count: 50 bytes written from offset 100 give
    // 150.
    const off_t at = ::lseek(stmt->sqfile_fd, 0, SEEK_CUR);
    sqli_putshort(SQ_FILE_WRITE, buf);
    sqli_putlong(static_cast<int32_t>(at < 0 ? 0 : at), buf);
    return 0;
}

} // namespace

SQLRETURN cli_rcv_sqfile(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn)
{
    const int32_t kind = sqli_getshort(buf);
    if (cli_reply_broken(buf))
        return CLI_MALFORMED;
    int32_t answer = 0;
    switch (kind) {
    case 0:
        answer = serve_open(stmt, buf);
        break;
    case 1:
        // The request must end properly before the file is closed; closing with no file open also
        // succeeds.
        answer = expect_eot(buf);
        if (answer == 0)
            close_file(stmt);
        break;
    case 2:
        answer = serve_read(stmt, buf);
        break;
    case 3:
        answer = serve_write(h, dbc, stmt, buf, warn);
        break;
    default:
        return CLI_MALFORMED;
    }
    if (answer == CLI_MALFORMED)
        return CLI_MALFORMED;
    // A refused operation is reported to the server, while this function still returns CLI_OK if
    // the answer goes out.
    if (answer != 0)
        cli_send_file_error(dbc, stmt, answer, buf, warn);
    sqli_putshort(SQ_EOT, buf);
    return cli_msg_send_busy(h, dbc, buf, warn) != CLI_OK ? CLI_ERROR : CLI_OK;
}
