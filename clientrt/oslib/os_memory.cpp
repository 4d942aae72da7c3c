// Memory, sleep and descriptor wrappers over the C-runtime table, and small path helpers.
#include "oslib/crt_vector.h"
#include "oslib/vlmos.h"

#include "platform/threads.h"

#include <cstring>

// Passes memory and descriptor calls on to the C-runtime table, sleeps through the platform, and
// adds two small path helpers. The unnamed first argument of the memory calls is ignored. New
// blocks come zeroed from calloc, but bytes gained by a realloc are not cleared.
void *vlmOS_alloc(void *, size_t n) { return crtv_calloc(n, 1); }

int32_t vlmOS_free(void *, void *p)
{
    if (p == nullptr)
        return -1;
    crtv_free(p);
    return 0;
}

void *vlmOS_realloc(void *, void *p, size_t n) { return crtv_realloc(p, n); }

void vlmOS_sleep(int32_t seconds)
{
    if (seconds > 0)
        plat_sleep_ms(static_cast<uint32_t>(seconds) * 1000u);
}

void vlmOS_msleep(int32_t ms)
{
    // Tested before the cast, which would turn -1 into a wait of about 49 days.
    if (ms > 0)
        plat_sleep_ms(static_cast<uint32_t>(ms));
}

int vlmOS_open(const char *path, int flags, int mode) { return crtv_open(path, flags, mode); }
int vlmOS_close(int fd) { return crtv_close(fd); }
int vlmOS_read(int fd, void *buf, unsigned int count) { return crtv_read(fd, buf, count); }
int32_t vlmOS_lseek(int fd, int32_t off, int origin) { return crtv_lseek(fd, off, origin); }
int vlmOS_write(int fd, const void *buf, unsigned int count) { return crtv_write(fd, buf, count); }

uint32_t vlmOS_getwindir(char *buf, uint32_t size)
{
    static const char dir[] = "/etc";
    constexpr uint32_t len = sizeof dir - 1;
    // Too small a buffer yields the size needed with the terminator, 5; success yields the length
    // without it, 4.
    if (buf == nullptr || size <= len)
        return len + 1;
    std::memcpy(buf, dir, len + 1);
    return len;
}

const char *path_basename(const char *const *record)
{
    if (record == nullptr || *record == nullptr)
        return nullptr;
    const char *p = *record;
    // Skips a drive prefix, so "C:name" gives "name". The result points into the record's own
    // text, and "dir/" gives an empty string.
    if (p[0] != '\0' && p[1] == ':')
        p += 2;
    const char *base = p;
    for (const char *q = p; *q != '\0'; ++q)
        if (*q == '/' || *q == '\\')
            base = q + 1;
    return base;
}
