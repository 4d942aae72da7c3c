// The passes the driver runs.  Until the statement parser and the code generator take its
// place, pass two writes the text of the intermediate file's records (as -P does), and the
// final copy carries it on to the output file unchanged.
#include "tarnc.h"

#include <cerrno>
#include <cstring>

namespace {

// Opens a file as the passes do; -33083 or the given error with the path when it fails.
FILE *open_file(const char *path, const char *mode, int32_t error)
{
    FILE *f = std::fopen(path, mode);
    if (f == nullptr)
        p_error_noloc(errno == EMFILE || errno == ENFILE ? -33083 : error, path);
    return f;
}

// Copies from to to; -33042, -33041 or -33056 reported on failure.  0 or 1.
int copy_file(const char *from, const char *to)
{
    p_in_stream = open_file(from, "rb", -33042);
    if (p_in_stream == nullptr)
        return 1;
    p_out_stream = open_file(to, "wb", -33041);
    int rc = p_out_stream == nullptr ? 1 : 0;
    char buf[8192];
    while (rc == 0) {
        const size_t n = std::fread(buf, 1, sizeof buf, p_in_stream);
        if (n > 0 && std::fwrite(buf, 1, n, p_out_stream) != n) {
            p_error_noloc(-33056, errno);
            rc = 1;
        }
        if (n < sizeof buf) {
            if (std::ferror(p_in_stream)) {
                p_error_noloc(-33042, from);
                rc = 1;
            }
            break;
        }
    }
    if (p_out_stream != nullptr && std::fclose(p_out_stream) != 0 && rc == 0) {
        p_error_noloc(-33056, errno);
        rc = 1;
    }
    p_out_stream = nullptr;
    std::fclose(p_in_stream);
    p_in_stream = nullptr;
    return rc;
}

int pass2(const char *path)
{
    std::snprintf(p_curfile, sizeof p_curfile, "%s", p_outname);
    return p_records_to_text(p_tmpname1, path);
}

int final_copy(const char *from, const char *to) { return copy_file(from, to); }

} // namespace

p_pass_table p_passes = {&p_pass1, &p_write_ic, &pass2, &final_copy, &p_words_init};
