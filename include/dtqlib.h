/* The client routine interface: tq_ handles over the client runtime.  Every record the
   interface hands out is a handle whose first word names its kind; every call checks its
   handle arguments first and reports errors as events to registered callbacks (or to the
   default callback), with the failure value each call states.  Memory the interface hands to
   the caller is released with tq_free. */
#ifndef DTQLIB_H
#define DTQLIB_H

#include <stdint.h>

#include "datetime.h"
#include "decimal.h"
#include "int8.h"
#include "vlmdefs.h"
#include "vlmlo.h"

VLM_BEGIN_DECLS

/* ---- handles ------------------------------------------------------------------------- */

typedef struct tq_connection tq_connection;
typedef struct tq_callback_handle tq_callback_handle;
typedef struct tq_error_desc tq_error_desc;

/* The payload of a transaction event: the server's transaction-state message. */
typedef struct tq_transition_desc {
    int16_t xc_event;
    int16_t xc_new_level;
    int16_t xc_old_level;
} tq_transition_desc;

/* ---- events, levels, callbacks -------------------------------------------------------- */

#define TQ_EVENT_ALL (-1)
#define TQ_EVENT_SERVER_ERROR 0
#define TQ_EVENT_LIBRARY_ERROR 4
#define TQ_EVENT_TRANSACTION 5
#define TQ_EVENT_PRINT 6
/* Event types 0 to TQ_EVENT_LAST may be raised through tq_call_callback. */
#define TQ_EVENT_LAST 11

#define TQ_LEVEL_WARNING 1
#define TQ_LEVEL_EXCEPTION 2
#define TQ_LIB_BADARG 5
#define TQ_LIB_USAGE 6
#define TQ_LIB_INTERR 7
#define TQ_LIB_NOIMP 8
#define TQ_LIB_DROPCONN 9

/* A callback: event type, the connection (or null), the payload (an error descriptor, a
   transition descriptor or a text) and the user data of its registration.  Its result is
   not used. */
typedef int32_t (*tq_callback_func)(int32_t event_type, tq_connection *conn, void *payload,
                                    void *user_data);

/* Registers a callback for one event type (-1: all) on a connection, or thread-wide for a
   null connection; callbacks of one list run in registration order.  The handle, or null
   (-7400 for an event type outside -1..11, -7520 for a null function, -7401 for a parent). */
VLM_API tq_callback_handle *tq_register_callback(tq_connection *conn, int32_t event_type,
                                                 tq_callback_func func, void *user_data,
                                                 tq_callback_handle *parent);
/* Unregisters and frees a handle registered with the same connection and event type; 0, or
   -1 (-7400 for a bad event type, -7511 when they do not match). */
VLM_API int32_t tq_unregister_callback(tq_connection *conn, int32_t event_type,
                                       tq_callback_handle *handle);
/* The function and user data of a handle; 0 or -1 (-7511). */
VLM_API int32_t tq_retrieve_callback(tq_connection *conn, int32_t event_type,
                                     tq_callback_handle *handle, tq_callback_func *func,
                                     void **user_data);
/* Turn one handle off and on; 0 or -1 (-7511). */
VLM_API int32_t tq_disable_callback(tq_connection *conn, int32_t event_type,
                                    tq_callback_handle *handle);
VLM_API int32_t tq_enable_callback(tq_connection *conn, int32_t event_type,
                                   tq_callback_handle *handle);
/* Turn every callback of the calling thread off and on (events raised meanwhile are lost);
   0. */
VLM_API int32_t tq_disable_callbacks(void);
VLM_API int32_t tq_enable_callbacks(void);
/* Delivers an event: the connection's callbacks of the type, then of all types, then the
   thread's of the type, then of all types; the first group that calls one ends it, else the
   default callback runs.  -1, or 0 while the thread's callbacks are disabled. */
VLM_API int32_t tq_call_callback(tq_connection *conn, int32_t event_type, void *payload);
/* The thread's one-callback-per-event slots (event types 0 to 11): replace, empty, read.
   0 or -1 (tq_delete_callback of an empty slot: -7511). */
VLM_API int32_t tq_add_callback(int32_t event_type, void (*func)(int32_t, tq_connection *, void *, void *),
                                void *user_data);
VLM_API int32_t tq_delete_callback(int32_t event_type);
VLM_API int32_t tq_get_callback(int32_t event_type, void (**func)(int32_t, tq_connection *, void *, void *),
                                void **user_data);
/* What happens to an event that no callback took: messages are printed through
   tq_error_printf, library errors with their level's name; a lost connection is connected
   again unless `suppress` is set. */
VLM_API void tq_default_callback(int32_t event_type, tq_connection *conn, void *payload,
                                 int32_t suppress);
/* Formats a text (cut to 511 bytes at a character boundary) and raises it as event 6. */
VLM_API void tq_error_printf(tq_connection *conn, const char *format, ...);

/* ---- error descriptors ---------------------------------------------------------------- */

/* The message into buf (at most len bytes, terminated in the last): "no error" without one. */
VLM_API void tq_errmsg(tq_error_desc *desc, char *buf, long len);
VLM_API char *tq_error_text(tq_error_desc *desc);
VLM_API int32_t tq_error_sqlcode(tq_error_desc *desc, long *code);
VLM_API int32_t tq_error_level(tq_error_desc *desc);
VLM_API int32_t tq_error_sql_state(tq_error_desc *desc, char *buf, long len);
/* A copy that outlives the callback; freed with tq_error_desc_destroy. */
VLM_API tq_error_desc *tq_error_desc_copy(tq_error_desc *desc);
/* Frees a copy (a descriptor passed to a callback is left alone); 0 or -1. */
VLM_API int32_t tq_error_desc_destroy(tq_error_desc *desc);
VLM_API int32_t tq_error_desc_is_copy(tq_error_desc *desc);
/* Not in the client library: -7568 at level 8. */
VLM_API tq_error_desc *tq_error_desc_next(tq_error_desc *desc);
VLM_API int32_t tq_error_desc_finish(tq_error_desc *desc);
VLM_API int32_t tq_db_error_raise(tq_connection *conn, const char *error_type, const char *message, ...);

/* Transition descriptors. */
VLM_API int32_t tq_xact_state(tq_transition_desc *desc);
VLM_API void tq_xact_levels(tq_transition_desc *desc, int32_t *old_level, int32_t *new_level);
VLM_API int32_t tq_transition_type(tq_transition_desc *desc);

/* ---- library frame, defaults, parameters --------------------------------------------- */

typedef struct tq_connection_info {
    char *server_name;
    int32_t server_port;
    char *locale;
    int32_t reserved1;
    int32_t reserved2;
} tq_connection_info;

typedef struct tq_database_info {
    char *database_name;
    char *user_name;
    char *password;
} tq_database_info;

typedef struct tq_parameter_info {
    int32_t callbacks_enabled;
    int32_t pointer_checks_enabled;
} tq_parameter_info;

/* Initialises the library: 0 the first time in the process, 1 afterwards, -1 when the
   runtime cannot be reached.  The flags are not used. */
VLM_API long tq_init_library(long flags);
/* Releases the defaults, the calling thread's context and the library's thread slot. */
VLM_API void tq_cleanup(void);

/* The default server name as it was before the call (a static buffer of 32 bytes, always
   terminated); a non-null name becomes the new default.  Null when initialisation fails. */
VLM_API char *tq_sysname(const char *new_name);
/* Parameters of the calling thread; defaults of the process.  0, or -1 for a null record. */
VLM_API int32_t tq_get_parameter_info(tq_parameter_info *info);
VLM_API int32_t tq_set_parameter_info(tq_parameter_info *info);
VLM_API int32_t tq_get_default_connection_info(tq_connection_info *info);
VLM_API int32_t tq_set_default_connection_info(tq_connection_info *info);
VLM_API int32_t tq_get_default_database_info(tq_database_info *info);
VLM_API int32_t tq_set_default_database_info(tq_database_info *info);
/* The value of CLIENT_LOCALE, or null. */
VLM_API char *tq_client_locale(void);
/* The configured server names, from a handle of 0 on: 1 with the next name in buf (at most
   size bytes), 0 at the end (the handle then -1) or on failure. */
VLM_API int32_t tq_get_next_sysname(long *handle, char *buf, long size);
/* The library's version text into buf; 0, or -1 when it does not fit with its terminator. */
VLM_API long tq_library_version(char *buf, long len);

/* Entry points of the interface that a client library does not use. */
VLM_API int32_t tq_client(void);
VLM_API int32_t tq_get_client_home(char *path, long len);
VLM_API int32_t tq_processing_needed(tq_connection *conn, long flags);
VLM_API int32_t tq_event_pending(tq_connection *conn);
VLM_API int32_t tq_unix_connection(tq_connection *conn);
VLM_API int32_t tq_register_function(tq_connection *conn, int32_t type, void *func, const char *sqlname,
                                     void *tag, int32_t nargs, char **type_names);
VLM_API int32_t tq_lock_memory(const char *name, int32_t duration);
VLM_API int32_t tq_unlock_memory(const char *name, int32_t duration);
VLM_API int32_t tq_try_lock_memory(const char *name, int32_t duration);
VLM_API void tq_trace(const char *text);
VLM_API void *tq_trace_getvect(void);
VLM_API int32_t tq_def_tprintf(const char *format, ...);

/* ---- memory ---------------------------------------------------------------------------- */

/* Blocks of the process heap (a length of 0 gives one byte); null when it is exhausted. */
VLM_API void *tq_alloc(long len);
VLM_API void *tq_zalloc(long len);
VLM_API void *tq_calloc(long count, long len);
VLM_API void *tq_dalloc(long len, int32_t duration);
VLM_API void tq_free(void *p);
/* The library has no memory durations and no named memory. */
VLM_API int32_t tq_switch_mem_duration(int32_t duration);
VLM_API int32_t tq_named_alloc(long len, const char *name, int32_t duration, void **out);
VLM_API int32_t tq_named_zalloc(long len, const char *name, int32_t duration, void **out);
VLM_API int32_t tq_named_get(const char *name, int32_t duration, void **out);
VLM_API void tq_named_free(const char *name, int32_t duration);
VLM_API void tq_yield(void);
VLM_API int32_t tq_interrupt_check(void);

/* ---- client files and handlers ------------------------------------------------------- */

/* Flags of tq_file_open: the platform layer's open flags (platform/crt.h numbering); text
   mode (0x4000) is kept, anything else opens in binary mode (0x8000). */
#define TQ_O_RDONLY 0x0000
#define TQ_O_WRONLY 0x0001
#define TQ_O_RDWR 0x0002
#define TQ_O_APPEND 0x0008
#define TQ_O_CREAT 0x0100
#define TQ_O_TRUNC 0x0200
#define TQ_O_EXCL 0x0400
#define TQ_O_TEXT 0x4000
#define TQ_O_BINARY 0x8000

VLM_API long tq_file_allocate(long count);
/* A descriptor, or -1 (tq_file_errno then says why). */
VLM_API int32_t tq_file_open(const char *name, long flags, long mode);
VLM_API void tq_file_close(int32_t fd);
VLM_API int32_t tq_file_read(int32_t fd, void *buf, int32_t amount);
VLM_API int32_t tq_file_write(int32_t fd, const void *buf, int32_t amount);
VLM_API long tq_file_seek(int32_t fd, long offset, long whence);
VLM_API long tq_file_tell(int32_t fd);
VLM_API int32_t tq_file_sync(int32_t fd);
VLM_API int32_t tq_file_errno(void);
/* Not in the client library: -7401 at level 8; -1. */
VLM_API int32_t tq_file_unlink(int32_t fd);

/* Output modes: 0 drops messages, 1 writes them to standard error, 2 shows a message box.
   The previous mode. */
VLM_API int32_t tq_windows_set_output_mode(int32_t mode);
VLM_API void tq_windows_output_handler(const char *text);
/* Asks for a line of text in a dialog owned by the focus window; without one the request
   is reported through the output handler and the response is empty. */
VLM_API void tq_windows_input_handler(const char *request, char *response, long len);

/* ---- connections --------------------------------------------------------------------- */

/* A connection lays a handle over one named runtime connection.  Between calls that
   runtime connection is dormant; each call makes it current for its length. */
VLM_API tq_connection *tq_server_connect(tq_connection_info *info);
VLM_API int32_t tq_set_client_locale(tq_connection *conn, const char *locale);
/* Opens the runtime connection: 0, or -1 (-7470 for a connection that was logged in once). */
VLM_API int32_t tq_login(tq_connection *conn, tq_database_info *info);
/* tq_server_connect and tq_login from the defaults in one call; null when either fails. */
VLM_API tq_connection *tq_open(const char *database, const char *user, const char *password);
VLM_API int32_t tq_logout(tq_connection *conn);
/* Opens a new runtime connection with the database, user and password of the last login. */
VLM_API int32_t tq_server_reconnect(tq_connection *conn);
VLM_API int32_t tq_close(tq_connection *conn);
/* Logging modes of tq_dbcreate. */
#define TQ_NO_LOG 0
#define TQ_LOG 1
#define TQ_BUFFERED_LOG 2
#define TQ_ANSI_LOG 3
/* Database statements on a temporary runtime connection (conn: null, or not connected). */
VLM_API int32_t tq_dbcreate(tq_connection *conn, tq_database_info *info, const char *dbspace,
                            int32_t logging);
VLM_API int32_t tq_dbdrop(tq_connection *conn, tq_database_info *info);
/* The databases of a server into names (n entries pointing into buf of size bytes); the
   count, or -1. */
VLM_API int32_t tq_get_dbnames(tq_connection *conn, char **names, int32_t n, char *buf,
                               int32_t size);
VLM_API int32_t tq_set_connection_user_data(tq_connection *conn, void *data);
VLM_API int32_t tq_get_connection_user_data(tq_connection *conn, void **data);
/* Copies of the records; their texts are the connection's. */
VLM_API int32_t tq_get_connection_info(tq_connection *conn, tq_connection_info *info);
VLM_API int32_t tq_get_database_info(tq_connection *conn, tq_database_info *info);
/* 1 when connected; else 0 after -7401. */
VLM_API int32_t tq_valid_login(tq_connection *conn);
VLM_API int32_t tq_server_version(tq_connection *conn, char *buf, long len);
VLM_API int32_t tq_iskws(tq_connection *conn);
VLM_API int32_t tq_last_serial(tq_connection *conn, long *serial);
VLM_API int32_t tq_last_serial8(tq_connection *conn, vlm_int8_t *serial);
/* With the concept on the application keeps the runtime's current connection itself. */
VLM_API int32_t tq_enable_current_connection_concept(tq_connection *conn);
VLM_API int32_t tq_disable_current_connection_concept(tq_connection *conn);
/* Makes the connection's runtime connection current (0, else nonzero) and dormant again. */
VLM_API int32_t tq_make_current_conn(tq_connection *conn);
VLM_API int32_t tq_make_connection_dormant(tq_connection *conn);

/* ---- varying-length values ------------------------------------------------------------ */

typedef struct tq_lvarchar TQ_LVARCHAR;

VLM_API TQ_LVARCHAR *tq_new_var(long size);
VLM_API int32_t tq_var_free(TQ_LVARCHAR *v);
VLM_API long tq_get_varlen(TQ_LVARCHAR *v);
VLM_API char *tq_get_vardata(TQ_LVARCHAR *v);
VLM_API char *tq_get_vardata_align(TQ_LVARCHAR *v, long align);
/* The length only: the area is not resized. */
VLM_API void tq_set_varlen(TQ_LVARCHAR *v, long size);
/* Copies the value's length of bytes from data into an area of the value's own. */
VLM_API void tq_set_vardata(TQ_LVARCHAR *v, const char *data);
VLM_API void tq_set_vardata_align(TQ_LVARCHAR *v, const char *data, long align);
/* Lends the value the caller's area (it must outlive the value or be replaced). */
VLM_API void tq_set_varptr(TQ_LVARCHAR *v, char *ptr);
VLM_API TQ_LVARCHAR *tq_var_copy(TQ_LVARCHAR *v);
VLM_API void tq_var_to_buffer(TQ_LVARCHAR *v, char *buf);
VLM_API char *tq_lvarchar_to_string(TQ_LVARCHAR *v);
VLM_API TQ_LVARCHAR *tq_string_to_lvarchar(const char *text);

/* ---- value text and binary conversions ------------------------------------------------ */

/* Results are the caller's (tq_free, or tq_var_free for varying-length values). */
VLM_API int32_t tq_string_to_date(const char *text);
VLM_API dec_t *tq_string_to_decimal(const char *text);
VLM_API dec_t *tq_string_to_money(const char *text);
/* type_name: "datetime QUALIFIER" ("interval QUALIFIER"), or null for the default. */
VLM_API dtime_t *tq_string_to_datetime(const char *text, const char *type_name);
VLM_API intrvl_t *tq_string_to_interval(const char *text, const char *type_name);
VLM_API char *tq_date_to_string(int32_t date);
VLM_API char *tq_datetime_to_string(dtime_t *dt);
VLM_API char *tq_interval_to_string(intrvl_t *in);
VLM_API char *tq_decimal_to_string(dec_t *d);
VLM_API char *tq_money_to_string(dec_t *d);
VLM_API int32_t tq_date_to_binary(TQ_LVARCHAR *v);
VLM_API dtime_t *tq_datetime_to_binary(TQ_LVARCHAR *v);
VLM_API dec_t *tq_decimal_to_binary(TQ_LVARCHAR *v);
VLM_API dec_t *tq_money_to_binary(TQ_LVARCHAR *v);
VLM_API TQ_LVARCHAR *tq_binary_to_date(int32_t date);
VLM_API TQ_LVARCHAR *tq_binary_to_datetime(dtime_t *dt);
VLM_API TQ_LVARCHAR *tq_binary_to_decimal(dec_t *d);
VLM_API TQ_LVARCHAR *tq_binary_to_money(dec_t *d);

/* ---- type identifiers and type descriptors ------------------------------------------- */

/* tid: the SQL type code in its low byte and the flag bits of sqlda.h above it (-1: the
   anonymous row type of a result); xid: the server's extended type id (0 for built-ins). */
#ifndef TQ_TYPEID_DEFINED
#define TQ_TYPEID_DEFINED
typedef struct tq_typeid {
    int32_t tid;
    int32_t xid;
} tq_typeid;
#endif
typedef struct tq_type_desc tq_type_desc;
typedef struct tq_row_desc tq_row_desc;

/* Client codes of the opaque built-ins (on the wire: 40 or 41 with an extended id). */
#define TQ_TYPE_LVARCHAR 43
#define TQ_TYPE_SENDRECV 44
#define TQ_TYPE_BOOL 45
#define TQ_TYPE_IMPEXP 46
#define TQ_TYPE_IMPEXPBIN 47

VLM_API uint8_t tq_typeid_equals(tq_typeid *l, tq_typeid *r);
VLM_API uint8_t tq_typeid_is_builtin(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_complex(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_row(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_list(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_multiset(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_set(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_collection(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_constructor(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_reference(tq_typeid *id);
VLM_API uint8_t tq_typeid_is_distinct(tq_typeid *id);

/* The descriptor of an id on a connection (the connection's; no reference is added). */
VLM_API tq_type_desc *tq_type_typedesc(tq_connection *conn, tq_typeid *id);
VLM_API tq_typeid *tq_typedesc_typeid(tq_type_desc *td);
VLM_API char *tq_type_typename(tq_type_desc *td);
VLM_API char *tq_type_owner(tq_type_desc *td);
VLM_API char *tq_type_full_name(tq_type_desc *td);
VLM_API int32_t tq_type_align(tq_type_desc *td);
VLM_API uint8_t tq_type_byvalue(tq_type_desc *td);
VLM_API int32_t tq_type_length(tq_type_desc *td);
VLM_API int32_t tq_type_maxlength(tq_type_desc *td);
VLM_API int32_t tq_type_scale(tq_type_desc *td);
VLM_API int32_t tq_type_precision(tq_type_desc *td);
VLM_API int32_t tq_type_qualifier(tq_type_desc *td);
VLM_API tq_type_desc *tq_type_element_typedesc(tq_type_desc *td);
VLM_API tq_type_desc *tq_type_constructor_typedesc(tq_type_desc *td);
VLM_API tq_row_desc *tq_get_row_desc_from_type_desc(tq_type_desc *td);
VLM_API tq_type_desc *tq_get_type_source_type(tq_type_desc *td);

/* ---- queries, results and rows --------------------------------------------------------- */

typedef struct tq_row tq_row;
typedef struct tq_collection tq_collection;

/* The control word of a query (the flags of tq_exec). */
#define TQ_CTL_BINARY 0x1
#define TQ_CTL_READ_ONLY 0x4
#define TQ_CTL_SCROLL 0x8
#define TQ_CTL_HOLD 0x20
/* Values of types passed by value (length 1 to 4) come as the value, not a pointer. */
#define TQ_CTL_BYVALUE 0x100
#define TQ_CTL_BYPOINTER 0x200
/* Character values come as plain buffers, not varying-length values. */
#define TQ_CTL_PLAIN_CHARS 0x2000
/* Every value is of kind 0. */
#define TQ_CTL_NO_KINDS 0x4000
/* tq_get_result and tq_next_row leave the connection current after a result or a row. */
#define TQ_CTL_KEEP_CURRENT 0x8000

/* Results of tq_get_result. */
#define TQ_RESULT_END 0
#define TQ_RESULT_ROWS 1
#define TQ_RESULT_DML 3
#define TQ_RESULT_DDL 4
#define TQ_RESULT_INTERRUPTED 7

/* Kinds of a value (tq_value). */
#define TQ_VALUE_NORMAL 0
#define TQ_VALUE_NULL 1
#define TQ_VALUE_ROW 2
#define TQ_VALUE_COLLECTION 3

/* Sends one SQL text on the connection (after finishing what ran before): 0, -1, or 7 when
   the timeout callback interrupted the preparation.  The results come with tq_get_result. */
VLM_API int32_t tq_exec(tq_connection *conn, const char *sql, int32_t flags);
/* The next result: TQ_RESULT_* (0 when no more are left), or -1 after the error went to the
   callbacks. */
VLM_API int32_t tq_get_result(tq_connection *conn);
/* The next row of a row result (the connection's row object, reused while the caller holds
   no reference of its own), or null at the end (*error 0) or on an error (*error -1). */
VLM_API tq_row *tq_next_row(tq_connection *conn, long *error);
/* Reads and drops every pending result: 0 or -1. */
VLM_API int32_t tq_query_finish(tq_connection *conn);
/* Interrupts the running request (from the timeout callback): 0 or -1. */
VLM_API int32_t tq_query_interrupt(tq_connection *conn, int32_t flag);
VLM_API int32_t tq_command_is_finished(tq_connection *conn);
VLM_API int32_t tq_binary_query(tq_connection *conn);
VLM_API char *tq_result_command_name(tq_connection *conn);
/* Not in the client library: -7568 at level 8. */
VLM_API char *tq_current_command_name(tq_connection *conn);
/* Not supported: -1, the buffer untouched. */
VLM_API int32_t tq_result_reference(tq_connection *conn, char *ref);
VLM_API long tq_result_row_count(tq_connection *conn);
VLM_API long tq_estimated_query_row_count(tq_connection *conn);
VLM_API long tq_estimated_query_cost(tq_connection *conn);
/* Calls func(data) each time `timeout` milliseconds pass while the connection waits for its
   server; a timeout of -1 with no function and no data removes it.  0 or -1. */
VLM_API int32_t tq_timeout_query_callback(tq_connection *conn, void (*func)(void *), long timeout,
                                          void *data);

/* ---- prepared statements ------------------------------------------------------------------ */

typedef struct tq_statement tq_statement;

/* Prepares and describes an SQL text under a name (null: a generated one) on the
   connection: the statement, or null (-7439 for a name another statement has). */
VLM_API tq_statement *tq_prepare(tq_connection *conn, const char *sql, const char *name);
/* Executes the statement with count input values: values (a pointer to each value, or the
   value itself for a type passed by value under mode 0x100 in binary mode 0x1), lengths,
   nulls (nonzero: NULL) and types (type-name texts, or null for the statement's parameter
   description); nresults result type names cast the result columns.  0 (the results come
   with tq_get_result), -1, or 7 when interrupted. */
VLM_API int32_t tq_exec_prepared_statement(tq_statement *stmt, int32_t control, int32_t mode, int32_t count,
                                           void **values, long *lengths, long *nulls, char **types,
                                           int32_t nresults, char **result_types);
/* Opens the statement's cursor (named cursor_name, or a generated name) with input values as
   above; the text gets "for update", or "for read only" under TQ_CTL_READ_ONLY, unless it has
   its clause; TQ_CTL_SCROLL and TQ_CTL_HOLD make a scroll and a hold cursor.  The rows come
   by tq_fetch_statement.  0, -1, or 7. */
VLM_API int32_t tq_open_prepared_statement(tq_statement *stmt, int32_t control, int32_t mode, int32_t count,
                                           void **values, long *lengths, long *nulls, char **types,
                                           const char *cursor_name, int32_t nresults, char **result_types);
/* Requests rows of the open cursor (TQ_CURSOR_* orientation, the jump of an absolute or
   relative one, at most limit rows; 0 all): they come through tq_get_result and
   tq_next_row.  0 or -1. */
VLM_API int32_t tq_fetch_statement(tq_statement *stmt, int32_t orientation, long jump, long limit);
VLM_API int32_t tq_close_statement(tq_statement *stmt);
VLM_API int32_t tq_drop_prepared_statement(tq_statement *stmt);
VLM_API tq_row_desc *tq_get_statement_row_desc(tq_statement *stmt);
VLM_API int32_t tq_statement_type(tq_statement *stmt);
VLM_API char *tq_statement_command_name(tq_statement *stmt);
VLM_API long tq_estimated_statement_row_count(tq_statement *stmt);
VLM_API long tq_estimated_statement_cost(tq_statement *stmt);
/* The input parameters an INSERT describes (index from 0; -7420 at or above the count). */
VLM_API int32_t tq_parameter_count(tq_statement *stmt);
VLM_API char *tq_parameter_type_name(tq_statement *stmt, long index);
VLM_API tq_typeid *tq_parameter_type_id(tq_statement *stmt, long index);
VLM_API int32_t tq_parameter_precision(tq_statement *stmt, long index);
VLM_API int32_t tq_parameter_scale(tq_statement *stmt, long index);
VLM_API int32_t tq_parameter_qualifier(tq_statement *stmt, long index);
VLM_API int32_t tq_parameter_nullable(tq_statement *stmt, long index);

/* ---- rows and row descriptors ------------------------------------------------------------ */

/* The value of column n (from 0): TQ_VALUE_* (with *value and *length 0 for NULL), or -1
   (-7401 for a column number out of range). */
VLM_API int32_t tq_value(tq_row *row, long column, void **value, long *length);
VLM_API int32_t tq_value_by_name(tq_row *row, const char *name, void **value, long *length);
VLM_API long tq_value_length(tq_row *row, long column);
VLM_API tq_row_desc *tq_get_row_desc(tq_row *row);
/* The row descriptor of the current query's result (-7426 without a current query). */
VLM_API tq_row_desc *tq_get_row_desc_without_row(tq_connection *conn);
/* A row of the descriptor from one value per column (types passed by value as the value
   itself) and one null flag byte per column; null on failure.  Freed with tq_row_free. */
VLM_API tq_row *tq_row_create(tq_connection *conn, tq_row_desc *desc, void **values, char *nulls);
/* Releases the caller's reference: 0, or -1 (a save-set member: -7428, nothing freed). */
VLM_API int32_t tq_row_free(tq_row *row);
/* Not in the client library: -7568 at level 8. */
VLM_API tq_row_desc *tq_row_desc_create(tq_typeid *id);
VLM_API int32_t tq_row_desc_free(tq_row_desc *desc);

VLM_API long tq_column_count(tq_row_desc *desc);
VLM_API char *tq_column_name(tq_row_desc *desc, long column);
VLM_API long tq_column_id(tq_row_desc *desc, const char *name);
VLM_API tq_type_desc *tq_column_typedesc(tq_row_desc *desc, long column);
VLM_API tq_typeid *tq_column_type_id(tq_row_desc *desc, long column);
VLM_API int32_t tq_column_nullable(tq_row_desc *desc, long column);
VLM_API int32_t tq_column_scale(tq_row_desc *desc, long column);
VLM_API int32_t tq_column_precision(tq_row_desc *desc, long column);

/* ---- save sets ----------------------------------------------------------------------------- */

/* A save set keeps rows of its connection beyond the next fetch: each insert gives a member
   row that stands for the row (its values stay as they were fetched) and is an ordinary row
   for tq_value and the row accessors.  A member is released only by tq_save_set_delete or
   tq_save_set_destroy (tq_row_free of a member gives -1 and frees nothing); the set and its
   members go when the connection is closed. */
typedef struct tq_save_set tq_save_set;

/* A new empty save set, positioned before the start; null for a bad connection. */
VLM_API tq_save_set *tq_save_set_create(tq_connection *conn);
/* A new member for the row appended at the end (the first insert into an empty set puts the
   position on it); null (-7428 for a row of another connection). */
VLM_API tq_row *tq_save_set_insert(tq_save_set *set, tq_row *row);
/* Removes and frees a member (the position moves to the next entry, or to the previous one
   from the last); 0, or -1 (-7428 for a row that is not a member). */
VLM_API int32_t tq_save_set_delete(tq_row *member);
/* The number of members, or -1. */
VLM_API int32_t tq_save_set_count(tq_save_set *set);
/* 1 for a member, 0 for another row, -1 for a bad row. */
VLM_API int32_t tq_save_set_member(tq_row *row);
/* Walking: the member made current, or null (empty, before the start, after the end; *error
   0) or for a bad set (*error -1).  get_first and get_last need an error pointer (-7520). */
VLM_API tq_row *tq_save_set_get_first(tq_save_set *set, long *error);
VLM_API tq_row *tq_save_set_get_last(tq_save_set *set, long *error);
VLM_API tq_row *tq_save_set_get_next(tq_save_set *set, long *error);
VLM_API tq_row *tq_save_set_get_previous(tq_save_set *set, long *error);
/* Frees the set and every member: 0, or -1. */
VLM_API int32_t tq_save_set_destroy(tq_save_set *set);

/* ---- older column accessors and data-buffer calls ------------------------------------------ */

/* Older names over the column, type descriptor and type identifier accessors; each gives the
   value in its trailing comment for a bad descriptor or a column number outside it. */
VLM_API tq_row_desc *tq_composite_column_desc(tq_row_desc *desc, long column);   /* null */
VLM_API char *tq_column_type_name(tq_row_desc *desc, long column);               /* null */
/* The name of the element type of a collection column. */
VLM_API char *tq_column_subtype_name(tq_row_desc *desc, long column);            /* null */
/* Always null. */
VLM_API char *tq_column_constructor_name(tq_row_desc *desc, long column);
VLM_API int32_t tq_column_is_composite(tq_row_desc *desc, long column);          /* 0 */
VLM_API int32_t tq_column_is_ref(tq_row_desc *desc, long column);                /* 0 */
VLM_API int32_t tq_column_is_setof(tq_row_desc *desc, long column);              /* 0 */
/* Always 0. */
VLM_API int32_t tq_column_is_arrayof(tq_row_desc *desc, long column);
VLM_API int32_t tq_column_type_align(tq_row_desc *desc, long column);            /* 0 */
VLM_API int32_t tq_column_type_byvalue(tq_row_desc *desc, long column);          /* 0 */
VLM_API int32_t tq_column_type_length(tq_row_desc *desc, long column);           /* 0 */
/* The scale of a DECIMAL or MONEY column, the qualifier of any other. */
VLM_API int32_t tq_column_type_parameter(tq_row_desc *desc, long column);        /* -1 */
VLM_API int32_t tq_column_parameter(tq_row_desc *desc, long column);             /* -1 */
/* The precision. */
VLM_API int32_t tq_column_type_bound(tq_row_desc *desc, long column);            /* -1 */
VLM_API int32_t tq_column_bound(tq_row_desc *desc, long column);                 /* -1 */
/* A prepared statement's parameter: its precision and its scale, as tq_parameter_precision
   and tq_parameter_scale give them. */
VLM_API int32_t tq_parameter_bound(tq_statement *stmt, long index);
VLM_API int32_t tq_parameter_parameter(tq_statement *stmt, long index);

/* Value calls of the server's data-buffer interface, not in the client library: each raises
   -7568 at level 8 without a connection and gives null (0 for the fix calls). */
VLM_API char *tq_get_string(char *data, char **text, long count);
VLM_API char *tq_put_string(char **data, char *text, long count);
VLM_API unsigned long tq_fix_integer(unsigned long value);
VLM_API unsigned long tq_fix_smallint(unsigned long value);
VLM_API char *tq_get_bytes(char *data, char *buffer, long count);
VLM_API char *tq_put_bytes(char *data, char *buffer, long count);
VLM_API char *tq_get_double_precision(char *data, double *value);
VLM_API char *tq_put_double_precision(char *data, double *value);
VLM_API char *tq_get_real(char *data, float *value);
VLM_API char *tq_put_real(char *data, float *value);
VLM_API char *tq_get_integer(char *data, long *value);
VLM_API char *tq_put_integer(char *data, long value);
VLM_API char *tq_get_smallint(char *data, short *value);
VLM_API char *tq_put_smallint(char *data, long value);
VLM_API char *tq_get_date(char *data, long *value);
VLM_API char *tq_put_date(char *data, long *value);
VLM_API char *tq_get_int8(char *data, vlm_int8_t *value);
VLM_API char *tq_put_int8(char *data, vlm_int8_t *value);
VLM_API char *tq_get_datetime(char *data, dtime_t *value);
VLM_API char *tq_put_datetime(char *data, dtime_t *value);
VLM_API char *tq_get_interval(char *data, intrvl_t *value);
VLM_API char *tq_put_interval(char *data, intrvl_t *value);
VLM_API char *tq_get_money(char *data, dec_t *value);
VLM_API char *tq_put_money(char *data, dec_t *value);
VLM_API char *tq_get_decimal(char *data, dec_t *value);
VLM_API char *tq_put_decimal(char *data, dec_t *value);
VLM_API char *tq_get_ref(char *data, char *ref16);
VLM_API char *tq_put_ref(char *data, char *ref16);
VLM_API char *tq_get_type(char *data, tq_typeid *value);
VLM_API char *tq_put_type(char *data, tq_typeid *value);
VLM_API char *tq_get_lo_handle(char *data, vlm_lo_ts *value);
VLM_API char *tq_put_lo_handle(char *data, vlm_lo_ts *value);


/* ---- routines and casts ------------------------------------------------------------------ */

typedef struct tq_func_desc tq_func_desc;
struct tq_fparam;

/* The descriptor of a server routine by its signature text ("function name(type, ...)"),
   shared by every lookup of the signature on the connection, with one more reference; null
   after the error went to the callbacks (the signature as its parameter). */
VLM_API tq_func_desc *tq_routine_get(tq_connection *conn, int32_t flags, const char *signature);
/* Not in the client library: -7568 at level 8 and null / -1. */
VLM_API tq_func_desc *tq_routine_get_by_typeid(tq_connection *conn, int32_t kind, const char *name,
                                               const char *owner, int32_t nargs, tq_typeid **argtypes);
VLM_API int32_t tq_routine_id_get(tq_connection *conn, tq_func_desc *fd);
/* The cast from one type to another (the status byte, when given, is set to 0), with one
   more reference; null on failure. */
VLM_API tq_func_desc *tq_td_cast_get(tq_connection *conn, tq_type_desc *source, tq_type_desc *target,
                                     uint8_t *status);
VLM_API tq_func_desc *tq_cast_get(tq_connection *conn, tq_typeid *source, tq_typeid *target, uint8_t *status);
/* The routine's parameter descriptor (the routine's own), or null. */
VLM_API struct tq_fparam *tq_fparam_get(tq_connection *conn, tq_func_desc *fd);
/* Drops a reference; the last one frees the descriptor.  0 or -1. */
VLM_API int32_t tq_routine_end(tq_connection *conn, tq_func_desc *fd);
/* Runs the routine with one machine word per argument (the value for types passed by value,
   else a pointer to it): the first return value as a word (a pointer for types not passed by
   value, then the caller's), null with none or on failure; *error 0, or -1 on failure. */
VLM_API void *tq_routine_exec(tq_connection *conn, tq_func_desc *fd, long *error, ...);
/* The same with the arguments in an array: the kind of the first return value (TQ_VALUE_*; 0
   with bit 0x1 of *flags for a varying-length value; 0 without a return value), -1 on
   failure; *value and *length the value. */
VLM_API int32_t tq_routine_value(tq_connection *conn, tq_func_desc *fd, void **value, long *length,
                                 long *flags, int32_t nargs, void **args);

/* ---- type data from the server and type-name text ------------------------------------------- */

/* The descriptor of a type's SQL text ("integer", "decimal(10,2)", "set(integer not null)", a
   named type): the cached one, else the server's; null when neither knows it. */
VLM_API tq_type_desc *tq_typestring_to_typedesc(tq_connection *conn, const char *text);
VLM_API tq_typeid *tq_typestring_to_id(tq_connection *conn, const char *text);
VLM_API tq_type_desc *tq_typename_to_typedesc(tq_connection *conn, TQ_LVARCHAR *name);
VLM_API tq_typeid *tq_typename_to_id(tq_connection *conn, TQ_LVARCHAR *name);

/* ---- collections ------------------------------------------------------------------------ */

typedef struct tq_coll_desc tq_coll_desc;

/* Cursor actions of the element calls. */
#define TQ_CURSOR_NEXT 0
#define TQ_CURSOR_PRIOR 1
#define TQ_CURSOR_FIRST 2
#define TQ_CURSOR_LAST 3
#define TQ_CURSOR_ABSOLUTE 4
#define TQ_CURSOR_RELATIVE 5
#define TQ_CURSOR_CURRENT 6
/* No element at the place asked for. */
#define TQ_COLL_NO_ELEMENT 6

VLM_API tq_collection *tq_collection_create(tq_connection *conn, tq_typeid *type);
VLM_API tq_collection *tq_collection_copy(tq_connection *conn, tq_collection *coll);
VLM_API int32_t tq_collection_free(tq_connection *conn, tq_collection *coll);
VLM_API tq_coll_desc *tq_collection_open(tq_connection *conn, tq_collection *coll);
VLM_API tq_coll_desc *tq_collection_open_with_options(tq_connection *conn, tq_collection *coll, long options);
VLM_API int32_t tq_collection_close(tq_connection *conn, tq_coll_desc *cd);
/* The element at the place: TQ_VALUE_NORMAL, _NULL, _ROW, _COLLECTION, 6 for none there, -1
   on error.  The value stays the descriptor's until the next fetch or the close. */
VLM_API int32_t tq_collection_fetch(tq_connection *conn, tq_coll_desc *cd, int32_t action, long jump,
                                    void **value, long *length);
VLM_API int32_t tq_collection_insert(tq_connection *conn, tq_coll_desc *cd, void *value, int32_t action,
                                     long jump);
VLM_API int32_t tq_collection_delete(tq_connection *conn, tq_coll_desc *cd, int32_t action, long jump);
VLM_API int32_t tq_collection_update(tq_connection *conn, tq_coll_desc *cd, void *value, int32_t action,
                                     long jump);

/* ---- large objects ---------------------------------------------------------------------- */

/* A large-object handle: the runtime's 72 bytes, plain memory of the caller's. */
typedef vlm_lo_ts tq_lo;

/* Open modes and create flags the library uses. */
#define TQ_LO_RDONLY 4
#define TQ_LO_WRONLY 2
#define TQ_LO_RDWR 8
/* Open flag of tq_lo_open: the object is truncated to length 0 once it is open. */
#define TQ_LO_TRUNC 0x10000000
/* File flags of the compatibility set: a file of the client (0) or of the server. */
#define TQ_LO_CLIENT_FILE 0
#define TQ_LO_SERVER_FILE 0x10000000
/* The creation arguments the compatibility set accepts. */
#define TQ_LO_INTERNAL_LO 0
#define TQ_LO_DEFAULT_SMGR 0
#define TQ_LO_NOSMGR (-1)

/* What tq_large_object_info tells of an object; tqnfo_len is the size of this record. */
typedef struct tq_lo_info {
    int32_t tqnfo_len;
    int32_t tqnfo_smgr;
    int32_t tqnfo_asmgr;
    int32_t tqnfo_cnt;
    int32_t tqnfo_lastmod;
    int32_t tqnfo_lastmodusec;
    int32_t tqnfo_archcnt;
    void *tqnfo_dummy1;
    void *tqnfo_dummy2;
    void *tqnfo_dummy3;
    void *tqnfo_dummy4;
} tq_lo_info;

/* What tq_large_object_stat tells of an open object; tqst_len is the size of this record. */
typedef struct tq_lostat {
    int32_t tqst_len;
    tq_lo_info tqst_loinfo;
    int32_t tqst_ino;
    int32_t tqst_mode;
    uint32_t tqst_size;
    uint32_t tqst_sizehigh;
    int32_t tqst_uid;
    int32_t tqst_atime;
    int32_t tqst_mtime;
    int32_t tqst_ctime;
    char tqst_type;
    char tqst_spare1;
    char tqst_spare2;
    char tqst_spare3;
} tq_lostat;

/* A value that is either plain data or a large object: bit 0x1 of the size word that goes
   with it says which. */
struct _mr_lo_struct {
    tq_lo mr_s_lo;
    void *mr_s_pin_addr;
};
typedef union TQ_MULTIREP_DATA {
    void *mr_data;
    struct _mr_lo_struct mr_lo_struct;
} TQ_MULTIREP_DATA;
#define TQ_MULTIREP_IS_LO 0x1

/* Calls over the runtime's smart large objects, each in the connection's bracket.  The
   failure value is -1 (null for pointer results) after the error went to the callbacks;
   out arguments are left unwritten on failure (tq_lo_create may have stored a handle it
   allocated).  Texts, handles and records the library allocates are released with tq_free
   unless a call says otherwise. */
VLM_API int32_t tq_lo_create(tq_connection *conn, vlm_lo_create_spec_t *spec, long flags, tq_lo **handle);
/* With TQ_LO_TRUNC in flags the object is truncated to length 0 once it is open. */
VLM_API int32_t tq_lo_open(tq_connection *conn, tq_lo *handle, long flags);
VLM_API int32_t tq_lo_close(tq_connection *conn, int32_t fd);
/* -1 when the server refuses; no event is raised. */
VLM_API int32_t tq_lo_release(tq_connection *conn, tq_lo *handle);
VLM_API int32_t tq_lo_read(tq_connection *conn, int32_t fd, char *buf, int32_t count);
VLM_API int32_t tq_lo_write(tq_connection *conn, int32_t fd, const char *buf, int32_t count);
VLM_API int32_t tq_lo_readwithseek(tq_connection *conn, int32_t fd, char *buf, int32_t count,
                                   vlm_int8_t *offset, int32_t whence);
VLM_API int32_t tq_lo_writewithseek(tq_connection *conn, int32_t fd, const char *buf, int32_t count,
                                    vlm_int8_t *offset, int32_t whence);
VLM_API int32_t tq_lo_seek(tq_connection *conn, int32_t fd, vlm_int8_t *offset, int32_t whence,
                           vlm_int8_t *pos);
VLM_API int32_t tq_lo_tell(tq_connection *conn, int32_t fd, vlm_int8_t *pos);
VLM_API int32_t tq_lo_truncate(tq_connection *conn, int32_t fd, vlm_int8_t *offset);
/* A new status record through st (released with tq_lo_stat_free); a descriptor below 0
   gives -1 and no event. */
VLM_API int32_t tq_lo_stat(tq_connection *conn, int32_t fd, vlm_lo_stat_t **st);
VLM_API int32_t tq_lo_stat_free(tq_connection *conn, vlm_lo_stat_t *st);
/* A new default specification through spec (released with tq_lo_spec_free). */
VLM_API int32_t tq_lo_spec_init(tq_connection *conn, vlm_lo_create_spec_t **spec);
VLM_API int32_t tq_lo_spec_free(tq_connection *conn, vlm_lo_create_spec_t *spec);
VLM_API int32_t tq_lo_alter(tq_connection *conn, tq_lo *handle, vlm_lo_create_spec_t *spec);
/* column: "table.column". */
VLM_API int32_t tq_lo_colinfo_by_name(tq_connection *conn, const char *column, vlm_lo_create_spec_t *spec);
/* A new object from the file, its descriptor left open. */
VLM_API int32_t tq_lo_from_file(tq_connection *conn, tq_lo **handle, const char *fname, int32_t flags,
                                long offset, long amount, vlm_lo_create_spec_t *spec);
/* The name of the file written, and the runtime's count through size. */
VLM_API char *tq_lo_to_file(tq_connection *conn, tq_lo *handle, const char *fname, int32_t flags, long *size);
VLM_API char *tq_lo_filename(tq_connection *conn, tq_lo *handle, const char *fname);
/* A new object holding the source's bytes, its descriptor left open. */
VLM_API int32_t tq_lo_copy(tq_connection *conn, tq_lo *src, vlm_lo_create_spec_t *spec, long flags,
                           tq_lo **dest);
/* 144 lower-case hexadecimal digits, two a byte. */
VLM_API char *tq_lo_to_string(tq_lo *handle);
/* A handle from pairs of hexadecimal digits; bytes after the first pair that is not one
   stay 0. */
VLM_API tq_lo *tq_lo_from_string(const char *text);
/* 0 when the handles are equal, 1 when not, -1 on a failed check. */
VLM_API int32_t tq_lo_ptr_cmp(tq_connection *conn, tq_lo *a, tq_lo *b);
VLM_API int32_t tq_lo_validate(tq_connection *conn, tq_lo *handle);
VLM_API int32_t tq_lo_invalidate(tq_connection *conn, tq_lo *handle);
/* Not in the client library: -7568 at level 8. */
VLM_API int32_t tq_lo_decrefcount(tq_connection *conn, tq_lo *handle);
VLM_API int32_t tq_lo_increfcount(tq_connection *conn, tq_lo *handle);
VLM_API int32_t tq_lo_colinfo_by_ids(tq_connection *conn, tq_row *row, int32_t column,
                                     vlm_lo_create_spec_t *spec);
VLM_API int32_t tq_lo_to_buffer(tq_connection *conn, tq_lo *handle, int32_t size, char **buf);
VLM_API int32_t tq_lo_from_buffer(tq_connection *conn, tq_lo *handle, int32_t size, char *buf);
VLM_API int32_t tq_lo_from_file_by_lofd(tq_connection *conn, int32_t fd, const char *fname, int32_t flags,
                                        int32_t offset, int32_t amount);
VLM_API int32_t tq_lo_expand(tq_connection *conn, tq_lo **handle, TQ_MULTIREP_DATA *value, int32_t len,
                             int32_t flags, vlm_lo_create_spec_t *spec);
VLM_API char *tq_file_to_file(tq_connection *conn, const char *src, int32_t src_flags, const char *dest,
                              int32_t dest_flags);

/* The older large-object calls over the ones above: 32-bit offsets and sizes, the default
   storage only (flags, mode and smgr 0, asmgr 0 or -1, no option texts), descriptors that
   they open closed again. */
VLM_API tq_lo *tq_large_object_create(tq_connection *conn, const char *fname, int32_t flags, int32_t mode,
                                      int32_t smgr, int32_t asmgr);
VLM_API tq_lo *tq_large_object_create_opts(tq_connection *conn, const char *fname, int32_t flags, int32_t mode,
                                           int32_t smgr, int32_t asmgr, const char *smgropts,
                                           const char *asmgropts);
VLM_API tq_lo *tq_large_object_copy(tq_connection *conn, tq_lo *src, const char *fname, int32_t flags,
                                    int32_t mode, int32_t smgr, int32_t asmgr);
VLM_API tq_lo *tq_large_object_copy_opts(tq_connection *conn, tq_lo *src, const char *fname, int32_t flags,
                                         int32_t mode, int32_t smgr, int32_t asmgr, const char *smgropts,
                                         const char *asmgropts);
/* flags TQ_LO_RDONLY or 3. */
VLM_API int32_t tq_large_object_open(tq_connection *conn, tq_lo *handle, int32_t flags);
VLM_API int32_t tq_large_object_close(tq_connection *conn, int32_t fd);
VLM_API int32_t tq_large_object_read(tq_connection *conn, int32_t fd, char *buf, int32_t count);
VLM_API int32_t tq_large_object_write(tq_connection *conn, int32_t fd, const char *buf, int32_t count);
VLM_API int32_t tq_large_object_readwithseek(tq_connection *conn, int32_t fd, char *buf, int32_t count,
                                             int32_t offset, int32_t whence);
VLM_API int32_t tq_large_object_seek(tq_connection *conn, int32_t fd, int32_t offset, int32_t whence);
VLM_API int32_t tq_large_object_tell(tq_connection *conn, int32_t fd);
VLM_API tq_lo_info *tq_large_object_info(tq_connection *conn, tq_lo *handle);
VLM_API tq_lostat *tq_large_object_stat(tq_connection *conn, int32_t fd);
VLM_API char *tq_large_object_filename(tq_connection *conn, tq_lo *handle, const char *fname);
/* flags TQ_LO_CLIENT_FILE or TQ_LO_SERVER_FILE. */
VLM_API char *tq_large_object_to_file(tq_connection *conn, tq_lo *handle, const char *fname, int32_t flags);
VLM_API tq_lo *tq_file_to_large_object(tq_connection *conn, const char *fname, int32_t flags, int32_t smgr,
                                       int32_t asmgr, const char *smgropts, const char *asmgropts);
VLM_API int32_t tq_large_object_decrefcount(tq_connection *conn, tq_lo *handle);
VLM_API int32_t tq_large_object_increfcount(tq_connection *conn, tq_lo *handle);
/* A new buffer of len bytes holding the object's bytes from offset (zeros after a short
   read); prot 1 or 2, flags 2.  Released with tq_large_object_unmap. */
VLM_API void *tq_large_object_map(tq_connection *conn, int32_t fd, int32_t len, int32_t prot, int32_t offset,
                                  int32_t flags);
VLM_API int32_t tq_large_object_unmap(tq_connection *conn, int32_t fd, void *addr);
/* With TQ_MULTIREP_IS_LO in size the object's bytes in a new buffer (also kept in
   mr_s_pin_addr), else the value itself. */
VLM_API void *tq_large_object_pin(tq_connection *conn, int32_t size, TQ_MULTIREP_DATA *value);
VLM_API int32_t tq_large_object_unpin(tq_connection *conn, int32_t size, TQ_MULTIREP_DATA *value);
/* Not in the client library: null with -7568. */
VLM_API tq_lo *tq_large_object_expand(tq_connection *conn, TQ_MULTIREP_DATA *value, int32_t len, int32_t smgr,
                                      int32_t asmgr, const char *smgropts, const char *asmgropts);
/* The text forms of count handles, each followed by a NUL, as one varying-length value
   (released with tq_var_free). */
VLM_API TQ_LVARCHAR *tq_large_object_handles(tq_connection *conn, tq_lo **handles, int32_t count);

VLM_END_DECLS


#endif
