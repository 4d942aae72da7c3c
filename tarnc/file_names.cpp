// The names of a run's files, made from the source argument before pass one.
#include "tarnc.h"

#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"
#include "vlmtext.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <sys/stat.h>
#include <unistd.h>

char *p_srcpath = nullptr;
char *p_lowerpath = nullptr;
char *p_basename = nullptr;
char *p_outname = nullptr;
char *p_icname = nullptr;
char *p_localpfx = nullptr;
int p_localpfx_len = 0;

namespace {

// A new text of the parts joined; fatal when memory is exhausted (nothing is written yet).
char *join(std::initializer_list<const char *> parts)
{
    size_t n = 1;
    for (const char *p : parts)
        n += std::strlen(p);
    auto *out = static_cast<char *>(crtv_malloc(n));
    if (out == nullptr)
        p_fatal(1, -33043);
    out[0] = '\0';
    for (const char *p : parts)
        std::strcat(out, p);
    return out;
}

} // namespace

void p_make_names(const char *source, const char *outdir)
{
    p_srcpath = join({source});
    p_lowerpath = join({source});
    rdownshift(p_lowerpath);
    const char *base = p_lowerpath;
    base = path_basename(&base);
    const char *dot = std::strrchr(base, '.');
    const char *suffix = dot != nullptr ? dot : "";
    const bool cpp = std::strcmp(suffix, ".ecpp") == 0;
    if (!cpp && std::strcmp(suffix, ".ec") != 0 && std::strcmp(suffix, ".icp") != 0)
        p_fatal(5, -33015, suffix);
    p_basename = join({base});
    p_basename[dot - base] = '\0';
    if (p_ic_only)
        p_icname = join({p_basename, cpp ? ".iC" : ".ic"});
    if (p_local) {
        p_localpfx = join({p_basename, "_"});
        p_localpfx_len = static_cast<int>(std::strlen(p_localpfx));
    }
    if (outdir != nullptr && outdir[0] != '\0')
        p_outname = join({outdir, "/", p_basename, cpp ? ".C" : ".c"});
    else
        p_outname = join({p_basename, cpp ? ".C" : ".c"});
}

namespace {

// fopen's "w" and "wb": the file made or emptied for writing.  One that is empty already
// (a temporary file just made) is not truncated: truncating a file to nothing has some file
// systems (ext4) write out and then discard its blocks when it is closed and removed, which
// cost more than a short run's whole work.
FILE *open_for_writing(const char *path, const char *mode)
{
    const int fd = ::open(path, O_WRONLY | O_CREAT, 0666);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || (st.st_size != 0 && ::ftruncate(fd, 0) != 0)) {
        const int e = errno;
        ::close(fd);
        errno = e;
        return nullptr;
    }
    FILE *f = ::fdopen(fd, mode);
    if (f == nullptr) {
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return f;
}

} // namespace

FILE *p_open_reported(const char *path, const char *mode, int32_t error)
{
    const bool write = std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0;
    FILE *f = write ? open_for_writing(path, mode) : std::fopen(path, mode);
    if (f == nullptr)
        p_error_noloc(errno == EMFILE || errno == ENFILE ? -33083 : error, path);
    return f;
}
