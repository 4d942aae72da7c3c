// The reply loop and the reply readers: a request batch is ended with SQ_EOT and sent, and
// each reply message is handed to its reader until the server's SQ_EOT closes the reply.
// Readers store what the server reports into the thread's sqlca, the statement block and
// the connection.  A reply code no reader takes ends the connection.
//
// The replies that carry SQL state of the layers above (a description, a routine of the
// fast path, a re-association, a client file) are read by the readers those layers hand
// over in a handler table, with the services the wire's own readers need of them (the
// diagnostics, the connection table, the statement table).  Without a table (a program
// that carries the wire core alone) those codes are unexpected and the services do
// nothing.
//
// Every read goes through the field codec on the current connection's buffer block; a
// failed receive fills the field with 0xFF bytes and records the association's error, so
// that a reader runs on to the end of its message and the loop stops at the next code
// (which then reads -1, a code no reader takes).
#ifndef CLIENTRT_SQLRT_WIRE_SQLI_REPLY_H
#define CLIENTRT_SQLRT_WIRE_SQLI_REPLY_H

#include <cstddef>
#include <cstdint>

#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "vlmdefs.h"

// The reader of one reply code, run after the code: 0, or -1 to end the reply.
struct sqli_reply_reader {
    int32_t code;
    int32_t (*read)(_vlm_cursor *cursor, sqlitcb *s);
};

// What the layers above hand the reply loop.
struct sqli_reply_handlers {
    // The readers of codes the wire core does not read itself.
    const sqli_reply_reader *readers;
    size_t reader_count;
    // Ends the current connection at once after a protocol failure; the sqlcode.
    int32_t (*conn_drop)(sqlitcb *s);
    // Ends the current connection after the server's SQ_EXIT was answered.
    void (*conn_end_after_exit)(sqlitcb *s);
    // The diagnostics: the status as a record, the warnings of a flag word, the server's
    // SQLSTATE and its text.
    int32_t (*diag_record)(sqlitcb *s);
    int32_t (*diag_warnflags)(int32_t bits, sqlitcb *s);
    int32_t (*diag_srvstate)(const char *state, int32_t len, const char *text);
    // The thread's message parameter.
    void (*msg_param_set)(const char *text, size_t length, sqlitcb *s);
    // Sets the row-change mark of row in the statement's row-mark bitmap: false when the
    // statement has no bitmap or the row lies past it.
    bool (*mark_row)(const _vlm_cursor *cursor, int32_t row);
    // The batch's first status back into the sqlca.
    void (*sqlca_restore)(sqlca_s *ca, sqlitcb *s);
};
// Installs the handlers (a table that lives as long as the process); null takes them away.
void sqli_set_reply_handlers(const sqli_reply_handlers *h);

// Ends the batch and reads the whole reply into cursor (a scratch block will do).  With
// chain 1 on a connection that optimises messages nothing is sent: the batch waits in the
// send buffer for the next request.  The sqlca tells the outcome.
void sqli_roundtrip(_vlm_cursor *cursor, int32_t chain, sqlitcb *s);
// Runs the reader of one reply code, the wire core's own or one handed over: 0, or -1 for a
// code no reader takes (the connection is then dropped).
int32_t sqli_dispatch(_vlm_cursor *cursor, int32_t code, sqlitcb *s);
// Ends the batch, sends it and reads a reply of errors alone (SQ_ERR, then SQ_EOT).
void sqli_eot_reply(sqlitcb *s);
// Finishes a reply whose first code has been read: SQ_ERR messages, then SQ_EOT, or SQ_EXIT
// (answered, and the connection ends); anything else is unexpected.
void sqli_reply_tail(int32_t code, sqlitcb *s);
// A reply code the caller did not expect: SQ_EXIT is answered with SQ_EXIT and records
// -25582; any other code records -408 unless an error is recorded already.  Either way the
// current connection is dropped.  Returns the resulting sqlcode.
int32_t _sqg_unexpected(sqlitcb *s, int32_t code);

// The readers of the messages after their code.
// SQ_ERR: sqlcode, ISAM error (sqlerrd[1]), error offset (sqlerrd[4]), the message (its
// first 499 bytes in the full-message buffer, 71 in sqlerrm) and, after an error 0 or
// -937, the SQLSTATE and text for the diagnostics area.  An error 0 from a server without
// extended errors records -407.
void _sqg_err(sqlitcb *s);
// SQ_PUTERR: rows processed (sqlerrd[2]), then an SQ_ERR body.
void _sqg_puterr(sqlitcb *s);
// SQ_DONE: warnings, rows processed (sqlerrd[2], or counted for an insert cursor), last row
// id (sqlerrd[5]), last serial (sqlerrd[1]); marks the block's rows ended.
void _sqg_done(_vlm_cursor *cursor, sqlitcb *s);
// SQ_COST: estimated rows (sqlerrd[0]) and cost (sqlerrd[3]).
void _sqg_cost(sqlitcb *s);
// SQ_TUPLE: one row into the block's row buffer.  A row that finds no buffer or no room,
// or whose length does not fit, is skipped whole: -403 for a length other than the
// described one, -408 for no buffer, no room or a length past INT32_MAX, -406 when the
// buffer for rows of variable size cannot grow.
void _sqg_tuple(_vlm_cursor *cursor, sqlitcb *s);
// SQ_TUPID: the row number of the batch's first row (_SQCfirst, _SQClast).
void _sqg_tupid(_vlm_cursor *cursor, sqlitcb *s);
// SQ_INSERTDONE: the SERIAL8 value into the thread's last-SERIAL8 value.
void _sqg_insertdone(sqlitcb *s);
// SQ_XACTSTAT: transaction event and levels into the current connection.
void _sqg_xactstat(sqlitcb *s);
// SQ_CLOSE: the server closed the cursor itself.
void _sqg_close(_vlm_cursor *cursor, sqlitcb *s);

// Turns a warning flag word into sqlca warnings (bit 0x10 only when DBANSIWARN is set).
void sqli_setwarn(int32_t flags, sqlitcb *s);
// Room for one more row size in the block's row bookkeeping: 0, or -406 (recorded).
int32_t sqli_tupinfo_grow(_vlm_cursor *cursor, sqlitcb *s);
// Room for one more row of len bytes of variable size: the bookkeeping and the row buffer
// (grown in steps of 1028 bytes), _SQCtuple staying at the end of the rows held.  0, or -1
// with -406 recorded (or -408 for a length that cannot be held).
int32_t sqli_tuple_room(_vlm_cursor *cursor, int32_t len, sqlitcb *s);

#endif
