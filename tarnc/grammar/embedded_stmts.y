/* The dispatch of statements and the statements of embedded SQL: cursors, dynamic SQL,
   descriptors, collection and row variables, diagnostics, WHENEVER, connections, the session
   switches of the embedded library, routines created from a text, the SQLCONTEXT brackets,
   and host-variable references. */
%code {
/* A statement alternative's p_stmt of the kind: p_stmtflags and the flag bits taken into
   p_flags first; the bare form takes neither. */
#define P_STMT(out, body, kind, bits)                                                        \
  do {                                                                                        \
    if (p_stmt_make(&(out), reinterpret_cast<void *>(body), (kind), (bits)) != 0)            \
      YYABORT;                                                                                \
  } while (0)
#define P_STMT_BARE(out, body, kind)                                                          \
  do {                                                                                        \
    if (p_stmt_make_bare(&(out), reinterpret_cast<void *>(body), (kind)) != 0)               \
      YYABORT;                                                                                \
  } while (0)
}
%code {
#include "zq_langinfo.h"

#include <string>

namespace {

/* The raw text of a DATETIME or INTERVAL value of SET DESCRIPTOR, up to its ')', in *out;
   the server text gets the text and the ')'.  0, or -1 without memory. */
int emb_paren_text(intptr_t *out)
{
  char *text = p_read_paren_text();
  if (text == nullptr)
    return -1;
  p_srvtext_append(text);
  p_srvtext_append(")");
  *out = reinterpret_cast<intptr_t>(text);
  return 0;
}

/* A host variable's subscript, after its '[': the text up to the matching ']' (nested
   brackets counted, line ends as blanks), after which the lexer goes on; a text holding ';'
   is semantic error 14.  *out: the subscript expression.  0, or -1 (the parse fails). */
int emb_host_subscript(intptr_t *out)
{
  zq_locale *loc = p_locale();
  int maxlen = loc != nullptr ? zq_mb_loc_max(loc) : 1;
  if (maxlen < 1)
    maxlen = 1;
  const size_t keep = 1023 - static_cast<size_t>(maxlen);
  std::string text;
  bool cut = false;
  int depth = 0;
  for (;;) {
    int c = p_lex_getc();
    if (c == 0)
      break;
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      if (depth == 0)
        break;
      --depth;
    }
    if (c == '\n')
      c = ' ';
    char one[16];
    const zq_wchar w = static_cast<zq_wchar>(c);
    const int n = p_wcs_to_mbs(loc, one, sizeof one, &w, 1);
    if (n <= 0)
      continue;
    if (text.size() + static_cast<size_t>(n) > keep) {
      cut = true;
      continue;
    }
    text.append(one, static_cast<size_t>(n));
  }
  if (cut)
    p_error(-33020);
  p_ls.ls_insubscript = 0;
  if (text.find(';') != std::string::npos) {
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);
    return -1;
  }
  char *copy = nullptr;
  p_name *name = nullptr;
  p_operand *operand = nullptr;
  p_expr *expr = nullptr;
  if (p_tok_strdup(text.c_str(), &copy) != 0 || p_new_name(&name, 1, copy) != 0 ||
      p_new_name_expr(&operand, name) != 0 || p_new_operand_expr(&expr, P_EX_VALUE, operand) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(expr);
  return 0;
}

} // namespace
}
%%
/* Every kind of statement becomes one p_stmt of its kind; the statements that CREATE SCHEMA
   may hold come through schema_stmt, whose alternatives build theirs. */
statement:
    create_audit          { P_STMT($$, $1, 2, 5); }
  | drop_audit            { P_STMT($$, $1, 2, 5); }
  | create_database       { P_STMT($$, $1, 10, 4); }
  | drop_database         { P_STMT($$, $1, 10, 4); }
  | declare_database      { P_STMT($$, $1, 10, 4); }
  | close_database        { P_STMT($$, $1, 10, 4); }
  | start_database        { P_STMT($$, $1, 10, 5); }
  | forward_database      { P_STMT($$, $1, 10, 4); }
  | debug_statement       { P_STMT($$, $1, 11, 4); }
  | delete_stmt           { P_STMT($$, $1, 12, 0); }
  | drop_index            { P_STMT($$, $1, 17, 4); }
  | alter_index           { P_STMT($$, $1, 17, 4); }
  | insert_stmt           { P_STMT($$, $1, 18, 0); }
  | lock_table            { P_STMT($$, $1, 20, 4); }
  | revoke_priv           { P_STMT($$, $1, 25, 4); }
  | revoke_frag_priv      { P_STMT($$, $1, 25, 4); }
  | rename_object         { P_STMT($$, $1, 27, 4); }
  | create_role           { P_STMT($$, $1, 30, 4); }
  | drop_role             { P_STMT($$, $1, 30, 4); }
  | set_role_pwd          { P_STMT($$, $1, 30, 4); }
  | create_schema         { P_STMT($$, $1, 31, 0); }
  | query_block           { P_STMT($$, $1, 32, 0); }
  | set_lock_log          { P_STMT($$, $1, 33, 4); }
  | update_statistics     { P_STMT($$, $1, 35, 4); }
  | drop_synonym          { P_STMT($$, $1, 36, 4); }
  | alter_table           { P_STMT($$, $1, 37, 4); }
  | drop_table            { P_STMT($$, $1, 37, 4); }
  | recover_table         { P_STMT($$, $1, 37, 5); }
  | truncate_table        { P_STMT($$, $1, 37, 0); }
  | xtion_stmt            { P_STMT($$, $1, 38, 0); }
  | update_stmt           { P_STMT($$, $1, 41, 0); }
  | drop_view             { P_STMT($$, $1, 43, 4); }
  | pr_execute            { P_STMT($$, $1, 51, 0); }
  | create_routine        { P_STMT($$, $1, 56, 4); }
  | drop_routine          { P_STMT($$, $1, 56, 4); }
  | alter_routine         { P_STMT($$, $1, 56, 4); }
  | set_object_mode       { P_STMT($$, $1, 63, 4); }
  | set_debug_file        { P_STMT($$, $1, 70, 4); }
  | alter_optical_cluster { P_STMT($$, $1, 71, 4); }
  | drop_optical_cluster  { P_STMT($$, $1, 71, 4); }
  | set_mounting_timeout  { P_STMT($$, $1, 74, 4); }
  | re_optical_volume     { P_STMT($$, $1, 75, 4); }
  | drop_trigger          { P_STMT($$, $1, 77, 4); }
  | alter_fragment        { P_STMT($$, $1, 87, 6); }
  | set_dataskip          { P_STMT($$, $1, 88, 6); }
  | start_violations      { P_STMT($$, $1, 93, 4); }
  | stop_violations       { P_STMT($$, $1, 94, 4); }
  | set_macdac            { P_STMT($$, $1, 95, 6); }
  | set_tblhi             { P_STMT($$, $1, 98, 6); }
  | set_lvlext            { P_STMT($$, $1, 99, 6); }
  | drop_domain           { P_STMT($$, $1, 100, 6); }
  | drop_nrow_type        { P_STMT($$, $1, 101, 6); }
  | drop_cast             { P_STMT($$, $1, 103, 6); }
  | drop_type             { P_STMT($$, $1, 104, 6); }
  | create_access_method  { P_STMT($$, $1, 105, 4); }
  | alter_access_method   { P_STMT($$, $1, 105, 4); }
  | drop_access_method    { P_STMT($$, $1, 105, 4); }
  | create_opclass        { P_STMT($$, $1, 106, 4); }
  | drop_opclass          { P_STMT($$, $1, 106, 4); }
  | prepare_stmt          { P_STMT_BARE($$, $1, 108); }
  | declare_stmt          { P_STMT_BARE($$, $1, 109); }
  | free_stmt             { P_STMT($$, $1, 110, 4); }
  | flush_stmt            { P_STMT($$, $1, 111, 4); }
  | describe_stmt         { P_STMT($$, $1, 112, 4); }
  | open_stmt             { P_STMT_BARE($$, $1, 113); }
  | close_stmt            { P_STMT_BARE($$, $1, 114); }
  | execute_stmt          { P_STMT_BARE($$, $1, 115); }
  | fetch_stmt            { P_STMT_BARE($$, $1, 116); }
  | put_stmt              { P_STMT($$, $1, 117, 4); }
  | alloc_descriptor      { P_STMT_BARE($$, $1, 118); }
  | alloc_collection      { P_STMT_BARE($$, $1, 119); }
  | alloc_row             { P_STMT_BARE($$, $1, 120); }
  | dealloc_descriptor    { P_STMT_BARE($$, $1, 121); }
  | dealloc_collection    { P_STMT_BARE($$, $1, 122); }
  | dealloc_row           { P_STMT_BARE($$, $1, 123); }
  | get_descriptor        { P_STMT_BARE($$, $1, 124); }
  | set_descriptor        { P_STMT($$, $1, 125, 4); }
  | get_diag              { P_STMT_BARE($$, $1, 126); }
  | connection_stmt       { P_STMT_BARE($$, $1, 127); }
  | whenever_stmt         { P_STMT_BARE($$, $1, 128); }
  | execute_imm           { P_STMT($$, $1, 131, 4); }
  | create_func           { P_STMT($$, $1, 132, 4); }
  | autofree_stmt         { P_STMT_BARE($$, $1, 135); }
  | deferred_prep_stmt    { P_STMT_BARE($$, $1, 136); }
  | set_dormant           { P_STMT_BARE($$, $1, 138); }
  | begin_context         { P_STMT_BARE($$, $1, 139); }
  | end_context           { P_STMT_BARE($$, $1, 140); }
  | set_pload_file        { P_STMT($$, $1, 142, 4); }
  | set_res               { P_STMT($$, $1, 145, 6); }
  | drop_aggregate        { P_STMT($$, $1, 146, 4); }
  | drop_sequence         { P_STMT($$, $1, 156, 4); }
  | alter_sequence        { P_STMT($$, $1, 156, 4); }
  | create_serverguid     { P_STMT($$, $1, 157, 4); }
  | alter_serverguid      { P_STMT($$, $1, 157, 4); }
  | drop_serverguid       { P_STMT($$, $1, 157, 4); }
  | schema_stmt           
  | kvd_new_stmts         { p_plain_stmt = 1; $$ = 0; }
  | host_declaration      { P_STMT_BARE($$, $1, 134); }
  ;

schema_stmt:
    create_table           { P_STMT($$, $1, 37, 0); }
  | create_sequence        { P_STMT($$, $1, 156, 0); }
  | create_nrow_type       { P_STMT($$, $1, 101, 6); }
  | create_domain          { P_STMT($$, $1, 100, 6); }
  | create_bt              { P_STMT($$, $1, 104, 0); }
  | alter_bt               { P_STMT($$, $1, 152, 0); }
  | create_synonym         { P_STMT($$, $1, 36, 4); }
  | create_index           { P_STMT($$, $1, 17, 4); }
  | grant_priv             { P_STMT($$, $1, 25, 0); }
  | grant_db_priv          { P_STMT($$, $1, 25, 4); }
  | grant_frag_priv        { P_STMT($$, $1, 25, 0); }
  | create_view            { P_STMT($$, $1, 43, 0); }
  | create_optical_cluster { P_STMT($$, $1, 71, 4); }
  | create_trigger         { P_STMT($$, $1, 77, 4); }
  | create_distinct_type   { P_STMT($$, $1, 102, 6); }
  | create_cast            { P_STMT($$, $1, 103, 6); }
  | create_cst             { P_STMT($$, $1, 107, 4); }
  | alter_cst              { P_STMT($$, $1, 153, 4); }
  | create_aggregate       { P_STMT($$, $1, 146, 4); }
  ;

create_schema:
    P_CREATE P_SCHEMA P_AUTHORIZATION user_id schema_stmt_list
  ;

schema_stmt_list:
    %empty
      {
        p_in_schema = 1;
        $$ = 0;
      }
  | schema_stmt_list schema_stmt
      {
        if ($1 == 0)
          $$ = $2;
        else
          p_stmt_append(reinterpret_cast<p_stmt *>($1), reinterpret_cast<p_stmt *>($2));
      }
  ;

/* ---- Statements of embedded SQL ---------------------------------------------------------- */

alloc_collection:
    P_ALLOCATE P_COLLECTION sqlobj
  ;

alloc_descriptor:
    P_ALLOCATE P_DESCRIPTOR descriptor_name opt_occurrence
  ;

alloc_row:
    P_ALLOCATE P_ROW sqlobj
  ;

create_func:
    P_CREATE exec_rout_type P_FROM host_object_or_string
  ;

close_stmt:
    P_CLOSE sqlobj
  ;

dealloc_collection:
    P_DEALLOCATE P_COLLECTION sqlobj
  ;

dealloc_descriptor:
    P_DEALLOCATE P_DESCRIPTOR descriptor_name
  ;

dealloc_row:
    P_DEALLOCATE P_ROW sqlobj
  ;

declare_stmt:
    P_DECLARE sqlobj op_ctype P_CURSOR op_hold P_FOR for_part
  ;

describe_stmt:
    P_DESCRIBE sqlobj desc_using_args
  ;

exec_rout_type:
    P_FUNCTION
  | P_ROUTINE
  | P_PROCEDURE
  ;

execute_stmt:
    P_EXECUTE sqlobj exec_into_clause exec_using_clause
  ;

/* The text of EXECUTE IMMEDIATE is read with the lexer's EXECUTE IMMEDIATE mark set. */
mr_1750:
    %empty
      { p_ls.ls_execimm = 1; }
  ;

execute_imm:
    P_EXECUTE P_IMMEDIATE mr_1750 host_object_or_string
      { p_ls.ls_execimm = 0; }
  ;

fetch_stmt:
    P_FETCH direction sqlobj fetch_into_clause
  ;

flush_stmt:
    P_FLUSH sqlobj
  ;

free_stmt:
    P_FREE sqlobj
  ;

get_descriptor:
    P_GET P_DESCRIPTOR descriptor_name get_desc_clause
  ;

get_diag:
    P_GET P_DIAG diaginfo
  ;

open_stmt:
    P_OPEN sqlobj open_using_clause reoptimization
  ;

prepare_stmt:
    P_PREPARE sqlobj P_FROM host_object_or_string
  ;

put_stmt:
    P_PUT sqlobj put_clause
  ;

set_descriptor:
    P_SET P_DESCRIPTOR descriptor_name set_desc_clause
  ;

whenever_stmt:
    P_WHENEVER whenever_condition whenever_action
  ;

begin_context:
    P_BEGIN P_SQLCONTEXT P_OPTIM
  ;

end_context:
    P_END P_SQLCONTEXT P_OPTIM
  ;

autofree_stmt:
    P_SET P_AUTOFREE op_enable_disable op_cursor
  ;

op_cursor:
    %empty
  | P_FOR sqlobj
  ;

deferred_prep_stmt:
    P_SET P_DEFERRED_PREPARE op_enable_disable
  ;

set_dormant:
    P_SET P_DORMANT enable_disable
  ;

enable_disable:
    P_ENABLED
  | P_DISABLED
  ;

op_enable_disable:
    %empty
  | P_ENABLED
  | P_DISABLED
  ;

/* ---- Names, descriptors and values ------------------------------------------------------- */

sqlobj:
    host_object
  | str_id
  ;

host_object_or_strid:
    host_object
  | str_id
  ;

host_object_or_string:
    host_object
  | str_string
  ;

descriptor_name:
    host_object
  | str_string
  ;

int_or_host:
    LONG
  | host_object
  ;

desc_lit_host:
    host_object
  | str_string
  | plusormin LONG
  | P_DATETIME LPAREN mr_1771 op_dtqual
  | P_INTERVAL LPAREN mr_1773 opt_invqual
  ;

/* The raw text of a DATETIME or INTERVAL value up to its ')', which the server text gets
   too. */
mr_1771:
    %empty
      {
        if (emb_paren_text(&$$) != 0)
          YYABORT;
      }
  ;

mr_1773:
    %empty
      {
        if (emb_paren_text(&$$) != 0)
          YYABORT;
      }
  ;

opt_invqual:
    %empty
  | invqual
  ;

plusormin:
    %empty
  | MINUS
  | PLUS
  ;

opt_occurrence:
    %empty
  | P_WITH P_MAX int_or_host
  ;

desc_using_args:
    P_INTO str_id
  | P_USING P_SQL P_DESCRIPTOR descriptor_name
  ;

use_descriptor:
    P_USING P_DESCRIPTOR str_id
  | P_USING P_SQL P_DESCRIPTOR descriptor_name
  ;

into_descriptor:
    P_INTO P_DESCRIPTOR str_id
  | P_INTO P_SQL P_DESCRIPTOR descriptor_name
  ;

get_desc_clause:
    get_desc_field
  | P_VALUE int_or_host get_desc_list
  ;

set_desc_clause:
    set_desc_field
  | P_VALUE int_or_host set_desc_list
  ;

get_desc_field:
    host_object EQUAL str_id
  ;

set_desc_field:
    str_id EQUAL desc_lit_host
  ;

get_desc_list:
    get_desc_field
  | get_desc_list COMMA get_desc_field
  ;

set_desc_list:
    set_desc_field
  | set_desc_list COMMA set_desc_field
  ;

exec_use_lst:
    exec_use_elmt
  | exec_use_lst COMMA exec_use_elmt
  ;

diaginfo:
    stmt_info_list
  | P_EXCEPTION int_or_host stmt_info_list
  ;

stmt_info_list:
    except_info_item
  | stmt_info_list COMMA except_info_item
  ;

except_info_item:
    host_object EQUAL str_id
  ;

/* ---- Cursor clauses ---------------------------------------------------------------------- */

op_ctype:
    %empty
  | P_SCROLL
  ;

op_hold:
    %empty
  | P_WITH P_HOLD
  ;

for_part:
    host_object_or_strid
  | insert_stmt
  | query_block
  | pr_execute
  ;

direction:
    %empty
  | P_FIRST
  | P_LAST
  | P_PRIOR
  | P_PREVIOUS
  | P_NEXT
  | P_CURRENT
  | P_RELATIVE reltval
  | P_ABSOLUTE abslval
  | P_KEY keyop keyvalue
  | P_ROWID EQUAL abslval
  ;

abslval:
    host_object
  | LONG
  ;

reltval:
    host_object
  | plusormin LONG
  ;

keyop:
    %empty
  | EQUAL
  | GTHAN
  | GEQ
  ;

keyvalue:
    keylist
  | P_USING P_DESCRIPTOR str_id
  ;

keylist:
    host_object
  | keylist COMMA host_object
  ;

reoptimization:
    %empty
  | P_WITH P_REOPTIMIZATION
  ;

open_using_clause:
    %empty
  | P_USING open_use_lst
  | use_descriptor
  ;

open_use_lst:
    open_use_elmt
  | open_use_lst COMMA open_use_elmt
  ;

open_use_elmt:
    host_object
  ;

fetch_into_clause:
    %empty
  | P_INTO fetch_into_lst
  | use_descriptor
  ;

fetch_into_lst:
    output_object
  | fetch_into_lst COMMA output_object
  ;

exec_into_list:
    output_object
  | exec_into_list COMMA output_object
  ;

exec_into_clause:
    %empty
  | P_INTO exec_into_list
  | into_descriptor
  ;

exec_using_clause:
    %empty
  | P_USING exec_use_lst
  | use_descriptor
  ;

exec_use_elmt:
    input_object
  | str_string
  ;

put_clause:
    %empty
  | P_FROM exec_use_lst
  | use_descriptor
  ;

/* ---- WHENEVER and connections ------------------------------------------------------------ */

whenever_condition:
    P_SQLERROR
  | P_ERROR
  | P_NOT P_FOUND
  | P_SQLWARNING
  ;

whenever_action:
    P_CONTINUE
  | P_STOP
  | P_GO P_TO COLON str_id
  | P_GO P_TO str_id
  | P_GOTO COLON str_id
  | P_GOTO str_id
  | P_CALL str_id
  | P_CALL str_string
  ;

connection_stmt:
    P_CONNECT P_TO connect_spec
  | P_DISCONNECT dis_conn_name
  | P_SET P_CONNECTION set_conn_opt
  ;

connect_spec:
    P_DEFAULT opt_concurrent_tx
  | host_object_or_string opt_conn_name opt_user_clause opt_concurrent_tx
  ;

opt_conn_name:
    %empty
  | P_AS connection_name
  ;

connection_name:
    host_object_or_string
  ;

username:
    host_object_or_string
  ;

authentication:
    host_object
  ;

opt_user_clause:
    %empty
  | P_USER username
  | P_USER username P_USING authentication
  ;

opt_concurrent_tx:
    %empty
  | P_WITH P_CONCURRENT P_TRANSACTION
  ;

dis_conn_name:
    P_ALL_VMRT
  | P_CURRENT
  | P_DEFAULT
  | host_object_or_string
  ;

set_conn_opt:
    set_conn_name
  | set_conn_name P_DORMANT
  ;

set_conn_name:
    P_DEFAULT
  | P_CURRENT
  | host_object_or_string
  ;

/* ---- Host-variable references ---------------------------------------------------------------
   The lexer's host-object mode frames every reference, so that it hands over the C names,
   members and subscripts. */

mr_1813:
    %empty
      { p_ls.ls_hostobj = p_ls.ls_hostobj2 = 1; }
  ;

/* A '.' after a component continues the reference (mr_1819 is reduced there, before the
   reference itself is), so its rule comes first. */
link:
    mr_1819 DOT
  | P_ARROW
  ;

mr_1819:
    %empty
  ;

host_object:
    mr_1813 dollar_colon host_object_name
      {
        $$ = $3;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 0;
        p_ls.ls_colon = 0;
      }
  ;

dollar_colon:
    COLON
  | DOLLAR
  ;

opt_dollar_colon:
    %empty
  | dollar_colon
  ;

host_object_name:
    optional_ptr comp_list
  ;

optional_ptr:
    %empty
      { p_ls.ls_hostobj2 = 0; }
  | ptr_list
  ;

ptr_list:
    ptr
  | ptr_list ptr
  ;

ptr:
    STAR
  ;

comp_list:
    comp
  | comp_list link comp
  ;

comp:
    str_id optional_host_subscript_list
  ;

optional_host_subscript_list:
    %empty
  | host_subscript_list
  ;

host_subscript_list:
    host_subscript
  | host_subscript_list host_subscript
  ;

/* The subscript's text, read up to the matching ']'. */
host_subscript:
    LBRACK
      {
        if (emb_host_subscript(&$$) != 0)
          YYABORT;
      }
  ;

output_object:
    host_object ind_object
  ;

input_object:
    host_object ind_object
  ;

mr_1894:
    %empty
      {
        p_ls.ls_indicator = 1;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 1;
      }
  ;

mr_1896:
    %empty
      { p_ls.ls_indicator = 1; }
  ;

ind_object:
    %empty
  | mr_1894 P_INDICATOR opt_dollar_colon host_object_name
      {
        $$ = $4;
        p_ls.ls_indicator = 0;
        p_ls.ls_colon = 0;
        p_ls.ls_hostobj = p_ls.ls_hostobj2 = 0;
      }
  | mr_1896 host_object
      {
        $$ = $2;
        p_ls.ls_indicator = 0;
        p_ls.ls_colon = 0;
      }
  ;

/* Host variables inside SQL expressions and lists, for the other statement families. */
host_var_expr:
    host_object
  | str_host
  ;

host_var_list:
    output_object
  | host_var_list COMMA output_object
  ;

str_host:
    QMARK
  ;
