/* Databases, sessions and administration: CREATE, START, DROP, ROLLFORWARD and CLOSE
   DATABASE and DATABASE; roles and SET DBPASSWORD; server GUIDs; RENAME; BEGIN, COMMIT and
   ROLLBACK; the SET statements of the session; LOCK and UNLOCK TABLE; audits; UPDATE
   STATISTICS; DEBUG; optical clusters and volumes; START and STOP VIOLATIONS.
   The statements' records come later: for now the alternatives keep their first symbol's
   value, and the small codes and the statement flags are set where they are read.  UPDATE
   STATISTICS lets numbers take the locale's decimal point while it is read. */
%code {
/* Semantic error 14 (-201) at the current token; the parse fails. */
#define P_SESS_REJECT()                                                                       \
  do {                                                                                        \
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);                                    \
    YYABORT;                                                                                  \
  } while (0)
}
%%

/* ---- Databases -------------------------------------------------------------------------- */

create_database:
    P_CREATE P_DATABASE mr_932 database op_dbspace op_buf_with_log
  ;

start_database:
    P_START P_DATABASE mr_934 database with_log
      { p_flags |= 1; }
  ;

drop_database:
    P_DROP P_DATABASE mr_936 database password_clause
  ;

declare_database:
    P_DATABASE mr_938 database op_exclusive password_clause
  ;

close_database:
    P_CLOSE P_DATABASE
  ;

forward_database:
    P_ROLLFORWARD P_DATABASE database
      { p_flags |= 1; }
  ;

mr_932: %empty ;
mr_934: %empty ;
mr_936: %empty ;
mr_938: %empty ;

database:
    dbname
  | host_object
  | str_host
  ;

op_dbspace:
    %empty
      { $$ = 0; }
  | P_IN str_id
      { $$ = $2; p_flags |= 2; }
  | P_IN host_object
      { $$ = $2; p_flags |= 2; }
  | P_IN str_host
      { $$ = $2; }
  ;

/* A database started with a log names its log file. */
with_log:
    P_WITH P_NO P_LOG
      { $$ = 0; }
  | P_WITH P_LOG op_logname op_dbmode
      {
        if ($3 == 0)
          P_SESS_REJECT();
        $$ = $3;
      }
  ;

/* A buffered log cannot go with MODE ANSI. */
op_buf_with_log:
    %empty
      { $$ = 0; }
  | P_WITH op_buffered P_LOG op_logname op_dbmode
      {
        if ($2 != 0 && $5 != 0)
          P_SESS_REJECT();
        $$ = $4;
        p_flags |= $4 != 0 ? 1 : 2;
      }
  ;

op_buffered:
    %empty
      { $$ = 0; }
  | P_BUFFERED
      { $$ = 2; p_flags |= 2; }
  ;

op_logname:
    %empty
      { $$ = 0; }
  | P_IN str_string
      { $$ = $2; }
  ;

op_dbmode:
    %empty
      { $$ = 0; }
  | P_MODE P_ANSI
      { $$ = 1; }
  ;

op_exclusive:
    %empty
      { $$ = 0; }
  | P_EXCLUSIVE
      { $$ = 4; }
  ;

password_clause:
    %empty
      { $$ = 0; }
  | P_USING P_DBPASSWD password_string
      { $$ = $3; }
  ;

/* ---- Roles and passwords ---------------------------------------------------------------- */

create_role:
    P_CREATE P_ROLE role
  ;

drop_role:
    P_DROP P_ROLE role
  ;

set_role_pwd:
    P_SET P_ROLE P_NONE
      { p_flags |= 2 | 4; }
  | P_SET P_ROLE P_NULL
      { p_flags |= 2 | 4; }
  | P_SET P_ROLE role
  | P_SET P_DBPASSWD for_user P_TO password
  ;

role:
    user_id
      { p_flags |= 2 | 4 | 0x80000; }
  ;

for_user:
    %empty
      { $$ = 0; }
  | P_FOR e_user_id
      { $$ = $2; }
  ;

e_user_id:
    user_id
  | host_object
  ;

password:
    P_NULL
      { $$ = 0; p_flags |= 2 | 4 | 0x100000; }
  | password_string
  ;

password_string:
    str_string
      { p_flags |= 2 | 4 | 0x100000; }
  ;

/* ---- Server GUIDs ----------------------------------------------------------------------- */

create_serverguid:
    P_CREATE P_SERVERGUID mr_965 guidservername
  ;

drop_serverguid:
    P_DROP P_SERVERGUID mr_967 guidservername
  ;

alter_serverguid:
    P_ALTER P_SERVERGUID mr_969 guidservername
  ;

mr_965: %empty ;
mr_967: %empty ;
mr_969: %empty ;

guidservername:
    str_id
  | str_string
  | str_id ATSIGN str_id
  | str_string ATSIGN str_id
  ;

/* ---- RENAME and transactions ------------------------------------------------------------ */

rename_object:
    P_RENAME P_TABLE objname P_TO str_id
  | P_RENAME P_COLUMN tabcol P_TO str_id
  | P_RENAME P_DATABASE mr_973 str_id_to_str_id password_clause
  | P_RENAME P_INDEX objname P_TO str_id
  | P_RENAME P_SEQUENCE objname P_TO str_id
  ;

mr_973: %empty ;

xtion_stmt:
    P_COMMIT op_work
  | P_ROLLBACK op_work op_savepoint
  | P_BEGIN op_work op_repl
      { p_flags |= 4; }
  ;

op_work:
    %empty
      { p_flags |= 4; }
  | P_WORK
  ;

op_repl:
    %empty
  | P_WITHOUT P_REPLICATION
      { p_flags |= 0x800; }
  ;

op_savepoint:
    %empty
      { $$ = 0; }
  | P_TO nz_long
      { $$ = $2; p_flags |= 4; }
  ;

/* ---- Label settings --------------------------------------------------------------------- */

set_macdac:
    P_SET P_SESSION P_LEVEL P_TO mls_label
      { p_flags |= 8; }
  | P_SET P_SESSION P_AUTHORIZATION P_TO e_name_expr
  ;

set_tblhi:
    P_SET P_TABLE P_HIGH P_FOR table_elem1 P_TO mls_label
      { p_flags |= 8; }
  ;

set_lvlext:
    P_SET op_fextsize op_nextsize P_FOR table_elem1 P_AT expr
      { p_flags |= 8; }
  ;

/* ---- SET statements --------------------------------------------------------------------- */

/* SET OPTIMIZATION MEDIUM is refused. */
set_lock_log:
    P_SET P_LOCK P_MODE P_TO lock_mode
  | P_SET op_buffered P_LOG
      { p_flags |= 2; }
  | P_SET P_ISOLATION isolation_mode
      { p_flags |= 2; }
  | P_SET P_EXPLAIN explain_mode
  | P_SET P_IMPLICIT P_TRANSACTION implicittx_mode
  | P_SET P_OPTIM opt_mode
      {
        if ($3 == 78)
          P_SESS_REJECT();
      }
  | P_SET P_OPTIM opt_goal
  | P_SET P_SKINHIBIT skopt_mode
      { p_flags |= 2 | 0x40; }
  | P_SET P_SKSHOW skopt_mode
      { p_flags |= 2 | 0x40; }
  | P_SET P_SKSMALL skopt_mode
      { p_flags |= 2 | 0x40; }
  | P_SET P_PDQPRIORITY pdq_mode
      { p_flags |= 2; }
  | P_SET P_TRANSACTION transaction_mode
      { p_flags |= 4; }
  | P_SET str_id P_CACHE stmt_cache_mode
      { p_flags |= 2; }
  ;

lock_mode:
    P_WAIT
      { $$ = 44; }
  | P_WAIT nz_long
      { $$ = 44; p_flags |= 2; }
  | P_NOT P_WAIT
      { $$ = 0; }
  ;

isolation_mode:
    isotype
  | P_TO isotype
  ;

isotype:
    P_DIRTY P_READ op_dirtyread
  | P_COMMITTED P_READ op_committedread
  | P_CURSOR P_STABILITY op_cursorstability
  | P_REPEATABLE P_READ
  ;

op_dirtyread:
    %empty
  | P_WITH P_WARNING
  | P_RETAIN P_UPDATE P_LOCKS
  | P_WITH P_WARNING P_RETAIN P_UPDATE P_LOCKS
  ;

op_committedread:
    %empty
  | P_RETAIN P_UPDATE P_LOCKS
  ;

op_cursorstability:
    %empty
  | P_RETAIN P_UPDATE P_LOCKS
  ;

implicittx_mode:
    P_ON
  | P_OFF
  ;

stmt_cache_mode:
    P_ON
  | P_OFF
  ;

skopt_mode:
    %empty
  | P_ON
  | P_OFF
  ;

explain_mode:
    P_ON
  | P_OFF
  | P_ON P_AVOID_EXECUTE
  | P_ALL_VMRT
  | P_FILE P_TO expr op_append
  ;

opt_mode:
    P_LOW
      { $$ = 65; }
  | P_MED
      { $$ = 78; }
  | P_HIGH
      { $$ = 64; }
  ;

opt_goal:
    P_ALL_ROWS
  | P_FIRST_ROWS
  ;

/* Of the negative priorities only -1 is taken. */
pdq_mode:
    P_OFF
      { $$ = 0; }
  | P_LOW
      { $$ = 1; }
  | P_HIGH
      { $$ = -2; }
  | P_DEFAULT
      { $$ = -1; }
  | LONG
  | MINUS LONG
      {
        if ($2 != 1)
          P_SESS_REJECT();
        $$ = -1;
      }
  ;

transaction_mode:
    access_mode
  | P_ISOLATION P_LEVEL isolation_level
  | access_mode COMMA P_ISOLATION P_LEVEL isolation_level
  | P_ISOLATION P_LEVEL isolation_level COMMA access_mode
  ;

access_mode:
    P_READ P_WRITE
  | P_READ P_ONLY
  ;

isolation_level:
    P_READ P_UNCOMMITTED
      { $$ = 14; p_flags |= 2; }
  | P_READ P_COMMITTED
      { $$ = 7; p_flags |= 2; }
  | P_REPEATABLE P_READ
      { $$ = 28; p_flags |= 2; }
  | P_SERIALIZABLE
      { $$ = 91; p_flags |= 2; }
  ;

set_object_mode:
    P_SET object_type_list setobjlist constrmode
  ;

/* A type named twice is reported; the statement is still built. */
object_type_list:
    object_type
  | object_type_list COMMA object_type
      {
        if (($1 & $3) != 0)
          p_sem_error_read_on(14);
        $$ = $1 | $3;
      }
  ;

object_type:
    P_CONSTRAINTS
      { $$ = 1; }
  | P_TRIGGERS
      { $$ = 4; }
  | P_INDEXES
      { $$ = 2; }
  ;

setobjlist:
    P_ALL_VMRT
  | P_FOR objname
  | objlist
  ;

objlist:
    objname
  | objlist COMMA objname
  ;

set_dataskip:
    P_SET P_DATASKIP dskip_spec
  ;

dskip_spec:
    P_ON str_id_list
  | P_ON
  | P_OFF
  | P_DEFAULT
  ;

set_res:
    P_SET P_TABLE objname op_str_id_list res_state
  | P_SET P_INDEX objname op_str_id_list res_state
  ;

res_state:
    P_MEMORY_RESIDENT
  | P_NON_RESIDENT
  ;

set_debug_file:
    P_SET P_DEBUG P_FILE P_TO expr op_append
  ;

op_append:
    %empty
  | P_WITH P_APPEND
  ;

/* ---- Tables, audits, statistics, debugging ---------------------------------------------- */

lock_table:
    P_LOCK P_TABLE table_elem1 P_IN tblkmode P_MODE
  | P_UNLOCK P_TABLE table_elem1
  ;

tblkmode:
    P_SHARE
  | P_EXCLUSIVE
  ;

create_audit:
    P_CREATE P_AUDIT P_FOR table_elem1 P_IN str_string
  ;

drop_audit:
    P_DROP P_AUDIT P_FOR table_elem1
  ;

/* From STATISTICS to the end of the statement a number may use the locale's decimal point;
   the statement's record ends that again. */
setstat:
    updatekw_plus_directives P_STATISTICS
      { p_locdecimal = 1; }
  ;

update_statistics:
    setstat stat_mode op_stat_resl op_dropdist
      { p_locdecimal = 0; }
  | setstat P_FOR P_TABLE op_stat_resl
      { p_locdecimal = 0; }
  | setstat P_FOR P_TABLE only_table_elem op_col_name_list op_stat_resl op_dropdist
      { p_locdecimal = 0; }
  | setstat P_FOR P_TABLE dropdist
      { p_locdecimal = 0; }
  | setstat opt_mode P_FOR P_TABLE stat_resl
      { p_locdecimal = 0; }
  | setstat opt_mode P_FOR P_TABLE only_table_elem op_col_name_list op_stat_resl op_dropdist
      { p_locdecimal = 0; }
  | setstat opt_mode P_FOR P_TABLE op_stat_resl dropdist
      { p_locdecimal = 0; }
  | setstat opt_mode P_FOR P_TABLE
      { p_locdecimal = 0; }
  | setstat P_FOR us_routine_spec
      { $$ = $3; }
  ;

us_routine_spec:
    us_routine_type
      { p_locdecimal = 0; }
  | us_routine_type objname
      { p_locdecimal = 0; }
  | us_routine_type objname LPAREN op_decl_type_list_no_qualifier RPAREN
      { p_locdecimal = 0; }
  | P_SPECIFIC us_routine_type mr_182 specific_name
      { p_locdecimal = 0; }
  ;

mr_182: %empty ;

us_routine_type:
    P_FUNCTION
  | P_PROCEDURE
  | P_ROUTINE
  ;

stat_mode:
    %empty
  | opt_mode
  ;

stat_resl:
    P_RESOLUTION arith_lit
  | P_RESOLUTION arith_lit arith_lit
  ;

op_stat_resl:
    %empty
  | P_RESOLUTION arith_lit
  | P_RESOLUTION arith_lit arith_lit
  ;

dropdist:
    P_DROP P_DISTRIBUTIONS
  | P_DISTRIBUTIONS P_ONLY
  ;

op_dropdist:
    %empty
  | P_DROP P_DISTRIBUTIONS
  | P_DISTRIBUTIONS P_ONLY
  ;

arith_lit:
    pos_constant
  | PLUS pos_constant
  | MINUS pos_constant
  ;

debug_statement:
    P_DEBUG nz_long
      { p_flags |= 4; }
  ;

/* ---- Optical storage and violations ----------------------------------------------------- */

create_optical_cluster:
    P_CREATE P_OPTICAL P_CLUSTERED objname P_FOR objname LPAREN index_col_list RPAREN
        P_ON LPAREN index_col_list RPAREN op_clstrsize
      { p_flags |= 2 | 0x10; }
  ;

drop_optical_cluster:
    P_DROP P_OPTICAL P_CLUSTERED objname
      { p_flags |= 2 | 0x10; }
  ;

alter_optical_cluster:
    P_ALTER P_OPTICAL P_CLUSTERED objname op_clstrsize
      { p_flags |= 2 | 0x10; }
  ;

op_clstrsize:
    %empty
  | P_CLUSTERSIZE nz_long
  ;

re_optical_volume:
    control_op family volume
      { p_flags |= 2 | 0x10; }
  ;

control_op:
    P_RESERVE
  | P_RELEASE
  ;

family:
    col_name
  | str_string
  | host_var_expr
  ;

volume:
    col_name
  | LONG
  | host_var_expr
  ;

set_mounting_timeout:
    P_SET P_MOUNTING P_TIMEOUT P_TO wait_op
      { p_flags |= 2 | 0x10; }
  ;

wait_op:
    P_WAIT
  | P_NOT P_WAIT
  | LONG
  ;

start_violations:
    P_START P_VIOLATIONS P_TABLE P_FOR table_elem1 op_using op_maxrows
  ;

stop_violations:
    P_STOP P_VIOLATIONS P_TABLE P_FOR table_elem1
  ;

op_using:
    %empty
  | P_USING col_name COMMA col_name
  | P_USING col_name
  ;

op_maxrows:
    %empty
  | P_MAX P_ROWS nz_long
  ;
