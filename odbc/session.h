// Connecting and the server session, and the connection's transactions: the common connect
// sequence and its steps, the session's end, and the begin, commit and rollback messages
// with the autocommit emulation around statements.  Shared by the driver's files only.
#ifndef ODBC_SESSION_H
#define ODBC_SESSION_H

#include "cli.h"
#include "stmt.h"

#include "vlmodbc.h"

struct asf_connstatus;
struct lvx_key;

// Driver numbers of connecting and of transactions.
enum cli_session_errno : int32_t {
    CLI_E_NOT_OPEN = 11017,
    CLI_E_TX_OPEN = 11032,
    CLI_E_LOGIN_LENGTH = 11033,
    CLI_E_NO_INFO_REQUEST = 11040,
    CLI_E_TX_OPERATION = 11069,
    CLI_E_LENGTH = 11071,
    CLI_E_COMPLETION = 11090,
    CLI_E_NOT_SUPPORTED = 11092,
    CLI_E_FILE_NAME = 11099,
    CLI_E_INCOMPLETE_SEC = 11302,
    CLI_E_TOO_LONG_SEC = 11303,
    CLI_E_CURSOR_STATE = 11031,
    CLI_E_INFO_TYPE = 11077,
    CLI_E_ATTR_VALUE = 11095,
    CLI_E_UNKNOWN_ATTR = 11097,
    CLI_E_TX_STATE = 11119,
    CLI_E_NO_TX_SEC = 11353,
    CLI_E_TYPES_ONLY_SEC = 11416
};

// The drivers' own connection attributes, and one that is taken and ignored.
enum cli_attr_id : SQLINTEGER {
    CLI_ATTR_CURSOR_STABILITY = SQL_VLM_ATTR_CURSOR_STABILITY,
    CLI_ATTR_IGNORED = 1202,
    CLI_ATTR_LONG_IDENTIFIERS = SQL_VLM_ATTR_LONG_IDENTIFIERS,
    CLI_ATTR_KEEP_VARCHAR_BLANKS = SQL_VLM_ATTR_KEEP_VARCHAR_BLANKS,
    CLI_ATTR_DEFAULT_UDT_FETCH_TYPE = SQL_VLM_ATTR_DEFAULT_UDT_FETCH_TYPE,
    CLI_ATTR_ENABLE_SCROLL_CURSORS = SQL_VLM_ATTR_ENABLE_SCROLL_CURSORS,
    CLI_ATTR_ENABLE_INSERT_CURSORS = SQL_VLM_ATTR_ENABLE_INSERT_CURSORS,
    CLI_ATTR_OPTIMIZE_AUTOCOMMIT = SQL_VLM_ATTR_OPTIMIZE_AUTOCOMMIT,
    CLI_ATTR_ODBC_TYPES_ONLY = SQL_VLM_ATTR_ODBC_TYPES_ONLY,
    CLI_ATTR_FETCH_BUFFER_SIZE = SQL_VLM_ATTR_FETCH_BUFFER_SIZE,
    CLI_ATTR_OPTOFC = SQL_VLM_ATTR_OPTOFC,
    CLI_ATTR_REPORT_KEYSET_CURSORS = SQL_VLM_ATTR_REPORT_KEYSET_CURSORS,
    CLI_ATTR_LO_AUTOMATIC = SQL_VLM_ATTR_LO_AUTOMATIC,
    CLI_ATTR_AUTOFREE = SQL_VLM_ATTR_AUTOFREE,
    CLI_ATTR_DEFERRED_PREPARE = SQL_VLM_ATTR_DEFERRED_PREPARE
};

// Connection states of a session.
constexpr int32_t CLI_DBC_ALLOCATED = 2;
constexpr int32_t CLI_DBC_CONNECTED = 4;
constexpr int32_t CLI_DBC_TX_ENDED = 5;
constexpr int32_t CLI_DBC_TX_BEGUN = 6;

// Server refusals the connect evaluates.
constexpr int32_t CLI_SRV_NO_PASSWORD = -952;

// ---- the connect sequence (connect_session.cpp) -----------------------------------------

// The process-wide counter of connection names and default cursor names (under
// cli_proc_lock): increased before use, so the first number is 1.
extern int32_t cli_name_counter;
// The next number of the counter, or -1 with 11060 posted when the process lock cannot be
// had.
int32_t cli_conn_number(cli_dbc *dbc, int32_t *counter, int32_t *warn);
// The connect's attempts (VELMORTACONRETRY, at least 1) and time limit in milliseconds
// (VELMORTACONTIME seconds; -1 for none; a product past 32 bits is the largest limit).
int32_t cli_conn_attempts();
int32_t cli_conn_timelimit();
// The server version of a version text (major * 100 + minor from the first digits after the
// word "Version", or from the start; 500 for a text without digits) and its owner-name
// length (8 below 9.20, else 32).
void cli_server_version_parse(const char *text, int16_t *version, int16_t *owner_width);
// Fills a zeroed key with narrow copies of CLIENT_LOCALE and DB_LOCALE (client), or of
// DB_LOCALE in both places (database).  false when memory runs out; the copies go with
// cli_locale_snap_free.
bool cli_locale_snap_client(const cli_connattrs *settings, lvx_key *snapshot);
bool cli_locale_snap_db(const cli_connattrs *settings, lvx_key *snapshot);
void cli_locale_snap_free(lvx_key *snapshot);
// Removes the five server settings a connect published in the process environment and frees
// their texts.
void cli_tmpenv_clear(cli_dbc *dbc);
// Starts the association layer once per process (under cli_proc_lock).
SQLRETURN cli_transport_start(cli_dbc *dbc, int32_t *warn);
// Whether the transport was started (for the process's teardown and the tests).
bool cli_transport_started();
void cli_transport_forget();
// Opens the session: the connect request to the connection's server for the database
// (narrow, in the data source's code set; empty with the no-database flag), the connect
// result and the server's version.
SQLRETURN cli_connect_request(cli_dbc *dbc, const char *database, int32_t *warn);
// The connect result of the server: the database properties, or its refusal posted.
SQLRETURN cli_connect_result(cli_dbc *dbc, const asf_connstatus *result, int32_t *warn);
// The common connect sequence over the complete settings record.
SQLRETURN cli_connect_session(cli_dbc *dbc, int32_t *warn);

// ---- the session's end (session_end.cpp) ------------------------------------------------

SQLRETURN cli_assoc_close(cli_dbc *dbc, int32_t *warn);
SQLRETURN cli_assoc_release(cli_dbc *dbc, int32_t *warn);
SQLRETURN cli_session_cancel(cli_dbc *dbc, int32_t *warn);
// A request goes on the wire / has been answered: the request word's busy bit and number
// (cancel.cpp).  The start waits for a cancel that is sending its interrupt, so that an
// interrupt meant for the request before never reaches this one.
void cli_busy_begin(cli_dbc *dbc);
void cli_busy_end(cli_dbc *dbc);
// The request word: the request's number shifted left by two, bit 0 set while it is on the
// wire, bit 1 once an interrupt went out for it.
uint32_t cli_request_word(cli_dbc *dbc);
// Interrupts the request on the wire when it is still the one of the word read before (its
// busy bit set).  1 when an interrupt went out, 0 when there was none to interrupt (or the
// request has ended since), -1 when the transport refused the interrupt.
int32_t cli_cancel_request(cli_dbc *dbc, uint32_t word);
// Drops every statement of the connection; with `closing` the statements keep their
// diagnostics and send nothing to the server.  Stops at the first failure.
SQLRETURN cli_stmts_drop(cli_dbc *dbc, int32_t closing, int32_t *warn);
SQLRETURN cli_dbc_disconnect(cli_dbc *dbc, int32_t *warn);

// What the statement layer does for the session: close a statement's cursor by its state
// (force: the server cursor too, in states 5 to 7), and drop a statement.  Without a
// statement layer no statement exists and the slots stay empty.
using cli_stmt_close_fn = SQLRETURN (*)(cli_stmt *stmt, int32_t force, int32_t *warn);
using cli_stmt_drop_fn = SQLRETURN (*)(cli_stmt *stmt, int32_t *warn);
extern cli_stmt_close_fn cli_stmt_close_by_state;
extern cli_stmt_drop_fn cli_stmt_drop;

// ---- transactions (tx_ops.cpp) ----------------------------------------------------------

SQLRETURN cli_tx_begin(cli_dbc *dbc, cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_tx_commit(cli_dbc *dbc, cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_tx_rollback(cli_dbc *dbc, int32_t *warn);
SQLRETURN cli_autocommit_begin(cli_dbc *dbc, cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_autocommit_end(cli_stmt *stmt, int32_t *warn);
void cli_autocommit_probe(cli_dbc *dbc);
SQLRETURN cli_close_cursors_after_tx(cli_dbc *dbc, int32_t *warn);
int32_t cli_other_cursor_open(cli_dbc *dbc, cli_stmt *stmt);
SQLRETURN cli_stmts_close(cli_dbc *dbc, int32_t force, int32_t *warn);
SQLRETURN cli_info_request(cli_dbc *dbc, int32_t *warn);
// Runs one statement of the driver's own on an internal statement in one request
// (SQ_COMMAND, SQ_NDESCRIBE, SQ_EXECUTE, SQ_RELEASE), commits under emulated autocommit,
// and moves the statement's diagnostics onto h.  The reply's code.
SQLRETURN cli_exec_immediate(cli_handle *h, cli_dbc *dbc, const char *text, int32_t *warn);

// ---- connection attributes (conn_attr.cpp) ----------------------------------------------

// Records an attribute set before connecting, for the connect to apply (newest first).
SQLRETURN cli_dbc_defer_attr(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, int32_t *warn);
// The attribute workers: value as SQLSetConnectAttr gives it (texts as the build holds
// them; the wide build's lengths count bytes), and the answer into a buffer of `size`
// bytes.
SQLRETURN cli_dbc_set_attr_worker(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                  int32_t *warn);
SQLRETURN cli_dbc_get_attr(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                           SQLINTEGER *length, int32_t *warn);
// The process's first locale context, made current for a connection that sets an
// attribute before any connect has prepared one (connect_session.cpp).
void cli_locale_first_context(cli_dbc *dbc);

#endif
