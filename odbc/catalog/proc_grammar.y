/* The routine-text parser's grammar: the head of a CREATE PROCEDURE or CREATE FUNCTION text,
   up to the end of its returned types.  The parse is accepted at a procedure's ";" (or the
   end of its text) and at a function's end word, so the body is never read.  A state with
   one reduction makes it without reading a look-ahead, which the check after a procedure's
   parameter list relies on: it looks at the text that follows the ")" itself. */

%define api.pure full
%define api.prefix {cli_ptyy}
%define api.token.prefix {PT_}
%define api.value.type {cli_proctext_value}
%parse-param {cli_proctext_ctx *ctx}
%lex-param {cli_proctext_ctx *ctx}

%code requires {
#include "catalog/proc_text.h"
}

%code {
#define cli_ptyylex(value, ctx) cli_proctext_scan(value, ctx)
/* No rule recovers from an error: the parse fails at once. */
#define cli_ptyyerror(ctx, msg) ((void)(ctx), (void)(msg))
/* The parser's stacks: 150 entries, never more. */
#define YYINITDEPTH 150
#define YYMAXDEPTH 150
#define TEXT_OF(v) cli_proctext_text(&(v))
}

%token BYTE CREATE DBA DEFAULT LIKE NULL_KW PROCEDURE REFERENCES RETURNING FUNCTION OUT
%token SPECIFIC WITH END DOCUMENT TEXT DEFINE EXTERNAL
%token IDENT NUMBER

%start routine

%%

routine
    : procedure_definition
    | function_definition
    ;

procedure_definition
    : CREATE opt_dba PROCEDURE IDENT '(' parameters ')' returns_check
    | CREATE opt_dba PROCEDURE IDENT '(' parameters ')' returns_check RETURNING result_list ';'
        { YYACCEPT; }
    ;

function_definition
    : CREATE opt_dba FUNCTION IDENT '(' parameters ')' RETURNING result_list function_end
        { YYACCEPT; }
    ;

opt_dba
    : %empty
    | DBA
    ;

function_end
    : ';' | SPECIFIC | WITH | END | DOCUMENT | EXTERNAL | DEFINE
    ;

/* Made right after the ")", before any token after it is read. */
returns_check
    : %empty
        { if (!cli_proctext_returns_follow(ctx)) YYACCEPT; }
    ;

parameters
    : %empty
    | parameter_list
    ;

parameter_list
    : parameter
    | parameter_list ',' parameter
    ;

parameter
    : declaration opt_default
        { if (!cli_proctext_param_done(ctx)) YYABORT; }
    | OUT
        { cli_proctext_out(ctx); }
      declaration opt_default
        { if (!cli_proctext_param_done(ctx)) YYABORT; }
    | blob_reference
    | blob_reference DEFAULT NULL_KW
    ;

/* A blob parameter: no entry.  Its name stands before REFERENCES. */
blob_reference
    : REFERENCES blob_kind
    | IDENT REFERENCES blob_kind
    ;

blob_kind
    : BYTE
    | TEXT
    ;

declaration
    : IDENT LIKE IDENT
        { cli_proctext_like(ctx, TEXT_OF($1), TEXT_OF($3)); }
    | type
    ;

type
    : words
        { cli_proctext_type_lookup(ctx, TEXT_OF($1)); }
    | words precision
        { cli_proctext_type_lookup(ctx, TEXT_OF($1)); }
    ;

words
    : IDENT
    | words IDENT
        { if (!cli_proctext_join(ctx, &$$, &$1, &$2)) YYABORT; }
    ;

precision
    : '(' NUMBER ')'
        { cli_proctext_precision(ctx, TEXT_OF($2), nullptr); }
    | '(' NUMBER ',' NUMBER ')'
        { cli_proctext_precision(ctx, TEXT_OF($2), TEXT_OF($4)); }
    ;

/* A run of words and numbers: one item or several, the same text either way. */
opt_default
    : %empty
    | DEFAULT default_items
    ;

default_items
    : default_item
    | default_items default_item
    ;

default_item
    : IDENT
    | NUMBER
    ;

result_list
    : result
    | result_list ',' result
    ;

result
    : type
        { if (!cli_proctext_result_done(ctx)) YYABORT; }
    | REFERENCES blob_kind
    ;

%%
