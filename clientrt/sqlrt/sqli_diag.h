// The thread's status and its diagnostics area: what the SQL runtime's files share of the
// sqlca, the exception records, the SQLSTATE map and GET DIAGNOSTICS.
#ifndef CLIENTRT_SQLRT_SQLI_DIAG_H
#define CLIENTRT_SQLRT_SQLI_DIAG_H

#include <cstddef>
#include <cstdint>

#include "sqlrt/sqlrt_services.h"

struct sqli_connection;

// Errors of the status and diagnostics.
enum : int32_t {
    DIAG_E_NOMEM = -406,
    DIAG_E_UNREAD = -439,     // a statement began while earlier replies were unread
    DIAG_E_NOFILE = -461,     // a map of another name is missing
    DIAG_E_BADITEM = -489,    // exception number outside the records, unknown item
    DIAG_E_BADMAP = -498,     // the map file is not a well-formed map
    DIAG_E_NOMAP = -1829,     // "citoxmsg.pam" is missing
    DIAG_SRV_ROUTINE = -937   // an error raised in a server routine: its SQLSTATE is sent
};

constexpr int32_t SQLI_DIAG_STEP = 8;          // records the area starts with and grows by
constexpr size_t SQLI_DIAG_MSG_SIZE = 8192;    // message text of a record
constexpr size_t SQLI_DIAG_PARAM_SIZE = 256;   // message parameter of a record
constexpr size_t SQLI_SQLERRM_KEPT = 71;       // characters of sqlerrm

// One exception of the last statement.
struct sqli_diag_rec {
    char sqlstate[6];         // filled for warnings and server SQLSTATEs, else empty
    int32_t sqlcode;          // 0 for a warning
    char server[SQLI_DIAG_NAME_SIZE];
    char conn[SQLI_DIAG_NAME_SIZE];
    int32_t msg_len;          // length of a message sent by the server
    char msg[SQLI_DIAG_MSG_SIZE];
    char param[SQLI_DIAG_PARAM_SIZE];
};

// The diagnostics area of a thread: `count` records in use of `capacity`.  A record's
// names are written whenever the record is made; those of record 0 are left in place by a
// clear, and names_current tells that they are the thread's current names as copied since
// those last changed, so that the next record made there need not copy them again.
struct sqli_diag_area {
    int32_t count;
    int32_t capacity;
    sqli_diag_rec *recs;
    bool names_current;
};

// The in-memory form of a map entry.
struct sqli_map_entry {
    int32_t sqlcode;
    char sqlstate[6];
    int32_t msgno;
};

// Map file layout: "itox00", a 4-byte count N, N entries of 13 bytes (all big-endian).
constexpr size_t SQLI_MAP_HEADER = 10;
constexpr size_t SQLI_MAP_ENTRY = 13;
constexpr int32_t SQLI_MAP_MAX_ENTRIES = 32767;   // searched with 16-bit indices

// Decodes the bytes of a map file into a table of exactly its N entries (the caller frees
// it with crtv_free): 0; -498 when the bytes do not begin with "itox00", hold more or
// fewer than N entries, hold more than the search can index, or are not in strictly
// descending sqlcode order; -406 when the table cannot be allocated.  Nothing is kept on
// failure.
int32_t sqli_sqlstate_decode(const unsigned char *bytes, size_t n, sqli_map_entry **table,
                             int32_t *count);
// The entry of sqlcode `code` in a table sorted descending, or null.
const sqli_map_entry *sqli_sqlstate_find(const sqli_map_entry *table, int32_t count, int32_t code);

// Status (the sqlca and the items beside it).
// Records n with secondary number sec and parameter text (null: none) on the thread.
void _iqseterr3_tcb(int32_t n, int32_t sec, const char *text, alltcb *t);
void _iqseterr3(int32_t n, int32_t sec, const char *text);
// Records n with the first `length` bytes of its parameter text (null: none), put in place
// first so that the error's diagnostics record (and MESSAGE_TEXT) carries it: sqlerrm gets at
// most 71 characters, the thread's message-parameter buffer (vlm_get_msg_param) at most 499
// bytes.  Word 1 of sqlerrd becomes sec after the recording, without a record of its own.
void sqli_seterr_param(int32_t n, int32_t sec, const char *text, size_t length, sqlitcb *s);
// Gives the wire core this layer's recorders of the thread's status (its error codes and its
// association-layer failures); done as each thread's SQL block is built.
void sqli_status_recorders_install();
// Gives the wire core's reply loop this layer's readers and services; done with the
// recorders.
void sqli_reply_handlers_install();
// The thread's message-parameter buffer holds the text (at most 499 bytes), zeros after it.
void sqli_msg_param_set(const char *text, size_t length, sqlitcb *s);
// Adds a diagnostics record whose sqlcode is the secondary number sec; the status stays.
void _iqseterr_isam(int32_t sec, sqlitcb *s);
// Keeps the status as the statement's first status (and its SQLSTATE in the last record).
void sqli_sqlca_save(const sqlca_s *ca, sqlitcb *s);
// Runs the requests held back by optimised message transfer on the thread's current
// connection and reads their replies into a scratch statement block.
void sqli_deferred_roundtrip(sqlitcb *s);

// Diagnostics area.
// SQLSTATE "00000", marks off; the records are emptied unless the status is already
// cleared.  0, or -1 when the area cannot be made.
int32_t sqli_diag_clear(sqlitcb *s);
// Records the SQLCODE word as an exception; 0, or -1 when the area is missing or cannot
// grow (the status then reads -406 with "IX001").
int32_t sqli_diag_record(sqlitcb *s);
// Computes the thread's SQLSTATE from the SQLCODE word and the first record; 0 or -1.
int32_t sqli_sqlstate_set(sqlitcb *s);
// SQLSTATE (into out, 6 bytes) and message number of an sqlcode, with the warning SQLSTATE
// w (empty or null: none) for sqlcode 0; -1 when the map cannot be read.
int32_t sqli_sqlstate_of(char *out, int32_t code, const char *w, sqlitcb *s);
// Adds the warning SQLSTATEs of the server's warning bits (0x1 sqlwarn1 .. 0x20 sqlwarn6).
int32_t sqli_diag_warnflags(int32_t bits, sqlitcb *s);
// Adds a client-side warning: kind 1 "01004", 3 "01I09", 4 "01I07", 5 "01I08"; -1 without
// an SQL block or for another kind.
int32_t sqli_diag_warn(int32_t kind);
int32_t sqli_diag_warn_tcb(int32_t kind, alltcb *t);
// Adds a warning record unless one with that SQLSTATE exists; 0 or -1.
int32_t sqli_diag_addwarn(const char *state, sqlitcb *s);
// Records an SQLSTATE and message text (len bytes) the server sent, for the calling thread.
int32_t sqli_diag_srvstate(const char *state, int32_t len, const char *text);
// The thread's current server and connection names (null makes a name empty).
void sqli_diag_setnames(const char *server, const char *conn, sqlitcb *s);
// Marks the connection whose open runs now (null: none any more), so that the records the
// open makes carry its server and connection names.
void sqli_diag_opening(sqlitcb *s, const sqli_connection *c);
// Statement marks: database-opening statement, statement type 19, connection statement.
void sqli_diag_dbstmt(sqlitcb *s);
void sqli_diag_privstmt(sqlitcb *s);
void sqli_diag_connmark(sqlitcb *s);
// Frees the thread's area (block release).
void sqli_diag_free(sqlitcb *s);
// The message number of a warning SQLSTATE, 0 for any other text.
int32_t sqli_warn_msgno(const char *state);
// 's' selects "itoxmsg.pam", 'c' "citoxmsg.pam"; a change drops the loaded table.  0, or -1
// for another letter.
int32_t sqli_sqlstate_mapsel(int32_t letter);
// Places param in the place of the first "%" conversion of text, drops later conversions,
// and cuts at `limit` bytes on a character boundary of the client code set.  Writes at most
// size - 1 bytes and a NUL into out; returns the length written.
size_t sqli_diag_msgfmt(const char *text, const char *param, char *out, size_t size, size_t limit);
// The length of the longest prefix of text[0..n) of at most `limit` bytes that ends on a
// character boundary of the client code set.
size_t sqli_text_cut(const char *text, size_t n, size_t limit);

#endif
