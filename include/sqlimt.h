/* The bind-list calls: a caller that cannot emit static host-variable tables builds the
   input and output host-variable lists of a statement one item at a time in the calling
   thread's state, then runs the statement with them.  A count call sizes a list, each bind
   call fills its next item, and the statement calls use the lists when their count is
   above 0.

   A bind call that fails returns normally and keeps its error as the thread's pending
   bind-list error (the first one is kept): -406 no memory, -428 more binds than the list
   was sized for, -430 an integer host whose size is not 2, 4 or 8, -431 a floating host
   whose size is not 4 or 8, -432 a DATE host whose size is not 4.  The next statement call
   records the pending error in the sqlca and returns it without running its statement.

   Integer hosts take their type from their size: 2 bytes short (101), 4 int (102), 8 long
   (103); floating hosts 4 float (104), 8 double (105).

   Every function is also exported with a leading underscore.  The statement calls return
   the sqlcode of the operation they run; without a thread block they do nothing and
   return 0 (null for the calls that return an address). */
#ifndef SQLIMT_H
#define SQLIMT_H

#include <stdint.h>

#include "sqlcursor.h"
#include "sqlda.h"
#include "sqldesc.h"
#include "vlmdefs.h"

VLM_BEGIN_DECLS

struct alltcb;

/* One literal of a statement over a client-side collection. */
typedef struct vlm_literal {
    char *litaddr;
    int16_t littype;
    int16_t litlen;
    int16_t litqual;
    int16_t literal;
} vlm_literal;

/* One column name of a statement over a client-side collection (NUL-padded); a list ends
   with a name whose first byte is 0. */
typedef struct vlm_namelist {
    char name[150];
} vlm_namelist;

/* Sizes the input (output) list for n items, all cleared, and restarts it at its first item. */
VLM_API void sqli_mt_ibc(int32_t n);
VLM_API void sqli_mt_obc(int32_t n);
/* As sqli_mt_ibc and sqli_mt_obc; the address of the thread's list. */
VLM_API sqlda *sqli_mt_alloc_isqlda(int32_t unused, int32_t n);
VLM_API sqlda *sqli_mt_alloc_osqlda(int32_t unused, int32_t n);

/* Fills the next item of the input (output) list: host type, data address and length,
   indicator type, address and length, then the extended type's owner name, its type name
   (first pair, else the second) with their lengths, source type and source id.  Types are
   fitted to their lengths (see above). */
VLM_API void sqli_mt_ibind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                           int32_t ilen, int32_t ownerlen, char *owner, int32_t typelen,
                           char *typname, int32_t typelen2, char *typname2, int32_t srctype,
                           int32_t srcid);
VLM_API void sqli_mt_obind(int32_t type, char *data, int32_t len, int32_t itype, char *idata,
                           int32_t ilen, int32_t ownerlen, char *owner, int32_t typelen,
                           char *typname, int32_t typelen2, char *typname2, int32_t srctype,
                           int32_t srcid);

/* An array of n literal records (not cleared; the caller frees it with SqlFreeMem, kind 2), or
   null with the pending error -406. */
VLM_API vlm_literal *sqli_mt_alloc_literal(int32_t unused, int32_t n);
VLM_API vlm_literal *sqli_mt_alloc_literal_tcb(int32_t unused, int32_t n, struct alltcb *t);
/* Fills a field request of GET or SET DESCRIPTOR; the qualifier only for DATETIME (112)
   and INTERVAL (115) hosts, else 0. */
VLM_API void sqli_mt_hostbind(int32_t unused, vlm_hostvar_t *rec, int32_t fieldtype, int32_t hosttype,
                              int32_t qualifier, int32_t hostlen, char *hostaddr);
/* Fills a literal record. */
VLM_API void sqli_mt_litbind(int32_t unused, vlm_literal *rec, char *addr, int32_t type, int32_t len,
                             int32_t qual, int32_t literal);

/* A statement from its text pieces (null-terminated) with `icount` inputs of the list. */
VLM_API int32_t sqli_mt_stmnt(const char *const *text, int32_t icount);
/* SELECT ... INTO with the lists; the option word asks for -467 on a NULL into a host
   without indicator. */
VLM_API int32_t sqli_mt_slct(const char *const *text, int32_t icount, int32_t ocount, int32_t options);
/* PREPARE of the text as the statement of that name. */
VLM_API int32_t sqli_mt_prepare(const char *name, const char *text);
/* EXECUTE of the prepared statement: a descriptor name takes precedence over the list. */
VLM_API int32_t sqli_mt_execute(const char *name, int32_t icount, const char *idesc_name,
                                int32_t ocount, const char *odesc_name, int32_t options);
/* DECLARE over a statement text: the cursor gets its own copies of the first icount and
   ocount items of the lists (-428 when a count exceeds the items the list holds); the
   six options are those of sqli_curs_decl_stat after its descriptors. */
VLM_API int32_t sqli_mt_dclcur(int32_t unused, const char *name, const char *const *text, int32_t icount,
                               int32_t ocount, int32_t options, void *literals, void *names,
                               int32_t type, int32_t position, int32_t coll_flag);
VLM_API int32_t sqli_mt_dclcur_tcb(int32_t unused, const char *name, const char *const *text,
                                   int32_t icount, int32_t ocount, int32_t options, void *literals,
                                   void *names, int32_t type, int32_t position, int32_t coll_flag,
                                   struct alltcb *t);
/* DECLARE over a prepared statement. */
VLM_API int32_t sqli_mt_dyndcl(const char *cursor, const char *stmt, int32_t options);
/* OPEN with the list (icount above 0) or the descriptor, or the SQL descriptor name. */
VLM_API int32_t sqli_mt_copen(int32_t unused, const char *name, int32_t icount, sqlda *idesc,
                              const char *desc_name, int32_t using_flag, int32_t reoptimize);
/* FETCH into the output list (ocount above 0) or descriptor, or the SQL descriptor name. */
VLM_API int32_t sqli_mt_nftch(int32_t unused, const char *name, int32_t ocount, int32_t icount,
                              int32_t direction, int32_t fval, sqlda *odesc, sqlda *idesc,
                              int32_t indcheck, const char *desc_name);
/* PUT of one row from the list or descriptor, or the SQL descriptor name. */
VLM_API int32_t sqli_mt_insput(int32_t unused, const char *name, int32_t icount, sqlda *idesc,
                               const char *desc_name);
/* CLOSE, FLUSH and FREE of a named cursor (FREE: or statement). */
VLM_API int32_t sqli_mt_close(const char *name);
VLM_API int32_t sqli_mt_flush(const char *name);
VLM_API int32_t sqli_mt_free(const char *name);
VLM_API int32_t sqli_mt_free_tcb(const char *name, struct alltcb *t);
/* DESCRIBE of a prepared statement into a new sqlda at *out, or into the SQL descriptor
   of that name. */
VLM_API int32_t sqli_mt_describe(int32_t unused, const char *name, sqlda **out, const char *desc_name);
/* EXECUTE PROCEDURE from its call text with the lists. */
VLM_API int32_t sqli_mt_exproc(const char *text, int32_t icount, int32_t ocount, int32_t options);
/* DATABASE name [EXCLUSIVE]. */
VLM_API int32_t sqli_mt_database(const char *name, int32_t exclusive);
/* CONNECT, DISCONNECT and SET CONNECTION of the given kind. */
VLM_API int32_t sqli_mt_connect(int32_t unused, int32_t kind, const char *dbenv, const char *name,
                                void *user, int32_t concurrent);
VLM_API int32_t sqli_mt_disconnect(int32_t kind, const char *name);
VLM_API int32_t sqli_mt_setconnect(int32_t kind, const char *name);
/* The interface's fatal error: writes the text to the standard error stream and ends the
   process with exit status 1.  Called only by a program that asks to end. */
VLM_API void sqli_mt_rerror(const char *text);

/* Fits the item's host type to a size (see above): 0 or the error, which also becomes the
   pending error; -1 without a thread block. */
VLM_API int32_t service14(sqlvar_struct *item, int32_t size);

VLM_END_DECLS

#endif
