// Dynamic SQL inside the runtime: the PREPARE and EXECUTE exchanges that PREPARE, EXECUTE,
// EXECUTE IMMEDIATE and the OPEN of a cursor over a deferred statement share, the statement
// kind read from a text, the item type of a column description, the EXECUTE of a prepared
// SELECT or procedure with its descriptors, and the data buffers of descriptor items.
#ifndef CLIENTRT_SQLRT_SQLI_DYNSQL_H
#define CLIENTRT_SQLRT_SQLI_DYNSQL_H

#include <cstdint>

#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/sqli_desc.h"
#include "sqlrt/wire/sqlitcb.h"
#include "typed_value.h"

// Statement kinds a text's first word gives for deferred prepare.
enum : int32_t { SQLI_KIND_OTHER = -1, SQLI_KIND_SELECT = 2, SQLI_KIND_INSERT = 6, SQLI_KIND_EXECUTE = 56 };

// The kind of a statement from its first word ("select", "insert", "execute", in any case):
// 2, 6, 56, or -1 for any other word, an empty text or null.
int32_t sqli_stmt_kind(const char *text);

// The PREPARE exchange of the block with the text: SQ_PREPARE, the description request and
// SQ_WANTDONE, sent at once unless the prepare is deferred (the thread's flag or the
// block's mark), when the messages wait for the next request.  The sqlcode; a block that
// fails is taken out of the connection's table.
int32_t sqli_prep_core(_vlm_cursor *block, const char *text, sqlitcb *s);

// The EXECUTE exchange of a prepared block with its inputs (the SQL descriptor of that
// name, else the descriptor, and the typed values); immediate releases the statement with
// it.  The sqlcode (-469, -254, -766 and the writers' errors).
int32_t sqli_exec_core(_vlm_cursor *block, sqlda *inputs, const char *desc_name, value *vals,
                       int32_t immediate, sqlitcb *s);

// EXECUTE of a prepared SELECT or EXECUTE PROCEDURE with USING and INTO descriptors (or SQL
// descriptor names): the one row into the outputs.  The sqlcode (-469 for a name not
// allocated).
int32_t sqli_exec_desc(_vlm_cursor *block, sqlda *using_desc, const char *using_name, value *vals,
                       sqlda *into_desc, const char *into_name, int32_t nullcheck, sqlitcb *s);

// Sets an item's sqltype and sqllen from a column description.
void sqli_desc_fill(const sqli_coldesc *cd, sqlvar_struct *item);

// Releases the item's data buffer when the descriptor owns it (sqlflags 0x1) and clears
// the mark.
void sqli_desc_freedata(sqlvar_struct *item, sqlitcb *s);
// A cleared data buffer for a value of the type word and length (the source type for a
// distinct type) into *out.  0; -486 when the type and length give no size; -406.
int32_t sqli_desc_allocdata(char **out, int32_t type, int32_t len, int32_t source_type);

// The deferred PREPARE: the statement is only recorded in the block of the name, to go to
// the server with its first OPEN or EXECUTE.  The block, or null with the error recorded.
_vlm_cursor *sqli_prep_record(const char *name, const char *text, int32_t kind, sqlitcb *s);

#endif
