/* Everything that generated code and embedded-SQL programs include. */
#ifndef SQLHDR_H
#define SQLHDR_H

#include <stdint.h>
#include <stdlib.h>

#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlda.h"
#include "sqldesc.h"
#include "decimal.h"
#include "sqliapi.h"
#include "sqlimt.h"
#include "typed_value.h"
#include "vlmbytes.h"
#include "vlmdate.h"
#include "vlmenv.h"
#include "vlmlocale.h"
#include "vlmmsg.h"
#include "vlmpaths.h"
#include "vlmvar.h"

VLM_BEGIN_DECLS

/* ALLOCATE COLLECTION and ROW: a new value for the host variable, typed by the description
   rows (to the first row after the first whose seqno is 0) or untyped; DEALLOCATE: the value
   freed and the variable set to null. */
VLM_API int32_t sqli_cl_alloc(int32_t version, vlm_collection_t **var, struct vlm_typerow_struct *rows);
VLM_API int32_t vlm_cl_dealloc(vlm_collection_t **var);

/* SELECT ... INTO and EXECUTE PROCEDURE ... INTO in the statement block: the sqlcode (100
   when no row was found). */
VLM_API int32_t sqli_slct(int32_t version, vlm_cursor_t *cursor, const char *const *text,
                          int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                          sqlvar_struct *outputs, int32_t null_needs_ind, int32_t unused,
                          void *coll, int32_t coll_flag);
VLM_API int32_t sqli_slct_tcb(int32_t version, vlm_cursor_t *cursor, const char *const *text,
                              int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                              sqlvar_struct *outputs, int32_t null_needs_ind, int32_t unused,
                              void *coll, int32_t coll_flag, struct alltcb *t);
VLM_API int32_t sqli_proc_exec_2(int32_t version, vlm_cursor_t *cursor,
                                 const char *const *text, int32_t icount,
                                 sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs,
                                 int32_t desc_flag, int32_t null_needs_ind, int32_t release);
VLM_API int32_t sqli_proc_exec_2_tcb(int32_t version, vlm_cursor_t *cursor,
                                     const char *const *text, int32_t icount,
                                     sqlvar_struct *inputs, int32_t ocount,
                                     sqlvar_struct *outputs, int32_t desc_flag,
                                     int32_t null_needs_ind, int32_t release,
                                     struct alltcb *t);
VLM_API int32_t sqli_stmt_tcb(int32_t version, struct _vlm_statement *r, const char *const *text,
                              int32_t count, sqlvar_struct *inputs, value *vals, void *coll1,
                              void *coll2, void *coll3, void *coll4, void *coll5,
                              int32_t coll_flag, struct alltcb *t);

/* GET DIAGNOSTICS over the host-variable table of generated code (its rows up to the one
   whose item code is 0). */
static inline int32_t vlm_diag_get_htab(int32_t version, const vlm_hostvar_t *tab,
                                        int32_t exception, void *t, int threaded)
{
    int32_t n = 0, i, rc;
    sqli_diag_item *items;
    while (tab[n].fieldtype != 0)
        ++n;
    items = (sqli_diag_item *)calloc((size_t)n + 1, sizeof *items);
    if (items == NULL)
        return -406;
    for (i = 0; i < n; ++i) {
        items[i].hostaddr = tab[i].hostaddr;
        items[i].itemcode = tab[i].fieldtype;
        items[i].hosttype = tab[i].hosttype;
        items[i].hostlen = tab[i].hostlen;
    }
    rc = threaded ? sqli_diag_get_tcb(version, items, exception, (struct alltcb *)t)
                  : sqli_diag_get(version, items, exception);
    free(items);
    return rc;
}

VLM_END_DECLS

/* ---- Names of the preprocessor's generated code ------------------------------------------
   Defined for C unless VLM_NO_EMBEDDED_NAMES is defined; a C++ source asks for them with
   VLM_EMBEDDED_NAMES (the kit's own C++ code, which uses some of these names for its
   records, does not).  The call names below are macros over the functions of the same
   name: a program that declares one of them itself does so before including this header. */
#if (!defined(__cplusplus) && !defined(VLM_NO_EMBEDDED_NAMES)) || defined(VLM_EMBEDDED_NAMES)

/* ---- The status of the last statement ------------------------------------------------ */

/* FETCH and SELECT found no (more) rows. */
#define SQLNOTFOUND 100

/* The status accessors: the calling thread's sqlcode cell, SQLSTATE text and sqlca.  The
   "_tcb" forms take the thread context of the calling thread; the SQLSTATE one gives the
   text as an array of its six bytes. */
#define vlm_sqlcode() (fnsqlcode())
#define vlm_sqlstate() (fnsqlstate())
#define vlm_sqlca() (fnsqlca())
#define vlm_sqlcode_tcb(t) ((void)(t), fnsqlcode())
#define vlm_sqlstate_tcb(t) ((void)(t), (char (*)[6])fnsqlstate())
#define vlm_sqlca_tcb(t) ((void)(t), fnsqlca())

/* Generated code switches these to their "_tcb" forms between the statements that begin
   and end a thread context. */
#define SQLCODE (*(vlm_sqlcode()))
#define SQLSTATE ((char *)(vlm_sqlstate()))
#define sqlca (*(vlm_sqlca()))
#define __cntxtnm (void *)NULL

/* ---- Calls the runtime has in one form only ----------------------------------------- */

#define sqli_prep_tcb(v, n, x, l, m, y, p, c, t) sqli_prep(v, n, x, l, m, y, p, c)
#define sqli_curs_locate_tcb(v, n, f, t) sqli_curs_locate(v, n, f)
#define sqli_curs_put_tcb(v, c, d, n, t) sqli_curs_put(v, c, d, n)
#define sqli_defprep_set_tcb(m, t) sqli_defprep_set(m)
#define sqli_cl_alloc_tcb(v, c, r, t) sqli_cl_alloc(v, c, r)
#define vlm_cl_dealloc_tcb(c, t) vlm_cl_dealloc(c)
#define sqli_db_close_tcb(t) sqli_db_close()
#define sqli_setdormant(m) sqli_setdormant_tcb((int16_t)(m), (struct alltcb *)sqli_mt_gettcb())
#define sqli_mt_alloc_isqlda_tcb(v, n, t) sqli_mt_alloc_isqlda(v, n)
#define sqli_mt_alloc_osqlda_tcb(v, n, t) sqli_mt_alloc_osqlda(v, n)
#define sqli_mt_ibind_tcb(a, b, c, d, e, f, g, h, i, j, k, l, m, n, t) \
    sqli_mt_ibind(a, b, c, d, e, f, g, h, i, j, k, l, m, n)
#define sqli_mt_obind_tcb(a, b, c, d, e, f, g, h, i, j, k, l, m, n, t) \
    sqli_mt_obind(a, b, c, d, e, f, g, h, i, j, k, l, m, n)

/* ---- Argument forms of generated code ------------------------------------------------ */

/* Generated code passes its statement-text array as (char **), the statement type and
   insert position of sqli_stmt as integers, the literal table of sqli_slct as a pointer
   and its connection record as a vlm_conn_t; these give the calls the types they take. */
#define VLM_TEXT_(x) ((const char *const *)(x))
#define VLM_IPTR_(x) ((void *)(intptr_t)(x))
#define sqli_stmt(v, r, x, n, i, vals, c1, c2, c3, c4, c5, f) \
    sqli_stmt(v, r, VLM_TEXT_(x), n, i, vals, c1, c2, c3, VLM_IPTR_(c4), VLM_IPTR_(c5), f)
#define sqli_stmt_tcb(v, r, x, n, i, vals, c1, c2, c3, c4, c5, f, t) \
    sqli_stmt_tcb(v, r, VLM_TEXT_(x), n, i, vals, c1, c2, c3, VLM_IPTR_(c4), VLM_IPTR_(c5), f, \
                  (struct alltcb *)(t))
#define sqli_slct(v, c, x, ni, i, no, o, k, lit, nm, f) \
    sqli_slct(v, c, VLM_TEXT_(x), ni, i, no, o, k, (int32_t)(intptr_t)(lit), nm, f)
#define sqli_slct_tcb(v, c, x, ni, i, no, o, k, lit, nm, f, t) \
    sqli_slct_tcb(v, c, VLM_TEXT_(x), ni, i, no, o, k, (int32_t)(intptr_t)(lit), nm, f, \
                  (struct alltcb *)(t))
#define sqli_curs_decl_stat(v, c, n, x, i, o, fl, lit, nm, y, p, f) \
    sqli_curs_decl_stat(v, c, n, VLM_TEXT_(x), i, o, fl, lit, nm, y, p, f)
#define sqli_curs_decl_stat_tcb(v, c, n, x, i, o, fl, lit, nm, y, p, f, t) \
    sqli_curs_decl_stat_tcb(v, c, n, VLM_TEXT_(x), i, o, fl, lit, nm, y, p, f, \
                            (struct alltcb *)(t))
#define sqli_mt_dclcur(v, n, x, ni, no, fl, lit, nm, y, p, f) \
    sqli_mt_dclcur(v, n, VLM_TEXT_(x), ni, no, fl, lit, nm, y, p, f)
#define sqli_mt_dclcur_tcb(v, n, x, ni, no, fl, lit, nm, y, p, f, t) \
    sqli_mt_dclcur_tcb(v, n, VLM_TEXT_(x), ni, no, fl, lit, nm, y, p, f, (struct alltcb *)(t))
#define sqli_proc_exec_2(v, c, x, ni, i, no, o, d, k, r) \
    sqli_proc_exec_2(v, c, VLM_TEXT_(x), ni, i, no, o, d, k, r)
#define sqli_proc_exec_2_tcb(v, c, x, ni, i, no, o, d, k, r, t) \
    sqli_proc_exec_2_tcb(v, c, VLM_TEXT_(x), ni, i, no, o, d, k, r, (struct alltcb *)(t))
#define vlm_free_conn_user(r) vlm_free_conn_user((void **)(r))


/* A GET DIAGNOSTICS of generated code passes its vlm_hostvar_t table; a program's own
   sqli_diag_item list goes to the runtime as it is. */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define sqli_diag_get(v, tab, e)                                                             \
    _Generic((tab),                                                                          \
        vlm_hostvar_t *: vlm_diag_get_htab(v, (const vlm_hostvar_t *)(const void *)(tab), e,  \
                                           NULL, 0),                                         \
        default: (sqli_diag_get)(v, (sqli_diag_item *)(void *)(tab), e))
#define sqli_diag_get_tcb(v, tab, e, t)                                                      \
    _Generic((tab),                                                                          \
        vlm_hostvar_t *: vlm_diag_get_htab(v, (const vlm_hostvar_t *)(const void *)(tab), e,  \
                                           t, 1),                                            \
        default: (sqli_diag_get_tcb)(v, (sqli_diag_item *)(void *)(tab), e,                  \
                                     (struct alltcb *)(t)))
#endif

#endif /* generated code */

/* The preprocessor's temporaries in declarations are set and never read. */
#if defined(__GNUC__)
#define VLM_SETONLY __attribute__((unused))
#else
#define VLM_SETONLY
#endif

#endif
