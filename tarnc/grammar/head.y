/* The statement grammar's declarations: what its actions see, its value type and its start.
   Each section of the grammar that follows holds its own declarations, a line "%%", and its
   rules; tarnc/CMakeLists.txt lists the sections in order. */
%code requires {
#include "parse_tree.h"
#include "tarnc.h"

#include <cstdint>
}

%define api.prefix {p_sql_}
%define api.value.type {intptr_t}
/* Reductions without a lookahead only in states that have nothing else to do: every other
   reduction checks its lookahead, so a token that cannot follow is a syntax error where it
   stands, never left unread behind an accepted statement list. */
%define lr.default-reduction consistent
%start allstate
%%
