// Spool files of TEXT, BYTE and long character parameters that SQLPutData delivers in
// pieces: "B" and the parameter record's address in hexadecimal, in a folder of the
// process's own (mode 0700, made once, under TMPDIR or /tmp).  A spool file is created anew
// (never one that was there, never through a symbolic link) with mode 0600, appended to by
// later pieces, and read back once when the value is sent.
#include "params.h"
#include "proto/proto.h"
#include "types/sqltype.h"
#include "xlat/xlat.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Collects a parameter's pieces in a file and later copies that file into the message.
// cli_spool_param creates the file for the first piece and appends the following ones, translating
// text on the way; cli_inline_spooled_param sends the length and the bytes, then deletes the file.
// Two fields of the parameter record link the calls: spool_file, where an empty path means no
// value is being collected, and work, which holds the bytes of a character cut at the end of a
// piece. The folder is shared by the whole process.
constexpr size_t spool_path_size = 260;

// Threads asking for a path at the same time wait for one attempt to make the folder. A failed
// attempt is not repeated: spool_dir stays empty and cli_spool_path returns -1 from then on.
std::once_flag spool_once;
// A plain array: the folder is removed at process detach, after static objects may be gone.
char spool_dir[200];

void make_spool_dir()
{
    // A relative TMPDIR is ignored in favour of /tmp, as its meaning would change with the working
    // directory.
    const char *tmp = std::getenv("TMPDIR");
    char pattern[sizeof spool_dir];
    const int n = std::snprintf(pattern, sizeof pattern, "%s/velmspool-XXXXXX",
                                tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
    // mkdtemp fills in the X characters in place, so the length is still n, and n + 1 copies the
    // terminator too.
    if (n > 0 && static_cast<size_t>(n) < sizeof pattern && mkdtemp(pattern) != nullptr)
        std::memcpy(spool_dir, pattern, static_cast<size_t>(n) + 1);
}

int open_flags(int32_t flags)
{
    const int always = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY;
    if ((flags & CLI_SPOOL_WRITE) == 0)
        return always | O_RDONLY;
    // Without O_CREAT an append fails if the first piece's file is gone. The position is set by
    // cli_spool_open, since O_APPEND is not used.
    if ((flags & CLI_SPOOL_APPEND) != 0)
        return always | O_WRONLY;
    return always | O_RDWR | O_CREAT | O_EXCL;
}

// The C type of the parameter whose implementation record is given.
int16_t app_ctype(cli_stmt *stmt, const cli_descrec *ipd_rec)
{
    const cli_desc *apd = stmt->cur_apd != nullptr ? stmt->cur_apd : &stmt->apd;
    // The record's index comes from its place in the statement's array and selects the application
    // record of the same parameter. Outside the range the answer is SQL_C_BINARY, which turns
    // translation off.
    const ptrdiff_t i = ipd_rec - stmt->ipd.recs;
    if (stmt->ipd.recs == nullptr || i < 0 || i >= apd->capacity || apd->recs == nullptr)
        return SQL_C_BINARY;
    return apd->recs[i].concise_type;
}

int32_t server_type_of(const cli_descrec *rec)
{
    return rec->type_entry != nullptr ? rec->type_entry->server_type : rec->server_type_word & 0xFF;
}

} // namespace

int32_t cli_spool_path(const cli_descrec *rec, char *out, size_t size)
{
    std::call_once(spool_once, make_spool_dir);
    if (spool_dir[0] == '\0')
        return -1;
    // The address tells live records apart: a record at 0x7f10 gets the file B7f10. snprintf
    // returns the length it needed, so a result of size or more means the path was cut.
    const int n = std::snprintf(out, size, "%s/B%-lx", spool_dir,
                                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(rec)));
    return n > 0 && static_cast<size_t>(n) < size ? 0 : -1;
}

bool cli_spool_cut_char(cli_descrec *rec)
{
    // work[0] counts the bytes carried over from the last piece; asking also clears it.
    const bool cut = rec->work[0] != 0;
    rec->work[0] = 0;
    return cut;
}

void cli_spool_dir_remove()
{
    // rmdir removes an empty folder only, so a spool file still there keeps the folder in place.
    if (spool_dir[0] != '\0')
        ::rmdir(spool_dir);
}

SQLRETURN cli_spool_open(cli_handle *h, const char *path, int32_t flags, int *out_fd, int32_t *warn)
{
    *out_fd = -1;
    if (path == nullptr || path[0] == '\0' || std::strlen(path) > spool_path_size)
        return cli_post_server_error(h, CLI_SRV_OPEN, path, warn);
    // A leftover of the same name would make the O_EXCL open fail. The result is ignored because
    // usually there is nothing to remove.
    if ((flags & CLI_SPOOL_WRITE) != 0 && (flags & CLI_SPOOL_APPEND) == 0)
        ::unlink(path);
    const int fd = ::open(path, open_flags(flags), 0600);
    if (fd < 0)
        return cli_post_server_error(h, CLI_SRV_OPEN, path, warn);
    if ((flags & CLI_SPOOL_WRITE) != 0 && (flags & CLI_SPOOL_APPEND) != 0 && ::lseek(fd, 0, SEEK_END) < 0) {
        ::close(fd);
        return cli_post_server_error(h, CLI_SRV_OPEN, path, warn);
    }
    *out_fd = fd;
    return CLI_OK;
}

SQLRETURN cli_spool_close(cli_handle *h, int fd, int32_t *warn)
{
    if (::close(fd) != 0)
        return cli_post_server_error(h, CLI_SRV_REMOVE, nullptr, warn);
    return CLI_OK;
}

SQLRETURN cli_spool_read(cli_handle *h, int fd, void *buffer, int32_t size, int32_t *out_count, int32_t *warn)
{
    *out_count = 0;
    // A single read, which may return less than size, and 0 at the end of the file; the caller
    // loops.
    const ssize_t n = ::read(fd, buffer, static_cast<size_t>(size > 0 ? size : 0));
    if (n < 0)
        return cli_post_server_error(h, CLI_SRV_READ, nullptr, warn);
    *out_count = static_cast<int32_t>(n);
    return CLI_OK;
}

SQLRETURN cli_spool_write(cli_handle *h, int fd, const void *data, int32_t length, int32_t *warn)
{
    const auto *p = static_cast<const unsigned char *>(data);
    int32_t left = length;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        // Partial writes continue with the rest; a zero result is an error, otherwise the loop
        // might not end.
        if (n <= 0)
            return cli_post_server_error(h, CLI_SRV_WRITE, nullptr, warn);
        p += n;
        left -= static_cast<int32_t>(n);
    }
    return CLI_OK;
}

SQLRETURN cli_spool_param(cli_stmt *stmt, cli_descrec *ipd_rec, const void *data, SQLLEN length, int32_t *warn)
{
    cli_handle *h = &stmt->h;
    if (length == SQL_NTS)
        length = data != nullptr ? static_cast<SQLLEN>(std::strlen(static_cast<const char *>(data))) : 0;
    // The upper bound makes the later cast to int32_t exact.
    if (length < 0 || length > INT32_MAX)
        return cli_post_error(h, CLI_E_BUFFER_LENGTH, warn);
    int32_t flags = CLI_SPOOL_WRITE | CLI_SPOOL_APPEND;
    // An empty path marks the first piece of a value, which creates the file; otherwise the piece
    // is appended.
    if (ipd_rec->spool_file == nullptr || ipd_rec->spool_file[0] == '\0') {
        if (ipd_rec->spool_file == nullptr) {
            ipd_rec->spool_file = static_cast<char *>(std::calloc(spool_path_size + 1, 1));
            if (ipd_rec->spool_file == nullptr)
                return cli_post_error(h, CLI_E_MEMORY, warn);
        }
        if (cli_spool_path(ipd_rec, ipd_rec->spool_file, spool_path_size + 1) != 0) {
            ipd_rec->spool_file[0] = '\0';
            return cli_post_server_error(h, CLI_SRV_OPEN, nullptr, warn);
        }
        flags = CLI_SPOOL_WRITE;
    }
    int fd = -1;
    if (cli_spool_open(h, ipd_rec->spool_file, flags, &fd, warn) != CLI_OK)
        return CLI_ERROR;
    const auto *in = static_cast<const char *>(data);
    auto left = static_cast<int32_t>(length);
    SQLRETURN rc = CLI_OK;
    const int32_t type = server_type_of(ipd_rec);
    const cli_sqltype *e = ipd_rec->type_entry;
    const bool textual = e != nullptr && (e->char_data != 0 || e->long_data != 0) &&
                         (type == 0 || type == 12 || type == 13 || type == 43);
    // Bytes carried over from an abandoned value must not start the new one.
    if (flags == CLI_SPOOL_WRITE)
        ipd_rec->work[0] = 0;
    // Declared outside the block below because in may point into it until the last write.
    std::string joined;
    if (stmt->wide_call == 0 && app_ctype(stmt, ipd_rec) != SQL_C_BINARY && textual) {
        // The bytes of a character the previous piece ended inside come first.
        const int32_t carried = ipd_rec->work[0];
        if (carried > 0 && carried <= CLI_SPOOL_CARRY_MAX) {
            joined.assign(reinterpret_cast<const char *>(ipd_rec->work + 1), static_cast<size_t>(carried));
            joined.append(in, static_cast<size_t>(left));
            in = joined.data();
            left = static_cast<int32_t>(joined.size());
        }
        ipd_rec->work[0] = 0;
        char *work = cli_work_buffer(stmt, CLI_WORK_SIZE);
        if (work == nullptr)
            rc = cli_post_error(h, CLI_E_MEMORY, warn);
        while (rc == CLI_OK && left > 0) {
            int32_t in_len = left;
            int32_t out_len = stmt->work_size;
            // in_len returns the bytes consumed and out_len the bytes produced, so a full work
            // buffer simply means another round.
            const int32_t x = cli_narrow_to_dsn(stmt->dbc, in, &in_len, work, &out_len);
            if (x == CLI_XLAT_SPLIT_CHAR && left - in_len > 0 && left - in_len <= CLI_SPOOL_CARRY_MAX) {
                // The piece ends inside a character: the translated part goes, the rest
                // waits for the next piece (never half a character into the file).
                rc = cli_spool_write(h, fd, work, out_len, warn);
                // With 101 bytes left and 100 consumed, work[0] becomes 1 and work[1] holds the
                // odd byte, which the next call puts in front of its piece.
                ipd_rec->work[0] = static_cast<unsigned char>(left - in_len);
                std::memcpy(ipd_rec->work + 1, in + in_len, static_cast<size_t>(left - in_len));
                break;
            }
            if (x != 0 && x != CLI_XLAT_FULL) {
                rc = cli_post_server_error(h, x, nullptr, warn);
                break;
            }
            // No progress with a full buffer would repeat forever, so it is an error.
            if (x == CLI_XLAT_FULL && in_len == 0 && out_len == 0) {
                rc = cli_post_server_error(h, CLI_XLAT_UNKNOWN, nullptr, warn);
                break;
            }
            rc = cli_spool_write(h, fd, work, out_len, warn);
            in += in_len;
            left -= in_len;
        }
    } else {
        rc = cli_spool_write(h, fd, in, left, warn);
    }
    // The file is closed whatever happened, and an earlier failure keeps its result.
    if (cli_spool_close(h, fd, warn) != CLI_OK && rc == CLI_OK)
        rc = CLI_ERROR;
    return rc;
}

SQLRETURN cli_inline_spooled_param(cli_stmt *stmt, cli_descrec *ipd_rec, int32_t *warn)
{
    cli_handle *h = &stmt->h;
    cli_msgbuf *buf = stmt->dbc->msgbuf;
    // Bytes still carried here mean the value ends inside a character; the file is dropped and
    // nothing is sent.
    if (cli_spool_cut_char(ipd_rec)) {
        cli_spool_remove(ipd_rec);
        return cli_post_server_error(h, CLI_XLAT_SPLIT_CHAR, nullptr, warn);
    }
    int fd = -1;
    if (cli_spool_open(h, ipd_rec->spool_file, 0, &fd, warn) != CLI_OK)
        return CLI_ERROR;
    struct stat st {};
    SQLRETURN rc = CLI_OK;
    const bool lvarchar = server_type_of(ipd_rec) == 43;
    // The size has to fit the count field: a long for type 43, an unsigned short for the others.
    if (::fstat(fd, &st) != 0 || st.st_size > (lvarchar ? INT32_MAX : SQLI_COUNT_MAX))
        rc = cli_post_server_error(h, CLI_SRV_READ, nullptr, warn);
    const auto size = static_cast<int32_t>(st.st_size);
    // The header argument of 1 leaves the count out once an insert cursor is open; the data below
    // passes 0 and is kept.
    if (rc == CLI_OK)
        rc = lvarchar ? cli_put_long(stmt, buf, 1, size) : cli_put_ushort(stmt, buf, 1, size);
    char piece[CLI_BLOB_PIECE];
    int32_t sent = 0;
    while (rc == CLI_OK && sent < size) {
        int32_t n = 0;
        rc = cli_spool_read(h, fd, piece, sizeof piece, &n, warn);
        if (rc != CLI_OK)
            break;
        // The count has already been put, so a file that ends early must fail rather than send
        // fewer bytes than announced.
        if (n == 0) {
            rc = cli_post_server_error(h, CLI_SRV_READ, nullptr, warn);
            break;
        }
        rc = cli_put_raw(stmt, buf, 0, piece, n);
        sent += n;
    }
    // The pad that keeps the next field even, as after any counted string.
    if (rc == CLI_OK && (size & 1) != 0) {
        const unsigned char pad = 0;
        rc = cli_put_raw(stmt, buf, 0, &pad, 1);
    }
    if (cli_spool_close(h, fd, warn) != CLI_OK && rc == CLI_OK)
        rc = CLI_ERROR;
    // The file is deleted after a failed send too, but the first error is the one returned.
    if (::unlink(ipd_rec->spool_file) != 0 && rc == CLI_OK)
        rc = cli_post_server_error(h, CLI_SRV_REMOVE, nullptr, warn);
    // The path buffer is kept, and emptying it makes the next cli_spool_param start a new file.
    ipd_rec->spool_file[0] = '\0';
    return rc;
}
