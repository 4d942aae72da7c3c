// Error reporting and memory of the language library, and the digit count of the date
// formatting.
#include "lc_support.h"

// Sends error numbers and memory requests through the library's hooks and counts digits by
// repeated division.
void zq_set_error(zq_locale *ctx, int32_t err)
{
    if (ctx == nullptr)
        return;
    if (int32_t *word = _zq_ext_errno(ctx); word != nullptr)
        *word = err;
}

int32_t zq_fail(zq_locale *ctx, int32_t err)
{
    zq_set_error(ctx, err);
    return -1;
}

void *zq_mem_alloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return _zq_ext_malloc(size);
}

void zq_mem_free(void *block)
{
    if (block != nullptr)
        _zq_ext_free(block);
}

extern "C" VLM_API void zq_destroystring(void *block) { zq_mem_free(block); }

int32_t zq_digit_count(int32_t value, int32_t base)
{
    if (base < 2)
        return 1;
    // Widened before the sign is changed, because the magnitude of the smallest 32-bit value does
    // not fit in 32 bits.
    int64_t v = value < 0 ? -static_cast<int64_t>(value) : value;
    int32_t digits = 1;
    // 255 in base 16 is divided once, to 15, and gives 2 digits.
    while (v >= base) {
        v /= base;
        ++digits;
    }
    return digits;
}
