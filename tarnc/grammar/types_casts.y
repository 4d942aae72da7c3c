/* Column types as columns, fields, casts and routine parameters write them, with the
   DATETIME and INTERVAL qualifiers and the INTERVAL literal; and the statements that define
   types and type-like objects: row, opaque, constructed and distinct types, domains, casts,
   operator classes, access methods, aggregates and sequences.
   The empty rules named mr_<n> run their action before the rest of their alternative is
   read. */
%%

/* ---- Column types ------------------------------------------------------------------------ */

col_datatype:
    col_type
  | table_elem1
  ;

col_type:
    ansi_type
  | nonansi_type
  | nls_type
  | row_type
  | coll_type
  | cst_type
  | P_LVARCHAR op_1arg
  | mr_1575 P_BOOLEAN
  ;

mr_1575:
    %empty
  ;

ansi_type:
    P_INT
  | P_INTEGER
  | P_SMALLINT
  | P_CHAR op_1arg
  | P_REAL
  | P_FLOAT op_1arg
  | P_DOUBLE P_PRECISION
  | P_DECIMAL dec_args
  ;

nonansi_nonblobref_type:
    P_SERIAL op_1arg
  | P_SMALLFLOAT
  | P_DATE
  | P_DATETIME dtqual
  | P_INTERVAL invqual
  | P_MONEY dec_args
  | P_INT8
  | P_SERIAL8 ser8_start
  ;

nonansi_type:
    nonansi_nonblobref_type
  | blob_type
  | P_REF ref_args
  ;

blob_type:
    P_BYTE op_bspace
  | P_TEXT op_bspace
  | varchar_type op_2arg
  ;

varchar_type:
    P_VARCHAR
  | P_CHAR P_VARYING
  ;

nls_type:
    P_NCHAR op_1arg
  | P_NVARCHAR op_2arg
  ;

/* The source types of distinct types and casts. */
builtin_type:
    ansi_type
  | nonansi_nonblobref_type
  | nls_type
  | varchar_type op_2arg
  ;

op_1arg:
    %empty
  | LPAREN nz_long RPAREN
  ;

op_2arg:
    op_1arg
  | LPAREN nz_long COMMA LONG RPAREN
  ;

dec_args:
    %empty
  | LPAREN nz_long RPAREN
  | LPAREN nz_long COMMA LONG RPAREN
  ;

ser8_start:
    %empty
  | LPAREN startval RPAREN
  ;

startval:
    long_val
  | nz_int8
  ;

op_bspace:
    %empty
  | P_IN P_TABLE
  | P_IN str_id_string
  ;

ref_args:
    LPAREN type_name RPAREN
  ;

row_type:
    P_ROW LPAREN row_pat_list RPAREN
  ;

row_pat_list:
    row_pat
  | row_pat_list COMMA row_pat
  ;

row_pat:
    str_id col_datatype op_efld_notnull
  | P_ROW col_datatype op_efld_notnull
  | col_datatype
  ;

op_efld_notnull:
    %empty
  | P_NOT P_NULL
  ;

set_list_multiset:
    P_SET
  | P_LIST
  | P_MULTISET
  ;

coll_type:
    set_list_multiset LPAREN col_datatype P_NOT P_NULL RPAREN
  ;

cst_type:
    table_elem1 LPAREN cst_subtype RPAREN
  ;

cst_subtype:
    col_datatype
  ;

type_name:
    str_id
  | user_id DOT str_id
  ;

/* ---- DATETIME and INTERVAL qualifiers, the INTERVAL literal --------------------------------- */

time_unit:
    P_YEAR
  | P_MONTH
  | P_DAY
  | P_HOUR
  | P_MINUTE
  | P_SECOND
  | P_FRACTION
  ;

etime_unit:
    time_unit op_1arg
  ;

dtqual:
    time_unit P_TO etime_unit
  ;

invqual:
    dtqual
  | time_unit LPAREN nz_long RPAREN P_TO etime_unit
  ;

inv_lit:
    P_INTERVAL LPAREN mr_799 invqual
  ;

/* The literal's text is read raw up to its ')', which the lexer would not hand over as it
   stands; the server text gets the text and the ')'. */
mr_799:
    %empty
      {
        char *text = p_read_paren_text();
        if (text == nullptr)
          YYABORT;
        p_srvtext_append(text);
        p_srvtext_append(")");
        $$ = reinterpret_cast<intptr_t>(text);
      }
  ;

/* ---- Row types ---------------------------------------------------------------------------- */

create_nrow_type:
    P_CREATE P_ROW P_TYPE table_elem1 LPAREN create_efld_list RPAREN op_under
  | P_CREATE P_ROW P_TYPE table_elem1 P_UNDER table_elem1
  ;

op_under:
    %empty
  | P_UNDER table_elem1
  ;

create_efld_list:
    create_efld_item
  | create_efld_list COMMA create_efld_item
  ;

create_efld_item:
    str_id col_datatype op_efld_notnull
  ;

drop_nrow_type:
    P_DROP P_ROW P_TYPE table_elem1 P_RESTRICT
  ;

/* ---- Opaque and constructed types --------------------------------------------------------- */

create_bt:
    P_CREATE P_OPAQUE P_TYPE type_name LPAREN bt_attr RPAREN
  ;

create_cst:
    P_CREATE P_CONSTYPE P_TYPE type_name LPAREN bt_attr RPAREN
  ;

bt_attr:
    P_INTERNALLEN EQUAL bt_len
  | P_INTERNALLEN EQUAL bt_len COMMA op_bt_mod_list
  ;

bt_len:
    LONG
  | P_VARIABLE
  ;

op_bt_mod_list:
    bt_mod
  | op_bt_mod_list COMMA bt_mod
  ;

bt_mod:
    P_ALIGN EQUAL LONG
  | P_PASSEDBYVALUE
  | P_MAXLEN EQUAL LONG
  | P_CANNOTHASH
  | P_DISTRBINARY
  | P_ISCANONICAL
  | P_DONOTDISTRIBUTE
  | P_DISTREFERENCES
  ;

alter_bt:
    P_ALTER P_OPAQUE P_TYPE type_name LPAREN bt_alter_list RPAREN
  ;

alter_cst:
    P_ALTER P_CONSTYPE P_TYPE type_name LPAREN bt_alter_list RPAREN
  ;

bt_alter_list:
    bt_alter_element
  | bt_alter_list COMMA bt_alter_element
  ;

bt_alter_element:
    P_ADD distmodifier
  | P_DROP distmodifier
  ;

distmodifier:
    P_DISTRBINARY
  | P_ISCANONICAL
  | P_DONOTDISTRIBUTE
  | P_DISTREFERENCES
  ;

drop_type:
    P_DROP P_TYPE type_name P_RESTRICT
  ;

/* ---- Domains and distinct types ----------------------------------------------------------- */

create_domain:
    P_CREATE P_DOMAIN dom_table_elem op_as col_type op_dom_notnull
  ;

dom_table_elem:
    table_elem1
  ;

op_as:
    %empty
  | P_AS
  ;

op_dom_notnull:
    %empty
  | P_NOT P_NULL
  ;

drop_domain:
    P_DROP P_DOMAIN table_elem1
  ;

create_distinct_type:
    P_CREATE P_DISTINCT P_TYPE type_name P_AS type_name
  | P_CREATE P_DISTINCT P_TYPE type_name P_AS builtin_type
  ;

/* ---- Casts and operator classes ----------------------------------------------------------- */

create_cast:
    P_CREATE create_cast_mode P_CAST LPAREN cast_type P_AS cast_type cast_routine_name RPAREN
  ;

create_cast_mode:
    %empty
  | P_IMPLICIT
  | P_EXPLICIT
  ;

cast_type:
    builtin_type
  | type_name
  ;

cast_routine_name:
    %empty
  | P_WITH str_id
  | P_WITH user_id DOT str_id
  ;

drop_cast:
    P_DROP P_CAST LPAREN cast_type P_AS cast_type RPAREN
  ;

create_opclass:
    P_CREATE P_OPCLASS objname P_FOR objname P_STRATEGIES LPAREN opc_strat_list RPAREN
      P_SUPPORT LPAREN op_opc_sup_list RPAREN
  ;

opc_strat_list:
    func_signature
  | opc_strat_list COMMA func_signature
  ;

func_signature:
    objname
  | objname LPAREN op_decl_type_list RPAREN
  ;

op_opc_sup_list:
    %empty
  | opc_sup_list
  ;

opc_sup_list:
    opc_sup
  | opc_sup_list COMMA opc_sup
  ;

opc_sup:
    objname
  ;

drop_opclass:
    P_DROP P_OPCLASS objname P_RESTRICT
  ;

/* ---- Access methods ------------------------------------------------------------------------ */

create_access_method:
    P_CREATE am_type P_ACCESS_METHOD objname LPAREN am_purpose_list RPAREN
  ;

am_type:
    P_PRIMARY
  | P_SECONDARY
  ;

am_purpose_list:
    am_purpose
  | am_purpose_list COMMA am_purpose
  ;

am_purpose:
    str_id EQUAL constant
  | str_id EQUAL objname
  | str_id
  ;

alter_access_method:
    P_ALTER P_ACCESS_METHOD objname am_alter_purpose_list
  ;

am_alter_purpose_list:
    am_alter_purpose
  | am_alter_purpose_list COMMA am_alter_purpose
  ;

am_alter_purpose:
    P_ADD am_purpose
  | P_MODIFY am_purpose
  | P_DROP am_purpose
  ;

drop_access_method:
    P_DROP P_ACCESS_METHOD objname P_RESTRICT
  ;

/* ---- Aggregates ---------------------------------------------------------------------------- */

create_aggregate:
    P_CREATE P_AGGREGATE type_name P_WITH LPAREN agg_modifier_list RPAREN
  ;

drop_aggregate:
    P_DROP P_AGGREGATE type_name
  ;

agg_modifier_list:
    agg_modifier
  | agg_modifier_list COMMA agg_modifier
  ;

agg_modifier:
    str_id EQUAL str_id
  | P_HANDLESNULLS
  | P_EXECUTEANYWHERE
  ;

/* ---- Sequences ----------------------------------------------------------------------------- */

create_sequence:
    P_CREATE P_SEQUENCE mr_478 objname op_inc_by op_start_with op_maxvalue op_minvalue
      op_cycle op_cache op_seq_order
  ;

mr_478:
    %empty
  ;

op_inc_by:
    %empty
  | seq_inc_by
  ;

seq_inc_by:
    P_INCREMENT P_BY p_n_long
  ;

op_start_with:
    %empty
  | seq_start_with
  ;

seq_start_with:
    P_START P_WITH seq_const
  ;

op_maxvalue:
    %empty
  | seq_maxvalue
  ;

seq_maxvalue:
    P_MAXVALUE seq_const
  | P_NOMAXVALUE
  ;

op_minvalue:
    %empty
  | seq_minvalue
  ;

seq_minvalue:
    P_MINVALUE seq_const
  | P_NOMINVALUE
  ;

op_cycle:
    %empty
  | seq_cycle
  ;

seq_cycle:
    P_CYCLE
  | P_NOCYCLE
  ;

op_cache:
    %empty
  | seq_cache
  ;

seq_cache:
    P_CACHE nz_long
  | P_NOCACHE
  ;

op_seq_order:
    %empty
  | seq_order
  ;

seq_order:
    P_ORDER
  | P_NOORDER
  ;

seq_const:
    seq_constant
  | MINUS seq_constant
  ;

seq_constant:
    LONG
  | DECIMAL
  | INT8
  ;

alter_sequence:
    P_ALTER P_SEQUENCE mr_512 objname alter_sequence_list
  ;

mr_512:
    %empty
  ;

alter_sequence_list:
    alter_sequence_item
  | alter_sequence_item alter_sequence_list
  ;

alter_sequence_item:
    seq_inc_by
  | seq_maxvalue
  | seq_minvalue
  | seq_cycle
  | seq_cache
  | seq_order
  ;

drop_sequence:
    P_DROP P_SEQUENCE objname
  ;
