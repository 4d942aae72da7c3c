/* SELECT: query blocks with ORDER BY, FOR UPDATE or READ ONLY and INTO TEMP, UNION chains,
   the select list with its INTO targets, FROM lists with OUTER tables, ANSI joins and
   collection-derived tables, WHERE, GROUP BY and HAVING, column and table references, and
   the optimizer directives of a comment right after SELECT, UPDATE or DELETE.

   The actions here are those that steer the lexer: directives are armed after SELECT and
   disarmed after the directive list, each directive ends its argument list, and the FIRST
   look-ahead runs from SELECT to its FIRST clause.  The other values stay those of the first
   symbol until the query records are built. */
%%

/* ---- Query blocks ------------------------------------------------------------------ */

query_block:
    query_order_by op_for_update op_intotemp
  ;

query_order_by:
    query_stmt op_order
  | query_stmt op_order op_sel_w_upd
  ;

query_stmt:
    query
  | query_stmt union_type query
  | query_stmt union_type LPAREN query_stmt RPAREN
  | LPAREN query_stmt RPAREN
  ;

union_type:
    P_UNION
  | P_UNION P_ALL_VMRT
  ;

op_for_update:
    %empty
  | P_FOR P_READ P_ONLY
  | P_FOR P_UPDATE op_upd_col_list
  ;

op_upd_col_list:
    %empty
  | P_OF col_sub_list
  ;

op_intotemp:
    %empty
  | P_INTO P_TEMP str_id op_log
  | intotemp_kvd
  ;

/* After SELECT the lexer looks ahead at FIRST; the clause ends that (MIDDLE leaves it). */
firstn:
    %empty
      { p_ls.ls_firstahead = 0; }
  | P_FIRST nz_long
      { p_ls.ls_firstahead = 0; }
  | P_FIRST p_long
      { p_ls.ls_firstahead = 0; }
  | P_MIDDLE nz_long
  | P_MIDDLE p_long
  ;

mr_114:
    %empty
  ;

mr_115:
    %empty
  ;

mr_117:
    %empty
  ;

mr_118:
    %empty
  ;

query:
    selectkw_plus_directives firstn mr_114 op_all_distinct select_expr_list select_into_list
      mr_115 from_expr op_where op_group op_having
  ;

collection_subquery:
    selectkw_plus_directives firstn mr_117 op_all_distinct op_item select_expr_list
      select_into_list mr_118 from_expr op_where op_group op_having
  ;

/* Right after SELECT: a directive comment may open here, and FIRST is looked at. */
mr_120:
    %empty
      {
        p_dir_arm();
        p_ls.ls_firstahead = 1;
      }
  ;

selectkw_plus_directives:
    P_SELECT mr_120 opt_directives
  ;

select_expr_list:
    select_expr
  | select_expr_list COMMA select_expr
  ;

select_expr:
    allcols
  | gen_expr op_colalias
  ;

select_into_list:
    %empty
  | P_INTO dot_seq_dot_list
  | P_INTO host_var_list
  ;

from_expr:
    P_FROM table_expr_list
  ;

op_where:
    %empty
  | P_WHERE bool_expr
  ;

op_group:
    %empty
  | P_GROUP P_BY group_col_list
  ;

group_col_list:
    col_num
  | group_col_list COMMA col_num
  ;

op_having:
    %empty
  | P_HAVING bool_expr
  ;

op_order:
    %empty
  | P_ORDER P_BY order_list
  ;

order_list:
    gen_expr op_asc
  | order_list COMMA gen_expr op_asc
  ;

op_asc:
    %empty
  | P_ASC
  | P_DESC
  ;

/* ---- Select lists and column references ------------------------------------------- */

allcols:
    STAR
  | nodot_expr DOT STAR
  | nodot_expr DOT dot_seq DOT STAR
  | dot_seq DOT STAR
  ;

col_num:
    col_sub
  | nz_long
  ;

col_sub_list:
    col_sub
  | col_sub_list COMMA col_sub
  ;

col_name_list:
    col_name
  | col_name_list COMMA col_name
  ;

derived_collist:
    col_name
  | derived_collist COMMA col_name
  ;

col_sub:
    col_ident op_subscript
  ;

op_col_name_list:
    %empty
  | LPAREN col_name_list RPAREN
  ;

col_name:
    str_id
  ;

col_ident:
    col_name
  | tabcol
  ;

tabcol:
    str_id DOT str_id
  | str_id DOT str_id DOT str_id
  | str_string DOT str_id DOT str_id
  | dbcolon str_id DOT str_id
  | dbcolon str_id DOT str_id DOT str_id
  | dbcolon str_string DOT str_id DOT str_id
  ;

op_subscript:
    %empty
  | LBRACK subc_expr RBRACK
  | LBRACK subc_expr COMMA subc_expr RBRACK
  ;

/* ---- Tables, joins and collection-derived tables ----------------------------------- */

table_expr_list:
    table_expr
  | table_expr_list COMMA table_expr
  ;

table_expr:
    tab_expr
  | P_OUTER tab_expr
  | P_OUTER LPAREN table_expr_list RPAREN
  ;

tab_expr:
    only_table_elem op_tabalias opt_derived_collist
  | joined_table
  | samplesize table_elem op_alias
  | tabflags table_elem op_alias
  | samplesize tabflags table_elem op_alias
  ;

joined_table:
    LPAREN joined_table RPAREN
  | tab_expr P_JOIN tab_expr op_onclause
  | tab_expr P_INNER P_JOIN tab_expr op_onclause
  | tab_expr P_LEFT P_JOIN tab_expr op_onclause
  | tab_expr P_LEFT P_OUTER P_JOIN tab_expr op_onclause
  ;

op_onclause:
    P_ON boolean
  ;

only_table_elem:
    table_elem
  | P_ONLY LPAREN table_elem RPAREN
  ;

only_table_elem1:
    table_elem1
  | P_ONLY LPAREN table_elem1 RPAREN
  ;

table_elem:
    str_id
  | user_id DOT str_id
  | dbcolon str_id
  | dbcolon user_id DOT str_id
  | coll_table
  ;

table_elem1:
    str_id
  | user_id DOT str_id
  | dbcolon str_id
  | dbcolon user_id DOT str_id
  ;

specific_name:
    str_id
  | user_id DOT str_id
  ;

coll_table:
    P_TABLE
  | P_TABLE LPAREN tabcollist RPAREN
  | P_TABLE LPAREN expr RPAREN
  | P_TABLE LPAREN proc_or_function expr RPAREN
  | P_TABLE LPAREN host_var_expr RPAREN
  | P_TABLE LPAREN host_var_expr P_CASTOP col_datatype RPAREN
  ;

tabcollist:
    str_id
  | tabcollist COMMA str_id
  ;

opt_derived_collist:
    LPAREN derived_collist RPAREN
  | %empty
  ;

/* ---- Optimizer directives ---------------------------------------------------------- */

/* The lexer delivers a directive comment as P_DIRECTIVES_BEGIN, the directive words with
   their arguments, and P_END_OF_COMMENT; after the list no further comment opens one. */
opt_directives:
    %empty
      { p_dir_disarm(); }
  | P_DIRECTIVES_BEGIN directive_list
      { p_dir_disarm(); }
  ;

directive_list:
    directive P_END_OF_COMMENT
  | directive directive_list
  ;

/* Each directive ends its argument list, so that the next directive word is seen again;
   an error inside one ends it too. */
directive:
    error
      { p_dir_argsdone(); }
  | directive_index
      { p_dir_argsdone(); }
  | directive_avoid_index
      { p_dir_argsdone(); }
  | directive_full
      { p_dir_argsdone(); }
  | directive_avoid_full
      { p_dir_argsdone(); }
  | directive_ordered
      { p_dir_argsdone(); }
  | directive_pred_ordered
      { p_dir_argsdone(); }
  | directive_use_nl
      { p_dir_argsdone(); }
  | directive_avoid_nl
      { p_dir_argsdone(); }
  | directive_use_hash
      { p_dir_argsdone(); }
  | directive_avoid_hash
      { p_dir_argsdone(); }
  | directive_first_rows
      { p_dir_argsdone(); }
  | directive_all_rows
      { p_dir_argsdone(); }
  | directive_explain
      { p_dir_argsdone(); }
  | directive_use_subqf
      { p_dir_argsdone(); }
  | directive_avoid_subqf
      { p_dir_argsdone(); }
  | directive_site
      { p_dir_argsdone(); }
  | directive_avoid_site
      { p_dir_argsdone(); }
  | directive_avoid_execute
      { p_dir_argsdone(); }
  | directive_explain_all
      { p_dir_argsdone(); }
  ;

directive_index:
    P_INDEX LPAREN table_elem RPAREN
  | P_INDEX LPAREN table_elem op_comma dir_index_list RPAREN
  ;

directive_avoid_index:
    P_AVOID_INDEX LPAREN table_elem op_comma dir_index_list RPAREN
  ;

directive_full:
    P_FULL LPAREN table_elem RPAREN
  ;

directive_avoid_full:
    P_AVOID_FULL LPAREN table_elem RPAREN
  ;

directive_ordered:
    P_ORDERED
  ;

directive_pred_ordered:
    P_PRED_ORDERED
  ;

directive_use_nl:
    P_USE_NL LPAREN table_elem_list RPAREN
  ;

directive_avoid_nl:
    P_AVOID_NL LPAREN table_elem_list RPAREN
  ;

directive_site:
    P_SITE LPAREN table_elem_list RPAREN
  ;

directive_avoid_site:
    P_AVOID_SITE LPAREN table_elem_list RPAREN
  ;

directive_use_hash:
    P_USE_HASH LPAREN dir_hash_table_elem_list RPAREN
  ;

directive_avoid_hash:
    P_AVOID_HASH LPAREN dir_hash_table_elem_list RPAREN
  ;

directive_first_rows:
    P_FIRST_ROWS
  ;

directive_all_rows:
    P_ALL_ROWS
  ;

directive_explain:
    P_EXPLAIN
  ;

directive_avoid_execute:
    P_AVOID_EXECUTE
  ;

directive_explain_all:
    P_EXPLAIN_ALL
  ;

directive_use_subqf:
    P_USE_SUBQF
  ;

directive_avoid_subqf:
    P_AVOID_SUBQF
  ;

dir_index_elem:
    str_id_string
  | user_id DOT str_id
  | dbcolon str_id
  | dbcolon user_id DOT str_id
  ;

dir_index_list:
    dir_index_elem
  | dir_index_list op_comma dir_index_elem
  ;

table_elem_list:
    table_elem
  | table_elem_list op_comma table_elem
  ;

dir_hash_table_elem_list:
    dir_hash_table_elem
  | dir_hash_table_elem_list op_comma dir_hash_table_elem
  ;

dir_hash_table_elem:
    table_elem dir_hash_opt
  ;

dir_hash_opt:
    %empty
  | FSLASH P_BUILD
  | FSLASH P_PROBE
  ;

op_comma:
    %empty
  | COMMA
  ;
