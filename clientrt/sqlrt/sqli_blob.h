// TEXT and BYTE values: the locator and file I/O under their transfer, and the SQ_BLOB
// streams that carry them to and from the server.  Rows hold a 56-byte descriptor for each
// such column; the data goes in 1024-byte SQ_BLOB chunks ended by a chunk of length 0.
#ifndef CLIENTRT_SQLRT_SQLI_BLOB_H
#define CLIENTRT_SQLRT_SQLI_BLOB_H

#include <cstdint>

#include "locator.h"
#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "typed_value.h"
#include "vlmdefs.h"
#include "zq_conv.h"

// The errors of this family.
enum : int32_t {
    BLOB_E_NODATA = -402,       // a TEXT/BYTE output without data pointer
    BLOB_E_NOMEM = -406,        // no memory for the transfer buffers
    BLOB_E_BADREPLY = -408,     // a size from the server no value can have
    BLOB_E_LOCKIND = -450,      // a location kind outside 1 to 4
    BLOB_E_LOCSIZE = -451,      // the locator's size or buffer does not fit the data
    BLOB_E_UOPEN = -452,        // a user function failed: open, close, read, write
    BLOB_E_UCLOSE = -453,
    BLOB_E_UREAD = -454,
    BLOB_E_UWRITE = -455,
    BLOB_E_FOPEN = -461,        // a file: bad name or cannot open, close, read, write
    BLOB_E_FCLOSE = -462,
    BLOB_E_FREAD = -463,
    BLOB_E_FWRITE = -464,
    BLOB_E_LOCMEM = -465,       // no memory for a runtime-allocated locator buffer
    BLOB_E_FNAME = -466,        // a file-name host variable's name is empty or too long
    BLOB_E_NOIND = -467,        // NULL into an output without indicator under the NULL check
    BLOB_E_HOSTTYPE = -608,     // a TEXT/BYTE output of a type that cannot take it
    BLOB_E_ARRFILE = -999       // a file-name output in an array fetch
};

// Sizes of the stream.
constexpr int32_t SQLI_BLOB_CHUNK = 1024;           // data bytes of a full chunk
constexpr int32_t SQLI_BLOB_HEADER = 4;             // SQ_BLOB and the length
constexpr int32_t SQLI_BLOB_CONVBUF = 4101;         // the conversion buffer
constexpr int32_t SQLI_BLOB_CARRY_MAX = 4;          // bytes of a cut character carried
constexpr int32_t SQLI_BLOB_NAME_MAX = 260;         // the longest file name

// Locators (all record the error in the sqlca and, for a locator, in loc_status).
// Opens for reading (mode 1, sending) or writing (mode 2, receiving size bytes): 0 or -1.
int32_t sqli_loc_open(loc_t *loc, int32_t mode, int32_t size, sqlitcb *s);
// Closes; loc_size becomes loc_xfercount.  0 or -1.
int32_t sqli_loc_close(loc_t *loc, sqlitcb *s);
// Reads at most count bytes (never past loc_size unless it is -1) into buf: 0 with *got
// the bytes read (0 at the end), or -1.  A user function that claims more bytes than it
// was asked for fails (-454).
int32_t sqli_loc_read(loc_t *loc, char *buf, int32_t count, int32_t *got, sqlitcb *s);
// Writes count bytes: 0, or -1 (-451 with nothing written when they pass loc_size or the
// memory buffer).
int32_t sqli_loc_write(loc_t *loc, const char *buf, int32_t count, sqlitcb *s);

// File-name host variables.  The name ends at its length (0: at its NUL) less trailing
// blanks; 1 to 260 bytes, else -466.  read 1 opens read-only, 0 creates or truncates
// (0600).  A descriptor, or -1.
int32_t sqli_file_open(const char *name, int32_t len, int32_t read, sqlitcb *s);
int32_t sqli_file_close(int32_t fd, sqlitcb *s);
int32_t sqli_file_read(int32_t fd, char *buf, int32_t count, int32_t *got, sqlitcb *s);
int32_t sqli_file_write(int32_t fd, const char *buf, int32_t count, sqlitcb *s);

// The conversion that TEXT data takes to the server (to_db) or from it, or null: none
// while the DBAPICODE translation is on or without a client/database conversion.
zq_cv_handle *sqli_blob_cv(bool to_db);

// Makes sure the thread's chunk and conversion buffers exist: 0, or -406 (recorded).
int32_t sqli_blob_bufs(sqlitcb *s);
// Frees them (at the end of the SQL block).
void sqli_blob_bufs_free(sqlitcb *s);
// Converts len bytes at in, after the *carry_len bytes kept in carry, into out (room
// bytes): *out_len the bytes written; an incomplete character at the end goes back to carry
// (at most 4 bytes).  0, or -1 with the locale error recorded.
int32_t sqli_blob_conv(zq_cv_handle *cv, const char *in, int32_t len, char *out, int32_t room,
                       int32_t *out_len, char *carry, int32_t *carry_len, sqlitcb *s);

// Sending.  SQ_BBIND with the pending count and each pending input's data; 0 or the error.
int32_t sqli_blob_send(int32_t count, sqlvar_struct *inputs, value *vals, sqlitcb *s);
// Each TEXT/BYTE input of the list without SQ_BBIND.
int32_t sqli_blob_sendlist(int32_t count, sqlvar_struct *inputs, sqlitcb *s);
// One value from a locator, or from a named file (len 0: up to its NUL).  0 or the error;
// a failure has written SQ_FERR in place of the rest of the value.
int32_t sqli_blob_sendloc(loc_t *loc, sqlitcb *s);
int32_t sqli_blob_sendfile(const char *name, int32_t len, int32_t type, sqlitcb *s);

// Receiving.  One value of the current row into a locator (the column's 56-byte image):
// 0 (also for a value cut at the end of a memory buffer: indicator 1), or -1.
extern "C" VLM_API int32_t _sqg_blob(const char *image, int32_t type, int32_t len, loc_t *loc,
                                     int32_t *ind, sqlitcb *s, _vlm_cursor *cursor);
// The same into a named file.
int32_t sqli_blob_getfile(const char *image, int32_t len, const char *name, int32_t name_len,
                          int32_t *ind, int32_t type, sqlitcb *s, _vlm_cursor *cursor);
// SQ_FETCHBLOB and the descriptor, unless it marks NULL.
void sqli_blob_request(const char *image, int32_t len, sqlitcb *s);
// The chunks of one value into a locator (the request already sent): 0, 1 for a value cut
// at the end of a memory buffer, -2 for a value that failed and was read past (recorded),
// or -1 when the reply cannot be followed.  *null is set for a NULL value.
int32_t sqli_blob_recvloc(const char *image, int32_t type, int32_t len, loc_t *loc, int32_t *ind,
                          int32_t *null, sqlitcb *s);
// The codes that end a blob reply: SQ_CLOSE marks, SQ_ERR, SQ_EOT.  0 or -1.
int32_t sqli_blob_endreply(sqlitcb *s, _vlm_cursor *cursor);

// Fetch arrays.  The TEXT/BYTE columns of a batch's rows, in row and column order.
struct sqli_blob_entry {
    loc_t *loc;             // the row's locator
    int32_t item;           // the output item
    int32_t row;            // the row of the batch
    int32_t type;           // 11 BYTE or 12 TEXT
    int32_t null;           // the descriptor marks NULL
    char image[56];         // the row's descriptor
};
struct sqli_blob_batch {
    sqli_blob_entry *entries;   // owned
    int32_t used, cap;
    int32_t values;             // non-NULL entries
};
void sqli_blob_batch_free(sqli_blob_batch *b);
// Row row of the batch (the cursor's current row): each TEXT/BYTE column sets that row's
// locator (item data is an array of loc_t) and indicator from its descriptor and joins b.
// The number of non-NULL values, or a negative error (recorded): -402 no data, -999 a
// file-name host, -608 another host, -467 NULL without indicator under the NULL check.
int32_t sqli_blob_setind(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, int32_t row,
                         int32_t flags, sqli_blob_batch *b, sqlitcb *s);
// SQ_FETCHBLOB for every non-NULL entry (no SQ_ID).
void sqli_blob_requestall(const sqli_blob_batch &b, sqlitcb *s);
// Receives the non-NULL entries' values in order: the number received, or the first error
// (a value that failed is read past; *lost when the reply cannot be followed).  A value cut
// at the end of a memory buffer gets indicator 1, sqlwarn1 and 01004.
int32_t sqli_blob_recvall(const sqli_blob_batch &b, sqlvar_struct *items, int32_t flags, bool *lost,
                          sqlitcb *s);
// The whole exchange: SQ_FETARRSIZE, SQ_ID, the requests, the batch's end, the values and
// the end of the reply.  0 (nothing to fetch included), or the sqlcode.
int32_t sqli_blob_fetch_rows(_vlm_cursor *cursor, const sqli_blob_batch &b, sqlvar_struct *items,
                             int32_t flags, sqlitcb *s);

#endif
