// The numbered services of the compatibility library: the older record of a current cursor
// and the current cursor of an older record, the conversions of descriptors, item arrays,
// values and host-variable lists to the current records, and the ends of their use (copy
// back, release).  The end of a table block's older record is here too.
#include "sqlrt/sqli_cur7.h"

#include "core/layer_services.h"
#include "core/tcb.h"
#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// Lets a caller that holds older records run on current ones: service22, service23 and service24
// convert on the way in, service19 and service20 copy results back and end the use. The state
// between the two steps lives in the thread's sqlitcb: the item array in use for each direction,
// the spare descriptor and array kept for reuse, and the flag that forbids a cursor copy back. A
// service19 call must therefore name the same direction as the service22 call it ends. Cursors are
// paired through the registry, which service18 adds to and sqli_cur7_block_gone removes from.
constexpr int32_t E_NOMEM = -406;

sqlitcb *sql_block(alltcb *t) { return t != nullptr ? t->sqli : nullptr; }

// The remembered array is the one sqli_cur7_block_gone must not free, as the conversion that made
// it is still in use. Without a sqlitcb nothing is remembered.
void remember_items(sqlvar_struct *items, int32_t input, alltcb *t)
{
    if (sqlitcb *s = sql_block(t); s != nullptr)
        (input != 0 ? s->conv_ibind : s->conv_obind) = items;
}

void forget_items(int32_t input, alltcb *t)
{
    if (sqlitcb *s = sql_block(t); s != nullptr)
        (input != 0 ? s->conv_ibind : s->conv_obind) = nullptr;
}

// A zeroed descriptor with room for n items (none for n 0) for a conversion in the given
// direction: the one the thread keeps when it is there, with its array when that is large
// enough, else new.  Null when memory runs out (nothing taken).
sqlda *conv_desc_take(int32_t n, int32_t input, sqlitcb *s)
{
    const int32_t dir = input != 0 ? 1 : 0;
    sqlda *kept = s != nullptr ? s->conv_spare[dir] : nullptr;
    sqlda *d = kept != nullptr ? kept : static_cast<sqlda *>(crtv_zalloc(sizeof(sqlda)));
    if (d == nullptr)
        return nullptr;
    sqli_conv_items given{nullptr, 0};
    if (n > 0) {
        const size_t bytes = static_cast<size_t>(n) * sizeof(sqlvar_struct);
        if (s != nullptr && s->conv_spare_items[dir].items != nullptr &&
            s->conv_spare_items[dir].capacity >= n) {
            // Only the first n items are cleared, but the full capacity travels along: a spare of
            // 10 items serves a request for 4, and conv_given still says 10 when the array comes
            // back.
            given = s->conv_spare_items[dir];
            s->conv_spare_items[dir] = sqli_conv_items{nullptr, 0};
            std::memset(given.items, 0, bytes);
        } else {
            given.items = static_cast<sqlvar_struct *>(crtv_zalloc(bytes));
            given.capacity = n;
            if (given.items == nullptr) {
                // The kept descriptor is still in conv_spare at this point, so only a newly made
                // one is freed.
                if (d != kept)
                    crtv_free(d);
                return nullptr;
            }
        }
    }
    // The spare is detached only now that nothing can fail any more; clearing it removes what its
    // last use left behind.
    if (d == kept) {
        s->conv_spare[dir] = nullptr;
        std::memset(d, 0, sizeof *d);
    }
    if (s != nullptr)
        s->conv_given[dir] = given;
    d->sqlvar = given.items;
    return d;
}

// The end of a converted descriptor's use: the thread keeps it for its next conversion in
// that direction, and its item array (when it is still the one given and no DECLARE holds
// on to it: then it is the cursor's) unless it keeps a larger one.
void conv_desc_release(sqlda *d, int32_t input, sqlitcb *s)
{
    const int32_t dir = input != 0 ? 1 : 0;
    sqlvar_struct *items = d->sqlvar;
    // A kept array is passed over here. Once service19 has cleared the thread's slot, the end of
    // the cursor finds a converted array that is not the slot's and frees it.
    if (d->sqld > 0 && items != nullptr && (items[0].sqlflags & SQLI_ITEMS_KEPT) == 0) {
        const bool given = s != nullptr && s->conv_given[dir].items == items;
        // Capacity is known only for the array in conv_given, so another one is simply freed. With
        // a spare of 10 items, a returned array of 12 replaces it and one of 6 is freed.
        if (given && s->conv_given[dir].capacity > s->conv_spare_items[dir].capacity) {
            crtv_free_if(s->conv_spare_items[dir].items);
            s->conv_spare_items[dir] = s->conv_given[dir];
        } else {
            crtv_free(items);
        }
    }
    if (s != nullptr) {
        s->conv_given[dir] = sqli_conv_items{nullptr, 0};
        // When two descriptors of one direction are out at once, the first released becomes the
        // spare and the second is freed.
        if (s->conv_spare[dir] == nullptr) {
            s->conv_spare[dir] = d;
            return;
        }
    }
    crtv_free(d);
}

} // namespace

void sqli_conv_spares_free(sqlitcb *s)
{
    // conv_given is left alone, since an array handed out stays with its descriptor until
    // conv_desc_release.
    for (int32_t dir = 0; s != nullptr && dir < 2; ++dir) {
        crtv_free_if(s->conv_spare[dir]);
        crtv_free_if(s->conv_spare_items[dir].items);
        s->conv_spare[dir] = nullptr;
        s->conv_spare_items[dir] = sqli_conv_items{nullptr, 0};
    }
}

void sqli_cur7_block_gone(_vlm_cursor *cursor, sqlitcb *s)
{
    if (cursor == nullptr)
        return;
    if (auto *older = static_cast<vlm_cursor7_t *>(cursor->_SQCcur7); older != nullptr) {
        // Unregistering comes before the free: a later record could be allocated at the same
        // address and would otherwise be answered with this cursor.
        sqli_cur7_unregister(older);
        crtv_free(older);
        cursor->_SQCcur7 = nullptr;
        // A service20 call may still follow for the older record just freed; the flag makes it
        // skip its copy.
        if (s != nullptr)
            s->flags |= SQLI_FLAG_NOCOPYBACK;
    }
    sqli_free_conv_sqlvar(cursor->_SQCibind, s != nullptr ? s->conv_ibind : nullptr);
    // Both directions may share one array, which must be released only once.
    if (cursor->_SQCobind != cursor->_SQCibind)
        sqli_free_conv_sqlvar(cursor->_SQCobind, s != nullptr ? s->conv_obind : nullptr);
    cursor->_SQCibind = nullptr;
    cursor->_SQCobind = nullptr;
}

extern "C" {

VLM_API vlm_cursor7_t *service18(vlm_cursor_t *cursor)
{
    alltcb *t = rt_check_alltcb();
    if (t == nullptr || cursor == nullptr)
        return nullptr;
    auto *older = static_cast<vlm_cursor7_t *>(cursor->_SQCcur7);
    if (older == nullptr) {
        older = static_cast<vlm_cursor7_t *>(crtv_zalloc(sizeof(vlm_cursor7_t)));
        if (older == nullptr) {
            _iqseterr_tcb(E_NOMEM, t);
            return nullptr;
        }
        // The cursor is linked to the older record only after registration succeeds, so a failure
        // leaves _SQCcur7 null and a later call starts afresh.
        if (sqli_cur7_register(older, cursor, t) != 0) {
            crtv_free(older);
            return nullptr;
        }
        cursor->_SQCcur7 = older;
    }
    // Runs for a reused record too, so the caller gets the cursor's present fields.
    service26(cursor, older);
    return older;
}

VLM_API void service19(sqlda *current, sqlda7 *older, int32_t input, int32_t copy_back, alltcb *t)
{
    if (current != nullptr) {
        // The copy has to precede the release, which may free the items. It passes allocate 0, so
        // results go into the item array the older descriptor already has.
        if (copy_back != 0 && older != nullptr)
            service27(current, older, 0);
        // An array a DECLARE refers to stays with that cursor until it is freed.
        conv_desc_release(current, input, sql_block(t));
    }
    // Done for a null descriptor as well; a slot left set could name an array that is already
    // freed.
    forget_items(input, t);
}

VLM_API void service20(vlm_cursor7_t *older, vlm_cursor_t *cursor, int32_t free_it, alltcb *t)
{
    sqlitcb *s = sql_block(t);
    // When set, the older record has been freed by sqli_cur7_block_gone and must not be written
    // to.
    const bool gone = s != nullptr && (s->flags & SQLI_FLAG_NOCOPYBACK) != 0;
    if (!gone)
        service26(cursor, older);
    // Meant for a cursor that service23 allocated and reported through made; a registered one is
    // still referred to by its registry entry.
    if (free_it != 0)
        crtv_free_if(cursor);
    // The flag covers one end of use; left set, it would also suppress the copy back of the next
    // cursor.
    if (s != nullptr)
        s->flags &= static_cast<uint16_t>(~SQLI_FLAG_NOCOPYBACK);
}

VLM_API value *service21(const value7 *values, int32_t count, alltcb *t)
{
    if (values == nullptr || count < 1)
        return nullptr;
    // The array must start zeroed because sqli_values7to9 leaves the contents of some value
    // classes uncopied.
    auto *out = static_cast<value *>(crtv_calloc(static_cast<size_t>(count), sizeof(value)));
    if (out == nullptr) {
        _iqseterr_tcb(E_NOMEM, t);
        return nullptr;
    }
    sqli_values7to9(values, out, count);
    return out;
}

VLM_API sqlda *service22(const sqlda7 *older, int32_t input, alltcb *t)
{
    if (older == nullptr)
        return nullptr;
    sqlda *d = conv_desc_take(older->sqld, input, sql_block(t));
    if (d == nullptr) {
        _iqseterr_tcb(E_NOMEM, t);
        return nullptr;
    }
    // The array is already in d->sqlvar, hence allocate 0. The mark is set afterwards on the first
    // item and stands for the whole array.
    sqli_sqlda7to9(older, d, 0);
    if (d->sqlvar != nullptr) {
        d->sqlvar[0].sqlflags |= SQLI_ITEMS_CONVERTED;
        remember_items(d->sqlvar, input, t);
    }
    return d;
}

VLM_API vlm_cursor_t *service23(const vlm_cursor7_t *older, int32_t *made, alltcb *t)
{
    if (older == nullptr)
        return nullptr;
    vlm_cursor_t *cursor = sqli_cur7_current(older);
    if (cursor == nullptr) {
        cursor = static_cast<vlm_cursor_t *>(crtv_zalloc(sizeof(vlm_cursor_t)));
        if (cursor == nullptr) {
            _iqseterr_tcb(E_NOMEM, t);
            return nullptr;
        }
        // Written only when a cursor is allocated, so the caller has to start it at 0.
        if (made != nullptr)
            *made = 1;
    }
    sqli_cur7to9(older, cursor);
    return cursor;
}

VLM_API sqlvar_struct *service24(const sqlvar7_struct *items, int32_t count, int32_t input, alltcb *t)
{
    if (items == nullptr || count < 1)
        return nullptr;
    auto *out = static_cast<sqlvar_struct *>(crtv_calloc(static_cast<size_t>(count), sizeof(sqlvar_struct)));
    if (out == nullptr) {
        _iqseterr_tcb(E_NOMEM, t);
        return nullptr;
    }
    for (int32_t i = 0; i < count; ++i)
        sqli_sqlvar7to9(&items[i], &out[i]);
    out[0].sqlflags |= SQLI_ITEMS_CONVERTED;
    remember_items(out, input, t);
    return out;
}

VLM_API int32_t service27(const sqlda *current, sqlda7 *older, int32_t allocate)
{
    if (current == nullptr || older == nullptr)
        return 0;
    sqlvar7_struct *items = older->sqlvar;
    // With allocate 0 the array already in older is filled and must have room for current->sqld
    // items. A failed allocation returns before older is changed.
    if (allocate != 0) {
        items = nullptr;
        if (current->sqld > 0) {
            items = static_cast<sqlvar7_struct *>(
                crtv_calloc(static_cast<size_t>(current->sqld), sizeof(sqlvar7_struct)));
            if (items == nullptr) {
                _iqseterr_tcb(E_NOMEM, rt_check_alltcb());
                return -1;
            }
        }
        older->sqlvar = items;
    }
    older->sqld = current->sqld;
    for (int32_t i = 0; items != nullptr && current->sqlvar != nullptr && i < current->sqld; ++i)
        service25(&current->sqlvar[i], &items[i]);
    std::memcpy(older->desc_name, current->desc_name, sizeof older->desc_name);
    older->desc_name[sizeof older->desc_name - 1] = '\0';
    older->desc_occ = current->desc_occ;
    older->desc_next = nullptr;
    return 0;
}

VLM_API int32_t copyhvar7to9_tcb(const vlm_hostvar7_t *list, vlm_hostvar_t **out, int32_t, alltcb *t)
{
    if (list == nullptr)
        return 0;
    if (out == nullptr)
        return -1;
    size_t n = 0;
    // The list ends at the first entry whose fieldtype and hosttype are both 0; one zero alone
    // does not end it.
    while (list[n].fieldtype != 0 || list[n].hosttype != 0)
        ++n;
    // The extra zeroed entry is the terminator of the new list: two entries give n 2, three are
    // allocated, and the last stays zero.
    auto *conv = static_cast<vlm_hostvar_t *>(crtv_calloc(n + 1, sizeof(vlm_hostvar_t)));
    if (conv == nullptr) {
        _iqseterr_tcb(E_NOMEM, t);
        return -1;
    }
    for (size_t i = 0; i < n; ++i) {
        conv[i].hostaddr = list[i].hostaddr;
        conv[i].fieldtype = list[i].fieldtype;
        conv[i].hosttype = list[i].hosttype;
        conv[i].hostlen = list[i].hostlen;
        conv[i].qualifier = list[i].qualifier;
    }
    *out = conv;
    return 0;
}

VLM_API int32_t service28(const vlm_hostvar7_t *list, vlm_hostvar_t **out, int32_t unused)
{
    alltcb *t = rt_check_alltcb();
    return t != nullptr ? copyhvar7to9_tcb(list, out, unused, t) : -1;
}

VLM_API vlm_cursor_t *service29(const vlm_cursor7_t *older)
{
    return older != nullptr ? sqli_cur7_current(older) : nullptr;
}

} // extern "C"
