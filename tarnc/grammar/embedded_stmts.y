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
