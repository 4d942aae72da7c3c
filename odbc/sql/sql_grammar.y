/* The escape-clause translator's grammar: the statements of an SQL text, the clauses the
   driver needs to know about, and the ODBC escape clauses with their server forms.  Its
   conflicts are resolved as yacc resolves them (a shift before a reduction, the earlier rule
   between two reductions), and a state with one reduction makes it without reading a
   look-ahead; the scanner's echo and the word retry of a token that fits nowhere rely on
   both. */

%define api.pure full
%define api.prefix {cli_sqlyy}
%define api.token.prefix {TK_}
%define api.value.type {cli_sql_value}
%parse-param {cli_sql_ctx *ctx}
%lex-param {cli_sql_ctx *ctx}
%expect 144

%code requires {
#include "sql/sqlxlat.h"
}

%code {
#include "stmt.h"

#include <cstring>
#include <strings.h>

/* The translation block of the statement being parsed. */
#define XL (cli_sqltext_of(ctx->stmt).xl)
/* Stops the parse when a scanner or action failure was recorded. */
#define CHECK_ERROR do { if (XL.error != 0) YYABORT; } while (0)
#define ACT(call) do { if ((call) != 0) YYABORT; } while (0)
#define cli_sqlyylex(value, ctx) cli_sql_lex(value, ctx)
/* A look-ahead that fits no action of its state is tried once more as a WORD of the same
   text, in the same state; the end of the text and a WORD that fits nowhere end the parse.
   The parser's own stack exhaustion ends it too. */
#define cli_sqlyyerror(ctx, msg) \
    do { \
        if (std::strcmp((msg), "syntax error") == 0 && yychar != TK_WORD && yychar != TK_YYEOF && \
            yychar != TK_CLI_SQLYYEMPTY) { \
            yychar = TK_WORD; \
            goto yybackup; \
        } \
        cli_sql_parse_failed((ctx), std::strcmp((msg), "syntax error") != 0); \
    } while (0)
/* The parser's stacks: 150 states, never more. */
#define YYINITDEPTH 150
#define YYMAXDEPTH 150

namespace {
const char *val_text(const cli_sql_value &v) { return cli_sql_text(&v); }
void val_empty(cli_sql_value *v) { *v = cli_sql_value{}; }
int32_t record_kind(cli_sql_ctx *ctx, int16_t kind)
{
    return cli_stmt_add_kind(ctx->h, ctx->dbc, ctx->stmt, ctx->warn, kind);
}
}
}

/* Keywords recognised everywhere. */
%token BEGIN BY FROM GROUP HAVING INTO ORDER PROCEDURE SELECT WHERE INSERT UPDATE DELETE CREATE
%token DATABASE DROP UNION WORK WITH ONLY SUBSTRING
/* Keywords of escape clauses. */
%token CHAR_LENGTH CONCAT CURDATE CURTIME CURRENT_TIMESTAMP CURRENT_TIME DAY DAYNAME MONTHNAME
%token DAYOFWEEK FN HOUR INTERVAL IFNULL LCASE LEFT LTRIM REPLACE RIGHT MINUTE MONTH NOW OJ ON
%token OCTET_LENGTH DATE_KW SECOND TO UCASE YEAR MINUS
/* Phrases, escape delimiters, words and quoted strings. */
%token LEFT_OUTER_JOIN CURRENT_OF FOR_UPDATE END_PROCEDURE
%token LONG_OPEN ESC_OPEN LONG_CLOSE ESC_CLOSE
%token WORD QSTRING

%start sql_text

%%

sql_text
    : stmt_list ';'
    | stmt_list
    ;

stmt_list
    : statement
    | stmt_list ';' statement
    ;

statement
    : select_stmt
    | other_stmt {
          int16_t kind = 72;
          ACT(cli_stmt_classify(ctx->h, ctx->stmt, &kind, ctx->warn));
          ACT(record_kind(ctx, kind));
      }
    | database_stmt { ACT(record_kind(ctx, 1)); }
    | end_procedure { ACT(record_kind(ctx, 72)); XL.in_proc = 0; }
    | create_procedure { ACT(record_kind(ctx, 53)); XL.in_proc = 1; }
    | begin_work { ACT(record_kind(ctx, 34)); }
    | drop_database { ACT(record_kind(ctx, 13)); }
    | create_database { ACT(record_kind(ctx, 12)); }
    | delete_stmt
    | update_stmt
    | insert_stmt { ACT(record_kind(ctx, 6)); }
    ;

select_stmt
    : select_core
    | select_stmt UNION WORD {
          if (strcasecmp(val_text($3), "ALL") != 0) {
              cli_sql_fail(ctx, CLI_SQLE_SYNTAX, CLI_SQLE_SYNTAX_QUOTE);
              YYABORT;
          }
      } opt_lparen select_core { XL.several_tables = 1; }
    | select_stmt UNION opt_lparen select_core { XL.several_tables = 1; }
    | select_core WITH update_stmt
    ;

opt_lparen
    : %empty { val_empty(&$$); }
    | '('
    ;

select_core
    : SELECT select_list opt_into_vars check_error opt_from opt_where select_tail {
          cli_copy_name128(XL.table, val_text($5));
          if (std::strchr(val_text($5), ',') != nullptr)
              XL.several_tables = 1;
      }
    ;

select_list
    : select_item
    | select_list select_item
    ;

select_item
    : token
    | substring_from
    | subquery
    ;

substring_from
    : SUBSTRING '(' WORD FROM tokens
    ;

subquery
    : SELECT select_list opt_from opt_into_vars opt_sub_where opt_group opt_having
    ;

opt_sub_where
    : %empty { val_empty(&$$); }
    | WHERE tokens opt_subquery_list
    ;

opt_subquery_list
    : %empty { val_empty(&$$); }
    | subquery_list
    ;

subquery_list
    : subquery
    | subquery_list subquery
    ;

opt_into_vars
    : %empty { val_empty(&$$); }
    | INTO tokens { $$ = $2; }
    ;

check_error
    : %empty { val_empty(&$$); CHECK_ERROR; }
    ;

opt_from
    : %empty { val_empty(&$$); }
    | FROM from_list { $$ = $2; }
    ;

from_list
    : from_item
    | from_list from_item
    ;

from_item
    : token {
          cli_sql_check_outer(ctx, &$1);
          /* A FROM list of several items is a query over several tables. */
          if (std::strcmp(val_text($1), ",") == 0)
              XL.several_tables = 1;
      }
    | subquery
    | oj_escape { XL.several_tables = 1; }
    ;

oj_escape
    : esc_open OJ echo_on join esc_close
    ;

echo_on
    : %empty { val_empty(&$$); XL.echo_off = 0; }
    ;

echo_off
    : %empty { val_empty(&$$); XL.echo_off = 1; }
    ;

join
    : tokens LEFT_OUTER_JOIN join_right ON echo_off tokens {
          XL.echo_off = 0;
          ACT(cli_sql_add_join_cond(ctx, &$6));
          XL.outer_join = 1;
      }
    ;

join_right
    : tokens { ACT(cli_sql_close_outer(ctx)); }
    | join
    ;

opt_where
    : %empty { val_empty(&$$); ACT(cli_sql_emit_join_where(ctx)); }
    | where_clause
    ;

where_clause
    : WHERE join_where where_body
    ;

join_where
    : %empty { val_empty(&$$); ACT(cli_sql_emit_join_and(ctx)); }
    ;

where_body
    : current_of WORD { cli_copy_name128(XL.cursor, val_text($2)); }
    | tokens opt_subquery_list
    ;

select_tail
    : opt_group opt_having opt_order opt_into_temp record_select opt_for_update {
          if (val_text($6)[0] != 0)
              XL.for_update = 1;
      }
    ;

opt_group
    : %empty { val_empty(&$$); }
    | GROUP BY tokens { XL.group_by = 1; }
    ;

opt_having
    : %empty { val_empty(&$$); }
    | HAVING select_list
    ;

opt_order
    : %empty { val_empty(&$$); }
    | ORDER BY tokens
    ;

opt_into_temp
    : %empty { val_empty(&$$); }
    | INTO token opt_rest { $$ = $2; }
    ;

record_select
    : %empty { ACT(record_kind(ctx, val_text($0)[0] != 0 ? 3 : 2)); val_empty(&$$); }
    ;

opt_for_update
    : %empty { val_empty(&$$); }
    | FOR_UPDATE opt_tokens
    ;

opt_tokens
    : %empty { val_empty(&$$); }
    | tokens
    ;

update_stmt
    : UPDATE table_ref record_update opt_rest {
          if (strcasecmp(val_text($2), "statistics") != 0)
              cli_copy_name128(XL.table, val_text($2));
      }
    ;

record_update
    : %empty { val_empty(&$$); ACT(record_kind(ctx, 4)); }
    ;

delete_stmt
    : DELETE FROM table_ref record_delete opt_rest { cli_copy_name128(XL.table, val_text($3)); }
    ;

record_delete
    : %empty { val_empty(&$$); ACT(record_kind(ctx, 5)); }
    ;

insert_stmt
    : INSERT INTO table_ref any_tokens { cli_copy_name128(XL.table, val_text($3)); }
    ;

table_ref
    : WORD
    | ONLY '(' WORD ')' { $$ = $3; }
    ;

database_stmt
    : DATABASE WORD opt_rest { cli_copy_name128(XL.database, val_text($2)); }
    ;

create_database
    : CREATE DATABASE WORD opt_rest { cli_copy_name128(XL.database, val_text($3)); }
    ;

drop_database
    : DROP DATABASE WORD { cli_copy_name128(XL.database, val_text($3)); }
    ;

begin_work
    : BEGIN WORK
    ;

create_procedure
    : CREATE PROCEDURE any_tokens
    ;

end_procedure
    : END_PROCEDURE
    ;

other_stmt
    : any_tokens
    ;

opt_rest
    : %empty { val_empty(&$$); }
    | any_tokens
    ;

any_tokens
    : any_token
    | any_tokens any_token
    ;

any_token
    : token
    | keyword_token
    ;

keyword_token
    : current_of WORD { cli_copy_name128(XL.cursor, val_text($2)); }
    | BEGIN | BY | CREATE | DATABASE | DELETE | DROP | FOR_UPDATE | FROM | GROUP | HAVING | INSERT
    | INTO | SUBSTRING | ON | ONLY | ORDER | PROCEDURE | SELECT | UNION | UPDATE | WHERE | WITH | WORK
    ;

current_of
    : CURRENT_OF { XL.where_current_of = 1; cli_stmt_mark_current_of(ctx->stmt); }
    ;

tokens
    : token
    | tokens token { ACT(cli_sql_join_tokens(ctx, &$$, &$1, &$2)); }
    ;

token
    : WORD { CHECK_ERROR; cli_sql_word(ctx, &$1); $$ = $1; }
    | QSTRING { CHECK_ERROR; }
    | ','
    | '('
    | ')'
    | MINUS { ACT(cli_sql_setv(ctx, &$$, "-")); }
    | escape {
          CHECK_ERROR;
          ACT(cli_sql_echo(ctx, val_text($1)));
      }
    ;

escape
    : esc_open tokens esc_close { ACT(cli_sql_call_escape(ctx, &$$, &$1, &$2, &$3)); }
    | esc_open INTERVAL opt_sign QSTRING interval_qualifier esc_close {
          ACT(cli_sql_interval_literal(ctx, &$$, &$2, $3.number, &$4, &$5));
      }
    | esc_open WORD QSTRING esc_close { ACT(cli_sql_word_escape(ctx, &$$, &$1, &$2, &$3, &$4)); }
    | esc_open FN function esc_close { $$ = $3; }
    | esc_open DATE_KW QSTRING esc_close { ACT(cli_sql_datetime_literal(ctx, &$$, &$2, &$3)); }
    ;

esc_open
    : ESC_OPEN
    | LONG_OPEN
    ;

esc_close
    : ESC_CLOSE
    | LONG_CLOSE
    ;

opt_sign
    : %empty { val_empty(&$$); $$.number = 0; }
    | MINUS { $$.number = 1; }
    ;

interval_qualifier
    : qualifier_field TO qualifier_field { ACT(cli_sql_setv(ctx, &$$, val_text($1), " ", val_text($2), " ", val_text($3))); }
    | qualifier_field
    ;

qualifier_field
    : field_name opt_precision { ACT(cli_sql_setv(ctx, &$$, val_text($1), val_text($2))); }
    | second_field
    ;

field_name
    : YEAR | MONTH | DAY | HOUR | MINUTE
    ;

second_field
    : SECOND '(' token ',' token ')' {
          ACT(cli_sql_setv(ctx, &$$, " SECOND(", val_text($3), ") TO FRACTION(", val_text($5), ")"));
      }
    | SECOND opt_precision { ACT(cli_sql_setv(ctx, &$$, "FRACTION", val_text($2))); }
    ;

opt_precision
    : %empty { val_empty(&$$); }
    | '(' token ')' { ACT(cli_sql_setv(ctx, &$$, "(", val_text($2), ")")); }
    ;

function
    : DAYNAME '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_DAYNAME, &$1, &$3, nullptr, nullptr)); }
    | MONTHNAME '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_MONTHNAME, &$1, &$3, nullptr, nullptr)); }
    | CONCAT '(' tokens ',' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_CONCAT, &$1, &$3, &$5, nullptr)); }
    | IFNULL '(' tokens ',' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_IFNULL, &$1, &$3, &$5, nullptr)); }
    | LCASE '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_LCASE, &$1, &$3, nullptr, nullptr)); }
    | UCASE '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_UCASE, &$1, &$3, nullptr, nullptr)); }
    | REPLACE '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_REPLACE, &$1, &$3, nullptr, nullptr)); }
    | LEFT '(' tokens ',' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_LEFT, &$1, &$3, &$5, nullptr)); }
    | RIGHT '(' tokens ',' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_RIGHT, &$1, &$3, &$5, nullptr)); }
    | SUBSTRING '(' tokens ',' tokens ',' tokens ')' {
          ACT(cli_sql_function(ctx, &$$, TK_SUBSTRING, &$1, &$3, &$5, &$7));
      }
    | CHAR_LENGTH '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_CHAR_LENGTH, &$1, &$3, nullptr, nullptr)); }
    | OCTET_LENGTH '(' tokens ')' { ACT(cli_sql_function(ctx, &$$, TK_OCTET_LENGTH, &$1, &$3, nullptr, nullptr)); }
    | DAYOFWEEK '(' token ')' { ACT(cli_sql_function(ctx, &$$, TK_DAYOFWEEK, &$1, &$3, nullptr, nullptr)); }
    | LTRIM '(' token ')' { ACT(cli_sql_function(ctx, &$$, TK_LTRIM, &$1, &$3, nullptr, nullptr)); }
    | DATABASE '(' ')' { ACT(cli_sql_function(ctx, &$$, TK_DATABASE, &$1, nullptr, nullptr, nullptr)); }
    | CURRENT_TIMESTAMP '(' WORD ')' {
          ACT(cli_sql_function(ctx, &$$, TK_CURRENT_TIMESTAMP, &$1, &$3, nullptr, nullptr));
      }
    | CURRENT_TIMESTAMP '(' ')' {
          ACT(cli_sql_function(ctx, &$$, TK_CURRENT_TIMESTAMP, &$1, nullptr, nullptr, nullptr));
      }
    | CURRENT_TIME '(' WORD ')' { ACT(cli_sql_function(ctx, &$$, TK_CURRENT_TIME, &$1, &$3, nullptr, nullptr)); }
    | CURRENT_TIME '(' ')' { ACT(cli_sql_function(ctx, &$$, TK_CURRENT_TIME, &$1, nullptr, nullptr, nullptr)); }
    | CURTIME '(' ')' { ACT(cli_sql_function(ctx, &$$, TK_CURRENT_TIME, &$1, nullptr, nullptr, nullptr)); }
    | CURDATE '(' ')' { ACT(cli_sql_function(ctx, &$$, TK_CURDATE, &$1, nullptr, nullptr, nullptr)); }
    | NOW '(' ')' { ACT(cli_sql_function(ctx, &$$, TK_NOW, &$1, nullptr, nullptr, nullptr)); }
    | tokens { ACT(cli_sql_generic_function(ctx, &$$, &$1)); }
    ;

%%

int32_t cli_sql_parse(cli_sql_ctx *ctx)
{
    const int rc = cli_sqlyyparse(ctx);
    if (rc != 0 || XL.error != 0) {
        XL.error = -1;
        return -1;
    }
    return 0;
}
