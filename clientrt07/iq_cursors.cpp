// The older statement functions over older cursor records: each takes the thread's block,
// the current cursor of the record, converts its older inputs, runs the runtime's function
// and gives the results back into the older records, in that order.  A failed conversion
// releases what was made so far and returns -1 with -406 in the sqlca.
#include "iq_support.h"

#include "include/clientrt07.h"

#include <cstddef>

namespace {

// Everything one call converted, released in reverse on every way out.  (Its members start
// from their own initialisers, one store each: a brace-initialised whole would be cleared
// with one string instruction, which costs more than a FETCH's own conversions.)
struct conversions {
    explicit conversions(alltcb *thread) : t(thread) {}
    alltcb *t;
    c07_cursor cursor;
    c07_desc in;
    c07_desc out;
    c07_values values;

    // A failure after some conversions: nothing is copied back anywhere.
    int32_t fail()
    {
        c07_values_end(values);
        c07_desc_end(out, false, t);
        c07_desc_end(in, false, t);
        c07_cursor_drop(cursor);
        return -1;
    }
    // The end of an ordinary call: the output descriptor copied back when asked.
    int32_t finish(int32_t rc, bool copy_out)
    {
        c07_cursor_give_back(cursor, t);
        c07_desc_end(in, false, t);
        c07_desc_end(out, copy_out, t);
        c07_values_end(values);
        return rc;
    }
};

// The input side of OPEN and EXECUTE: a descriptor only without a descriptor name, value
// records only under the conditions of c07_values_wanted.
bool take_inputs(conversions &cv, sqlda7 *idesc, const char *idesc_name, value7 *ivalues)
{
    if (idesc_name == nullptr && !c07_desc_take(cv.in, idesc, 1, cv.t))
        return false;
    vlm_cursor_t *c = cv.cursor.current;
    if (c07_values_wanted(ivalues, idesc, idesc_name, c) &&
        !c07_values_take(cv.values, ivalues, c->_SQCnibind, cv.t))
        return false;
    return true;
}

// SELECT ... INTO and EXECUTE PROCEDURE: a null record is refused; both item arrays are
// converted; the give-back copies every output item into its older item.
template <typename Run>
int32_t items_call(vlm_cursor7_t *older, int32_t icount, sqlvar7_struct *inputs, int32_t ocount,
                   sqlvar7_struct *outputs, Run run)
{
    alltcb *t = c07_thread();
    if (t == nullptr)
        return -1;
    if (older == nullptr) {
        c07_rt._iqseterr_tcb(C07_E_NOCURSOR, t);
        return -1;
    }
    c07_cursor cursor;
    if (!c07_cursor_take(cursor, older, t))
        return -1;
    c07_items in, out;
    if (!c07_items_take(in, inputs, icount, 1, t) || !c07_items_take(out, outputs, ocount, 0, t)) {
        c07_items_end(out, t);
        c07_items_end(in, t);
        c07_cursor_drop(cursor);
        return -1;
    }
    const int32_t rc = run(cursor.current, in.current, out.current, t);
    c07_cursor_give_back(cursor, t);
    c07_items_copy_back(out);
    c07_items_end(in, t);
    c07_items_end(out, t);
    return rc;
}

// The functions that convert only the cursor.
template <typename Run> int32_t cursor_call(vlm_cursor7_t *older, Run run)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, older, cv.t))
        return -1;
    return cv.finish(run(cv.cursor.current, cv.t), false);
}

// The size of one block holding an older descriptor and `n` items behind it (the item array
// aligned for its type); 0 when it does not fit a size.
size_t describe_block_size(int32_t n, size_t *items_at)
{
    constexpr size_t align = alignof(sqlvar7_struct);
    const size_t head = (sizeof(sqlda7) + align - 1) / align * align;
    const size_t count = n > 0 ? static_cast<size_t>(n) : 0;
    if (count > (SIZE_MAX - head) / sizeof(sqlvar7_struct))
        return 0;
    *items_at = head;
    return head + count * sizeof(sqlvar7_struct);
}

} // namespace

extern "C" {

VLM_API int32_t _iqexecute(vlm_cursor7_t *stmt, sqlda7 *idesc, const char *idesc_name,
                           value7 *ivalues, sqlda7 *odesc, const char *odesc_name, void *,
                           int32_t last)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, stmt, cv.t) || !take_inputs(cv, idesc, idesc_name, ivalues) ||
        (odesc_name == nullptr && !c07_desc_take(cv.out, odesc, 0, cv.t)))
        return cv.fail();
    const int32_t rc = c07_rt.sqli_exec_tcb(C07_VERSION, cv.cursor.current, cv.in.current,
                                            idesc_name, cv.values.current, cv.out.current,
                                            odesc_name, nullptr, last, cv.t);
    return cv.finish(rc, true);
}

VLM_API int32_t _iqslct(vlm_cursor7_t *cursor, const char *const *text, int32_t icount,
                        sqlvar7_struct *inputs, int32_t ocount, sqlvar7_struct *outputs,
                        int32_t last)
{
    return items_call(cursor, icount, inputs, ocount, outputs,
                      [&](vlm_cursor_t *c, sqlvar_struct *in, sqlvar_struct *out, alltcb *t) {
                          return c07_rt.sqli_slct_tcb(C07_VERSION, c, text, icount, in, ocount,
                                                      out, last, 0, nullptr, 0, t);
                      });
}

VLM_API int32_t _iqexproc(vlm_cursor7_t *cursor, const char *const *proc, int32_t icount,
                          sqlvar7_struct *inputs, int32_t ocount, sqlvar7_struct *outputs,
                          int32_t desc_flag, int32_t release)
{
    return items_call(cursor, icount, inputs, ocount, outputs,
                      [&](vlm_cursor_t *c, sqlvar_struct *in, sqlvar_struct *out, alltcb *t) {
                          return c07_rt.sqli_proc_exec_2_tcb(C07_VERSION, c, proc, icount, in,
                                                             ocount, out, 0, desc_flag, release,
                                                             t);
                      });
}

VLM_API int32_t _iqcdcl(vlm_cursor7_t *cursor, const char *name, const char *const *text,
                        sqlda7 *idesc, sqlda7 *odesc, int32_t options)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, cursor, cv.t) || !c07_desc_take(cv.in, idesc, 1, cv.t) ||
        !c07_desc_take(cv.out, odesc, 0, cv.t))
        return cv.fail();
    const int32_t rc = c07_rt.sqli_curs_decl_stat_tcb(C07_VERSION, cv.cursor.current, name, text,
                                                      cv.in.current, cv.out.current, options,
                                                      nullptr, nullptr, 0, 0, 0, cv.t);
    return cv.finish(rc, false);
}

VLM_API int32_t _iqcddcl(vlm_cursor7_t *cursor, const char *name, vlm_cursor7_t *stmt,
                         int32_t options)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    c07_cursor st;
    if (!c07_cursor_take(cv.cursor, cursor, cv.t))
        return -1;
    if (!c07_cursor_take(st, stmt, cv.t))
        return cv.fail();
    const int32_t rc = c07_rt.sqli_curs_decl_dynm_tcb(C07_VERSION, cv.cursor.current, name,
                                                      st.current, options, 0, cv.t);
    cv.finish(rc, false);
    // The statement's block now knows its cursor: its older record is brought up to date.
    if (st.older != nullptr) {
        c07_rt.service26(st.current, st.older);
        if (st.made != 0)
            crtv_free(st.current);
    }
    return rc;
}

VLM_API int32_t _iqdcopen(vlm_cursor7_t *cursor, sqlda7 *idesc, const char *idesc_name,
                          value7 *ivalues, int32_t using_flag, int32_t reoptimize)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, cursor, cv.t) || !take_inputs(cv, idesc, idesc_name, ivalues))
        return cv.fail();
    const int32_t rc = c07_rt.sqli_curs_open_tcb(C07_VERSION, cv.cursor.current, cv.in.current,
                                                 idesc_name, cv.values.current, using_flag,
                                                 reoptimize, cv.t);
    return cv.finish(rc, false);
}

VLM_API int32_t _iqclose(vlm_cursor7_t *cursor)
{
    return cursor_call(cursor, [](vlm_cursor_t *c, alltcb *t) {
        return c07_rt.sqli_curs_close_tcb(C07_VERSION, c, t);
    });
}

VLM_API int32_t _iqflush(vlm_cursor7_t *cursor)
{
    return cursor_call(cursor, [](vlm_cursor_t *c, alltcb *t) {
        return c07_rt.sqli_curs_flush_tcb(C07_VERSION, c, t);
    });
}

VLM_API int32_t _iqfree(vlm_cursor7_t *cursor)
{
    return cursor_call(cursor, [](vlm_cursor_t *c, alltcb *t) {
        return c07_rt.sqli_curs_free_tcb(C07_VERSION, c, t);
    });
}

VLM_API int32_t _iqsetautofree(vlm_cursor7_t *cursor, int32_t mode)
{
    return cursor_call(cursor, [mode](vlm_cursor_t *c, alltcb *t) {
        return c07_rt.sqli_autofree_set_tcb(C07_VERSION, c, mode, t);
    });
}

VLM_API int32_t _iqdescribe(vlm_cursor7_t *stmt, sqlda7 **out, const char *desc_name)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, stmt, cv.t))
        return -1;
    sqlda *made = nullptr;
    const int32_t rc = c07_rt.sqli_describe_stmt_tcb(C07_VERSION, cv.cursor.current,
                                                     out != nullptr ? &made : nullptr, desc_name,
                                                     cv.t);
    cv.finish(rc, false);
    if (made == nullptr)
        return rc;
    // One block for the older descriptor and its items, freed with one free.
    size_t items_at = 0;
    const size_t size = describe_block_size(made->sqld, &items_at);
    void *block = size != 0 ? crtv_calloc(1, size) : nullptr;
    if (block == nullptr) {
        crtv_free(made);
        c07_rt._iqseterr_tcb(C07_E_NOMEM, cv.t);
        return -1;
    }
    auto *d = static_cast<sqlda7 *>(block);
    d->sqlvar = made->sqld > 0
                    ? reinterpret_cast<sqlvar7_struct *>(static_cast<char *>(block) + items_at)
                    : nullptr;
    if (c07_rt.service27(made, d, 0) != 0) {
        crtv_free(block);
        crtv_free(made);
        return -1;
    }
    crtv_free(made);
    *out = d;
    return rc;
}

VLM_API int32_t _iqcput(vlm_cursor7_t *cursor, sqlda7 *idesc, const char *idesc_name)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, cursor, cv.t) ||
        (idesc_name == nullptr && !c07_desc_take(cv.in, idesc, 1, cv.t)))
        return cv.fail();
    const int32_t rc = c07_rt.sqli_curs_put(C07_VERSION, cv.cursor.current, cv.in.current,
                                            idesc_name);
    return cv.finish(rc, false);
}

VLM_API int32_t _iqcftch(vlm_cursor7_t *cursor, sqlda7 *idesc, sqlda7 *odesc,
                         const char *odesc_name, _FetchSpec *spec)
{
    conversions cv(c07_thread());
    if (cv.t == nullptr)
        return -1;
    if (!c07_cursor_take(cv.cursor, cursor, cv.t) || !c07_desc_take(cv.in, idesc, 1, cv.t) ||
        (odesc_name == nullptr && !c07_desc_take(cv.out, odesc, 0, cv.t)))
        return cv.fail();
    const int32_t rc = c07_rt.sqli_curs_fetch_tcb(C07_VERSION, cv.cursor.current, cv.in.current,
                                                  cv.out.current, odesc_name, spec, cv.t);
    return cv.finish(rc, true);
}

} // extern "C"
