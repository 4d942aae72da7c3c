// Conversion entry points for other libraries: each loads the conversion between two
// locale specifications for the one call, uses it and unloads it again.
#include "core/lvx_convert.h"

#include "core/lvx_env.h"
#include "oslib/crt_vector.h"
#include "zq_api.h"
#include "zq_context.h"

#include <cstring>

namespace {

// The error word of the calling thread's current locale (the runtime's per-thread word once
// the hooks are in), or null.
int32_t *current_word()
{
    lvx_init();
    return _zq_ext_errno(static_cast<zq_locale *>(get_lvx_locale()));
}

void set_word(int32_t err)
{
    if (int32_t *w = current_word(); w != nullptr)
        *w = err;
}

// Loads the conversion source to target; 0 with *cv (null for equal code sets), or -1 with
// the current locale's error 8.
int32_t load(zq_cv_handle **cv, const char *target, const char *source)
{
    *cv = nullptr;
    if (target == nullptr || source == nullptr) {
        set_word(ZQ_ENOFILE);
        return -1;
    }
    zq_cv_handle *h = nullptr;
    set_word(0);
    const int32_t rc = zq_cv_load(&h, target, source, nullptr, nullptr);
    if (rc < 0) {
        zq_cv_unload(h);
        set_word(ZQ_ENOFILE);
        return -1;
    }
    *cv = rc == 1 ? h : nullptr;
    return 0;
}

// Hands the handle's error word to the current locale and releases the handle with its
// single-byte table, which nobody else holds.
void release(zq_cv_handle *cv)
{
    set_word(lvx_cv_error(cv));
    zq_destroystring(cv->sb_table);
    cv->sb_table = nullptr;
    zq_cv_unload(cv);
}

// Equal code sets: the bytes are copied as they stand.  0, or 14 when the output is full
// (what fits is copied).
int32_t plain_copy(unsigned char **out, int32_t *out_room, const unsigned char **in,
                   int32_t *in_room)
{
    if (out_room == nullptr || in == nullptr || *in == nullptr || *out_room < 0 ||
        (in_room != nullptr && *in_room < 0))
        return ZQ_ENULL;
    const size_t n = in_room != nullptr ? static_cast<size_t>(*in_room)
                                        : std::strlen(reinterpret_cast<const char *>(*in)) + 1;
    const size_t take = n < static_cast<size_t>(*out_room) ? n : static_cast<size_t>(*out_room);
    if (out != nullptr && *out != nullptr) {
        std::memcpy(*out, *in, take);
        *out += take;
    }
    *in += take;
    if (in_room != nullptr)
        *in_room -= static_cast<int32_t>(take);
    *out_room -= static_cast<int32_t>(take);
    return take < n ? ZQ_E2BIG : 0;
}

} // namespace

extern "C" int32_t vlm_zq_cv_mconv(conv_state *state, unsigned char **out, int32_t *out_room,
                                   const char *target, const unsigned char **in,
                                   int32_t *in_room, const char *source)
{
    zq_cv_handle *cv = nullptr;
    if (load(&cv, target, source) != 0)
        return -1;
    int32_t result;
    if (cv == nullptr) {
        result = plain_copy(out, out_room, in, in_room);
        set_word(result);
    } else {
        lvx_cv_clear_error(cv);
        const int32_t rc = zq_cv_mconv(cv, state, in, in_room, out, out_room, nullptr);
        const int32_t err = lvx_cv_error(cv);
        release(cv);
        result = rc >= 0 ? rc : err;
    }
    if (out != nullptr && *out != nullptr)
        **out = '\0';
    return result;
}

extern "C" int32_t vlm_zq_cv_outbuflen(const char *target, const char *source, int32_t n)
{
    zq_cv_handle *cv = nullptr;
    if (load(&cv, target, source) != 0)
        return -1;
    if (cv == nullptr) {
        if (n >= 0)
            return n;
        set_word(ZQ_EBADARG);
        return -1;
    }
    lvx_cv_clear_error(cv);
    const int32_t size = zq_cv_outbuflen(cv, n);
    release(cv);
    return size;
}

extern "C" int32_t vlm_zq_conv_needed(const char *spec1, const char *spec2)
{
    if (spec1 == nullptr || spec2 == nullptr)
        return -1;
    const uint16_t a = zq_lc_spec2cs_num(nullptr, spec1, nullptr);
    const uint16_t b = zq_lc_spec2cs_num(nullptr, spec2, nullptr);
    if (a == ZQ_CS_NONE || b == ZQ_CS_NONE)
        return -1;
    return a != b ? 1 : 0;
}

extern "C" int32_t vlm_zq_cv_sb2sb_table(const char *target, const char *source,
                                         unsigned char **table)
{
    if (table == nullptr) {
        set_word(ZQ_ENULL);
        return -1;
    }
    *table = nullptr;
    zq_cv_handle *cv = nullptr;
    if (load(&cv, target, source) != 0)
        return -1;
    if (cv != nullptr) {
        *table = cv->sb_table;
        cv->sb_table = nullptr;
        release(cv);
    }
    return 0;
}
