// File-name wrappers over the C-runtime table.
#include "oslib/cv_files.h"

#include "oslib/crt_vector.h"
#include "platform/crt.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<cv_path_converter> converter{nullptr};

// The path the C runtime gets: the given one, or its conversion in buf; null when the call
// must fail (the error number is set).
template <size_t N> const char *path_for(const char *path, char (&buf)[N])
{
    if (path == nullptr) {
        *crtv_errno() = EINVAL;
        return nullptr;
    }
    cv_path_converter fn = converter.load(std::memory_order_acquire);
    if (fn == nullptr)
        return path;
    switch (fn(path, buf, static_cast<int32_t>(N))) {
    case 0: return path;
    case 1: return buf;
    default: return nullptr;
    }
}

} // namespace

void cv_files_set_converter(cv_path_converter fn) { converter.store(fn, std::memory_order_release); }

FILE *cv_fopen(const char *path, const char *mode)
{
    char buf[261];
    const char *p = path_for(path, buf);
    return p == nullptr ? nullptr : crtv_fopen(p, mode);
}

int cv_creat(const char *path, int pmode)
{
    char buf[260];
    const char *p = path_for(path, buf);
    return p == nullptr ? -1 : crtv_creat(p, pmode);
}

int cv_open(const char *path, int flags, int pmode)
{
    char buf[260];
    const char *p = path_for(path, buf);
    return p == nullptr ? -1 : crtv_open(p, flags, pmode);
}

int cv_access(const char *path, int mode)
{
    char buf[260];
    const char *p = path_for(path, buf);
    return p == nullptr ? -1 : crtv_access(p, mode);
}

// The C-runtime table's stat slot is not called by the runtime; stat is reached directly.
int cv_stat(const char *path, void *st)
{
    char buf[260];
    const char *p = path_for(path, buf);
    return p == nullptr ? -1 : plat_crt_stat(p, st);
}

int cv_chdir(const char *path)
{
    char buf[1025];
    const char *p = path_for(path, buf);
    return p == nullptr ? -1 : crtv_chdir(p);
}
