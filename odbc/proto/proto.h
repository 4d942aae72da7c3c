// The driver's own SQLI client: the connection-information record and message buffer, the
// value and message writers, the reply loop with its handlers, protocol features and fetch
// sizing, and the spool files of TEXT and BYTE parameters.  Fields go through the runtime's
// field codec and buffered message I/O, which the driver carries.
#ifndef ODBC_PROTO_PROTO_H
#define ODBC_PROTO_PROTO_H

#include "cli.h"
#include "desc.h"
#include "stmt.h"

#include "locator.h"

#include <string>
#include "sqlrt/wire/sqli_io.h"

struct evlist;
#include "decimal.h"

// Capability flags the driver tests.
enum cli_cap : uint32_t {
    CLI_CAP_MULTIFETCH = 0x180,     // either bit: several rows per fetch request
    CLI_CAP_LONGID = 0x200,
    CLI_CAP_IEEE = 0x400,
    CLI_CAP_VARCHAR_RET = 0x1000    // VARCHAR columns take part in SQ_RET_TYPE
};

// Driver numbers of the client.
enum cli_proto_errno : int32_t {
    CLI_E_WARN_NO_ROWS = 11008,
    CLI_E_PROTOCOL = 11020,
    CLI_E_ROUTINE_LOCK = 11037,
    CLI_E_GENERAL = 11060,
    CLI_E_PROTOCOL_SEC = 11301,
    CLI_E_OUT_PARAMS_SEC = 11332,
    CLI_E_LOCKED_SEC = 11414
};

// Server numbers the client sends or posts.
enum cli_srv_errno : int32_t {
    CLI_SRV_PROTOCOL = -408,
    CLI_SRV_OPEN = -461,
    CLI_SRV_REMOVE = -462,
    CLI_SRV_READ = -463,
    CLI_SRV_WRITE = -464,
    CLI_SRV_LO_DATA = -9810
};

constexpr int32_t CLI_WORK_SIZE = 1027;
constexpr int32_t CLI_BLOB_PIECE = 1024;
constexpr int32_t CLI_BLOBFETCH_INITIAL = 585;
constexpr int32_t CLI_FETCH_BUFFER_DEFAULT = 4096;

// One deferred TEXT or BYTE column read of a multi-row fetch.
struct cli_blobfetch {
    tblob desc;
    int32_t row;
    SQLPOINTER data;
    SQLLEN *indicator;
    SQLLEN *length;
    cli_descrec *impl;
    cli_descrec *app;
};

// ---- records and sending (msg_buffer.cpp) -----------------------------------------------

SQLRETURN cli_conninfo_set(cli_dbc *dbc, const char *target, const char *text2, const char *user,
                           const char *password, int32_t value, int32_t *warn);
void cli_conninfo_free(cli_dbc *dbc);
// A new buffer bound to the connection and reset; 0, or the posted error.
SQLRETURN cli_msgbuf_new(cli_handle *h, cli_dbc *dbc, cli_msgbuf **out, int32_t *warn);
void cli_free(void *p);
// Replaces *out (old_len bytes of it kept) by a new block of new_len bytes; 0, or -406
// posted with the old block kept.
SQLRETURN cli_buf_resize(cli_handle *h, void *old, int32_t old_len, void **out, int32_t new_len, int32_t *warn);
// Drops what was written into the send buffer but not sent.
void cli_msg_discard(cli_stmt *stmt, int32_t *warn);
SQLRETURN cli_msg_send(cli_handle *h, cli_dbc *dbc, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_msg_send_busy(cli_handle *h, cli_dbc *dbc, cli_msgbuf *buf, int32_t *warn);
// The statement's work buffer of at least n bytes (1027 on first need); null with nothing
// posted when it cannot be had.
char *cli_work_buffer(cli_stmt *stmt, int32_t n);
// Frees what the client keeps in a statement: work, row, name and insert buffers, the
// column types, the row lengths and the deferred reads; a client file still open is closed.
void cli_stmt_proto_free(cli_stmt *stmt);
// Closes the server session: SQ_EXIT unless no_exit, the association, the translation
// library, the record's texts and the message buffer.
SQLRETURN cli_session_close(cli_dbc *dbc, int32_t no_exit, int32_t keep, int32_t *warn);

// ---- value writers (value_writers.cpp) --------------------------------------------------

SQLRETURN cli_put_short(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t value);
SQLRETURN cli_put_ushort(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t value);
SQLRETURN cli_put_long(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, int32_t value);
SQLRETURN cli_put_float(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, double value);
SQLRETURN cli_put_double(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, double value);
// The length word's precision and scale give the packed width while an insert cursor is open.
SQLRETURN cli_put_decimal(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const dec_t *value, int32_t length_word);
SQLRETURN cli_put_int8(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const vlm_int8_t *value);
SQLRETURN cli_put_tblob(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const tblob *value);
SQLRETURN cli_put_raw(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const void *bytes, int32_t count);
SQLRETURN cli_put_padded(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const void *bytes, int32_t count);
SQLRETURN cli_put_vbytes(cli_stmt *stmt, cli_msgbuf *buf, int32_t header, const void *bytes, int32_t count);
SQLRETURN cli_put_text(cli_stmt *stmt, const char *text, int32_t len, int32_t mode, int32_t long_count, int32_t *warn);
SQLRETURN cli_put_counted(cli_stmt *stmt, const char *text, int32_t len, int32_t mode, int32_t long_count,
                          int32_t *warn);
// A parameter text translated to the data source's code set and written for the record's
// type (xlat/xlat_put.cpp).
SQLRETURN cli_put_xlat_chars(cli_stmt *stmt, cli_descrec *rec, const char *text, int32_t length, int32_t *warn);

// ---- message writers (msg_writers.cpp) --------------------------------------------------

SQLRETURN cli_send_curname(cli_stmt *stmt, const char *name, int32_t length, int32_t *warn);
SQLRETURN cli_send_env(cli_dbc *dbc, int32_t *warn);
// Writes SQ_INFO with the environment list's entries; nothing for an empty list.  0, or
// -1 for a list too long for its length word.
int32_t cli_put_env(const evlist *env, cli_msgbuf *buf);
SQLRETURN cli_send_ret_type(cli_stmt *stmt, int32_t *warn);
void cli_send_file_error(cli_dbc *dbc, cli_stmt *stmt, int32_t error, cli_msgbuf *buf, int32_t *warn);

// ---- connection services (conn_services.cpp) --------------------------------------------

SQLRETURN cli_build_server_list(cli_dbc *dbc, char **out, int32_t *warn);
// One server entry's part of the list, from its address text: "//" host, "/" and the
// service (no second slash before a service that begins with one, nothing for an empty
// service), then ":".
std::string cli_server_entry_text(const char *address);
SQLRETURN cli_query_server_kind(cli_dbc *dbc, int32_t *warn);
// The connection-attribute worker; the pending pairs are applied through it once it is set.
using cli_dbc_attr_setter = SQLRETURN (*)(cli_dbc *dbc, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                          int32_t *warn);
extern cli_dbc_attr_setter cli_dbc_set_attr;
SQLRETURN cli_apply_pending_attrs(cli_dbc *dbc, int32_t *warn);
void cli_apply_odbc_types_only(cli_dbc *dbc);
void cli_transport_shutdown();

// ---- protocol features and fetch sizing (features.cpp) ----------------------------------

void cli_set_protocol_features(cli_dbc *dbc);
// The capability flags of a protocol level, or of a server version at level 0.
uint32_t cli_level_caps(int32_t level, int32_t version);
void cli_env_set_optofc(cli_dbc *dbc, evlist *env);
SQLRETURN cli_fetch_buffer_setup(cli_stmt *stmt, int32_t *warn);

// ---- the reply loop (reply_loop.cpp) ---------------------------------------------------

SQLRETURN cli_read_reply(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t no_send,
                         int32_t *warn);
// The XA reply: the identifiers of a recover reply go into xids, at most `room` of them (the
// rest are read past).
SQLRETURN cli_xa_read_reply(cli_xid *xids, int32_t room, cli_handle *h, cli_dbc *dbc, cli_stmt *stmt,
                            cli_msgbuf *buf, int32_t *warn);
// Posts the protocol error and closes the session without SQ_EXIT.
SQLRETURN cli_rcv_unknown(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_read_dsn_string(cli_handle *h, cli_stmt *stmt, cli_msgbuf *buf, char **out, int32_t *out_length,
                              int32_t *warn);
int32_t cli_read_xid_list(cli_xid *xids, int32_t room, cli_dbc *dbc, cli_msgbuf *buf);

// The handlers, one per message code.
using cli_handler = SQLRETURN (*)(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_describe(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_tuple(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_done(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_error(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_puterr(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_cost(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_tupid(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_routine_id(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_insertdone(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_xactstat(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_version(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_xerr(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_info(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_blob(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_lodata(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_out_params(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);
SQLRETURN cli_rcv_sqfile(cli_handle *h, cli_dbc *dbc, cli_stmt *stmt, cli_msgbuf *buf, int32_t *warn);

// A handler's answer for a message that does not hold what its fields say (a length past
// its bounds, an offset outside its block): the reply cannot be read on.
constexpr SQLRETURN CLI_MALFORMED = -30;

// A counted text of the reply: its length, then at most cap bytes of it kept in out (not
// terminated), the rest and the pad skipped.  The full length, or -1 for a length that no
// text has (the field read as 0xFFFF after a failed receive).
int32_t cli_get_counted(cli_msgbuf *buf, char *out, int32_t cap);

// Whether the buffer's receive side failed or a field read past what the server sent:
// the reply cannot be read on.
bool cli_reply_broken(const cli_msgbuf *buf);

// How a server's file request opens its file (the system's open; the fuzz target of the
// reply loop opens a file of its own in its place).
using cli_sqfile_open_fn = int (*)(const char *path, int flags, int mode);
extern cli_sqfile_open_fn cli_sqfile_open;

// ---- spool files (spool_file.cpp) ------------------------------------------------------

// Flags of cli_spool_open.
constexpr int32_t CLI_SPOOL_WRITE = 2;
constexpr int32_t CLI_SPOOL_APPEND = 4;
SQLRETURN cli_spool_open(cli_handle *h, const char *path, int32_t flags, int *out_fd, int32_t *warn);
SQLRETURN cli_spool_close(cli_handle *h, int fd, int32_t *warn);
SQLRETURN cli_spool_read(cli_handle *h, int fd, void *buffer, int32_t size, int32_t *out_count, int32_t *warn);
SQLRETURN cli_spool_write(cli_handle *h, int fd, const void *data, int32_t length, int32_t *warn);
// The spool file path of a parameter record: "B" and the record's address in hexadecimal,
// in the process's private spool folder.  0, or -1 when the folder cannot be had.
int32_t cli_spool_path(const cli_descrec *rec, char *out, size_t size);
// Removes the process's spool folder, when it was made and is empty (process detach).
void cli_spool_dir_remove();
SQLRETURN cli_spool_param(cli_stmt *stmt, cli_descrec *ipd_rec, const void *data, SQLLEN length, int32_t *warn);
SQLRETURN cli_inline_spooled_param(cli_stmt *stmt, cli_descrec *ipd_rec, int32_t *warn);

#endif
