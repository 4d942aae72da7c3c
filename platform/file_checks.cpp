// The canonical form of a path and the ownership test of files read as trusted input.
#include "platform/file_checks.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {

uint32_t plat_full_path(const char *path, char *out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return 0;
    out[0] = '\0';
    if (path == nullptr || *path == '\0')
        return 0;
    char *full = ::realpath(path, nullptr);
    if (full == nullptr)
        return 0;
    size_t n = std::strlen(full);
    if (n >= size) {
        std::free(full);
        return 0;
    }
    std::memcpy(out, full, n + 1);
    std::free(full);
    return static_cast<uint32_t>(n);
}

int plat_file_owner_writes_only(const char *path)
{
    if (path == nullptr || *path == '\0')
        return 0;
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return 0;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 ? 1 : 0;
}

}
