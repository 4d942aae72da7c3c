/* Expressions and conditions (arithmetic, concatenation, aggregates, CAST, CASE, DECODE,
   NVL, SUBSTRING, TRIM, EXTEND, UNITS, DATETIME literals, collection and row literals,
   dereferences, label functions, subqueries, comparisons, IN, BETWEEN, LIKE and MATCHES,
   EXISTS, IS NULL), and the names every statement family shares: identifiers and strings,
   owners and aliases, dotted names, database and server prefixes, numbers and literals.

   The operators bind as head.y declares them.  Where one word can end a dotted-name element
   or begin something longer, the dotted name is taken (dot_name comes before the rules it
   competes with).  The actions here are those that steer the lexer: a DATETIME literal's
   text is read raw up to its ')'.  The other values stay those of the first symbol until the
   expression records are built. */
%%

/* ---- Expressions ------------------------------------------------------------------- */

expr_list:
    expr
  | expr_list COMMA expr
  ;

gen_expr:
    boolean
  ;

bool_expr:
    boolean
  ;

mr_225:
    %empty
  ;

expr:
    nodot_expr
  | nodot_expr DOT dot_seq op_subscript
  | dot_seq mr_225 op_subscript
  | host_var_expr ind_object
  ;

nodot_expr:
    funcvalue
  | expr PLUS expr
  | expr MINUS expr
  | expr STAR expr
  | expr DIVIDE expr
  | expr STRCAT expr
  | PLUS expr %prec UNARY
  | MINUS expr %prec UNARY
  | LPAREN query RPAREN
  | LPAREN expr RPAREN
  | P_COUNT LPAREN STAR RPAREN
  | P_COUNT LPAREN op_all_distinct col_sub RPAREN
  | P_CARD LPAREN dot_seq RPAREN
  | P_CARD
  | aggregate LPAREN op_all_distinct expr RPAREN
  | mls_function1 LPAREN expr RPAREN
  | mls_function2 LPAREN expr COMMA expr RPAREN
  | substring_spec
  | nvl_spec
  | trim_spec
  | case_expressions
  | collsubq_expression
  | dt_expr
  | procedure_function_uda
  | expr P_UNITS etime_unit
  | P_EXTEND LPAREN expr op_extqual RPAREN
  | expr P_CASTOP col_datatype
  | P_CAST LPAREN expr P_AS col_datatype RPAREN
  | P_AMPER op_row str_id
  | P_REF LPAREN str_id RPAREN
  | deref_expr
  | P_ROW
  | row_literal
  | coll_literals
  ;

/* The literal of DATETIME(...) is read as text up to its ')', which the lexer does not see:
   the text and the ')' go to the server text here, and the depth of parentheses drops. */
mr_261:
    %empty
      {
        char *text = p_read_paren_text();
        if (text == nullptr)
          YYABORT;
        --p_parendepth;
        p_srvtext_append(text);
        p_srvtext_append(")");
        p_name *name = nullptr;
        p_operand *operand = nullptr;
        p_expr *literal = nullptr;
        if (p_new_name(&name, 2, text) != 0 || p_new_name_expr(&operand, name) != 0 ||
            p_new_operand_expr(&literal, P_EX_VALUE, operand) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(literal);
      }
  ;

dt_expr:
    P_DATETIME LPAREN mr_261 dtqual
  ;

op_row:
    %empty
  | P_ROW
  ;

deref_expr:
    deref_arg P_ARROW
  | P_DEREF LPAREN deref_expr RPAREN
  ;

deref_arg:
    col_ident
  | deref_expr
  ;

op_extqual:
    %empty
  | COMMA dtqual
  ;

op_dtqual:
    %empty
  | dtqual
  ;

anyall:
    P_ANY
  | P_SOME
  | P_ALL_VMRT
  ;

aggregate:
    P_AVG
  | P_MAX
  | P_MIN
  | P_SUM
  | P_RANGE
  | P_MEDIAN
  | P_SVARIANCE
  | P_STDEV
  ;

mls_boolean:
    P_LBEQ
  | P_LBGT
  | P_LBGE
  | P_LBLT
  | P_LBLE
  ;

mls_function2:
    P_LBLUB
  | P_LBGLB
  ;

mls_function1:
    P_LB2ST
  | P_ST2LB
  ;

substring_spec:
    P_SUBSTRING LPAREN expr P_FROM expr RPAREN
  | P_SUBSTRING LPAREN expr P_FROM expr P_FOR expr RPAREN
  | P_SUBSTR LPAREN expr COMMA expr RPAREN
  | P_SUBSTR LPAREN expr COMMA expr COMMA expr RPAREN
  ;

nvl_spec:
    P_NVL LPAREN nvl_parm_list RPAREN
  ;

nvl_parm_list:
    pr_parm_list COMMA pr_parm_item
  ;

trim_parm_list:
    pr_parm_list COMMA pr_parm_item
  ;

mr_1326:
    %empty
  ;

trim_spec:
    P_TRIM LPAREN RPAREN
  | P_TRIM LPAREN trim_parm_item RPAREN
  | P_TRIM LPAREN trim_parm_list RPAREN
  | P_TRIM LPAREN expr P_FROM expr RPAREN
  | P_TRIM LPAREN trim_direction mr_1326 P_FROM expr RPAREN
  | P_TRIM LPAREN trim_direction mr_1326 expr P_FROM expr RPAREN
  ;

trim_direction:
    P_BOTH
  | P_LEADING
  | P_TRAILING
  ;

trim_parm_item:
    expr
  | str_id_string EQUAL expr
  ;

collsubq_expression:
    P_MULTISET LPAREN collection_subquery RPAREN
  | P_MULTISET
  ;

case_expressions:
    generic_case_expr
  | linear_case_expr
  | decode_expr
  ;

generic_case_expr:
    P_CASE complex_when_clause_list P_END
  | P_CASE complex_when_clause_list P_ELSE expr P_END
  ;

complex_when_clause_list:
    complex_when_clause
  | complex_when_clause_list complex_when_clause
  ;

complex_when_clause:
    P_WHEN boolean P_THEN expr
  ;

linear_case_expr:
    P_CASE expr simple_when_clause_list P_END
  | P_CASE expr simple_when_clause_list P_ELSE expr P_END
  ;

simple_when_clause_list:
    simple_when_clause
  | simple_when_clause_list simple_when_clause
  ;

simple_when_clause:
    P_WHEN expr P_THEN expr
  ;

decode_expr:
    P_DECODE LPAREN expr decode_clause_list RPAREN
  | P_DECODE LPAREN expr decode_clause_list COMMA expr RPAREN
  ;

decode_clause_list:
    decode_clause
  | decode_clause_list decode_clause
  ;

decode_clause:
    COMMA expr COMMA expr
  ;

/* ---- Conditions -------------------------------------------------------------------- */

boolean:
    expr
  | expr rel_op expr
  | expr rel_op anyall LPAREN query RPAREN
  | boolean P_OR boolean
  | boolean P_AND boolean
  | P_NOT boolean
  | LPAREN boolean RPAREN
  | expr P_IS P_NULL
  | expr P_IS P_NOT P_NULL
  | expr P_BETWEEN expr P_AND expr
  | expr P_NOT P_BETWEEN expr P_AND expr
  | expr P_IN in_list
  | expr P_NOT P_IN in_list
  | expr like_or_matches expr op_escape
  | expr P_NOT like_or_matches expr op_escape
  | P_EXISTS LPAREN query RPAREN
  | mls_boolean LPAREN expr COMMA expr RPAREN
  ;

/* Reduced before a name or MULTISET, which start the one expression of the list; a '('
   is shifted for a list in parentheses. */
mr_309:
    %empty %prec IDENTIFIER
  ;

in_list:
    LPAREN in_list_query RPAREN
  | mr_309 expr
  | collsubq_expression
  ;

in_list_query:
    ins_value_list
  | query
  ;

like_or_matches:
    P_LIKE
  | P_MATCHES
  ;

rel_op:
    LTHAN
  | LEQ
  | EQUAL
  | GEQ
  | GTHAN
  | NEQ
  ;

op_escape:
    %empty
  | P_ESCAPE str_string
  | P_ESCAPE host_object
  | P_ESCAPE str_host
  ;

/* ---- Names, paths and prefixes ----------------------------------------------------- */

/* A dotted-name element: first, so that it wins over the other readings of one word, and
   reduced before a '.' rather than taken as an owner or table prefix. */
dot_name:
    str_id %prec DOT
  | str_string %prec DOT
  ;

str_id:
    IDENTIFIER
  | DELIMIDENT
  ;

str_id_to_str_id:
    IDENTIFIER P_TO IDENTIFIER
  | DELIMIDENT P_TO DELIMIDENT
  ;

str_string:
    STRING
  ;

string_list:
    str_string
  | string_list COMMA str_string
  ;

str_id_string:
    str_id
  | str_string
  ;

user_id:
    str_id_string
  ;

str_id_list:
    e_str_id
  | str_id_list COMMA e_str_id
  ;

e_str_id:
    str_id
  | host_object
  ;

op_str_id_list:
    %empty
  | LPAREN str_id_list RPAREN
  ;

op_alias:
    %empty
  | str_id
  ;

op_tabalias:
    op_alias
  | P_AS str_id
  ;

op_colalias:
    op_alias
  | P_AS str_id
  ;

objname:
    table_elem1
  ;

dot_seq:
    dot_name
  | dbcolon dot_name
  | dot_seq DOT dot_name
  ;

dot_seq_dot_list:
    dot_seq op_subscript
  | dot_seq_dot_list COMMA dot_seq op_subscript
  ;

dbname:
    str_id
  | str_string
  | str_id ATSIGN str_id
  | str_string ATSIGN str_id
  ;

dbcolon:
    dbname COLON
  ;

/* ---- Constants and numbers --------------------------------------------------------- */

funcvalue:
    constant
  | P_CURRENT op_dtqual
  ;

constant:
    pos_constant
  | str_string
  | inv_lit
  ;

pos_constant:
    LONG
  | DECIMAL
  | INT8
  | FLOAT
  | nullconst
  ;

nullconst:
    P_NULL
  ;

nz_long:
    LONG
  ;

m_nz_long:
    MINUS LONG
  ;

p_long:
    PLUS LONG
  ;

p_n_long:
    LONG
  | m_nz_long
  ;

nz_int8:
    INT8
  ;

long_val:
    nz_long
  ;

subc_expr:
    nz_long
  | host_var_expr
  ;

tag_label:
    LONG
  ;

str_label:
    str_string
  ;

name_str:
    str_string
  ;

mls_label:
    tag_label
  | str_label
  ;

e_name_expr:
    name_str
  | host_object
  ;

op_semi:
    %empty
  | SEMI
  ;

op_all_distinct:
    %empty
  | P_ALL_VMRT
  | distinct
  ;

distinct:
    P_UNIQUE
  | P_DISTINCT
  ;

op_item:
    %empty
  | P_ITEM
  ;
