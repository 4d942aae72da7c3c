// DECIMAL comparison and copying.
#include "genlib/decimal_internal.h"

#include <algorithm>
#include <cstring>

// Orders two values by their numbers, whatever trailing zero digits a record keeps.
extern "C" VLM_API int32_t deccmp(const dec_t *a, const dec_t *b)
{
    const dec_view va = dec_read(a);
    const dec_view vb = dec_read(b);
    if (va.sign == DEC_POS_NULL || vb.sign == DEC_POS_NULL)
        return -2;
    if (va.sign != vb.sign)
        return va.sign == DEC_POS_POS ? 1 : -1;
    const int32_t m = dec_magcmp(va, vb);
    return va.sign == DEC_POS_POS ? m : -m;
}

// Copies the header fields and the digits in use (a count outside 0..16 copies what fits).
extern "C" VLM_API void deccopy(const dec_t *src, dec_t *dst)
{
    const int32_t n = std::clamp<int32_t>(src->dec_ndgts, 0, DECSIZE);
    dst->dec_exp = src->dec_exp;
    dst->dec_pos = src->dec_pos;
    dst->dec_ndgts = src->dec_ndgts;
    if (src != dst)
        std::memcpy(dst->dec_dgts, src->dec_dgts, static_cast<size_t>(n));
}
