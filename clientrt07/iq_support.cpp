// The shared steps of the older-record functions that not every call takes: item arrays and
// value records.
#include "iq_support.h"

bool c07_items_take(c07_items &it, sqlvar7_struct *older, int32_t count, int32_t input,
                    alltcb *t)
{
    it = c07_items{};
    it.input = input;
    if (older == nullptr || count <= 0)
        return true;
    it.current = c07_rt.service24(older, count, input, t);
    if (it.current == nullptr)
        return false;
    it.older = older;
    it.count = count;
    return true;
}

void c07_items_copy_back(const c07_items &it)
{
    for (int32_t i = 0; it.current != nullptr && i < it.count; ++i)
        c07_rt.service25(&it.current[i], &it.older[i]);
}

void c07_items_end(c07_items &it, alltcb *t)
{
    if (it.current != nullptr && (it.current[0].sqlflags & C07_ITEMS_KEPT) == 0)
        crtv_free(it.current);
    // The runtime's end of a descriptor's use without one clears the thread's slot.
    c07_rt.service19(nullptr, nullptr, it.input, 0, t);
    it = c07_items{};
}

bool c07_values_take(c07_values &v, const value7 *older, int32_t count, alltcb *t)
{
    v = c07_values{};
    if (older == nullptr || count < 1)
        return true;
    v.current = c07_rt.service21(older, count, t);
    return v.current != nullptr;
}

bool c07_values_wanted(const value7 *values, const sqlda7 *desc, const char *desc_name,
                       const vlm_cursor_t *cursor)
{
    return values != nullptr && desc == nullptr && desc_name == nullptr && cursor != nullptr &&
           cursor->_SQCibind == nullptr && cursor->_SQCnibind > 0;
}
