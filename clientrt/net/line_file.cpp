// The buffered line file of the login-file and trusted-host readers.  A block holds exactly
// the bytes read: any byte value in a file is data.
#include "net/net_support.h"

#include "oslib/vlmos.h"

// Reads text files through a fixed block buffer and splits them into lines, and lines into tokens.
// fstream_read_line takes its bytes one at a time from next_byte, which calls fstream_fill when
// the block is used up; pos and filled are the state they share. A new or rewound stream has pos
// -1 and filled 0, which forces a fill before the first byte. Each stream owns its descriptor and
// buffer until fstream_close, and text_next_token works on any text without a stream.
fstream *fstream_open(const char *path, const char *mode, int32_t kind)
{
    auto *fs = static_cast<fstream *>(vlmOS_alloc(nullptr, sizeof(fstream)));
    if (fs == nullptr)
        return nullptr;
    fs->buffer = static_cast<char *>(vlmOS_alloc(nullptr, FSTREAM_BUFSIZE));
    if (fs->buffer == nullptr) {
        vlmOS_free(nullptr, fs);
        return nullptr;
    }
    fs->fd = fd_open_mode(path, mode, kind);
    if (fs->fd < 0) {
        vlmOS_free(nullptr, fs->buffer);
        vlmOS_free(nullptr, fs);
        return nullptr;
    }
    fs->size = FSTREAM_BUFSIZE;
    fs->pos = -1;
    fs->pushback = 0;
    fs->alloc_class = kind == 1 ? 2 : 0;
    fs->filled = 0;
    return fs;
}

int32_t fstream_fill(fstream *fs)
{
    if (fs == nullptr)
        return -1;
    int32_t n = fd_read_items(fs->buffer, 1, fs->size, fs->fd, 0);
    fs->pos = 0;
    // An end of file or an error leaves filled at 0, so no byte of the previous block can be
    // handed out again.
    fs->filled = n > 0 ? n : 0;
    return n > 0 ? n : -1;
}

namespace {

// The next byte, or -1 at the end of the file.
int next_byte(fstream *fs)
{
    if (fs->pos < 0 || fs->pos >= fs->filled) {
        if (fstream_fill(fs) < 0)
            return -1;
    }
    // The cast keeps a data byte of 0xFF at 255, apart from the -1 that ends the file.
    return static_cast<unsigned char>(fs->buffer[fs->pos++]);
}

bool is_blank(int c) { return c == ' ' || c == '\t'; }

} // namespace

int32_t fstream_read_line(fstream *fs, char *out, int32_t size)
{
    if (fs == nullptr || out == nullptr || size <= 0)
        return -1;
    int c = next_byte(fs);
    // Line ends are skipped along with blanks, so empty lines are never reported.
    while (c != -1 && (is_blank(c) || c == '\n' || c == '\r'))
        c = next_byte(fs);
    if (c == -1) {
        out[0] = '\0';
        return -1;
    }
    int32_t len = 0;
    while (c != -1 && c != '\n') {
        // Bytes that do not fit are still read, so the next call starts on a new line: "abcdef"
        // with size 4 gives "abc" and 3.
        if (len < size - 1)
            out[len++] = static_cast<char>(c);
        c = next_byte(fs);
    }
    if (len > 0 && out[len - 1] == '\r')
        --len;
    out[len] = '\0';
    return len;
}

int32_t fstream_rewind(fstream *fs)
{
    if (fs == nullptr)
        return -1;
    // Dropping the block matters as much as moving the descriptor, or old bytes would be served
    // first.
    fs->pos = -1;
    fs->filled = 0;
    return fd_rewind(fs->fd, 0);
}

int32_t fstream_close(fstream *fs)
{
    if (fs == nullptr)
        return 0;
    int rc = fd_close(fs->fd, 0);
    vlmOS_free(nullptr, fs->buffer);
    vlmOS_free(nullptr, fs);
    return rc;
}

int32_t text_next_token(const char **cursor, char *out, int32_t size)
{
    if (cursor == nullptr || *cursor == nullptr || out == nullptr || size <= 0)
        return 0;
    const char *p = *cursor;
    while (is_blank(*p) || *p == '\n' || *p == '\r')
        ++p;
    int32_t len = 0;
    while (*p != '\0' && !is_blank(*p) && *p != '\n' && *p != '\r') {
        // The cursor passes the whole token even when its copy is cut, so the tail never shows up
        // as a token of its own.
        if (len < size - 1)
            out[len++] = *p;
        ++p;
    }
    out[len] = '\0';
    *cursor = p;
    return len;
}
