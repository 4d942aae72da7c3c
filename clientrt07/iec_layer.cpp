// The helper layer of older generated code: two descriptors per thread, kept in the runtime's
// SQL block and filled item by item, and the statement and cursor calls that name cursors
// and statements by their names, over this library's older-record functions.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "c07_internal.h"
#include "include/clientrt07.h"
#include "iq_support.h"
#include "wire/sqlitcb.h"

namespace {

// Pending when an item is bound beyond the count set for its descriptor, so a generated bind
// sequence can run to its end and leave the error behind.
constexpr int32_t E_PAST_SQLD = -428;

// The calling thread's SQL block, which holds both descriptors, their counters and the pending
// error; null when the thread has no block. No locking is needed, since each thread reaches its
// own state only.
sqlitcb *helper_block()
{
    alltcb *t = c07_thread();
    return t != nullptr ? t->sqli : nullptr;
}

// The pending error: the first error of the layer, kept until the runtime takes it.
void defer(sqlitcb *s, int32_t error)
{
    if (s->bind_error == 0)
        s->bind_error = error;
}

// Prepares `d` for `n` items (a negative count is taken as 0): a larger array when `n`
// exceeds the capacity, -406 pending and count 0 when it cannot be had.  The count set.
int32_t prepare(sqlitcb *s, sqlda7 &d, int32_t &next, int32_t n)
{
    if (n < 0)
        n = 0;
    // The array only grows. With a capacity of 8, a request for 3 keeps the array and its old
    // contents; a request for 10 frees it and allocates zeroed items. Earlier items need no
    // saving, because the counter restarts at 0 below.
    if (n > d.desc_occ) {
        crtv_free_if(d.sqlvar);
        // Cleared before the new allocation, so that a failure leaves an empty descriptor and no
        // pointer to freed memory.
        d.sqlvar = nullptr;
        d.desc_occ = 0;
        // The count and capacity are 16-bit fields, so a count above 32767 takes the same path as
        // an allocation that fails.
        void *items = n <= INT16_MAX ? crtv_calloc(static_cast<size_t>(n), sizeof(sqlvar7_struct))
                                     : nullptr;
        if (items == nullptr) {
            defer(s, C07_E_NOMEM);
            n = 0;
        } else {
            d.sqlvar = static_cast<sqlvar7_struct *>(items);
            d.desc_occ = static_cast<int16_t>(n);
        }
    }
    d.sqld = static_cast<int16_t>(n);
    // Binding starts again at the first item, but an error already pending stays pending.
    next = 0;
    return n;
}

// Fits an older item's host type to its length (the runtime's fit): 0 or its error.
int32_t fit(int16_t &type, int32_t len)
{
    sqlvar_struct probe{};
    probe.sqltype = type;
    // There is no null test on the import: this is reached only once a thread block was found, and
    // an unbound library answers as if there were none.
    const int32_t rc = c07_rt.service14(&probe, len);
    if (rc == 0)
        type = static_cast<int16_t>(probe.sqltype);
    return rc;
}

// Fills the next item from the arguments and fits its data type, then its indicator type. A fit
// error is returned but not made pending, and the item stays filled; an item past the count is
// both. The data and indicator pointers are stored, not copied, so the host variables must outlive
// the statement that uses them.
int32_t bind(sqlitcb *s, sqlda7 &d, int32_t &next, int32_t type, char *data, int32_t len,
             int32_t itype, char *idata, int32_t ilen)
{
    // The counter advances even when the bind fails, so later items keep their positions.
    const int32_t index = next++;
    // With a count of 2, the binds get indexes 0 and 1 and the third gets 2, which is refused.
    // After a failed prepare the count is 0, so the first bind is refused already.
    if (index < 0 || index >= d.sqld || d.sqlvar == nullptr) {
        defer(s, E_PAST_SQLD);
        // The first pending error is returned, not necessarily -428: after a failed allocation it
        // is -406.
        return s->bind_error;
    }
    sqlvar7_struct &item = d.sqlvar[index];
    // A reused array still holds the previous statement's item here, so the fields not set below
    // must be cleared.
    item = sqlvar7_struct{};
    item.sqltype = static_cast<int16_t>(type);
    item.sqldata = data;
    item.sqllen = static_cast<int16_t>(len);
    item.sqlitype = static_cast<int16_t>(itype);
    item.sqlidata = idata;
    item.sqlilen = static_cast<int16_t>(ilen);
    int32_t rc = fit(item.sqltype, len);
    if (rc == 0)
        rc = fit(item.sqlitype, ilen);
    return rc;
}

// The thread's descriptor of one direction (input or output) and its next-item counter.
sqlda7 &side(sqlitcb *s, bool input) { return input ? s->helper7_in : s->helper7_out; }
int32_t &next_of(sqlitcb *s, bool input)
{
    return input ? s->helper7_in_next : s->helper7_out_next;
}

// Returns the descriptor inside the thread's block even when the array could not be had; the count
// is then 0 and -406 is pending. The caller does not own it, and the next prepare of the same
// direction changes it.
sqlda7 *alloc_side(bool input, int32_t n)
{
    sqlitcb *s = helper_block();
    if (s == nullptr)
        return nullptr;
    prepare(s, side(s, input), next_of(s, input), n);
    return &side(s, input);
}

int32_t bind_side(bool input, int32_t type, char *data, int32_t len, int32_t itype,
                  char *idata, int32_t ilen)
{
    sqlitcb *s = helper_block();
    return s != nullptr
               ? bind(s, side(s, input), next_of(s, input), type, data, len, itype, idata, ilen)
               : 0;
}

// Hands over the item array only when the caller's count asks for it, so items left from an
// earlier statement are not picked up.
sqlvar7_struct *items_if(const sqlda7 &d, bool wanted)
{
    return wanted ? d.sqlvar : nullptr;
}

// A fresh older record: a zeroed current cursor set up by the runtime, copied in.
void fresh_record(vlm_cursor7_t &older, alltcb *t)
{
    vlm_cursor_t cursor{};
    c07_rt._sqsetup_tcb(&cursor, t);
    older = vlm_cursor7_t{};
    c07_rt.service26(&cursor, &older);
}

// A copy of the first `count` items of `d` in a local descriptor; false with -406 pending.
bool copy_items(sqlitcb *s, const sqlda7 &d, int32_t count, sqlda7 &out)
{
    // Emptied first, so the caller can free the item array whether or not a copy was made.
    out = sqlda7{};
    // Nothing was asked for, so no error is made pending on this path.
    if (count <= 0)
        return false;
    // The request is cut to the items prepared: 5 asked with 3 prepared copies 3. With none
    // prepared the count becomes 0, which ends in the -406 branch below.
    if (count > d.sqld || d.sqlvar == nullptr)
        count = d.sqld;
    auto *items = count > 0 ? static_cast<sqlvar7_struct *>(
                                  crtv_malloc(static_cast<size_t>(count) * sizeof(sqlvar7_struct)))
                            : nullptr;
    if (items == nullptr) {
        defer(s, C07_E_NOMEM);
        return false;
    }
    // The copy is shallow: both arrays point at the same host variables, and only the new array is
    // the caller's to free.
    for (int32_t i = 0; i < count; ++i)
        items[i] = d.sqlvar[i];
    out.sqlvar = items;
    out.sqld = static_cast<int16_t>(count);
    out.desc_occ = static_cast<int16_t>(count);
    return true;
}

} // namespace

extern "C" {

// Starts the input list and returns the count set. The result is 0 for a missing thread block as
// well as for a failed allocation, and only the latter leaves an error pending.
VLM_API int32_t iec_ibc(int32_t n)
{
    sqlitcb *s = helper_block();
    return s != nullptr ? prepare(s, side(s, true), next_of(s, true), n) : 0;
}

VLM_API int32_t iec_obc(int32_t n)
{
    sqlitcb *s = helper_block();
    return s != nullptr ? prepare(s, side(s, false), next_of(s, false), n) : 0;
}

VLM_API sqlda7 *iec_alloc_isqlda(int32_t n) { return alloc_side(true, n); }

VLM_API sqlda7 *iec_alloc_osqlda(int32_t n) { return alloc_side(false, n); }

VLM_API int32_t iec_ibind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                          int32_t ilen)
{
    return bind_side(true, type, data, len, itype, idata, ilen);
}

VLM_API int32_t iec_obind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                          int32_t ilen)
{
    return bind_side(false, type, data, len, itype, idata, ilen);
}

// Works on the caller's entry alone, with no thread block and no pending error. The host address
// is stored as given, so the variable must stay valid until the request list has been used.
VLM_API int32_t iec_hostbind(vlm_hostvar7_t *entry, int32_t fieldtype, int32_t hosttype,
                             int32_t qualifier, int32_t hostlen, char *hostaddr)
{
    if (entry == nullptr)
        return 0;
    entry->fieldtype = static_cast<int16_t>(fieldtype);
    entry->hosttype = static_cast<int16_t>(hosttype);
    entry->hostaddr = hostaddr;
    entry->hostlen = static_cast<int16_t>(hostlen);
    entry->qualifier = hosttype == CDATETIMETYPE || hosttype == CINTERVALTYPE
                           ? static_cast<int16_t>(qualifier)
                           : int16_t{0};
    return 0;
}

VLM_API vlm_cursor7_t *iec_prepare(const char *name, const char *text)
{
    return _iqnprep(name, text);
}

VLM_API int32_t iec_stmnt(const char *const *text, int32_t n)
{
    sqlitcb *s = helper_block();
    if (s == nullptr)
        return 0;
    // A new id for each call; the type and id written back into it are dropped on return.
    _vlm_statement id{-1, -1};
    return _iqstmnt(&id, text, n, items_if(s->helper7_in, n > 0), nullptr);
}

VLM_API int32_t iec_slct(const char *const *text, int32_t icount, int32_t ocount, int32_t last)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return 0;
    sqlitcb *s = t->sqli;
    vlm_cursor7_t older;
    fresh_record(older, t);
    // The arrays are passed for any nonzero count here, while iec_exproc passes them for positive
    // counts only.
    return _iqslct(&older, text, icount, items_if(s->helper7_in, icount != 0), ocount,
                   items_if(s->helper7_out, ocount != 0), last);
}

VLM_API int32_t iec_exproc(const char *proc, int32_t icount, int32_t ocount, int32_t last)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return 0;
    sqlitcb *s = t->sqli;
    vlm_cursor7_t older;
    fresh_record(older, t);
    // The callee takes a null-terminated list of text pieces, so the single text needs the closing
    // null.
    const char *record[2] = {proc, nullptr};
    return _iqexproc(&older, record, icount, items_if(s->helper7_in, icount > 0), ocount,
                     items_if(s->helper7_out, ocount > 0), last, 1);
}

VLM_API int32_t iec_execute(const char *name, int32_t icount, const char *iname, int32_t ocount,
                            const char *oname, int32_t last)
{
    sqlitcb *s = helper_block();
    if (s == nullptr)
        return 0;
    // A named descriptor takes precedence over the thread's own. The count serves only as a
    // switch: the whole descriptor is passed, with the item count set when it was prepared.
    sqlda7 *in = iname == nullptr && icount > 0 ? &s->helper7_in : nullptr;
    sqlda7 *out = oname == nullptr && ocount > 0 ? &s->helper7_out : nullptr;
    return _iqexecute(_iqlocate_cursor(name, 1), in, iname, nullptr, out, oname, nullptr, last);
}

VLM_API int32_t iec_copen(const char *name, int32_t n, sqlda7 *desc, const char *iname,
                          int32_t using_flag, int32_t reoptimize)
{
    sqlitcb *s = helper_block();
    if (s == nullptr)
        return 0;
    // A positive count selects the thread's input descriptor; otherwise the caller's goes through,
    // null included.
    return _iqdcopen(_iqlocate_cursor(name, 0), n > 0 ? &s->helper7_in : desc, iname, nullptr,
                     using_flag, reoptimize);
}

VLM_API int32_t iec_nftch(const char *name, int32_t ocount, int32_t icount, int32_t spec2,
                          int32_t spec1, sqlda7 *odesc, sqlda7 *idesc, int32_t spec3,
                          const char *oname)
{
    sqlitcb *s = helper_block();
    if (s == nullptr)
        return 0;
    // The parameters arrive with the second value before the first and the third after the
    // descriptors; they are put back in order here. Outputs also precede inputs in this signature
    // but follow them in the call below.
    _FetchSpec spec{spec1, spec2, spec3};
    return _iqcftch(_iqlocate_cursor(name, 0), icount > 0 ? &s->helper7_in : idesc,
                    ocount > 0 ? &s->helper7_out : odesc, oname, &spec);
}

VLM_API int32_t iec_insput(const char *name, int32_t n, sqlda7 *desc, const char *iname)
{
    sqlitcb *s = helper_block();
    if (s == nullptr)
        return 0;
    return _iqcput(_iqlocate_cursor(name, 0), n > 0 ? &s->helper7_in : desc, iname);
}

VLM_API int32_t iec_dclcur(const char *name, const char *const *text, int32_t icount,
                           int32_t ocount, int32_t last)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return 0;
    sqlitcb *s = t->sqli;
    vlm_cursor7_t *older = _iqlocate_cursor(name, 0);
    if (older != nullptr) {
        vlm_cursor_t *current = c07_rt.service29(older);
        // A nonzero statement type marks a record that was declared or used before: only its bind
        // lists are released. A record with type 0 is set up afresh instead and copied to its
        // older form.
        if (current != nullptr && current->_SQCstmttype != 0) {
            if (current->_SQCnibind > 0)
                crtv_free_if(current->_SQCibind);
            if (current->_SQCnobind > 0)
                crtv_free_if(current->_SQCobind);
            // Cleared in both records, since either could otherwise lead to a list just freed.
            current->_SQCibind = current->_SQCobind = nullptr;
            current->_SQCnibind = current->_SQCnobind = 0;
            older->_SQCibind = older->_SQCobind = nullptr;
            older->_SQCnibind = older->_SQCnobind = 0;
        } else if (current != nullptr) {
            c07_rt._sqsetup_tcb(current, t);
            c07_rt.service26(current, older);
        }
    }
    sqlda7 in{};
    sqlda7 out{};
    // Copies limit the declare to the counts given: with 5 items prepared and a count of 2, two
    // are passed. If a copy fails, the declare still runs, with a null descriptor and -406
    // pending.
    const bool have_in = icount > 0 && copy_items(s, s->helper7_in, icount, in);
    const bool have_out = ocount > 0 && copy_items(s, s->helper7_out, ocount, out);
    const int32_t rc =
        _iqcdcl(older, name, text, have_in ? &in : nullptr, have_out ? &out : nullptr, last);
    // The arrays end here, so the declare must not keep pointers to them. Both are null when no
    // copy was made.
    crtv_free_if(in.sqlvar);
    crtv_free_if(out.sqlvar);
    return rc;
}

VLM_API int32_t iec_dyndcl(const char *name, const char *stmt_name, int32_t last)
{
    // The cursor is looked up with flag 0 and the statement with flag 1, so each name is sought as
    // its own kind.
    return _iqcddcl(_iqlocate_cursor(name, 0), name, _iqlocate_cursor(stmt_name, 1), last);
}

VLM_API int32_t iec_describe(const char *name, sqlda7 **out, const char *desc_name)
{
    return _iqdescribe(_iqlocate_cursor(name, 1), out, desc_name);
}

VLM_API int32_t iec_free(const char *name)
{
    // This and the calls below go to the runtime by name, without an older record; an import that
    // is not bound gives 0.
    return c07_rt.sqli_mt_free != nullptr ? c07_rt.sqli_mt_free(name) : 0;
}

VLM_API int32_t iec_close(const char *name)
{
    return c07_rt.sqli_mt_close != nullptr ? c07_rt.sqli_mt_close(name) : 0;
}

VLM_API int32_t iec_flush(const char *name)
{
    return c07_rt.sqli_mt_flush != nullptr ? c07_rt.sqli_mt_flush(name) : 0;
}

VLM_API int32_t iec_database(const char *name, int32_t exclusive)
{
    return c07_rt.sqli_db_open != nullptr ? c07_rt.sqli_db_open(name, exclusive) : 0;
}

VLM_API void iec_connect(int32_t kind, const char *dbenv, const char *name, const char *user,
                         const char *password, int32_t concurrent)
{
    _iqconnect(kind, dbenv, name, user, password, concurrent);
}

VLM_API int32_t iec_disconnect(int32_t kind, const char *name)
{
    return c07_rt.sqli_connect_close != nullptr ? c07_rt.sqli_connect_close(kind, name, 0, 0)
                                                : 0;
}

VLM_API int32_t iec_setconnect(int32_t kind, const char *name)
{
    return c07_rt.sqli_connect_set != nullptr ? c07_rt.sqli_connect_set(kind, name, 0) : 0;
}

VLM_API void iec_stop(void)
{
    if (c07_rt.sqli_stop_whenever != nullptr)
        c07_rt.sqli_stop_whenever();
}

// The one end of the process in the library: through the C-runtime table's exit slot.
VLM_API void iec_rerror(const char *text)
{
    if (FILE *err = crtv_stdstreams(2); err != nullptr) {
        crtv_fprintf(err, "\nTARN RUNTIME ERROR\n");
        crtv_fprintf(err, "TARN: %s\n", text != nullptr ? text : "");
        // Flushed here so that the report does not depend on what the replaceable exit slot does
        // with open streams.
        crtv_fflush(err);
    }
    // Reached even when there is no error stream to report on.
    crtv_exit(1);
}

} // extern "C"
