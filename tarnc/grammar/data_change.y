/* The data-changing statements: INSERT (VALUES, a query or a routine call as its source),
   UPDATE and DELETE (searched or WHERE CURRENT OF), TRUNCATE, and the collection and ROW
   literals and VALUES lists they use.  Their `statement` alternatives build the p_stmt
   from the records built here. */
%code {
#include "parse_change.h"

namespace {

template <typename T> T *chg_as(intptr_t v) { return reinterpret_cast<T *>(v); }

// INSERT of a form: the TABLE(...) target rule first where it applies.
int chg_insert(intptr_t *out, int form, intptr_t table, intptr_t columns, intptr_t at,
               intptr_t source, bool target_rule)
{
  p_colref *cols = chg_as<p_colref>(columns);
  if (target_rule && p_insert_target(chg_as<p_tabref>(table), &cols) != 0)
    return -1;
  p_insert *r = nullptr;
  if (p_new_insert(&r, form, chg_as<p_tabref>(table), cols, chg_as<p_expr>(at),
                   chg_as<void>(source)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(r);
  return 0;
}

// A TABLE(...) target with an explicit column list is kept as a collection target.
void chg_coll_target(intptr_t table)
{
  p_tabref *t = chg_as<p_tabref>(table);
  if (t != nullptr && t->kind == 3)
    t->options |= 3;
}

// ONLY(table) with WHERE CURRENT OF: semantic error 14 at the table.
int chg_not_only(intptr_t table)
{
  const p_tabref *t = chg_as<p_tabref>(table);
  if (t != nullptr && (t->options & 1) != 0) {
    p_sem_error(t->pos, 14, nullptr, nullptr);
    return -1;
  }
  return 0;
}

int chg_delete(intptr_t *out, int form, intptr_t table, intptr_t where, intptr_t directives)
{
  p_delete *r = nullptr;
  if (p_new_delete(&r, form, chg_as<p_tabref>(table), chg_as<void>(where),
                   chg_as<void>(directives)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(r);
  return 0;
}

// UPDATE: the table takes the derived column list.
int chg_update(intptr_t *out, int form, intptr_t table, intptr_t collist, intptr_t set,
               intptr_t where, intptr_t directives)
{
  p_tabref *t = chg_as<p_tabref>(table);
  if (t != nullptr)
    t->columns = chg_as<p_colref>(collist);
  p_update *r = nullptr;
  if (p_new_update(&r, form, t, chg_as<p_set_elem>(set), chg_as<void>(where),
                   chg_as<void>(directives)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(r);
  return 0;
}

// A collection or ROW literal of the kind, over the literal list (or none).  (Only the
// expressions reach these literals: a grammar built without them has no use for it.)
[[maybe_unused]] int chg_literal(intptr_t *out, int kind, intptr_t list)
{
  p_expr *e = nullptr;
  if (p_new_expr(&e, 0, kind, chg_as<p_expr>(list)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(e);
  return 0;
}

// An expression of an operand kind over its record.
int chg_operand(intptr_t *out, int kind, intptr_t record)
{
  p_expr *e = nullptr;
  if (p_new_operand_expr(&e, kind, chg_as<void>(record)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(e);
  return 0;
}

} // namespace
}
%%
truncate_table:
    P_TRUNCATE op_table only_table_elem1 op_truncate_options
      {
        p_tabref *t = chg_as<p_tabref>($3);
        const int32_t only = t != nullptr && (t->options & 1) != 0 ? 8 : 0;
        p_table_stmt *r = nullptr;
        if (p_new_table_stmt(&r, P_TAB_TRUNCATE, only | static_cast<int32_t>($4), t) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(r);
      }
  ;

op_table:
    %empty
      { $$ = 0; }
  | P_TABLE
      { $$ = 0; }
  ;

op_truncate_options:
    %empty
      { $$ = 0; }
  | op_with_update_statistics
  | op_storage
  | op_with_update_statistics op_storage
      { $$ = $1 | $2; }
  | op_storage op_with_update_statistics
      { $$ = $1 | $2; }
  ;

op_with_update_statistics:
    P_UPDATE P_STATISTICS
      { $$ = 4; }
  ;

op_storage:
    P_DROP P_STORAGE
      { $$ = 1; }
  | P_REUSE P_STORAGE
      { $$ = 2; }
  ;

p_from_or_nothing:
    %empty
      { $$ = 0; }
  | P_FROM
      { $$ = 0; }
  ;

delete_stmt:
    delete_stmt_item
  | deletekw_plus_directives p_from_or_nothing only_table_elem P_WHERE P_CURRENT P_OF str_id
      {
        p_name_fold(chg_as<p_name>($7));
        if (chg_not_only($3) != 0 || chg_delete(&$$, P_CHG_CURRENT, $3, $7, $1) != 0)
          YYABORT;
      }
  ;

/* The USING list is accepted and not recorded. */
delete_stmt_item:
    deletekw_plus_directives p_from_or_nothing only_table_elem op_where
      {
        if (chg_delete(&$$, P_CHG_SEARCHED, $3, $4, $1) != 0)
          YYABORT;
      }
  | deletekw_plus_directives p_from_or_nothing only_table_elem P_USING table_elem_list op_where
      {
        if (chg_delete(&$$, P_CHG_SEARCHED, $3, $6, $1) != 0)
          YYABORT;
      }
  ;

/* The lexer lets optimizer directives follow every DELETE by itself. */
deletekw_plus_directives:
    P_DELETE opt_directives
      { $$ = $2; }
  ;

/* The first four forms take a TABLE(name, ...) target as the table named "table" with
   those columns; the ORDER BY, parenthesised and UNION sources record only their query. */
insert_stmt:
    P_INSERT op_at P_INTO table_elem op_inscol_list value_expr
      {
        if (chg_insert(&$$, P_INS_VALUES, $4, $5, $2, $6, true) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN query
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, $6, $2, $8, true) != 0)
          YYABORT;
        chg_coll_target($4);
      }
  | P_INSERT op_at P_INTO table_elem query
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, 0, $2, $5, true) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem op_inscol_list P_EXECUTE proc_or_function procedure_function
      {
        /* The call: 2 FUNCTION or 1 PROCEDURE, and 32 (executed). */
        chg_as<p_expr>($8)->value |= ($7 == 1 ? 2 : 1) | 32;
        if (chg_insert(&$$, P_INS_EXECUTE, $4, $5, $2, $8, true) != 0)
          YYABORT;
        p_flags |= 4;
      }
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN query P_ORDER P_BY order_list
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, $6, $2, $8, false) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN LPAREN query RPAREN op_order
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, $6, $2, $9, false) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN u_query2 op_order
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, $6, $2, $8, false) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem query P_ORDER P_BY order_list
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, 0, $2, $5, false) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem LPAREN query RPAREN op_order
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, 0, $2, $6, false) != 0)
          YYABORT;
      }
  | P_INSERT op_at P_INTO table_elem u_query2 op_order
      {
        if (chg_insert(&$$, P_INS_SELECT, $4, 0, $2, $5, false) != 0)
          YYABORT;
      }
  ;

op_at:
    %empty
      { $$ = 0; }
  | P_AT expr
      { $$ = $2; }
  ;

op_inscol_list:
    %empty
      { $$ = 0; }
  | LPAREN inscol_list RPAREN
      { $$ = $2; }
  ;

inscol_list:
    col_ident
  | inscol_list COMMA col_ident
      { p_colref_append(chg_as<p_colref>($1), chg_as<p_colref>($3)); }
  ;

value_expr:
    %empty
      { $$ = 0; }
  | P_VALUES LPAREN ins_value_list RPAREN
      { $$ = $3; }
  ;

ins_value_list:
    expr
  | ins_value_list COMMA expr
      { p_expr_append(chg_as<p_expr>($1), chg_as<p_expr>($3)); }
  ;

/* A single value where only a literal, a column or a DATETIME literal may stand (column
   defaults); a minus sign here belongs to the literal. */
ins_value_elem:
    funcvalue
      {
        if (chg_operand(&$$, P_EX_VALUE, $1) != 0)
          YYABORT;
      }
  | PLUS funcvalue
      {
        if (chg_operand(&$$, P_EX_VALUE, $2) != 0)
          YYABORT;
      }
  | MINUS funcvalue
      {
        p_operand *o = chg_as<p_operand>($2);
        if (p_negate_literal(o) != 0) {
          p_sem_error(o != nullptr ? o->pos : p_pos_new(nullptr), 14, nullptr, nullptr);
          YYABORT;
        }
        if (chg_operand(&$$, P_EX_VALUE, $2) != 0)
          YYABORT;
      }
  | col_ident
      {
        if (chg_operand(&$$, P_EX_COLUMN, $1) != 0)
          YYABORT;
      }
  | dt_expr
  ;

coll_literals:
    P_SET_CURLY RBRACE
      {
        if (chg_literal(&$$, 81, 0) != 0)
          YYABORT;
      }
  | P_SET_CURLY literal_list RBRACE
      {
        if (chg_literal(&$$, 81, $2) != 0)
          YYABORT;
      }
  | P_MULTISET_CURLY RBRACE
      {
        if (chg_literal(&$$, 80, 0) != 0)
          YYABORT;
      }
  | P_MULTISET_CURLY literal_list RBRACE
      {
        if (chg_literal(&$$, 80, $2) != 0)
          YYABORT;
      }
  | P_LIST_CURLY RBRACE
      {
        if (chg_literal(&$$, 79, 0) != 0)
          YYABORT;
      }
  | P_LIST_CURLY literal_list RBRACE
      {
        if (chg_literal(&$$, 79, $2) != 0)
          YYABORT;
      }
  ;

literal_list:
    literal
  | literal_list COMMA literal
      { p_expr_append(chg_as<p_expr>($1), chg_as<p_expr>($3)); }
  ;

literal:
    expr
  ;

row_literal:
    P_ROW LPAREN literal_list RPAREN
      {
        if (chg_literal(&$$, 82, $3) != 0)
          YYABORT;
      }
  ;

/* The FROM list is accepted and not recorded. */
update_stmt:
    update_stmt_item
  | updatekw_plus_directives only_table_elem opt_derived_collist set_clause
      P_WHERE P_CURRENT P_OF str_id
      {
        p_name_fold(chg_as<p_name>($8));
        if (chg_not_only($2) != 0 || chg_update(&$$, P_CHG_CURRENT, $2, $3, $4, $8, $1) != 0)
          YYABORT;
      }
  | updatekw_plus_directives only_table_elem opt_derived_collist set_clause from_expr
      P_WHERE P_CURRENT P_OF str_id
      {
        if (chg_not_only($2) != 0 || chg_update(&$$, P_CHG_CURRENT, $2, $3, $4, $9, $1) != 0)
          YYABORT;
      }
  | updatekw_plus_directives only_table_elem opt_derived_collist set_clause from_expr op_where
      {
        if (chg_update(&$$, P_CHG_SEARCHED, $2, $3, $4, $6, $1) != 0)
          YYABORT;
      }
  ;

update_stmt_item:
    updatekw_plus_directives only_table_elem opt_derived_collist set_clause op_where
      {
        if (chg_update(&$$, P_CHG_SEARCHED, $2, $3, $4, $5, $1) != 0)
          YYABORT;
      }
  ;

/* Optimizer directives may follow UPDATE. */
mr_373:
    %empty
      { p_dir_arm(); }
  ;

updatekw_plus_directives:
    P_UPDATE mr_373 opt_directives
      { $$ = $3; }
  ;

set_clause:
    P_SET set_elem_list
      { $$ = $2; }
  ;

set_elem_list:
    set_elem
  | set_elem_list COMMA set_elem
      {
        p_set_elem_append(reinterpret_cast<p_set_elem *>($1),
                          reinterpret_cast<p_set_elem *>($3));
      }
  ;

set_elem:
    col_sub EQUAL set_source
      {
        p_set_elem *e = nullptr;
        if (p_new_set_elem(&e, reinterpret_cast<void *>($1), reinterpret_cast<void *>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(e);
      }
  | set_dest EQUAL LPAREN set_source_list RPAREN
      {
        p_set_elem *e = nullptr;
        if (p_new_set_elem(&e, reinterpret_cast<void *>($1), reinterpret_cast<void *>($4)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(e);
        p_flags |= 4;
      }
  ;

/* SET * = (...): every column. */
set_dest:
    STAR
      {
        p_colref *all = nullptr;
        if (p_new_colref(&all, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(all);
      }
  | LPAREN col_sub_list RPAREN
      { $$ = $2; }
  ;

set_source_list:
    set_source
  | set_source_list COMMA set_source
      { p_expr_append(chg_as<p_expr>($1), chg_as<p_expr>($3)); }
  ;

set_source:
    expr
  ;
