// The statement record: so far the fields that the type table, the row layout and the
// conversion selection read.  Shared by the driver's files only.
#ifndef ODBC_STMT_H
#define ODBC_STMT_H

#include "cli.h"
#include "desc.h"
#include "sql/sqlxlat.h"

// A smart-large-object read: the target and its length output, the buffer length, NUL
// termination and a character target, and the bytes left and received so far.
struct cli_lo_transfer {
    char *target;
    SQLLEN *length_ptr;
    int32_t buffer_length;
    int16_t nul_terminate;
    int16_t char_target;
    int32_t remaining;
    int32_t total;
};

struct cli_stmt {
    cli_handle h;                       // parent: the owning connection
    int16_t lo_automatic;               // attribute 2262: smart large objects read automatically
    int16_t udt_fetch_type;             // default fetch type of UDT, row and collection types: 1, -2 or 0
    cli_desc ird;
    cli_desc ipd;
    cli_desc ard;
    cli_desc apd;
    cli_desc *cur_ard;
    cli_desc *cur_apd;
    cli_dbc *dbc;
    int16_t params_described;           // the server described the statement's parameters
    int16_t insert_cursor_open;
    int16_t deferred_prepare;           // prepare deferred to the first execution
    int16_t odbc_types_only;            // report the driver's extended types as the fetch type
    int16_t cursor_open;                // the server cursor is open
    int16_t param_count;                // parameters of the statement's description
    int16_t outer_join;                 // the statement's text holds an outer join
    int16_t bindings_ready;             // the columns' conversion routines are selected
    int16_t own_locale;                 // copy of the connection's own-locale flag
    int32_t row_offset;                 // the applied row offset of row-wise binding

    // The protocol client's side of the statement (odbc/proto).
    int16_t wide_call;                  // the current call came through a wide entry point
    int16_t buffered_insert;            // an insert cursor buffers rows: writers store into insert_buf
    int16_t attr_2260;                  // statement attribute 2260 (deferral and one row per fetch)
    int16_t stmt_type;                  // the server's statement type of the last description
    int16_t stmt_id;
    int16_t col_count;
    int16_t result_described;
    int16_t single_column;
    int16_t extended_cols;              // a column of an extended (UDT or distinct) type
    int16_t closed_by_server;
    int16_t end_of_data;
    int16_t rows_returned;              // a row arrived for the last request
    int16_t row_received;
    int16_t rowcoll_column;             // a row or collection column is fetched as text
    int16_t blob_reply;                 // the answer to an SQ_FETCHBLOB batch is being consumed
    int16_t blob_into_work;             // SQ_BLOB pieces go into the growing work buffer
    int32_t row_size;
    int32_t fetch_buffer_size;          // FETCHBUFFERSIZE of the connection
    int32_t rows_per_fetch;
    int32_t err_pos;                    // error position of the last SQ_ERR
    int32_t serial;
    int32_t rowid;
    int32_t routine_id;
    SQLLEN total_rows;
    char *work_buf;                     // translation work buffer (1027 bytes on first need)
    int32_t work_size;
    int32_t work_used;                  // bytes of SQ_BLOB pieces received into the work buffer
    unsigned char *insert_buf;          // rows of a buffering insert cursor
    int32_t insert_pos;
    int32_t insert_cap;
    int32_t insert_rows;
    int16_t *col_types;                 // the described type word of each column
    int32_t col_types_cap;
    char *names;                        // the column-name block of the last description
    int32_t names_cap;
    unsigned char *rowbuf;              // the fetch buffer
    int32_t rowbuf_used;
    int32_t rowbuf_cap;
    int32_t *row_lens;
    int32_t row_lens_cap;
    int32_t rows_held;
    unsigned char *cur_row;
    struct cli_blobfetch *blobs;        // deferred TEXT and BYTE reads of a multi-row fetch
    int32_t blob_count;
    int32_t blob_cap;
    cli_descrec *cur_impl;              // the column whose SQ_BLOB pieces are being received
    cli_descrec *cur_app;
    char *blob_target;                  // where the pieces go, its room, and how many came
    int32_t blob_room;
    int32_t blob_received;
    int32_t blob_piece;                 // the length of the last piece
    const unsigned char *blob_held_row; // the row and column whose TEXT or BYTE value the work buffer holds
    const cli_descrec *blob_held_col;
    int16_t blob_defer_on;              // bound TEXT and BYTE columns of this round are deferred
    const struct cli_blobfetch *blob_entry; // the deferred read whose pieces are being received
    int64_t blob_text_total;            // the held TEXT value's length for the application, and
    int64_t blob_text_given;            // the bytes of it given so far (narrow translated pieces)
    int sqfile_fd;                      // a file the server asked to open, while sqfile_open
    int16_t sqfile_open;
    int32_t sqfile_offset;
    cli_lo_transfer lo;                 // a smart-large-object read in progress
    struct cli_lo_reading *lo_reading;  // a column's large object being read automatically (lo_auto.cpp)

    // The session's side of the statement (session.h).
    int16_t internal_call;              // a drop keeps the diagnostics and sends nothing
    int16_t closed_by_tx;               // the cursor was closed by the end of a transaction
    int16_t optimize_message;           // the statement's requests wait to go with its own
    int32_t kind;                       // the statement kind (CLI_KIND_BEGIN_WORK, ...)

    // The statement's SQL text and its translation (sql/sqlxlat.h).
    cli_sqltext sql;
    int32_t no_scan;                    // SQL_ATTR_NOSCAN: the text goes to the server as given

    // The handle's options and bookkeeping (stmt_handle.cpp, stmt_attr.cpp, stmt_names.cpp).
    SQLPOINTER fetch_bookmark_ptr;
    int32_t concurrency;
    int32_t cursor_type;                // 0 forward only, 3 static
    int32_t keyset_size;
    int32_t max_length;
    int32_t max_rows;
    int32_t retrieve_data;
    int32_t rowset_size;                // ODBC 2 rowset size of SQLExtendedFetch
    int32_t exact_char_len;
    int32_t scrollable;
    int32_t metadata_id;
    int16_t insert_cursors;
    int16_t use_bookmarks;
    int16_t autofree;
    int32_t text_marker;
    int32_t paramset_explicit;          // SQL_ATTR_PARAMSET_SIZE was given
    int32_t first_row;                  // the first row of the current rowset (0: before the first)
    int32_t current_row_number;
    int32_t rows_fetched_total;
    int16_t rowset_row;                 // the row of the rowset SQLSetPos positioned on
    int16_t catalog_kind;               // 0 ordinary, 1 to 10 catalog results, 11 SQLGetTypeInfo
    int16_t catalog_call;               // a catalog function's own prepare is running
    char cat_qualifier[258];            // the catalog qualifier: "" or a database name and ":"
    char cat_fk_qualifier[258];         // the same for the foreign-key side of SQLForeignKeys
    SQLRETURN (*row_fetcher)(cli_stmt *stmt, int32_t *warn);   // a catalog result's own fetcher (none: the server's)
    uint16_t typeinfo_flags[50];        // SQLGetTypeInfo: the type-table entries selected
    int16_t typeinfo_pos;               // SQLGetTypeInfo: the next position in its ordering
    const struct cli_sqltype *typeinfo_entry;   // SQLGetTypeInfo: the current row's entry
    int16_t prepared;                   // the statement holds prepared text
    int16_t expects_result;             // the prepared statement is a query
    int16_t literal_retry;              // prepared through the literal-parameter retry
    int16_t exec_kind;
    cli_stmt *aux_stmt;                 // a statement this one started and still waits for
    cli_stmt *owner_stmt;               // on an auxiliary statement: the one that started it
    char cursor_name[129];              // UTF-8 in the wide build, the client's bytes in the narrow one

    // The execution engine's side of the statement (exec_*.cpp).
    int16_t exec_immediate;             // prepared, executed and released in one request (SQ_COMMAND)
    int16_t direct_exec;                // set while a direct execution prepares
    int16_t deferred_sent;              // the deferred prepare of this statement was written
    int16_t optofc_state;               // 0 none, 1 open waits for the first fetch, 2 opening, 3 open sent
    int16_t row_count_valid;            // a positioned operation stored its row count
    int16_t markers;                    // parameter markers of the prepared text
    int32_t optofc_bytes;               // parameter bytes waiting in the row buffer for the open
    int32_t current_param_row;          // 1-based row of the parameter array being executed
    int32_t dae_index;                  // the parameter whose data at execution is awaited (0: none)
    uint16_t *row_status;               // the internal row status array (none: not kept)
    int32_t row_status_cap;

    // The column readers' side (conv/col_readers.cpp).
    int16_t reply_values;               // the values are a routine's reply values, not a fetched row

    // The row fetcher's side (fetch_rows.cpp, fetch_api.cpp).
    int32_t buffered_row;               // 1-based buffered row at the read position (0: none)
    int16_t last_round;                 // the server has sent its last rows
    int16_t counting_rows;              // a LAST request learns the size of the result
    int16_t scroll_kind;                // the next SQ_SFETCH: kind and 1-based row position
    int32_t scroll_pos;
    int32_t server_row;                 // the row number of the last row received (static)
    int32_t result_rows;                // rows of a static cursor's result (0: not known)
    int32_t prev_rowset;                // the size of the previous rowset
    int32_t rowset_index;               // 0-based row of the rowset being fetched
    SQLUSMALLINT *ext_status;           // SQLExtendedFetch's status array during its fetch

    // Parameter values, data at execution and insert cursors (exec_params.cpp,
    // param_data.cpp, insert_cursor.cpp; params.h).
    int32_t put_row_size;               // the size of each row put into the insert cursor (0: none yet)
    int32_t put_bytes_used;             // bytes of the row buffer filled by put rows
    int16_t insert_rows_waiting;        // put rows wait in the row buffer

    // SQLProcedureColumns and the routine-text parser (catalog/proc_text.h).
    struct cli_cat_param_block *param_block;   // allocated at first use, freed with the statement
    int16_t param_index;                // the current parameter (-1: none)
    int16_t next_proc;                  // the next row fetched is the next procedure's
    char col_pattern[257];              // SQLProcedureColumns' column-name pattern
};

// Statement kinds that the transaction code tells apart.
constexpr int32_t CLI_KIND_BEGIN_WORK = 34;

// Statement states.
constexpr int32_t CLI_STMT_ALLOCATED = 1;
constexpr int32_t CLI_STMT_PREPARED_NO_RESULT = 2;
constexpr int32_t CLI_STMT_PREPARED_RESULT = 3;
constexpr int32_t CLI_STMT_EXECUTED = 4;
constexpr int32_t CLI_STMT_CURSOR_OPEN = 5;
constexpr int32_t CLI_STMT_FETCHED = 6;
constexpr int32_t CLI_STMT_EXT_FETCHED = 7;
constexpr int32_t CLI_STMT_NEED_DATA = 8;

// The calls whose rows the state gate holds (stmt_gate.cpp).
enum cli_stmt_call : int32_t {
    CLI_CALL_SET_ATTR_SHAPE,            // SQLSetStmtAttr of a cursor-shape attribute
    CLI_CALL_SET_ATTR,
    CLI_CALL_GET_ATTR,
    CLI_CALL_FREE_CLOSE,
    CLI_CALL_FREE_DROP,
    CLI_CALL_FREE_UNBIND,               // SQL_UNBIND and SQL_RESET_PARAMS
    CLI_CALL_CLOSE_CURSOR,
    CLI_CALL_PREPARE,
    CLI_CALL_SET_CURSOR_NAME,
    CLI_CALL_GET_CURSOR_NAME,
    CLI_CALL_BIND,                      // SQLBindParameter, SQLBindCol
    CLI_CALL_NUM_PARAMS,                // SQLNumParams, SQLDescribeParam, SQLNumResultCols
    CLI_CALL_DESCRIBE_COL,              // SQLDescribeCol, SQLColAttribute
    CLI_CALL_GET_DATA,
    CLI_CALL_MORE_RESULTS,
    CLI_CALL_ROW_COUNT,
    CLI_CALL_FETCH,                     // SQLFetch, SQLFetchScroll
    CLI_CALL_EXTENDED_FETCH,
    CLI_CALL_SET_POS,                   // SQLSetPos (except SQL_ADD), SQLBulkOperations
    CLI_CALL_COUNT
};

// What a call's row says for the statement's state.
enum cli_gate : int32_t {
    CLI_GATE_OK,                        // the call proceeds
    CLI_GATE_CLOSE,                     // the call proceeds and closes the cursor first
    CLI_GATE_NO_DATA,                   // the call ends with SQL_NO_DATA
    CLI_GATE_CURSOR_STATE,              // 11031
    CLI_GATE_SEQUENCE,                  // 11067
    CLI_GATE_TX_STATE                   // 11119
};

// The row's answer for the statement's present state.  State 0 is the frame's (SQL_INVALID_HANDLE).
cli_gate cli_stmt_gate_of(const cli_stmt *stmt, cli_stmt_call call);
// Checks the call's row: CLI_OK, or the error posted and CLI_ERROR (SQL_NO_DATA for a
// call that ends so).  `proceed` tells a closing row apart.
SQLRETURN cli_stmt_gate(cli_stmt *stmt, cli_stmt_call call, int32_t *warn, cli_gate *proceed = nullptr);

// ---- statement handles (stmt_handle.cpp) ------------------------------------------------

enum cli_stmt_errno : int32_t {
    CLI_E_NAME_LENGTH = 11034,
    CLI_E_NAME_USED = 11036,
    CLI_E_NO_CURSOR_NAME = 11070,
    CLI_E_BOOKMARKS_OFF = 11068,
    CLI_E_ROWSET_SIZE = 11087,
    CLI_E_CONCURRENCY = 11088
};

SQLRETURN cli_stmt_alloc(cli_dbc *dbc, SQLHANDLE *out, int32_t *warn);
// The worker of SQLFreeStmt, SQLCloseCursor and SQLFreeHandle: options SQL_CLOSE, SQL_DROP,
// SQL_UNBIND, SQL_RESET_PARAMS.  `released`: the statement went back to its pool and its
// mutex was let go; the caller touches it no more.
SQLRETURN cli_stmt_free(cli_stmt *stmt, int32_t option, int32_t *warn, bool *released = nullptr);
// Closes the cursor by the statement's state (SQL_CLOSE, SQL_DROP, SQLCloseCursor, SQLMoreResults).
SQLRETURN cli_stmt_close_cursor(cli_stmt *stmt, int32_t *warn);
// The release request of the statement's server statement (nothing for none).
SQLRETURN cli_stmt_release(cli_stmt *stmt, int32_t *warn);
// What the pool release does with a statement slot that was initialised.
void cli_stmt_teardown(cli_stmt *stmt);
// The statement's options at their connection-given defaults.
void cli_stmt_defaults(cli_stmt *stmt, const cli_dbc *dbc);

// ---- the execution engine (exec_prepare.cpp, exec_run.cpp, exec_api.cpp, exec_params.cpp)

// Driver numbers of the engine.
enum cli_exec_errno : int32_t {
    CLI_E_CANCEL_CLOSED = 11010,        // warning: the cancel closed the statement
    CLI_E_PARAM_MISSING = 11012,
    CLI_E_RECONNECTED_OLD = 11018,
    CLI_E_PARAM_NUMBER = 11074,
    CLI_E_PARAM_DIRECTION = 11085,
    CLI_E_CHANGED_ROWS = 11275,         // warning: a positioned operation changed several rows
    CLI_E_CREATE_DB_SEC = 11310,
    CLI_E_DB_SWITCHED = 11001,          // warning
    CLI_E_DB_SWITCHED_SEC = 11354
};

// Statement kinds the engine tells apart (the translator's numbering).
constexpr int32_t CLI_KIND_DATABASE = 1;
constexpr int32_t CLI_KIND_SELECT = 2;
constexpr int32_t CLI_KIND_UPDATE = 4;
constexpr int32_t CLI_KIND_DELETE = 5;
constexpr int32_t CLI_KIND_INSERT = 6;
constexpr int32_t CLI_KIND_UPDATE_CURRENT = 7;
constexpr int32_t CLI_KIND_DELETE_CURRENT = 8;
constexpr int32_t CLI_KIND_CREATE_DATABASE = 12;
constexpr int32_t CLI_KIND_OTHER = 72;

// Whether a direct execution of the statement goes to the server as one SQ_COMMAND
// request (prepared, executed and released at once), by its kind, the APD's array size,
// pending data at execution and, under automatic large objects, long-value parameters.
bool cli_decide_exec_immediate(cli_stmt *stmt);
// A parameter record of the APD counts as supplied / waits for data at execution.
bool cli_param_supplied(const cli_descrec *app);
bool cli_param_at_exec(const cli_descrec *app);

// Translates the text (unless a catalog result or translate 0) and writes the prepare
// messages (nothing for client functions and DATABASE statements, nothing yet when the
// prepare is deferred).  *markers: the marker count.
SQLRETURN cli_send_prepare(cli_dbc *dbc, cli_stmt *stmt, const char *text, int32_t length, int32_t *markers,
                           int32_t translate, int32_t *warn);
// Writes the deferred prepare when one is due.
SQLRETURN cli_send_deferred_prepare(cli_stmt *stmt, int32_t *warn);
// Sends the prepare and reads the description; the state becomes 3 or 2 (1 on failure).
SQLRETURN cli_stmt_prepare_send(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn);
// SQLPrepare's worker (also that of direct execution): the state and argument checks under
// the connection's lock, the earlier statement released, then the prepare.
SQLRETURN cli_stmt_prepare(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn);
#if defined(CLI_WIDE)
// A wide call's statement text converted to the data source's code set into *narrow (null
// for a null or empty text; the caller frees it) and the connection's lock taken: CLI_OK, or
// the failure posted on the statement (nothing held then).
SQLRETURN cli_stmt_wide_text(cli_stmt *stmt, const SQLWCHAR *text, SQLINTEGER length, char **narrow,
                             int32_t *warn);
#endif
// Prepares and executes in one call; the connection's lock is taken here.
SQLRETURN cli_stmt_exec_direct(cli_stmt *stmt, const char *text, int32_t length, int32_t *warn);
// The execute worker of statements without a cursor (from_dae: called when data at
// execution has arrived).
SQLRETURN cli_stmt_execute(cli_stmt *stmt, int32_t server_type, int32_t from_dae, int32_t *warn);
SQLRETURN cli_stmt_open_cursor(cli_stmt *stmt, int32_t server_type, int32_t *warn);
// Closes the cursor on the server (OPTOFC, insert cursors, SQ_CLOSE, the autocommit's
// commit) and sets end of data.
SQLRETURN cli_stmt_close_server_cursor(cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_client_func_exec(cli_stmt *stmt, int32_t *warn);
// A DATABASE statement: every cursor of the connection closed, the session moved to the
// connection's (new) database, or back to the old one with 11018.
SQLRETURN cli_stmt_switch_database(cli_stmt *stmt, const cli_char *old_name, int32_t *warn);
// The parameter checks before an execute or open, the SQ_BIND part, and the values alone.
SQLRETURN cli_check_params(cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_send_bind(cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_put_param_values(cli_stmt *stmt, int32_t *warn);
// Input parameters among the markers (plus the positioned values).
int32_t cli_input_param_count(cli_stmt *stmt);

// ---- statement attributes (stmt_attr.cpp) -----------------------------------------------

SQLRETURN cli_stmt_set_attr(cli_stmt *stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length, int32_t *warn);
SQLRETURN cli_stmt_get_attr(cli_stmt *stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                            SQLINTEGER *length, int32_t *warn);

#endif
