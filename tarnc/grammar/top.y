/* The top of the grammar: a statement list, each statement after the start-of-statement
   reset, and the frame of `statement`.  The statement families each add their alternatives
   of `statement` in their own sections; an alternative builds its p_stmt with
   p_stmt_make(&$$, body, kind, flag bits), or p_stmt_make_bare for those that take
   neither p_stmtflags nor flag bits. */
%%
allstate:
    sql_list op_semi
      {
        p_last_stmts = reinterpret_cast<p_stmt *>($1);
        if (p_stmt_done(p_last_stmts) != 0)
          YYABORT;
        YYACCEPT;
      }
  | error
      {
        /* A token the lexer refused has been reported already. */
        if (yychar != LEXERROR)
          p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
        YYABORT;
      }
  ;

sql_list:
    sql
  | sql_list SEMI sql
      {
        if ($1 == 0)
          $$ = $3;
        else
          p_stmt_append(reinterpret_cast<p_stmt *>($1), reinterpret_cast<p_stmt *>($3));
      }
  ;

sql:
    stmt_init statement
      {
        $$ = $2;
        p_locdecimal = 0;
      }
  ;

stmt_init:
    %empty
      { p_stmt_init(); }
  ;
