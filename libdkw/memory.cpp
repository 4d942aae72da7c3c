// The memory functions of the interface: blocks of the process heap, released with tq_free.
// The library has no memory durations and no named memory; those calls say so.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

extern "C" {

VLM_API void *tq_alloc(long len)
{
    if (len < 0)
        return nullptr;
    return std::malloc(len == 0 ? 1 : static_cast<size_t>(len));
}

VLM_API void *tq_zalloc(long len)
{
    if (len < 0)
        return nullptr;
    return std::calloc(1, len == 0 ? 1 : static_cast<size_t>(len));
}

VLM_API void *tq_calloc(long count, long len)
{
    // A product that does not fit a long is refused rather than wrapped to a small block.
    long total = 0;
    if (count < 0 || len < 0 || __builtin_mul_overflow(count, len, &total))
        return nullptr;
    return tq_zalloc(total);
}

VLM_API void *tq_dalloc(long len, int32_t) { return tq_alloc(len); }

VLM_API void tq_free(void *p) { std::free(p); }

VLM_API int32_t tq_switch_mem_duration(int32_t) { return -1; }

VLM_API int32_t tq_named_alloc(long, const char *, int32_t, void **) { return -1; }

VLM_API int32_t tq_named_zalloc(long, const char *, int32_t, void **) { return -1; }

VLM_API int32_t tq_named_get(const char *, int32_t, void **) { return -1; }

VLM_API void tq_named_free(const char *, int32_t) {}

VLM_API void tq_yield(void) {}

VLM_API int32_t tq_interrupt_check(void) { return 0; }

} // extern "C"
