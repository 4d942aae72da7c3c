// The connection block: what the wire core keeps of a connection (its buffer block, its
// server's capability word and version, its break callback) beside the SQL-side state the
// statement runtime keeps in it, and the thread's current connection.
#ifndef CLIENTRT_SQLRT_WIRE_SQLI_CONN_BLOCK_H
#define CLIENTRT_SQLRT_WIRE_SQLI_CONN_BLOCK_H

#include <cstdint>

#include "sqlrt/wire/sqlitcb.h"
#include "vlmdefs.h"

struct sqli_iobuf;

// The break callback, called while the thread waits for the server: with the status alone,
// or with the status and the connection's user word.
using sqli_brk_fn = void (*)(int32_t status);
using sqli_brk_fn2 = void (*)(int32_t status, int32_t userdata);
union sqli_brk_callback {
    sqli_brk_fn plain;
    sqli_brk_fn2 withparams;
};

// Capability bits of the connection's server.
enum : uint32_t {
    SQLI_CAP_INFO = 0x1,        // takes SQ_INFO (server information, environment settings)
    SQLI_CAP_KWS = 0x4,         // object-relational server
    SQLI_CAP_LONGID = 0x200,    // 128-byte identifiers
    SQLI_CAP_FLTBIG = 0x400,    // IEEE floats big-endian on the wire
    SQLI_CAP_VARCHAR = 0x1000   // VARCHAR fields of rows take their actual length
};

// One connection: an association with a server and the SQL-side state that belongs to it.
struct sqli_connection {
    char *dbenv;               // owned: the environment text given to the connect
    char *name;                // owned: the connection name
    int16_t user_kind;         // 0 none, 1 user and password, 16 credential handle
    char *user;                // owned
    char *password;            // owned; never logged
    int32_t cred;
    int32_t concurrent;
    uint32_t caps;             // capability word from the version exchange
    int32_t srv_protocap;      // internal version from the open reply (0: none)
    char version[9];           // server version text
    int32_t db_open;
    int16_t warn1, warn2, warn3, warn4, warn6, warn7;   // sqlwarn flags after set-up
    int16_t optofc;
    int16_t optmsg;
    void *stmts;
    int16_t saved_active;
    int32_t release_mode;
    int16_t dormant_mode;
    sqli_iobuf *iobuf;         // owned
    uint8_t assoc_status[12];  // byte 0: 1 once the association is unusable
    char *server;              // owned
    int32_t saved_xa;
    void *saved_branches;
    int32_t brk_timeout;       // milliseconds, -1 none
    sqli_brk_callback brk_callback;
    int32_t brk_withparams;
    int32_t brk_userdata;
    const char *delimident;
    sqli_connection *next;
    int32_t in_use;
    int16_t xact_event;
    int16_t xact_newlevel;
    int16_t xact_oldlevel;
    void *locale;
    int32_t pad_varchar;       // 1: VARCHAR fields of rows take their actual length
};

// The thread's current connection, or null.
inline sqli_connection *sqli_cur_conn(const sqlitcb *s)
{
    return s != nullptr ? static_cast<sqli_connection *>(s->cur_conn) : nullptr;
}

// How the wire core records a failure in the thread's status.  The status (the sqlca and the
// diagnostics) belongs to the statement runtime, which installs its recorders when it builds
// a thread's SQL block; until then, and in a program that carries the wire core without the
// statement runtime, a failure is still returned by the call that met it but recorded
// nowhere.
struct sqli_status_recorders {
    // An error code in the status of the thread whose root block is given.
    void (*code)(int32_t code, alltcb *t);
    // An association-layer failure of the calling thread: its status, secondary error and
    // text.
    void (*asf)(int32_t asfcode, int32_t oserr, const char *errstr);
};
// Installs the recorders (a table that lives as long as the process); null takes them away.
void sqli_set_status_recorders(const sqli_status_recorders *r);

// Records an error code in the block's status; a null block records nothing.
void sqli_seterr_code(int32_t code, sqlitcb *s);
// Records an association-layer failure in the calling thread's sqlca: the status as sqlcode,
// the secondary error as ISAM error and the text, cut to 71 characters, as message
// parameter (the diagnostics record takes the parameter with the error).
void sqli_seterr_asf(int32_t asfcode, int32_t oserr, const char *errstr);

#endif
