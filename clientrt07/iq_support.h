// The steps every older-record function of the library shares: the thread's block, the
// current cursor of an older record and its give-back, and the conversions of descriptors,
// item arrays and value records with their release.  The steps every call takes are defined
// here, so that they are inlined into it.
#ifndef CLIENTRT07_IQ_SUPPORT_H
#define CLIENTRT07_IQ_SUPPORT_H

#include "c07_internal.h"
#include "rt_records.h"

constexpr int32_t C07_VERSION = 1;          // the interface version of every runtime call
constexpr int32_t C07_E_NOCURSOR = -404;
constexpr int32_t C07_E_NOMEM = -406;
constexpr int32_t C07_ITEMS_KEPT = 0x40;    // a DECLARE holds on to a converted item array

// The calling thread's control block once its SQL block is there; null without one (also
// while the runtime is not bound).  The root block points at the SQL block that service17
// gives, so one call of the runtime answers both.
inline alltcb *c07_thread()
{
    if (c07_rt.CheckAlltcbInit == nullptr)
        return nullptr;
    auto *t = static_cast<alltcb *>(c07_rt.CheckAlltcbInit());
    return t != nullptr && t->sqli != nullptr ? t : nullptr;
}

// The current cursor of an older record for one call.
struct c07_cursor {
    vlm_cursor7_t *older = nullptr;
    vlm_cursor_t *current = nullptr;
    int32_t made = 0;
};
// Takes the current cursor of `older` (none for a null record): true, or false when it could
// not be had (-406 recorded by the runtime).
inline bool c07_cursor_take(c07_cursor &c, vlm_cursor7_t *older, alltcb *t)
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
// The ordinary give-back: the cursor copied into its older record (unless the runtime says
// the record is gone), a cursor made for the call freed.
inline void c07_cursor_give_back(c07_cursor &c, alltcb *t)
{
    if (c.older != nullptr)
        c07_rt.service20(c.older, c.current, c.made, t);
    c = c07_cursor{};
}
// A failed conversion: a cursor made for the call freed, the older record left as it was.
inline void c07_cursor_drop(c07_cursor &c)
{
    if (c.made != 0)
        crtv_free_if(c.current);
    c = c07_cursor{};
}

// A descriptor converted for one call, in the direction given (1 input, 0 output).
struct c07_desc {
    sqlda7 *older = nullptr;
    sqlda *current = nullptr;
    int32_t input = 0;
};
// Converts `older` (none for a null one): true, or false with -406 recorded.
inline bool c07_desc_take(c07_desc &d, sqlda7 *older, int32_t input, alltcb *t)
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
// Ends the use of the converted descriptor, copying it back into the older one when asked.
inline void c07_desc_end(c07_desc &d, bool copy_back, alltcb *t)
{
    if (d.current != nullptr)
        c07_rt.service19(d.current, d.older, d.input, copy_back ? 1 : 0, t);
    d = c07_desc{};
}

// An item array converted for one call.
struct c07_items {
    sqlvar7_struct *older = nullptr;
    sqlvar_struct *current = nullptr;
    int32_t count = 0;
    int32_t input = 0;
};
// Converts `count` items of `older` (none for a null array or count 0): true, or false with
// -406 recorded.
bool c07_items_take(c07_items &it, sqlvar7_struct *older, int32_t count, int32_t input,
                    alltcb *t);
// Copies every converted item back into its older item.
void c07_items_copy_back(const c07_items &it);
// Frees the converted array unless a DECLARE keeps it, and clears the thread's slot.
void c07_items_end(c07_items &it, alltcb *t);

// Value records converted for one call.
struct c07_values {
    value *current = nullptr;
};
// Converts `count` records (none for a null array or count below 1): true, or false with
// -406 recorded.
bool c07_values_take(c07_values &v, const value7 *older, int32_t count, alltcb *t);
inline void c07_values_end(c07_values &v)
{
    crtv_free_if(v.current);
    v = c07_values{};
}

// The value records of an OPEN or EXECUTE are converted only when neither a descriptor nor
// a descriptor name is given and the cursor has inputs it has no bind list for.
bool c07_values_wanted(const value7 *values, const sqlda7 *desc, const char *desc_name,
                       const vlm_cursor_t *cursor);

#endif
