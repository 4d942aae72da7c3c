/* The older runtime interface as programs built for it call it: the statement and cursor
   functions over the older records (sqlrec7.h) and the status functions they read their
   outcome with.  Every function is also exported under its name with one more leading
   underscore; programs may import either by ordinal. */
#ifndef CLIENTRT07_H
#define CLIENTRT07_H

#include <stdint.h>

#include "sqlca.h"
#include "sqlcursor.h"
#include "sqldesc.h"
#include "sqlrec7.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* PREPARE of `text` as statement `name`: its older record, null on failure (sqlca). */
VLM_API vlm_cursor7_t *_iqnprep(const char *name, const char *text);
/* The older record of the named cursor (flags 0), statement (1) or either (2); flag bits
   0x04, 0x20 and 0x40 ask for the name as given.  Null on failure. */
VLM_API vlm_cursor7_t *_iqlocate_cursor(const char *name, int32_t flags);
/* The WHENEVER ... STOP report. */
VLM_API void _iqstop(void);
/* EXECUTE IMMEDIATE: the sqlcode. */
VLM_API int32_t _iqeximm(const char *text);
/* EXECUTE of a prepared statement with its inputs (a descriptor, a named SQL descriptor
   or value records) and outputs (a descriptor, copied back, or a named SQL descriptor). */
VLM_API int32_t _iqexecute(vlm_cursor7_t *stmt, sqlda7 *idesc, const char *idesc_name,
                           value7 *ivalues, sqlda7 *odesc, const char *odesc_name,
                           void *unused, int32_t last);
/* DATABASE and CLOSE DATABASE. */
VLM_API int32_t _iqdbase(const char *name, int32_t exclusive);
VLM_API int32_t _iqdbclose(void);
/* BEGIN WORK, COMMIT WORK, ROLLBACK WORK. */
VLM_API int32_t _iqbeginwork(void);
VLM_API int32_t _iqcommit(void);
VLM_API int32_t _iqrollback(void);
/* A statement from its text pieces (null-terminated) or the prepared statement of `id`,
   with `count` inputs from `items`, or without them from `values`.  `id` gets the
   statement's type and id back. */
VLM_API int32_t _iqstmnt(struct _vlm_statement *id, const char *const *text, int32_t count,
                         sqlvar7_struct *items, value7 *values);
/* SELECT ... INTO in the block of `cursor`: the outputs copied back into `outputs`.  -1
   with -404 recorded for a null record. */
VLM_API int32_t _iqslct(vlm_cursor7_t *cursor, const char *const *text, int32_t icount,
                        sqlvar7_struct *inputs, int32_t ocount, sqlvar7_struct *outputs,
                        int32_t last);
/* EXECUTE PROCEDURE in the block of `cursor`, as _iqslct. */
VLM_API int32_t _iqexproc(vlm_cursor7_t *cursor, const char *const *proc, int32_t icount,
                          sqlvar7_struct *inputs, int32_t ocount, sqlvar7_struct *outputs,
                          int32_t desc_flag, int32_t release);
/* DECLARE of cursor `name` over a statement text with input and output descriptors. */
VLM_API int32_t _iqcdcl(vlm_cursor7_t *cursor, const char *name, const char *const *text,
                        sqlda7 *idesc, sqlda7 *odesc, int32_t options);
/* DECLARE of cursor `name` over the prepared statement of `stmt`. */
VLM_API int32_t _iqcddcl(vlm_cursor7_t *cursor, const char *name, vlm_cursor7_t *stmt,
                         int32_t options);
/* OPEN with a descriptor, a named SQL descriptor or value records. */
VLM_API int32_t _iqdcopen(vlm_cursor7_t *cursor, sqlda7 *idesc, const char *idesc_name,
                          value7 *ivalues, int32_t using_flag, int32_t reoptimize);
/* CLOSE, FLUSH and FREE. */
VLM_API int32_t _iqclose(vlm_cursor7_t *cursor);
VLM_API int32_t _iqflush(vlm_cursor7_t *cursor);
VLM_API int32_t _iqfree(vlm_cursor7_t *cursor);
/* SET AUTOFREE for a cursor. */
VLM_API int32_t _iqsetautofree(vlm_cursor7_t *cursor, int32_t mode);
/* DESCRIBE into one new block at *out: the descriptor and its items, freed with one free;
   with a descriptor name, into that SQL descriptor. */
VLM_API int32_t _iqdescribe(vlm_cursor7_t *stmt, sqlda7 **out, const char *desc_name);
/* PUT of one row on an insert cursor. */
VLM_API int32_t _iqcput(vlm_cursor7_t *cursor, sqlda7 *idesc, const char *idesc_name);
/* FETCH into an output descriptor (copied back) or a named SQL descriptor. */
VLM_API int32_t _iqcftch(vlm_cursor7_t *cursor, sqlda7 *idesc, sqlda7 *odesc,
                         const char *odesc_name, _FetchSpec *spec);
/* ALLOCATE and DEALLOCATE DESCRIPTOR. */
VLM_API int32_t _iqalloc(const char *name, int32_t max);
VLM_API int32_t _iqdealloc(const char *name);
/* GET and SET DESCRIPTOR with an older request list. */
VLM_API int32_t _iqgetdesc(const char *name, int32_t item, vlm_hostvar7_t *reqs, int32_t xopen);
VLM_API int32_t _iqsetdesc(const char *name, int32_t item, vlm_hostvar7_t *reqs, int32_t xopen);
/* GET DIAGNOSTICS with an older request list (fieldtype the item code). */
VLM_API int32_t _iqgetdiag(vlm_hostvar7_t *reqs, int32_t exception);
/* CREATE PROCEDURE FROM a file. */
VLM_API int32_t _iqcrproc(const char *filename);
/* CONNECT: the outcome is in the sqlca. */
VLM_API void _iqconnect(int32_t kind, const char *dbenv, const char *name, const char *user,
                        const char *password, int32_t concurrent);
/* DISCONNECT, SET CONNECTION, SET DEFERRED_PREPARE. */
VLM_API int32_t _iqdisconnect(int32_t kind, const char *name, int32_t mode, int32_t keep_sqlca);
VLM_API int32_t _iqsetconnect(int32_t kind, const char *name, int32_t dormant);
VLM_API int32_t _iqsetdefprep(int32_t mode);

/* The calling thread's status: fnsqlcode, fnsqlstate and fnsqlca (sqlca.h). */
/* The text of message `number` into `buf` (`size` bytes): the number and the size are taken
   as 16-bit values, as the older interface declares them.  0 or a negative error. */
VLM_API int32_t rgetmsg(int32_t number, char *buf, int32_t size);
/* The same with the text's length stored at `len`; the size is taken as a 16-bit value. */
VLM_API int32_t rgetlmsg(int32_t number, char *buf, int32_t size, int32_t *len);
VLM_API int32_t rget_lmsg(int32_t number, char *buf, int32_t size, int32_t *len);
/* Replaces slot `slot` (0..67) of the C-runtime table of this library and of the runtime
   with `fn` (slot 0: `mode` says how the standard streams are found; slot 9: how the error
   cell is; slot 67: `fn` registers the library's exit hook).  0, or -1 for a slot out of
   range or a null function. */
VLM_API int32_t _velmcexp(int32_t slot, void *fn, int32_t mode);
/* Frees memory the runtime handed out (kinds 2 and 3). */
VLM_API void SqlFreeMem(void *ptr, int32_t kind);

/* The helper layer of older generated code: two descriptors per thread, filled item by item.
   A negative count is taken as 0.  Without a thread block the functions return 0 (null). */
VLM_API int32_t iec_ibc(int32_t n);
VLM_API int32_t iec_obc(int32_t n);
VLM_API sqlda7 *iec_alloc_isqlda(int32_t n);
VLM_API sqlda7 *iec_alloc_osqlda(int32_t n);
/* The next item: 0, -428 past the count set (or the error pending before it), or -430,
   -431, -432 when the host type does not fit its length. */
VLM_API int32_t iec_ibind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                          int32_t ilen);
VLM_API int32_t iec_obind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                          int32_t ilen);
/* One GET or SET DESCRIPTOR request; the qualifier is kept for DATETIME and INTERVAL only. */
VLM_API int32_t iec_hostbind(vlm_hostvar7_t *entry, int32_t fieldtype, int32_t hosttype,
                             int32_t qualifier, int32_t hostlen, char *hostaddr);
/* Statements and cursors by name, with the thread's descriptors where a count is given. */
VLM_API vlm_cursor7_t *iec_prepare(const char *name, const char *text);
VLM_API int32_t iec_stmnt(const char *const *text, int32_t n);
VLM_API int32_t iec_slct(const char *const *text, int32_t icount, int32_t ocount, int32_t last);
VLM_API int32_t iec_exproc(const char *proc, int32_t icount, int32_t ocount, int32_t last);
VLM_API int32_t iec_execute(const char *name, int32_t icount, const char *iname, int32_t ocount,
                            const char *oname, int32_t last);
VLM_API int32_t iec_copen(const char *name, int32_t n, sqlda7 *desc, const char *iname,
                          int32_t using_flag, int32_t reoptimize);
VLM_API int32_t iec_nftch(const char *name, int32_t ocount, int32_t icount, int32_t spec2,
                          int32_t spec1, sqlda7 *odesc, sqlda7 *idesc, int32_t spec3,
                          const char *oname);
VLM_API int32_t iec_insput(const char *name, int32_t n, sqlda7 *desc, const char *iname);
/* DECLARE; a name declared before has its earlier bind lists released first. */
VLM_API int32_t iec_dclcur(const char *name, const char *const *text, int32_t icount,
                           int32_t ocount, int32_t last);
VLM_API int32_t iec_dyndcl(const char *name, const char *stmt_name, int32_t last);
VLM_API int32_t iec_describe(const char *name, sqlda7 **out, const char *desc_name);
VLM_API int32_t iec_free(const char *name);
VLM_API int32_t iec_close(const char *name);
VLM_API int32_t iec_flush(const char *name);
VLM_API int32_t iec_database(const char *name, int32_t exclusive);
VLM_API void iec_connect(int32_t kind, const char *dbenv, const char *name, const char *user,
                         const char *password, int32_t concurrent);
VLM_API int32_t iec_disconnect(int32_t kind, const char *name);
VLM_API int32_t iec_setconnect(int32_t kind, const char *name);
VLM_API void iec_stop(void);
/* Writes the runtime-error report with `text` to the standard error stream and ends the
   process with status 1. */
VLM_API void iec_rerror(const char *text);

VLM_END_DECLS

#endif
