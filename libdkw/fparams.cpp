// Function parameter descriptors: the argument and return types of a server routine and the
// state of an iterating call, made by the library for its routines or by the application.
#include "dkw_internal.h"

#include <cstdlib>
#include <cstring>

#include "vlmfparam.h"

namespace {

// Manages descriptors with two sides, arguments and returns, each a type array and a null-flag
// array of equal length, counted by nargs or nrets. Access by index goes through arg_at, ret_at,
// argnull_at or retnull_at, which test the descriptor and then the index; on failure getters
// return a neutral value and setters change nothing. A count must never exceed its arrays, so
// vlm_new_fparam and set_count store it only once the arrays exist. The flags decide whether
// tq_fparam_free accepts a descriptor.
bool bad_fparam(const tq_fparam *fp) { return vlm_checkp(fp, DKW_FPARAM) != 0; }

// The entry of index i among count entries, or null after -7400 "arg out of range".
template <typename T> T *entry_at(T *arr, int16_t count, int32_t i)
{
    // With a count of 2, indexes 0 and 1 pass. An empty side has a null array, so every index
    // fails there.
    if (i < 0 || i >= count || arr == nullptr) {
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, -7400, "arg out of range");
        return nullptr;
    }
    // This points into the descriptor's own array, so it dangles once set_count grows that side or
    // the descriptor is freed. tq_fp_argtype and tq_fp_rettype hand such pointers to the
    // application.
    return &arr[i];
}

// A descriptor that fails its check returns null before the index is looked at, so no -7400 is
// raised from here for it.
tq_fp_typeinfo *arg_at(tq_fparam *fp, int32_t i)
{
    return bad_fparam(fp) ? nullptr : entry_at(fp->argType, fp->nargs, i);
}
tq_fp_typeinfo *ret_at(tq_fparam *fp, int32_t i)
{
    return bad_fparam(fp) ? nullptr : entry_at(fp->retType, fp->nrets, i);
}
unsigned char *argnull_at(tq_fparam *fp, int32_t i)
{
    return bad_fparam(fp) ? nullptr : entry_at(fp->argNull, fp->nargs, i);
}
unsigned char *retnull_at(tq_fparam *fp, int32_t i)
{
    return bad_fparam(fp) ? nullptr : entry_at(fp->retNull, fp->nrets, i);
}

// Zeroed arrays of n entries (none for 0): false without memory (nothing kept).
bool new_arrays(int32_t n, tq_fp_typeinfo **types, unsigned char **nulls)
{
    *types = nullptr;
    *nulls = nullptr;
    // Zero entries count as success with both pointers null, which is how an empty side is stored.
    if (n <= 0)
        return true;
    *types = static_cast<tq_fp_typeinfo *>(std::calloc(static_cast<size_t>(n), sizeof(tq_fp_typeinfo)));
    *nulls = static_cast<unsigned char *>(std::calloc(static_cast<size_t>(n), 1));
    // Both arrays or neither: if one allocation fails, the other is released below.
    if (*types != nullptr && *nulls != nullptr)
        return true;
    std::free(*types);
    std::free(*nulls);
    *types = nullptr;
    *nulls = nullptr;
    return false;
}

// Grows one side to count entries, keeping what it holds (counts only shrink in the word).
void set_count(tq_fparam *fp, int32_t count, int16_t &n, tq_fp_typeinfo *&types, unsigned char *&nulls)
{
    if (bad_fparam(fp))
        return;
    if (count < 0) {
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, -7400, "arg too small");
        return;
    }
    // The count is stored in 16 bits, where 32768 would not fit.
    if (count > INT16_MAX) {
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, -7400, "arg out of range");
        return;
    }
    // The comparison is with the current count, not the allocated size. Shrinking from 5 to 2
    // keeps the arrays, but growing to 4 afterwards allocates anew and copies two entries, so
    // entries 2 and 3 come back zeroed.
    if (count > n) {
        tq_fp_typeinfo *t = nullptr;
        unsigned char *z = nullptr;
        // The new arrays are made before the old ones are touched, so a failure leaves the
        // descriptor as it was.
        if (!new_arrays(count, &t, &z)) {
            vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
            return;
        }
        // An empty side may have null arrays, which must not be passed to memcpy.
        if (n > 0) {
            std::memcpy(t, types, static_cast<size_t>(n) * sizeof *t);
            std::memcpy(z, nulls, static_cast<size_t>(n));
        }
        std::free(types);
        std::free(nulls);
        // These are references to the descriptor's fields, so the assignments replace its arrays
        // directly.
        types = t;
        nulls = z;
    }
    n = static_cast<int16_t>(count);
}

} // namespace

extern "C" {

tq_fparam *vlm_new_fparam(int32_t nargs, int32_t nrets)
{
    if (nargs < 0 || nrets < 0) {
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, -7400, "arg too small");
        return nullptr;
    }
    if (nargs > INT16_MAX || nrets > INT16_MAX) {
        vlm_client_error_param(nullptr, TQ_LIB_BADARG, -7400, "arg out of range");
        return nullptr;
    }
    auto *fp = static_cast<tq_fparam *>(vlm_clstalloc(sizeof(tq_fparam), DKW_FPARAM));
    if (fp != nullptr) {
        // The memset would wipe the tag that later checks look for, so it is carried across. The
        // zeroed pointers let vlm_free_fparam release a half-built descriptor.
        const uint32_t tag = fp->magic;
        std::memset(static_cast<void *>(fp), 0, sizeof *fp);
        fp->magic = tag;
        // The counts stay 0 until both sides have their arrays. If the argument side fails, the
        // return arrays are already in fp and go with it below.
        if (new_arrays(nrets, &fp->retType, &fp->retNull) && new_arrays(nargs, &fp->argType, &fp->argNull)) {
            fp->nrets = static_cast<int16_t>(nrets);
            fp->nargs = static_cast<int16_t>(nargs);
            return fp;
        }
        vlm_free_fparam(fp);
    }
    vlm_client_error(nullptr, TQ_LIB_INTERR, -208);
    return nullptr;
}

void vlm_free_fparam(tq_fparam *fp)
{
    // Null is accepted quietly and returns before vlm_checkp is called.
    if (fp == nullptr || bad_fparam(fp))
        return;
    // Only the four arrays belong to the descriptor; funcState and row are left to whoever set
    // them.
    std::free(fp->retType);
    std::free(fp->retNull);
    std::free(fp->argNull);
    std::free(fp->argType);
    vlm_clstfree(fp, DKW_FPARAM);
}

VLM_API tq_fparam *tq_fparam_allocate(int32_t nargs)
{
    // Application descriptors start with one return entry; tq_fp_setnrets can change that.
    tq_fparam *fp = vlm_new_fparam(nargs, 1);
    if (fp != nullptr)
        fp->flags |= TQ_FPARAM_USER;
    return fp;
}

VLM_API tq_fparam *tq_fparam_copy(tq_fparam *fp)
{
    if (bad_fparam(fp))
        return nullptr;
    tq_fparam *c = vlm_new_fparam(fp->nargs, fp->nrets);
    if (c == nullptr)
        return nullptr;
    c->flags = fp->flags;
    // funcState and row are copied as pointers, so both descriptors refer to the same state and
    // row.
    c->funcState = fp->funcState;
    c->request = fp->request;
    c->isDone = fp->isDone;
    c->id = fp->id;
    c->row = fp->row;
    c->colid = fp->colid;
    // The arrays are duplicated by value, so later type or null changes in one descriptor do not
    // show in the other.
    if (fp->nargs > 0) {
        std::memcpy(c->argType, fp->argType, static_cast<size_t>(fp->nargs) * sizeof(tq_fp_typeinfo));
        std::memcpy(c->argNull, fp->argNull, static_cast<size_t>(fp->nargs));
    }
    if (fp->nrets > 0) {
        std::memcpy(c->retType, fp->retType, static_cast<size_t>(fp->nrets) * sizeof(tq_fp_typeinfo));
        std::memcpy(c->retNull, fp->retNull, static_cast<size_t>(fp->nrets));
    }
    // This must follow the copying of flags, which would otherwise overwrite it. It lets the
    // application free a copy even when the source was made by the library.
    c->flags |= TQ_FPARAM_USER;
    return c;
}

VLM_API int32_t tq_fparam_free(tq_fparam *fp)
{
    if (bad_fparam(fp))
        return 1;
    // Without any flag the descriptor was not handed out for the application to free, so it is
    // refused with an error and stays valid.
    if (fp->flags == 0) {
        vlm_client_error(nullptr, TQ_LIB_BADARG, -7400);
        return 1;
    }
    vlm_free_fparam(fp);
    return 0;
}

// The result is the flag bit itself, so test it for nonzero rather than for 1.
VLM_API int32_t tq_fp_usr_fparam(tq_fparam *fp) { return bad_fparam(fp) ? 0 : fp->flags & TQ_FPARAM_USER; }
VLM_API int32_t tq_fp_nargs(tq_fparam *fp) { return bad_fparam(fp) ? -1 : fp->nargs; }
VLM_API int32_t tq_fp_nrets(tq_fparam *fp) { return bad_fparam(fp) ? -1 : fp->nrets; }

VLM_API void tq_fp_setnargs(tq_fparam *fp, int32_t count)
{
    // The check has to come before the call, because fp->nargs and the arrays are bound as
    // references there; the check inside set_count would be too late.
    if (!bad_fparam(fp))
        set_count(fp, count, fp->nargs, fp->argType, fp->argNull);
}

VLM_API void tq_fp_setnrets(tq_fparam *fp, int32_t count)
{
    if (!bad_fparam(fp))
        set_count(fp, count, fp->nrets, fp->retType, fp->retNull);
}

VLM_API tq_typeid *tq_fp_argtype(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = arg_at(fp, i);
    return e != nullptr ? &e->tyid : nullptr;
}
VLM_API tq_typeid *tq_fp_rettype(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = ret_at(fp, i);
    return e != nullptr ? &e->tyid : nullptr;
}
VLM_API int32_t tq_fp_arglen(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = arg_at(fp, i);
    // A stored length of 0 looks the same as a bad index; only the -7400 event tells them apart.
    return e != nullptr ? e->length : 0;
}
VLM_API int32_t tq_fp_retlen(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = ret_at(fp, i);
    return e != nullptr ? e->length : 0;
}
VLM_API int16_t tq_fp_argscale(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = arg_at(fp, i);
    return e != nullptr ? e->scale : 0;
}
VLM_API int16_t tq_fp_retscale(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = ret_at(fp, i);
    return e != nullptr ? e->scale : 0;
}
VLM_API int16_t tq_fp_argprec(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = arg_at(fp, i);
    return e != nullptr ? e->precision : 0;
}
VLM_API int16_t tq_fp_retprec(tq_fparam *fp, int32_t i)
{
    tq_fp_typeinfo *e = ret_at(fp, i);
    return e != nullptr ? e->precision : 0;
}

VLM_API void tq_fp_setargtype(tq_fparam *fp, int32_t i, tq_typeid *id)
{
    // The index is checked even when id is null, so a bad one still raises its error. The type is
    // copied, and the caller keeps id.
    if (tq_fp_typeinfo *e = arg_at(fp, i); e != nullptr && id != nullptr)
        e->tyid = *id;
}
VLM_API void tq_fp_setrettype(tq_fparam *fp, int32_t i, tq_typeid *id)
{
    if (tq_fp_typeinfo *e = ret_at(fp, i); e != nullptr && id != nullptr)
        e->tyid = *id;
}
VLM_API void tq_fp_setarglen(tq_fparam *fp, int32_t i, int32_t len)
{
    if (tq_fp_typeinfo *e = arg_at(fp, i); e != nullptr)
        e->length = len;
}
VLM_API void tq_fp_setretlen(tq_fparam *fp, int32_t i, int32_t len)
{
    if (tq_fp_typeinfo *e = ret_at(fp, i); e != nullptr)
        e->length = len;
}
VLM_API void tq_fp_setargscale(tq_fparam *fp, int32_t i, int32_t scale)
{
    // Only 16 bits are kept, so a scale of 65536 is stored as 0.
    if (tq_fp_typeinfo *e = arg_at(fp, i); e != nullptr)
        e->scale = static_cast<int16_t>(scale);
}
VLM_API void tq_fp_setretscale(tq_fparam *fp, int32_t i, int32_t scale)
{
    if (tq_fp_typeinfo *e = ret_at(fp, i); e != nullptr)
        e->scale = static_cast<int16_t>(scale);
}
VLM_API void tq_fp_setargprec(tq_fparam *fp, int32_t i, int32_t prec)
{
    if (tq_fp_typeinfo *e = arg_at(fp, i); e != nullptr)
        e->precision = static_cast<int16_t>(prec);
}
VLM_API void tq_fp_setretprec(tq_fparam *fp, int32_t i, int32_t prec)
{
    if (tq_fp_typeinfo *e = ret_at(fp, i); e != nullptr)
        e->precision = static_cast<int16_t>(prec);
}

VLM_API unsigned char tq_fp_argisnull(tq_fparam *fp, int32_t i)
{
    unsigned char *z = argnull_at(fp, i);
    // A failed lookup reads as not null.
    return z != nullptr ? *z : 0;
}
VLM_API unsigned char tq_fp_returnisnull(tq_fparam *fp, int32_t i)
{
    unsigned char *z = retnull_at(fp, i);
    return z != nullptr ? *z : 0;
}
VLM_API void tq_fp_setargisnull(tq_fparam *fp, int32_t i, int32_t v)
{
    // Only the low byte is stored: 1 marks null, but 256 becomes 0 and reads as not null.
    if (unsigned char *z = argnull_at(fp, i); z != nullptr)
        *z = static_cast<unsigned char>(v & 0xff);
}
VLM_API void tq_fp_setreturnisnull(tq_fparam *fp, int32_t i, int32_t v)
{
    if (unsigned char *z = retnull_at(fp, i); z != nullptr)
        *z = static_cast<unsigned char>(v & 0xff);
}

VLM_API void tq_fp_setisdone(tq_fparam *fp, int32_t v)
{
    if (!bad_fparam(fp))
        fp->isDone = static_cast<unsigned char>(v & 0xff);
}
VLM_API void *tq_fp_funcstate(tq_fparam *fp) { return bad_fparam(fp) ? nullptr : fp->funcState; }
VLM_API void tq_fp_setfuncstate(tq_fparam *fp, void *state)
{
    // The descriptor just holds this pointer and never frees it, so the state must outlive its
    // use.
    if (!bad_fparam(fp))
        fp->funcState = state;
}
VLM_API int32_t tq_fp_request(tq_fparam *fp) { return bad_fparam(fp) ? -1 : fp->request; }
VLM_API void tq_fp_setfuncid(tq_fparam *fp, int32_t id)
{
    if (!bad_fparam(fp))
        fp->id = id;
}
VLM_API tq_row *tq_fp_getrow(tq_fparam *fp) { return bad_fparam(fp) ? nullptr : static_cast<tq_row *>(fp->row); }
VLM_API void tq_fp_setrow(tq_fparam *fp, tq_row *row)
{
    // A row that fails its tag check leaves the former one in place. Only the pointer is kept, so
    // the row must stay alive while tq_fp_getrow can return it.
    if (!bad_fparam(fp) && vlm_checkp(row, DKW_ROW) == 0)
        fp->row = row;
}
// A stored -1 cannot be told from a descriptor that failed its check.
VLM_API int32_t tq_fp_getcolid(tq_fparam *fp) { return bad_fparam(fp) ? -1 : fp->colid; }
VLM_API void tq_fp_setcolid(tq_fparam *fp, int32_t colid)
{
    if (!bad_fparam(fp))
        fp->colid = colid;
}

} // extern "C"
