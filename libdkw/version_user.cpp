// The library's version text and the current user's name.
#include "dkw_internal.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/process_info.h"

namespace {

// Supplies the library version text, built once and shared by later calls, and the current user's
// name, each copied into a buffer of the caller's.
char version_text[64];
std::once_flag version_once;

} // namespace

extern "C" {

VLM_API long tq_library_version(char *buf, long len)
{
    std::call_once(version_once, [] {
        std::snprintf(version_text, sizeof version_text, "%s %s %s", "2.30.TC1  ", __DATE__, __TIME__);
    });
    // The count includes the terminator; a buffer too small for it is left unwritten.
    const size_t need = std::strlen(version_text) + 1;
    if (buf == nullptr || len < 0 || static_cast<size_t>(len) < need)
        return -1;
    std::memcpy(buf, version_text, need);
    return 0;
}

char *vlm_windows_get_username(char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0)
        return buf;
    if (plat_user_name(buf, static_cast<uint32_t>(size)) == 0) {
        std::strncpy(buf, "(unknown)", static_cast<size_t>(size));
        // strncpy adds no terminator when the text fills the buffer: a size of 5 gives "(unk".
        buf[size - 1] = '\0';
        vlm_client_error(nullptr, TQ_LIB_INTERR, -7560);
    }
    return buf;
}

char *vlm_get_username(char *buf, int32_t size) { return vlm_windows_get_username(buf, size); }

} // extern "C"
