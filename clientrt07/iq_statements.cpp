// The older statement functions that take no older cursor record: PREPARE and the lookup of
// a named block (both hand back the block's older record), the statements without records,
// descriptors and diagnostics with older request lists, and the connection statements.
#include "iq_support.h"

#include "include/clientrt07.h"

namespace {

// A GET DIAGNOSTICS list in the runtime's form from an older list (entries up to the one
// whose field type and host type are both 0, then a zeroed end entry); null when memory
// runs out.
sqli_diag_item *diag_list(const vlm_hostvar7_t *list, size_t *count)
{
    // The count relies on the caller's end entry, as nothing else bounds the loop. Both types must
    // be 0 to stop it: field types 3, 0, 0 with host types 100, 100, 0 give n = 2.
    size_t n = 0;
    while (list[n].fieldtype != 0 || list[n].hosttype != 0)
        ++n;
    // One entry more than n is allocated, and calloc's zeros make it the end entry, since the loop
    // below stops at n - 1.
    auto *out = static_cast<sqli_diag_item *>(crtv_calloc(n + 1, sizeof(sqli_diag_item)));
    if (out == nullptr)
        return nullptr;
    for (size_t i = 0; i < n; ++i) {
        // The converted entry points at the caller's own variable, so only the list is temporary.
        // Members not set here keep calloc's zeros.
        out[i].hostaddr = list[i].hostaddr;
        out[i].itemcode = list[i].fieldtype;
        out[i].hosttype = list[i].hosttype;
        out[i].hostlen = list[i].hostlen;
    }
    *count = n;
    return out;
}

// Shared body of the GET and SET descriptor calls. `get` picks the runtime function and also tells
// the conversion its direction, 1 for GET and 0 for SET, so both choices must stay in step.
int32_t desc_call(bool get, const char *name, int32_t item, vlm_hostvar7_t *reqs, int32_t xopen)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return -1;
    vlm_hostvar_t *conv = nullptr;
    if (c07_rt.copyhvar7to9_tcb(reqs, &conv, get ? 1 : 0, t) != 0)
        return -1;
    const int32_t rc = get ? c07_rt.sqli_desc_get_tcb(C07_VERSION, name, item, conv, xopen, t)
                           : c07_rt.sqli_desc_set_tcb(C07_VERSION, name, item, conv, xopen, t);
    // The converted list lives for this one call and is released whatever rc says.
    crtv_free_if(conv);
    return rc;
}

} // namespace

extern "C" {

VLM_API vlm_cursor7_t *_iqnprep(const char *name, const char *text)
{
    // The thread's block is only tested here, because sqli_prep takes no block argument.
    if (c07_thread() == nullptr)
        return nullptr;
    vlm_cursor_t *c = c07_rt.sqli_prep(C07_VERSION, name, text, nullptr, nullptr, 0, 0, 0);
    return c != nullptr ? c07_rt.service18(c) : nullptr;
}

VLM_API vlm_cursor7_t *_iqlocate_cursor(const char *name, int32_t flags)
{
    if (c07_thread() == nullptr)
        return nullptr;
    // The two low bits pass through, any of 0x04, 0x20 and 0x40 becomes the single bit 0x100, and
    // other bits are dropped. For example 0x25 gives 0x101, and 0x18 gives 0.
    int32_t f = flags & 0x3;
    if ((flags & (0x04 | 0x20 | 0x40)) != 0)
        f |= 0x100;
    vlm_cursor_t *c = c07_rt.sqli_curs_locate(C07_VERSION, name, f);
    return c != nullptr ? c07_rt.service18(c) : nullptr;
}

VLM_API void _iqstop(void)
{
    if (c07_rt.sqli_stop_whenever != nullptr)
        c07_rt.sqli_stop_whenever();
}

VLM_API int32_t _iqeximm(const char *text)
{
    // An unbound runtime answers -1 here, unlike the plain forwarders of rt_forwards.cpp, which
    // answer 0.
    return c07_rt.sqli_exec_immed != nullptr ? c07_rt.sqli_exec_immed(text) : -1;
}

VLM_API int32_t _iqdbase(const char *name, int32_t exclusive)
{
    return c07_rt.sqli_db_open != nullptr ? c07_rt.sqli_db_open(name, exclusive) : -1;
}

VLM_API int32_t _iqdbclose(void)
{
    return c07_rt.sqli_db_close != nullptr ? c07_rt.sqli_db_close() : -1;
}

VLM_API int32_t _iqbeginwork(void)
{
    return c07_rt.sqli_trans_begin != nullptr ? c07_rt.sqli_trans_begin() : -1;
}

VLM_API int32_t _iqcommit(void)
{
    return c07_rt.sqli_trans_commit != nullptr ? c07_rt.sqli_trans_commit() : -1;
}

VLM_API int32_t _iqrollback(void)
{
    return c07_rt.sqli_trans_rollback != nullptr ? c07_rt.sqli_trans_rollback() : -1;
}

VLM_API int32_t _iqstmnt(struct _vlm_statement *id, const char *const *text, int32_t count,
                         sqlvar7_struct *items, value7 *values)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return -1;
    c07_items in;
    c07_values vals;
    if (count > 0) {
        // A non-null `items` wins and `values` is then ignored. Both holders start empty, so the
        // one not taken passes a null array to the runtime.
        if (items != nullptr ? !c07_items_take(in, items, count, 1, t)
                             : !c07_values_take(vals, values, count, t)) {
            c07_items_end(in, t);
            return -1;
        }
    }
    // The runtime works on a local copy, which starts as -1, -1 when the caller has no record to
    // give.
    _vlm_statement rec{-1, -1};
    if (id != nullptr)
        rec = *id;
    const int32_t rc = c07_rt.sqli_stmt_tcb(C07_VERSION, &rec, text, count, in.current, vals.current,
                                            nullptr, nullptr, nullptr, nullptr, nullptr, 0, t);
    // The copy goes back even when rc reports an error, so the caller's record follows whatever
    // the runtime left in it.
    if (id != nullptr)
        *id = rec;
    c07_items_end(in, t);
    c07_values_end(vals);
    return rc;
}

VLM_API int32_t _iqalloc(const char *name, int32_t max)
{
    return c07_rt.sqli_desc_alloc != nullptr ? c07_rt.sqli_desc_alloc(name, max) : -1;
}

VLM_API int32_t _iqdealloc(const char *name)
{
    return c07_rt.sqli_desc_dealloc != nullptr ? c07_rt.sqli_desc_dealloc(name) : -1;
}

VLM_API int32_t _iqgetdesc(const char *name, int32_t item, vlm_hostvar7_t *reqs, int32_t xopen)
{
    return desc_call(true, name, item, reqs, xopen);
}

VLM_API int32_t _iqsetdesc(const char *name, int32_t item, vlm_hostvar7_t *reqs, int32_t xopen)
{
    return desc_call(false, name, item, reqs, xopen);
}

VLM_API int32_t _iqgetdiag(vlm_hostvar7_t *reqs, int32_t exception)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return -1;
    sqli_diag_item *conv = nullptr;
    size_t n = 0;
    // The list is built only for a non-null `reqs`, so a null result here means that memory ran
    // out. diag_list records no error itself, hence the -406 set below.
    if (reqs != nullptr && (conv = diag_list(reqs, &n)) == nullptr) {
        c07_rt._iqseterr_tcb(C07_E_NOMEM, t);
        return -1;
    }
    const int32_t rc = c07_rt.sqli_diag_get_tcb(C07_VERSION, conv, exception, t);
    crtv_free_if(conv);
    return rc;
}

VLM_API int32_t _iqcrproc(const char *filename)
{
    return c07_rt.sqli_proc_create != nullptr ? c07_rt.sqli_proc_create(filename) : -1;
}

VLM_API void _iqconnect(int32_t kind, const char *dbenv, const char *name, const char *user,
                        const char *password, int32_t concurrent)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return;
    // Without a user name the CONNECT has no USER clause.
    void *login = nullptr;
    // An empty user name still makes a login block; only a null one skips it, and the password is
    // then ignored.
    if (user != nullptr) {
        login = c07_rt.vlm_alloc_conn_user_tcb(user, password, t);
        if (login == nullptr)
            return;
    }
    c07_rt.sqli_connect_open_tcb(C07_VERSION, kind, dbenv, name, login, concurrent, t);
    // The login block must last until the connect call has returned, so it is released only here.
    c07_rt.vlm_free_conn_user(&login);
}

VLM_API int32_t _iqdisconnect(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca)
{
    return c07_rt.sqli_connect_close != nullptr
               ? c07_rt.sqli_connect_close(kind, name, mode, keep_sqlca)
               : -1;
}

VLM_API int32_t _iqsetconnect(int32_t kind, const char *name, int32_t dormant)
{
    return c07_rt.sqli_connect_set != nullptr ? c07_rt.sqli_connect_set(kind, name, dormant) : -1;
}

VLM_API int32_t _iqsetdefprep(int32_t mode)
{
    return c07_rt.sqli_defprep_set != nullptr ? c07_rt.sqli_defprep_set(mode) : -1;
}

} // extern "C"
