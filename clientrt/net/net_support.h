// Small routines the network layer's readers, services and transports share: the buffered
// line file over C-runtime descriptors, descriptor calls, the login name, the multibyte-aware
// search for "@", a digits test and the fixed-answer hooks (declared in asf_assoc.h).
#ifndef CLIENTRT_NET_NET_SUPPORT_H
#define CLIENTRT_NET_NET_SUPPORT_H

#include <cstddef>
#include <cstdint>

constexpr int32_t FSTREAM_BUFSIZE = 4096;

// A line file: a 4096-byte buffer over a descriptor.
struct fstream {
    char *buffer;
    int32_t size;          // 4096
    int32_t pos;           // next byte; -1 until the first fill
    uint8_t pushback;
    int32_t alloc_class;   // 2 when opened with kind 1, else 0
    int32_t fd;
    int32_t filled;        // bytes the last fill read
};

// Opens a file as a line file (mode as for fd_open_mode); null when the record or its buffer
// cannot be had or the file does not open.
fstream *fstream_open(const char *path, const char *mode, int32_t kind);
// Reads the next block into the buffer; the byte count, or -1 at the end of the file or on an
// error (the buffer then holds nothing).
int32_t fstream_fill(fstream *fs);
// Skips blanks and line ends, then copies one line (without its line end, cut to size - 1
// bytes, the rest of a longer line skipped) into out; its length, or -1 at the end of the
// file.
int32_t fstream_read_line(fstream *fs, char *out, int32_t size);
// Back to the start of the file.  0 or -1.
int32_t fstream_rewind(fstream *fs);
// Closes the descriptor and frees the stream; the close's result (0 for null).
int32_t fstream_close(fstream *fs);
// The next blank-separated token at *cursor, cut to size - 1 bytes, into out; the cursor
// moves past it.  The token's copied length, 0 when none is left.
int32_t text_next_token(const char **cursor, char *out, int32_t size);

// Opens with the flags of the mode text: "r" read only, "w" write only, "a" write only at the end, anything
// else read and write; never creates.  The descriptor or -1.  kind is not used.
int fd_open_mode(const char *path, const char *mode, int32_t kind);
int fd_close(int fd, int32_t kind);
// Offset 0 from the start: 0, or -1.
int32_t fd_rewind(int fd, int32_t kind);
// Reads size * count bytes: the bytes read, 0 at the end of the file, -1 on an error.
int32_t fd_read_items(void *buf, int32_t size, int32_t count, int fd, int32_t kind);

struct nt_passwd;
// The user emulation's password entry for the low 16 bits of uid, or null.
const nt_passwd *pwuid_lookup(int32_t uid);
// The current user's login name into out (size bytes); 0, or -1 with out empty when there
// is no entry or the name does not fit.
int32_t os_login_name(char *out, size_t size);

// The byte offset of the first "@" of text that is a whole character of the client locale,
// *err 0; or 0 with *err set: the locale's load error, its error word after a failed search
// (2 for a null text, 1 or 7 for a malformed character), else -1.
int32_t mb_find_at(const char *text, int32_t *err);

// 1 when every byte of text is a decimal digit (also for an empty text), else 0.
int32_t is_all_digits(const char *text);

#endif
