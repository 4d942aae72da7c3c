// Named SQL descriptors: ALLOCATE and DEALLOCATE DESCRIPTOR, and the data buffers of their
// items by SQL type.  A descriptor is one block: the sqlda, its items and one indicator
// word per item, each part at its own alignment, sized from this build's records.
#include "sqlrt/sqli_dynsql.h"

#include "core/tcb.h"
#include "oslib/crt_vector.h"
#include "sqlrt/sqli_diag.h"
#include "sqlrt/sqli_exec.h"
#include "sqlrt/sqtext.h"
#include "locator.h"
#include "sqldesc.h"
#include "sqltypes.h"
#include "vlmbytes.h"

#include <cstddef>
#include <cstring>

namespace {

// sqli_desc_allocdata returns -406 and -486 as plain results and leaves the recording to its
// caller; ALLOCATE and DEALLOCATE record theirs through desc_fail.
enum : int32_t {
    E_NOMEM = -406,
    E_NODESC = -469,
    E_BADMAX = -470,
    E_NONAME = -471,
    E_EXISTS = -480,
    E_LONGNAME = -483,
    E_NOSIZE = -486
};

// SET puts these bits on the items and DEALLOCATE acts on them, so the values must match those in
// the GET and SET code.
enum : int32_t { OWN_DATA = 0x1, OWN_IDATA = 0x2, OWN_NAME = 0x4, OWN_OWNER = 0x8, OWN_TYPENAME = 0x10 };

constexpr int32_t name_max = 128;
constexpr int16_t mem_locator = 1;
constexpr int32_t loc_buffer_owned = 0x1;

// Rounds n up to a multiple of a: 10 with 8 gives 17 / 8 * 8 = 16, and 16 stays 16.
constexpr size_t align_up(size_t n, size_t a) { return (n + a - 1) / a * a; }
constexpr size_t items_at = align_up(sizeof(sqlda), alignof(sqlvar_struct));

// Both the block's size and the indicator pointers come from this offset, so a change of layout
// here moves the two together.
size_t inds_at(int32_t max)
{
    return align_up(items_at + sizeof(sqlvar_struct) * static_cast<size_t>(max), alignof(int16_t));
}

// An earlier error stays in place; only a code of 0 or above is replaced.
int32_t desc_fail(int32_t code, sqlitcb *s)
{
    if (sqli_sqlcode(s) >= 0)
        _iqseterr_tcb(code, s->back);
    return sqli_sqlcode(s);
}

bool lvarchar_like(int32_t code)
{
    return code == vlm_sql::SQLLVARCHAR || code == CLVARCHARTYPE || code == CLVARCHARPTRTYPE;
}

// The type whose storage an item's data has: flag bits over the type code say more.
int32_t effective_type(int32_t word, int32_t source)
{
    const int32_t code = word & 0xFF;
    // The order of the tests counts: the boolean and LVARCHAR flags win over the source of a
    // distinct type, and a distinct type with source 0 keeps its own code. Allocation and freeing
    // both ask here and must get the same answer for one buffer.
    if ((word & SQLDBOOLEAN) != 0 && (code == vlm_sql::SQLUDTVAR || code == vlm_sql::SQLUDTFIXED))
        return vlm_sql::SQLBOOL;
    if ((word & SQLDLVARCHAR) != 0)
        return vlm_sql::SQLLVARCHAR;
    if ((word & SQLDISTINCT) != 0 && source != 0)
        return source & 0xFF;
    return code;
}

int32_t end_item_op(sqlitcb *s)
{
    if (sqli_sqlcode(s) == 0)
        sqli_diag_record(s);
    return sqli_sqlcode(s);
}

int32_t begin_op(sqlitcb *s)
{
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    return 0;
}

// The name's length without trailing blanks (0 for null).
int32_t name_length(const char *name)
{
    return name != nullptr ? vlm_byleng(name, static_cast<int32_t>(std::strlen(name))) : 0;
}

// The data goes only when VL_REALLOC marks it as the runtime's, and before the header that holds
// its pointer.
void release_varlena(sqlvar_struct *item)
{
    auto *vl = reinterpret_cast<vlm_Varlena *>(item->sqldata);
    if (vl != nullptr) {
        if ((vl->vl_flags & VL_REALLOC) != 0)
            crtv_free_if(vl->vl_dat);
        crtv_free(vl);
    }
    item->sqldata = nullptr;
}

} // namespace

// Frees by the item's current sqltype, which must still be the type the buffer was made for; SET
// puts the old word back around its call. Without OWN_DATA the pointer is left as it is, since it
// may be the program's variable. After a free both pointer and bit are cleared, so a second call
// does nothing.
void sqli_desc_freedata(sqlvar_struct *item, sqlitcb *)
{
    if (item == nullptr || item->sqldata == nullptr || (item->sqlflags & OWN_DATA) == 0) {
        if (item != nullptr)
            item->sqlflags &= ~OWN_DATA;
        return;
    }
    const int32_t code = item->sqltype & 0xFF;
    if (lvarchar_like(code)) {
        release_varlena(item);
    } else {
        // The test above sees only the bare code, so an LVARCHAR known by its flag arrives here.
        // Its buffer is a flat one sized by rtypmsize and must reach the plain free, not
        // release_varlena.
        const int32_t t = effective_type(item->sqltype, item->sqlsourcetype);
        if (t == vlm_sql::SQLUDTVAR || t == CVARBINARYTYPE) {
            release_varlena(item);
        } else if (t == vlm_sql::SQLBYTES || t == vlm_sql::SQLTEXT) {
            // The locator's buffer is memory of its own, freed only when the locator is of the
            // in-memory kind and marked as owner, and before the loc_t that points to it.
            auto *loc = reinterpret_cast<loc_t *>(item->sqldata);
            if (loc->loc_loctype == mem_locator && (loc->lc_union.lc_mem.lc_mflags & loc_buffer_owned) != 0)
                crtv_free_if(loc->lc_union.lc_mem.lc_buffer);
            crtv_free(loc);
        } else {
            // A collection's buffer is the cleared one its allocation made: nothing inside
            // it is the runtime's.
            crtv_free(item->sqldata);
        }
        item->sqldata = nullptr;
    }
    item->sqlflags &= ~OWN_DATA;
}

// *out is written only on success, and the caller must then set the ownership bit. Variable-length
// types get an empty header and make no use of len; VL_REALLOC on it means that data attached
// later is freed with it.
int32_t sqli_desc_allocdata(char **out, int32_t type, int32_t len, int32_t source_type)
{
    const int32_t t = effective_type(type, source_type);
    if (t == vlm_sql::SQLUDTVAR || t == CVARBINARYTYPE) {
        auto *vl = static_cast<vlm_Varlena *>(crtv_zalloc(sizeof(vlm_Varlena)));
        if (vl == nullptr)
            return E_NOMEM;
        vl->vl_flags = VL_REALLOC;
        *out = reinterpret_cast<char *>(vl);
        return 0;
    }
    // Sized by the effective type, so a distinct type takes the room of its source type.
    const int32_t size = rtypmsize(t, len);
    if (size <= 0)
        return E_NOSIZE;
    auto *buf = static_cast<char *>(crtv_zalloc(static_cast<size_t>(size)));
    if (buf == nullptr)
        return E_NOMEM;
    *out = buf;
    return 0;
}

extern "C" {

// The number, the name and its being unused are all checked before memory is taken, so these
// failures leave nothing to undo. A name of blanks only counts as none and gives -471.
VLM_API int32_t sqli_desc_alloc_tcb(const char *name, int32_t max, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (int32_t rc = begin_op(s); rc != 0)
        return rc;
    if (max <= 0)
        return desc_fail(E_BADMAX, s);
    const int32_t len = name_length(name);
    if (len == 0)
        return desc_fail(E_NONAME, s);
    if (len > name_max)
        return desc_fail(E_LONGNAME, s);
    if (sqli_desc_lookup(name, s) != nullptr)
        return desc_fail(E_EXISTS, s);
    const size_t size = inds_at(max) + sizeof(int16_t) * static_cast<size_t>(max);
    auto *block = static_cast<char *>(crtv_zalloc(size));
    if (block == nullptr)
        return desc_fail(E_NOMEM, s);
    auto *d = reinterpret_cast<sqlda *>(block);
    // The stored name is shortened by whole characters: a multibyte name never overruns it.
    char shortened[name_max + 1];
    // The length was checked to be at most 128, so text and terminator fit the 129 bytes.
    std::memcpy(shortened, name, static_cast<size_t>(len));
    shortened[len] = '\0';
    sqtext_shorten(shortened, len, 1);
    // Copies at most one byte less than the field holds; the block was cleared, so the terminator
    // is already there.
    std::memcpy(d->desc_name, shortened, strnlen(shortened, sizeof d->desc_name - 1));
    // A result of 0 means that the name was not entered, and the block is freed again. The name is
    // registered as the caller wrote it, not in its shortened form.
    if (sqli_desc_register(name, static_cast<int32_t>(std::strlen(name)), d, s) == 0) {
        crtv_free(block);
        return desc_fail(E_NOMEM, s);
    }
    // desc_occ stays the allocated number, which bounds item numbers, while sqld is the COUNT that
    // SET may change.
    d->desc_occ = static_cast<int16_t>(max);
    d->sqld = static_cast<int16_t>(max);
    d->sqlvar = reinterpret_cast<sqlvar_struct *>(block + items_at);
    auto *inds = reinterpret_cast<int16_t *>(block + inds_at(max));
    for (int32_t i = 0; i < max; ++i) {
        // Type -1 marks an item not yet described, which SET refuses with -478 until a TYPE is
        // given; indicator -1 means null. Each item points to its own word in the tail of the
        // block.
        d->sqlvar[i].sqltype = -1;
        d->sqlvar[i].sqlitype = -1;
        d->sqlvar[i].sqlind = &inds[i];
        inds[i] = -1;
    }
    return end_item_op(s);
}

VLM_API int32_t sqli_desc_alloc(const char *name, int32_t max)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_desc_alloc_tcb(name, max, t);
}

VLM_API int32_t sqli_desc_dealloc_tcb(const char *name, alltcb *t)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    if (s == nullptr)
        return -1;
    if (int32_t rc = begin_op(s); rc != 0)
        return rc;
    if (name_length(name) == 0)
        return desc_fail(E_NONAME, s);
    // The name leaves the registry before the freeing starts, so a lookup cannot find a descriptor
    // that is partly freed.
    sqlda *d = sqli_desc_unregister(name, s);
    if (d == nullptr)
        return desc_fail(E_NODESC, s);
    // Goes over the allocated items and not just COUNT of them, since an item above COUNT can own
    // buffers too.
    for (int32_t i = 0; i < d->desc_occ; ++i) {
        sqlvar_struct &v = d->sqlvar[i];
        sqli_desc_freedata(&v, s);
        if ((v.sqlflags & OWN_IDATA) != 0)
            crtv_free_if(v.sqlidata);
        if ((v.sqlflags & OWN_NAME) != 0)
            crtv_free_if(v.sqlname);
        if ((v.sqlflags & OWN_OWNER) != 0)
            crtv_free_if(v.sqlownername);
        if ((v.sqlflags & OWN_TYPENAME) != 0)
            crtv_free_if(v.sqltypename);
    }
    // Items and indicator words lie inside the block, so this one call releases them with the
    // sqlda.
    crtv_free(d);
    return end_item_op(s);
}

VLM_API int32_t sqli_desc_dealloc(const char *name)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr)
        return -1;
    return sqli_desc_dealloc_tcb(name, t);
}

} // extern "C"
