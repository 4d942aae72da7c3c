// Host-variable names met by the SQL lexer inside a host-variable reference, and the C
// declaration scopes of the host-variable table.  Without a symbol table of the declare
// sections, no name continues a tracked path and no scope keeps anything.
#include "tarnc.h"

int p_lex_hvcheck(int /*token*/) { return 1; }

// C declaration scopes of the host-variable table, and the type-description tables of the
// collection and row host variables noted in them: nothing to keep without the table.
int p_params_scope = 0;

void p_scope_open() {}

void p_scope_close() {}

void p_typerow_notes_flush() {}
