// The text header that begins every object file: FILE_TYPE, COMPILER_VERSION and
// HEADER_LENGTH lines, then further KEY=value lines, checked per kind of file.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "lc_files.h"
#include "lc_readers.h"
#include "lc_support.h"

namespace {

constexpr int line_size = 128;

// A stream read through the hooks, and the bytes of a whole file: the line reads of the
// header in both.
struct stream_lines {
    FILE *stream;
    char *gets(char *buf, int size) { return _zq_ext_fgets(buf, size, stream); }
    void rest_of_line()
    {
        int c;
        while ((c = _zq_ext_getc(stream)) != EOF && c != '\n') {
        }
    }
    bool eof() { return _zq_ext_feof(stream) != 0; }
    void skip_space() { zq_skip_space(stream); }
    bool valid() const { return stream != nullptr; }
};

struct memory_lines {
    zq_in &in;
    char *gets(char *buf, int size) { return in.gets(buf, size); }
    void rest_of_line() { in.skip_line(); }
    bool eof() { return in.eof(); }
    void skip_space() { zq_skip_space(in); }
    bool valid() const { return true; }
};

// Reads one header line (at most 127 characters kept; the rest of a longer line is read
// and dropped, so a long line still counts as one) without its line end.  False at the end
// of the file.
template <typename Src>
bool read_header_line(Src &src, char (&buf)[line_size])
{
    if (src.gets(buf, line_size) == nullptr)
        return false;
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else {
        src.rest_of_line();
    }
    if (n > 0 && buf[n - 1] == '\r')
        buf[--n] = '\0';
    return true;
}

// The number of header lines from a HEADER_LENGTH line: the decimal number after its first
// '='; -1 when there is none or it is below 3.
int32_t header_length(const char *line)
{
    const char *eq = strchr(line, '=');
    if (eq == nullptr || eq[1] < '0' || eq[1] > '9')
        return -1;
    int64_t n = 0;
    for (const char *p = eq + 1; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > INT32_MAX)
            return -1;
    }
    return n < 3 ? -1 : static_cast<int32_t>(n);
}

void set(int32_t *err, int32_t value)
{
    if (err != nullptr)
        *err = value;
}

// The first two lines of a locale or character-map object: its type and its compiler
// version.  False with 3 (not such an object) or the version error set.
template <typename Src>
bool type_and_version(Src &src, char (&line)[line_size], const char *type_line,
                      const char *version_line, int32_t *err)
{
    if (!src.valid() || !read_header_line(src, line) || strcmp(line, type_line) != 0 ||
        !read_header_line(src, line)) {
        set(err, ZQ_EBADOBJ);
        return false;
    }
    if (strcmp(line, version_line) != 0) {
        set(err, ZQ_EVERSION);
        return false;
    }
    return true;
}

// The header-length line and the header lines after it, up to the first of the body.
// False with `code` set when the length is unusable or the file ends inside the header.
template <typename Src>
bool skip_header(Src &src, char (&line)[line_size], int32_t code, int32_t *err)
{
    int32_t n = read_header_line(src, line) ? header_length(line) : -1;
    for (int32_t i = 3; n >= 0 && i < n; ++i)
        if (!read_header_line(src, line))
            n = -1;
    if (n < 0)
        set(err, code);
    return n >= 0;
}

template <typename Src>
int32_t lc_read_header(Src &stream, char *csname, int32_t *err)
{
    char line[line_size];
    if (csname == nullptr) {
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    if (!type_and_version(stream, line, "FILE_TYPE=locale_object", "COMPILER_VERSION=11", err))
        return 0;
    if (!skip_header(stream, line, ZQ_EBADOBJ, err))
        return 0;
    stream.skip_space();
    // One byte more than the name field: a line of 20 characters and its line end fits, and a
    // longer line shows as one without its end.
    char name[ZQ_CS_NAME_SIZE + 1];
    if (stream.gets(name, sizeof name) == nullptr) {
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    size_t len = strlen(name);
    if (len > 0 && name[len - 1] == '\n') {
        name[--len] = '\0';
    } else if (!stream.eof()) {
        // A name longer than 20 characters: cutting it would name another code set.
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    if (len > 0 && name[len - 1] == '\r')
        name[--len] = '\0';
    if (len >= ZQ_CS_NAME_SIZE) {
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    memcpy(csname, name, len + 1);
    return 1;
}

int32_t source_version(const char *text)
{
    // strtol's reading: blanks, a sign, digits; clamped to 32 bits.
    const char *p = text;
    while (zq_is_space(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= INT32_MAX)
            v = v * 10 + (*p - '0');
    if (negative)
        return v > int64_t{INT32_MAX} + 1 ? INT32_MIN : static_cast<int32_t>(-v);
    return v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v);
}

template <typename Src>
int32_t cm_read_header(Src &stream, zq_cm_header *out, int32_t *err)
{
    char line[line_size];
    if (out == nullptr) {
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    *out = zq_cm_header{};
    if (!type_and_version(stream, line, "FILE_TYPE=charmap_object", "COMPILER_VERSION=3", err))
        return 0;
    out->compiler_version = 3;
    int32_t n = -1;
    if (read_header_line(stream, line) && strncmp(line, "HEADER_LENGTH=", 14) == 0)
        n = header_length(line);
    if (n < 0) {
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    for (int32_t i = 3; i < n; ++i) {
        if (!read_header_line(stream, line)) {
            set(err, ZQ_EBADOBJ);
            return 0;
        }
        if (strncmp(line, "CODESET=", 8) == 0) {
            size_t n = strnlen(line + 8, sizeof out->codeset - 1);
            memcpy(out->codeset, line + 8, n);
            out->codeset[n] = '\0';
        } else if (strncmp(line, "SOURCE_VERSION=", 15) == 0) {
            out->source_version = source_version(line + 15);
        }
    }
    return 1;
}

template <typename Src>
int32_t cv_read_header(Src &stream, int32_t *err)
{
    char line[line_size];
    if (!stream.valid() || !read_header_line(stream, line) ||
        strcmp(line, "FILE_TYPE=codeset_conversion_object") != 0) {
        zq_diag_log("Invalid CVO file. Wrong FILE_TYPE.");
        set(err, ZQ_ENOFILE);
        return 0;
    }
    if (!read_header_line(stream, line) || strcmp(line, "COMPILER_VERSION=9") != 0) {
        zq_diag_log("Invalid CVO file. Wrong Version.");
        set(err, ZQ_ENOFILE);
        return 0;
    }
    if (!skip_header(stream, line, ZQ_ENOFILE, err))
        return 0;
    return 1;
}

} // namespace

int32_t zq_lc_read_header(FILE *stream, char *csname, int32_t *err)
{
    stream_lines src{stream};
    return lc_read_header(src, csname, err);
}

int32_t zq_lc_read_header(zq_in &in, char *csname, int32_t *err)
{
    memory_lines src{in};
    return lc_read_header(src, csname, err);
}

int32_t zq_cm_read_header(FILE *stream, zq_cm_header *out, int32_t *err)
{
    stream_lines src{stream};
    return cm_read_header(src, out, err);
}

int32_t zq_cm_read_header(zq_in &in, zq_cm_header *out, int32_t *err)
{
    memory_lines src{in};
    return cm_read_header(src, out, err);
}

int32_t zq_cv_read_header(FILE *stream, int32_t *err)
{
    stream_lines src{stream};
    return cv_read_header(src, err);
}

int32_t zq_cv_read_header(zq_in &in, int32_t *err)
{
    memory_lines src{in};
    return cv_read_header(src, err);
}
