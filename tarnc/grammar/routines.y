/* Routines: CREATE PROCEDURE and FUNCTION with their parameters, RETURNING, SPECIFIC,
   modifiers and bodies; DROP and ALTER of routines; the statements of a routine body; and
   the routine calls that expressions use.
   Before every statement of a body the start-of-statement reset runs again, while the flags
   gathered for the whole routine are kept (mr_1246 saves them, mr_1247 puts them back).
   The routine records come later: for now a body statement is its p_stmt of its kind with
   no body, and the other alternatives keep their first symbol's value. */
%%

/* ---- Routine statements ----------------------------------------------------------------- */

create_routine:
    P_CREATE pr_mode proc_or_function objname LPAREN op_pr_param_list RPAREN op_pr_returning
        op_pr_specific_name op_pr_modifier_list op_semi pr_routine_body op_pr_document_list
        op_pr_listing_in
  | P_CREATE proc_or_function objname LPAREN op_pr_param_list RPAREN op_pr_returning
        op_pr_specific_name op_pr_modifier_list op_semi pr_routine_body op_pr_document_list
        op_pr_listing_in
  ;

pr_mode:
    P_DBA
  ;

proc_or_function:
    P_FUNCTION
  | P_PROCEDURE
  ;

routine_type:
    proc_or_function
  | P_ROUTINE
  ;

op_pr_param_list:
    %empty
  | pr_param_list
  ;

pr_param_list:
    pr_param_item
  | pr_param_list COMMA pr_param_item
  ;

pr_param_item:
    op_param_mode pr_decl_type_withname op_default
  ;

op_param_mode:
    %empty
  | P_OUT
  ;

pr_decl_type_withname:
    str_id pr_decl_type
  | pr_decl_type
  ;

pr_decl_type:
    col_datatype
  | P_PROCEDURE
  | P_REFERENCES P_BYTE
      { p_flags |= 2; }
  | P_REFERENCES P_TEXT
      { p_flags |= 2; }
  | P_LIKE tabcol
  | P_COLLECTION
  | P_SET
  | P_MULTISET
  | P_LIST
  | P_ROW
  ;

pr_decl_type_no_qualifier:
    pr_decl_type
  | P_DATETIME
  | P_INTERVAL
  ;

pr_decl_type_list:
    pr_decl_type
  | pr_decl_type_list COMMA pr_decl_type
  ;

pr_decl_type_list_no_qualifier:
    pr_decl_type_no_qualifier
  | pr_decl_type_list_no_qualifier COMMA pr_decl_type_no_qualifier
  ;

op_decl_type_list:
    %empty
  | pr_decl_type_list
  ;

op_decl_type_list_no_qualifier:
    %empty
  | pr_decl_type_list_no_qualifier
  ;

op_pr_returning:
    %empty
  | P_RETURNING pr_decl_type_list
  | P_RETURNS pr_decl_type_list
  ;

op_pr_specific_name:
    %empty
  | P_SPECIFIC mr_1187 specific_name
      { $$ = $3; }
  ;

mr_1187: %empty ;

op_pr_modifier_list:
    %empty
  | P_WITH LPAREN modifier_list RPAREN
      { $$ = $3; }
  ;

modifier_list:
    modifier
  | modifier_list COMMA modifier
  ;

modifier:
    P_COMMUTATOR EQUAL str_id
  | P_NEGATOR EQUAL str_id
  | P_COSTFUNC EQUAL str_id
  | P_SELFUNC EQUAL str_id
  | P_PERCALLCOST EQUAL pos_constant
  | P_SELCONST EQUAL pos_constant
  | P_STACK EQUAL pos_constant
  | P_CLASS EQUAL name_str
  | P_HANDLESNULLS
  | P_CLIENT
  | P_VARIANT
  | P_NOT P_VARIANT
  | P_INTERNAL
  | P_ITERATOR
  | P_NOMIGRATE
  | P_NOTEMPLATEARG
  | P_PARALLELIZABLE
  | P_EXECUTEANYWHERE
  ;

pr_routine_body:
    pr_statement_body P_END proc_or_function
  | pr_external_body P_END proc_or_function
  | pr_external_body
  ;

pr_external_body:
    P_EXTERNAL P_NAME str_string P_LANGUAGE str_id op_param_style op_variant_not
  ;

op_param_style:
    %empty
  | P_PARAMETER P_STYLE P_VELMORTA
  | P_PARAMETER P_STYLE P_SQL
  | P_PARAMETER P_STYLE P_GENERAL
  ;

op_variant_not:
    %empty
  | P_VARIANT
  | P_NOT P_VARIANT
  ;

op_pr_listing_in:
    %empty
  | P_WITH P_LISTING P_IN str_string
      { $$ = $4; }
  ;

op_pr_document_list:
    %empty
  | P_DOCUMENT string_list
      { $$ = $2; }
  ;

drop_alter_proc_or_function:
    routine_type objname LPAREN op_decl_type_list_no_qualifier RPAREN
  | routine_type objname
  | P_SPECIFIC routine_type mr_1131 specific_name
  ;

mr_1131: %empty ;

drop_routine:
    P_DROP drop_alter_proc_or_function
      { $$ = $2; }
  ;

alter_routine:
    P_ALTER drop_alter_proc_or_function P_WITH LPAREN alteration_list RPAREN
      { $$ = $2; }
  ;

alteration_list:
    alter_element
  | alteration_list COMMA alter_element
  ;

alter_element:
    P_ADD modifier
      { $$ = $2; }
  | P_MODIFY modifier
      { $$ = $2; }
  | P_MODIFY P_EXTERNAL P_NAME EQUAL str_string
  | P_DROP modifier_name
      { $$ = $2; }
  ;

modifier_name:
    P_COMMUTATOR
  | P_NEGATOR
  | P_COSTFUNC
  | P_SELFUNC
  | P_HANDLESNULLS
  | P_CLIENT
  | P_PERCALLCOST
  | P_SELCONST
  | P_CLASS
  | P_VARIANT
  | P_NOT P_VARIANT
  | P_STACK
  | P_INTERNAL
  | P_ITERATOR
  | P_NOMIGRATE
  | P_NOTEMPLATEARG
  | P_PARALLELIZABLE
  | P_EXECUTEANYWHERE
  ;

/* ---- Routine bodies ----------------------------------------------------------------------
   Before END the body, an ELIF part, the ELIF list and the ELSE part end (their rules come
   before mr_1246's, which would start a statement there); the empty declaration list is
   taken before SQLCONTEXT and before ';' (BEGIN; is then a body, not a transaction). */

pr_statement_body:
    op_pr_bg_decl_list op_pr_on_exception_list op_pr_stmt_list
  ;

pr_begin_end:
    P_BEGIN pr_statement_body P_END
      { $$ = $2; }
  ;

op_pr_bg_decl_list:
    %empty %prec P_SQLCONTEXT
      { $$ = 0; }
  | op_pr_bg_decl_list pr_bg_declare SEMI
  ;

pr_bg_declare:
    P_DEFINE op_global str_id_list pr_decl_type op_default
  ;

op_global:
    %empty
  | P_GLOBAL
  ;

op_pr_on_exception_list:
    %empty
      { $$ = 0; }
  | op_pr_on_exception_list pr_on_exception op_semi
  ;

op_pr_elif_list:
    %empty
      { $$ = 0; }
  | op_pr_elif_list pr_elif
  ;

pr_elif:
    P_ELIF bool_expr P_THEN op_pr_stmt_list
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

pr_statement:
    pr_begin_end op_semi
      { if (p_stmt_make(&$$, nullptr, 47, 0) != 0) YYABORT; }
  | pr_assignment SEMI
      { if (p_stmt_make(&$$, nullptr, 46, 0) != 0) YYABORT; }
  | pr_call SEMI
      { if (p_stmt_make(&$$, nullptr, 76, 0) != 0) YYABORT; }
  | pr_while op_semi
      { if (p_stmt_make(&$$, nullptr, 60, 0) != 0) YYABORT; }
  | pr_for op_semi
      { if (p_stmt_make(&$$, nullptr, 52, 0) != 0) YYABORT; }
  | pr_forevery op_semi
      { if (p_stmt_make(&$$, nullptr, 53, 0) != 0) YYABORT; }
  | pr_break SEMI
      { if (p_stmt_make(&$$, nullptr, 48, 0) != 0) YYABORT; }
  | pr_if_then_else op_semi
      { if (p_stmt_make(&$$, nullptr, 54, 0) != 0) YYABORT; }
  | pr_raise_exception SEMI
      { if (p_stmt_make(&$$, nullptr, 57, 0) != 0) YYABORT; }
  | pr_return SEMI
      { if (p_stmt_make(&$$, nullptr, 58, 0) != 0) YYABORT; }
  | pr_system SEMI
      { if (p_stmt_make(&$$, nullptr, 67, 0) != 0) YYABORT; }
  | pr_trace SEMI
      { if (p_stmt_make(&$$, nullptr, 55, 0) != 0) YYABORT; }
  | statement SEMI
  ;

pr_on_exception:
    P_ON P_EXCEPTION op_pr_in_value_list op_pr_set pr_statement_body P_END P_EXCEPTION
        op_with_resume
  ;

op_pr_in_value_list:
    %empty
  | P_IN LPAREN pr_in_value_list RPAREN
      { $$ = $3; }
  ;

pr_in_value_list:
    pr_in_value_item
  | pr_in_value_list COMMA pr_in_value_item
  ;

pr_in_value_item:
    LONG
  | PLUS LONG
  | MINUS LONG
  ;

op_pr_set:
    %empty
  | P_SET col_name_list
      { $$ = $2; }
  ;

op_with_resume:
    %empty
  | P_WITH P_RESUME
  ;

/* ---- Routine-language statements -------------------------------------------------------- */

pr_assignment:
    P_LET dot_seq_dot_list EQUAL set_source_list
  ;

pr_call:
    P_CALL procedure_function
  | P_CALL procedure_function P_RETURNING dot_seq_dot_list
      { p_flags |= 4; }
  ;

pr_execute:
    P_EXECUTE proc_or_function procedure_function
      { p_flags |= 4; }
  | P_EXECUTE proc_or_function procedure_function P_INTO proc_into_list
      { p_flags |= 4; }
  ;

proc_into_list:
    dot_seq_dot_list
  | host_var_list
  ;

pr_while:
    P_WHILE bool_expr pr_statement_body P_END P_WHILE
  ;

pr_for:
    P_FOR col_name P_IN LPAREN pr_for_element_list RPAREN pr_statement_body P_END P_FOR
  | P_FOR col_name EQUAL expr P_TO expr pr_statement_body P_END P_FOR
  | P_FOR col_name EQUAL expr P_TO expr P_STEP expr pr_statement_body P_END P_FOR
  ;

pr_for_element_list:
    pr_for_element
  | pr_for_element_list COMMA pr_for_element
  ;

pr_for_element:
    expr
  | expr P_TO expr
  | expr P_TO expr P_STEP expr
  ;

pr_forevery:
    P_FOREACH P_EXECUTE proc_or_function procedure_function P_INTO dot_seq_dot_list
        pr_statement_body P_END P_FOREACH
  | P_FOREACH op_with_hold query_order_by pr_statement_body P_END P_FOREACH
  | P_FOREACH str_id op_with_hold P_FOR query_order_by pr_statement_body P_END P_FOREACH
  ;

op_with_hold:
    %empty
  | P_WITH P_HOLD
  ;

pr_break:
    P_EXIT loop_target
  | P_CONTINUE loop_target
  ;

loop_target:
    P_FOR
  | P_FOREACH
  | P_WHILE
  ;

pr_if_then_else:
    P_IF bool_expr P_THEN op_pr_stmt_list op_pr_elif_list op_pr_else P_END P_IF
  ;

pr_raise_exception:
    P_RAISE P_EXCEPTION expr_list
  ;

pr_return:
    P_RETURN
  | P_RETURN expr_list op_with_resume
  ;

pr_system:
    P_SYSTEM expr
  ;

pr_trace:
    P_TRACE P_ON
  | P_TRACE P_OFF
  | P_TRACE P_PROCEDURE
  | P_TRACE expr
  ;

/* ---- Routine calls -----------------------------------------------------------------------
   A database prefix inside the arguments leaves the statement's database and server as they
   were before them. */

procedure_function:
    dot_seq LPAREN op_parm_list RPAREN
      { p_flags |= 4; }
  ;

procedure_function_uda:
    dot_seq LPAREN op_all_distinct op_parm_list RPAREN
      { p_flags |= 4; }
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
  ;

pr_parm_item:
    expr
  | str_id_string EQUAL expr
  | str_id POUND col_datatype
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
