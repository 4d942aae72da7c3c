// The thread's state beside its bind lists, which the bind-list calls and the COBOL calls
// keep in the thread's SQL block (the private list copies of declared cursors, the COBOL
// calls' text buffer and field list) and which goes with that block.
#ifndef CLIENTRT_SQLRT_SQLI_MT_STATE_H
#define CLIENTRT_SQLRT_SQLI_MT_STATE_H

#include <cstdint>

#include "sqlda.h"
#include "sqldesc.h"
#include "sqlrt/wire/sqlitcb.h"

// The input and output item copies a DECLARE of the bind-list calls gave a cursor block.
struct sqli_mt_copies {
    const _vlm_cursor *cursor;
    sqlvar_struct *in;    // owned
    sqlvar_struct *out;   // owned
    sqli_mt_copies *next;
};

struct sqli_mt_state {
    sqli_mt_copies *copies;
    // The COBOL calls' statement, procedure, database and target texts: grows in steps of
    // 256 bytes, never shrinks.
    char *text;
    int32_t text_cap;
    // The field list of GET and SET DESCRIPTOR and GET DIAGNOSTICS: cap + 1 records.
    vlm_hostvar_t *items;
    int32_t items_cap;
    int32_t items_count;
};

// The thread's state, made on first use; null when memory runs out.
sqli_mt_state *sqli_mt_state_of(sqlitcb *s);
// Frees the thread's bind lists and state (the end of its SQL block).
void sqli_mt_state_free(sqlitcb *s);

#endif
