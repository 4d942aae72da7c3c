// The type-description tables of the collection and row host variables noted in a C
// declaration scope: nothing is noted until the code generator writes them.  The lexer's
// host-variable check and the scopes themselves are the symbol table's (host_symbols.cpp).
#include "tarnc.h"

int p_params_scope = 0;

void p_typerow_notes_flush() {}
