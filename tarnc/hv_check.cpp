// Host-variable names met by the SQL lexer inside a host-variable reference.  Without a
// symbol table of the declare sections, no name continues a tracked path.
#include "tarnc.h"

int p_lex_hvcheck(int /*token*/) { return 1; }
