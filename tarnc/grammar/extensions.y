/* Statements and clauses of other editions of the server: external tables, duplicates,
   schedule and environment settings, hash, hybrid and range fragmentation, sampled and local
   tables, scratch and external INTO tables, UNION sources of INSERT, range and lock-mode
   clauses of indexes.  Their syntax is checked and their text passed on; they are not
   recorded.  Two words that are no keywords are checked where they stand: min before a
   range constant and MAX, range before BY. */
%code {
#include <cctype>

/* The word expected as the text of an IDENTIFIER, without regard to case: 0, or -1 after
   reporting -201 (the parse then fails). */
static inline int p_ext_expect_word(intptr_t value, const char *word)
{
    const char *text = reinterpret_cast<const char *>(value);
    if (text != nullptr) {
        size_t i = 0;
        for (; word[i] != '\0'; ++i) {
            if (std::tolower(static_cast<unsigned char>(text[i])) != word[i])
                break;
        }
        if (word[i] == '\0' && text[i] == '\0')
            return 0;
    }
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
    return -1;
}
}
%%

/* ---- Statements ------------------------------------------------------------------------- */

kvd_new_stmts:
    create_external_table
  | set_schedule
  | set_environment
  | create_duplicate
  | drop_duplicate
  ;

create_external_table:
    P_CREATE P_EXTERNAL op_temp P_TABLE table_elem1 LPAREN external_column_list RPAREN
        using_clause
  | P_CREATE P_EXTERNAL op_temp P_TABLE table_elem1 P_SAMEAS table_elem1 using_clause
  ;

using_clause:
    P_USING LPAREN using_list RPAREN
  ;

using_list:
    using_elem
  | using_list COMMA using_elem
  ;

using_elem:
    P_DATAFILES LPAREN string_list RPAREN
  | using_oneparm str_string
  | using_noparm
  | P_MAXERRORS nz_long
  | P_SIZE nz_long
  ;

using_oneparm:
    P_FORMAT
  | P_CODESET
  | P_DBDATE
  | P_DBMONEY
  | P_DELIMITER
  | P_RECORDEND
  | P_REJECTFILE
  ;

using_noparm:
    P_DEFAULT
  | P_DELUXE
  | P_EXPRESS
  | P_ESCAPE
  ;

external_column_list:
    external_column_item
  | external_column_list COMMA external_column_item
  ;

external_column_item:
    str_id op_col_type op_external_type op_default op_external_null op_col_constr_list
  | tab_cons_pat
  ;

op_external_type:
    %empty
  | P_EXTERNAL col_type
  | P_EXTERNAL str_string
  ;

op_external_null:
    %empty
  | P_NOT P_NULL
  | P_NULL str_string
  ;

op_col_type:
    %empty
  | col_type
  ;

op_temp:
    %empty
  | P_TEMP
  ;

set_schedule:
    P_SET P_SCHEDULE P_LEVEL LONG
  ;

set_environment:
    P_SET P_ENVIRONMENT str_id str_string
  | P_SET P_ENVIRONMENT str_id P_ON
  | P_SET P_ENVIRONMENT str_id P_OFF
  | P_SET P_ENVIRONMENT str_id P_DEFAULT
  ;

create_duplicate:
    P_CREATE P_DUPLICATE P_OF P_TABLE objname P_IN cd_storage_list
  ;

drop_duplicate:
    P_DROP P_DUPLICATE P_OF P_TABLE objname
  ;

cd_storage_list:
    cd_storage_elem
  | cd_storage_list COMMA cd_storage_elem
  ;

cd_storage_elem:
    dbslice
  | mr_1989 dbspace_plist
  ;

mr_1989: %empty ;

dbslice:
    str_id
  ;

dbspace_plist:
    LPAREN rr_list RPAREN
  ;

set_pload_file:
    P_SET P_PLOAD P_FILE P_TO str_string op_append
      {
        p_clause *r = nullptr;
        if (p_new_clause(&r, 68, $6, $5) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(r);
      }
  | P_SET P_PLOAD P_FILE P_TO host_object op_append
      {
        p_clause *r = nullptr;
        if (p_new_clause(&r, 141, $6, $5) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(r);
      }
  ;

/* ---- Fragmentation ---------------------------------------------------------------------- */

frag_method_kvd:
    hash_method
  | hybrid_method
  | range_method
  ;

hash_method:
    P_HASH op_col_name_list P_IN rr_list
  ;

hybrid_method:
    P_HYBRID op_col_name_list P_EXPRESSION hybrid_frag_list
  ;

hybrid_frag_list:
    hybrid_frag_expr
  | hybrid_frag_list COMMA hybrid_frag_expr
  ;

/* The condition forms of a fragment expression, each followed by its storage. */
hybrid_frag_expr:
    frag_expr
  | P_REMAINDER P_IN dbspace_plist
  | expr P_IN dbspace_plist
  | expr rel_op expr P_IN dbspace_plist
  | expr rel_op anyall LPAREN query RPAREN P_IN dbspace_plist
  | expr P_IS P_NULL P_IN dbspace_plist
  | expr P_IS P_NOT P_NULL P_IN dbspace_plist
  | expr P_BETWEEN expr P_AND expr P_IN dbspace_plist
  | expr P_NOT P_BETWEEN expr P_AND expr P_IN dbspace_plist
  | expr P_IN in_list P_IN dbspace_plist
  | expr P_NOT P_IN in_list P_IN dbspace_plist
  | expr like_or_matches expr op_escape P_IN dbspace_plist
  | expr P_NOT like_or_matches expr op_escape P_IN dbspace_plist
  | P_EXISTS LPAREN query RPAREN P_IN dbspace_plist
  | mls_boolean LPAREN expr COMMA expr RPAREN P_IN dbspace_plist
  | boolean P_OR boolean P_IN dbspace_plist
  | boolean P_AND boolean P_IN dbspace_plist
  | P_NOT boolean P_IN dbspace_plist
  | LPAREN boolean RPAREN P_IN dbspace_plist
  ;

/* A space name followed by a number, which the lexer reads as one DECIMAL token. */
frag_expr_kvd:
    P_REMAINDER P_IN str_id DECIMAL
  | expr P_IN str_id DECIMAL
  | expr rel_op expr P_IN str_id DECIMAL
  | expr rel_op anyall LPAREN query RPAREN P_IN str_id DECIMAL
  | expr P_IS P_NULL P_IN str_id DECIMAL
  | expr P_IS P_NOT P_NULL P_IN str_id DECIMAL
  | expr P_BETWEEN expr P_AND expr P_IN str_id DECIMAL
  | expr P_NOT P_BETWEEN expr P_AND expr P_IN str_id DECIMAL
  | expr P_IN in_list P_IN str_id DECIMAL
  | expr P_NOT P_IN in_list P_IN str_id DECIMAL
  | expr like_or_matches expr op_escape P_IN str_id DECIMAL
  | expr P_NOT like_or_matches expr op_escape P_IN str_id DECIMAL
  | P_EXISTS LPAREN query RPAREN P_IN str_id DECIMAL
  | mls_boolean LPAREN expr COMMA expr RPAREN P_IN str_id DECIMAL
  | boolean P_OR boolean P_IN str_id DECIMAL
  | boolean P_AND boolean P_IN str_id DECIMAL
  | P_NOT boolean P_IN str_id DECIMAL
  | LPAREN boolean RPAREN P_IN str_id DECIMAL
  ;

range_method:
    range_spec P_IN range_dbspace_list op_range_rem_dbspace
  | P_HYBRID LPAREN range_spec RPAREN range_spec P_IN range_dbslice_list op_range_rem_dbslice
  ;

range_spec:
    P_RANGE LPAREN range_col RPAREN
  ;

range_col:
    col_name
  | col_name range_constant
  | col_name P_MAX range_constant
  | col_name range_constant range_constant
  | col_name IDENTIFIER mr_2037 range_constant P_MAX range_constant
  ;

/* The word before the lower bound is min. */
mr_2037:
    %empty
      {
        if (p_ext_expect_word($0, "min") != 0)
          YYABORT;
      }
  ;

range_constant:
    LONG
  | MINUS LONG
  ;

range_dbspace:
    dbsname
  ;

range_dbspace_list:
    range_dbspace
  | range_dbspace_list COMMA range_dbspace
  ;

op_range_rem_dbspace:
    %empty
  | P_REMAINDER P_IN range_dbspace
  ;

range_dbslice:
    dbsname
  | LPAREN range_dbspace_list RPAREN
  ;

range_dbslice_list:
    range_dbslice
  | range_dbslice_list COMMA range_dbslice
  ;

op_range_rem_dbslice:
    %empty
  | P_REMAINDER P_IN range_dbslice
  ;

dbsname:
    str_id
  | str_id DECIMAL
  ;

/* ---- Queries and data changes ----------------------------------------------------------- */

op_sel_w_upd:
    P_WITH P_UPDATE table_elem set_clause
      { $$ = $4; }
  ;

samplesize:
    nz_long P_SAMPLES P_OF
  ;

tabflags:
    P_LOCAL
  ;

intotemp_kvd:
    P_INTO P_SCRATCH str_id op_with_no_log
  | P_INTO P_EXTERNAL op_temp str_id using_clause
  ;

op_with_no_log:
    %empty
  | P_WITH P_NO P_LOG
  ;

u_query2:
    single_query union_type single_query
  | single_query union_type u_query2
  | u_query2 union_type single_query
  | LPAREN u_query2 RPAREN
      { $$ = $2; }
  ;

single_query:
    query
  | LPAREN query RPAREN
      { $$ = $2; }
  ;

/* ---- Indexes ---------------------------------------------------------------------------- */

op_idxrange:
    %empty
  | idxrange
  ;

idxrange:
    IDENTIFIER mr_2109 P_BY LPAREN range_col_list RPAREN
  ;

/* The word before BY is range. */
mr_2109:
    %empty
      {
        if (p_ext_expect_word($0, "range") != 0)
          YYABORT;
      }
  ;

range_col_list:
    range_col
  | range_col_list COMMA range_col
  ;

op_idxlockmode:
    %empty
  | idxlockmode
  ;

idxlockmode:
    P_LOCK P_MODE idxlocktype
  ;

idxlocktype:
    P_COARSE
  | P_NORMAL
  ;
