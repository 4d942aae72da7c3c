// The driver as an XA resource manager and its enlistment in coordinator transactions: the
// process-wide list of XA connections, the XA message exchanges, the switch's entry points,
// the per-connection enlistment state machine and the coordinator objects.  Shared by the
// driver's XA and enlistment files (xa_*.cpp, dtc_*.cpp) and the handle code that defers a
// disconnect or a free of an enlisted connection.
#ifndef ODBC_XA_CONN_H
#define ODBC_XA_CONN_H

#include "cli.h"

#include "xa.h"

// Driver numbers of the XA and enlistment code (posted as 11060 with one of these).
enum cli_xa_errno : int32_t {
    CLI_XA_E_ABORT = 11400,
    CLI_XA_E_TMDOWN = 11401,
    CLI_XA_E_UNENLIST = 11402,
    CLI_XA_E_NO_SOURCE = 11403,
    CLI_XA_E_RM = 11404,
    CLI_XA_E_ENLIST_UNKNOWN = 11405,
    CLI_XA_E_TRANSLATE = 11406,
    CLI_XA_E_START = 11407,
    CLI_XA_E_ENLIST = 11408,
    CLI_XA_E_RESOURCE = 11409,
    CLI_XA_E_PREPARE = 11410,
    CLI_XA_E_COMMIT = 11411,
    CLI_XA_E_RECOVER = 11412,
    CLI_XA_E_CONNECT = 11413
};

// An entry of the XA list.  Entries made by xa_open own their environment and connection and
// are the only ones the switch's entry points find; an enlisted connection's entry is keyed by
// a number of the process's own, never by an address.
struct cli_xa_conn {
    int32_t number;             // the number of the information string (0 for an enlistment)
    int32_t key;                // the rmid, or the enlistment's connection number
    cli_dbc *connection;
    cli_xa_conn *next;
    int32_t by_open;            // 1 for an entry of xa_open
    SQLHANDLE env;              // what xa_open allocated (freed by xa_close)
};

#if !defined(CLI_WIDE)
// The narrow driver's exports for a transaction manager (xa_handles.cpp): the connection
// xa_open made for an rmid, and its environment.  SQL_SUCCESS, SQL_ERROR (no such open
// connection; *out untouched) or -3.
CLI_API SQLRETURN VMRT_SQLGetXaHdbc(int rmid, SQLHDBC *out);
CLI_API SQLRETURN VMRT_SQLGetXaHenv(int rmid, SQLHENV *out);
#endif

// The driver's switch record (exported, xa_switch.cpp).
extern "C" xa_switch_t *_fnvelm_xa_switch();

// ---- the list and the exchanges (xa_list.cpp) ------------------------------------------

// Takes and gives up cli_xa_lock: 0, or -3 when it cannot be had.
int32_t cli_xa_list_lock();
void cli_xa_list_unlock();
// Appends an entry (under the list lock).
void cli_xa_list_add(cli_xa_conn *entry);
// The first entry made by xa_open with the key: 0, or -3 when there is none or the lock fails.
int32_t cli_xa_list_find(int32_t key, cli_xa_conn **out);
// The entry of an enlisted connection: 0, or -3.
int32_t cli_xa_list_find_conn(const cli_dbc *dbc, cli_xa_conn **out);
// Unlinks the first entry with the key (of the same kind as `by_open`) and frees it: 0 or -3.
int32_t cli_xa_list_remove(int32_t key, int32_t by_open);
// Unlinks and frees an entry by its key and kind.
void cli_xa_forget_conn(cli_xa_conn *entry);
// The handles of the connection xa_open made for an rmid while its XA open stands (the
// first such entry): SQL_SUCCESS with *dbc and *env stored (either may be null), SQL_ERROR
// when there is none, -3 when the lock cannot be had.  Nothing is stored on failure.
int32_t cli_xa_list_open_handles(int32_t rmid, SQLHANDLE *dbc, SQLHANDLE *env);
// A number that identifies a connection within the process (never 0).
int32_t cli_xa_next_key();

// 1 when the identifiers differ: a missing first one, two null identifiers (format -1) and
// any difference of the lengths or the bytes they cover; the format is not compared.
int32_t cli_xid_differs(const cli_xid *a, const cli_xid *b);
// The current identifier cleared: format -1, both lengths and the data 0.
void cli_xid_clear(cli_xid *x);
// A transaction manager's identifier as the wire carries it: 0, or -5 for a value past 32
// bits, a negative length or lengths past the data.
int32_t cli_xid_from(const XID *in, cli_xid *out);
void cli_xid_to(const cli_xid *in, XID *out);

// SQ_DBCLOSE, then SQ_XOPEN with the connection's database name, the entry's key and the
// flags (0x1000 added from server version 930), under the connection's lock.  On failure
// the entry is removed (freed), 11060/11407 posted and the code returned (the XA status, or
// -3); 0 on success, *status the server's status.
int32_t cli_xa_send_open(cli_xa_conn *entry, uint32_t flags, int32_t *status);
// SQ_XCLOSE with the information string: the connection's statements dropped first.  0 or
// the XA status.
int32_t cli_xa_send_close(cli_xa_conn *entry, const char *info, uint32_t flags);
// One of the identifier messages with the key and flags on the entry's connection, under its
// lock.  SQ_XSTART sets the branch-active flag, SQ_XEND clears it.  0, the server's XA
// status when it is not 0, or -3 for a failed exchange (11060 posted when the lock fails).
int32_t cli_xa_send_xid(int32_t code, const cli_xid *xid, int32_t key, uint32_t flags, cli_xa_conn *entry);
// The same on a connection whose lock the caller holds (the enlistment events).
int32_t cli_xa_exchange_xid(cli_dbc *dbc, int32_t code, const cli_xid *xid, int32_t key, uint32_t flags);
// SQ_XRECOVER: the identifiers into xids (at most count).  Their number, or a negative code.
int32_t cli_xa_send_recover(cli_xa_conn *entry, cli_xid *xids, int32_t count, uint32_t flags);

// ---- enlistment (dtc_events.cpp) ----------------------------------------------------------

// Enlistment states and events.
enum cli_dtc_state : int32_t {
    CLI_DTC_NEW = 0, CLI_DTC_OPEN = 1, CLI_DTC_ENLISTED = 2, CLI_DTC_PREPARED = 3, CLI_DTC_PREPARED_DISC = 4,
    CLI_DTC_FAILED = 6, CLI_DTC_CLOSED = 7, CLI_DTC_PREPARED_FREE = 8, CLI_DTC_PREPARED_ENVFREE = 9,
    CLI_DTC_ENLISTED_DISC = 11, CLI_DTC_ENLISTED_FREE = 12, CLI_DTC_ENLISTED_ENVFREE = 13
};
enum cli_dtc_ev : int32_t {
    CLI_EV_OPEN = 0, CLI_EV_ENLIST = 1, CLI_EV_UNENLIST = 2, CLI_EV_PREPARE = 3, CLI_EV_ABORT = 4,
    CLI_EV_COMMIT = 5, CLI_EV_TMDOWN = 6
};

// The worker of SQLSetConnectAttr for 1207 and 1208: the API frame holds the connection's
// lock on entry and gets it back.  0, or SQL_ERROR with 11060 posted (a wait that ran out,
// a state that allows no enlistment, a failed event).
SQLRETURN cli_dtc_enlist_attr(cli_dbc *dbc, int32_t *warn, SQLPOINTER value, SQLINTEGER length);
// Runs one event under cli_xa_lock and the connection's lock (in that order).  0 or a
// negative code; argument: the transaction (enlist) or the single-phase flag (prepare).
// *freed is set when the event freed the connection.
int32_t cli_dtc_event(cli_dbc *dbc, int32_t event, void *argument, bool *freed);
// The same, posting 11060 with the secondary on the connection when the event fails (and the
// connection is still there).
int32_t cli_dtc_event_sec(cli_dbc *dbc, int32_t event, void *argument, int32_t secondary, bool *freed);
// A connection that leaves enlistment for good (its free, its disconnect outside a
// transaction): its XA-list entry removed, its resource manager released, the state 0.
// Called under the API frame's hold of the connection's lock, which it gives up while it
// takes cli_xa_lock first.
void cli_dtc_forget(cli_dbc *dbc);
// The library's unload: the pins that completions kept are let go.
void cli_dtc_unpin_all();
// An environment free that finds its first connection's free deferred (state 8 or 12)
// defers itself too (9 or 13): true when it did, under that connection's lock.
bool cli_dtc_defer_env_free(cli_dbc *dbc);

// ---- coordinator objects (dtc_objects.cpp) ----------------------------------------------

// The resource manager of an open string (its coordinator objects obtained on first use):
// 0 and a reference in *out, or a negative HRESULT-derived failure.
int32_t cli_dtc_rm_get(const char *open_string, const char *library, void **out);
void cli_dtc_rm_release(void *rm);
// Closes a manager asking the coordinator for recovery: its coordinator objects released,
// IDtcToXaHelper::Close(TRUE), unregistered and released once.
void cli_dtc_rm_close(void *rm);
// A new resource object for the connection (one reference), or none.
void *cli_dtc_resource_new(cli_dbc *dbc);
void cli_dtc_resource_release(void *res);
// The branch identifier of a coordinator transaction with a fresh branch qualifier: 0 or -3.
int32_t cli_dtc_translate(void *rm, void *transaction, cli_xid *out);
// IResourceManager::Enlist of the resource object: 0 or -3 (XACT_E_TMNOTAVAILABLE when the
// manager has no coordinator any more).
int32_t cli_dtc_enlist(void *rm, void *transaction, void *res);
// Registered resource managers (tests).
int32_t cli_dtc_rm_count();
// Every manager still registered unlinked and released once, and the coordinator's factories
// and helper library let go (library unload).
void cli_dtc_rm_registry_clear();

#endif
