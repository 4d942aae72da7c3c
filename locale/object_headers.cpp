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

// Reads one header line (at most 127 characters kept; the rest of a longer line is read
// and dropped, so a long line still counts as one) without its line end.  False at the end
// of the file.
bool read_header_line(FILE *stream, char (&buf)[line_size])
{
    if (_zq_ext_fgets(buf, line_size, stream) == nullptr)
        return false;
    size_t n = strlen(buf);
    if (n > 0 && buf[n - 1] == '\n') {
        buf[--n] = '\0';
    } else {
        int c;
        while ((c = _zq_ext_getc(stream)) != EOF && c != '\n') {
        }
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
    errno = 0;
    char *end = nullptr;
    long n = strtol(eq + 1, &end, 10);
    if (errno != 0 || n < 3 || n > INT32_MAX)
        return -1;
    return static_cast<int32_t>(n);
}

void set(int32_t *err, int32_t value)
{
    if (err != nullptr)
        *err = value;
}

// The first two lines of a locale or character-map object: its type and its compiler
// version.  False with 3 (not such an object) or the version error set.
bool type_and_version(FILE *stream, char (&line)[line_size], const char *type_line,
                      const char *version_line, int32_t *err)
{
    if (stream == nullptr || !read_header_line(stream, line) || strcmp(line, type_line) != 0 ||
        !read_header_line(stream, line)) {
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
bool skip_header(FILE *stream, char (&line)[line_size], int32_t code, int32_t *err)
{
    int32_t n = read_header_line(stream, line) ? header_length(line) : -1;
    for (int32_t i = 3; n >= 0 && i < n; ++i)
        if (!read_header_line(stream, line))
            n = -1;
    if (n < 0)
        set(err, code);
    return n >= 0;
}

} // namespace

int32_t zq_lc_read_header(FILE *stream, char *csname, int32_t *err)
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
    zq_skip_space(stream);
    // One byte more than the name field: a line of 20 characters and its line end fits, and a
    // longer line shows as one without its end.
    char name[ZQ_CS_NAME_SIZE + 1];
    if (_zq_ext_fgets(name, sizeof name, stream) == nullptr) {
        set(err, ZQ_EBADOBJ);
        return 0;
    }
    size_t len = strlen(name);
    if (len > 0 && name[len - 1] == '\n') {
        name[--len] = '\0';
    } else if (!_zq_ext_feof(stream)) {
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

int32_t zq_cm_read_header(FILE *stream, zq_cm_header *out, int32_t *err)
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
            long v = strtol(line + 15, nullptr, 10);
            out->source_version = v > INT32_MAX   ? INT32_MAX
                                  : v < INT32_MIN ? INT32_MIN
                                                  : static_cast<int32_t>(v);
        }
    }
    return 1;
}

int32_t zq_cv_read_header(FILE *stream, int32_t *err)
{
    char line[line_size];
    if (stream == nullptr || !read_header_line(stream, line) ||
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
