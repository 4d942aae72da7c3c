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

/* Operator precedence, loosest first.  Expressions: || (left), binary + and - (left), * and /
   (left), the cast ::, unary + and - (UNARY, through %prec), UNITS; so a - b - c is
   (a - b) - c, a || b + c is a || (b + c), a + b :: t is a + (b :: t), - a :: t is (- a) :: t
   and - a UNITS DAY is - (a UNITS DAY).  Conditions: OR (left) looser than AND (left), both
   looser than a prefix NOT. */
%left STRCAT
%left PLUS MINUS
%left STAR DIVIDE
%left P_CASTOP
%right UNARY
%left P_UNITS
%left P_OR
%left P_AND
%right P_NOT
/* Where the grammar takes a reduction before a token rather than shifting it, the empty rule
   carries that token's precedence (%prec), tighter than every operator: a dotted-name
   element before '.'; an empty routine declaration list before SQLCONTEXT; the C meaning of
   int before INT; an expression of an IN list before a name or MULTISET, but '(' shifted
   there; a row host type before '('. */
%left DOT
%left P_SQLCONTEXT
%left P_INT
%left IDENTIFIER DELIMIDENT P_MULTISET
%left LPAREN
%%
