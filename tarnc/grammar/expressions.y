/* Expressions and conditions (arithmetic, concatenation, aggregates, CAST, CASE, DECODE,
   NVL, SUBSTRING, TRIM, EXTEND, UNITS, DATETIME literals, collection and row literals,
   dereferences, label functions, subqueries, comparisons, IN, BETWEEN, LIKE and MATCHES,
   EXISTS, IS NULL), and the names every statement family shares: identifiers and strings,
   owners and aliases, dotted names, database and server prefixes, numbers and literals.

   The operators bind as head.y declares them.  Where one word can end a dotted-name element
   or begin something longer, the dotted name is taken (dot_name comes before the rules it
   competes with).  A DATETIME literal's text is read raw up to its ')'.  The host-variable
   forms keep their first symbol's value until the host-variable records are built. */
%code requires {
#include "query_tree.h"
}
%code {
#include "int8.h"
#include "vlmtext.h"

#include <strings.h>

namespace {

template <typename T> T *exq_as(intptr_t v) { return reinterpret_cast<T *>(v); }
intptr_t exq_v(const void *p) { return reinterpret_cast<intptr_t>(p); }

/* Semantic error 14 at the current token; -1. */
int exq_error14()
{
  p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
  return -1;
}

/* An expression of kind and value over up to three operand expressions, in *out. */
int exq_expr(intptr_t *out, int kind, int32_t value, intptr_t a = 0, intptr_t b = 0,
             intptr_t c = 0)
{
  p_expr *e = nullptr;
  if (p_new_expr(&e, value, kind, exq_as<p_expr>(a), exq_as<p_expr>(b), exq_as<p_expr>(c)) != 0)
    return -1;
  *out = exq_v(e);
  return 0;
}

/* An expression of one of the operand kinds carrying the record. */
int exq_opexpr(intptr_t *out, int kind, intptr_t record)
{
  p_expr *e = nullptr;
  if (p_new_operand_expr(&e, kind, exq_as<void>(record)) != 0)
    return -1;
  *out = exq_v(e);
  return 0;
}

/* An expression of a kind that is no operand kind whose operand is not an expression. */
int exq_holder(intptr_t *out, int kind, intptr_t record)
{
  p_expr *e = nullptr;
  if (p_new_expr(&e, 0, kind) != 0)
    return -1;
  e->operands = exq_as<void>(record);
  *out = exq_v(e);
  return 0;
}

/* A name of kind 1 with a pool copy of a fixed word. */
int exq_word(p_name **out, const char *word)
{
  char *copy = nullptr;
  return p_tok_strdup(word, &copy) != 0 ? -1 : p_new_name(out, 1, copy);
}

/* The word as a column: an expression of kind 4 over a column reference of that name. */
int exq_word_column(intptr_t *out, const char *word)
{
  p_name *n = nullptr;
  p_colref *c = nullptr;
  if (exq_word(&n, word) != 0 ||
      p_new_colref(&c, nullptr, nullptr, nullptr, nullptr, n, 0, 0, nullptr) != 0)
    return -1;
  return exq_opexpr(out, P_EX_COLUMN, exq_v(c));
}

/* A built-in routine call (NVL, TRIM): a procedure call over the routine's name and the
   arguments. */
int exq_builtin(intptr_t *out, const char *routine, intptr_t args, int32_t value)
{
  p_name *n = nullptr;
  p_tabref *t = nullptr;
  intptr_t callee = 0;
  if (exq_word(&n, routine) != 0 || p_new_tabref(&t, nullptr, nullptr, nullptr, n, nullptr) != 0 ||
      exq_opexpr(&callee, 44, exq_v(t)) != 0)
    return -1;
  return exq_expr(out, 45, value, callee, args);
}

/* The subquery expression of a query (kind 36); the OUTER and ANSI-join marks describe the
   enclosing query level again. */
int exq_subquery(intptr_t *out, intptr_t query, int32_t value)
{
  if (exq_opexpr(out, 36, query) != 0)
    return -1;
  exq_as<p_expr>(*out)->value = value;
  p_flags &= ~(P_SF_OUTER | P_SF_ANSIJOIN);
  return 0;
}

/* An integer operand expression (kind 40) of a qualifier code. */
int exq_qualifier(intptr_t *out, int32_t qualifier)
{
  p_operand *o = nullptr;
  if (p_new_int_operand(&o, qualifier) != 0)
    return -1;
  return exq_opexpr(out, P_EX_VALUE, exq_v(o));
}

/* The last element of a path gets the subscript. */
void exq_last_subscript(p_dotname *path, intptr_t subscript)
{
  while (path != nullptr && path->next != nullptr)
    path = path->next;
  if (path != nullptr && subscript != 0)
    path->subscript = exq_as<p_subscript>(subscript);
}

/* A simple CASE or DECODE: the compared value first, with a null result, then the entries. */
int exq_simple_case(intptr_t *out, intptr_t value, intptr_t entries)
{
  p_when *head = nullptr;
  if (p_new_when(&head, exq_as<p_expr>(value), nullptr) != 0)
    return -1;
  head->next = exq_as<p_when>(entries);
  return exq_opexpr(out, 113, exq_v(head));
}

/* Appends an ELSE entry to a list of entries. */
int exq_else(intptr_t list, intptr_t result)
{
  p_when *w = nullptr;
  if (p_new_when(&w, nullptr, exq_as<p_expr>(result)) != 0)
    return -1;
  p_when_append(exq_as<p_when>(list), w);
  return 0;
}

/* Folds a name unless it is delimited. */
void exq_fold(intptr_t name)
{
  if (name != 0)
    p_name_fold(exq_as<p_name>(name));
}

/* The IN-list mark of an IN list (the list of values carries none of its own). */
int32_t exq_in_value(intptr_t list)
{
  return list != 0 ? exq_as<p_expr>(list)->value & 4096 : 0;
}

/* A non-zero integer; 0 is semantic error 14. */
int exq_nonzero(intptr_t value)
{
  return value == 0 ? exq_error14() : 0;
}

} // namespace
}
%%

/* ---- Expressions ------------------------------------------------------------------- */

expr_list:
    expr
  | expr_list COMMA expr
      { p_expr_append(exq_as<p_expr>($1), exq_as<p_expr>($3)); }
  ;

/* A condition made of a bare expression is that expression here. */
gen_expr:
    boolean
      {
        p_expr *b = exq_as<p_expr>($1);
        if (b->kind == 87)
          $$ = exq_v(b->operands);
      }
  ;

bool_expr:
    boolean
  ;

mr_225:
    %empty
  ;

expr:
    nodot_expr
  | nodot_expr DOT dot_seq op_subscript
      {
        exq_last_subscript(exq_as<p_dotname>($3), $4);
        if (exq_expr(&$$, P_EX_PATH, 0, $1) != 0)
          YYABORT;
        exq_as<p_expr>($$)->path = exq_as<p_dotname>($3);
      }
  | dot_seq mr_225 op_subscript
      {
        exq_last_subscript(exq_as<p_dotname>($1), $3);
        p_expr *e = nullptr;
        if (p_new_path_expr(&e, exq_as<p_dotname>($1)) != 0)
          YYABORT;
        $$ = exq_v(e);
      }
  | host_var_expr ind_object
      {
        if (emb_host_expr(&$$, $1, $2) != 0)
          YYABORT;
      }
  ;

nodot_expr:
    funcvalue
      {
        if (exq_opexpr(&$$, P_EX_VALUE, $1) != 0)
          YYABORT;
      }
  | expr PLUS expr
      {
        if (exq_expr(&$$, 35, 0, $1, $3) != 0)
          YYABORT;
      }
  | expr MINUS expr
      {
        if (exq_expr(&$$, 23, 0, $1, $3) != 0)
          YYABORT;
      }
  | expr STAR expr
      {
        if (exq_expr(&$$, 25, 0, $1, $3) != 0)
          YYABORT;
      }
  | expr DIVIDE expr
      {
        if (exq_expr(&$$, 8, 0, $1, $3) != 0)
          YYABORT;
      }
  | expr STRCAT expr
      {
        if (exq_expr(&$$, 43, 0, $1, $3) != 0)
          YYABORT;
      }
  | PLUS expr %prec UNARY
      {
        if (exq_expr(&$$, 35, 0, $2) != 0)
          YYABORT;
      }
  | MINUS expr %prec UNARY
      {
        if (exq_expr(&$$, 23, 0, $2) != 0)
          YYABORT;
      }
  | LPAREN query RPAREN
      {
        if (exq_subquery(&$$, $2, 0) != 0)
          YYABORT;
      }
  | LPAREN expr RPAREN
      { $$ = $2; }
  | P_COUNT LPAREN STAR RPAREN
      {
        p_colref *all = nullptr;
        intptr_t column = 0;
        if (p_new_colref(&all, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr) != 0 ||
            exq_opexpr(&column, P_EX_COLUMN, exq_v(all)) != 0 || exq_expr(&$$, 5, 0, column) != 0)
          YYABORT;
      }
  | P_COUNT LPAREN op_all_distinct col_sub RPAREN
      {
        intptr_t column = 0;
        if (exq_opexpr(&column, P_EX_COLUMN, $4) != 0 ||
            exq_expr(&$$, 5, static_cast<int32_t>($3), column) != 0)
          YYABORT;
        if ($3 != 64)
          p_flags |= P_SF_NONANSI;
      }
  | P_CARD LPAREN dot_seq RPAREN
      {
        p_expr *path = nullptr;
        if (p_new_path_expr(&path, exq_as<p_dotname>($3)) != 0 ||
            exq_expr(&$$, 83, 0, exq_v(path)) != 0)
          YYABORT;
      }
  | P_CARD
      {
        if (exq_word_column(&$$, "cardinality") != 0)
          YYABORT;
      }
  | aggregate LPAREN op_all_distinct expr RPAREN
      {
        if (exq_expr(&$$, static_cast<int>($1), static_cast<int32_t>($3), $4) != 0)
          YYABORT;
      }
  | mls_function1 LPAREN expr RPAREN
      {
        if (exq_expr(&$$, static_cast<int>($1), 0, $3) != 0)
          YYABORT;
        p_flags |= 4 | 8;
      }
  | mls_function2 LPAREN expr COMMA expr RPAREN
      {
        if (exq_expr(&$$, static_cast<int>($1), 0, $3, $5) != 0)
          YYABORT;
        p_flags |= 4 | 8;
      }
  | substring_spec
  | nvl_spec
  | trim_spec
  | case_expressions
  | collsubq_expression
  | dt_expr
  | procedure_function_uda
      {
        /* A call inside an expression is also marked as a function's. */
        exq_as<p_expr>($1)->value |= 2;
      }
  | expr P_UNITS etime_unit
      {
        /* The qualifier from the unit u and m, the smaller of u and 10. */
        const uint32_t u = static_cast<uint32_t>($3);
        const uint32_t m = u < 10 ? u : 10;
        intptr_t qualifier = 0;
        if (exq_qualifier(&qualifier, static_cast<int32_t>(((u - m + 9) << 8) | (m << 4) | u)) != 0 ||
            exq_expr(&$$, 38, 0, $1, qualifier) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  | P_EXTEND LPAREN expr op_extqual RPAREN
      {
        intptr_t qualifier = 0;
        if (exq_qualifier(&qualifier, static_cast<int32_t>($4)) != 0 ||
            exq_expr(&$$, 11, 0, $3, qualifier) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  | expr P_CASTOP col_datatype
      {
        p_cast *c = nullptr;
        if (p_new_cast(&c, exq_as<p_expr>($1)) != 0 || exq_opexpr(&$$, 86, exq_v(c)) != 0)
          YYABORT;
      }
  | P_CAST LPAREN expr P_AS col_datatype RPAREN
      {
        p_cast *c = nullptr;
        if (p_new_cast(&c, exq_as<p_expr>($3)) != 0 || exq_opexpr(&$$, 86, exq_v(c)) != 0)
          YYABORT;
      }
  | P_AMPER op_row str_id
      {
        exq_fold($3);
        if (exq_holder(&$$, 85, $3) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  | P_REF LPAREN str_id RPAREN
      {
        exq_fold($3);
        if (exq_holder(&$$, 85, $3) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  | deref_expr
      { p_flags |= P_SF_NONANSI; }
  | P_ROW
      {
        if (exq_word_column(&$$, "row") != 0)
          YYABORT;
      }
  /* Their records come with the INSERT grammar's actions. */
  | row_literal
      { $$ = $1; }
  | coll_literals
      { $$ = $1; }
  ;

/* The literal of DATETIME(...) is read as text up to its ')', which the lexer does not see:
   the text and the ')' go to the server text here, and the depth of parentheses drops. */
mr_261:
    %empty
      {
        char *text = p_read_paren_text();
        if (text == nullptr)
          YYABORT;
        --p_parendepth;
        p_srvtext_append(text);
        p_srvtext_append(")");
        p_name *name = nullptr;
        p_operand *operand = nullptr;
        if (p_new_name(&name, 2, text) != 0 || p_new_name_expr(&operand, name) != 0 ||
            exq_opexpr(&$$, P_EX_VALUE, exq_v(operand)) != 0)
          YYABORT;
      }
  ;

dt_expr:
    P_DATETIME LPAREN mr_261 dtqual
      {
        intptr_t qualifier = 0;
        if (exq_qualifier(&qualifier, p_typeacc.length) != 0 ||
            exq_expr(&$$, 130, 0, $3, qualifier) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  ;

op_row:
    %empty
      { $$ = 0; }
  | P_ROW
      { $$ = 0; }
  ;

deref_expr:
    deref_arg P_ARROW
      {
        if (exq_expr(&$$, 84, 0, $1) != 0)
          YYABORT;
      }
  | P_DEREF LPAREN deref_expr RPAREN
      {
        if (exq_expr(&$$, 84, 0, $3) != 0)
          YYABORT;
      }
  ;

deref_arg:
    col_ident
      {
        if (exq_opexpr(&$$, P_EX_COLUMN, $1) != 0)
          YYABORT;
      }
  | deref_expr
  ;

/* The qualifier of EXTEND and CURRENT: YEAR TO FRACTION(3) unless one is written (the
   type accumulator holds the one read). */
op_extqual:
    %empty
      { $$ = 4365; }
  | COMMA dtqual
      { $$ = p_typeacc.length; }
  ;

op_dtqual:
    %empty
      { $$ = 4365; }
  | dtqual
      { $$ = p_typeacc.length; }
  ;

anyall:
    P_ANY
      { $$ = 2; }
  | P_SOME
      { $$ = 32; }
  | P_ALL_VMRT
      { $$ = 1; }
  ;

aggregate:
    P_AVG
      { $$ = 2; }
  | P_MAX
      { $$ = 20; }
  | P_MIN
      { $$ = 22; }
  | P_SUM
      { $$ = 37; }
  | P_RANGE
      {
        $$ = 70;
        p_flags |= 6;
      }
  | P_MEDIAN
      {
        $$ = 71;
        p_flags |= 6;
      }
  | P_SVARIANCE
      {
        $$ = 72;
        p_flags |= 6;
      }
  | P_STDEV
      {
        $$ = 73;
        p_flags |= 6;
      }
  ;

mls_boolean:
    P_LBEQ
      { $$ = 47; }
  | P_LBGT
      { $$ = 48; }
  | P_LBGE
      { $$ = 49; }
  | P_LBLT
      { $$ = 50; }
  | P_LBLE
      { $$ = 51; }
  ;

mls_function2:
    P_LBLUB
      { $$ = 52; }
  | P_LBGLB
      { $$ = 53; }
  ;

mls_function1:
    P_LB2ST
      { $$ = 68; }
  | P_ST2LB
      { $$ = 69; }
  ;

substring_spec:
    P_SUBSTRING LPAREN expr P_FROM expr RPAREN
      {
        if (exq_expr(&$$, 126, 2, $3, $5) != 0)
          YYABORT;
      }
  | P_SUBSTRING LPAREN expr P_FROM expr P_FOR expr RPAREN
      {
        if (exq_expr(&$$, 126, 2, $3, $5, $7) != 0)
          YYABORT;
      }
  | P_SUBSTR LPAREN expr COMMA expr RPAREN
      {
        if (exq_expr(&$$, 126, 1, $3, $5) != 0)
          YYABORT;
      }
  | P_SUBSTR LPAREN expr COMMA expr COMMA expr RPAREN
      {
        if (exq_expr(&$$, 126, 1, $3, $5, $7) != 0)
          YYABORT;
      }
  ;

nvl_spec:
    P_NVL LPAREN nvl_parm_list RPAREN
      {
        if (exq_builtin(&$$, "nvl", $3, 1) != 0)
          YYABORT;
      }
  ;

/* The arguments are the routine grammar's parameter records; they join the call when that
   grammar builds them. */
nvl_parm_list:
    pr_parm_list COMMA pr_parm_item
      { $$ = 0; }
  ;

trim_parm_list:
    pr_parm_list COMMA pr_parm_item
      { $$ = 0; }
  ;

mr_1326:
    %empty
  ;

trim_spec:
    P_TRIM LPAREN RPAREN
      {
        if (exq_builtin(&$$, "trim", 0, 1) != 0)
          YYABORT;
      }
  | P_TRIM LPAREN trim_parm_item RPAREN
      {
        if (exq_builtin(&$$, "trim", $3, 0x200000) != 0)
          YYABORT;
      }
  | P_TRIM LPAREN trim_parm_list RPAREN
      {
        if (exq_builtin(&$$, "trim", $3, 1) != 0)
          YYABORT;
      }
  | P_TRIM LPAREN expr P_FROM expr RPAREN
      {
        if (exq_expr(&$$, 61, 0x200000, $5, $3) != 0)
          YYABORT;
      }
  | P_TRIM LPAREN trim_direction mr_1326 P_FROM expr RPAREN
      {
        if (exq_expr(&$$, 61, static_cast<int32_t>($3), $6) != 0)
          YYABORT;
      }
  | P_TRIM LPAREN trim_direction mr_1326 expr P_FROM expr RPAREN
      {
        if (exq_expr(&$$, 61, static_cast<int32_t>($3), $7, $5) != 0)
          YYABORT;
      }
  ;

trim_direction:
    P_BOTH
      { $$ = 0x200000; }
  | P_LEADING
      { $$ = 0x400000; }
  | P_TRAILING
      { $$ = 0x800000; }
  ;

trim_parm_item:
    expr
  | str_id_string EQUAL expr
      {
        p_name *n = exq_as<p_name>($1);
        if (n->kind != 2)
          p_name_fold(n);
        if ($3 != 0)
          exq_as<p_expr>($3)->alias = n;
        $$ = $3;
      }
  ;

collsubq_expression:
    P_MULTISET LPAREN collection_subquery RPAREN
      {
        intptr_t sub = 0;
        if (exq_subquery(&sub, $3, 0) != 0 || exq_expr(&$$, 129, 0, sub) != 0)
          YYABORT;
        if ((static_cast<uint32_t>(exq_as<p_query>($3)->distinct) & 0x80000000u) != 0)
          exq_as<p_expr>($$)->value |= 8;
      }
  | P_MULTISET
      {
        if (exq_word_column(&$$, "multiset") != 0)
          YYABORT;
      }
  ;

case_expressions:
    generic_case_expr
  | linear_case_expr
  | decode_expr
  ;

generic_case_expr:
    P_CASE complex_when_clause_list P_END
      {
        if (exq_opexpr(&$$, 113, $2) != 0)
          YYABORT;
      }
  | P_CASE complex_when_clause_list P_ELSE expr P_END
      {
        if (exq_else($2, $4) != 0 || exq_opexpr(&$$, 113, $2) != 0)
          YYABORT;
      }
  ;

complex_when_clause_list:
    complex_when_clause
  | complex_when_clause_list complex_when_clause
      { p_when_append(exq_as<p_when>($1), exq_as<p_when>($2)); }
  ;

complex_when_clause:
    P_WHEN boolean P_THEN expr
      {
        p_when *w = nullptr;
        if (p_new_when(&w, exq_as<p_expr>($2), exq_as<p_expr>($4)) != 0)
          YYABORT;
        $$ = exq_v(w);
      }
  ;

linear_case_expr:
    P_CASE expr simple_when_clause_list P_END
      {
        if (exq_simple_case(&$$, $2, $3) != 0)
          YYABORT;
      }
  | P_CASE expr simple_when_clause_list P_ELSE expr P_END
      {
        if (exq_else($3, $5) != 0 || exq_simple_case(&$$, $2, $3) != 0)
          YYABORT;
      }
  ;

simple_when_clause_list:
    simple_when_clause
  | simple_when_clause_list simple_when_clause
      { p_when_append(exq_as<p_when>($1), exq_as<p_when>($2)); }
  ;

simple_when_clause:
    P_WHEN expr P_THEN expr
      {
        p_when *w = nullptr;
        if (p_new_when(&w, exq_as<p_expr>($2), exq_as<p_expr>($4)) != 0)
          YYABORT;
        $$ = exq_v(w);
      }
  ;

decode_expr:
    P_DECODE LPAREN expr decode_clause_list RPAREN
      {
        if (exq_simple_case(&$$, $3, $4) != 0)
          YYABORT;
      }
  | P_DECODE LPAREN expr decode_clause_list COMMA expr RPAREN
      {
        if (exq_else($4, $6) != 0 || exq_simple_case(&$$, $3, $4) != 0)
          YYABORT;
      }
  ;

decode_clause_list:
    decode_clause
  | decode_clause_list decode_clause
      { p_when_append(exq_as<p_when>($1), exq_as<p_when>($2)); }
  ;

decode_clause:
    COMMA expr COMMA expr
      {
        p_when *w = nullptr;
        if (p_new_when(&w, exq_as<p_expr>($2), exq_as<p_expr>($4)) != 0)
          YYABORT;
        $$ = exq_v(w);
      }
  ;

/* ---- Conditions -------------------------------------------------------------------- */

boolean:
    expr
      {
        if (exq_expr(&$$, 87, 0, $1) != 0)
          YYABORT;
      }
  | expr rel_op expr
      {
        if (exq_expr(&$$, static_cast<int>($2), 0, $1, $3) != 0)
          YYABORT;
      }
  | expr rel_op anyall LPAREN query RPAREN
      {
        intptr_t sub = 0;
        if (exq_subquery(&sub, $5, static_cast<int32_t>($3)) != 0 ||
            exq_expr(&$$, static_cast<int>($2), 0, $1, sub) != 0)
          YYABORT;
      }
  | boolean P_OR boolean
      {
        if (exq_expr(&$$, 34, 0, $1, $3) != 0)
          YYABORT;
      }
  | boolean P_AND boolean
      {
        if (exq_expr(&$$, 1, 0, $1, $3) != 0)
          YYABORT;
      }
  | P_NOT boolean
      {
        if (exq_expr(&$$, 27, 0, $2) != 0)
          YYABORT;
      }
  | LPAREN boolean RPAREN
      { $$ = $2; }
  | expr P_IS P_NULL
      {
        if (exq_expr(&$$, 33, 0, $1) != 0)
          YYABORT;
      }
  | expr P_IS P_NOT P_NULL
      {
        if (exq_expr(&$$, 32, 0, $1) != 0)
          YYABORT;
      }
  | expr P_BETWEEN expr P_AND expr
      {
        if (exq_expr(&$$, 3, 0, $1, $3, $5) != 0)
          YYABORT;
      }
  | expr P_NOT P_BETWEEN expr P_AND expr
      {
        if (exq_expr(&$$, 28, 0, $1, $4, $6) != 0)
          YYABORT;
      }
  | expr P_IN in_list
      {
        if (exq_expr(&$$, 14, exq_in_value($3), $1, $3) != 0)
          YYABORT;
      }
  | expr P_NOT P_IN in_list
      {
        if (exq_expr(&$$, 29, exq_in_value($4), $1, $4) != 0)
          YYABORT;
      }
  | expr like_or_matches expr op_escape
      {
        if (exq_expr(&$$, static_cast<int>($2), 0, $1, $3, $4) != 0)
          YYABORT;
      }
  | expr P_NOT like_or_matches expr op_escape
      {
        if (exq_expr(&$$, $3 == 17 ? 30 : 31, 0, $1, $4, $5) != 0)
          YYABORT;
      }
  | P_EXISTS LPAREN query RPAREN
      {
        intptr_t sub = 0;
        if (exq_subquery(&sub, $3, 0) != 0 || exq_expr(&$$, 10, 0, sub) != 0)
          YYABORT;
      }
  | mls_boolean LPAREN expr COMMA expr RPAREN
      {
        if (exq_expr(&$$, static_cast<int>($1), 0, $3, $5) != 0)
          YYABORT;
        p_flags |= 4 | 8;
      }
  ;

/* Reduced before a name or MULTISET, which start the one expression of the list; a '('
   is shifted for a list in parentheses. */
mr_309:
    %empty %prec IDENTIFIER
  ;

/* An IN list given as one expression is marked 4096. */
in_list:
    LPAREN in_list_query RPAREN
      { $$ = $2; }
  | mr_309 expr
      {
        $$ = $2;
        if ($$ != 0)
          exq_as<p_expr>($$)->value |= 4096;
      }
  | collsubq_expression
      { exq_as<p_expr>($$)->value |= 4096; }
  ;

in_list_query:
    ins_value_list
  | query
      {
        if (exq_opexpr(&$$, 36, $1) != 0)
          YYABORT;
      }
  ;

like_or_matches:
    P_LIKE
      { $$ = 17; }
  | P_MATCHES
      { $$ = 19; }
  ;

rel_op:
    LTHAN
      { $$ = 18; }
  | LEQ
      { $$ = 15; }
  | EQUAL
      { $$ = 9; }
  | GEQ
      { $$ = 12; }
  | GTHAN
      { $$ = 13; }
  | NEQ
      { $$ = 26; }
  ;

op_escape:
    %empty
      { $$ = 0; }
  | P_ESCAPE str_string
      {
        p_operand *o = nullptr;
        if (p_new_name_expr(&o, exq_as<p_name>($2)) != 0 ||
            exq_opexpr(&$$, P_EX_VALUE, exq_v(o)) != 0)
          YYABORT;
      }
  | P_ESCAPE host_object
      {
        if (emb_host_escape(&$$, $2) != 0)
          YYABORT;
      }
  | P_ESCAPE str_host
      {
        p_operand *o = nullptr;
        if (p_new_name_expr(&o, exq_as<p_name>($2)) != 0 ||
            exq_opexpr(&$$, P_EX_VALUE, exq_v(o)) != 0)
          YYABORT;
      }
  ;

/* ---- Names, paths and prefixes ----------------------------------------------------- */

/* A dotted-name element: first, so that it wins over the other readings of one word, and
   reduced before a '.' rather than taken as an owner or table prefix.  A string element
   written in double quotes is outside ANSI SQL. */
dot_name:
    str_id %prec DOT
      { exq_fold($1); }
  | str_string %prec DOT
      {
        /* The lexer's string buffer holds the string as scanned, its quote included. */
        const char *text = p_sqscb->sc_strbuf;
        if (text != nullptr && text[0] == '\\' && text[1] == '"')
          p_flags |= P_SF_NONANSI;
      }
  ;

str_id:
    IDENTIFIER
      {
        p_name_delimited = 0;
        p_name *n = nullptr;
        if (p_new_name(&n, 1, exq_as<char>($1)) != 0)
          YYABORT;
        $$ = exq_v(n);
      }
  | DELIMIDENT
      {
        p_name_delimited = 1;
        p_name *n = nullptr;
        if (p_new_name(&n, 1, exq_as<char>($1)) != 0)
          YYABORT;
        $$ = exq_v(n);
      }
  ;

str_id_to_str_id:
    IDENTIFIER P_TO IDENTIFIER
      {
        rdownshift(exq_as<char>($1));
        rdownshift(exq_as<char>($3));
        p_name_delimited = 0;
        p_name *n = nullptr;
        if (p_new_name_pair(&n, exq_as<char>($1), exq_as<char>($3)) != 0)
          YYABORT;
        $$ = exq_v(n);
      }
  | DELIMIDENT P_TO DELIMIDENT
      {
        p_name_delimited = 1;
        p_name *n = nullptr;
        if (p_new_name_pair(&n, exq_as<char>($1), exq_as<char>($3)) != 0)
          YYABORT;
        $$ = exq_v(n);
      }
  ;

str_string:
    STRING
      {
        p_name *n = nullptr;
        if (p_new_name(&n, 2, exq_as<char>($1)) != 0)
          YYABORT;
        $$ = exq_v(n);
      }
  ;

string_list:
    str_string
  | string_list COMMA str_string
      { p_name_append(exq_as<p_name>($1), exq_as<p_name>($3)); }
  ;

str_id_string:
    str_id
  | str_string
  ;

/* An owner: a string one is outside ANSI SQL, an identifier one follows the owner-name
   rule. */
user_id:
    str_id_string
      {
        p_name *n = exq_as<p_name>($1);
        if (n->kind == 2)
          p_flags |= P_SF_NONANSI;
        else
          p_owner_fold(n->text, n->delimited & P_NAME_DELIM);
      }
  ;

str_id_list:
    e_str_id
  | str_id_list COMMA e_str_id
      { p_name_append(exq_as<p_name>($1), exq_as<p_name>($3)); }
  ;

e_str_id:
    str_id
      { exq_fold($1); }
  | host_object
      {
        if (emb_host_name(&$$, $1) != 0)
          YYABORT;
      }
  ;

op_str_id_list:
    %empty
      { $$ = 0; }
  | LPAREN str_id_list RPAREN
      { $$ = $2; }
  ;

op_alias:
    %empty
      { $$ = 0; }
  | str_id
      { exq_fold($1); }
  ;

op_tabalias:
    op_alias
  | P_AS str_id
      {
        exq_fold($2);
        $$ = $2;
        p_flags |= P_SF_NONANSI;
      }
  ;

op_colalias:
    op_alias
  | P_AS str_id
      {
        exq_fold($2);
        $$ = $2;
      }
  ;

objname:
    table_elem1
  ;

dot_seq:
    dot_name
      {
        p_dotname *d = nullptr;
        if (p_new_dotname(&d, nullptr, nullptr, exq_as<p_name>($1), nullptr) != 0)
          YYABORT;
        $$ = exq_v(d);
      }
  | dbcolon dot_name
      {
        p_dotname *d = nullptr;
        if (p_new_dotname(&d, p_qual_db, p_qual_server, exq_as<p_name>($2), nullptr) != 0)
          YYABORT;
        /* "into:" where the lexer leaves an INTO list out of the server text. */
        if (p_ls.ls_intoskip != 0 && p_qual_db != nullptr && p_qual_db->text != nullptr &&
            strcasecmp(p_qual_db->text, "into") == 0)
          d->marks |= 16;
        $$ = exq_v(d);
      }
  | dot_seq DOT dot_name
      {
        p_dotname *d = nullptr;
        if (p_new_dotname(&d, nullptr, nullptr, exq_as<p_name>($3), nullptr) != 0)
          YYABORT;
        p_dotname_append(exq_as<p_dotname>($1), d);
      }
  ;

/* Targets of SELECT ... INTO and LET. */
dot_seq_dot_list:
    dot_seq op_subscript
      {
        exq_last_subscript(exq_as<p_dotname>($1), $2);
        p_expr *e = nullptr;
        if (p_new_path_expr(&e, exq_as<p_dotname>($1)) != 0)
          YYABORT;
        $$ = exq_v(e);
      }
  | dot_seq_dot_list COMMA dot_seq op_subscript
      {
        exq_last_subscript(exq_as<p_dotname>($3), $4);
        p_expr *e = nullptr;
        if (p_new_path_expr(&e, exq_as<p_dotname>($3)) != 0)
          YYABORT;
        p_expr_append(exq_as<p_expr>($1), e);
      }
  ;

/* The database prefix, with an optional server. */
dbname:
    str_id
      {
        exq_fold($1);
        p_qual_db = exq_as<p_name>($1);
        p_qual_server = nullptr;
      }
  | str_string
      {
        p_qual_db = exq_as<p_name>($1);
        p_qual_server = nullptr;
      }
  | str_id ATSIGN str_id
      {
        exq_fold($1);
        exq_fold($3);
        p_qual_db = exq_as<p_name>($1);
        p_qual_server = exq_as<p_name>($3);
      }
  | str_string ATSIGN str_id
      {
        exq_fold($3);
        p_qual_db = exq_as<p_name>($1);
        p_qual_server = exq_as<p_name>($3);
      }
  ;

dbcolon:
    dbname COLON
      { p_flags |= 6; }
  ;

/* ---- Constants and numbers --------------------------------------------------------- */

funcvalue:
    constant
  | P_CURRENT op_dtqual
      {
        p_operand *o = nullptr;
        if (p_new_operand(&o, P_OP_CURRENT, 0, $2) != 0)
          YYABORT;
        $$ = exq_v(o);
        p_flags |= P_SF_NONANSI;
      }
  ;

constant:
    pos_constant
  | str_string
      {
        p_operand *o = nullptr;
        if (p_new_name_expr(&o, exq_as<p_name>($1)) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  | inv_lit
      {
        p_operand *o = nullptr;
        if (p_new_operand(&o, P_OP_INTERVAL, 0, $1) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

pos_constant:
    LONG
      {
        p_operand *o = nullptr;
        if (p_new_int_operand(&o, static_cast<int32_t>($1)) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  | DECIMAL
      {
        p_operand *o = nullptr;
        if (p_new_decimal_operand(&o, $1) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  | INT8
      {
        p_operand *o = nullptr;
        if (p_new_int8_operand(&o, $1) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  | FLOAT
      {
        p_operand *o = nullptr;
        if (p_new_float_operand(&o, $1) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  | nullconst
  ;

nullconst:
    P_NULL
      {
        p_operand *o = nullptr;
        if (p_new_kind_operand(&o, P_OP_NULL) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

nz_long:
    LONG
      {
        if (exq_nonzero($1) != 0)
          YYABORT;
      }
  ;

m_nz_long:
    MINUS LONG
      {
        if (exq_nonzero($2) != 0)
          YYABORT;
        $$ = -$2;
      }
  ;

p_long:
    PLUS LONG
      {
        if (exq_nonzero($2) != 0)
          YYABORT;
        $$ = $2;
      }
  ;

p_n_long:
    LONG
  | m_nz_long
  ;

nz_int8:
    INT8
      {
        const vlm_int8_t *v = exq_as<const vlm_int8_t>($1);
        if ((v->data[0] == 0 && v->data[1] == 0) && exq_error14() != 0)
          YYABORT;
        p_operand *o = nullptr;
        if (p_new_int8_operand(&o, $1) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

/* An integer held as an INT8 value. */
long_val:
    nz_long
      {
        auto *v = static_cast<vlm_int8_t *>(p_pool_alloc(static_cast<int>(sizeof(vlm_int8_t))));
        if (v == nullptr || vlm_int8cvlong(static_cast<int32_t>($1), v) != 0)
          YYABORT;
        p_operand *o = nullptr;
        if (p_new_int8_operand(&o, exq_v(v)) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

subc_expr:
    nz_long
      {
        p_operand *o = nullptr;
        if (p_new_int_operand(&o, static_cast<int32_t>($1)) != 0 ||
            exq_opexpr(&$$, P_EX_VALUE, exq_v(o)) != 0)
          YYABORT;
        p_flags |= P_SF_NONANSI;
      }
  | host_var_expr
  ;

tag_label:
    LONG
      {
        p_operand *o = nullptr;
        if (p_new_int_operand(&o, static_cast<int32_t>($1)) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

str_label:
    str_string
      {
        p_operand *o = nullptr;
        if (p_new_name_expr(&o, exq_as<p_name>($1)) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

name_str:
    str_string
      {
        p_operand *o = nullptr;
        if (p_new_name_expr(&o, exq_as<p_name>($1)) != 0)
          YYABORT;
        $$ = exq_v(o);
      }
  ;

mls_label:
    tag_label
      {
        if (exq_opexpr(&$$, P_EX_VALUE, $1) != 0)
          YYABORT;
      }
  | str_label
      {
        if (exq_opexpr(&$$, P_EX_VALUE, $1) != 0)
          YYABORT;
      }
  ;

e_name_expr:
    name_str
      {
        if (exq_opexpr(&$$, P_EX_VALUE, $1) != 0)
          YYABORT;
      }
  | host_object
      {
        if (exq_opexpr(&$$, P_OP_HOSTVAR, $1) != 0)
          YYABORT;
      }
  ;

op_semi:
    %empty
  | SEMI
  ;

op_all_distinct:
    %empty
      { $$ = 0; }
  | P_ALL_VMRT
      { $$ = 1; }
  | distinct
  ;

/* One DISTINCT or UNIQUE per SELECT. */
distinct:
    P_UNIQUE
      {
        if (p_distinct_seen != 0 && exq_error14() != 0)
          YYABORT;
        $$ = 64;
        p_flags |= P_SF_NONANSI;
        p_distinct_seen = 1;
      }
  | P_DISTINCT
      {
        if (p_distinct_seen != 0 && exq_error14() != 0)
          YYABORT;
        $$ = 64;
        p_distinct_seen = 1;
      }
  ;

op_item:
    %empty
      { $$ = 0; }
  | P_ITEM
      { $$ = static_cast<intptr_t>(0x80000000u); }
  ;
