/* The statement's place until the statement families have their grammar: a statement (the
   parse driver skips its introducer, '$' or EXEC SQL) is a word followed by any tokens, its
   ';' and the ';' inside a declaration's braces among them (the one conflict: a ';' is
   shifted).
   It frames host-variable references (a ':' or '$' before a name, unless it follows a name,
   as in db:tab) and sets the declare-section marks; the statement is handed on as one
   p_stmt of kind 0.  any_token and word_token come from the token list. */
%expect 1
%%
statement:
    standin_head standin_tail
      {
        if (p_standin_stmt(&$$) != 0)
          YYABORT;
      }
  ;

standin_head:
    word_token
      { p_standin_word(static_cast<int>($1), 1); }
  ;

standin_tail:
    %empty
  | standin_tail any_token
      { p_standin_word(static_cast<int>($2), 0); }
  ;

/* The statement list's optional last ';' (the expression family defines it in the full
   grammar, after stmt_init, which wins over it at the end of the input). */
op_semi:
    %empty
  | SEMI
  ;
