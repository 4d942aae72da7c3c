// What the receiving files of TEXT and BYTE values share: the chunk reader of one value and
// the descriptor checks before a value is asked for.
#ifndef CLIENTRT_SQLRT_SQLI_BLOB_RECV_H
#define CLIENTRT_SQLRT_SQLI_BLOB_RECV_H

#include "sqlrt/sqli_blob.h"

// A value's target: a locator, or (loc null) an open file.
struct sink_target {
    loc_t *loc;
    int32_t fd;
};

// Loads a row's 56-byte descriptor image and, with a locator, sets its indicator (-1 for
// NULL), its server flag, status 0, loc_type and loc_size 0.  0, or -1 for an image of
// another length (an unexpected reply: the connection is dropped).
int32_t sqli_blob_load(const char *image, int32_t type, int32_t len, loc_t *loc, tblob *b, sqlitcb *s);
// The size the descriptor announces (end - start + 1), or -408 (recorded) for one that is
// negative or past INT32_MAX.
int32_t sqli_blob_expected(const tblob &b, sqlitcb *s);
// Reads one value's SQ_BLOB chunks into the target, up to the chunk of length 0.  TEXT is
// translated or converted on the way.  Nothing goes past a memory locator's buffer: the
// bytes that fit are written and the rest is read past.  0; 1 for a value cut at the end
// of a memory buffer; -2 for a failed write or conversion (recorded), the rest of the value
// read past; -1 when the reply is over or cannot be followed (an error read, or the
// connection dropped).  With dispatch, replies to earlier deferred requests are taken
// before the first chunk.
int32_t sqli_blob_chunks(const sink_target &to, int32_t type, bool dispatch, _vlm_cursor *cursor,
                         sqlitcb *s);
// Reads past rest bytes of the current chunk and the value's later chunks; clears the
// request flag.  1 when why is -451, else -2; -1 when the stream cannot be followed.
int32_t sqli_blob_abandon(int32_t rest, int32_t why, sqlitcb *s);

#endif
