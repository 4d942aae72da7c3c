/* The data-changing statements: INSERT (VALUES, a query or a routine call as its source),
   UPDATE and DELETE (searched or WHERE CURRENT OF), TRUNCATE, and the collection and ROW
   literals and VALUES lists they use.  Their `statement` alternatives build the p_stmt.
   The options, the SET list and the values passed through have their actions; the rules
   that build the statement records from names, tables and expressions keep their first
   symbol's value until those have records of their own. */
%code {
#include "parse_change.h"
}
%%
truncate_table:
    P_TRUNCATE op_table only_table_elem1 op_truncate_options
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
  ;

delete_stmt_item:
    deletekw_plus_directives p_from_or_nothing only_table_elem op_where
  | deletekw_plus_directives p_from_or_nothing only_table_elem P_USING table_elem_list op_where
  ;

/* The lexer lets optimizer directives follow every DELETE by itself. */
deletekw_plus_directives:
    P_DELETE opt_directives
      { $$ = $2; }
  ;

insert_stmt:
    P_INSERT op_at P_INTO table_elem op_inscol_list value_expr
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN query
  | P_INSERT op_at P_INTO table_elem query
  | P_INSERT op_at P_INTO table_elem op_inscol_list P_EXECUTE proc_or_function procedure_function
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN query P_ORDER P_BY order_list
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN LPAREN query RPAREN op_order
  | P_INSERT op_at P_INTO table_elem LPAREN inscol_list RPAREN u_query2 op_order
  | P_INSERT op_at P_INTO table_elem query P_ORDER P_BY order_list
  | P_INSERT op_at P_INTO table_elem LPAREN query RPAREN op_order
  | P_INSERT op_at P_INTO table_elem u_query2 op_order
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
  ;

/* A single value where only a literal, a column or a DATETIME literal may stand (column
   defaults); a minus sign here belongs to the literal. */
ins_value_elem:
    funcvalue
  | PLUS funcvalue
  | MINUS funcvalue
  | col_ident
  | dt_expr
  ;

coll_literals:
    P_SET_CURLY RBRACE
  | P_SET_CURLY literal_list RBRACE
  | P_MULTISET_CURLY RBRACE
  | P_MULTISET_CURLY literal_list RBRACE
  | P_LIST_CURLY RBRACE
  | P_LIST_CURLY literal_list RBRACE
  ;

literal_list:
    literal
  | literal_list COMMA literal
  ;

literal:
    expr
  ;

row_literal:
    P_ROW LPAREN literal_list RPAREN
  ;

update_stmt:
    update_stmt_item
  | updatekw_plus_directives only_table_elem opt_derived_collist set_clause
      P_WHERE P_CURRENT P_OF str_id
  | updatekw_plus_directives only_table_elem opt_derived_collist set_clause from_expr
      P_WHERE P_CURRENT P_OF str_id
  | updatekw_plus_directives only_table_elem opt_derived_collist set_clause from_expr op_where
  ;

update_stmt_item:
    updatekw_plus_directives only_table_elem opt_derived_collist set_clause op_where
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
  ;

set_source:
    expr
  ;
