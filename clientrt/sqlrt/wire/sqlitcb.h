// The SQL block of a thread.
#ifndef CLIENTRT_SQLRT_SQLITCB_H
#define CLIENTRT_SQLRT_SQLITCB_H

#include <stdint.h>

#include "int8.h"
#include "net/asfc_records.h"
#include "rt_records.h"
#include "sqlca.h"
#include "sqlda.h"
#include "sqlrec7.h"

struct strhash;
struct sqli_diag_area;

// A transaction-branch identifier: format (-1 none), the two lengths, the data bytes.
struct sqli_xid {
    int32_t format;
    int32_t gtrid_length;
    int32_t bqual_length;
    char data[128];
};
struct sqli_mt_state;

// An item array converted from the older format and the number of items it has room for.
struct sqli_conv_items {
    struct sqlvar_struct *items;
    int32_t capacity;
};

// Sizes of the status items kept beside the sqlca.
constexpr int SQLI_MSGBUF_SIZE = 500;    // message-parameter and full-message buffers
constexpr int SQLI_DIAG_NAME_SIZE = 256; // the current server and connection names
constexpr int SQLI_CFILE_NAME_SIZE = 260;   // the name of a client file the server opens

// SQL block of a thread: its status records, current connection and statement tables.
struct sqlitcb {
    int32_t w16;                    // 1 at creation
    void *cur_conn;                 // current connection, none at creation
    strhash *desc_table;            // named descriptors
    strhash *lo_cache;              // smart-large-object routine handles
    int32_t start_guard;            // 1 while a start-up error is being recorded
    uint16_t flags;                 // SQLI_FLAG_* below
    int32_t w624;                   // -1 at creation
    int32_t w628;                   // -1 at creation
    sqlca_s *sqlca;                 // owned, 116 bytes
    int32_t *sqlcode;               // owned sqlcode cell
    char *sqlstate;                 // owned, 6 bytes
    int32_t w1484;                  // -1 at creation
    int16_t req_active;             // non-zero while a request of the thread is outstanding
    char *scratch;                  // owned: outgoing text on its way to the send buffer
    int32_t scratch_cap;            // its capacity
    alltcb *back;
    int16_t cobol_mode;             // 1: host types 200 and above are COBOL's
    int32_t xa_mode;                // 1 while the thread's connection is under XA control
    void *xa_branches;              // statement lists set aside for suspended XA branches
    // The rest of the XA state, valid while xa_mode is set (the XA switch's files).
    int32_t xa_rmid;                // the resource-manager id of the open (-1 after a failure)
    int16_t xa_own_conn;            // the XA open made or adopted the connection
    int16_t xa_exit_hook;           // the thread's end hands its branch to the XA switch
    sqli_xid xa_xid;                // the current branch (format -1: none)
    char xa_conn_name[SQLI_DIAG_NAME_SIZE];   // the name of the connection the open made
    int16_t lvar_mode;              // LVARCHAR allocation mode of fetches

    // The status beside the sqlca and the diagnostics of the last statement.
    int16_t saved_valid;            // the saved sqlca holds the statement's first status
    sqlca_s saved_sqlca;
    char msg_param[SQLI_MSGBUF_SIZE];   // parameter text of the last server error
    char full_msg[SQLI_MSGBUF_SIZE];    // full message of the last server error
    int32_t bind_error;             // pending error of the bind-list interface
    int16_t conn_mark;              // the statement is a connection statement
    sqli_diag_area *diag;           // owned; made on the first clear or record
    char diag_server[SQLI_DIAG_NAME_SIZE];   // the current server name
    char diag_conn[SQLI_DIAG_NAME_SIZE];     // the current connection name
    const void *diag_opening;       // the connection being opened, while its open runs
    char diag_opening_server[SQLI_DIAG_NAME_SIZE];   // the server it is opened to
    vlm_int8_t last_serial8;        // the SERIAL8 value the last insert was given
    int32_t blob_pending;           // TEXT and BYTE inputs to send after the last SQ_BIND
    char *blob_chunk;               // owned: a chunk's header and 1024 data bytes (1028)
    char *blob_conv;                // owned: converted TEXT of a chunk (4101)
    // Item arrays converted from the older format for the statement in progress (input,
    // output); released by the end of their use, a block's set-up or its cursor's freeing.
    struct sqlvar_struct *conv_ibind;
    struct sqlvar_struct *conv_obind;
    // Descriptors converted from the older format, by direction (index 1 input, 0 output):
    // the item array of the one in use with its capacity, and one whose use has ended, kept
    // (owned, with an item array of its own) for the next conversion.
    sqli_conv_items conv_given[2];
    sqlda *conv_spare[2];
    sqli_conv_items conv_spare_items[2];
    // The bind lists of the bind-list calls (items owned, capacity in desc_occ), each with
    // the index of its next item.
    sqlda bind_in;
    int32_t bind_in_fill;
    sqlda bind_out;
    int32_t bind_out_fill;
    struct sqli_mt_state *mt;       // owned: cursor list copies, the COBOL calls' buffers
    // A server's request to continue on another connection (SQ_REASSOC), kept until the
    // statement that received it acts on it: the connect options it names (texts owned,
    // reused by the next request) and the pending mark.
    asf_connopts reassoc;
    int16_t reassoc_pending;
    // The client file a server reads or writes through SQ_FILE: its descriptor (-1 when
    // none is open), its name and the start position of its open.
    int32_t cfile_fd;
    char cfile_name[SQLI_CFILE_NAME_SIZE];
    int32_t cfile_start;
    vlm_int8_t cfile_start8;
    // The two descriptors of the older helper layer (input, output; item arrays owned,
    // capacity in desc_occ, items in use in sqld) and their next-item counters.  The layer's
    // pending error is bind_error.
    sqlda7 helper7_in;
    sqlda7 helper7_out;
    int32_t helper7_in_next;
    int32_t helper7_out_next;
    // The byte count of the last smart-large-object write: what the server reported written.
    int32_t lo_last_write;
    // The connection a SET CONNECTION by name last made current, found in the named list
    // while the table stood at generation set_listed_gen; cleared when the thread's current
    // connection changes.
    const void *set_listed;
    uint32_t set_listed_gen;
};

enum : uint16_t {
    SQLI_FLAG_DBSTMT = 0x01,        // the statement opens a database (diagnostics mark)
    SQLI_FLAG_AUTOFREE = 0x02,
    SQLI_FLAG_AUTOFREE_OFF = 0x04,
    SQLI_FLAG_DEFPREP = 0x08,
    SQLI_FLAG_NOBITMAP = 0x10,      // a described SELECT without table entry: rows carry no marks
    SQLI_FLAG_NOCOPYBACK = 0x20,    // the older record of a freed cursor is gone: no copy back
    SQLI_FLAG_PRIVSTMT = 0x40,      // statement type 19 (diagnostics mark)
    SQLI_FLAG_CA_CLEARED = 0x80,
    SQLI_FLAG_BLANK_NOT_NULL = 0x100
};

// The thread's SQLCODE word (0 without a block or a word).
inline int32_t sqli_sqlcode(const sqlitcb *s)
{
    return s != nullptr && s->sqlcode != nullptr ? *s->sqlcode : 0;
}

#endif
