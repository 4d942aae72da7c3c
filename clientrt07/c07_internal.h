// What the compatibility library's files share: the runtime's functions it calls (bound by
// ordinal when the library is attached), its own C-runtime table and its attach state.
#ifndef CLIENTRT07_C07_INTERNAL_H
#define CLIENTRT07_C07_INTERNAL_H

#include <cstdint>
#include <type_traits>

#include "oslib/crt_vector.h"
#include "platform/module.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlrec7.h"

struct alltcb;

// The runtime's statement functions and services, in the runtime's own signatures.
#define C07_RT_IMPORTS(X)                                                                       \
    X(service17, 899, void *(void))                                                             \
    X(CheckAlltcbInit, 1004, void *(void))                                                      \
    X(service18, 923, vlm_cursor7_t *(vlm_cursor_t *))                                          \
    X(service19, 924, void(sqlda *, sqlda7 *, int32_t, int32_t, alltcb *))                      \
    X(service20, 925, void(vlm_cursor7_t *, vlm_cursor_t *, int32_t, alltcb *))                 \
    X(service21, 926, value *(const value7 *, int32_t, alltcb *))                               \
    X(service22, 927, sqlda *(const sqlda7 *, int32_t, alltcb *))                               \
    X(service23, 928, vlm_cursor_t *(const vlm_cursor7_t *, int32_t *, alltcb *))               \
    X(service24, 929, sqlvar_struct *(const sqlvar7_struct *, int32_t, int32_t, alltcb *))      \
    X(service25, 930, void(const sqlvar_struct *, sqlvar7_struct *))                            \
    X(service26, 931, void(const vlm_cursor_t *, vlm_cursor7_t *))                              \
    X(service27, 932, int32_t(const sqlda *, sqlda7 *, int32_t))                                \
    X(service29, 934, vlm_cursor_t *(const vlm_cursor7_t *))                                    \
    X(copyhvar7to9_tcb, 1024,                                                                   \
      int32_t(const vlm_hostvar7_t *, vlm_hostvar_t **, int32_t, alltcb *))                     \
    X(_iqseterr_tcb, 970, void(int32_t, alltcb *))                                              \
    X(sqli_prep, 74,                                                                            \
      vlm_cursor_t *(int32_t, const char *, const char *, void *, void *, int32_t, int32_t,     \
                     int32_t))                                                                  \
    X(sqli_curs_locate, 32, vlm_cursor_t *(int32_t, const char *, int32_t))                     \
    X(sqli_stop_whenever, 56, void(void))                                                       \
    X(service14, 900, int32_t(sqlvar_struct *, int32_t))                                        \
    X(_sqsetup_tcb, 68, void(vlm_cursor_t *, alltcb *))                                         \
    X(sqli_mt_free, 104, int32_t(const char *))                                                 \
    X(sqli_mt_close, 106, int32_t(const char *))                                                \
    X(sqli_mt_flush, 108, int32_t(const char *))                                                       \
    X(sqli_exec_immed, 80, int32_t(const char *))                                               \
    X(sqli_exec_tcb, 964,                                                                       \
      int32_t(int32_t, vlm_cursor_t *, sqlda *, const char *, value *, sqlda *, const char *,   \
              void *, int32_t, alltcb *))                                                       \
    X(sqli_db_open, 48, int32_t(const char *, int32_t))                                         \
    X(sqli_db_close, 50, int32_t(void))                                                         \
    X(sqli_trans_begin, 12, int32_t(void))                                                      \
    X(sqli_trans_commit, 16, int32_t(void))                                                     \
    X(sqli_trans_rollback, 18, int32_t(void))                                                   \
    X(sqli_stmt_tcb, 966,                                                                       \
      int32_t(int32_t, _vlm_statement *, const char *const *, int32_t, sqlvar_struct *,        \
              value *, void *, void *, void *, void *, void *, int32_t, alltcb *))              \
    X(sqli_slct_tcb, 968,                                                                       \
      int32_t(int32_t, vlm_cursor_t *, const char *const *, int32_t, sqlvar_struct *, int32_t, \
              sqlvar_struct *, int32_t, int32_t, void *, int32_t, alltcb *))                    \
    X(sqli_proc_exec_2_tcb, 998,                                                                \
      int32_t(int32_t, vlm_cursor_t *, const char *const *, int32_t, sqlvar_struct *, int32_t, \
              sqlvar_struct *, int32_t, int32_t, int32_t, alltcb *))                            \
    X(sqli_proc_create, 64, int32_t(const char *))                                              \
    X(sqli_curs_decl_stat_tcb, 972,                                                             \
      int32_t(int32_t, vlm_cursor_t *, const char *, const char *const *, sqlda *, sqlda *,    \
              int32_t, void *, void *, int32_t, int32_t, int32_t, alltcb *))                    \
    X(sqli_curs_decl_dynm_tcb, 974,                                                             \
      int32_t(int32_t, vlm_cursor_t *, const char *, vlm_cursor_t *, int32_t, int32_t,         \
              alltcb *))                                                                        \
    X(sqli_curs_open_tcb, 976,                                                                  \
      int32_t(int32_t, vlm_cursor_t *, sqlda *, const char *, value *, int32_t, int32_t,       \
              alltcb *))                                                                        \
    X(sqli_curs_close_tcb, 1012, int32_t(int32_t, vlm_cursor_t *, alltcb *))                    \
    X(sqli_curs_flush_tcb, 990, int32_t(int32_t, vlm_cursor_t *, alltcb *))                     \
    X(sqli_curs_free_tcb, 1014, int32_t(int32_t, vlm_cursor_t *, alltcb *))                     \
    X(sqli_autofree_set_tcb, 988, int32_t(int32_t, vlm_cursor_t *, int32_t, alltcb *))          \
    X(sqli_describe_stmt_tcb, 992,                                                              \
      int32_t(int32_t, vlm_cursor_t *, sqlda **, const char *, alltcb *))                       \
    X(sqli_curs_put, 72, int32_t(int32_t, vlm_cursor_t *, sqlda *, const char *))               \
    X(sqli_curs_fetch_tcb, 986,                                                                 \
      int32_t(int32_t, vlm_cursor_t *, sqlda *, sqlda *, const char *, _FetchSpec *, alltcb *)) \
    X(sqli_desc_alloc, 4, int32_t(const char *, int32_t))                                       \
    X(sqli_desc_dealloc, 82, int32_t(const char *))                                             \
    X(sqli_desc_get_tcb, 994,                                                                   \
      int32_t(int32_t, const char *, int32_t, vlm_hostvar_t *, int32_t, alltcb *))              \
    X(sqli_desc_set_tcb, 996,                                                                   \
      int32_t(int32_t, const char *, int32_t, vlm_hostvar_t *, int32_t, alltcb *))              \
    X(sqli_diag_get_tcb, 1002, int32_t(int32_t, sqli_diag_item *, int32_t, alltcb *))          \
    X(sqli_connect_open_tcb, 980,                                                               \
      int32_t(int32_t, int32_t, const char *, const char *, void *, int32_t, alltcb *))         \
    X(sqli_connect_close, 38, int32_t(int32_t, const char *, int32_t, int32_t))                 \
    X(sqli_connect_set, 42, int32_t(int32_t, const char *, int32_t))                            \
    X(sqli_defprep_set, 28, int32_t(int32_t))                                                   \
    X(vlm_alloc_conn_user_tcb, 984, void *(const char *, const char *, alltcb *))               \
    X(vlm_free_conn_user, 883, void(void **))                                                   \
    X(_velmcexp, 613, int32_t(int32_t, void *, int32_t))                                        \
    X(rgetmsg, 233, int32_t(int32_t, char *, int32_t))                                          \
    X(rgetlmsg, 234, int32_t(int32_t, char *, int32_t, int32_t *))

// The bound runtime: one pointer per import, of the import's own type.
struct c07_runtime {
#define C07_SLOT(name, ordinal, ...) std::add_pointer_t<__VA_ARGS__> name;
    C07_RT_IMPORTS(C07_SLOT)
#undef C07_SLOT
};
extern c07_runtime c07_rt;

// One import: its ordinal in the runtime, its name, and where its address goes.
struct c07_import {
    uint32_t ordinal;
    const char *name;
    void **slot;
};
// Every import of the library: the statement interface's and the forwarders'.
const c07_import *c07_imports(int32_t *count);
// Binds every import from the module by ordinal: null, or the name of the first import the
// module lacks (then nothing of the module is kept and every slot is empty).
const char *c07_bind_runtime(plat_module *mod);
// Empties every slot (the library then answers as if no thread block could be had).
void c07_unbind_runtime();
// The name of the import that failed the last attach, or null.
const char *c07_missing_import();

// The library's entry, in the shape of the system's library entry notification.
enum c07_reason : int32_t {
    C07_PROCESS_DETACH = 0,
    C07_PROCESS_ATTACH = 1,
    C07_THREAD_ATTACH = 2,
    C07_THREAD_DETACH = 3
};
extern "C" int32_t clientrt07_dllmain(void *module, int32_t reason, void *reserved);
// 1 between process attach and the first process detach.
bool c07_attached();

// The runtime's own replacement of one slot of a C-runtime table, as the runtime's source
// defines it, built here over this library's table.
extern "C" int32_t c07_crtv_replace(int32_t slot, void *fn, int32_t mode);

#endif
