/* The dispatch of statements and the statements of embedded SQL: cursors, dynamic SQL,
   descriptors, collection and row variables, diagnostics, WHENEVER, connections, the session
   switches of the embedded library, routines created from a text, the SQLCONTEXT brackets,
   and host-variable references. */
%code {
/* A statement alternative's p_stmt of the kind: p_stmtflags and the flag bits taken into
   p_flags first; the bare form takes neither. */
#define P_STMT(out, body, kind, bits)                                                        \
  do {                                                                                        \
    if (p_stmt_make(&(out), reinterpret_cast<void *>(body), (kind), (bits)) != 0)            \
      YYABORT;                                                                                \
  } while (0)
#define P_STMT_BARE(out, body, kind)                                                          \
  do {                                                                                        \
    if (p_stmt_make_bare(&(out), reinterpret_cast<void *>(body), (kind)) != 0)               \
      YYABORT;                                                                                \
  } while (0)
}
%code {
#include "datetime.h"
#include "embedded_nodes.h"
#include "session_nodes.h"

#include <cstring>

/* A value as the record it points to, and back. */
#define P_AS(type, v) reinterpret_cast<type *>(v)
#define P_VAL(p) reinterpret_cast<intptr_t>(p)
/* $$ = a new record p_<what> of p_new_<what>(args); a failed constructor fails the parse. */
#define P_MAKE(what, out, ...)                                                                \
  do {                                                                                        \
    p_##what *p_made_ = nullptr;                                                              \
    if (p_new_##what(&p_made_, __VA_ARGS__) != 0)                                             \
      YYABORT;                                                                                \
    (out) = P_VAL(p_made_);                                                                   \
  } while (0)
/* $$ = a new p_clause of the kind and words given. */
#define P_CLAUSE(out, ...)                                                                    \
  do {                                                                                        \
    if (emb_clause(out, __VA_ARGS__) != 0)                                                    \
      YYABORT;                                                                                \
  } while (0)
/* $$ = the list $1 with rec after it ($1 empty: rec). */
#define P_APPEND(type, out, list, rec)                                                        \
  do {                                                                                        \
    if ((list) == 0)                                                                          \
      (out) = (rec);                                                                          \
    else                                                                                      \
      p_chain_append(P_AS(type, list), P_AS(type, rec));                                      \
  } while (0)

namespace {

int emb_clause(intptr_t &out, intptr_t kind, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0,
               intptr_t d = 0, intptr_t e = 0)
{
  p_clause *r = nullptr;
  if (p_new_clause(&r, static_cast<int>(kind), a, b, c, d, e) != 0)
    return -1;
  out = P_VAL(r);
  return 0;
}

/* An expression of the operand kind holding the record. */
[[maybe_unused]] int emb_operand_expr(intptr_t &out, int kind, void *operand)
{
  p_expr *r = nullptr;
  if (p_new_operand_expr(&r, kind, operand) != 0)
    return -1;
  out = P_VAL(r);
  return 0;
}

/* A pointer star of a reference: a name of kind 9. */
int emb_star(intptr_t &out)
{
  char *text = nullptr;
  p_name *n = nullptr;
  if (p_tok_strdup("*", &text) != 0 || p_new_name(&n, 9, text) != 0)
    return -1;
  out = P_VAL(n);
  return 0;
}

/* The DATETIME (or INTERVAL) value of the text under the qualifier, as a p_dtlit in out; a
   text that does not convert is semantic error 14.  0, or -1 (the parse fails). */
int emb_dtlit(intptr_t &out, intptr_t text, intptr_t qualifier, bool interval)
{
  const char *t = reinterpret_cast<const char *>(text);
  void *value = nullptr;
  int32_t rc = 0;
  if (interval) {
    auto *in = static_cast<intrvl_t *>(p_pool_alloc(static_cast<int>(sizeof(intrvl_t))));
    if (in == nullptr)
      return -1;
    in->in_qual = static_cast<int16_t>(qualifier);
    rc = incvasc(t, in);
    value = in;
  } else {
    auto *dt = static_cast<dtime_t *>(p_pool_alloc(static_cast<int>(sizeof(dtime_t))));
    if (dt == nullptr)
      return -1;
    dt->dt_qual = static_cast<int16_t>(qualifier);
    rc = dtcvasc(t, dt);
    value = dt;
  }
  if (rc != 0) {
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
    return -1;
  }
  p_dtlit *lit = nullptr;
  if (p_new_dtlit(&lit, static_cast<int>(qualifier), value) != 0)
    return -1;
  out = P_VAL(lit);
  return 0;
}

/* The raw text of a DATETIME or INTERVAL value of SET DESCRIPTOR, up to its ')', in *out;
   the server text gets the text and the ')'.  0, or -1 without memory. */
int emb_paren_text(intptr_t *out)
{
  char *text = p_read_paren_text();
  if (text == nullptr)
    return -1;
  p_srvtext_append(text);
  p_srvtext_append(")");
  *out = reinterpret_cast<intptr_t>(text);
  return 0;
}

/* A host variable's subscript, after its '[': its value or text (up to the matching ']');
   a text holding ';' is semantic error 14.  *out: the subscript expression.  0, or -1 (the
   parse fails). */
int emb_host_subscript(intptr_t *out)
{
  char *text = nullptr;
  if (p_subscript_text(&text) != 0)
    return -1;
  if (std::strchr(text, ';') != nullptr) {
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
    return -1;
  }
  p_name *name = nullptr;
  p_operand *operand = nullptr;
  p_expr *expr = nullptr;
  if (p_new_name(&name, 1, text) != 0 || p_new_name_expr(&operand, name) != 0 ||
      p_new_operand_expr(&expr, P_EX_VALUE, operand) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(expr);
  return 0;
}

/* A host variable in an SQL expression (the other families' host-variable alternatives):
   var is a host_var_expr, ind its ind_object.  The indicator follows its variable in the
   reference list; an indicator after a placeholder is semantic error 135 naming the
   indicator.  0, or -1 (the parse fails). */
[[maybe_unused]] int emb_host_expr(intptr_t *out, intptr_t var, intptr_t ind)
{
  p_expr *v = P_AS(p_expr, var);
  p_hostref *i = P_AS(p_hostref, ind);
  if (i != nullptr) {
    if (v->kind != P_OP_HOSTVAR) {
      const p_name *n = i->components != nullptr ? i->components->name : nullptr;
      p_sem_error(i->pos, 135, n != nullptr ? n->text : nullptr, nullptr);
      return -1;
    }
    p_chain_append(static_cast<p_hostref *>(v->operands), i);
  }
  *out = var;
  return 0;
}

/* ESCAPE :h: a value expression of a host-variable operand. */
[[maybe_unused]] int emb_host_escape(intptr_t *out, intptr_t ref)
{
  p_operand *o = nullptr;
  if (p_new_operand(&o, P_OP_HOSTVAR, 0, ref) != 0)
    return -1;
  return emb_operand_expr(*out, P_EX_VALUE, o);
}

/* A name standing for a host variable: kind 141, the reference in its text slot. */
[[maybe_unused]] int emb_host_name(intptr_t *out, intptr_t ref)
{
  p_name *n = nullptr;
  if (p_new_hostvar_name(&n, P_AS(void, ref)) != 0)
    return -1;
  *out = P_VAL(n);
  return 0;
}

/* The name of TABLE(host variable): a copy of the host variable's position, kind and
   reference (a placeholder's name for a '?').  *out: the name.  0, or -1. */
[[maybe_unused]] int emb_host_table_name(p_name **out, intptr_t var)
{
  const p_expr *v = P_AS(p_expr, var);
  p_name *n = nullptr;
  if (v->kind == P_OP_HOSTVAR) {
    if (p_new_hostvar_name(&n, v->operands) != 0)
      return -1;
  } else {
    const auto *o = static_cast<const p_operand *>(v->operands);
    const p_name *from = o != nullptr ? reinterpret_cast<const p_name *>(o->value) : nullptr;
    if (p_new_name(&n, from != nullptr ? from->kind : 3, from != nullptr ? from->text : nullptr) != 0)
      return -1;
  }
  n->pos = v->pos;
  *out = n;
  return 0;
}

} // namespace
}
%%
/* Every kind of statement becomes one p_stmt of its kind; the statements that CREATE SCHEMA
   may hold come through schema_stmt, whose alternatives build theirs. */
statement:
    create_audit          { P_STMT($$, $1, 2, 5); }
  | drop_audit            { P_STMT($$, $1, 2, 5); }
  | create_database       { P_STMT($$, $1, 10, 4); }
  | drop_database         { P_STMT($$, $1, 10, 4); }
  | declare_database      { P_STMT($$, $1, 10, 4); }
  | close_database        { P_STMT($$, $1, 10, 4); }
  | start_database        { P_STMT($$, $1, 10, 5); }
  | forward_database      { P_STMT($$, $1, 10, 4); }
  | debug_statement       { P_STMT($$, $1, 11, 4); }
  | delete_stmt           { P_STMT($$, $1, 12, 0); }
  | drop_index            { P_STMT($$, $1, 17, 4); }
  | alter_index           { P_STMT($$, $1, 17, 4); }
  | insert_stmt           { P_STMT($$, $1, 18, 0); }
  | lock_table            { P_STMT($$, $1, 20, 4); }
  | revoke_priv           { P_STMT($$, $1, 25, 4); }
  | revoke_frag_priv      { P_STMT($$, $1, 25, 4); }
  | rename_object         { P_STMT($$, $1, 27, 4); }
  | create_role           { P_STMT($$, $1, 30, 4); }
  | drop_role             { P_STMT($$, $1, 30, 4); }
  | set_role_pwd          { P_STMT($$, $1, 30, 4); }
  | create_schema         { P_STMT($$, $1, 31, 0); }
  | query_block           { P_STMT($$, $1, 32, 0); }
  | set_lock_log          { P_STMT($$, $1, 33, 4); }
  | update_statistics     { P_STMT($$, $1, 35, 4); }
  | drop_synonym          { P_STMT($$, $1, 36, 4); }
  | alter_table           { P_STMT($$, $1, 37, 4); }
  | drop_table            { P_STMT($$, $1, 37, 4); }
  | recover_table         { P_STMT($$, $1, 37, 5); }
  | truncate_table        { P_STMT($$, $1, 37, 0); }
  | xtion_stmt            { P_STMT($$, $1, 38, 0); }
  | update_stmt           { P_STMT($$, $1, 41, 0); }
  | drop_view             { P_STMT($$, $1, 43, 4); }
  | pr_execute            { P_STMT($$, $1, 51, 0); }
  | create_routine        { P_STMT($$, $1, 56, 4); }
  | drop_routine          { P_STMT($$, $1, 56, 4); }
  | alter_routine         { P_STMT($$, $1, 56, 4); }
  | set_object_mode       { P_STMT($$, $1, 63, 4); }
  | set_debug_file        { P_STMT($$, $1, 70, 4); }
  | alter_optical_cluster { P_STMT($$, $1, 71, 4); }
  | drop_optical_cluster  { P_STMT($$, $1, 71, 4); }
  | set_mounting_timeout  { P_STMT($$, $1, 74, 4); }
  | re_optical_volume     { P_STMT($$, $1, 75, 4); }
  | drop_trigger          { P_STMT($$, $1, 77, 4); }
  | alter_fragment        { P_STMT($$, $1, 87, 6); }
  | set_dataskip          { P_STMT($$, $1, 88, 6); }
  | start_violations      { P_STMT($$, $1, 93, 4); }
  | stop_violations       { P_STMT($$, $1, 94, 4); }
  | set_macdac            { P_STMT($$, $1, 95, 6); }
  | set_tblhi             { P_STMT($$, $1, 98, 6); }
  | set_lvlext            { P_STMT($$, $1, 99, 6); }
  | drop_domain           { P_STMT($$, $1, 100, 6); }
  | drop_nrow_type        { P_STMT($$, $1, 101, 6); }
  | drop_cast             { P_STMT($$, $1, 103, 6); }
  | drop_type             { P_STMT($$, $1, 104, 6); }
  | create_access_method  { P_STMT($$, $1, 105, 4); }
  | alter_access_method   { P_STMT($$, $1, 105, 4); }
  | drop_access_method    { P_STMT($$, $1, 105, 4); }
  | create_opclass        { P_STMT($$, $1, 106, 4); }
  | drop_opclass          { P_STMT($$, $1, 106, 4); }
  | prepare_stmt          { P_STMT_BARE($$, $1, 108); }
  | declare_stmt          { P_STMT_BARE($$, $1, 109); }
  | free_stmt             { P_STMT($$, $1, 110, 4); }
  | flush_stmt            { P_STMT($$, $1, 111, 4); }
  | describe_stmt         { P_STMT($$, $1, 112, 4); }
  | open_stmt             { P_STMT_BARE($$, $1, 113); }
  | close_stmt            { P_STMT_BARE($$, $1, 114); }
  | execute_stmt          { P_STMT_BARE($$, $1, 115); }
  | fetch_stmt            { P_STMT_BARE($$, $1, 116); }
  | put_stmt              { P_STMT($$, $1, 117, 4); }
  | alloc_descriptor      { P_STMT_BARE($$, $1, 118); }
  | alloc_collection      { P_STMT_BARE($$, $1, 119); }
  | alloc_row             { P_STMT_BARE($$, $1, 120); }
  | dealloc_descriptor    { P_STMT_BARE($$, $1, 121); }
  | dealloc_collection    { P_STMT_BARE($$, $1, 122); }
  | dealloc_row           { P_STMT_BARE($$, $1, 123); }
  | get_descriptor        { P_STMT_BARE($$, $1, 124); }
  | set_descriptor        { P_STMT($$, $1, 125, 4); }
  | get_diag              { P_STMT_BARE($$, $1, 126); }
  | connection_stmt       { P_STMT_BARE($$, $1, 127); }
  | whenever_stmt         { P_STMT_BARE($$, $1, 128); }
  | execute_imm           { P_STMT($$, $1, 131, 4); }
  | create_func           { P_STMT($$, $1, 132, 4); }
  | autofree_stmt         { P_STMT_BARE($$, $1, 135); }
  | deferred_prep_stmt    { P_STMT_BARE($$, $1, 136); }
  | set_dormant           { P_STMT_BARE($$, $1, 138); }
  | begin_context         { P_STMT_BARE($$, $1, 139); }
  | end_context           { P_STMT_BARE($$, $1, 140); }
  | set_pload_file        { P_STMT($$, $1, 142, 4); }
  | set_res               { P_STMT($$, $1, 145, 6); }
  | drop_aggregate        { P_STMT($$, $1, 146, 4); }
  | drop_sequence         { P_STMT($$, $1, 156, 4); }
  | alter_sequence        { P_STMT($$, $1, 156, 4); }
  | create_serverguid     { P_STMT($$, $1, 157, 4); }
  | alter_serverguid      { P_STMT($$, $1, 157, 4); }
  | drop_serverguid       { P_STMT($$, $1, 157, 4); }
  | schema_stmt           
  | kvd_new_stmts         { p_plain_stmt = 1; $$ = 0; }
  | host_declaration      { P_STMT_BARE($$, $1, 134); }
  ;

schema_stmt:
    create_table           { P_STMT($$, $1, 37, 0); }
  | create_sequence        { P_STMT($$, $1, 156, 0); }
  | create_nrow_type       { P_STMT($$, $1, 101, 6); }
  | create_domain          { P_STMT($$, $1, 100, 6); }
  | create_bt              { P_STMT($$, $1, 104, 0); }
  | alter_bt               { P_STMT($$, $1, 152, 0); }
  | create_synonym         { P_STMT($$, $1, 36, 4); }
  | create_index           { P_STMT($$, $1, 17, 4); }
  | grant_priv             { P_STMT($$, $1, 25, 0); }
  | grant_db_priv          { P_STMT($$, $1, 25, 4); }
  | grant_frag_priv        { P_STMT($$, $1, 25, 0); }
  | create_view            { P_STMT($$, $1, 43, 0); }
  | create_optical_cluster { P_STMT($$, $1, 71, 4); }
  | create_trigger         { P_STMT($$, $1, 77, 4); }
  | create_distinct_type   { P_STMT($$, $1, 102, 6); }
  | create_cast            { P_STMT($$, $1, 103, 6); }
  | create_cst             { P_STMT($$, $1, 107, 4); }
  | alter_cst              { P_STMT($$, $1, 153, 4); }
  | create_aggregate       { P_STMT($$, $1, 146, 4); }
  ;

create_schema:
    P_CREATE P_SCHEMA P_AUTHORIZATION user_id schema_stmt_list
      { P_MAKE(schema, $$, P_AS(void, $4), P_AS(p_stmt, $5)); }
  ;

schema_stmt_list:
    %empty
      {
        p_in_schema = 1;
        $$ = 0;
      }
  | schema_stmt_list schema_stmt
      {
        if ($1 == 0)
          $$ = $2;
        else
          p_stmt_append(P_AS(p_stmt, $1), P_AS(p_stmt, $2));
      }
  ;

/* ---- Statements of embedded SQL ---------------------------------------------------------- */

alloc_collection:
    P_ALLOCATE P_COLLECTION sqlobj
      { $$ = $3; }
  ;

alloc_descriptor:
    P_ALLOCATE P_DESCRIPTOR descriptor_name opt_occurrence
      { P_MAKE(alloc_desc, $$, P_AS(p_clause, $3), P_AS(p_clause, $4)); }
  ;

alloc_row:
    P_ALLOCATE P_ROW sqlobj
      { $$ = $3; }
  ;

create_func:
    P_CREATE exec_rout_type P_FROM host_object_or_string
      {
        p_flags |= 4;
        P_CLAUSE($$, $2, 0, $4);
      }
  ;

close_stmt:
    P_CLOSE sqlobj
      { $$ = $2; }
  ;

dealloc_collection:
    P_DEALLOCATE P_COLLECTION sqlobj
      { $$ = $3; }
  ;

dealloc_descriptor:
    P_DEALLOCATE P_DESCRIPTOR descriptor_name
      { $$ = $3; }
  ;

dealloc_row:
    P_DEALLOCATE P_ROW sqlobj
      { $$ = $3; }
  ;

/* The cursor's name, kind and hold go into the definition for_part built. */
declare_stmt:
    P_DECLARE sqlobj op_ctype P_CURSOR op_hold P_FOR for_part
      {
        p_cursor_def *d = P_AS(p_cursor_def, $7);
        d->cursor = P_AS(p_clause, $2);
        d->scroll = static_cast<int16_t>($3);
        d->hold = static_cast<int16_t>($5);
        $$ = $7;
      }
  ;

describe_stmt:
    P_DESCRIBE sqlobj desc_using_args
      {
        p_flags |= 4;
        P_MAKE(describe, $$, P_AS(p_clause, $2), P_AS(p_vars_clause, $3));
      }
  ;

exec_rout_type:
    P_FUNCTION
      { $$ = 38; }
  | P_ROUTINE
      { $$ = 37; }
  | P_PROCEDURE
      { $$ = 39; }
  ;

execute_stmt:
    P_EXECUTE sqlobj exec_into_clause exec_using_clause
      {
        P_MAKE(execute, $$, 34, P_AS(p_clause, $2), P_AS(p_vars_clause, $3),
               P_AS(p_vars_clause, $4));
      }
  ;

/* The text of EXECUTE IMMEDIATE is read with the lexer's EXECUTE IMMEDIATE mark set. */
mr_1750:
    %empty
      { p_ls.ls_execimm = 1; }
  ;

execute_imm:
    P_EXECUTE P_IMMEDIATE mr_1750 host_object_or_string
      {
        p_flags |= 4;
        p_ls.ls_execimm = 0;
        P_MAKE(execute, $$, 35, P_AS(p_clause, $4), nullptr, nullptr);
      }
  ;

fetch_stmt:
    P_FETCH direction sqlobj fetch_into_clause
      {
        if ($2 != 0)
          p_flags |= P_SF_NONXOPEN;
        P_MAKE(fetch, $$, P_AS(p_clause, $2), P_AS(p_clause, $3),
               P_AS(p_vars_clause, $4));
      }
  ;

flush_stmt:
    P_FLUSH sqlobj
      {
        p_flags |= 4;
        $$ = $2;
      }
  ;

free_stmt:
    P_FREE sqlobj
      {
        p_flags |= 4;
        $$ = $2;
      }
  ;

get_descriptor:
    P_GET P_DESCRIPTOR descriptor_name get_desc_clause
      {
        P_AS(p_desc_items, $4)->name = P_AS(p_clause, $3);
        $$ = $4;
      }
  ;

get_diag:
    P_GET P_DIAG diaginfo
      { $$ = $3; }
  ;

open_stmt:
    P_OPEN sqlobj open_using_clause reoptimization
      {
        P_MAKE(open, $$, P_AS(p_clause, $2), P_AS(p_vars_clause, $3),
               static_cast<int>($4));
      }
  ;

prepare_stmt:
    P_PREPARE sqlobj P_FROM host_object_or_string
      { P_MAKE(prepare, $$, P_AS(p_clause, $2), P_AS(p_clause, $4)); }
  ;

put_stmt:
    P_PUT sqlobj put_clause
      {
        p_flags |= 4 | P_SF_NONXOPEN;
        P_MAKE(put, $$, P_AS(p_clause, $2), P_AS(p_vars_clause, $3));
      }
  ;

set_descriptor:
    P_SET P_DESCRIPTOR descriptor_name set_desc_clause
      {
        p_flags |= 4;
        P_AS(p_desc_items, $4)->name = P_AS(p_clause, $3);
        $$ = $4;
      }
  ;

whenever_stmt:
    P_WHENEVER whenever_condition whenever_action
      {
        P_AS(p_whenever, $3)->condition = static_cast<int16_t>($2);
        $$ = $3;
      }
  ;

begin_context:
    P_BEGIN P_SQLCONTEXT P_OPTIM
      { $$ = 0; }
  ;

end_context:
    P_END P_SQLCONTEXT P_OPTIM
      { $$ = 0; }
  ;

autofree_stmt:
    P_SET P_AUTOFREE op_enable_disable op_cursor
      { P_CLAUSE($$, 0, $3, $4); }
  ;

op_cursor:
    %empty
      { $$ = 0; }
  | P_FOR sqlobj
      { $$ = $2; }
  ;

deferred_prep_stmt:
    P_SET P_DEFERRED_PREPARE op_enable_disable
      { P_CLAUSE($$, $3); }
  ;

set_dormant:
    P_SET P_DORMANT enable_disable
      { P_CLAUSE($$, $3); }
  ;

enable_disable:
    P_ENABLED
      { $$ = 8; }
  | P_DISABLED
      { $$ = 1; }
  ;

op_enable_disable:
    %empty
      { $$ = 8; }
  | P_ENABLED
      { $$ = 8; }
  | P_DISABLED
      { $$ = 1; }
  ;

/* ---- Names, descriptors and values ------------------------------------------------------- */

sqlobj:
    host_object
      { P_CLAUSE($$, 141, 0, $1); }
  | str_id
      { P_CLAUSE($$, 11, 0, $1); }
  ;

host_object_or_strid:
    host_object
      { P_CLAUSE($$, 141, 0, $1); }
  | str_id
      { P_CLAUSE($$, 11, 0, $1); }
  ;

host_object_or_string:
    host_object
      { P_CLAUSE($$, 141, 0, $1); }
  | str_string
      { P_CLAUSE($$, 12, 0, $1); }
  ;

descriptor_name:
    host_object
      { P_CLAUSE($$, 141, 0, $1); }
  | str_string
      { P_CLAUSE($$, 12, 0, $1); }
  ;

int_or_host:
    LONG
      { P_CLAUSE($$, 13, 0, 0, 0, $1); }
  | host_object
      { P_CLAUSE($$, 141, 0, $1); }
  ;

/* The value of a SET DESCRIPTOR item. */
desc_lit_host:
    host_object
      { P_CLAUSE($$, 141, 0, 0, $1); }
  | str_string
      { P_CLAUSE($$, 12, 0, 0, $1); }
  | plusormin LONG
      { P_CLAUSE($$, 13, $1, 0, 0, 0, $2); }
  | P_DATETIME LPAREN mr_1771 op_dtqual
      {
        intptr_t lit = 0;
        if (emb_dtlit(lit, $3, $4, false) != 0)
          YYABORT;
        P_CLAUSE($$, 36, 0, 0, lit);
      }
  | P_INTERVAL LPAREN mr_1773 opt_invqual
      {
        intptr_t lit = 0;
        if (emb_dtlit(lit, $3, $4, true) != 0)
          YYABORT;
        P_CLAUSE($$, 87, 0, 0, lit);
      }
  ;

/* The raw text of a DATETIME or INTERVAL value up to its ')', which the server text gets
   too. */
mr_1771:
    %empty
      {
        if (emb_paren_text(&$$) != 0)
          YYABORT;
      }
  ;

mr_1773:
    %empty
      {
        if (emb_paren_text(&$$) != 0)
          YYABORT;
      }
  ;

opt_invqual:
    %empty
      { $$ = 4365; }
  | invqual
  ;

plusormin:
    %empty
      { $$ = 0; }
  | MINUS
      { $$ = 32; }
  | PLUS
      { $$ = 33; }
  ;

opt_occurrence:
    %empty
      { $$ = 0; }
  | P_WITH P_MAX int_or_host
      { $$ = $3; }
  ;

desc_using_args:
    P_INTO str_id
      {
        p_flags |= P_SF_NONXOPEN;
        P_MAKE(vars_clause, $$, 11, nullptr, P_AS(void, $2));
      }
  | P_USING P_SQL P_DESCRIPTOR descriptor_name
      {
        p_desc_ref *d = nullptr;
        if (p_new_desc_ref(&d, 15, 16, P_AS(void, $4)) != 0)
          YYABORT;
        P_MAKE(vars_clause, $$, 18, nullptr, d);
      }
  ;

use_descriptor:
    P_USING P_DESCRIPTOR str_id
      {
        p_flags |= 4 | P_SF_NONXOPEN;
        P_MAKE(desc_ref, $$, 15, 11, P_AS(void, $3));
      }
  | P_USING P_SQL P_DESCRIPTOR descriptor_name
      {
        p_flags |= 4;
        P_MAKE(desc_ref, $$, 15, 16, P_AS(void, $4));
      }
  ;

into_descriptor:
    P_INTO P_DESCRIPTOR str_id
      { P_MAKE(desc_ref, $$, 17, 11, P_AS(void, $3)); }
  | P_INTO P_SQL P_DESCRIPTOR descriptor_name
      { P_MAKE(desc_ref, $$, 17, 16, P_AS(void, $4)); }
  ;

get_desc_clause:
    get_desc_field
      { P_MAKE(desc_items, $$, nullptr, nullptr, P_AS(p_item, $1)); }
  | P_VALUE int_or_host get_desc_list
      { P_MAKE(desc_items, $$, nullptr, P_AS(p_clause, $2), P_AS(p_item, $3)); }
  ;

set_desc_clause:
    set_desc_field
      { P_MAKE(desc_items, $$, nullptr, nullptr, P_AS(p_item, $1)); }
  | P_VALUE int_or_host set_desc_list
      { P_MAKE(desc_items, $$, nullptr, P_AS(p_clause, $2), P_AS(p_item, $3)); }
  ;

get_desc_field:
    host_object EQUAL str_id
      {
        p_clause *c = nullptr;
        if (p_new_clause(&c, 141, 0, $1, $3) != 0)
          YYABORT;
        P_MAKE(item, $$, c);
      }
  ;

/* The item's name goes in word b of the value's clause, which no value form uses (word c
   holds the value). */
set_desc_field:
    str_id EQUAL desc_lit_host
      {
        P_AS(p_clause, $3)->b = $1;
        P_MAKE(item, $$, P_AS(void, $3));
      }
  ;

get_desc_list:
    get_desc_field
  | get_desc_list COMMA get_desc_field
      { P_APPEND(p_item, $$, $1, $3); }
  ;

set_desc_list:
    set_desc_field
  | set_desc_list COMMA set_desc_field
      { P_APPEND(p_item, $$, $1, $3); }
  ;

exec_use_lst:
    exec_use_elmt
  | exec_use_lst COMMA exec_use_elmt
      { P_APPEND(p_item, $$, $1, $3); }
  ;

diaginfo:
    stmt_info_list
      { P_MAKE(diag, $$, 0, nullptr, P_AS(struct p_diag_item, $1)); }
  | P_EXCEPTION int_or_host stmt_info_list
      { P_MAKE(diag, $$, 53, P_AS(p_clause, $2), P_AS(struct p_diag_item, $3)); }
  ;

stmt_info_list:
    except_info_item
  | stmt_info_list COMMA except_info_item
      { P_APPEND(struct p_diag_item, $$, $1, $3); }
  ;

except_info_item:
    host_object EQUAL str_id
      {
        struct p_diag_item *i = nullptr;
        if (p_new_diag_item(&i, P_AS(p_hostref, $1), P_AS(void, $3)) != 0)
          YYABORT;
        $$ = P_VAL(i);
      }
  ;

/* ---- Cursor clauses ---------------------------------------------------------------------- */

op_ctype:
    %empty
      { $$ = 0; }
  | P_SCROLL
      { $$ = 51; }
  ;

op_hold:
    %empty
      { $$ = 0; }
  | P_WITH P_HOLD
      {
        p_flags |= 4;
        $$ = 52;
      }
  ;

for_part:
    host_object_or_strid
      {
        p_flags |= 4;
        P_MAKE(cursor_def, $$, nullptr, 0, 0, 47, P_AS(void, $1));
      }
  | insert_stmt
      {
        p_flags |= 4;
        P_MAKE(cursor_def, $$, nullptr, 0, 0, 48, P_AS(void, $1));
      }
  | query_block
      { P_MAKE(cursor_def, $$, nullptr, 0, 0, 49, P_AS(void, $1)); }
  | pr_execute
      { P_MAKE(cursor_def, $$, nullptr, 0, 0, 50, P_AS(void, $1)); }
  ;

direction:
    %empty
      { $$ = 0; }
  | P_FIRST
      { P_CLAUSE($$, 3); }
  | P_LAST
      { P_CLAUSE($$, 4); }
  | P_PRIOR
      { P_CLAUSE($$, 2); }
  | P_PREVIOUS
      {
        p_flags |= 4;
        P_CLAUSE($$, 2);
      }
  | P_NEXT
      { P_CLAUSE($$, 1); }
  | P_CURRENT
      {
        p_flags |= 4;
        P_CLAUSE($$, 5);
      }
  | P_RELATIVE reltval
      { P_CLAUSE($$, 7, 0, $2); }
  | P_ABSOLUTE abslval
      { P_CLAUSE($$, 6, 0, $2); }
  | P_KEY keyop keyvalue
      {
        p_flags |= 4;
        P_CLAUSE($$, $2, 0, $3, 0, 27);
      }
  | P_ROWID EQUAL abslval
      {
        p_flags |= 4;
        P_CLAUSE($$, 8, 0, $3);
      }
  ;

abslval:
    host_object
      { P_MAKE(operand, $$, 141, 0, $1); }
  | LONG
      { P_MAKE(operand, $$, 13, 0, $1); }
  ;

reltval:
    host_object
      { P_MAKE(operand, $$, 141, 0, $1); }
  | plusormin LONG
      { P_MAKE(operand, $$, 13, static_cast<int32_t>($1), $2); }
  ;

keyop:
    %empty
      { $$ = 10; }
  | EQUAL
      { $$ = 10; }
  | GTHAN
      { $$ = 11; }
  | GEQ
      { $$ = 12; }
  ;

keyvalue:
    keylist
      { P_MAKE(operand, $$, 141, 0, $1); }
  | P_USING P_DESCRIPTOR str_id
      { P_MAKE(operand, $$, 18, 0, $3); }
  ;

keylist:
    host_object
  | keylist COMMA host_object
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

reoptimization:
    %empty
      { $$ = 0; }
  | P_WITH P_REOPTIMIZATION
      {
        p_flags |= 4 | P_SF_NONXOPEN;
        $$ = 14;
      }
  ;

open_using_clause:
    %empty
      { $$ = 0; }
  | P_USING open_use_lst
      {
        p_flags |= 4;
        P_MAKE(vars_clause, $$, 141, P_AS(void, $2), nullptr);
      }
  | use_descriptor
      { P_MAKE(vars_clause, $$, 18, nullptr, P_AS(void, $1)); }
  ;

open_use_lst:
    open_use_elmt
  | open_use_lst COMMA open_use_elmt
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

open_use_elmt:
    host_object
  ;

fetch_into_clause:
    %empty
      { $$ = 0; }
  | P_INTO fetch_into_lst
      { P_MAKE(vars_clause, $$, 141, P_AS(void, $2), nullptr); }
  | use_descriptor
      { P_MAKE(vars_clause, $$, 18, nullptr, P_AS(void, $1)); }
  ;

fetch_into_lst:
    output_object
  | fetch_into_lst COMMA output_object
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

exec_into_list:
    output_object
  | exec_into_list COMMA output_object
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

exec_into_clause:
    %empty
      { $$ = 0; }
  | P_INTO exec_into_list
      {
        p_flags |= 4;
        P_MAKE(vars_clause, $$, 141, P_AS(void, $2), nullptr);
      }
  | into_descriptor
      {
        p_flags |= 4;
        P_MAKE(vars_clause, $$, 18, nullptr, P_AS(void, $1));
      }
  ;

exec_using_clause:
    %empty
      { $$ = 0; }
  | P_USING exec_use_lst
      { P_MAKE(vars_clause, $$, 141, P_AS(void, $2), nullptr); }
  | use_descriptor
      { P_MAKE(vars_clause, $$, 18, nullptr, P_AS(void, $1)); }
  ;

exec_use_elmt:
    input_object
      {
        p_clause *c = nullptr;
        if (p_new_clause(&c, 141, 0, $1) != 0)
          YYABORT;
        P_MAKE(item, $$, c);
      }
  | str_string
      {
        p_clause *c = nullptr;
        p_flags |= 4;
        if (p_new_clause(&c, 12, 0, $1) != 0)
          YYABORT;
        P_MAKE(item, $$, c);
      }
  ;

put_clause:
    %empty
      { $$ = 0; }
  | P_FROM exec_use_lst
      { P_MAKE(vars_clause, $$, 89, P_AS(void, $2), nullptr); }
  | use_descriptor
      { P_MAKE(vars_clause, $$, 18, nullptr, P_AS(void, $1)); }
  ;

/* ---- WHENEVER and connections ------------------------------------------------------------ */

whenever_condition:
    P_SQLERROR
      { $$ = 55; }
  | P_ERROR
      {
        p_flags |= 4;
        $$ = 56;
      }
  | P_NOT P_FOUND
      { $$ = 57; }
  | P_SQLWARNING
      {
        p_flags |= 4;
        $$ = 58;
      }
  ;

whenever_action:
    P_CONTINUE
      { P_MAKE(whenever, $$, 0, 59, nullptr); }
  | P_STOP
      {
        p_flags |= 4;
        P_MAKE(whenever, $$, 0, 60, nullptr);
      }
  | P_GO P_TO COLON str_id
      { P_MAKE(whenever, $$, 0, 61, P_AS(void, $4)); }
  | P_GO P_TO str_id
      { P_MAKE(whenever, $$, 0, 61, P_AS(void, $3)); }
  | P_GOTO COLON str_id
      { P_MAKE(whenever, $$, 0, 61, P_AS(void, $3)); }
  | P_GOTO str_id
      { P_MAKE(whenever, $$, 0, 61, P_AS(void, $2)); }
  | P_CALL str_id
      {
        p_flags |= 4;
        P_MAKE(whenever, $$, 0, 62, P_AS(void, $2));
      }
  | P_CALL str_string
      {
        p_flags |= 4;
        P_MAKE(whenever, $$, 0, 62, P_AS(void, $2));
      }
  ;

connection_stmt:
    P_CONNECT P_TO connect_spec
      {
        p_flags |= 4;
        P_MAKE(conn, $$, 54, P_AS(p_connspec, $3), 0, nullptr, 0, nullptr, 0);
      }
  | P_DISCONNECT dis_conn_name
      {
        p_flags |= 4;
        $$ = $2;
      }
  | P_SET P_CONNECTION set_conn_opt
      { $$ = $3; }
  ;

connect_spec:
    P_DEFAULT opt_concurrent_tx
      {
        P_MAKE(connspec, $$, 63, nullptr, nullptr, nullptr, static_cast<int>($2));
      }
  | host_object_or_string opt_conn_name opt_user_clause opt_concurrent_tx
      {
        P_MAKE(connspec, $$, 64, P_AS(p_clause, $1), P_AS(p_clause, $2),
               P_AS(p_user_clause, $3), static_cast<int>($4));
      }
  ;

opt_conn_name:
    %empty
      { $$ = 0; }
  | P_AS connection_name
      { $$ = $2; }
  ;

connection_name:
    host_object_or_string
  ;

username:
    host_object_or_string
  ;

authentication:
    host_object
  ;

opt_user_clause:
    %empty
      { $$ = 0; }
  | P_USER username
      { P_MAKE(user_clause, $$, P_AS(p_clause, $2), nullptr); }
  | P_USER username P_USING authentication
      { P_MAKE(user_clause, $$, P_AS(p_clause, $2), P_AS(p_hostref, $4)); }
  ;

opt_concurrent_tx:
    %empty
      { $$ = 0; }
  | P_WITH P_CONCURRENT P_TRANSACTION
      { $$ = 65; }
  ;

dis_conn_name:
    P_ALL_VMRT
      { P_MAKE(conn, $$, 66, nullptr, 69, nullptr, 0, nullptr, 0); }
  | P_CURRENT
      { P_MAKE(conn, $$, 66, nullptr, 24, nullptr, 0, nullptr, 0); }
  | P_DEFAULT
      { P_MAKE(conn, $$, 66, nullptr, 63, nullptr, 0, nullptr, 0); }
  | host_object_or_string
      { P_MAKE(conn, $$, 66, nullptr, 64, P_AS(p_clause, $1), 0, nullptr, 0); }
  ;

set_conn_opt:
    set_conn_name
      { p_flags |= 4; }
  | set_conn_name P_DORMANT
      {
        p_flags |= 4;
        P_AS(p_conn, $1)->dormant = 67;
        $$ = $1;
      }
  ;

set_conn_name:
    P_DEFAULT
      { P_MAKE(conn, $$, 68, nullptr, 0, nullptr, 63, nullptr, 0); }
  | P_CURRENT
      { P_MAKE(conn, $$, 68, nullptr, 0, nullptr, 24, nullptr, 0); }
  | host_object_or_string
      { P_MAKE(conn, $$, 68, nullptr, 0, nullptr, 64, P_AS(p_clause, $1), 0); }
  ;

/* ---- Host-variable references ---------------------------------------------------------------
   The lexer's host-object mode frames every reference, so that it hands over the C names,
   members and subscripts. */

mr_1813:
    %empty
      { p_ls.ls_hostobj = p_ls.ls_hostobj2 = 1; }
  ;

/* A '.' after a component continues the reference (mr_1819 is reduced there, before the
   reference itself is), so its rule comes first. */
link:
    mr_1819 DOT
      { $$ = 7; }
  | P_ARROW
      { $$ = 8; }
  ;

mr_1819:
    %empty
  ;

host_object:
    mr_1813 dollar_colon host_object_name
      {
        p_hostref *h = P_AS(p_hostref, $3);
        h->marker = static_cast<int16_t>($2);
        h->kind = 141;
        $$ = $3;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 0;
        p_ls.ls_colon = 0;
      }
  ;

dollar_colon:
    COLON
      { $$ = 2; }
  | DOLLAR
      {
        p_flags |= 4;
        $$ = 3;
      }
  ;

opt_dollar_colon:
    %empty
      { $$ = 0; }
  | dollar_colon
  ;

host_object_name:
    optional_ptr comp_list
      { P_MAKE(hostref, $$, P_AS(p_name, $1), P_AS(p_hostcomp, $2)); }
  ;

optional_ptr:
    %empty
      {
        $$ = 0;
        p_ls.ls_hostobj2 = 0;
      }
  | ptr_list
  ;

ptr_list:
    ptr
  | ptr_list ptr
      { P_APPEND(p_name, $$, $1, $2); }
  ;

ptr:
    STAR
      {
        if (emb_star($$) != 0)
          YYABORT;
      }
  ;

comp_list:
    comp
  | comp_list link comp
      {
        P_AS(p_hostcomp, $3)->link = static_cast<int16_t>($2);
        P_APPEND(p_hostcomp, $$, $1, $3);
      }
  ;

comp:
    str_id optional_host_subscript_list
      { P_MAKE(hostcomp, $$, P_AS(p_name, $1), P_AS(p_expr, $2)); }
  ;

optional_host_subscript_list:
    %empty
      { $$ = 0; }
  | host_subscript_list
  ;

host_subscript_list:
    host_subscript
  | host_subscript_list host_subscript
      { P_APPEND(p_expr, $$, $1, $2); }
  ;

/* The subscript's text, read up to the matching ']'. */
host_subscript:
    LBRACK
      {
        if (emb_host_subscript(&$$) != 0)
          YYABORT;
      }
  ;

/* The indicator follows its variable in the reference list. */
output_object:
    host_object ind_object
      { P_APPEND(p_hostref, $$, $1, $2); }
  ;

input_object:
    host_object ind_object
      { P_APPEND(p_hostref, $$, $1, $2); }
  ;

mr_1894:
    %empty
      {
        p_ls.ls_indicator = 1;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 1;
      }
  ;

mr_1896:
    %empty
      { p_ls.ls_indicator = 1; }
  ;

ind_object:
    %empty
      { $$ = 0; }
  | mr_1894 P_INDICATOR opt_dollar_colon host_object_name
      {
        p_hostref *h = P_AS(p_hostref, $4);
        h->kind = 10;
        h->marker = static_cast<int16_t>($3);
        $$ = $4;
        p_ls.ls_indicator = 0;
        p_ls.ls_colon = 0;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 0;
      }
  | mr_1896 host_object
      {
        P_AS(p_hostref, $2)->kind = 10;
        $$ = $2;
        p_ls.ls_indicator = 0;
        p_ls.ls_colon = 0;
      }
  ;

/* Host variables inside SQL expressions and lists, for the other statement families. */
host_var_expr:
    host_object
      {
        if (emb_operand_expr($$, 141, P_AS(void, $1)) != 0)
          YYABORT;
      }
  | str_host
      {
        p_operand *o = nullptr;
        if (p_new_name_expr(&o, P_AS(p_name, $1)) != 0)
          YYABORT;
        if (emb_operand_expr($$, P_EX_VALUE, o) != 0)
          YYABORT;
      }
  ;

host_var_list:
    output_object
  | host_var_list COMMA output_object
      { P_APPEND(p_hostref, $$, $1, $3); }
  ;

/* A parameter marker: only in the text of a PREPARE literal. */
str_host:
    QMARK
      {
        if (p_inliteral == 0) {
          p_error(-33051, "?");
          YYABORT;
        }
        P_MAKE(name, $$, 3, nullptr);
      }
  ;
