/* Table definitions: CREATE TABLE (with columns or OF TYPE), ALTER TABLE, DROP and RECOVER
   TABLE, ALTER FRAGMENT, and the clauses other statements borrow from them: columns with
   defaults and constraints, table constraints, storage (IN a space, FRAGMENT BY ...), PUT,
   extent sizes, lock modes, the access method, WITH options and the object modes.  Their
   `statement` alternatives build the p_stmt; the rules here keep their first symbol's
   value, except where an action steers the lexer. */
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
  ;

mr_524:
    %empty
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
  | LPAREN mr_527 tab_cons_pat_list RPAREN
  ;

/* The constraints of the list are added. */
mr_527:
    %empty
  ;

alter_table:
    P_ALTER P_TABLE mr_533 table_elem1 alter_table_list
  ;

/* Every ALTER TABLE option starts unset. */
mr_533:
    %empty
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
  | P_MODIFY nextsize
  | lockmode
  | P_MODIFY lockmode
  | P_ADD P_ROWIDS
  | P_DROP P_ROWIDS
  | P_ADD P_REF
  | P_DROP P_REF
  | P_DROP P_TYPE
  | P_ADD P_TYPE table_elem1
  | P_MODIFY am_alter_amparam
  | P_ADD P_CRCOLS
  | P_DROP P_CRCOLS
  | tableclass
  ;

/* The items of an ADD list are added, those of a MODIFY list modified, the constraints of
   an ADD CONSTRAINT list added. */
mr_537:
    %empty
  ;

mr_542:
    %empty
  ;

mr_548:
    %empty
  ;

tableclass:
    P_TYPE LPAREN tabletype RPAREN
  ;

tabletype:
    P_RAW
  | P_STANDARD
  | P_STATIC
  | P_OPERATIONAL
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

drop_conlist:
    objname
  | drop_conlist COMMA objname
  ;

drop_table:
    P_DROP P_TABLE table_elem1 drop_behavior
  ;

recover_table:
    P_RECOVER P_TABLE table_elem1
  ;

drop_behavior:
    %empty
  | P_RESTRICT
  | P_CASCADE
  ;

op_tabtype:
    %empty
  | P_TEMP
  | P_RAW
  | P_STANDARD
  | P_SCRATCH
  | P_STATIC
  | P_OPERATIONAL
  ;

/* ---- Table options ------------------------------------------------------------------------ */

op_withopt_list:
    %empty
  | withopt_list
  ;

withopt_list:
    P_WITH with_opt
  | withopt_list P_WITH with_opt
  ;

with_opt:
    P_NO P_LOG
  | P_ROWIDS
  | P_REF
  | P_CRCOLS
  ;

op_rowids:
    %empty
  | P_WITH P_ROWIDS
  ;

op_log:
    %empty
  | P_WITH P_NO P_LOG
  ;

op_lockmode:
    %empty
  | P_LOCK P_MODE locktype
  ;

lockmode:
    P_LOCK P_MODE LPAREN locktype RPAREN
  ;

locktype:
    P_PAGE
  | P_ROW
  | P_PAGE COMMA P_ROW
  | P_TABLE
  ;

op_fextsize:
    %empty
  | P_EXTENT P_SIZE nz_long
  ;

op_nextsize:
    %empty
  | nextsize
  ;

nextsize:
    P_NEXT P_SIZE nz_long
  ;

op_using_am:
    %empty
  | using_am
  ;

using_am:
    P_USING objname op_am_opt_list
  ;

op_am_opt_list:
    %empty
  | LPAREN am_opt_list RPAREN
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
  | P_IN str_id_string
  | P_FRAGMENT P_BY frag_method
  | P_IN str_id DECIMAL
  ;

frag_method:
    rr_method
  | P_EXPRESSION op_opclass frag_list
  | frag_method_kvd
  ;

op_opclass:
    %empty
  | P_USING str_id
  ;

rr_method:
    P_ROUND P_ROBIN P_IN rr_list
  ;

rr_list:
    rr_frag
  | rr_list COMMA rr_frag
  ;

rr_frag:
    str_id
  | str_id DECIMAL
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
  ;

op_blobstore:
    %empty
  | P_PUT blobstore_spec_list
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
  | spacename
  | spacelist COMMA spacename
  ;

spacename:
    str_id
  ;

op_blobflags:
    %empty
  | LPAREN mr_609 blob_flag_list RPAREN
  ;

/* A PUT option list starts with no options and no extent size. */
mr_609:
    %empty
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

blob_log_flags:
    P_LOG
  | P_NO P_LOG
  ;

blob_extentsize:
    P_EXTENT P_SIZE nz_long
  ;

blob_integ_flags:
    P_HIGH P_INTEG
  | P_MODERATE P_INTEG
  ;

blob_access_flags:
    P_KEEP P_ACCESS P_TIME
  | P_NO P_KEEP P_ACCESS P_TIME
  ;

/* ---- ALTER FRAGMENT ----------------------------------------------------------------------- */

alter_fragment:
    P_ALTER P_FRAGMENT P_ON P_TABLE objname frag_op
  | P_ALTER P_FRAGMENT P_ON P_INDEX objname frag_op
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
  | P_ADD frag_expr frag_pos
  ;

frag_pos:
    %empty
  | P_BEFORE str_id
  | P_AFTER str_id
  ;

frag_drop:
    P_DROP str_id
  ;

frag_modify:
    P_MODIFY modfrag_pat_list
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
  ;

attach_list:
    attach_node
  | attach_list COMMA attach_node
  ;

attach_node:
    objname
  | objname P_AS P_REMAINDER
  | objname P_AS boolean frag_pos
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
  | P_DEFAULT mr_728 ins_value_elem
  ;

/* The type's length, kept across the default value. */
mr_728:
    %empty
  ;

op_before:
    %empty
  | P_BEFORE str_id
  ;

op_col_constr_list:
    op_notnull
  | op_notnull col_constr_list
  ;

op_notnull:
    %empty
  | P_NOT P_NULL op_constr_name op_objmode
  ;

col_constr_list:
    col_constr
  | col_constr_list col_constr
  ;

col_constr:
    col_constr_item op_constr_name op_objmode
  ;

col_constr_item:
    uniqcon
  | P_REFERENCES table_elem1 op_col_name_list del_rule
  | P_CHECK LPAREN bool_expr RPAREN
  ;

tab_cons_pat_list:
    tab_cons_pat
  | tab_cons_pat_list COMMA tab_cons_pat
  ;

tab_cons_pat:
    tab_constr op_constr_name op_objmode
  ;

tab_constr:
    uniq_pat
  | ref_pat
  | chk_pat
  ;

uniq_pat:
    uniqcon LPAREN col_name_list RPAREN
  ;

ref_pat:
    P_FOREIGN P_KEY LPAREN col_name_list RPAREN P_REFERENCES table_elem1 op_col_name_list
      del_rule
  ;

chk_pat:
    P_CHECK LPAREN bool_expr RPAREN
  ;

del_rule:
    %empty
  | P_ON P_DELETE mr_716 P_CASCADE
  ;

/* The lexer allows optimizer directives after every DELETE; not after ON DELETE. */
mr_716:
    %empty
      { p_dir_disarm(); }
  ;

op_constr_name:
    %empty
  | P_CONSTRAINT objname
  ;

op_unique:
    %empty
  | unique
  ;

unique:
    P_UNIQUE
  | P_DISTINCT
  ;

uniqcon:
    unique
  | P_PRIMARY P_KEY
  ;

/* ---- Modes -------------------------------------------------------------------------------- */

constrmode:
    objmode
  | xcheckmode
  ;

xcheckmode:
    P_IMMEDIATE
  | P_DEFERRED
  ;

objmode:
    enable_disable
  | P_FILTERING op_filtermode
  ;

op_objmode:
    op_enable_disable
  | P_FILTERING op_filtermode
  ;

op_filtermode:
    %empty
  | P_WITH P_ERROR
  | P_WITHOUT P_ERROR
  ;
