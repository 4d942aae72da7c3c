/* Routines: CREATE PROCEDURE and FUNCTION with their parameters, RETURNING, SPECIFIC,
   modifiers and bodies; DROP and ALTER of routines; the statements of a routine body; and
   the routine calls that expressions use.
   Before every statement of a body the start-of-statement reset runs again, while the flags
   gathered for the whole routine are kept (mr_1246 saves them, mr_1247 puts them back).
   Every statement builds its record of session_nodes.h (the small ones a p_clause). */
%code {
#include "parse_change.h"
#include "session_nodes.h"

/* A constructor's result: a failure fails the parse. */
#define P_RTN(call)                                                                           \
  do {                                                                                        \
    if ((call) != 0)                                                                          \
      YYABORT;                                                                                \
  } while (0)

namespace {

template <typename T> T *rtn_as(intptr_t v) { return reinterpret_cast<T *>(v); }
template <typename T> intptr_t rtn_v(T *p) { return reinterpret_cast<intptr_t>(p); }

/* The most SET variables of ON EXCEPTION and expressions of RAISE EXCEPTION. */
constexpr int rtn_list_max = 3;

/* $$ = list, with rec after it (list empty: rec). */
template <typename T> void rtn_append(intptr_t *out, intptr_t list, intptr_t rec)
{
  if (list == 0) {
    *out = rec;
    return;
  }
  p_chain_append(rtn_as<T>(list), rtn_as<T>(rec));
  *out = list;
}

int rtn_clause(intptr_t *out, int kind, intptr_t a = 0, intptr_t b = 0)
{
  p_clause *r = nullptr;
  if (p_new_clause(&r, kind, a, b) != 0)
    return -1;
  *out = rtn_v(r);
  return 0;
}

/* A routine-language type: the definition made from the type accumulator (p_last_coldef)
   as a parameter without a name. */
int rtn_decl_type(intptr_t *out, int type, p_colref *like = nullptr)
{
  if (type >= 0)
    p_typeacc.type = static_cast<int16_t>(type);
  p_param *r = nullptr;
  if (p_new_coldef(&p_last_coldef) != 0 || p_new_param(&r, 0, nullptr, p_last_coldef, like) != 0)
    return -1;
  *out = rtn_v(r);
  return 0;
}

int rtn_modifier(intptr_t *out, int kind, void *value = nullptr, int operation = 1)
{
  p_modifier *r = nullptr;
  if (p_new_modifier(&r, kind, value, operation) != 0)
    return -1;
  *out = rtn_v(r);
  return 0;
}

/* A modifier's value: a name folded, as an expression of a name operand. */
int rtn_name_value(void **out, intptr_t name)
{
  p_name_fold(rtn_as<p_name>(name));
  p_operand *o = nullptr;
  if (p_new_name_expr(&o, rtn_as<p_name>(name)) != 0)
    return -1;
  *out = o;
  return 0;
}

int rtn_body(intptr_t *out, intptr_t block, int end_written, intptr_t end_word)
{
  p_block *b = rtn_as<p_block>(block);
  b->end_written = static_cast<int16_t>(end_written);
  b->end_word = static_cast<int32_t>(end_word);
  *out = block;
  return 0;
}

/* CREATE PROCEDURE or FUNCTION: the statement text read so far goes with it in pieces. */
int rtn_create(intptr_t *out, intptr_t mode, intptr_t type, intptr_t name, intptr_t params,
               intptr_t returning, intptr_t specific, intptr_t modifiers, intptr_t body,
               intptr_t documents, intptr_t listing)
{
  p_routine_stmt *r = nullptr;
  p_name *pieces = nullptr;
  if (p_text_pieces(&pieces) != 0 ||
      p_new_routine_stmt(&r, 1, static_cast<int>(type), rtn_as<p_tabref>(name)) != 0)
    return -1;
  r->mode = static_cast<int32_t>(mode);
  r->params_written = params != 0 ? 1 : 0;
  r->params = rtn_as<p_param>(params);
  r->documents = rtn_as<p_name>(documents);
  r->returned = rtn_as<p_param>(returning);
  r->listing = rtn_as<p_name>(listing);
  r->body = rtn_as<p_block>(body);
  r->text = pieces;
  r->modifiers = rtn_as<p_modifier>(modifiers);
  r->specific = rtn_as<p_tabref>(specific);
  *out = rtn_v(r);
  return 0;
}

/* The bits of EXECUTE PROCEDURE or FUNCTION (and FOREACH EXECUTE) in the call's value. */
void rtn_executed(intptr_t call, intptr_t routine_type)
{
  rtn_as<p_expr>(call)->value |=
      (routine_type == 1 ? P_CALL_FUNCTION : P_CALL_PROCEDURE) | P_CALL_EXECUTED;
}

/* An integer literal as an expression of kind 40. */
int rtn_int_expr(intptr_t *out, int32_t value)
{
  p_operand *o = nullptr;
  p_expr *e = nullptr;
  if (p_new_int_operand(&o, value) != 0 || p_new_operand_expr(&e, P_EX_VALUE, o) != 0)
    return -1;
  *out = rtn_v(e);
  return 0;
}

int rtn_stmt(intptr_t *out, intptr_t body, int kind)
{
  return p_stmt_make(out, rtn_as<void>(body), kind, 0);
}

} // namespace
}
%%

/* ---- Routine statements ----------------------------------------------------------------- */

create_routine:
    P_CREATE pr_mode proc_or_function objname LPAREN op_pr_param_list RPAREN op_pr_returning
        op_pr_specific_name op_pr_modifier_list op_semi pr_routine_body op_pr_document_list
        op_pr_listing_in
      { P_RTN(rtn_create(&$$, $2, $3, $4, $6, $8, $9, $10, $12, $13, $14)); }
  | P_CREATE proc_or_function objname LPAREN op_pr_param_list RPAREN op_pr_returning
        op_pr_specific_name op_pr_modifier_list op_semi pr_routine_body op_pr_document_list
        op_pr_listing_in
      { P_RTN(rtn_create(&$$, 0, $2, $3, $5, $7, $8, $9, $11, $12, $13)); }
  ;

pr_mode:
    P_DBA
      { $$ = 8; }
  ;

proc_or_function:
    P_FUNCTION
      { $$ = 1; }
  | P_PROCEDURE
      { $$ = 0; }
  ;

routine_type:
    proc_or_function
  | P_ROUTINE
      { $$ = 2; }
  ;

op_pr_param_list:
    %empty
      { $$ = 0; }
  | pr_param_list
  ;

pr_param_list:
    pr_param_item
  | pr_param_list COMMA pr_param_item
      { rtn_append<p_param>(&$$, $1, $3); }
  ;

pr_param_item:
    op_param_mode pr_decl_type_withname op_default
      {
        p_param *p = rtn_as<p_param>($2);
        p->definition->default_value = rtn_as<void>($3);
        p->marks |= static_cast<int32_t>($1);
        $$ = $2;
      }
  ;

op_param_mode:
    %empty
      { $$ = 0; }
  | P_OUT
      { $$ = P_PARAM_OUT; }
  ;

pr_decl_type_withname:
    str_id pr_decl_type
      {
        p_name_fold(rtn_as<p_name>($1));
        rtn_as<p_param>($2)->name = rtn_as<p_name>($1);
        $$ = $2;
      }
  | pr_decl_type
  ;

/* BYTE and TEXT are declared in the routine language as REFERENCES BYTE and TEXT. */
pr_decl_type:
    col_datatype
      {
        if (p_typeacc.type == 11 || p_typeacc.type == 12) {
          p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
          YYABORT;
        }
        P_RTN(rtn_decl_type(&$$, -1));
      }
  | P_PROCEDURE
      { P_RTN(rtn_decl_type(&$$, 27)); }
  | P_REFERENCES P_BYTE
      {
        P_RTN(rtn_decl_type(&$$, 11));
        p_flags |= 2;
      }
  | P_REFERENCES P_TEXT
      {
        P_RTN(rtn_decl_type(&$$, 12));
        p_flags |= 2;
      }
  | P_LIKE tabcol
      { P_RTN(rtn_decl_type(&$$, 26, rtn_as<p_colref>($2))); }
  | P_COLLECTION
      { P_RTN(rtn_decl_type(&$$, 23)); }
  | P_SET
      { P_RTN(rtn_decl_type(&$$, 19)); }
  | P_MULTISET
      { P_RTN(rtn_decl_type(&$$, 20)); }
  | P_LIST
      { P_RTN(rtn_decl_type(&$$, 21)); }
  | P_ROW
      { P_RTN(rtn_decl_type(&$$, 22)); }
  ;

pr_decl_type_no_qualifier:
    pr_decl_type
  | P_DATETIME
      { P_RTN(rtn_decl_type(&$$, 10)); }
  | P_INTERVAL
      { P_RTN(rtn_decl_type(&$$, 14)); }
  ;

pr_decl_type_list:
    pr_decl_type
  | pr_decl_type_list COMMA pr_decl_type
      { rtn_append<p_param>(&$$, $1, $3); }
  ;

pr_decl_type_list_no_qualifier:
    pr_decl_type_no_qualifier
  | pr_decl_type_list_no_qualifier COMMA pr_decl_type_no_qualifier
      { rtn_append<p_param>(&$$, $1, $3); }
  ;

op_decl_type_list:
    %empty
      { $$ = 0; }
  | pr_decl_type_list
  ;

op_decl_type_list_no_qualifier:
    %empty
      { $$ = 0; }
  | pr_decl_type_list_no_qualifier
  ;

op_pr_returning:
    %empty
      { $$ = 0; }
  | P_RETURNING pr_decl_type_list
      { $$ = $2; }
  | P_RETURNS pr_decl_type_list
      { $$ = $2; }
  ;

op_pr_specific_name:
    %empty
      { $$ = 0; }
  | P_SPECIFIC mr_1187 specific_name
      { $$ = $3; }
  ;

mr_1187: %empty ;

op_pr_modifier_list:
    %empty
      { $$ = 0; }
  | P_WITH LPAREN modifier_list RPAREN
      { $$ = $3; }
  ;

modifier_list:
    modifier
  | modifier_list COMMA modifier
      { rtn_append<p_modifier>(&$$, $1, $3); }
  ;

modifier:
    P_COMMUTATOR EQUAL str_id
      {
        void *v = nullptr;
        P_RTN(rtn_name_value(&v, $3));
        P_RTN(rtn_modifier(&$$, 2, v));
      }
  | P_NEGATOR EQUAL str_id
      {
        void *v = nullptr;
        P_RTN(rtn_name_value(&v, $3));
        P_RTN(rtn_modifier(&$$, 7, v));
      }
  | P_COSTFUNC EQUAL str_id
      {
        void *v = nullptr;
        P_RTN(rtn_name_value(&v, $3));
        P_RTN(rtn_modifier(&$$, 14, v));
      }
  | P_SELFUNC EQUAL str_id
      {
        void *v = nullptr;
        P_RTN(rtn_name_value(&v, $3));
        P_RTN(rtn_modifier(&$$, 15, v));
      }
  | P_PERCALLCOST EQUAL pos_constant
      { P_RTN(rtn_modifier(&$$, 12, rtn_as<void>($3))); }
  | P_SELCONST EQUAL pos_constant
      { P_RTN(rtn_modifier(&$$, 13, rtn_as<void>($3))); }
  | P_STACK EQUAL pos_constant
      { P_RTN(rtn_modifier(&$$, 16, rtn_as<void>($3))); }
  | P_CLASS EQUAL name_str
      { P_RTN(rtn_modifier(&$$, 0, rtn_as<void>($3))); }
  | P_HANDLESNULLS
      { P_RTN(rtn_modifier(&$$, 4)); }
  | P_CLIENT
      { P_RTN(rtn_modifier(&$$, 1)); }
  | P_VARIANT
      { P_RTN(rtn_modifier(&$$, 17)); }
  | P_NOT P_VARIANT
      { P_RTN(rtn_modifier(&$$, 10)); }
  | P_INTERNAL
      { P_RTN(rtn_modifier(&$$, 5)); }
  | P_ITERATOR
      { P_RTN(rtn_modifier(&$$, 6)); }
  | P_NOMIGRATE
      { P_RTN(rtn_modifier(&$$, 8)); }
  | P_NOTEMPLATEARG
      { P_RTN(rtn_modifier(&$$, 9)); }
  | P_PARALLELIZABLE
      { P_RTN(rtn_modifier(&$$, 11)); }
  | P_EXECUTEANYWHERE
      { P_RTN(rtn_modifier(&$$, 22)); }
  ;

pr_routine_body:
    pr_statement_body P_END proc_or_function
      { P_RTN(rtn_body(&$$, $1, 1, $3)); }
  | pr_external_body P_END proc_or_function
      { P_RTN(rtn_body(&$$, $1, 1, $3)); }
  | pr_external_body
      { P_RTN(rtn_body(&$$, $1, 0, 2)); }
  ;

pr_external_body:
    P_EXTERNAL P_NAME str_string P_LANGUAGE str_id op_param_style op_variant_not
      {
        p_name_fold(rtn_as<p_name>($5));
        p_external *x = nullptr;
        p_block *b = nullptr;
        P_RTN(p_new_external(&x, rtn_as<p_name>($3), static_cast<int>($6), rtn_as<p_name>($5),
                             static_cast<int>($7)));
        P_RTN(p_new_block(&b, nullptr, nullptr, nullptr, x));
        $$ = rtn_v(b);
      }
  ;

op_param_style:
    %empty
      { $$ = 1; }
  | P_PARAMETER P_STYLE P_VELMORTA
      { $$ = 1; }
  | P_PARAMETER P_STYLE P_SQL
      { $$ = 2; }
  | P_PARAMETER P_STYLE P_GENERAL
      { $$ = 3; }
  ;

op_variant_not:
    %empty
      { $$ = -1; }
  | P_VARIANT
      { $$ = 17; }
  | P_NOT P_VARIANT
      { $$ = 10; }
  ;

op_pr_listing_in:
    %empty
      { $$ = 0; }
  | P_WITH P_LISTING P_IN str_string
      { $$ = $4; }
  ;

op_pr_document_list:
    %empty
      { $$ = 0; }
  | P_DOCUMENT string_list
      { $$ = $2; }
  ;

drop_alter_proc_or_function:
    routine_type objname LPAREN op_decl_type_list_no_qualifier RPAREN
      {
        p_routine_stmt *r = nullptr;
        P_RTN(p_new_routine_stmt(&r, 0, static_cast<int>($1), rtn_as<p_tabref>($2)));
        r->params = rtn_as<p_param>($4);
        r->params_written = 1;
        $$ = rtn_v(r);
      }
  | routine_type objname
      {
        p_routine_stmt *r = nullptr;
        P_RTN(p_new_routine_stmt(&r, 0, static_cast<int>($1), rtn_as<p_tabref>($2)));
        $$ = rtn_v(r);
      }
  | P_SPECIFIC routine_type mr_1131 specific_name
      {
        p_routine_stmt *r = nullptr;
        P_RTN(p_new_routine_stmt(&r, 0, static_cast<int>($2), nullptr));
        r->specific = rtn_as<p_tabref>($4);
        $$ = rtn_v(r);
      }
  ;

mr_1131: %empty ;

drop_routine:
    P_DROP drop_alter_proc_or_function
      {
        rtn_as<p_routine_stmt>($2)->operation = 3;
        $$ = $2;
      }
  ;

alter_routine:
    P_ALTER drop_alter_proc_or_function P_WITH LPAREN alteration_list RPAREN
      {
        p_routine_stmt *r = rtn_as<p_routine_stmt>($2);
        r->operation = 11;
        r->modifiers = rtn_as<p_modifier>($5);
        $$ = $2;
      }
  ;

alteration_list:
    alter_element
  | alteration_list COMMA alter_element
      { rtn_append<p_modifier>(&$$, $1, $3); }
  ;

alter_element:
    P_ADD modifier
      { $$ = $2; }
  | P_MODIFY modifier
      {
        rtn_as<p_modifier>($2)->operation = 5;
        $$ = $2;
      }
  | P_MODIFY P_EXTERNAL P_NAME EQUAL str_string
      {
        p_operand *o = nullptr;
        P_RTN(p_new_name_expr(&o, rtn_as<p_name>($5)));
        P_RTN(rtn_modifier(&$$, 3, o, 5));
      }
  | P_DROP modifier_name
      { P_RTN(rtn_modifier(&$$, static_cast<int>($2), nullptr, 3)); }
  ;

modifier_name:
    P_COMMUTATOR
      { $$ = 2; }
  | P_NEGATOR
      { $$ = 7; }
  | P_COSTFUNC
      { $$ = 14; }
  | P_SELFUNC
      { $$ = 15; }
  | P_HANDLESNULLS
      { $$ = 4; }
  | P_CLIENT
      { $$ = 1; }
  | P_PERCALLCOST
      { $$ = 12; }
  | P_SELCONST
      { $$ = 13; }
  | P_CLASS
      { $$ = 0; }
  | P_VARIANT
      { $$ = 17; }
  | P_NOT P_VARIANT
      { $$ = 10; }
  | P_STACK
      { $$ = 16; }
  | P_INTERNAL
      { $$ = 5; }
  | P_ITERATOR
      { $$ = 6; }
  | P_NOMIGRATE
      { $$ = 8; }
  | P_NOTEMPLATEARG
      { $$ = 9; }
  | P_PARALLELIZABLE
      { $$ = 11; }
  | P_EXECUTEANYWHERE
      { $$ = 22; }
  ;

/* ---- Routine bodies ----------------------------------------------------------------------
   Before END the body, an ELIF part, the ELIF list and the ELSE part end (their rules come
   before mr_1246's, which would start a statement there); the empty declaration list is
   taken before SQLCONTEXT and before ';' (BEGIN; is then a body, not a transaction). */

pr_statement_body:
    op_pr_bg_decl_list op_pr_on_exception_list op_pr_stmt_list
      {
        p_block *b = nullptr;
        P_RTN(p_new_block(&b, rtn_as<p_param>($1), rtn_as<p_exception_handler>($2),
                          rtn_as<p_stmt>($3), nullptr));
        $$ = rtn_v(b);
      }
  ;

pr_begin_end:
    P_BEGIN pr_statement_body P_END
      { $$ = $2; }
  ;

op_pr_bg_decl_list:
    %empty %prec P_SQLCONTEXT
      { $$ = 0; }
  | op_pr_bg_decl_list pr_bg_declare SEMI
      { rtn_append<p_param>(&$$, $1, $2); }
  ;

pr_bg_declare:
    P_DEFINE op_global str_id_list pr_decl_type op_default
      {
        p_param *p = rtn_as<p_param>($4);
        p->marks |= static_cast<int32_t>($2);
        p->name = rtn_as<p_name>($3);
        p->definition->default_value = rtn_as<void>($5);
        $$ = $4;
      }
  ;

op_global:
    %empty
      { $$ = 0; }
  | P_GLOBAL
      { $$ = P_PARAM_GLOBAL; }
  ;

op_pr_on_exception_list:
    %empty
      { $$ = 0; }
  | op_pr_on_exception_list pr_on_exception op_semi
      { rtn_append<p_exception_handler>(&$$, $1, $2); }
  ;

op_pr_elif_list:
    %empty
      { $$ = 0; }
  | op_pr_elif_list pr_elif
      { rtn_append<p_elif>(&$$, $1, $2); }
  ;

pr_elif:
    P_ELIF bool_expr P_THEN op_pr_stmt_list
      {
        p_elif *r = nullptr;
        P_RTN(p_new_elif(&r, rtn_as<p_expr>($2), rtn_as<p_stmt>($4)));
        $$ = rtn_v(r);
      }
  ;

op_pr_else:
    %empty
      { $$ = 0; }
  | P_ELSE op_pr_stmt_list
      { $$ = $2; }
  ;

op_pr_stmt_list:
    %empty
      { $$ = 0; }
  | op_pr_stmt_list mr_1246 stmt_init mr_1247 pr_statement
      {
        if ($1 == 0)
          $$ = $5;
        else
          p_stmt_append(reinterpret_cast<p_stmt *>($1), reinterpret_cast<p_stmt *>($5));
      }
  ;

/* Each body statement carries the routine's flags gathered so far. */
pr_statement:
    pr_begin_end op_semi
      { P_RTN(rtn_stmt(&$$, $1, 47)); }
  | pr_assignment SEMI
      { P_RTN(rtn_stmt(&$$, $1, 46)); }
  | pr_call SEMI
      { P_RTN(rtn_stmt(&$$, $1, 76)); }
  | pr_while op_semi
      { P_RTN(rtn_stmt(&$$, $1, 60)); }
  | pr_for op_semi
      { P_RTN(rtn_stmt(&$$, $1, 52)); }
  | pr_forevery op_semi
      { P_RTN(rtn_stmt(&$$, $1, 53)); }
  | pr_break SEMI
      { P_RTN(rtn_stmt(&$$, $1, 48)); }
  | pr_if_then_else op_semi
      { P_RTN(rtn_stmt(&$$, $1, 54)); }
  | pr_raise_exception SEMI
      { P_RTN(rtn_stmt(&$$, $1, 57)); }
  | pr_return SEMI
      { P_RTN(rtn_stmt(&$$, $1, 58)); }
  | pr_system SEMI
      { P_RTN(rtn_stmt(&$$, $1, 67)); }
  | pr_trace SEMI
      { P_RTN(rtn_stmt(&$$, $1, 55)); }
  | statement SEMI
  ;

pr_on_exception:
    P_ON P_EXCEPTION op_pr_in_value_list op_pr_set pr_statement_body P_END P_EXCEPTION
        op_with_resume
      {
        p_exception_handler *r = nullptr;
        P_RTN(p_new_exception_handler(&r, static_cast<int32_t>($8), rtn_as<p_expr>($3),
                                      rtn_as<p_colref>($4), rtn_as<p_block>($5)));
        $$ = rtn_v(r);
      }
  ;

op_pr_in_value_list:
    %empty
      { $$ = 0; }
  | P_IN LPAREN pr_in_value_list RPAREN
      { $$ = $3; }
  ;

pr_in_value_list:
    pr_in_value_item
  | pr_in_value_list COMMA pr_in_value_item
      { rtn_append<p_expr>(&$$, $1, $3); }
  ;

pr_in_value_item:
    LONG
      { P_RTN(rtn_int_expr(&$$, static_cast<int32_t>($1))); }
  | PLUS LONG
      { P_RTN(rtn_int_expr(&$$, static_cast<int32_t>($2))); }
  | MINUS LONG
      { P_RTN(rtn_int_expr(&$$, -static_cast<int32_t>($2))); }
  ;

/* At most three variables take the error number, the ISAM error and the text. */
op_pr_set:
    %empty
      { $$ = 0; }
  | P_SET col_name_list
      {
        if (p_colref_count(rtn_as<p_colref>($2)) > rtn_list_max) {
          p_colref *fourth = rtn_as<p_colref>($2)->next->next->next;
          p_sem_error(fourth->pos, 14, nullptr, nullptr);
          YYABORT;
        }
        $$ = $2;
      }
  ;

op_with_resume:
    %empty
      { $$ = 0; }
  | P_WITH P_RESUME
      { $$ = 1; }
  ;

/* ---- Routine-language statements -------------------------------------------------------- */

pr_assignment:
    P_LET dot_seq_dot_list EQUAL set_source_list
      {
        p_let *r = nullptr;
        P_RTN(p_new_let(&r, rtn_as<p_expr>($2), rtn_as<p_expr>($4)));
        $$ = rtn_v(r);
      }
  ;

pr_call:
    P_CALL procedure_function
      {
        rtn_as<p_expr>($2)->value |= 33;
        $$ = $2;
      }
  | P_CALL procedure_function P_RETURNING dot_seq_dot_list
      {
        p_expr_append(rtn_as<p_expr>($2), rtn_as<p_expr>($4));
        rtn_as<p_expr>($2)->value |= 34;
        $$ = $2;
        p_flags |= 4;
      }
  ;

pr_execute:
    P_EXECUTE proc_or_function procedure_function
      {
        rtn_executed($3, $2);
        $$ = $3;
        p_flags |= 4;
      }
  | P_EXECUTE proc_or_function procedure_function P_INTO proc_into_list
      {
        p_expr_append(rtn_as<p_expr>($3), rtn_as<p_expr>($5));
        rtn_executed($3, $2);
        $$ = $3;
        p_flags |= 4;
      }
  ;

proc_into_list:
    dot_seq_dot_list
  | host_var_list
      {
        p_expr *e = nullptr;
        P_RTN(p_new_operand_expr(&e, 141, rtn_as<void>($1)));
        $$ = rtn_v(e);
      }
  ;

pr_while:
    P_WHILE bool_expr pr_statement_body P_END P_WHILE
      {
        p_while *r = nullptr;
        P_RTN(p_new_while(&r, rtn_as<p_expr>($2), rtn_as<p_block>($3)));
        $$ = rtn_v(r);
      }
  ;

pr_for:
    P_FOR col_name P_IN LPAREN pr_for_element_list RPAREN pr_statement_body P_END P_FOR
      {
        p_for *r = nullptr;
        P_RTN(p_new_for(&r, rtn_as<p_colref>($2), rtn_as<p_range>($5), rtn_as<p_block>($7)));
        $$ = rtn_v(r);
      }
  | P_FOR col_name EQUAL expr P_TO expr pr_statement_body P_END P_FOR
      {
        p_range *g = nullptr;
        p_for *r = nullptr;
        P_RTN(p_new_range(&g, rtn_as<p_expr>($4), rtn_as<p_expr>($6), nullptr));
        P_RTN(p_new_for(&r, rtn_as<p_colref>($2), g, rtn_as<p_block>($7)));
        $$ = rtn_v(r);
      }
  | P_FOR col_name EQUAL expr P_TO expr P_STEP expr pr_statement_body P_END P_FOR
      {
        p_range *g = nullptr;
        p_for *r = nullptr;
        P_RTN(p_new_range(&g, rtn_as<p_expr>($4), rtn_as<p_expr>($6), rtn_as<p_expr>($8)));
        P_RTN(p_new_for(&r, rtn_as<p_colref>($2), g, rtn_as<p_block>($9)));
        $$ = rtn_v(r);
      }
  ;

pr_for_element_list:
    pr_for_element
  | pr_for_element_list COMMA pr_for_element
      { rtn_append<p_range>(&$$, $1, $3); }
  ;

pr_for_element:
    expr
      {
        p_range *g = nullptr;
        P_RTN(p_new_range(&g, rtn_as<p_expr>($1), nullptr, nullptr));
        $$ = rtn_v(g);
      }
  | expr P_TO expr
      {
        p_range *g = nullptr;
        P_RTN(p_new_range(&g, rtn_as<p_expr>($1), rtn_as<p_expr>($3), nullptr));
        $$ = rtn_v(g);
      }
  | expr P_TO expr P_STEP expr
      {
        p_range *g = nullptr;
        P_RTN(p_new_range(&g, rtn_as<p_expr>($1), rtn_as<p_expr>($3), rtn_as<p_expr>($5)));
        $$ = rtn_v(g);
      }
  ;

pr_forevery:
    P_FOREACH P_EXECUTE proc_or_function procedure_function P_INTO dot_seq_dot_list
        pr_statement_body P_END P_FOREACH
      {
        rtn_executed($4, $3);
        p_foreach *r = nullptr;
        P_RTN(p_new_foreach(&r, 56, rtn_as<p_expr>($6), nullptr, rtn_as<void>($4),
                            rtn_as<p_block>($7)));
        $$ = rtn_v(r);
      }
  | P_FOREACH op_with_hold query_order_by pr_statement_body P_END P_FOREACH
      {
        rtn_as<p_query_block>($3)->options |= static_cast<int32_t>($2);
        p_foreach *r = nullptr;
        P_RTN(p_new_foreach(&r, 32, nullptr, nullptr, rtn_as<void>($3), rtn_as<p_block>($4)));
        $$ = rtn_v(r);
      }
  | P_FOREACH str_id op_with_hold P_FOR query_order_by pr_statement_body P_END P_FOREACH
      {
        p_name_fold(rtn_as<p_name>($2));
        rtn_as<p_query_block>($5)->options |= static_cast<int32_t>($3);
        p_foreach *r = nullptr;
        P_RTN(p_new_foreach(&r, 32, nullptr, rtn_as<p_name>($2), rtn_as<void>($5),
                            rtn_as<p_block>($6)));
        $$ = rtn_v(r);
      }
  ;

op_with_hold:
    %empty
      { $$ = 0; }
  | P_WITH P_HOLD
      { $$ = 32; }
  ;

pr_break:
    P_EXIT loop_target
      { P_RTN(rtn_clause(&$$, 50, $2)); }
  | P_CONTINUE loop_target
      { P_RTN(rtn_clause(&$$, 49, $2)); }
  ;

loop_target:
    P_FOR
      { $$ = P_LOOP_FOR; }
  | P_FOREACH
      { $$ = P_LOOP_FOREACH; }
  | P_WHILE
      { $$ = P_LOOP_WHILE; }
  ;

pr_if_then_else:
    P_IF bool_expr P_THEN op_pr_stmt_list op_pr_elif_list op_pr_else P_END P_IF
      {
        p_if *r = nullptr;
        P_RTN(p_new_if(&r, rtn_as<p_expr>($2), rtn_as<p_stmt>($4), rtn_as<p_elif>($5),
                       rtn_as<p_stmt>($6)));
        $$ = rtn_v(r);
      }
  ;

pr_raise_exception:
    P_RAISE P_EXCEPTION expr_list
      {
        if (p_expr_count(rtn_as<p_expr>($3)) > rtn_list_max) {
          p_expr *fourth = rtn_as<p_expr>($3)->next->next->next;
          p_sem_error(fourth->pos, 14, nullptr, nullptr);
          YYABORT;
        }
        P_RTN(rtn_clause(&$$, 0, 0, $3));
      }
  ;

pr_return:
    P_RETURN
      {
        p_clause *r = nullptr;
        P_RTN(p_new_return(&r));
        $$ = rtn_v(r);
      }
  | P_RETURN expr_list op_with_resume
      {
        p_clause *r = nullptr;
        P_RTN(p_new_return(&r, 0, $3, $2));
        $$ = rtn_v(r);
      }
  ;

pr_system:
    P_SYSTEM expr
      { P_RTN(rtn_clause(&$$, 0, 0, $2)); }
  ;

pr_trace:
    P_TRACE P_ON
      { P_RTN(rtn_clause(&$$, 23)); }
  | P_TRACE P_OFF
      { P_RTN(rtn_clause(&$$, 22)); }
  | P_TRACE P_PROCEDURE
      { P_RTN(rtn_clause(&$$, 56)); }
  | P_TRACE expr
      { P_RTN(rtn_clause(&$$, 59, 0, $2)); }
  ;

/* ---- Routine calls -----------------------------------------------------------------------
   A database prefix inside the arguments leaves the statement's database and server as they
   were before them. */

procedure_function:
    dot_seq LPAREN op_parm_list RPAREN
      {
        p_expr *call = nullptr;
        P_RTN(p_new_routine_call(&call, rtn_as<p_dotname>($1), rtn_as<p_expr>($3)));
        $$ = rtn_v(call);
        p_flags |= 4;
      }
  ;

/* An aggregate-style call: 512 with ALL, DISTINCT or UNIQUE (2048 more for the last two),
   256 without. */
procedure_function_uda:
    dot_seq LPAREN op_all_distinct op_parm_list RPAREN
      {
        p_expr *call = nullptr;
        P_RTN(p_new_routine_call(&call, rtn_as<p_dotname>($1), rtn_as<p_expr>($4)));
        call->value |= $3 != 0 ? P_CALL_AGGREGATE_ALL : P_CALL_AGGREGATE;
        if (($3 & 64) != 0)
          call->value |= P_CALL_DISTINCT;
        $$ = rtn_v(call);
        p_flags |= 4;
      }
  ;

op_parm_list:
    %empty
      { $$ = 0; }
  | mr_1288 mr_1289 pr_parm_list
      {
        p_qual_db = reinterpret_cast<p_name *>($1);
        p_qual_server = reinterpret_cast<p_name *>($2);
        $$ = $3;
      }
  ;

mr_1288:
    %empty
      { $$ = reinterpret_cast<intptr_t>(p_qual_db); }
  ;

mr_1289:
    %empty
      { $$ = reinterpret_cast<intptr_t>(p_qual_server); }
  ;

pr_parm_list:
    pr_parm_item
  | pr_parm_list COMMA pr_parm_item
      { rtn_append<p_expr>(&$$, $1, $3); }
  ;

/* A named argument keeps its name as the expression's alias; name # type is a typed
   argument. */
pr_parm_item:
    expr
  | str_id_string EQUAL expr
      {
        p_name *n = rtn_as<p_name>($1);
        if (n->kind != 2)
          p_name_fold(n);
        rtn_as<p_expr>($3)->alias = n;
        $$ = $3;
      }
  | str_id POUND col_datatype
      {
        p_name_fold(rtn_as<p_name>($1));
        p_typeacc.column = rtn_as<p_name>($1);
        p_expr *e = nullptr;
        P_RTN(p_new_coldef(&p_last_coldef));
        P_RTN(p_new_operand_expr(&e, 89, p_last_coldef));
        $$ = rtn_v(e);
      }
  ;

/* The flags of the routine so far, kept across the reset before each body statement. */
mr_1246:
    %empty
      { $$ = p_flags; }
  ;

mr_1247:
    %empty
      { p_flags = static_cast<int32_t>($-1); }
  ;
