// File-name wrappers over the C-runtime table.
#include "oslib/cv_files.h"

#include "oslib/crt_vector.h"
#include "platform/crt.h"

#include <cerrno>

namespace {

bool refuse(const char *path)
{
    if (path != nullptr)
        return false;
    *crtv_errno() = EINVAL;
    return true;
}

} // namespace

FILE *cv_fopen(const char *path, const char *mode)
{
    return refuse(path) ? nullptr : crtv_fopen(path, mode);
}

int cv_creat(const char *path, int pmode) { return refuse(path) ? -1 : crtv_creat(path, pmode); }

int cv_open(const char *path, int flags, int pmode)
{
    return refuse(path) ? -1 : crtv_open(path, flags, pmode);
}

int cv_access(const char *path, int mode) { return refuse(path) ? -1 : crtv_access(path, mode); }

// The C-runtime table's stat slot is not called by the runtime; stat is reached directly.
int cv_stat(const char *path, void *st) { return refuse(path) ? -1 : plat_crt_stat(path, st); }

int cv_chdir(const char *path) { return refuse(path) ? -1 : crtv_chdir(path); }
