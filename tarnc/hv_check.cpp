// The mark of a routine's parameter scope.  The lexer's host-variable check and the scopes
// themselves are the symbol table's (host_symbols.cpp).
#include "tarnc.h"

int p_params_scope = 0;
