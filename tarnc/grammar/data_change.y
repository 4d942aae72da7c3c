/* The data-changing statements: INSERT (VALUES, a query or a routine call as its source),
   UPDATE and DELETE (searched or WHERE CURRENT OF), TRUNCATE, and the collection and ROW
   literals and VALUES lists they use.  Their `statement` alternatives build the p_stmt; the
   rules here keep their first symbol's value, except where an action steers the lexer. */
%%
truncate_table:
    P_TRUNCATE op_table only_table_elem1 op_truncate_options
  ;

op_table:
    %empty
  | P_TABLE
  ;

op_truncate_options:
    %empty
  | op_with_update_statistics
  | op_storage
  | op_with_update_statistics op_storage
  | op_storage op_with_update_statistics
  ;

op_with_update_statistics:
    P_UPDATE P_STATISTICS
  ;

op_storage:
    P_DROP P_STORAGE
  | P_REUSE P_STORAGE
  ;

p_from_or_nothing:
    %empty
  | P_FROM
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
  | P_AT expr
  ;

op_inscol_list:
    %empty
  | LPAREN inscol_list RPAREN
  ;

inscol_list:
    col_ident
  | inscol_list COMMA col_ident
  ;

value_expr:
    %empty
  | P_VALUES LPAREN ins_value_list RPAREN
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
  ;

set_clause:
    P_SET set_elem_list
  ;

set_elem_list:
    set_elem
  | set_elem_list COMMA set_elem
  ;

set_elem:
    col_sub EQUAL set_source
  | set_dest EQUAL LPAREN set_source_list RPAREN
  ;

set_dest:
    STAR
  | LPAREN col_sub_list RPAREN
  ;

set_source_list:
    set_source
  | set_source_list COMMA set_source
  ;

set_source:
    expr
  ;
