// The connection's table of named statements and cursors and the block operations that the
// statement runtime shares: the name lookup, the statement text of a block, clearing,
// releasing, unlinking and freeing blocks, the close of cursors at a transaction's end and
// the restore of a batch's first status; and the pending reassociation step after a
// statement.
#ifndef CLIENTRT_SQLRT_SQLI_STMT_TABLE_H
#define CLIENTRT_SQLRT_SQLI_STMT_TABLE_H

#include <cstdint>

#include "sqlca.h"
#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/sqli_row_conv.h"
#include "sqlrt/wire/sqlitcb.h"

// The row marks of a SELECT's table entry: one bit per buffered row (bit i is bit i mod 8,
// least significant first, of byte i / 8), set for rows that arrive with a change mark.
struct sqli_row_marks {
    unsigned char *bitmap;   // owned; capacity / 8 + 1 bytes
    int16_t valid;           // 0 until the first marked row clears and marks it
    int32_t capacity;        // rows the row buffer holds
    int32_t next;            // the index of the next row to deliver
};

// Entry kinds, and the kind a lookup asks for.
enum : int32_t { SQLI_ENTRY_CURSOR = 0, SQLI_ENTRY_STMT = 1, SQLI_ENTRY_EITHER = 2 };
// Lookup modifiers: the name is normalised already (trailing blanks are still cut), and
// the name is not lower-cased.
enum : int32_t { SQLI_LOOKUP_NORMALISED = 0x100, SQLI_LOOKUP_KEEPCASE = 0x200 };

// One named statement or cursor of a connection; the connection's `stmts` heads the list.
struct sqli_stmt_entry {
    int32_t kind;            // SQLI_ENTRY_CURSOR or SQLI_ENTRY_STMT
    _vlm_cursor block;
    sqli_row_marks marks;
    sqli_row_kept kept;      // the pairings of its one-row fetches
    sqli_xid *xid;           // owned: the branch the entry was made in, or null
    sqli_stmt_entry *next;
};

// The longest statement or cursor name.
constexpr int32_t SQLI_NAME_MAX = 128;

// The block of that name and kind (flags: kind in the low byte, SQLI_LOOKUP_* modifiers) of
// the current connection, made when missing and moved to the head of the list.  Null for a
// rejected name (nothing recorded), without a connection (its error recorded) or with -406
// recorded when memory runs out.
_vlm_cursor *sqli_curs_byname(const char *name, int32_t flags, sqlitcb *s);
// The table entry whose embedded block this is, on the current connection, or null.
sqli_stmt_entry *sqli_curs_entry_of(const _vlm_cursor *cursor, sqlitcb *s);
// The row marks of the table entry whose embedded block this is, or null.
sqli_row_marks *sqli_curs_entry(const _vlm_cursor *cursor);
// Sets row's row-change mark in the row-mark bitmap of the table entry whose embedded block
// this is (the bitmap cleared by the first marked row after a description): false when there
// is no entry or bitmap, or the row lies past the rows the bitmap counts.
bool sqli_curs_mark_row(const _vlm_cursor *cursor, int32_t row);

// Frees a null-terminated piece list and its pieces; null does nothing.
void sqli_cmd_free(char **pieces);
// Replaces the block's text by copies of the pieces, the last one without its trailing
// blanks.  0, or -1 when memory runs out (nothing kept, _SQCcommand null).
int32_t sqli_cmd_save(const char *const *pieces, _vlm_cursor *cursor);
// 0 when both lists hold equal pieces in equal number; 1 otherwise or when either is null.
int32_t sqli_cmd_cmp(const char *const *a, const char *const *b);

// Frees what the block holds locally and marks it unprepared (id -1); a bound block only
// unbinds its statement.
void sqli_stmt_clear(_vlm_cursor *cursor, sqlitcb *s);
// Releases a prepared statement at the server (SQ_ID, SQ_RELEASE, a deferrable exchange)
// and locally: flags 0, text freed, block cleared.  A bound cursor unbinds both sides.
void sqli_stmt_release(_vlm_cursor *cursor, sqlitcb *s);
// Unbinds a dynamic cursor and its statement block: neither points at the other after.
void sqli_curs_unbind(_vlm_cursor *cursor);
// The cursor takes the statement block's description and buffers, and its entry the row
// marks of the statement's entry.
void sqli_curs_adopt(_vlm_cursor *cursor, const _vlm_cursor *stmt, sqlitcb *s);
// Takes the block's entry out of the current connection's table and frees it.
void sqli_curs_unlink(_vlm_cursor *cursor, sqlitcb *s);
// Closes every open cursor of the current connection (database close).
void sqli_curs_closeall(sqlitcb *s);
// Frees every entry of the current connection (database open and close, connection end).
void sqli_curs_freeall(sqlitcb *s);
// Before COMMIT WORK (35) or ROLLBACK WORK (36, which also drops the rows buffered in
// insert cursors): closes every open cursor without WITH HOLD.  The sqlcode of the first
// close that fails, else the sqlcode.
int32_t sqli_curs_txend(int32_t stmt_kind, sqlitcb *s);
// Moves to the connection a server asked for during the last statement: 0 when nothing was
// pending or the move succeeded, otherwise -1 or the sqlcode.
int32_t sqli_reassoc(sqlitcb *s);
// Frees an item array whose items own sqltypename and sqlownername; null does nothing.
void sqli_sqlvar_free(sqlvar_struct *items, int32_t count);
// Puts the batch's first status (kept by sqli_sqlca_save) back into the sqlca.
void sqli_sqlca_restore(sqlca_s *ca, sqlitcb *s);

// The start of a statement call on a thread block: its SQL block (null: -1), the sqlca
// cleared (its failure is the call's result) and no rows processed yet.  0 with *out set.
inline int32_t sqli_stmt_call_begin(alltcb *t, sqlitcb **out)
{
    sqlitcb *s = t != nullptr ? t->sqli : nullptr;
    *out = s;
    if (s == nullptr)
        return -1;
    if (int32_t rc = _sqclrca(s); rc != 0)
        return rc;
    if (s->sqlca != nullptr)
        s->sqlca->sqlerrd[2] = 0;
    return 0;
}

// The exchanges of the cursor statements: a plain one always sends; a deferrable one
// leaves the batch in the send buffer while optimised messages are on (fnOptMsg and the
// connection's OPTMSG).  False when the block is gone afterwards: a table block goes with
// its connection when a protocol failure ends the connection during the exchange.
bool sqli_exchange(_vlm_cursor *cursor, sqlitcb *s);
bool sqli_exchange_deferrable(_vlm_cursor *cursor, sqlitcb *s);
// Whether open-fetch-close is in force for the block on the current connection.
bool sqli_optofc(const _vlm_cursor *cursor, sqlitcb *s);

// The cursor statements' workers (the exported forms take the thread block).
int32_t sqli_curs_close_x(_vlm_cursor *cursor, sqlitcb *s);
int32_t sqli_curs_free_x(_vlm_cursor *cursor, sqlitcb *s);
// The CLOSE exchange shared by CLOSE and FREE (freeing also releases the statement).  The
// sqlcode; *gone is set when the block no longer exists afterwards (freed locally after an
// auto-free, or with its connection).
int32_t sqli_curs_shut(_vlm_cursor *cursor, int32_t freeing, sqlitcb *s, bool *gone);
// The sequential FETCH of a cursor that does not scroll: the next row of the row buffer,
// refilled from the server when empty, into the items of out (else the cursor's output
// list); named for out being the SQL descriptor of that name, nullcheck for -467 on a NULL
// into a host without indicator.  The sqlcode (100 at the end of the rows; -1 with -1812
// recorded for a row that cannot be matched with its marks).
int32_t sqli_fetch_next(_vlm_cursor *cursor, sqlda *out, int32_t named, int32_t nullcheck,
                        const char *desc_name, sqlitcb *s);
// Frees a cursor locally after the server auto-freed it, and its bound statement block.
void sqli_curs_drop(_vlm_cursor *cursor, sqlitcb *s);
// Frees the block's received column types.
void sqli_rettype_drop(_vlm_cursor *cursor);
// The deferred-OPEN copy of an input list (a descriptor, or count items), with the
// descriptor name when one was given.  0, or -1 with -406 recorded (nothing kept).
int32_t sqli_idesc_save(_vlm_cursor *cursor, const sqlda *desc, const char *desc_name, sqlitcb *s);
// Frees the descriptor copy (_SQCidesc); the second also the saved descriptor name.
void sqli_idesc_free(_vlm_cursor *cursor);
void sqli_open_args_free(_vlm_cursor *cursor);
// 1 for the text types (SQL CHAR, VARCHAR, NCHAR, NVARCHAR; C char, string, varchar, file).
int32_t sqli_is_strtype(int32_t type);
// SET DEFERRED_PREPARE on the thread's block.
int32_t sqli_defprep_set_tcb(int32_t mode, alltcb *t);

#endif
