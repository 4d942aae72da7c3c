/* Table definitions: CREATE TABLE (with columns or OF TYPE), ALTER TABLE, DROP and RECOVER
   TABLE, ALTER FRAGMENT, and the clauses other statements borrow from them: columns with
   defaults and constraints, table constraints, storage (IN a space, FRAGMENT BY ...), PUT,
   extent sizes, lock modes, the access method, WITH options and the object modes.  Their
   `statement` alternatives build the p_stmt.  The options, modes and accumulators have
   their actions, and the constraints their records; the rules that build records from
   names, tables, columns and types keep their first symbol's value until those have
   records of their own. */
%code {
#include "parse_change.h"

namespace {

// The constraint being read as a new item of its kind, added by default.
int p_constr_item(intptr_t *out, int kind)
{
  p_constr *c = nullptr;
  p_tabitem *item = nullptr;
  if (p_new_constr(&c, kind, P_ITEM_ADD) != 0 || p_new_tabitem(&item, kind, c, P_ITEM_ADD) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(item);
  return 0;
}

int p_alter_frag_make(intptr_t *out, int object_kind, intptr_t object, intptr_t op)
{
  p_alter_frag *a = nullptr;
  if (p_new_alter_frag(&a, object_kind, reinterpret_cast<p_tabref *>(object),
                       reinterpret_cast<p_frag_op *>(op)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(a);
  return 0;
}

int p_frag_op_make(intptr_t *out, int operation, int32_t rowids, intptr_t subject,
                   intptr_t second)
{
  p_frag_op *f = nullptr;
  if (p_new_frag_op(&f, operation, rowids, reinterpret_cast<void *>(subject),
                    reinterpret_cast<void *>(second)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(f);
  return 0;
}

int p_attach_make(intptr_t *out, intptr_t table, int kind, intptr_t condition,
                  intptr_t position)
{
  p_attach_node *n = nullptr;
  if (p_new_attach_node(&n, reinterpret_cast<p_tabref *>(table), kind,
                        reinterpret_cast<p_expr *>(condition),
                        reinterpret_cast<p_frag_pos *>(position)) != 0)
    return -1;
  *out = reinterpret_cast<intptr_t>(n);
  return 0;
}

} // namespace
}
%%
/* ---- Statements --------------------------------------------------------------------------- */

create_table:
    P_CREATE op_tabtype P_TABLE table_elem1 LPAREN create_table_list RPAREN mr_522
      op_withopt_list op_directory op_blobstore op_fextsize op_nextsize op_lockmode
      op_using_am
  | P_CREATE op_tabtype P_TABLE table_elem1 P_OF P_TYPE table_elem1 op_tab_cons_pat_list
      op_under mr_524 op_withopt_list op_directory op_blobstore op_fextsize op_nextsize
      op_lockmode op_using_am
  ;

/* Before the WITH list: the WITH options start empty. */
mr_522:
    %empty
      { p_withopts = 0; }
  ;

mr_524:
    %empty
      { p_withopts = 0; }
  ;

create_table_list:
    create_table_item
  | create_table_list COMMA create_table_item
  ;

create_table_item:
    column_pat
  | tab_cons_pat
  ;

op_tab_cons_pat_list:
    %empty
      { $$ = 0; }
  | LPAREN mr_527 tab_cons_pat_list RPAREN
      { $$ = $3; }
  ;

/* The constraints of the list are added. */
mr_527:
    %empty
      { p_tabitem_op = P_ITEM_ADD; }
  ;

alter_table:
    P_ALTER P_TABLE mr_533 table_elem1 alter_table_list
  ;

/* Every ALTER TABLE option starts unset. */
mr_533:
    %empty
      { p_alteracc_reset(); }
  ;

alter_table_list:
    alter_table_item
  | alter_table_list COMMA alter_table_item
  ;

alter_table_item:
    P_ADD LPAREN mr_537 column_pat_list RPAREN
  | P_ADD column_pat
  | P_DROP LPAREN drop_collist RPAREN
  | P_DROP str_id
  | P_MODIFY LPAREN mr_542 column_pat_list RPAREN
  | P_MODIFY column_pat
  | P_DROP P_CONSTRAINT LPAREN drop_conlist RPAREN
  | P_DROP P_CONSTRAINT objname
  | P_ADD P_CONSTRAINT tab_cons_pat
  | P_ADD P_CONSTRAINT LPAREN mr_548 tab_cons_pat_list RPAREN
  | P_PUT blobstore_spec
  | nextsize
      { p_alteracc.next_extent = static_cast<int32_t>($1); $$ = 0; }
  | P_MODIFY nextsize
      { p_alteracc.next_extent = static_cast<int32_t>($2); $$ = 0; }
  | lockmode
      { p_alteracc.lockmode = static_cast<int32_t>($1); $$ = 0; }
  | P_MODIFY lockmode
      { p_alteracc.lockmode = static_cast<int32_t>($2); $$ = 0; }
  | P_ADD P_ROWIDS
      { p_alteracc.rowids = 128; $$ = 0; }
  | P_DROP P_ROWIDS
      { p_alteracc.rowids = 256; $$ = 0; }
  | P_ADD P_REF
      { p_alteracc.ref = 1024; $$ = 0; }
  | P_DROP P_REF
      { p_alteracc.ref = 2048; $$ = 0; }
  | P_DROP P_TYPE
      {
        p_alteracc.type = 8192;
        p_alteracc.type_name = nullptr;
        $$ = 0;
      }
  | P_ADD P_TYPE table_elem1
      {
        p_alteracc.type = 4096;
        p_alteracc.type_name = reinterpret_cast<p_tabref *>($3);
        $$ = 0;
      }
  | P_MODIFY am_alter_amparam
  | P_ADD P_CRCOLS
      { p_alteracc.crcols = 32768; $$ = 0; }
  | P_DROP P_CRCOLS
      { p_alteracc.crcols = 262144; $$ = 0; }
  | tableclass
      { p_alteracc.tableclass = static_cast<int32_t>($1); $$ = 0; }
  ;

/* The items of an ADD list are added, those of a MODIFY list modified, the constraints of
   an ADD CONSTRAINT list added. */
mr_537:
    %empty
      { p_tabitem_op = P_ITEM_ADD; }
  ;

mr_542:
    %empty
      { p_tabitem_op = P_ITEM_MODIFY; }
  ;

mr_548:
    %empty
      { p_tabitem_op = P_ITEM_ADD; }
  ;

tableclass:
    P_TYPE LPAREN tabletype RPAREN
      { $$ = $3; }
  ;

tabletype:
    P_RAW
      { $$ = 524288; }
  | P_STANDARD
      { $$ = 1048576; }
  | P_STATIC
      { $$ = 0; }
  | P_OPERATIONAL
      { $$ = 0; }
  ;

am_alter_amparam:
    using_am
  | P_USING LPAREN am_opt_list RPAREN
  | P_USING P_DEFAULT
  ;

drop_collist:
    str_id
  | drop_collist COMMA str_id
  ;

/* A dropped constraint carries only its name. */
drop_conlist:
    objname
      {
        p_constr_acc.name = reinterpret_cast<p_tabref *>($1);
        p_constr *c = nullptr;
        p_tabitem *item = nullptr;
        if (p_new_constr(&c, P_ITEM_UNIQUE, P_ITEM_DROP) != 0 ||
            p_new_tabitem(&item, P_ITEM_UNIQUE, c, P_ITEM_DROP) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(item);
      }
  | drop_conlist COMMA objname
      {
        p_constr_acc.name = reinterpret_cast<p_tabref *>($3);
        p_constr *c = nullptr;
        p_tabitem *item = nullptr;
        if (p_new_constr(&c, P_ITEM_UNIQUE, P_ITEM_DROP) != 0 ||
            p_new_tabitem(&item, P_ITEM_UNIQUE, c, P_ITEM_DROP) != 0)
          YYABORT;
        p_tabitem_append(reinterpret_cast<p_tabitem *>($1), item);
      }
  ;

drop_table:
    P_DROP P_TABLE table_elem1 drop_behavior
      {
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_DROP, static_cast<int32_t>($4),
                             reinterpret_cast<p_tabref *>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

recover_table:
    P_RECOVER P_TABLE table_elem1
      {
        p_table_stmt *t = nullptr;
        if (p_new_table_stmt(&t, P_TAB_RECOVER, 0, reinterpret_cast<p_tabref *>($3)) != 0)
          YYABORT;
        $$ = reinterpret_cast<intptr_t>(t);
      }
  ;

drop_behavior:
    %empty
      { $$ = 0; }
  | P_RESTRICT
      { $$ = 65536; }
  | P_CASCADE
      { $$ = 131072; }
  ;

op_tabtype:
    %empty
      { $$ = 0; }
  | P_TEMP
      { $$ = 16; }
  | P_RAW
      { $$ = 524288; }
  | P_STANDARD
      { $$ = 1048576; }
  | P_SCRATCH
      { $$ = 0; }
  | P_STATIC
      { $$ = 0; }
  | P_OPERATIONAL
      { $$ = 0; }
  ;

/* ---- Table options ------------------------------------------------------------------------ */

op_withopt_list:
    %empty
      { $$ = 0; }
  | withopt_list
  ;

withopt_list:
    P_WITH with_opt
      { $$ = p_withopts; }
  | withopt_list P_WITH with_opt
      { $$ = $1 | p_withopts; }
  ;

with_opt:
    P_NO P_LOG
      { p_withopts |= 2; }
  | P_ROWIDS
      {
        p_withopts |= 128;
        p_flags |= 2;
      }
  | P_REF
      {
        p_withopts |= 1024;
        p_flags |= 2;
      }
  | P_CRCOLS
      {
        p_withopts |= 32768;
        p_flags |= 2;
      }
  ;

op_rowids:
    %empty
      { $$ = 0; }
  | P_WITH P_ROWIDS
      { $$ = 128; }
  ;

op_log:
    %empty
      { $$ = 0; }
  | P_WITH P_NO P_LOG
      { $$ = 2; }
  ;

op_lockmode:
    %empty
      { $$ = 0; }
  | P_LOCK P_MODE locktype
      {
        $$ = $3;
        p_flags |= 2;
      }
  ;

lockmode:
    P_LOCK P_MODE LPAREN locktype RPAREN
      {
        $$ = $4;
        p_flags |= 2;
      }
  ;

locktype:
    P_PAGE
      { $$ = 4; }
  | P_ROW
      { $$ = 8; }
  | P_PAGE COMMA P_ROW
      { $$ = 12; }
  | P_TABLE
      { $$ = 0; }
  ;

op_fextsize:
    %empty
      { $$ = 0; }
  | P_EXTENT P_SIZE nz_long
      {
        $$ = $3;
        p_flags |= 2;
      }
  ;

op_nextsize:
    %empty
      { $$ = 0; }
  | nextsize
  ;

nextsize:
    P_NEXT P_SIZE nz_long
      {
        $$ = $3;
        p_flags |= 2;
      }
  ;

op_using_am:
    %empty
      { $$ = 0; }
  | using_am
  ;

using_am:
    P_USING objname op_am_opt_list
  ;

op_am_opt_list:
    %empty
      { $$ = 0; }
  | LPAREN am_opt_list RPAREN
      { $$ = $2; }
  ;

am_opt_list:
    am_opt
  | am_opt_list COMMA am_opt
  ;

am_opt:
    str_id EQUAL name_str
  ;

/* ---- Storage and PUT clauses -------------------------------------------------------------- */

op_directory:
    %empty
      { $$ = 0; }
  | P_IN str_id_string
  | P_FRAGMENT P_BY frag_method
  | P_IN str_id DECIMAL
      { $$ = 0; }
  ;

frag_method:
    rr_method
  | P_EXPRESSION op_opclass frag_list
  | frag_method_kvd
      { $$ = 0; }
  ;

op_opclass:
    %empty
      { $$ = 0; }
  | P_USING str_id
  ;

rr_method:
    P_ROUND P_ROBIN P_IN rr_list
      { $$ = $4; }
  ;

rr_list:
    rr_frag
  | rr_list COMMA rr_frag
  ;

rr_frag:
    str_id
  | str_id DECIMAL
      { $$ = 0; }
  ;

frag_list:
    frag_expr
  | frag_list COMMA frag_expr
  ;

/* A fragment: REMAINDER or a condition, and its space.  The conditions are those of
   `boolean`, each followed by IN and the space; a space named by a plain identifier is read
   as the IN list of `expr IN in_list`. */
frag_expr:
    P_REMAINDER P_IN str_id
  | expr P_IN str_id
  | expr P_IN in_list
  | expr rel_op expr P_IN str_id
  | expr rel_op anyall LPAREN query RPAREN P_IN str_id
  | expr P_IS P_NULL P_IN str_id
  | expr P_IS P_NOT P_NULL P_IN str_id
  | expr P_BETWEEN expr P_AND expr P_IN str_id
  | expr P_NOT P_BETWEEN expr P_AND expr P_IN str_id
  | expr P_IN in_list P_IN str_id
  | expr P_NOT P_IN in_list P_IN str_id
  | expr like_or_matches expr op_escape P_IN str_id
  | expr P_NOT like_or_matches expr op_escape P_IN str_id
  | P_EXISTS LPAREN query RPAREN P_IN str_id
  | mls_boolean LPAREN expr COMMA expr RPAREN P_IN str_id
  | boolean P_OR boolean P_IN str_id
  | boolean P_AND boolean P_IN str_id
  | P_NOT boolean P_IN str_id
  | LPAREN boolean RPAREN P_IN str_id
  | frag_expr_kvd
      { $$ = 0; }
  ;

op_blobstore:
    %empty
      { $$ = 0; }
  | P_PUT blobstore_spec_list
      { $$ = $2; }
  ;

blobstore_spec_list:
    blobstore_spec
  | blobstore_spec_list COMMA blobstore_spec
  ;

blobstore_spec:
    str_id P_IN LPAREN spacelist RPAREN op_blobflags
  ;

spacelist:
    %empty
      { $$ = 0; }
  | spacename
  | spacelist COMMA spacename
  ;

spacename:
    str_id
  ;

/* Without an option list a column has no options and no extent size. */
op_blobflags:
    %empty
      {
        p_putacc_reset();
        $$ = 0;
      }
  | LPAREN mr_609 blob_flag_list RPAREN
      { $$ = p_putacc.options; }
  ;

/* An option list starts with no options and no extent size. */
mr_609:
    %empty
      { p_putacc_reset(); }
  ;

blob_flag_list:
    blob_flag_types
  | blob_flag_list COMMA blob_flag_types
  ;

blob_flag_types:
    blob_log_flags
  | blob_extentsize
  | blob_integ_flags
  | blob_access_flags
  ;

/* Two options of one group are reported, and both are kept. */
blob_log_flags:
    P_LOG
      { p_putacc_option(P_PUT_LOG, P_PUT_LOG | P_PUT_NO_LOG); }
  | P_NO P_LOG
      { p_putacc_option(P_PUT_NO_LOG, P_PUT_LOG | P_PUT_NO_LOG); }
  ;

blob_extentsize:
    P_EXTENT P_SIZE nz_long
      { p_putacc_extent(static_cast<int32_t>($3)); }
  ;

blob_integ_flags:
    P_HIGH P_INTEG
      { p_putacc_option(P_PUT_HIGH_INTEG, P_PUT_HIGH_INTEG | P_PUT_MODERATE_INTEG); }
  | P_MODERATE P_INTEG
      { p_putacc_option(P_PUT_MODERATE_INTEG, P_PUT_HIGH_INTEG | P_PUT_MODERATE_INTEG); }
  ;

blob_access_flags:
    P_KEEP P_ACCESS P_TIME
      { p_putacc_option(P_PUT_KEEP_ACCESS, P_PUT_KEEP_ACCESS | P_PUT_NO_KEEP_ACCESS); }
  | P_NO P_KEEP P_ACCESS P_TIME
      { p_putacc_option(P_PUT_NO_KEEP_ACCESS, P_PUT_KEEP_ACCESS | P_PUT_NO_KEEP_ACCESS); }
  ;

/* ---- ALTER FRAGMENT ----------------------------------------------------------------------- */

alter_fragment:
    P_ALTER P_FRAGMENT P_ON P_TABLE objname frag_op
      {
        if (p_alter_frag_make(&$$, P_AFRAG_TABLE, $5, $6) != 0)
          YYABORT;
      }
  | P_ALTER P_FRAGMENT P_ON P_INDEX objname frag_op
      {
        if (p_alter_frag_make(&$$, P_AFRAG_INDEX, $5, $6) != 0)
          YYABORT;
      }
  ;

frag_op:
    frag_add
  | frag_drop
  | frag_modify
  | frag_init
  | frag_attach
  | frag_detach
  ;

frag_add:
    P_ADD rr_frag
      {
        if (p_frag_op_make(&$$, P_FOP_ADD, 0, $2, 0) != 0)
          YYABORT;
      }
  | P_ADD frag_expr frag_pos
      {
        if (p_frag_op_make(&$$, P_FOP_ADD, 0, $2, $3) != 0)
          YYABORT;
      }
  ;

frag_pos:
    %empty
      { $$ = 0; }
  | P_BEFORE str_id
  | P_AFTER str_id
  ;

frag_drop:
    P_DROP str_id
  ;

frag_modify:
    P_MODIFY modfrag_pat_list
      {
        if (p_frag_op_make(&$$, P_FOP_MODIFY, 0, $2, 0) != 0)
          YYABORT;
      }
  ;

modfrag_pat_list:
    modfrag_pat
  | modfrag_pat_list COMMA modfrag_pat
  ;

modfrag_pat:
    str_id P_TO frag_expr
  ;

frag_init:
    P_INIT op_rowids op_directory
  ;

frag_attach:
    P_ATTACH attach_list
      {
        if (p_frag_op_make(&$$, P_FOP_ATTACH, 0, $2, 0) != 0)
          YYABORT;
      }
  ;

attach_list:
    attach_node
  | attach_list COMMA attach_node
      {
        p_attach_node_append(reinterpret_cast<p_attach_node *>($1),
                             reinterpret_cast<p_attach_node *>($3));
      }
  ;

attach_node:
    objname
      {
        if (p_attach_make(&$$, $1, 0, 0, 0) != 0)
          YYABORT;
      }
  | objname P_AS P_REMAINDER
      {
        if (p_attach_make(&$$, $1, 1, 0, 0) != 0)
          YYABORT;
      }
  | objname P_AS boolean frag_pos
      {
        if (p_attach_make(&$$, $1, 0, $3, $4) != 0)
          YYABORT;
      }
  ;

frag_detach:
    P_DETACH str_id objname
  ;

/* ---- Columns and constraints -------------------------------------------------------------- */

column_pat_list:
    column_pat
  | column_pat_list COMMA column_pat
  ;

column_pat:
    str_id col_datatype op_default mr_732 op_col_constr_list op_before
  ;

/* The column's definition, from its name, type and default, before its constraints. */
mr_732:
    %empty
  ;

op_default:
    %empty
      { $$ = 0; }
  | P_DEFAULT mr_728 ins_value_elem
      {
        p_typeacc.length = static_cast<int32_t>($2);
        $$ = $3;
      }
  ;

/* The type's length, kept across the default value. */
mr_728:
    %empty
      { $$ = p_typeacc.length; }
  ;

op_before:
    %empty
      { $$ = 0; }
  | P_BEFORE str_id
  ;

op_col_constr_list:
    op_notnull
  | op_notnull col_constr_list
  ;

op_notnull:
    %empty
      { $$ = 0; }
  | P_NOT P_NULL op_constr_name op_objmode
  ;

col_constr_list:
    col_constr
  | col_constr_list col_constr
  ;

col_constr:
    col_constr_item op_constr_name op_objmode
  ;

/* The kind of the column's constraint; what it holds goes into the accumulator. */
col_constr_item:
    uniqcon
      { $$ = $1 == 128 ? P_ITEM_PRIMARY : P_ITEM_UNIQUE; }
  | P_REFERENCES table_elem1 op_col_name_list del_rule
      {
        p_constr_acc.key = reinterpret_cast<void *>($2);
        p_constr_acc.refcols = reinterpret_cast<p_colref *>($3);
        p_constr_acc.delete_rule = static_cast<char>($4);
        $$ = P_ITEM_FOREIGN;
      }
  | P_CHECK LPAREN bool_expr RPAREN
      {
        p_constr_acc.second = reinterpret_cast<void *>($3);
        $$ = P_ITEM_CHECK;
      }
  ;

/* The constraints of a list take its operation. */
tab_cons_pat_list:
    tab_cons_pat
      { reinterpret_cast<p_tabitem *>($1)->operation = p_tabitem_op; }
  | tab_cons_pat_list COMMA tab_cons_pat
      {
        reinterpret_cast<p_tabitem *>($3)->operation = p_tabitem_op;
        p_tabitem_append(reinterpret_cast<p_tabitem *>($1), reinterpret_cast<p_tabitem *>($3));
      }
  ;

tab_cons_pat:
    tab_constr op_constr_name op_objmode
      {
        auto *c = static_cast<p_constr *>(reinterpret_cast<p_tabitem *>($1)->payload);
        c->name = reinterpret_cast<p_tabref *>($2);
        c->mode = static_cast<int32_t>($3);
        if ($2 != 0)
          p_flags |= 4;
      }
  ;

tab_constr:
    uniq_pat
  | ref_pat
  | chk_pat
  ;

uniq_pat:
    uniqcon LPAREN col_name_list RPAREN
      {
        p_constr_acc.key = reinterpret_cast<void *>($3);
        if (p_constr_item(&$$, $1 == 128 ? P_ITEM_PRIMARY : P_ITEM_UNIQUE) != 0)
          YYABORT;
      }
  ;

ref_pat:
    P_FOREIGN P_KEY LPAREN col_name_list RPAREN P_REFERENCES table_elem1 op_col_name_list
      del_rule
      {
        p_constr_acc.second = reinterpret_cast<void *>($4);
        p_constr_acc.key = reinterpret_cast<void *>($7);
        p_constr_acc.refcols = reinterpret_cast<p_colref *>($8);
        p_constr_acc.delete_rule = static_cast<char>($9);
        if (p_constr_item(&$$, P_ITEM_FOREIGN) != 0)
          YYABORT;
      }
  ;

chk_pat:
    P_CHECK LPAREN bool_expr RPAREN
      {
        p_constr_acc.second = reinterpret_cast<void *>($3);
        p_constr_acc.key = nullptr;
        if (p_constr_item(&$$, P_ITEM_CHECK) != 0)
          YYABORT;
      }
  ;

del_rule:
    %empty
      { $$ = P_DELRULE_RESTRICT; }
  | P_ON P_DELETE mr_716 P_CASCADE
      {
        $$ = P_DELRULE_CASCADE;
        p_flags |= 2 | 4;
      }
  ;

/* The lexer allows optimizer directives after every DELETE; not after ON DELETE. */
mr_716:
    %empty
      { p_dir_disarm(); }
  ;

op_constr_name:
    %empty
      { $$ = 0; }
  | P_CONSTRAINT objname
      { $$ = $2; }
  ;

op_unique:
    %empty
      { $$ = 0; }
  | unique
  ;

unique:
    P_UNIQUE
      { $$ = 64; }
  | P_DISTINCT
      {
        $$ = 64;
        p_flags |= 4;
      }
  ;

uniqcon:
    unique
  | P_PRIMARY P_KEY
      { $$ = 128; }
  ;

/* ---- Modes -------------------------------------------------------------------------------- */

constrmode:
    objmode
  | xcheckmode
      { p_flags |= 2; }
  ;

xcheckmode:
    P_IMMEDIATE
      { $$ = P_MODE_IMMEDIATE; }
  | P_DEFERRED
      { $$ = P_MODE_DEFERRED; }
  ;

objmode:
    enable_disable
  | P_FILTERING op_filtermode
      { $$ = $2; }
  ;

op_objmode:
    op_enable_disable
  | P_FILTERING op_filtermode
      { $$ = $2; }
  ;

op_filtermode:
    %empty
      { $$ = P_MODE_FILTERING; }
  | P_WITH P_ERROR
      { $$ = P_MODE_FILTER_ERROR; }
  | P_WITHOUT P_ERROR
      { $$ = P_MODE_FILTERING; }
  ;
