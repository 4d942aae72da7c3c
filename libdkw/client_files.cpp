// Client files: the platform's low-level file calls under the interface's names.
#include "dkw_internal.h"

#include "platform/crt.h"

extern "C" {

VLM_API long tq_file_allocate(long count) { return count; }

VLM_API int32_t tq_file_open(const char *name, long flags, long mode)
{
    int f = static_cast<int>(flags);
    // A file opens in binary unless the caller passes PLAT_O_TEXT, so the runtime does not
    // translate line ends and byte counts and offsets match the file.
    if ((f & PLAT_O_TEXT) == 0)
        f |= PLAT_O_BINARY;
    return plat_crt_open(name, f, static_cast<int>(mode));
}

VLM_API void tq_file_close(int32_t fd) { plat_crt_close(fd); }

VLM_API int32_t tq_file_read(int32_t fd, void *buf, int32_t amount)
{
    // Cast to unsigned, a negative amount would ask for a huge transfer: -1 would become
    // 4294967295.
    if (amount < 0)
        return -1;
    return plat_crt_read(fd, buf, static_cast<unsigned int>(amount));
}

VLM_API int32_t tq_file_write(int32_t fd, const void *buf, int32_t amount)
{
    if (amount < 0)
        return -1;
    return plat_crt_write(fd, buf, static_cast<unsigned int>(amount));
}

VLM_API long tq_file_seek(int32_t fd, long offset, long whence)
{
    return plat_crt_lseek(fd, static_cast<int32_t>(offset), static_cast<int>(whence));
}

// Whence 1 is the current position, so a seek of 0 bytes returns the offset and moves nothing.
VLM_API long tq_file_tell(int32_t fd) { return plat_crt_lseek(fd, 0, 1); }

VLM_API int32_t tq_file_sync(int32_t) { return 0; }

VLM_API int32_t tq_file_errno(void) { return *plat_crt_errno(); }

// Ignores its argument and removes nothing: each call raises -7401 without a connection and
// returns -1.
VLM_API int32_t tq_file_unlink(int32_t)
{
    vlm_client_error(nullptr, TQ_LIB_NOIMP, -7401);
    return -1;
}

} // extern "C"
