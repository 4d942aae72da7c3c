// The parse-context variables of the statement being parsed, shared by the grammar's
// actions, and the start-of-statement reset.
#include "parse_tree.h"
#include "session_nodes.h"
#include "tarnc.h"

// Carries flags and marks from the grammar's actions into the statement records. p_stmt_init has
// to run before a new statement, or flags of the last one would be merged into it. p_stmt_make
// adds p_stmtflags and bits to p_flags, then p_stmt_make_bare builds the record from the total.
int32_t p_flags = 0;
int32_t p_query_depth = 0;
int32_t p_in_schema = 0;
int32_t p_revoke_mark = 0;
p_name *p_qual_db = nullptr;
p_name *p_qual_server = nullptr;
int16_t p_name_delimited = 0;
int32_t p_last_quoted = 0;
p_coldef p_typeacc{};
p_stmt *p_last_stmts = nullptr;
int16_t p_plain_stmt = 0;
int p_can_gen = 1;

void p_stmt_init()
{
    p_stmtflags = 0;
    p_query_depth = 0;
    p_in_schema = 0;
    p_revoke_mark = 0;
    p_flags = 0;
    p_intrigger = 0;
    p_dirtext_clear();
    p_name_delimited = 0;
    p_typeacc = p_coldef{};
    p_readonly_mark = 0;
    p_setobj_target = 0;
}

int p_stmt_make(intptr_t *out, void *body, int kind, int32_t bits)
{
    p_flags |= p_stmtflags;
    p_flags |= bits;
    return p_stmt_make_bare(out, body, kind);
}

// On failure returns -1 and leaves *out unwritten.
int p_stmt_make_bare(intptr_t *out, void *body, int kind)
{
    p_stmt *s = nullptr;
    if (p_new_stmt(&s, p_flags, body, kind) != 0)
        return -1;
    *out = reinterpret_cast<intptr_t>(s);
    return 0;
}
