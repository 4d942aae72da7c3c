// The shared steps of the older-record functions.
#include "iq_support.h"

alltcb *c07_thread()
{
    if (c07_rt.service17 == nullptr || c07_rt.service17() == nullptr)
        return nullptr;
    return static_cast<alltcb *>(c07_rt.CheckAlltcbInit());
}

bool c07_cursor_take(c07_cursor &c, vlm_cursor7_t *older, alltcb *t)
{
    c = c07_cursor{};
    if (older == nullptr)
        return true;
    c.current = c07_rt.service23(older, &c.made, t);
    if (c.current == nullptr)
        return false;
    c.older = older;
    return true;
}

void c07_cursor_give_back(c07_cursor &c, alltcb *t)
{
    if (c.older != nullptr)
        c07_rt.service20(c.older, c.current, c.made, t);
    c = c07_cursor{};
}

void c07_cursor_drop(c07_cursor &c)
{
    if (c.made != 0)
        crtv_free_if(c.current);
    c = c07_cursor{};
}

bool c07_desc_take(c07_desc &d, sqlda7 *older, int32_t input, alltcb *t)
{
    d = c07_desc{};
    d.input = input;
    if (older == nullptr)
        return true;
    d.current = c07_rt.service22(older, input, t);
    if (d.current == nullptr)
        return false;
    d.older = older;
    return true;
}

void c07_desc_end(c07_desc &d, bool copy_back, alltcb *t)
{
    if (d.current != nullptr)
        c07_rt.service19(d.current, d.older, d.input, copy_back ? 1 : 0, t);
    d = c07_desc{};
}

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

void c07_values_end(c07_values &v)
{
    crtv_free_if(v.current);
    v = c07_values{};
}

bool c07_values_wanted(const value7 *values, const sqlda7 *desc, const char *desc_name,
                       const vlm_cursor_t *cursor)
{
    return values != nullptr && desc == nullptr && desc_name == nullptr && cursor != nullptr &&
           cursor->_SQCibind == nullptr && cursor->_SQCnibind > 0;
}
