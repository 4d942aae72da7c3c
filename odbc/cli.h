// The driver's own records and operations: the handle header, the environment and connection
// records, slot pools, the API frame, diagnostics posting and process set-up.  Shared by the
// driver's files only; applications reach the driver through the ODBC entry points.
#ifndef ODBC_CLI_H
#define ODBC_CLI_H

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstdint>

#include "platform/threads.h"
#include "sqlrt/wire/sqli_conn_block.h"

// The exported entry points: visible, and named by each build's export list.
#define CLI_API extern "C" __attribute__((visibility("default")))

// The wide build (odbcdrvw) defines CLI_WIDE; the narrow build (odbcdrv) has no W entry points.
#if defined(CLI_WIDE)
constexpr bool cli_wide_build = true;
#else
constexpr bool cli_wide_build = false;
#endif

// Return codes (16-bit, as ODBC returns them).
constexpr SQLRETURN CLI_OK = SQL_SUCCESS;
constexpr SQLRETURN CLI_INFO = SQL_SUCCESS_WITH_INFO;
constexpr SQLRETURN CLI_ERROR = SQL_ERROR;
constexpr SQLRETURN CLI_BADHANDLE = SQL_INVALID_HANDLE;

// Handle kinds: the ODBC handle type numbers, and the association record of descriptors.
enum cli_kind : int32_t {
    CLI_ENV = SQL_HANDLE_ENV,
    CLI_DBC = SQL_HANDLE_DBC,
    CLI_STMT = SQL_HANDLE_STMT,
    CLI_DESC = SQL_HANDLE_DESC,
    CLI_ASSOC = 87654321
};

constexpr int32_t CLI_MAGIC = 12345678;

// Slot flags of the header.
constexpr uint32_t CLI_SLOT_IN_USE = 1;
constexpr uint32_t CLI_SLOT_BLOCK_FIRST = 2;
constexpr uint32_t CLI_SLOT_READY = 4;

// Driver error numbers posted by the frame and the handle operations.
enum cli_errno : int32_t {
    CLI_E_OPTION_CHANGED = 11007,
    CLI_E_CONNECTED = 11016,
    CLI_E_LOCK = 11060,
    CLI_E_MEMORY = 11061,
    CLI_E_NULL_POINTER = 11066,
    CLI_E_STATE = 11067
};
// Server error posted when the connection-information record cannot be allocated.
constexpr int32_t CLI_SRV_NO_MEMORY = -406;

struct cli_diagrec;
struct cli_diagblock;
struct asf_assoc;

// The common header of every handle record, in this order.
struct cli_handle {
    int32_t type;
    int32_t magic;             // read and written atomically: a caller may test a handle that another thread frees
    plat_mutex *lock;          // none for descriptors and association records
    int32_t state;
    uint32_t slot_flags;
    cli_handle *next_slot;
    cli_handle *next_sibling;
    cli_handle *prev_sibling;
    cli_handle *first_child;
    cli_handle *parent;
    SQLLEN cursor_row_count;
    int32_t dynamic_function;
    int32_t diag_count;
    SQLLEN row_count;
    int16_t last_rc;
    cli_diagblock *diag_blocks;
    cli_diagrec *first_diag;
};

// A pool: a chain of slots, 16 to a block.
struct cli_pool {
    cli_handle *head;
};

constexpr int32_t CLI_SLOTS_PER_BLOCK = 16;

struct cli_env {
    cli_handle h;
    int32_t odbc_version;      // 0 until set, then 2 or 3
    cli_pool dbc_pool;
    cli_pool stmt_pool;
    cli_pool desc_pool;
    cli_pool assoc_pool;
};

// Text as the build holds it: wide characters in odbcdrvw, narrow in odbcdrv.
#if defined(CLI_WIDE)
using cli_char = SQLWCHAR;
#else
using cli_char = SQLCHAR;
#endif

// The connection settings record: present bits and the settings of the connection string.
struct cli_connattrs {
    uint32_t present;
    int32_t fetch_buffer_size;
    int32_t exact_char_len;
    int32_t cursor_behavior;
    int32_t odbc_types_only;
    int16_t no_database;
    int16_t exclusive;
    int16_t scrollable_cursors;
    int16_t insert_cursors;
    int16_t optimize_autocommit;
    int16_t optofc;
    int16_t report_keyset_cursors;
    int16_t decimal_as_float;
    int16_t no_lvarchar;
    int16_t server_db_locale;
    cli_char driver[260];
    cli_char dsn[128];
    cli_char database[260];
    cli_char uid[33];
    cli_char pwd[129];          // always the plain password
    cli_char host[261];
    cli_char server[129];
    cli_char service[129];
    cli_char protocol[129];
    cli_char client_locale[260];
    cli_char db_locale[260];
    cli_char translation_dll[260];
    cli_char translation_option[129];
    cli_char options[257];
    cli_char description[260];
    // "NAME=value" texts of the server settings while they are published in the environment.
    char *env_texts[5];
};

// Present bits of the settings record.
enum cli_kwbit : uint32_t {
    CLI_KW_UID = 0x1,
    CLI_KW_PWD = 0x2,
    CLI_KW_DATABASE = 0x4,
    CLI_KW_SERVICE = 0x8,
    CLI_KW_SERVER = 0x10,
    CLI_KW_HOST = 0x20,
    CLI_KW_DSN = 0x40,
    CLI_KW_PROTOCOL = 0x80,
    CLI_KW_DRIVER = 0x100,
    CLI_KW_CLIENT_LOCALE = 0x200,
    CLI_KW_DB_LOCALE = 0x400,
    CLI_KW_TRANSLATIONDLL = 0x800,
    CLI_KW_TRANSLATIONOPTION = 0x1000,
    CLI_KW_VMBCHARLENEXACT = 0x2000,
    CLI_KW_CONNECTDATABASE = 0x4000,
    CLI_KW_EXCLUSIVE = 0x8000,
    CLI_KW_CURSORBEHAVIOR = 0x10000,
    CLI_KW_OPTIONS = 0x20000,
    CLI_KW_DESCRIPTION = 0x40000,
    CLI_KW_SCROLLABLE = 0x80000,
    CLI_KW_INSERTCURSORS = 0x100000,
    CLI_KW_AUTOCOMMIT_OPT = 0x200000,
    CLI_KW_ODBCTYPESONLY = 0x400000,
    CLI_KW_OPTOFC = 0x800000,
    CLI_KW_REPORTKEYSET = 0x2000000,
    CLI_KW_FETCHBUFFERSIZE = 0x4000000,
    CLI_KW_DECIMALFLOAT = 0x8000000,
    CLI_KW_SERVERDBLOCALE = 0x10000000,
    CLI_KW_NOLVARCHAR = 0x20000000
};

// The connection-information record: the runtime's connection block that the carried buffer
// layer reads (break callback, buffer), and the driver's own texts, words, counters,
// capability flags and client locale context.
struct cli_conninfo {
    sqli_connection rt;
    char *target;
    char *conn_name;
    char *user;
    char *password;             // never logged or shown
    char *extra_texts[2];       // freed with the others
    void *client_lvx;
    uint32_t capabilities;      // the server's capability flags (CLI_CAP_*)
    int32_t value;              // 1 for the driver
    unsigned char flags[14];
    int32_t counters[3];        // 0, 1, -1 as the runtime starts them
    void *slot;
    sqli_iobuf *last_sent;      // the buffer last sent
};

// The loaded code-set translation library of a connection (xlat/xlat.h): the module, its
// entries by slot, the client-to-database, client-to-Unicode and database-to-Unicode
// options, which of them are loaded (bit per slot), whether the code sets are equal, and
// the option the application chose (TRANSLATIONOPTION or the translation attribute).
struct cli_xlat_state {
    void *module;
    void *entries[11];
    int32_t options[3];
    uint32_t loaded;
    int32_t same_codeset;
    int32_t chosen;
};

// An X/Open transaction branch identifier.
struct cli_xid {
    int32_t format_id;
    int32_t gtrid_length;
    int32_t bqual_length;
    char data[128];
};

// The server information block (SQ_INFO): a value, two more values and the server's text.
struct cli_srvinfo {
    int32_t value;
    int32_t value2;
    int32_t value3;
    char text[96];
};

struct cli_pending_attr {
    cli_pending_attr *next;
    SQLPOINTER value;
    SQLINTEGER attribute;
};

// The message buffer of a connection is the runtime's buffer block.
using cli_msgbuf = sqli_iobuf;

constexpr size_t CLI_PATH_WIDTH = 260;

struct cli_dbc {
    cli_handle h;
    cli_connattrs settings;
    SQLULEN quiet_window;
    int32_t access_mode;
    int32_t autocommit;
    int32_t trace;
    int32_t text_marker;        // 2 wide, 3 narrow texts converted to wide, 1 narrow
    int32_t translate_option;
    int32_t isolation;
    int32_t odbc_cursors;
    int32_t cursor_stability;
    int32_t metadata_id;
    int32_t catalog_set;
    int32_t delimident;
    int16_t db_has_transactions;
    int16_t db_full_engine;
    int16_t db_implicit_transactions;
    int16_t db_decimal_floats;
    int16_t long_identifiers;
    int16_t lo_automatic;
    int16_t autofree;
    int16_t deferred_prepare;
    int16_t udt_fetch_type;
    int16_t keep_varchar_blanks;
    int16_t auto_ipd;
    int16_t odbc_types_only_on;     // derived from the ODBC-types-only setting
    int16_t other_family;           // the server is not of the standard-engine family
    int16_t db_ansi;                // the database is ANSI-mode (from the set-up reply)
    int32_t protocol_level;         // 0 when the server announced none, else 300 and above
    char server_version_text[9];
    cli_srvinfo server_info;
    asf_assoc *assoc;               // the association with the server
    char trace_file[CLI_PATH_WIDTH];
    cli_char translate_lib[CLI_PATH_WIDTH];
    cli_xlat_state xlat;
    int32_t assoc_words[3];
    int32_t assoc_id;
    int32_t own_assoc_id;
    cli_msgbuf *msgbuf;
    cli_pending_attr *pending;
    cli_handle *explicit_descs;
    cli_conninfo *conninfo;
    struct cli_routine_cache *routine_cache;   // the server's routine handles of this session (lo_clientfns.cpp)
    char *out_connstr;
    void *rt_os_block;
    void *rt_gen_block;
    int32_t global_tx;
    int32_t coordinator_open;
    int32_t branch_active;
    int32_t enlisted;
    int32_t own_locale;
    int32_t xa_status;
    int32_t long_id_flag;
    int32_t server_caps;
    cli_xid xid;
    int32_t enlist_state;
    void *rm_object;
    int16_t server_version;
    int16_t tx_open;
    int16_t busy;               // the owning thread's mirror of the request flag (the buffer layer reads it)
    int16_t ident_limit;
    int16_t owner_width;
    void *db_lvx;
    // The request on the wire, for SQLCancel from another thread (atomic; see session.h):
    // its number shifted left by two, bit 0 set while it is on the wire, bit 1 once it was
    // interrupted; and the cancels that are sending their interrupt now.
    uint32_t req_word;
    int32_t cancels_sending;
};

// ---- the API frame (handle_frame.cpp) ---------------------------------------------------

// Checks that the handle is a live handle of the expected kind and takes its lock: -2 for
// anything else, nothing posted and the memory not read; -1 with 11060 posted when the lock
// cannot be had; 0 otherwise (descriptors are not locked).
SQLRETURN cli_handle_enter(void *handle, int16_t expected, int32_t *warn);
// The common exit: 0 with the warning flag becomes 1; the code is stored on the handle
// (unless -2) and the handle's lock released.  Returns the code.
SQLRETURN cli_api_exit(cli_handle *h, SQLRETURN code, int32_t warn);
// Releases the lock of a handle the frame entered, without storing the code.
void cli_handle_unlock(cli_handle *h, SQLRETURN code);
int32_t cli_get_state(const cli_handle *h);
int32_t cli_set_state(cli_handle *h, int32_t value);
// 0 when the state word is at least the minimum, else 11067 posted and -1.
SQLRETURN cli_check_state(cli_handle *h, int32_t minimum, int32_t *warn);
// The environment that owns a handle, or none.
cli_env *cli_env_of(cli_handle *h);
void cli_child_link(cli_handle *parent, cli_handle *child);
int32_t cli_child_unlink(cli_handle *parent, cli_handle *child);
int32_t cli_magic(const cli_handle *h);
void cli_set_magic(cli_handle *h, int32_t value);

// ---- live handles (handle_registry.cpp) --------------------------------------------------

// The registry of live handles stands in for the test of a writable header: a pointer that
// is not a live handle of the driver is never read.
// False when memory runs out.
bool cli_registry_add(cli_handle *h);
void cli_registry_remove(cli_handle *h);
// 1 when the pointer is a live handle.
int32_t cli_registry_has(const void *p);
// Handles alive in the process (for tests).
size_t cli_registry_count();

// ---- slot pools (slot_pool.cpp) --------------------------------------------------------

SQLRETURN cli_slot_take(cli_handle *diag, cli_pool *pool, cli_handle **slot, size_t record_size,
                        int32_t per_block, int32_t *warn);
void cli_pool_release(cli_pool *pool);

// ---- environments and connections -------------------------------------------------------

SQLRETURN cli_env_alloc(SQLHANDLE *out);
SQLRETURN cli_env_free(cli_env *env, int32_t *warn);
SQLRETURN cli_dbc_alloc(cli_env *env, SQLHANDLE *out, int32_t *warn);
// released: the connection is freed and its lock let go; the caller touches it no more.
SQLRETURN cli_dbc_free(cli_dbc *dbc, int32_t *warn, bool *released);
SQLRETURN cli_dbc_lock_new(cli_handle *diag, cli_dbc *dbc, int32_t *warn);
void cli_dbc_lock_close(cli_dbc *dbc);
SQLRETURN cli_env_set_attr(cli_env *env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                           int32_t *warn);
SQLRETURN cli_env_get_attr(cli_env *env, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                           SQLINTEGER *length, int32_t *warn);

// ---- diagnostics (diag_records.cpp) -----------------------------------------------------

struct cli_diagrec {
    cli_diagrec *next;
    int32_t driver_value14;
    int32_t driver_value13;
    int32_t rank;
    int32_t native;
    int32_t secondary;
    int32_t origin;            // 1 the driver, 0 the server
    int32_t column;
    int32_t row;
    char message[256];
    char param[128];
    char sqlstate[6];
};

constexpr int32_t CLI_DIAG_PER_BLOCK = 3;
// Records are taken in order from the last block of the chain; `used` counts its taken
// records, so that records moved in from another handle are never taken again.
struct cli_diagblock {
    cli_diagblock *next;
    int32_t used;
    cli_diagrec recs[CLI_DIAG_PER_BLOCK];
};

// 1 for the numbers whose magnitude is a warning number.
bool cli_is_warning(int32_t number);
// The SQLSTATE of a number for the handle's behaviour version, from the map files under
// VELMORTADIR (loaded on first use); "HY000" or "S1000" when there is none.
void cli_sqlstate_of(cli_handle *h, char *out, int32_t number);
// Forgets both loaded maps (process detach, tests).
void cli_sqlstate_maps_free();
// One map as the files hold it: entries sorted by number, highest first.
struct cli_sqlstate_entry {
    int32_t number;
    char sqlstate[6];
    int32_t second;
};
struct cli_sqlstate_map {
    cli_sqlstate_entry *entries;
    int32_t count;
};
// Reads a map file's bytes: "itox00", a big-endian count, then 13-byte entries; no more
// entries than the count and no more than the bytes hold.  0, or -1 for a wrong header or
// no memory (nothing kept).
int32_t cli_sqlstate_map_parse(const unsigned char *bytes, size_t size, cli_sqlstate_map *out);
// The entry of the number, or none.
const cli_sqlstate_entry *cli_sqlstate_search(const cli_sqlstate_map *map, int32_t number);
void cli_sqlstate_map_release(cli_sqlstate_map *map);
// Posts a record for the number (a driver error n as -n, a server code as it is): 0 with
// the warning flag set for a warning, -1 for an error or when no record could be stored.
SQLRETURN cli_diag_post(cli_handle *h, int32_t number, int32_t *warn);
SQLRETURN cli_post_error(cli_handle *h, int32_t n, int32_t *warn);
SQLRETURN cli_post_error_sec(cli_handle *h, int32_t n, int32_t m, int32_t *warn);
SQLRETURN cli_post_server_error(cli_handle *h, int32_t code, const char *param, int32_t *warn);
SQLRETURN cli_post_error_text(cli_handle *h, const char *text, int32_t *warn);
// Driver error n3 when the first handle's environment has ODBC 3 behaviour, else n2.
SQLRETURN cli_post_error_v(cli_handle *version_of, cli_handle *h, int32_t n2, int32_t n3, int32_t *warn);
// Kind 10: a new record for the number, then its parameter text; another kind only sets
// the parameter text of the newest record.
SQLRETURN cli_post_param_text(cli_handle *h, int32_t number, const char *param, int32_t kind, int32_t *warn);
// An exception raised in a server routine (codes 0 and -937).
SQLRETURN cli_post_routine_error(cli_handle *h, int32_t code, const char *param, const char *state,
                                 const char *routine_message, int32_t *warn);
void cli_diag_set_native(cli_handle *h, int32_t native, int32_t secondary);
void cli_diag_set_origin(cli_handle *h, int32_t origin);
void cli_diag_set_param(cli_handle *h, const char *text);
void cli_diag_set_text(cli_handle *h, const char *text);
void cli_diag_set_sec(cli_handle *h, int32_t selector, int32_t value);
void cli_diag_set_cursor_rows(cli_handle *h, SQLLEN n);
void cli_diag_set_row_count(cli_handle *h, SQLLEN n);
// Sets the dynamic function code from the server's statement type.
void cli_diag_set_function(cli_handle *h, int32_t statement_type);
// The text of a dynamic function code ("" for one without a text).
const char *cli_diag_function_text(int32_t code);
// Moves every record of the source to the destination, in rank order.
void cli_diag_move(cli_handle *dst, cli_handle *src);
void cli_diag_clear(cli_handle *h);
// The record posted last, or none.
cli_diagrec *cli_diag_newest(cli_handle *h);
// The n-th record in reporting order (from 1), or none.
cli_diagrec *cli_diag_find(cli_handle *h, int32_t n);
int32_t cli_is_odbc3(cli_handle *h);
// Frees a handle's record blocks (slot release, environment free).
void cli_diag_free(cli_handle *h);

// The message-file text of a number without its line end, or "Unspecified System Error =
// N." when it has none; at most 511 bytes.
const char *cli_msg_text(char *buf, int32_t number);
// Composes a record's message (kind 0: prefix, text and parameter; kind 1: the bare text)
// into the buffer of `size` characters, followed by the record's message field for kind 0.
// 0, or 1 when it was cut; *length receives the full length in characters.
template <typename C>
SQLRETURN cli_diag_message(int32_t kind, cli_handle *h, const cli_diagrec *rec, C *buf, int32_t size,
                           int32_t *length);
// The data-source name of the connection that owns the handle ("" when none).
const cli_char *cli_diag_server_name(cli_handle *h);

// Sets the process-wide defaults of CLIENT_LOCALE and DB_LOCALE in the runtime's
// configuration table (under the process lock); 0, or -1 when the lock
// cannot be had.
int32_t cli_locale_defaults_set();

// ---- process-wide state (drv_entry.cpp) -------------------------------------------------

// The process lock and the two locks of the distributed-transaction code.
extern plat_mutex *cli_proc_lock;
extern plat_mutex *cli_xa_lock;
extern plat_mutex *cli_dtc_lock;
// False when the library's set-up failed at load: no environment can then be allocated.
bool cli_proc_ready();
int32_t cli_proc_init();
void cli_proc_term();
// The library's entry, in the shape of the loader's notification (the runtime's reasons:
// process attach and detach, thread attach and detach); 1 for success, 0 when the attach
// failed.  The constructor and destructor of the library call it.
int32_t cli_dll_main(int32_t reason);

#endif
