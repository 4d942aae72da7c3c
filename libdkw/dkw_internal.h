// What the routine-interface library's files share: the runtime's functions it calls (bound
// by ordinal once when the library is loaded), the handle records and their tags, the
// thread context and the error path.
#ifndef LIBDKW_DKW_INTERNAL_H
#define LIBDKW_DKW_INTERNAL_H

#include <cstdint>
#include <type_traits>

#include "dtqlib.h"
#include "platform/module.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlda.h"
#include "sqldesc.h"
#include "vlmvar.h"
#include "sqlimt.h"
#include "typed_value.h"
#include "sqliapi.h"
#include "vlmcoll.h"
#include "vlmlo.h"
#include "vlmfparam.h"

// ---- the runtime's imports ------------------------------------------------------------

// The runtime's exports this library calls: name, ordinal in the runtime's table, type.
#define DKW_RT_IMPORTS(X)                                                                     \
    X(_iqseterr, 62, void(int32_t))                                                           \
    X(fnsqlcode, 284, int32_t *(void))                                                        \
    X(fnsqlca, 283, sqlca_s *(void))                                                          \
    X(vlm_getenv, 406, char *(const char *))                                                  \
    X(rgetlmsg, 234, int32_t(int32_t, char *, int32_t, int32_t *))                            \
    X(sqli_diag_get, 46, int32_t(int32_t, sqli_diag_item *, int32_t))                         \
    X(sqli_mt_hostbind, 953,                                                                  \
      void(int32_t, vlm_hostvar_t *, int32_t, int32_t, int32_t, int32_t, char *))             \
    X(vlm_xactevent, 204, int32_t(int16_t *))                                                 \
    X(stleng, 173, int32_t(const char *))                                                     \
    X(stcopy, 171, void(const char *, char *))                                                \
    X(rdownshift, 191, void(char *))                                                          \
    X(lvx_env, 747, void)                                                                     \
    X(sqli_connect_open, 40, int32_t(int32_t, int32_t, const char *, const char *, void *, int32_t)) \
    X(sqli_connect_close, 38, int32_t(int32_t, const char *, int32_t, int32_t))              \
    X(sqli_connect_set, 42, int32_t(int32_t, const char *, int32_t))                          \
    X(vlm_alloc_conn_user, 881, void *(const char *, const char *))                           \
    X(vlm_free_conn_user, 883, void(void **))                                                 \
    X(sqli_stmt, 52,                                                                          \
      int32_t(int32_t, _vlm_statement *, const char *const *, int32_t, sqlvar_struct *, value *, \
              void *, void *, void *, void *, void *, int32_t))                               \
    X(sqli_mt_alloc_isqlda, 943, sqlda *(int32_t, int32_t))                                   \
    X(sqli_mt_ibind, 90,                                                                      \
      void(int32_t, char *, int32_t, int32_t, char *, int32_t, int32_t, char *, int32_t, char *, \
           int32_t, char *, int32_t, int32_t))                                                \
    X(sqgetdbs, 132, int32_t(int32_t *, char **, int32_t, char *, int32_t))                   \
    X(sqli_server_version, 61, char *(void))                                                  \
    X(vlm_iskws, 289, int32_t(void))                                                          \
    X(vlm_int8copy, 661, void(const vlm_int8_t *, vlm_int8_t *))                              \
    X(vlm_int8cvlong, 625, int32_t(int32_t, vlm_int8_t *))                                    \
    X(stcmpr, 174, int32_t(const char *, const char *))                                       \
    X(rtypname, 271, const char *(int32_t))                                                   \
    X(rtypalign, 269, int32_t(int32_t, int32_t))                                              \
    X(rtypmsize, 270, int32_t(int32_t, int32_t))                                              \
    X(rtudesc, 241, int32_t(int32_t, int32_t, char *))                                        \
    X(rtuqual, 1038, int32_t(int32_t, const char *, int32_t *))                               \
    X(dtcvasc, 255, int32_t(const char *, dtime_t *))                                         \
    X(incvasc, 259, int32_t(const char *, intrvl_t *))                                        \
    X(dttoasc, 257, int32_t(const dtime_t *, char *))                                         \
    X(intoasc, 261, int32_t(const intrvl_t *, char *))                                        \
    X(vlm_zq_convert_date, 691, int32_t(int32_t *, const char *, const char *))               \
    X(vlm_zq_convert_number, 697, int32_t(dec_t *, const char *, const char *))               \
    X(vlm_zq_convert_money, 695, int32_t(dec_t *, const char *, const char *))                \
    X(vlm_zq_format_date, 683, int32_t(char *, int32_t, const int32_t *, const char *))       \
    X(vlm_zq_format_number, 689, int32_t(char *, int32_t, const dec_t *, const char *))       \
    X(vlm_zq_format_money, 687, int32_t(char *, int32_t, const dec_t *, const char *))        \
    X(vlm_var_init, 663, int32_t(vlm_Varlena **))                                             \
    X(vlm_var_alloc, 667, int32_t(vlm_Varlena **, int32_t))                                   \
    X(vlm_var_dealloc, 669, int32_t(vlm_Varlena **))                                          \
    X(vlm_var_setdata, 671, int32_t(vlm_Varlena **, const void *, int32_t))                   \
    X(vlm_var_getlen, 10, int32_t(vlm_Varlena **))                                            \
    X(vlm_var_getdata, 8, void *(vlm_Varlena **))                                            \
    X(SqlFreeMem, 290, void(void *, int32_t))                                                 \
    X(sqli_prep, 74,                                                                          \
      vlm_cursor_t *(int32_t, const char *, const char *, void *, void *, int32_t, int32_t, int32_t)) \
    X(sqli_describe_stmt, 76, int32_t(int32_t, vlm_cursor_t *, sqlda **, const char *))       \
    X(sqli_exec, 78,                                                                          \
      int32_t(int32_t, vlm_cursor_t *, sqlda *, const char *, value *, sqlda *, const char *, void *, \
              int32_t))                                                                       \
    X(sqli_desc_alloc, 4, int32_t(const char *, int32_t))                                     \
    X(sqli_desc_dealloc, 82, int32_t(const char *))                                           \
    X(sqli_desc_get, 84, int32_t(int32_t, const char *, int32_t, vlm_hostvar_t *, int32_t))   \
    X(sqli_curs_locate, 32, vlm_cursor_t *(int32_t, const char *, int32_t))                   \
    X(sqli_curs_decl_dynm, 22,                                                                \
      int32_t(int32_t, vlm_cursor_t *, const char *, vlm_cursor_t *, int32_t, int32_t))       \
    X(sqli_curs_open, 30,                                                                     \
      int32_t(int32_t, vlm_cursor_t *, sqlda *, const char *, value *, int32_t, int32_t))     \
    X(sqli_curs_fetch, 24,                                                                    \
      int32_t(int32_t, vlm_cursor_t *, sqlda *, sqlda *, const char *, _FetchSpec *))         \
    X(sqli_curs_close, 36, int32_t(int32_t, vlm_cursor_t *))                                  \
    X(sqli_mt_free, 104, int32_t(const char *))                                               \
    X(sqli_slct, 70,                                                                          \
      int32_t(int32_t, vlm_cursor_t *, const char *const *, int32_t, sqlvar_struct *, int32_t, \
              sqlvar_struct *, int32_t, int32_t, void *, int32_t))                            \
    X(sqldone, 201, int32_t(void))                                                            \
    X(sqlbreak, 134, int32_t(void))                                                           \
    X(sqlbreakcallback_withparams, 1036, int32_t(int32_t, void (*)(int32_t, int32_t), int32_t)) \
    X(vlm_getserial8, 617, void(vlm_int8_t *))                                                \
    X(vlm_lvar_alloc, 705, int32_t(int16_t))                                                  \
    X(rtosqltype, 268, int32_t(int32_t))                                                      \
    X(rtoctype, 703, int32_t(int32_t))                                                        \
    X(rtypwidth, 272, int32_t(int32_t, int32_t))                                              \
    X(vlm_coll_init, 849,                                                                     \
      int32_t(vlm_collection_t *, vlm_cltypeinfo_struct *, int16_t, char *, int32_t))         \
    X(vlm_coll_free, 851, int32_t(vlm_collection_t *))                                        \
    X(vlm_coll_tuple, 873, int32_t(vlm_collection_t *))                                       \
    X(vlm_coll_open, 711, int32_t(vlm_collection_t *, vlm_coll_cur_struct *))                 \
    X(vlm_coll_close, 713, int32_t(vlm_collection_t *, vlm_coll_cur_struct *))                \
    X(vlm_coll_next, 865, int32_t(vlm_collection_t *, vlm_coll_cur_struct *, char **, int32_t *)) \
    X(vlm_coll_insert, 867, int32_t(vlm_collection_t *, char *, int32_t, int32_t))         \
    DKW_RT_ROUTINE_IMPORTS(X)                                                                 \
    DKW_RT_LO_IMPORTS(X)                                                                      \
    DKW_RT_TEXT_IMPORTS(X)

// The text forms of fetched values that result types in text mode give.
#define DKW_RT_TEXT_IMPORTS(X)                                                                \
    X(vlm_zq_format_datetime, 685, int32_t(char *, int32_t, const dtime_t *, const char *))   \
    X(intofmtasc, 265, int32_t(const intrvl_t *, char *, int32_t, const char *))              \
    X(vlm_int8toasc, 639, int32_t(const vlm_int8_t *, char *, int32_t))                       \
    X(rdatastr, 197, int32_t(const char *, int32_t, int32_t, char *, int32_t, int32_t))

// The fast path, and the element cursors, images and packed values of collections.
#define DKW_RT_ROUTINE_IMPORTS(X)                                                             \
    X(_sqgetroutine, 709, int32_t(const char *, tq_fparam *, int32_t *, struct sqlitcb *))  \
    X(_sqfastpath, 707, int32_t(int32_t, sqlda *, sqlda *, tq_fparam *, struct sqlitcb *))  \
    X(stcollection, 733, void(vlm_collection_t *, char *, int32_t))                           \
    X(ldcollection, 734, int32_t(const char *, vlm_collection_t *, int32_t, int32_t, int32_t, void *)) \
    X(vlm_coll_pos, 863, int32_t(vlm_collection_t *, vlm_coll_cur_struct *, int32_t))         \
    X(vlm_coll_delete, 869, int32_t(vlm_collection_t *, vlm_coll_cur_struct *, int32_t))      \
    X(vlm_coll_update, 871, int32_t(vlm_collection_t *, vlm_coll_cur_struct *, char *, int32_t)) \
    X(vlm_coll_set_nested_coll, 875, int32_t(vlm_collection_t *, char *))                     \
    X(vlm_coll_put_coll, 877, int32_t(vlm_collection_t *, char *))                            \
    X(vlm_coll_elem_typeinfo, 857, int32_t(vlm_collection_t *, vlm_cltypeinfo_struct **, int32_t)) \
    X(vlm_cl_card, 621, int32_t(vlm_collection_t *, int32_t *))                               \
    X(rdataval, 195, int32_t(const char *, int32_t, int32_t, value *))                        \
    X(rvaldata, 196, int32_t(value *, char *, int32_t, int32_t))                              \
    X(rcvarval, 276, int32_t(void *, int32_t, value *, int32_t, int16_t *))                   \
    X(rvalcvar, 277, int32_t(value *, void *, int32_t, int32_t, int16_t *))

// Smart large objects and the 8-byte conversions their offsets need.
#define DKW_RT_LO_IMPORTS(X)                                                                  \
    X(vlm_lo_create, 749, int32_t(vlm_lo_create_spec_t *, int32_t, vlm_lo_ts *, int32_t *))     \
    X(vlm_lo_open, 751, int32_t(vlm_lo_ts *, int32_t, int32_t *))                             \
    X(vlm_lo_close, 753, int32_t(int32_t))                                                    \
    X(vlm_lo_seek, 755, int32_t(int32_t, vlm_int8_t *, int32_t, vlm_int8_t *))                 \
    X(vlm_lo_tell, 757, int32_t(int32_t, vlm_int8_t *))                                       \
    X(vlm_lo_truncate, 764, int32_t(int32_t, vlm_int8_t *))                                   \
    X(vlm_lo_filename, 766, int32_t(vlm_lo_ts *, const char *, char *, int32_t))              \
    X(vlm_lo_alter, 768, int32_t(vlm_lo_ts *, vlm_lo_create_spec_t *))                        \
    X(vlm_lo_stat, 770, int32_t(int32_t, vlm_lo_stat_t **))                                   \
    X(vlm_lo_read, 772, int32_t(int32_t, char *, int32_t, int32_t *))                         \
    X(vlm_lo_readwithseek, 774, int32_t(int32_t, char *, int32_t, vlm_int8_t *, int32_t, int32_t *)) \
    X(vlm_lo_write, 776, int32_t(int32_t, const char *, int32_t, int32_t *))                  \
    X(vlm_lo_writewithseek, 778,                                                              \
      int32_t(int32_t, const char *, int32_t, vlm_int8_t *, int32_t, int32_t *))              \
    X(vlm_lo_copy_to_file_sz, 784, char *(vlm_lo_ts *, const char *, int32_t, int32_t *))     \
    X(vlm_lo_copywithoffset_from_file, 786, int32_t(int32_t, const char *, int32_t, int32_t, int32_t)) \
    X(vlm_lo_release, 797, int32_t(vlm_lo_ts *))                                              \
    X(vlm_lo_col_info, 809, int32_t(const char *, vlm_lo_create_spec_t *))                    \
    X(vlm_lo_def_create_spec, 813, int32_t(vlm_lo_create_spec_t **))                          \
    X(vlm_lo_spec_free, 815, int32_t(vlm_lo_create_spec_t *))                                 \
    X(vlm_lo_stat_free, 817, int32_t(vlm_lo_stat_t *))                                        \
    X(vlm_lo_stat_size, 843, int32_t(const vlm_lo_stat_t *, vlm_int8_t *))                    \
    X(vlm_lo_stat_uid, 845, int32_t(const vlm_lo_stat_t *))                                   \
    X(vlm_lo_stat_atime, 847, int32_t(const vlm_lo_stat_t *))                                 \
    X(vlm_lo_stat_mtime_sec, 889, int32_t(const vlm_lo_stat_t *))                             \
    X(vlm_lo_stat_mtime_usec, 891, int32_t(const vlm_lo_stat_t *))                            \
    X(vlm_lo_stat_ctime, 893, int32_t(const vlm_lo_stat_t *))                                 \
    X(vlm_lo_stat_refcnt, 895, int32_t(const vlm_lo_stat_t *))                                \
    X(vlm_int8cvint, 629, int32_t(int32_t, vlm_int8_t *))                                     \
    X(vlm_int8tolong, 627, int32_t(const vlm_int8_t *, int32_t *))

// The bound runtime: one pointer per import, of the import's own type (the data export
// lvx_env as an untyped address: its first word is the client locale).
struct dkw_runtime {
#define DKW_SLOT(name, ordinal, ...) std::add_pointer_t<__VA_ARGS__> name;
    DKW_RT_IMPORTS(DKW_SLOT)
#undef DKW_SLOT
};
extern dkw_runtime dkw_rt;

struct dkw_import {
    uint32_t ordinal;
    const char *name;
    void **slot;
};
// Every import of the library, in table order.
const dkw_import *dkw_imports(int32_t *count);
// Binds every import from the module by ordinal: null, or the import the module lacks (then
// every slot is left empty).
const dkw_import *dkw_bind_runtime(plat_module *mod);
// Empties every slot.
void dkw_unbind_runtime();
// True when every import is bound.
bool dkw_runtime_bound();
// Loads the runtime by name and binds it: the module, or null with every slot empty (the
// library then fails as with a runtime that cannot be reached: tq_init_library gives -1).
// A runtime that lacks an import is refused as the system's loader refuses it: the missing
// ordinal named in a message box, the module released and the last error 127.
plat_module *dkw_load_runtime(const char *name);

// ---- tagged handles ---------------------------------------------------------------------

constexpr uint32_t DKW_ALIVE = 0x5700;
constexpr uint32_t DKW_FREED = 0x5600;

enum dkw_kind : uint32_t {
    DKW_CONNECTION = 0x68,
    DKW_STATEMENT = 0x8d,
    DKW_CALLBACK = 0xca,
    DKW_ERROR_DESC = 0xe7,
    DKW_FUNC_DESC = 0xfd,
    DKW_FPARAM = 0xfb,
    DKW_TYPE_DESC = 0xa7,
    DKW_ROW_DESC = 0xb1,
    DKW_ROW = 0x3b,
    DKW_SAVE_SET = 0x8b,
    DKW_COLLECTION = 0xc1,
    DKW_COLL_DESC = 0xcd,
    DKW_LVARCHAR = 0xfc
};

extern "C" {
// A record of `size` bytes whose first word is the live tag of `kind`; null without memory.
void *vlm_clstalloc(size_t size, uint32_t kind);
// 0 for a pointer, 1 (after -7520 at level 6) for null.
int32_t vlm_validp(const void *p);
// 0 for a live handle of `kind`; else 1 after -7520 (null), -7400 (freed) or -7401 (other).
int32_t vlm_checkp(const void *p, uint32_t kind);
// Frees a live handle of `kind` after writing its freed tag; 1 (nothing freed) otherwise.
int32_t vlm_clstfree(void *p, uint32_t kind);
// A heap copy of a text; null for null or without memory.
char *vlm_strdup(const char *text);
// prefix followed by the next value of the process-wide name counter; null without memory.
char *vlm_generate_name(const char *prefix);
// The place in `text` after the words (lower case, null ones skipped) and the blanks after
// each, matched as prefixes without regard to case; null when one does not match.
const char *vlm_matchstr(const char *text, const char *w1, const char *w2, const char *w3);
// The current user's name into buf; buf.
char *vlm_get_username(char *buf, int32_t size);
char *vlm_windows_get_username(char *buf, int32_t size);

// Text in the client locale.
int32_t vlm_lvx_multibyte(const char *p);
int32_t vlm_lvx_nbytes(const char *p);
int32_t vlm_lvx_next8bit(const char *p);
int32_t vlm_lvx_strbytes(const char *s);
char *vlm_lvx_strcat(char *dst, const char *src);
char *vlm_lvx_strcpy(char *dst, const char *src);
char *vlm_lvx_strncpy(char *dst, const char *src, int32_t n);
}
// The bytes of the longest run of whole characters of text within limit bytes.
size_t dkw_whole_chars(const char *text, size_t limit);

// ---- records --------------------------------------------------------------------------

struct tq_callback_handle {
    uint32_t magic;
    tq_callback_func func;
    // The function of a slot registration (tq_add_callback), which returns nothing.
    void (*slot_func)(int32_t, tq_connection *, void *, void *);
    void *user_data;
    int32_t flags;
    int32_t event_type;
    tq_connection *assoc_conn;
    tq_callback_handle *next;
    tq_callback_handle *prev;
};
constexpr int32_t DKW_CB_REGISTERED = 0x1;
constexpr int32_t DKW_CB_ENABLED = 0x2;
constexpr int32_t DKW_CB_SLOT = 0x4;

struct tq_error_desc {
    uint32_t magic;
    char *error_text;
    int32_t error_level;
    char sqlstate[6];
    long error_code;
    int32_t is_copy;
    int32_t exceptiontype;
    int32_t itemno;
    int32_t itemcount;
};

struct tq_query;
struct tq_row;
struct tq_data_column;
struct tq_statement;
using dkw_statement = tq_statement;
struct tq_save_set;
struct tq_func_desc;

constexpr int32_t DKW_BUILTIN_TYPES = 49;

// A connection: the handle over one named runtime connection.
struct tq_connection {
    uint32_t magic;
    uint32_t conn_flags;
    char *conn_var;                 // the runtime connection's name; null while none is open
    void *user_data;
    tq_query *q;                    // the current query
    tq_query *default_query;        // owned; made at login, freed at logout
    tq_connection_info conn_cinfo;  // texts owned
    tq_database_info conn_dinfo;    // of the last login; texts owned, the password wiped when freed
    char *client_locale;
    dkw_statement *stmt_list;
    tq_save_set *conn_savesets;
    tq_callback_handle *callback_list;
    tq_func_desc *func_desc_list;
    tq_type_desc **builtin_types;   // DKW_BUILTIN_TYPES entries, by type code
    tq_type_desc *qualified_types;
    tq_type_desc *types;
    long timeout;
    void (*timeout_callback)(void *);
    void *timeout_callback_data;
    int16_t timeout_flag;
    int32_t currentconn_flag;
};
constexpr uint32_t DKW_CONN_LOGGED_IN = 0x1;
constexpr uint32_t DKW_CONN_CONNECTED = 0x2;
constexpr uint32_t DKW_CONN_LOGOUT = 0x1000;

// A query record (untagged), owned by its connection or its prepared statement.  The query
// calls fill in what they use of it.
struct tq_query {
    int32_t stmt_type;
    int32_t stmt_flags;
    int32_t state;
    char *stmt_name;
    char *curs_name;
    tq_connection *conn;
    dkw_statement *stmt;
    sqlda *descda;
    sqlda *resltda;
    tq_type_desc *cur_typedesc;
    tq_row *cur_row;
    int32_t row_count;
    long last_serial;
    vlm_int8_t last_serial8;
    long est_row_count;
    long est_cost;
    int32_t curs_orient;
    long curs_jump;
    long curs_limit;
    long curs_count;
    int32_t nparams;
    tq_type_desc *param_desc;
    tq_data_column *param;
    sqlda *paramda;
    vlm_cursor_t *curs_block;       // the runtime's block of the open cursor, looked up once
};
// A new idle query of the connection; null without memory.
tq_query *dkw_new_query(tq_connection *conn, dkw_statement *owner);
// Frees a query with everything it owns (null: nothing).
void dkw_free_query(tq_query *q);
// Ends what the query has running: 0, or -1.
int32_t dkw_query_finish(tq_query *q);

// What a connection owns beyond its record, freed with it.
// Drops the connection's first prepared statement: 0, or -1 (the list then stays as it is).
int32_t dkw_drop_first_statement(tq_connection *conn);
void dkw_free_func_descs(tq_connection *conn);
void dkw_destroy_savesets(tq_connection *conn);

// ---- connections -------------------------------------------------------------------------

extern "C" {
// The bracket of every runtime call made for a connection.  0 when its runtime connection
// is current, else nonzero (an error raised).
int32_t vlm_make_current_conn(tq_connection *conn);
void vlm_make_connection_dormant(tq_connection *conn);
// The thread has no current connection of this library from here on.
void vlm_invalidate_current_conn(void);
}
// The buffer the current user's name is read into.
constexpr int32_t DKW_USER_NAME_BUFFER = 256;
// Frees a text after wiping its bytes (a password).
void dkw_wipe_free(char *&text);

// ---- varying-length values -------------------------------------------------------------

struct tq_lvarchar {
    uint32_t magic;
    uint32_t flags;
    int32_t maxsize;
    int32_t size;
    char *ptr;
};
constexpr uint32_t DKW_VAR_OWNED = 0x1;
constexpr uint32_t DKW_VAR_TERMINATED = 0x2;

extern "C" {
char *vlm_lvarchar_to_string(TQ_LVARCHAR *v);
TQ_LVARCHAR *vlm_string_to_lvarchar(char *text);
vlm_Varlena *vlm_vardata_to_sqli(TQ_LVARCHAR *v, int32_t text);
TQ_LVARCHAR *vlm_vardata_from_sqli(vlm_Varlena *obj, int32_t text);
}

// The language library's error word of the client locale, raised as a library error at
// level 5 without a connection (-7520, -208, -7402, -7412, -7411, or -7400 for any other).
void report_lvx_error();

// ---- type descriptors ----------------------------------------------------------------------

struct tq_type_desc {
    uint32_t magic;
    int32_t refcnt;
    tq_typeid tyid;
    char *name;
    char *owner;
    char *fullname;
    tq_type_desc *element;
    int16_t align;
    uint8_t byvalue;
    int32_t length;
    int32_t maxlength;
    int32_t scale;
    int32_t precision;
    int32_t qualifier;
    tq_type_desc *source;
    tq_type_desc *constructor;
    tq_row_desc *row_desc;
    uint32_t flags;
    tq_type_desc *cache_next;
    tq_connection *parent_conn;
};
constexpr uint32_t DKW_TD_INCOMPLETE = 0x1;
constexpr uint32_t DKW_TD_PROVISIONAL = 0x2;

// The scale, precision and nullability of a described column.
struct otherdesc {
    int32_t scale;
    int32_t precision;
    int32_t nullable;
};

extern "C" {
void vlm_fe2be_typeid(tq_typeid *id);
void vlm_be2fe_typeid(tq_typeid *id);
void vlm_ref_type_desc(tq_type_desc *td);
void vlm_release_typedesc(tq_type_desc *td);
void vlm_remember_typedesc(tq_connection *conn, tq_type_desc *td);
tq_type_desc *vlm_lookup_typedesc(tq_connection *conn, tq_typeid *id);
void vlm_clear_type_cache(tq_connection *conn);
tq_type_desc *vlm_find_builtin_type_desc(tq_connection *conn, int32_t sqltype, int32_t sqllen, otherdesc *od);
// The built-ins whose descriptors are kept by their parameters (length, precision, qualifier).
bool dkw_parameterised_builtin(int32_t code);
void vlm_typeid_from_sqli(tq_connection *conn, tq_typeid *id, sqlvar_struct *col, otherdesc *od);
tq_type_desc *vlm_find_type_desc(tq_connection *conn, sqlvar_struct *col, otherdesc *od);
tq_type_desc *vlm_get_type_desc(tq_connection *conn, sqlda *da, otherdesc *od);
}
// True for a code word the cache keeps as a built-in.
bool dkw_builtin_code(int32_t tid);
// A new zeroed descriptor; null without memory.
tq_type_desc *dkw_new_type_desc();
void dkw_clone_distinct_type_desc(tq_type_desc *td, tq_type_desc *src);

// What the server tells about types and rows: a descriptor fetched by id (put in the
// connection's cache), the completion of an incomplete descriptor and the refresh of a
// provisional name (0, or -1 with the error raised); the row description of a described
// statement and its release.
tq_type_desc *dkw_fetch_type_desc(tq_connection *conn, tq_typeid *id);
int32_t dkw_complete_type_desc(tq_type_desc *td);
int32_t dkw_refresh_type_name(tq_type_desc *td);
tq_row_desc *dkw_row_desc_from_sqlda(tq_connection *conn, sqlda *da, otherdesc *od, tq_type_desc *row_type);
void dkw_destroy_row_desc(tq_row_desc *rd);

// ---- thread context --------------------------------------------------------------------

struct per_thread {
    uint32_t size;
    int32_t tlsindex;
};

constexpr int32_t DKW_EVENT_SLOTS = 12;

struct thread_ctx {
    const char *curr_conn_name;
    int32_t flags;
    tq_callback_handle *global_cb;
    tq_callback_handle *old_cb[DKW_EVENT_SLOTS];
};
constexpr int32_t DKW_THR_CALLBACKS_OFF = 0x2;
constexpr int32_t DKW_THR_POINTER_CHECKS = 0x4;

extern "C" {
int32_t vlm_threads_init(per_thread *reg, uint32_t size);
void *vlm_get_per_thread(per_thread *reg);
void vlm_per_thread_cleanup(per_thread *reg);
void vlm_threads_cleanup(per_thread *reg);
// The calling thread's context, made on first use; null only without memory.
thread_ctx *vlm_get_thread(void);
}

// The library's entry, in the shape of the system's library entry notification.
enum dkw_reason : int32_t {
    DKW_PROCESS_DETACH = 0,
    DKW_PROCESS_ATTACH = 1,
    DKW_THREAD_ATTACH = 2,
    DKW_THREAD_DETACH = 3
};
extern "C" int32_t dtqlib_dllmain(void *instance, int32_t reason, void *reserved);
// The instance the entry point last recorded (the input dialog's module), or null.
void *dkw_module_instance();

// The defaults of the process (set up by the first tq_init_library).
void dkw_setup_defaults();
void dkw_release_defaults();
// The server-name list goes at process detach (tq_cleanup).
void dkw_release_server_names();

// ---- the event path -------------------------------------------------------------------

extern "C" {
void vlm_client_error(tq_connection *conn, int32_t level, long number);
void vlm_client_error_param(tq_connection *conn, int32_t level, long number, const char *param);
int32_t vlm_dispatch_error(tq_connection *conn, int32_t event_type, long number, int32_t level,
                           const char *param);
void vlm_do_dispatch(tq_connection *conn, int32_t event_type, const char *sqlstate, long number,
                     int32_t itemno, int32_t itemcount, const char *text, int32_t level,
                     const char *param);
int32_t vlm_check_error(tq_connection *conn);
void vlm_checkxactchange(tq_connection *conn);
void vlm_destroy_callbacks(tq_connection *conn);
void tq_print_errmsg(tq_connection *conn, const char *prefix, tq_error_desc *desc);
}
// Frees every handle of a callback list and empties it.
void dkw_free_callback_list(tq_callback_handle **list);

// How the default callback reconnects a lost connection; connection handling installs its
// reconnect here.  Without one a reconnect fails (-1).
using dkw_reconnect_fn = int32_t (*)(tq_connection *);
void dkw_set_reconnect(dkw_reconnect_fn fn);
int32_t dkw_reconnect(tq_connection *conn);

// The input dialog's procedure, its template and the answer buffer (for tests that drive
// the dialog).
#include "platform/ui.h"
extern "C" intptr_t dkw_input_dialog_proc(plat_hwnd w, uint32_t msg, uintptr_t wparam, intptr_t lparam);
const plat_ui_template *dkw_input_template();
const char *dkw_input_answer();
void dkw_set_input_prompt(const char *prompt);

// ---- rows, row descriptors and data columns ---------------------------------------------

// One value: of a row's column, a routine argument or result, a parameter, an element.
struct tq_data_column {
    uint16_t flags;     // DKW_COL_OWNED and how the owned value is freed
    uint16_t valkind;   // DKW_KIND_*
    void *value;
    int32_t vallen;
    int16_t indvar;     // -1 for NULL; the runtime's sqlvar points its indicator here
};
constexpr uint16_t DKW_COL_OWNED = 0x1;
constexpr uint16_t DKW_COL_FREE_MASK = 0xf0;
constexpr uint16_t DKW_COL_HEAP = 0x00;
constexpr uint16_t DKW_COL_VARLEN = 0x10;
constexpr uint16_t DKW_COL_ROW = 0x20;
constexpr uint16_t DKW_COL_COLLECTION = 0x30;

constexpr uint16_t DKW_KIND_NORMAL = 0;
constexpr uint16_t DKW_KIND_NULL = 1;
constexpr uint16_t DKW_KIND_ROW = 2;
constexpr uint16_t DKW_KIND_COLLECTION = 3;
constexpr uint16_t DKW_KIND_VARLEN = 64;

// The SQL type code of a type word (its low byte), and the code families the value layer
// tells apart.
inline int32_t dkw_code(int32_t t) { return t & 0xff; }
inline int32_t dkw_low7(int32_t t) { return t & 0x7f; }
inline bool dkw_char_code(int32_t code) { return code == 0 || code == 13 || code == 15 || code == 16; }
inline bool dkw_qualified_code(int32_t code) { return code == 5 || code == 8 || code == 10 || code == 14; }
inline bool dkw_complex_code(int32_t code) { return code >= 19 && code <= 23; }

// Mode bits the value layer reads (the rest are the query's).
constexpr int32_t DKW_MODE_BINARY = 0x1;
constexpr int32_t DKW_MODE_BYVALUE = 0x100;
constexpr int32_t DKW_MODE_BYPOINTER = 0x200;
constexpr int32_t DKW_MODE_PLAIN_CHARS = 0x2000;
constexpr int32_t DKW_MODE_NO_KINDS = 0x4000;
constexpr int32_t DKW_MODE_KEEP_CURRENT = 0x8000;

struct tq_row_desc {
    uint32_t magic;
    int32_t colcnt;
    tq_type_desc *row_type;         // the row descriptor lives and dies with it
    tq_type_desc **column_types;    // one reference each
    char **column_names;
    otherdesc *other_column_stuff;  // or none
    sqlda *binretda;
    sqlda *textretda;
    sqlda *binsrcda;
    sqlda *textsrcda;
};

struct tq_data_row {
    int32_t querymode;
    int32_t valcnt;
    tq_row_desc *rowdesc;           // the row holds a reference on its row type
    tq_data_column *values;
};

struct tq_saveset_entry {
    tq_save_set *parent_set;
    tq_row *prev;
    tq_row *next;
    tq_row *rowp;
    tq_row *savedrow;
};

struct tq_row {
    uint32_t magic;
    int32_t refcnt;
    int32_t kind;                   // 0 data row, 1 save-set member
    union {
        tq_data_row data;
        tq_saveset_entry member;
    } u;
};

// A save set: its members in order after a head entry that holds no row.
struct tq_save_set {
    uint32_t magic;
    tq_row *first;                  // the head entry while empty
    tq_row *current;                // an entry, the head entry (before the start) or none (after the end)
    tq_row *tail;                   // none while empty
    tq_row *head;                   // owned; its prev and next are itself
    int32_t number_of_entries;
    tq_connection *parent_conn;
    tq_save_set *next;              // the connection's next save set
};

extern "C" {
// Row descriptors: built from a describe, referenced through their row type.
tq_row_desc *vlm_build_row_desc(tq_connection *conn, sqlda *da, tq_type_desc *row_type, otherdesc *od);
void vlm_ref_row_desc(tq_row_desc *rd);
void vlm_release_rowdesc(tq_row_desc *rd);
void free_row_desc(tq_row_desc *rd);

// Rows.
tq_row *vlm_mkrow(tq_connection *conn, tq_row_desc *rd, sqlda *da, int32_t mode, int32_t prepare);
tq_row *vlm_buildrow(tq_connection *conn);
tq_row *vlm_copy_row(tq_row *row);
void vlm_release_row(tq_row *row);
tq_row *vlm_get_real_row(tq_row *row);
tq_data_row *vlm_get_data_row(tq_row *row);
void vlm_complete_datarow(tq_connection *conn, sqlda *da, tq_row *row);

// Data columns.
int32_t data_column_kind(const sqlvar_struct *var, const tq_type_desc *td, int32_t mode);
int32_t vlm_init_data_column(tq_connection *conn, tq_data_column *col, sqlvar_struct *var, tq_type_desc *td,
                             int32_t mode);
void vlm_complete_data_column(tq_connection *conn, tq_data_column *col, sqlvar_struct *var, tq_type_desc *td,
                              int32_t mode);
void vlm_set_data_column(tq_data_column *col, sqlvar_struct *var, tq_type_desc *td, int32_t mode, void *value,
                         int32_t length, int32_t is_null);
int32_t vlm_bind_data_column(tq_connection *conn, sqlvar_struct *var, tq_data_column *col, tq_type_desc *td);
void vlm_destroy_data_column(tq_data_column *col);
int32_t copy_data_column(tq_data_column *col, void *value, tq_type_desc *td);
}
// An empty row descriptor of the row type with room for `capacity` columns; null without
// memory.
tq_row_desc *dkw_new_row_desc(tq_type_desc *row_type, int32_t capacity);
// The connection that a row belongs to (its row type's), or null.
tq_connection *dkw_row_conn(tq_row *row);

// ---- runtime descriptors for rows --------------------------------------------------------

extern "C" {
sqlda *vlm_new_sqlda(int32_t count);
sqlda *vlm_new_retda(sqlda *describe);
void vlm_result_sqlvar(sqlvar_struct *var, tq_type_desc *td, int32_t mode);
void vlm_param_sqlvar(sqlvar_struct *var, tq_type_desc *td, int32_t mode);
void vlm_free_sqlvar(sqlvar_struct *var);
void vlm_freeda(sqlda *da);
void vlm_setupdesc(tq_query *q);
void vlm_setup_retda(tq_query *q, sqlda *describe, sqlda *block);
void vlm_setup_retvar(tq_connection *conn, int32_t mode, sqlvar_struct *var, sqlvar_struct *described);
sqlda *gettargetda(tq_row_desc *rd, int32_t mode);
sqlda *getsourceda(tq_row_desc *rd, int32_t mode);
char *gentextrow(tq_connection *conn, sqlvar_struct *var);
tq_row *vlm_setnestedrow(tq_row *old, vlm_collection_t *value, tq_type_desc *row_type, int32_t mode);
int32_t vlm_pack_row(vlm_collection_t *value, tq_row *row);
int32_t vlm_bind_datarow(tq_connection *conn, sqlda *block, tq_row *row);
}
// The size gentextrow allocates for a row type's text (the text and its terminator), and
// the text written into a buffer of that size: the bytes written, or -1 when the two do
// not agree (nothing is written past size).
int32_t dkw_textrowlen(tq_row_desc *rd);
int32_t dkw_textrowprint(tq_row_desc *rd, char *buf, int32_t size);


// ---- collections --------------------------------------------------------------------------

struct tq_collection {
    uint32_t magic;
    uint32_t flags;                 // DKW_COLL_OWN_TYPE
    int32_t querymode;
    vlm_collection_t *icoll;        // owned
    tq_connection *conn;
    tq_type_desc *td;               // one reference
};
constexpr uint32_t DKW_COLL_OWN_TYPE = 0x1;

extern "C" {
tq_collection *vlm_new_tq_collection(tq_connection *conn, tq_type_desc *td);
int32_t vlm_free_tq_collection(tq_collection *c);
int32_t vlm_copy_tq_collection(tq_collection *dst, tq_collection *src);
int32_t vlm_make_cltypeinfo(tq_connection *conn, tq_type_desc *td, vlm_cltypeinfo_struct **out);
int32_t vlm_complete_complex_type(tq_connection *conn, tq_type_desc *td, vlm_collection_t *value);
}
// A runtime collection or row value of the library's own (zeroed: no type rows), and its
// release with everything the value holds.
vlm_collection_t *dkw_cl_alloc();
void dkw_cl_dealloc(vlm_collection_t *value);

// ---- queries --------------------------------------------------------------------------

extern "C" {
int32_t vlm_midescribe(const char *stmt_name, sqlda **out, otherdesc **extras);
char *vlm_trimdup(const char *text);
const char *vlm_lookup_command_type(int32_t stmt_type, int32_t *result_kind);
void vlm_wraper_timeout_callback(int32_t status, int32_t userdata);
int32_t vlm_stmt_get_result(tq_connection *conn);
tq_row *vlm_stmt_next_row(tq_connection *conn, long *error);
}
// What the default-query and statement paths share: the connected bit (else -7470 at level
// 6), dormant unless the query keeps it current, the query's runtime cursor closed and
// freed, and the break-callback bracket with what ends an interrupted call (7).
bool dkw_not_connected(tq_connection *conn);
void dkw_dormant_unless_kept(tq_connection *conn, const tq_query *q);
void dkw_release_cursor(tq_query *q);
tq_connection *dkw_timeout_enter(tq_connection *conn);
void dkw_timeout_leave(tq_connection *conn, tq_connection *outer);
bool dkw_interrupted(const tq_query *q);
int32_t dkw_end_interrupted(tq_connection *conn);
template <typename Call> int32_t dkw_with_timeout(tq_connection *conn, Call call)
{
    if (conn->timeout_flag == 0)
        return call();
    tq_connection *outer = dkw_timeout_enter(conn);
    const int32_t rc = call();
    dkw_timeout_leave(conn, outer);
    return rc;
}

// ---- prepared statements -----------------------------------------------------------------

struct tq_statement {
    uint32_t magic;
    tq_statement *next;             // the connection's stmt_list, newest first
    tq_connection *conn;
    tq_query *q;                    // owned; its stmt points back here
    char *sql;                      // owned
    tq_type_desc *ori_cur_typedesc; // one reference
    tq_typeid *rti_id;              // owned, one per requested result type
    sqlda *castda;                  // owned
};

extern "C" {
// The input arrays of an execute or open: 0, or -1 after the error.
int32_t vlm_check_input_params(tq_connection *conn, int32_t count, void **values, long *lengths, long *nulls,
                               char **types);
// The values (and the result types) bound into the statement's query: 0 or -1.
int32_t vlm_bind_param(tq_statement *stmt, int32_t mode, int32_t count, void **values, long *lengths, long *nulls,
                       char **types, int32_t nresults, char **result_types);
int32_t vlm_get_ty_sqlvar(tq_connection *conn, const char *type_name, sqlvar_struct *var);
// The cursor text with its "for update" or "for read only" clause, or null when the text
// needs none (the caller frees it).
char *modified_query(int32_t stmt_type, const char *sql, int32_t control);
void vlm_patch_retda(tq_query *q);
void vlm_setup_cast_retda(tq_query *q, sqlda *describe, sqlda *cast, sqlda *block);
// The text of a fetched built-in value (freed with tq_free), or null.
char *vlm_builtin_to_text(sqlvar_struct *var);
}
// A statement record freed with everything it owns, without the runtime (the connection's
// list is not touched).
void dkw_free_statement(tq_statement *stmt);
// States and statement types the statement calls and their result steps share.
constexpr int32_t DKW_QS_IDLE = 1;
constexpr int32_t DKW_QS_EXECUTED = 7;
constexpr int32_t DKW_QS_ROWS = 8;
constexpr int32_t DKW_QS_FINISHED = 9;
constexpr int32_t DKW_QS_EXHAUSTED = 10;
constexpr int32_t DKW_QS_REQUESTED = 11;
constexpr int32_t DKW_QS_REQUEST_ROWS = 12;
constexpr int32_t DKW_QS_REQUEST_DONE = 13;
// How the runtime's statement table is searched: cursor, statement, by normalised name.
constexpr int32_t DKW_LOCATE_CURSOR = 0;
constexpr int32_t DKW_LOCATE_STATEMENT = 1;
constexpr int32_t DKW_LOCATE_CURSOR_NAMED = 256;
constexpr int32_t DKW_LOCATE_STATEMENT_NAMED = 257;

// ---- routines and casts ------------------------------------------------------------------

struct tq_func_desc {
    uint32_t magic;
    int32_t refct;                  // references handed out (internal lookups count none)
    tq_func_desc *next;             // the connection's cache, newest first
    tq_func_desc *prev;
    tq_connection *conn;
    int32_t type;                   // 1 routine, 2 cast
    uint32_t hash;                  // sum of the signature's bytes as signed values
    char *signature;                // owned
    int32_t handle;                 // the server's routine handle
    tq_func_desc *castfunc;         // a cast's conversion routine
    tq_fparam *fparam;              // owned
    int32_t nargs;
    int32_t nvals;
    tq_type_desc **argtype;         // one reference each
    tq_type_desc **valtype;
    sqlda *argda;                   // owned
    sqlda *valda;
    tq_data_column *args;           // the values of one call
    tq_data_column *vals;
};

extern "C" {
tq_fparam *vlm_new_fparam(int32_t nargs, int32_t nrets);
void vlm_free_fparam(tq_fparam *fp);
void vlm_free_func_desc_list(tq_func_desc *first);
// A value in the form the server's conversion routine takes it (the connection's memory),
// and back: null on failure (*err 1).
TQ_LVARCHAR *vlm_pack_clientbinval(tq_connection *conn, void *value, tq_type_desc *td);
void *vlm_unpack_clientbinval(tq_connection *conn, TQ_LVARCHAR *cbv, tq_type_desc *td, int32_t *err);
void vlm_free_clientbinval(TQ_LVARCHAR *cbv);
// The packed type data of a type by id or by name (*out the server's value): 0, or the
// lookup's or the call's error.
int32_t vlm_be_type_desc_by_id(tq_connection *conn, tq_typeid *id, TQ_LVARCHAR **out);
int32_t vlm_be_type_desc_by_name(tq_connection *conn, const char *name, TQ_LVARCHAR **out);
}
// The routine of a signature from the cache or the server (internal lookups add no
// reference): null with *err the error number (0 and -1: raised already or nothing to say).
tq_func_desc *dkw_routine_lookup(tq_connection *conn, const char *signature, bool internal, int32_t *err);
// Type data from the server: a descriptor filled by id (the given one, or a new one entered
// in the cache) or by name; null after -7402 or the call's error.
extern "C" {
tq_type_desc *vlm_type_desc_from_server(tq_connection *conn, tq_typeid *id, tq_type_desc *td);
tq_type_desc *vlm_type_desc_from_server2(tq_connection *conn, const char *name);
}
// Reads packed type data into a descriptor: 0, or -1 (nothing changed when the data say the
// type is unknown; else what was read of the members is released again).
int32_t dkw_read_type_data(tq_connection *conn, tq_type_desc *td, const char *data, int32_t len);
// The descriptor a type-name text names without asking the server, or null.
tq_type_desc *lookup_type_by_name(tq_connection *conn, const char *text);
// Where fetches by id take their data from (null: the server's routine).
using dkw_type_data_fn = int32_t (*)(tq_connection *, tq_typeid *, TQ_LVARCHAR **);
void dkw_set_type_data_source(dkw_type_data_fn fn);
// A by-value integer of 1 to 4 bytes, sign-extended.
long dkw_by_value(const void *p, int32_t len);

// ---- large objects ------------------------------------------------------------------------

// True, after the error was raised, unless conn is a live connection handle.
inline bool dkw_bad_conn(tq_connection *conn) { return vlm_checkp(conn, DKW_CONNECTION) != 0; }

extern "C" {
// The creation arguments of the older calls: 0, or -1 after the first failing test.
int32_t lobk_valid_create_args(tq_connection *conn, const char *func, const char *fname, int32_t flags,
                               int32_t mode, int32_t smgr, int32_t asmgr, const char *smgropts,
                               const char *asmgropts);
// A new handle of an empty object of the default specification, or null.
tq_lo *create_vanilla(tq_connection *conn);
// A whole object read into a buffer kept in the value, and its release.
void *lobk_pin_data(tq_connection *conn, TQ_MULTIREP_DATA *value);
int32_t lobk_unpin_data(tq_connection *conn, TQ_MULTIREP_DATA *value);
// 32-bit offsets and positions to and from 8-byte ones: 0, or -1 with the conversion's
// error raised at level 7.
int32_t itoi8(tq_connection *conn, int32_t v, vlm_int8_t *out);
int32_t i8toi(tq_connection *conn, const vlm_int8_t *v, int32_t *out);
}

#endif
