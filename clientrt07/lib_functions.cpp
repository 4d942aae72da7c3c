// The library functions whose older form differs from the runtime's: the message functions
// take 16-bit numbers and sizes, and byfill and stlong are done here.
#include "c07_internal.h"

#include "include/clientrt07.h"

extern "C" {

VLM_API int32_t rgetmsg(int32_t number, char *buf, int32_t size)
{
    if (c07_rt.rgetmsg == nullptr)
        return 0;
    return c07_rt.rgetmsg(static_cast<int16_t>(number), buf, static_cast<int16_t>(size));
}

VLM_API int32_t rgetlmsg(int32_t number, char *buf, int32_t size, int32_t *len)
{
    if (c07_rt.rgetlmsg == nullptr)
        return 0;
    return c07_rt.rgetlmsg(number, buf, static_cast<int16_t>(size), len);
}

VLM_API int32_t rget_lmsg(int32_t number, char *buf, int32_t size, int32_t *len)
{
    return rgetlmsg(number, buf, size, len);
}

// Fills `count` bytes at `target` with `c` (taken as a signed byte).
VLM_API void byfill(char *target, int32_t count, int32_t c)
{
    if (target != nullptr && count > 0)
        crtv_memset(target, static_cast<signed char>(c), static_cast<size_t>(count));
}

// Stores `value` at `target` as 4 bytes, most significant first (nothing for no target).
VLM_API void stlong(int32_t value, char *target)
{
    if (target == nullptr)
        return;
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        target[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

} // extern "C"
