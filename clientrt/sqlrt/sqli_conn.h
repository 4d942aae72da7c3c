// The connections of the SQL runtime: the process connection table, the opening, switching
// and closing of connections, and the services of the open.  The connection block itself is
// the wire core's (sqlrt/wire/sqli_conn_block.h).
#ifndef CLIENTRT_SQLRT_SQLI_CONN_H
#define CLIENTRT_SQLRT_SQLI_CONN_H

#include <atomic>
#include <cstdint>

#include "oslib/os_mutex_guard.h"
#include "sqlrt/sqlrt_services.h"
#include "sqlrt/wire/sqli_conn_block.h"
#include "sqlrt/wire/sqli_xlat.h"
#include "vlmdefs.h"

// Connect kinds and set kinds.
enum : int32_t {
    SQLI_CONNECT_NAMED = 0,     // CONNECT TO text [AS name]
    SQLI_CONNECT_DEFAULT = 1,   // CONNECT TO DEFAULT
    SQLI_CONNECT_IMPLICIT = 4,  // a statement ran before any CONNECT
    SQLI_CONNECT_ARCHIVE = 5,   // the archive utility's connection
    SQLI_SET_NAMED = 0,
    SQLI_SET_DEFAULT = 1,
    SQLI_SET_CURRENT = 3
};

// The process connection table; changed only under the table lock.
extern sqli_connection *sqli_conn_list;     // named connections, newest first
extern sqli_connection *sqli_default_conn;  // the default connection, or null
extern int32_t sqli_default_kind;           // 0 none, 1 implicit, 2 explicit
// 0 none yet, 1 implicit in use, 2 explicit used; read by every statement without the lock.
extern std::atomic<int32_t> sqli_connect_mode;
extern int16_t sqli_dormant_mode;           // 1: a connection serves one thread at a time
// Moved on, under the table lock, by every change of the named list and before any
// connection block is freed: while it stands, a block a thread found listed under a name is
// still listed under it.
extern std::atomic<uint32_t> sqli_table_gen;

// Ends the thread's current connection at once after a protocol failure: the association is
// aborted, the connection marked unusable and the thread left without a current connection;
// the sqlca keeps its error.  Returns the sqlcode.
int32_t sqli_conn_drop(sqlitcb *s);

// Close modes of one connection: orderly (transaction check, SQ_EXIT to a server that
// takes it, the association released), detach (nothing sent, the association aborted at
// once) and abort (nothing sent, the association aborted).
enum : int32_t { SQLI_CLOSE_ORDERLY = 0, SQLI_CLOSE_DETACH = 1, SQLI_CLOSE_ABORT = 2 };
// Shuts c down in that mode and resets its SQL state; the thread's current connection is
// the one it was before (c is made current for the shutdown).  0, or -1 with the error
// recorded (-1800 for an orderly close with an open transaction); the block stays.
int32_t sqli_conn_close_one(sqli_connection *c, int32_t mode, sqlitcb *s);
// The same without the transaction check: what a close of all connections runs once it has
// checked every one of them.
int32_t sqli_conn_shutdown(sqli_connection *c, int32_t mode, sqlitcb *s);
// Closes the thread's current connection in that mode and takes it out of the connection
// table (and frees it); a connection not in the table yet, one still being opened, is left
// to its opener.  The thread is then without a current connection.  The sqlcode (-1803
// without a current connection).
int32_t sqli_conn_close_current(int32_t mode, sqlitcb *s);
// DISCONNECT: close kind 0 named, 1 DEFAULT, 2 ALL, 3 CURRENT, 4 the default connection, 5 a
// named archive connection; mode as above; keep_sqlca 0 clears the sqlca first.  The
// sqlcode.
extern "C" VLM_API int32_t sqli_connect_close_tcb(int32_t kind, const char *name, int32_t mode,
                                                  int32_t keep_sqlca, alltcb *t);
// Rolls back the current connection's transaction (SQ_RBWORK); the sqlcode.
int32_t sqli_rollback_current(sqlitcb *s);
// The end of a thread: an open transaction of its current connection (not one opened for
// concurrent transactions) is rolled back, then the connection is released; it stays in
// the table for another thread.
void sqli_conn_thread_exit(sqlitcb *s);

// After the server ended the session (SQ_EXIT answered): the association is released and
// the current connection goes as above; nothing more is asked of the server.
void sqli_conn_end_after_exit(sqlitcb *s);

// Makes c (or none) the thread's current connection, carrying the thread's request flag and
// XA state with the connection.  Never claims or releases.
void sqli_conn_switch(sqli_connection *c, sqlitcb *s);
// 0 when no transaction is open on c; else err (recorded) or -1 after a protocol failure.
int32_t sqli_conn_txcheck(sqli_connection *c, int32_t err, sqlitcb *s);
// The named connection of that name, or null; the caller holds the table lock.
sqli_connection *sqli_conn_find(const char *name);
// Holding the connection table's lock for a scope.  A take that fails records -1812 and
// leaves the guard without the lock (held() is false); so does a release that fails.  The
// lock goes at the end of the scope, or earlier at unlock(); lock() takes it again.
class sqli_conntab_guard {
public:
    explicit sqli_conntab_guard(sqlitcb *s);
    ~sqli_conntab_guard() { unlock(); }
    sqli_conntab_guard(const sqli_conntab_guard &) = delete;
    sqli_conntab_guard &operator=(const sqli_conntab_guard &) = delete;

    bool held() const { return lock_.held(); }
    bool lock();
    void unlock();

private:
    os_mutex_guard lock_;
    sqlitcb *s_;
};
// 0, or -1 with -1802 recorded when another thread holds c in dormant mode 1.
int32_t sqli_conn_claim(sqli_connection *c, sqlitcb *s);
void sqli_conn_release(sqli_connection *c);
// A new connection block for the environment text dbenv, outside the table: its name, user
// record (as CONNECT takes it) and concurrency.  Null when memory runs out.
sqli_connection *sqli_conn_new(const char *dbenv, const char *name, const void *user,
                               int32_t concurrent, sqlitcb *s);
// Frees a connection block and everything it owns (the password wiped first).
void sqli_conn_free(sqli_connection *c);
// Takes c out of the named list; false when it is not there.  The caller holds the table
// lock.
bool sqli_conn_unlink(sqli_connection *c);

extern "C" {
// CONNECT of the given kind for the thread; the sqlcode.
VLM_API int32_t sqli_connect_open_tcb(int32_t version, int32_t kind, const char *dbenv,
                                      const char *name, void *user, int32_t concurrent, alltcb *t);
VLM_API int32_t sqli_connect_open(int32_t version, int32_t kind, const char *dbenv,
                                  const char *name, void *user, int32_t concurrent);
VLM_API int32_t sqli_connect_open_tcb2(int32_t version, int32_t kind, const char *dbenv,
                                       const char *name, void *user, int32_t concurrent,
                                       alltcb *t);
// SET CONNECTION of the given kind (0 by name, 1 DEFAULT, 3 CURRENT) [DORMANT].
VLM_API int32_t sqli_connect_set_tcb(int32_t kind, const char *name, int32_t dormant, alltcb *t);
VLM_API int32_t sqli_connect_set(int32_t kind, const char *name, int32_t dormant);
VLM_API int32_t sqli_setdormant_tcb(int16_t mode, alltcb *t);
VLM_API int32_t _sqs_(int32_t unused, sqlitcb *s);
VLM_API int32_t sqldone(void);
VLM_API void *service13(void);
VLM_API char *vlm_getcur_conn_name(void);
VLM_API int32_t _iqftodflag(sqlitcb *s);
VLM_API int32_t vlm_xactevent(int16_t *r);
VLM_API int32_t vlm_lvar_alloc(int16_t mode);
VLM_API void *vlm_alloc_conn_user(const char *user, const char *password);
VLM_API void *vlm_alloc_conn_user_tcb(const char *user, const char *password, alltcb *t);
VLM_API void *vlm_alloc_conn_user_tcb2(const char *user, const char *password, int32_t unused,
                                       alltcb *t);
VLM_API void vlm_free_conn_user(void **record);
VLM_API void *vlm_alloc_conn_cred(int32_t cred);
VLM_API void vlm_free_conn_cred(void **record);
// The signal mode of the network set-up (the COBOL interface's entry).
int32_t sqli_signal_mode(int32_t unused1, int32_t unused2, int32_t mode);
}

// The connection request to the association layer and the steps that finish a connection.
int32_t sqli_net_init(sqlitcb *s);
int32_t sqli_conn_request(sqli_connection *c, const int32_t *options, int32_t implicit,
                          sqlitcb *s, int32_t archive);
// The address text of an open for the environment text dbenv: the text converted into the
// database code set when the thread's locale context has that conversion and DBAPICODE
// translation is off (a new text in *converted, which the caller frees), else dbenv itself.
// 0; -1804 when the text does not convert or its converted form no longer splits into
// server and database in the client's code set; -406 when memory runs out.
int32_t sqli_conn_address(const char *dbenv, const char **address, char **converted);
struct asf_connitem;
struct asf_assoc;
int32_t sqli_conn_reply(const asf_connitem *item, sqlitcb *s);
int32_t sqli_conn_srvinfo(asf_assoc *a, char **server, sqlitcb *s);
int32_t sqli_conn_activate(sqli_connection *c, sqlitcb *s);
void sqli_conn_sendenv(sqli_connection *c, sqlitcb *s);
char *sqli_srvlist_text(sqlitcb *s);
int32_t sqli_asf_release(asf_assoc *a, sqlitcb *s);
int32_t sqli_asf_abort(asf_assoc *a, int32_t mode, sqlitcb *s);
void sqli_asf_interrupt(asf_assoc *a, sqlitcb *s);

// The settings of the open: attempts from VELMORTACONRETRY, the time limit in milliseconds
// from VELMORTACONTIME (-1: the open's own default).
int32_t sqli_conn_attempts();
int32_t sqli_conn_timelimit();

// The server and connection names that a diagnostics record made now carries when they are
// not the thread's current names: those of a connection the thread is opening.  Sets the
// two pointers and returns true when there is one; leaves them and returns false otherwise.
bool sqli_conn_diag_names(const sqlitcb *s, const char **server, const char **name);

#endif
