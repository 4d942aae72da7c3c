/* The client routine interface: tq_ handles over the client runtime.  Every record the
   interface hands out is a handle whose first word names its kind; every call checks its
   handle arguments first and reports errors as events to registered callbacks (or to the
   default callback), with the failure value each call states.  Memory the interface hands to
   the caller is released with tq_free. */
#ifndef DTQLIB_H
#define DTQLIB_H

#include <stdint.h>

#include "vlmdefs.h"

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

VLM_END_DECLS

#endif
