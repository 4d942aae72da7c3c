// Statement execution services that need no statement table: the set-up of a statement
// block, buffer helpers, the thread's table of named descriptors, the checks of inputs, the
// common start of an execution, DATABASE and CLOSE DATABASE, and the WHENEVER ... STOP
// report.
#ifndef CLIENTRT_SQLRT_SQLI_EXEC_H
#define CLIENTRT_SQLRT_SQLI_EXEC_H

#include <cstdint>

#include "sqlda.h"
#include "sqlrt/wire/sqli_cursor.h"
#include "sqlrt/wire/sqlitcb.h"
#include "typed_value.h"
#include "vlmdefs.h"

// A buffer of size bytes in place of old (which is freed; its contents are not kept), or
// null.
char *_sqnewbuf(char *old, int32_t size);
// buf when need does not exceed cur (a null buf gets a new one of cur bytes), else a new
// buffer of need bytes in place of buf (which is freed; its contents are not kept); null
// when memory runs out.
char *_sqgrowbuf(char *buf, int32_t cur, int32_t need);

// The thread's named descriptors (ALLOCATE DESCRIPTOR): a copy of len bytes of name is
// entered with the descriptor; 1, or 0 when memory runs out.
int32_t sqli_desc_insert(const char *name, int32_t len, sqlda *desc, sqlitcb *s);
// The descriptor of that name, or null.
sqlda *sqli_desc_lookup(const char *name, sqlitcb *s);
// Takes the entry of that name out of the table: its descriptor, or null.
sqlda *sqli_desc_remove(const char *name, sqlitcb *s);
// The names the descriptor statements call them by.
int32_t sqli_desc_register(const char *name, int32_t len, sqlda *desc, sqlitcb *s);
sqlda *sqli_desc_unregister(const char *name, sqlitcb *s);
// Frees the table and its entries (the descriptors are their allocator's).
void sqli_desc_table_free(sqlitcb *s);

// In an ANSI database every C string input (char, string, varchar) must hold its NUL
// within its length; an input whose indicator is -1 ends the check.  0, or -1 with -766
// recorded.  Nothing is checked in other databases.
int32_t sqli_chk_nulterm(const sqlvar_struct *items, const value *vals, int32_t count, sqlitcb *s);
// The same for the calling thread; -1 without an SQL block.
int32_t sqli_chk_nulterm_x(const sqlvar_struct *items, const value *vals, int32_t count);
// Sets the current connection's release-after-execute switch (nothing without one).
void sqli_set_release_mode(int32_t mode);
// A zeroed array of count items in place of old (freed with its items' owned names), or
// null.
sqlvar_struct *sqli_sqlvar_alloc(sqlvar_struct *old, int32_t old_count, int32_t count);
// No COBOL host type has a wire type of its own here: always -1.
int32_t sqli_cobtype_sqltype(int32_t cobol_type);

// The common start of an execution: the sqlca cleared, the inputs recorded in the block,
// the block set up, the statement sent (SQ_COMMAND and SQ_NDESCRIBE when it is not
// prepared yet, else SQ_ID) and the inputs written (SQ_BIND).  0; or the sqlcode (-410 for
// an unprepared statement without text), after which, with release set, SQ_CLOSE or
// SQ_RELEASE has been sent and the reply read.
int32_t sqli_exec_begin(_vlm_cursor *cursor, const char *const *text, int32_t count,
                        sqlvar_struct *inputs, value *vals, int32_t release, sqlitcb *s);

extern "C" {
// Sets a statement block up once: while its statement type is 0 it becomes an unprepared
// block (type and id -1) with everything cleared but its name, its PUT count and its
// older-format record.
VLM_API void _sqsetup(_vlm_cursor *cursor);
VLM_API void _sqsetup_tcb(_vlm_cursor *cursor, alltcb *t);
// DATABASE name [EXCLUSIVE]: the sqlcode.
VLM_API int32_t sqli_db_open(const char *name, int32_t exclusive);
// CLOSE DATABASE: the sqlcode.
VLM_API int32_t sqli_db_close(void);
// The WHENEVER ... STOP report of the sqlca on the standard error stream.
VLM_API void sqli_stop_whenever(void);
VLM_API void sqli_stop_whenever_tcb(alltcb *t);
}

#endif
