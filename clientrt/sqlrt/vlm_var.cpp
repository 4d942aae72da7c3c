// Variable-length host variables: the vlm_Varlena object behind a program's pointer cell.
#include "vlmvar.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"

#include <cstring>

namespace {

enum : int32_t {
    VAR_E_NOOBJECT = -1820,   // no object where the call reads one
    VAR_E_BADARG = -1822,
    VAR_E_TOOSMALL = -1823,   // program storage smaller than the length
    VAR_E_NOMEM = -406
};

// The calling thread's SQL block with its status cleared for a new call; null when there is
// no block (*rc -1) or the clearing reports a request still in progress (*rc its sqlcode).
sqlitcb *begin_call(int32_t *rc)
{
    sqlitcb *s = rt_check_sqli();
    if (s == nullptr) {
        *rc = -1;
        return nullptr;
    }
    if (int32_t code = _sqclrca(s); code != 0) {
        *rc = code;
        return nullptr;
    }
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    *rc = 0;
    return s;
}

int32_t fail(sqlitcb *s, int32_t code)
{
    _iqseterr_tcb(code, s->back);
    return code;
}

// A change went through: its outcome goes to the diagnostics area.
int32_t changed(sqlitcb *s)
{
    sqli_diag_record(s);
    return 0;
}

bool runtime_owned(const vlm_Varlena *v) { return (v->vl_flags & VL_REALLOC) != 0; }

// Gives up the object's storage: freed when the runtime allocated it, forgotten when the
// program gave it.
void drop_storage(vlm_Varlena *v)
{
    if (runtime_owned(v))
        crtv_free(v->vl_dat);
    v->vl_dat = nullptr;
    v->vl_olen = 0;
    v->vl_len = 0;
}

// A new object, all zero but the runtime-owned bit, in the empty cell; false when memory
// runs out.
bool create(vlm_Varlena **cell)
{
    auto *v = static_cast<vlm_Varlena *>(crtv_calloc(1, sizeof(vlm_Varlena)));
    if (v == nullptr)
        return false;
    v->vl_flags = VL_REALLOC;
    *cell = v;
    return true;
}

// New runtime-owned storage of size bytes, holding `keep` bytes from `from` (which may lie
// in the old storage) and zeroes after them; the old storage is given up only once the new
// one exists.  False when memory runs out (nothing changed).
bool replace_storage(vlm_Varlena *v, int32_t size, const void *from, int32_t keep)
{
    auto *fresh = static_cast<char *>(crtv_malloc(static_cast<size_t>(size)));
    if (fresh == nullptr)
        return false;
    std::memset(fresh, 0, static_cast<size_t>(size));
    if (keep > 0)
        std::memcpy(fresh, from, static_cast<size_t>(keep));
    drop_storage(v);
    v->vl_dat = fresh;
    v->vl_olen = size;
    v->vl_len = size;
    v->vl_flags = static_cast<int16_t>(v->vl_flags | VL_REALLOC);
    return true;
}

} // namespace

extern "C" {

VLM_API int32_t vlm_var_init(vlm_Varlena **cell)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr)
        return fail(s, VAR_E_BADARG);
    if (*cell == nullptr && !create(cell))
        return fail(s, VAR_E_NOMEM);
    return changed(s);
}

VLM_API int32_t vlm_var_flag(vlm_Varlena **cell, int32_t flag)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || (flag != 0 && flag != 1))
        return fail(s, VAR_E_BADARG);
    if (*cell == nullptr && !create(cell))
        return fail(s, VAR_E_NOMEM);
    vlm_Varlena *v = *cell;
    if (flag == 1) {
        v->vl_flags = static_cast<int16_t>(v->vl_flags | VL_REALLOC);
    } else {
        drop_storage(v);
        v->vl_flags = static_cast<int16_t>(v->vl_flags & ~VL_REALLOC);
    }
    return changed(s);
}

VLM_API int32_t vlm_var_alloc(vlm_Varlena **cell, int32_t size)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || size <= 0)
        return fail(s, VAR_E_BADARG);
    if (*cell == nullptr && !create(cell))
        return fail(s, VAR_E_NOMEM);
    vlm_Varlena *v = *cell;
    if (v->vl_olen >= size && v->vl_dat != nullptr) {
        std::memset(v->vl_dat, 0, static_cast<size_t>(size));
        return changed(s);
    }
    if (!replace_storage(v, size, nullptr, 0))
        return fail(s, VAR_E_NOMEM);
    return changed(s);
}

VLM_API int32_t vlm_var_dealloc(vlm_Varlena **cell)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || *cell == nullptr)
        return fail(s, VAR_E_BADARG);
    drop_storage(*cell);
    return changed(s);
}

VLM_API int32_t vlm_var_setdata(vlm_Varlena **cell, const void *bytes, int32_t len)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || bytes == nullptr || len <= 0)
        return fail(s, VAR_E_BADARG);
    bool made = false;
    if (*cell == nullptr) {
        if (!create(cell))
            return fail(s, VAR_E_NOMEM);
        made = true;
    }
    vlm_Varlena *v = *cell;
    if (v->vl_olen >= len && v->vl_dat != nullptr) {
        // The bytes may be the object's own, shifted.
        std::memmove(v->vl_dat, bytes, static_cast<size_t>(len));
    } else if (runtime_owned(v)) {
        if (!replace_storage(v, len, bytes, len)) {
            if (made) {
                crtv_free(v);
                *cell = nullptr;
            }
            return fail(s, VAR_E_NOMEM);
        }
    } else {
        // Missing program storage is too small too: the bytes would have nowhere to go.
        return fail(s, VAR_E_TOOSMALL);
    }
    v->vl_len = len;
    v->vl_flags = static_cast<int16_t>(v->vl_flags & ~VL_NULL);
    return changed(s);
}

VLM_API int32_t vlm_var_setlen(vlm_Varlena **cell, int32_t len)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || *cell == nullptr)
        return fail(s, VAR_E_NOOBJECT);
    // A negative length would later be sent as a byte count.
    if (len < 0)
        return fail(s, VAR_E_BADARG);
    if ((*cell)->vl_olen < len)
        return fail(s, VAR_E_TOOSMALL);
    (*cell)->vl_len = len;
    return changed(s);
}

VLM_API int32_t vlm_var_setnull(vlm_Varlena **cell, int32_t flag)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || *cell == nullptr || (flag != 0 && flag != 1))
        return fail(s, VAR_E_BADARG);
    vlm_Varlena *v = *cell;
    v->vl_flags = static_cast<int16_t>(flag == 1 ? (v->vl_flags | VL_NULL) : (v->vl_flags & ~VL_NULL));
    return changed(s);
}

VLM_API int32_t vlm_var_isnull(vlm_Varlena **cell)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || *cell == nullptr)
        return fail(s, VAR_E_BADARG);
    return ((*cell)->vl_flags & VL_NULL) != 0 ? 1 : 0;
}

VLM_API void *vlm_var_getdata(vlm_Varlena **cell)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return nullptr;
    if (cell == nullptr || *cell == nullptr) {
        fail(s, VAR_E_NOOBJECT);
        return nullptr;
    }
    return ((*cell)->vl_flags & VL_NULL) != 0 ? nullptr : (*cell)->vl_dat;
}

VLM_API int32_t vlm_var_getlen(vlm_Varlena **cell)
{
    int32_t rc;
    sqlitcb *s = begin_call(&rc);
    if (s == nullptr)
        return rc;
    if (cell == nullptr || *cell == nullptr)
        return fail(s, VAR_E_NOOBJECT);
    return (*cell)->vl_len;
}

} // extern "C"
