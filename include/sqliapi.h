/* The client runtime's own interface: start-up services, replaceable tables and the
   per-thread values that programs and sibling libraries reach. */
#ifndef SQLIAPI_H
#define SQLIAPI_H

#include <stdint.h>

#include "vlmdefs.h"

VLM_BEGIN_DECLS

/* Replaces slot `slot` (0..67) of the runtime's C-runtime table with `fn`.  For slot 0 `mode`
   chooses how the standard streams are found (0 a function returning the stream array, 1 the
   array itself, 2 a function taking the stream number, 3 an array of 24-byte records); for
   slot 9 it chooses whether the slot is a function returning the error cell (0) or the cell
   itself.  Slot 67 is an atexit-like registration function: it is called at once with the
   runtime's exit hook.  0, or -1 for a slot out of range or a null pointer (nothing
   changes). */
VLM_API int32_t _velmcexp(int32_t slot, void *fn, int32_t mode);

/* Replaces slot `slot` (0..17) of the thread-function table; slot 17 stores the calling
   thread's identifier through its argument.  0, or -1 for a slot out of range or a null
   function. */
VLM_API int32_t vlmOS_set_thrfunc(int32_t slot, void *fn);

/* The calling thread's control block, built on first use; null when none can be had. */
VLM_API void *CheckAlltcbInit(void);
/* The calling thread's general, OS and SQL blocks (null without a control block). */
VLM_API void *CheckGenInit(void);
VLM_API void *CheckOsInit(void);
VLM_API void *CheckGlobInit(void);
VLM_API void *service17(void);
/* The calling thread's SQL block and its root block. */
VLM_API void *GetSqliTcb(void);
VLM_API void *GetAllTcb(void);

/* The calling thread's value-conversion error and fork flag; 0 without a control block. */
VLM_API int32_t fntoerrno(void);
VLM_API int32_t fnforkflag(void);
/* The calling thread's locale error number; -406 without a control block. */
VLM_API int32_t service31(void);

/* Waits for (service16) and releases (service15) a process mutex of the runtime:
   0, or -1 when the mutex was not obtained or the caller does not own it. */
VLM_API int32_t service16(void *mutex);
VLM_API int32_t service15(void *mutex);

/* Frees memory that the runtime handed out: kinds 2 and 3 through the runtime's free;
   other kinds do nothing. */
VLM_API void SqlFreeMem(void *ptr, int32_t kind);

/* What the server of the current connection reports about itself (108 bytes). */
typedef struct vlm_srvinfo_t {
    int32_t si_number;        /* the number the server gives with its text */
    int32_t si_mask3;         /* the OR of the server's first set of feature words */
    int32_t si_mask4;         /* the OR of its second set */
    char si_reserved[12];     /* zero */
    char si_text[84];         /* the server's text, NUL-terminated (at most 83 bytes kept) */
} vlm_srvinfo_t;

/* Fills `info` with the current connection's server information: 0, or -1 (no thread
   block, null record, no current connection, a server that gives no such information, or
   an unexpected reply, which records -408 and drops the connection).  The record is zeroed
   first whenever it is given. */
VLM_API int32_t _iqsrvinfo(vlm_srvinfo_t *info);
/* As _iqsrvinfo, but records -1803 when the thread has no current connection. */
VLM_API int32_t vlm_srvinfo(vlm_srvinfo_t *info);
/* The current connection's server version text (at most 8 characters), or null without a
   thread block or current connection. */
VLM_API char *sqli_server_version(void);
/* 9 when the current connection's server is of the object-relational kind, 0 when not, -1
   without a thread block or current connection. */
VLM_API int32_t vlm_iskws(void);

/* CONNECT: kind 0 CONNECT TO `dbenv` ("database@server", "@server" or "database") [AS
   `name`], 1 CONNECT TO DEFAULT; `user` a user record of vlm_alloc_conn_user, or null for no
   USER clause; `concurrent` 1 WITH CONCURRENT TRANSACTION.  The new
   connection becomes the thread's current one.  The sqlcode (-1 without a thread block). */
VLM_API int32_t sqli_connect_open(int32_t version, int32_t kind, const char *dbenv,
                                  const char *name, void *user, int32_t concurrent);
/* The user record of CONNECT ... USER `user` USING `password`, or null with -406 recorded.
   It points at both texts, which must last until the CONNECT returns; vlm_free_conn_user
   frees the record (not the texts) and empties *record. */
VLM_API void *vlm_alloc_conn_user(const char *user, const char *password);
VLM_API void vlm_free_conn_user(void **record);

/* DISCONNECT: close kind 0 a named connection, 1 DEFAULT, 2 ALL, 3 CURRENT, 4 the default
   connection, 5 a named archive connection; mode 0 orderly (the transaction check, SQ_EXIT
   to a server that takes it, the association released), 1 detach and 2 abort (nothing sent,
   the association aborted); keep_sqlca 0 clears the sqlca first.  The sqlcode (-1 without a
   thread block). */
VLM_API int32_t sqli_connect_close(int32_t kind, const char *name, int32_t mode,
                                   int32_t keep_sqlca);
/* Detaches from the current connection (nothing sent), and ends every connection at once
   (sqlexit); each clears the thread's connected flag on success.  The sqlcode, -1 without a
   thread block. */
VLM_API int32_t sqldetach(void);
VLM_API int32_t sqlexit(void);

/* The break callback of the current connection, called every `interval` milliseconds while
   the thread waits for its server with status 1 (the wait begins), 2 (the interval passed)
   or 0 (the wait is over); interval -1 with no function removes it.  0, or -435 (interval
   below -1), -436 (no function), -437 (no current connection), -438 (a function with
   interval -1); -1 without a thread block.  The second form also passes `userdata`. */
VLM_API int32_t sqlbreakcallback(int32_t interval, void (*fn)(int32_t status));
VLM_API int32_t sqlbreakcallback_withparams(int32_t interval,
                                            void (*fn)(int32_t status, int32_t userdata),
                                            int32_t userdata);
/* Asks the current connection's server to interrupt the running request: 1 without a
   current connection (nothing sent), else the sqlcode; -1 without a thread block. */
VLM_API int32_t sqlbreak(void);

/* The databases of the current connection's server, or of every server the DBPATH list
   names when the thread has none: up to `n` entries of `names` point into `buf` (`size`
   bytes), each the name, "@" and the server that listed it; `*count` says how many.  Names
   that do not fit are left out.  The sqlcode: -908 when a DBPATH server could not be
   reached (sqlerrm names the servers that failed; the others' names are delivered); -1
   without a thread block. */
VLM_API int32_t sqgetdbs(int32_t *count, char **names, int32_t n, char *buf, int32_t size);
/* The name of the user that owns the current connection's server, into `out` (at least 129
   bytes, the name cut to 128).  0, -1 for a reply out of order, or the sqlcode when no
   connection can be had; -1 without a thread block. */
VLM_API int32_t vlm_getserowner(char *out);

/* Connections by generated names: GetConnect opens "Conn<n>" (n counting from 1 in the
   process) to the server VELMORTASERVER names and returns that name, or null after an
   error.  SetConnect and ReleaseConnect return the name of the connection current on entry
   ("default" for the default connection, null without one; the thread's copy, readable
   until its next such call) and, given a name ("default" in any case for the default
   connection), switch to that connection or close it in orderly mode. */
VLM_API char *GetConnect(void);
VLM_API char *SetConnect(const char *name);
VLM_API char *ReleaseConnect(const char *name);

/* Field I/O on the current connection's send and receive buffers, for sibling libraries.
   Each returns -1, reading and writing nothing, when the thread has no SQL block or no
   current connection (or, for a count, when it is negative or its bytes are missing).
   service2: reads a 2-byte signed value.  service3: sends what the send buffer holds; 0, or
   -1 when the send failed.  service4: appends `count` bytes.  service5, service6: write a
   2-byte value (unsigned, signed).  service8: reads `count` bytes and the pad byte after an
   odd count.  service9: reads a 4-byte value.  service10: skips `count` 2-byte values.
   service11: skips `count` bytes, one more for an odd count.  service12: writes `count`
   bytes and a zero pad byte after an odd count.  The writers and skips return 0. */
VLM_API int32_t service2(void);
VLM_API int32_t service3(void);
VLM_API int32_t service4(const void *bytes, int32_t count);
VLM_API int32_t service5(int32_t value);
VLM_API int32_t service6(int32_t value);
VLM_API int32_t service8(void *target, int32_t count);
VLM_API int32_t service9(void);
VLM_API int32_t service10(int32_t count);
VLM_API int32_t service11(int32_t count);
VLM_API int32_t service12(const void *bytes, int32_t count);

/* ---- Names the preprocessor's generated code calls (sqlhdr.h adds its macros) ---------- */

/* The interface version generated code passes as the first argument of most calls. */
#define TARNINTVERSION 1

/* The record and type names generated code declares. */
typedef int mint;
typedef struct _vlm_statement vlm_statement_t;
typedef struct sqlda vlm_sqlda_t;
typedef struct sqlvar_struct vlm_sqlvar_t;
typedef struct vlm_literal vlm_literal_t;
typedef struct vlm_namelist vlm_namelist_t;
typedef struct vlm_conn vlm_conn_t;

struct alltcb;

/* The calling thread's context, the last argument of the "_tcb" forms; null when the
   thread can have none. */
VLM_API void *sqli_mt_gettcb(void);

/* DATABASE name [EXCLUSIVE] and CLOSE DATABASE: the sqlcode. */
VLM_API int32_t sqli_db_open(const char *name, int32_t exclusive);
VLM_API int32_t sqli_db_close(void);
/* BEGIN WORK (replication 0: without replication), COMMIT WORK, ROLLBACK WORK: the
   sqlcode; -1 without a thread block. */
VLM_API int32_t sqli_trans_begin2(int32_t replication);
VLM_API int32_t sqli_trans_begin2_tcb(int32_t replication, struct alltcb *t);
VLM_API int32_t sqli_trans_commit(void);
VLM_API int32_t sqli_trans_commit_tcb(struct alltcb *t);
VLM_API int32_t sqli_trans_rollback(void);
VLM_API int32_t sqli_trans_rollback_tcb(struct alltcb *t);
/* WHENEVER ... STOP: writes the sqlca on the standard error stream. */
VLM_API void sqli_stop_whenever(void);
VLM_API void sqli_stop_whenever_tcb(struct alltcb *t);
/* CREATE PROCEDURE FROM the file of that name: the sqlcode. */
VLM_API int32_t sqli_proc_create(const char *filename);
VLM_API int32_t sqli_proc_create_tcb(const char *filename, struct alltcb *t);
/* SET CONNECTION of kind 0 (by name), 1 DEFAULT or 3 CURRENT [DORMANT]: the sqlcode. */
VLM_API int32_t sqli_connect_set(int32_t kind, const char *name, int32_t dormant);
VLM_API int32_t sqli_connect_set_tcb(int32_t kind, const char *name, int32_t dormant,
                                     struct alltcb *t);
/* The thread forms of CONNECT, DISCONNECT and the user record. */
VLM_API int32_t sqli_connect_open_tcb(int32_t version, int32_t kind, const char *dbenv,
                                      const char *name, void *user, int32_t concurrent,
                                      struct alltcb *t);
VLM_API int32_t sqli_connect_close_tcb(int32_t kind, const char *name, int32_t mode,
                                       int32_t keep_sqlca, struct alltcb *t);
VLM_API void *vlm_alloc_conn_user_tcb(const char *user, const char *password, struct alltcb *t);
/* The dormant setting: mode 1 on, 0 off; the sqlcode. */
VLM_API int32_t sqli_setdormant_tcb(int16_t mode, struct alltcb *t);

VLM_END_DECLS

#endif
