// Statements that are not cursors: a statement from text or a prepared one, with what a
// database statement changes in its connection; EXECUTE PROCEDURE; CREATE PROCEDURE FROM a
// file; and the check of a collection statement's first input.
#ifndef CLIENTRT_SQLRT_SQLI_STMT_H
#define CLIENTRT_SQLRT_SQLI_STMT_H

#include <cstdint>

#include "sqlda.h"
#include "sqlrt/sqli_cursor.h"
#include "sqlrt/sqlitcb.h"
#include "typed_value.h"
#include "vlmdefs.h"

// The statement record of generated code: the statement type the server reported (0 before
// the first execution) and the server's statement id (-1 while it is not prepared).
struct _vlm_statement {
    int16_t type;
    int16_t id;
};

// Statement types with after-effects on the connection.
enum : int16_t {
    SQLI_STMT_DATABASE = 1,
    SQLI_STMT_CREATE_DB = 12,
    SQLI_STMT_DROP_DB = 13,
    SQLI_STMT_CLOSE_DB = 31,
    SQLI_STMT_DATABASE_EXCL = 38,
    SQLI_STMT_EXECUTE_PROC = 56
};

// What this runtime cannot do yet, refused before anything is sent: a procedure's return
// values into output variables (they need the row conversion of fetches), statements on
// client-side collections, TEXT and BYTE inputs.
constexpr int32_t SQLI_E_UNBUILT = -9969;

// The first input of a collection statement (from the block's own list, or from the USING
// descriptor for a dynamic statement) must be a collection or a row: 1, or -1 with -1817
// recorded.
int32_t sqli_chk_collvar(const _vlm_cursor *cursor, const sqlda *using_desc);

// The client-side collection statements (INSERT, UPDATE, DELETE on a collection host
// variable): the sqlcode.  Nothing is sent.
int32_t sqli_cl_stmt(int32_t count, sqlvar_struct *inputs, void *const coll[5], sqlitcb *s);
// Sends the TEXT and BYTE values of the inputs after their SQ_BIND: 0 or the error.
int32_t sqli_blob_send(int32_t count, sqlvar_struct *inputs, value *vals, sqlitcb *s);

// Records code unless an error is recorded already; the sqlcode.
int32_t sqli_stmt_fail(int32_t code, sqlitcb *s);

extern "C" {
// A statement from its text pieces (a null-terminated list), or the prepared statement of
// r, with its inputs (a descriptor list or value records).  With coll_flag set the
// statement is one on a client-side collection (coll1 to coll5 its arguments).  The
// sqlcode; r keeps the statement's type and id.
VLM_API int32_t sqli_stmt(int32_t version, _vlm_statement *r, const char *const *text, int32_t count,
                          sqlvar_struct *inputs, value *vals, void *coll1, void *coll2, void *coll3,
                          void *coll4, void *coll5, int32_t coll_flag);
VLM_API int32_t sqli_stmt_tcb(int32_t version, _vlm_statement *r, const char *const *text,
                              int32_t count, sqlvar_struct *inputs, value *vals, void *coll1,
                              void *coll2, void *coll3, void *coll4, void *coll5,
                              int32_t coll_flag, alltcb *t);
// EXECUTE PROCEDURE in the block: the sqlcode (100 when the procedure returned no row;
// -684 when it returns more values than outputs, -685 fewer).
VLM_API int32_t sqli_proc_exec_2(int32_t version, _vlm_cursor *cursor, const char *const *text,
                                 int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                                 sqlvar_struct *outputs, int32_t desc_flag, int32_t null_needs_ind,
                                 int32_t release);
VLM_API int32_t sqli_proc_exec_2_tcb(int32_t version, _vlm_cursor *cursor, const char *const *text,
                                     int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                                     sqlvar_struct *outputs, int32_t desc_flag,
                                     int32_t null_needs_ind, int32_t release, alltcb *t);
VLM_API int32_t sqli_proc_exec(int32_t version, _vlm_cursor *cursor, const char *const *text,
                               int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                               sqlvar_struct *outputs, int32_t null_needs_ind, int32_t release);
// CREATE PROCEDURE FROM the file of that name: the sqlcode (-461 to -463 for the file).
VLM_API int32_t sqli_proc_create(const char *filename);
VLM_API int32_t sqli_proc_create_tcb(const char *filename, alltcb *t);
}

#endif
