// Insert cursors: PUT collects rows in the cursor's row buffer and sends them in batches
// (SQ_ID, the value-type description once on an object-relational server, SQ_PUT); FLUSH,
// CLOSE, a re-OPEN and COMMIT send what is waiting, ROLLBACK drops it.
#ifndef CLIENTRT_SQLRT_SQLI_PUT_H
#define CLIENTRT_SQLRT_SQLI_PUT_H

#include <cstdint>

#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"

// A constant-only INSERT (no target columns) counts its PUTs and sends them at this count.
constexpr int16_t SQLI_PUT_COUNT_MAX = 32767;
// The row buffer of rows of varying size grows in steps of this many bytes.
constexpr int32_t SQLI_PUT_BUF_STEP = 1028;

// PUT of one row: the values of the list (when it has any), else the cursor's own inputs.
// The sqlcode.
int32_t sqli_put_row(_vlm_cursor *cursor, sqlda *values, sqlitcb *s);
// Adds one row of count values to the buffer, sending the batch when it is full or the row
// carries TEXT/BYTE data.  The sqlcode.
int32_t sqli_put_addrow(_vlm_cursor *cursor, int32_t count, sqlvar_struct *items, sqlitcb *s);
// Writes the buffered rows (the connection made sure of, SQ_ID, the value types when due,
// SQ_PUT) and empties the buffer; the caller runs the exchange.  0 or the sqlcode.
int32_t sqli_put_flush(_vlm_cursor *cursor, sqlitcb *s);
inline int32_t sqli_put_send(_vlm_cursor *cursor, sqlitcb *s) { return sqli_put_flush(cursor, s); }
// Sends what is buffered (with its exchange), then records err with the count of rows sent
// in sqlerrd[2], unless the sending failed.
void sqli_put_fail_x(_vlm_cursor *cursor, int32_t err, sqlitcb *s);
// The rows waiting in the buffer (the PUT count of a constant-only INSERT).
int32_t sqli_put_waiting(const _vlm_cursor *cursor);
// Empties the buffer without sending: the free-slot count back to buffer size over row
// size (0 for rows of no or varying size), the bookkeeping of varying rows reset.
void sqli_put_reset(_vlm_cursor *cursor);

// SQ_PUT with the buffered rows: row size (a long on a server with capability 0x10, else a
// short), the count and the rows; rows of varying size one SQ_PUT each.
void _sqs_put(_vlm_cursor *cursor, sqlitcb *s);
void _sqs_put_rows(_vlm_cursor *cursor, sqlitcb *s);
// Records the values' types as the cursor's value-type list (_SQCrettype), or checks them
// against the list kept; with SQLI_VALTYPES_WRITE also writes the description.  0; -406;
// -1820 for a value whose type does not fit the one recorded.
enum : int32_t { SQLI_VALTYPES_WRITE = 0x1 };
int32_t sqli_curs_rettypes(_vlm_cursor *cursor, sqlitcb *s, int32_t count, const sqlvar_struct *items,
                           int32_t flags);
// The value-type description (SQ_RET_TYPE form) of count recorded types.  0 or an error.
int32_t _sqs_valtypes(_vlm_cursor *cursor, const sqlvar_struct *types, int32_t count, int32_t flags,
                      sqlitcb *s);
// The SQL type a PUT value of that host type announces.
int32_t sqli_put_valtype(int32_t host_type);

#endif
