// Varying-length values: a length and a data area that the value owns or that the caller
// lent it, their text forms and their passage to and from the runtime's variable objects.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

namespace {

// Keeps a counted byte buffer whose area is either owned, and freed here, or lent by the caller
// and left alone. The flags tell which it is and whether a zero byte is known to follow the data;
// size counts the data bytes, maxsize the bytes of an owned area. tq_set_vardata copies as many
// bytes as size says, so the length has to be set before the data. Asking for the text of a lent
// area moves the data into a new owned one, so the terminator is not written into the caller's
// memory.
bool bad_var(TQ_LVARCHAR *v) { return vlm_checkp(v, DKW_LVARCHAR) != 0; }

// A new value with no area; null without memory.
TQ_LVARCHAR *empty_value()
{
    auto *v = static_cast<TQ_LVARCHAR *>(vlm_clstalloc(sizeof(TQ_LVARCHAR), DKW_LVARCHAR));
    if (v == nullptr)
        return nullptr;
    v->magic = DKW_LVARCHAR | DKW_ALIVE;
    v->flags = 0;
    v->maxsize = 0;
    v->size = 0;
    v->ptr = nullptr;
    return v;
}

// After size bytes went into an owned area: terminated when the area has room for it.
void terminate_rule(TQ_LVARCHAR *v)
{
    // The terminator goes at index size, so it needs size below maxsize: 10 bytes fit with it in
    // an area of 11, but not in one of 10.
    if (v->size < v->maxsize) {
        v->ptr[v->size] = '\0';
        v->flags |= DKW_VAR_TERMINATED;
    } else {
        v->flags &= ~DKW_VAR_TERMINATED;
    }
}

// The size is left as it was; realloc_var_data and tq_set_varptr rely on that.
void drop_area(TQ_LVARCHAR *v)
{
    if ((v->flags & DKW_VAR_OWNED) != 0)
        std::free(v->ptr);
    v->ptr = nullptr;
    v->maxsize = 0;
    v->flags = 0;
}

// Moves the data into a new owned area of size + 1 bytes: false without memory.
bool realloc_var_data(TQ_LVARCHAR *v)
{
    auto *area = static_cast<char *>(std::calloc(static_cast<size_t>(v->size) + 1, 1));
    if (area == nullptr)
        return false;
    if (v->ptr != nullptr && v->size > 0)
        std::memcpy(area, v->ptr, static_cast<size_t>(v->size));
    // The old area is dropped only after the copy, since the data may still live in it.
    drop_area(v);
    v->ptr = area;
    v->maxsize = v->size + 1;
    v->flags = DKW_VAR_OWNED;
    return true;
}

} // namespace

extern "C" {

VLM_API TQ_LVARCHAR *tq_new_var(long size)
{
    // INT32_MAX itself is refused because the area takes one byte more, and that sum must fit
    // maxsize.
    if (size < 0 || size >= INT32_MAX) {
        vlm_client_error(nullptr, TQ_LIB_INTERR, -7400);
        return nullptr;
    }
    TQ_LVARCHAR *v = empty_value();
    if (v == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    if (size > 0) {
        v->ptr = static_cast<char *>(std::calloc(static_cast<size_t>(size) + 1, 1));
        if (v->ptr == nullptr) {
            vlm_clstfree(v, DKW_LVARCHAR);
            vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
            return nullptr;
        }
        v->maxsize = static_cast<int32_t>(size) + 1;
        v->flags = DKW_VAR_OWNED | DKW_VAR_TERMINATED;
    }
    v->size = static_cast<int32_t>(size);
    return v;
}

VLM_API int32_t tq_var_free(TQ_LVARCHAR *v)
{
    if (bad_var(v))
        return -1;
    drop_area(v);
    vlm_clstfree(v, DKW_LVARCHAR);
    return 0;
}

VLM_API long tq_get_varlen(TQ_LVARCHAR *v) { return bad_var(v) ? -1 : v->size; }

VLM_API char *tq_get_vardata(TQ_LVARCHAR *v) { return bad_var(v) ? nullptr : v->ptr; }

VLM_API char *tq_get_vardata_align(TQ_LVARCHAR *v, long) { return tq_get_vardata(v); }

// Only the length changes, not the area. The terminated mark goes because the zero byte, if there
// was one, belonged to the old length.
VLM_API void tq_set_varlen(TQ_LVARCHAR *v, long size)
{
    if (bad_var(v))
        return;
    if (size < 0 || size >= INT32_MAX) {
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, -7400, "size is negative");
        return;
    }
    v->size = static_cast<int32_t>(size);
    v->flags &= ~DKW_VAR_TERMINATED;
}

VLM_API void tq_set_vardata(TQ_LVARCHAR *v, const char *data)
{
    if (bad_var(v))
        return;
    if (data == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);
        return;
    }
    // With no length there is nothing to copy, and data that is already the value's own area must
    // not be freed or copied onto itself.
    if (v->size == 0 || data == v->ptr)
        return;
    // A lent area is forgotten, not freed; the zero maxsize then forces a new allocation below.
    if ((v->flags & DKW_VAR_OWNED) == 0) {
        v->ptr = nullptr;
        v->maxsize = 0;
    }
    v->flags = DKW_VAR_OWNED;
    if (v->size >= v->maxsize) {
        std::free(v->ptr);
        v->ptr = static_cast<char *>(std::calloc(static_cast<size_t>(v->size) + 1, 1));
        v->maxsize = v->ptr != nullptr ? v->size + 1 : 0;
        if (v->ptr == nullptr)
            return;
    }
    std::memcpy(v->ptr, data, static_cast<size_t>(v->size));
    terminate_rule(v);
}

VLM_API void tq_set_vardata_align(TQ_LVARCHAR *v, const char *data, long) { tq_set_vardata(v, data); }

// The value does not take ownership of ptr, so the caller must keep it alive while the value uses
// it. The length stays as set before.
VLM_API void tq_set_varptr(TQ_LVARCHAR *v, char *ptr)
{
    if (bad_var(v))
        return;
    drop_area(v);
    v->ptr = ptr;
}

VLM_API TQ_LVARCHAR *tq_var_copy(TQ_LVARCHAR *v)
{
    if (bad_var(v))
        return nullptr;
    TQ_LVARCHAR *copy = nullptr;
    if ((v->flags & DKW_VAR_OWNED) != 0) {
        // The copy gets one byte more than the source area, 12 for 11, so a terminator fits even
        // when the data fills the source.
        copy = tq_new_var(v->maxsize);
        if (copy != nullptr) {
            copy->size = v->size;
            if (v->ptr != nullptr && copy->ptr != nullptr) {
                std::memcpy(copy->ptr, v->ptr, static_cast<size_t>(v->size));
                terminate_rule(copy);
            }
        }
    } else {
        // A lent area is shared, never owned by the copy.
        copy = tq_new_var(0);
        if (copy != nullptr) {
            copy->size = v->size;
            copy->ptr = v->ptr;
            copy->flags = v->flags & DKW_VAR_TERMINATED;
        }
    }
    if (copy == nullptr)
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
    return copy;
}

// No terminator is written, and buf must have room for size bytes. A value without an area leaves
// it untouched.
VLM_API void tq_var_to_buffer(TQ_LVARCHAR *v, char *buf)
{
    if (bad_var(v))
        return;
    if (buf == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);
        return;
    }
    if (v->ptr != nullptr && v->size > 0)
        std::memcpy(buf, v->ptr, static_cast<size_t>(v->size));
}

// The result is separate from the value and stays valid when the value is changed or freed.
VLM_API char *tq_lvarchar_to_string(TQ_LVARCHAR *v)
{
    const char *text = vlm_lvarchar_to_string(v);
    if (text == nullptr)
        return nullptr;
    char *copy = vlm_strdup(text);
    if (copy == nullptr)
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
    return copy;
}

VLM_API TQ_LVARCHAR *tq_string_to_lvarchar(const char *text)
{
    if (text == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);
        return nullptr;
    }
    char *copy = vlm_strdup(text);
    if (copy == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    return vlm_string_to_lvarchar(copy);
}

char *vlm_lvarchar_to_string(TQ_LVARCHAR *v)
{
    if (bad_var(v))
        return nullptr;
    if ((v->flags & DKW_VAR_TERMINATED) != 0)
        return v->ptr;
    // An owned area with room is terminated in place. Otherwise the data moves first: a new value
    // of length 0 has no area and gets one byte, which becomes an empty text.
    if (v->size >= v->maxsize || (v->flags & DKW_VAR_OWNED) == 0) {
        if (!realloc_var_data(v)) {
            vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
            return nullptr;
        }
    }
    terminate_rule(v);
    return v->ptr;
}

// Takes over text, which must come from malloc, and frees it even when no value can be made. For
// "abc" the size is 3 and maxsize 4.
TQ_LVARCHAR *vlm_string_to_lvarchar(char *text)
{
    if (text == nullptr) {
        vlm_client_error(nullptr, TQ_LIB_USAGE, -7520);
        return nullptr;
    }
    TQ_LVARCHAR *v = empty_value();
    if (v == nullptr) {
        std::free(text);
        vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    v->size = static_cast<int32_t>(std::strlen(text));
    v->maxsize = v->size + 1;
    v->ptr = text;
    v->flags = DKW_VAR_OWNED | DKW_VAR_TERMINATED;
    return v;
}

vlm_Varlena *vlm_vardata_to_sqli(TQ_LVARCHAR *v, int32_t text)
{
    if (bad_var(v))
        return nullptr;
    vlm_Varlena *obj = nullptr;
    // The object is the caller's: its storage goes with vlm_var_dealloc, the object itself
    // with the heap's free.
    auto give_up = [&obj]() -> vlm_Varlena * {
        if (obj != nullptr) {
            dkw_rt.vlm_var_dealloc(&obj);
            std::free(obj);
        }
        return nullptr;
    };
    // A text gets one byte of storage beyond its data, while the data set below is still size
    // bytes long.
    if (dkw_rt.vlm_var_alloc(&obj, v->size + (text != 0 ? 1 : 0)) != 0 || obj == nullptr)
        return give_up();
    if (dkw_rt.vlm_var_setdata(&obj, v->ptr, v->size) != 0)
        return give_up();
    return obj;
}

TQ_LVARCHAR *vlm_vardata_from_sqli(vlm_Varlena *obj, int32_t text)
{
    int32_t len = dkw_rt.vlm_var_getlen(&obj);
    // A text object's length includes one trailing byte that is not part of the value: 6 becomes
    // 5.
    if (text != 0 && len > 0)
        --len;
    if (len < 0)
        len = 0;
    TQ_LVARCHAR *v = tq_new_var(0);
    if (v == nullptr)
        return nullptr;
    // The length comes first, because tq_set_vardata allocates and copies by it.
    tq_set_varlen(v, len);
    const void *data = dkw_rt.vlm_var_getdata(&obj);
    if (data != nullptr)
        tq_set_vardata(v, static_cast<const char *>(data));
    return v;
}

} // extern "C"
