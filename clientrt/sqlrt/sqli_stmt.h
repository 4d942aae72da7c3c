// Statements that are not cursors: a statement from text or a prepared one, with what a
// database statement changes in its connection; EXECUTE PROCEDURE; CREATE PROCEDURE FROM a
// file; and the check of a collection statement's first input.
#ifndef CLIENTRT_SQLRT_SQLI_STMT_H
#define CLIENTRT_SQLRT_SQLI_STMT_H

#include <cstdint>

#include "sqlcursor.h"
#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "sqlimt.h"
#include "typed_value.h"
#include "vlmdefs.h"


// Statement types with after-effects on the connection.
enum : int16_t {
    SQLI_STMT_DATABASE = 1,
    SQLI_STMT_CREATE_DB = 12,
    SQLI_STMT_DROP_DB = 13,
    SQLI_STMT_CLOSE_DB = 31,
    SQLI_STMT_DATABASE_EXCL = 38,
    SQLI_STMT_EXECUTE_PROC = 56
};

// What this runtime cannot do, refused before anything is sent: statements on client-side
// collections, TEXT and BYTE inputs, scroll cursors and fetch arrays.
constexpr int32_t SQLI_E_UNBUILT = -9969;

// The first input of a collection statement (from the block's own list, or from the USING
// descriptor for a dynamic statement) must be a collection or a row: 1, or -1 with -1817
// recorded.
int32_t sqli_chk_collvar(const _vlm_cursor *cursor, const sqlda *using_desc);

// The statements on collection and row host variables (run in the client; nothing is sent):
// INSERT, UPDATE, DELETE; SELECT ... INTO; and the cursor and prepared-statement operations.
// Each records its result and returns the sqlcode.
int32_t sqli_cl_stmt(int32_t count, sqlvar_struct *inputs, void *const coll[5], sqlitcb *s);
int32_t sqli_cl_slct(int32_t icount, sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs,
                     const vlm_namelist *names, sqlitcb *s);
int32_t sqli_cl_fetch(_vlm_cursor *cursor, sqlda *out, const char *desc_name, sqlitcb *s);
int32_t sqli_cl_decl_stat(_vlm_cursor *cursor, const char *name, const char *const *text, sqlda *in,
                          sqlda *out, const vlm_literal *table, const vlm_namelist *names, int32_t type,
                          int32_t position, sqlitcb *s);
int32_t sqli_cl_decl_dynm(_vlm_cursor *cursor, const char *name, _vlm_cursor *stmt, sqlitcb *s);
int32_t sqli_cl_open(_vlm_cursor *cursor, sqlda *in, const char *desc_name, sqlitcb *s);
int32_t sqli_cl_put(_vlm_cursor *cursor, sqlda *in, const char *desc_name, sqlitcb *s);
int32_t sqli_cl_flush(_vlm_cursor *cursor, sqlitcb *s);
int32_t sqli_cl_close(_vlm_cursor *cursor, sqlitcb *s);
int32_t sqli_cl_free(_vlm_cursor *cursor, sqlitcb *s);
// PREPARE of a collection statement (the block, or null with the error recorded), its
// EXECUTE, and DESCRIBE of a collection cursor into a new sqlda or the named descriptor.
_vlm_cursor *sqli_cl_prep(const char *name, const char *text, const vlm_literal *table,
                          const vlm_namelist *names, int32_t type, int32_t position, sqlitcb *s);
int32_t sqli_cl_exec(_vlm_cursor *b, sqlda *in, const char *in_name, sqlda *out, const char *out_name,
                     sqlitcb *s);
int32_t sqli_cl_describe(_vlm_cursor *b, sqlda **out, const char *desc_name, sqlitcb *s);
// Frees the block's untouched value table and forgets the element last fetched.
void sqli_cl_curs_reset(_vlm_cursor *cursor);
// DESCRIBE of a statement whose prepare was deferred into the SQL descriptor of that name,
// before its first row is delivered: 0 or the sqlcode.
int32_t sqli_describe_into(_vlm_cursor *cursor, const char *desc_name, sqlitcb *s);
// The singleton SELECT: the statement of the block (prepared, or sent from its text), its
// inputs (items, or value records), its one row into the outputs.  release frees what the
// block holds afterwards when the connection releases after execution; desc_flag and
// desc_name name the outputs' SQL descriptor.  The sqlcode (100 when no row was found).
int32_t sqli_slct_core(_vlm_cursor *cursor, const char *const *text, int32_t icount,
                       sqlvar_struct *inputs, int32_t ocount, sqlvar_struct *outputs, value *vals,
                       int32_t null_needs_ind, int32_t release, int32_t desc_flag,
                       const char *desc_name, sqlitcb *s);
// The output types of a singleton SELECT or procedure call for an object-relational
// server (SQ_RET_TYPE, when a pairing needs them); a statement not prepared yet keeps its
// per-row sizes.  0; or, after a failure, the statement released as release asks, the reply
// read and the sqlcode returned.
int32_t sqli_outputs_rettype(_vlm_cursor *cursor, int32_t ocount, sqlvar_struct *outputs,
                             int32_t desc_flag, int32_t release, sqlitcb *s);
// Sends the TEXT and BYTE values of the inputs after their SQ_BIND: 0 or the error.
int32_t sqli_blob_send(int32_t count, sqlvar_struct *inputs, value *vals, sqlitcb *s);

// Records code unless an error is recorded already; the sqlcode.
int32_t sqli_stmt_fail(int32_t code, sqlitcb *s);
// What a database statement (types 1, 12, 13, 31, 38) that succeeded changes in the
// current connection: its database flags, ANSI mode and float mode; its statements freed.
void sqli_stmt_dbafter(int16_t type, sqlitcb *s);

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
// SELECT ... INTO: the statement of the block from its text pieces, its inputs and the one
// row into the outputs; with coll_flag set a SELECT on a client-side collection.  The
// sqlcode (100 when no row was found; in an ANSI database also for a SELECT ... INTO TEMP
// that processed none).
VLM_API int32_t sqli_slct(int32_t version, _vlm_cursor *cursor, const char *const *text,
                          int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                          sqlvar_struct *outputs, int32_t null_needs_ind, int32_t unused,
                          void *coll, int32_t coll_flag);
VLM_API int32_t sqli_slct_tcb(int32_t version, _vlm_cursor *cursor, const char *const *text,
                              int32_t icount, sqlvar_struct *inputs, int32_t ocount,
                              sqlvar_struct *outputs, int32_t null_needs_ind, int32_t unused,
                              void *coll, int32_t coll_flag, alltcb *t);
// The older form with value records as inputs: the sqlcode; -1 without an SQL block.
VLM_API int32_t _fgislct(_vlm_cursor *cursor, const char *const *text, int32_t icount, value *vals,
                         int32_t ocount, sqlvar_struct *outputs);
// CREATE PROCEDURE FROM the file of that name: the sqlcode (-461 to -463 for the file).
VLM_API int32_t sqli_proc_create(const char *filename);
VLM_API int32_t sqli_proc_create_tcb(const char *filename, alltcb *t);
}

#endif
