/* Databases, sessions and administration: CREATE, START, DROP, ROLLFORWARD and CLOSE
   DATABASE and DATABASE; roles and SET DBPASSWORD; server GUIDs; RENAME; BEGIN, COMMIT and
   ROLLBACK; the SET statements of the session; LOCK and UNLOCK TABLE; audits; UPDATE
   STATISTICS; DEBUG; optical clusters and volumes; START and STOP VIOLATIONS.
   Each statement builds its record (session_nodes.h) or a p_clause of its kind; the
   database and server-GUID statements copy their accumulators.  UPDATE STATISTICS lets
   numbers take the locale's decimal point while it is read. */
%code {
#include "session_nodes.h"

/* Semantic error 14 (-201) at the current token; the parse fails. */
#define P_SESS_REJECT()                                                                       \
  do {                                                                                        \
    p_sem_error(p_pos_new(nullptr), 14, nullptr, nullptr);                                    \
    YYABORT;                                                                                  \
  } while (0)
/* A constructor's result: a failure fails the parse. */
#define P_SESS(call)                                                                          \
  do {                                                                                        \
    if ((call) != 0)                                                                          \
      YYABORT;                                                                                \
  } while (0)

namespace {

template <typename T> T *sess_as(intptr_t v) { return reinterpret_cast<T *>(v); }
template <typename T> intptr_t sess_v(T *p) { return reinterpret_cast<intptr_t>(p); }

/* The seconds of SET LOCK MODE TO WAIT n and the mode of SET DATASKIP, read by the
   statement's rule. */
intptr_t sess_lock_seconds = 0;
intptr_t sess_dskip_mode = 0;

int sess_clause(intptr_t *out, int kind, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0,
                intptr_t d = 0)
{
  p_clause *r = nullptr;
  if (p_new_clause(&r, kind, a, b, c, d) != 0)
    return -1;
  *out = sess_v(r);
  return 0;
}

int sess_db(intptr_t *out, int operation, int32_t options, intptr_t space, intptr_t log,
            intptr_t password)
{
  p_db_stmt *r = nullptr;
  if (p_new_db_stmt(&r, operation, options, p_qual_db, p_qual_server, sess_as<p_name>(space),
                    sess_as<p_name>(log), sess_as<p_name>(password)) != 0)
    return -1;
  *out = sess_v(r);
  return 0;
}

int sess_role(intptr_t *out, int operation, intptr_t name, intptr_t password)
{
  p_role_stmt *r = nullptr;
  if (p_new_role_stmt(&r, operation, sess_as<p_name>(name), sess_as<p_name>(password)) != 0)
    return -1;
  *out = sess_v(r);
  return 0;
}

int sess_guid(intptr_t *out, int operation)
{
  p_guid_stmt *r = nullptr;
  if (p_new_guid_stmt(&r, operation) != 0)
    return -1;
  *out = sess_v(r);
  return 0;
}

/* A host-variable reference as a name of kind 141. */
int sess_hostname(intptr_t *out, intptr_t hostref)
{
  p_name *n = nullptr;
  if (p_new_hostvar_name(&n, sess_as<void>(hostref)) != 0)
    return -1;
  *out = sess_v(n);
  return 0;
}

/* UPDATE STATISTICS: ONLY(table) is mode 17. */
int sess_stats(intptr_t *out, int mode, intptr_t target, intptr_t columns, intptr_t resolution,
               intptr_t level, intptr_t distributions, intptr_t types = 0,
               intptr_t specific = 0, int written = 0)
{
  p_tabref *t = sess_as<p_tabref>(target);
  if (mode == 1 && t != nullptr && (t->options & 1) != 0)
    mode = 17;
  p_updstats *r = nullptr;
  if (p_new_updstats(&r, mode, t, sess_as<p_colref>(columns), sess_as<p_expr>(resolution),
                     static_cast<int>(level), static_cast<int>(distributions),
                     sess_as<p_param>(types), sess_as<p_tabref>(specific), written) != 0)
    return -1;
  *out = sess_v(r);
  return 0;
}

/* An expression of the kind holding the record. */
int sess_opexpr(intptr_t *out, int kind, intptr_t record)
{
  p_expr *e = nullptr;
  if (p_new_operand_expr(&e, kind, sess_as<void>(record)) != 0)
    return -1;
  *out = sess_v(e);
  return 0;
}

/* An integer literal as an expression of kind 40. */
int sess_int_expr(intptr_t *out, int32_t value)
{
  p_operand *o = nullptr;
  if (p_new_int_operand(&o, value) != 0)
    return -1;
  return sess_opexpr(out, P_EX_VALUE, sess_v(o));
}

/* A string as an expression of kind 40 over a name operand. */
int sess_string_expr(intptr_t *out, intptr_t literal)
{
  p_operand *o = nullptr;
  if (p_new_name_expr(&o, sess_as<p_name>(literal)) != 0)
    return -1;
  return sess_opexpr(out, P_EX_VALUE, sess_v(o));
}

} // namespace
}
%%

/* ---- Databases -------------------------------------------------------------------------- */

create_database:
    P_CREATE P_DATABASE mr_932 database op_dbspace op_buf_with_log
      { P_SESS(sess_db(&$$, P_DB_CREATE, p_dbopt_word, $5, $6, 0)); }
  ;

start_database:
    P_START P_DATABASE mr_934 database with_log
      {
        P_SESS(sess_db(&$$, P_DB_START, p_dbopt_word, 0, $5, 0));
        p_flags |= 1;
      }
  ;

drop_database:
    P_DROP P_DATABASE mr_936 database password_clause
      { P_SESS(sess_db(&$$, P_DB_DROP, p_dbopt_word, 0, 0, $5)); }
  ;

declare_database:
    P_DATABASE mr_938 database op_exclusive password_clause
      { P_SESS(sess_db(&$$, P_DB_DATABASE, p_dbopt_word | static_cast<int32_t>($4), 0, 0, $5)); }
  ;

close_database:
    P_CLOSE P_DATABASE
      {
        p_db_stmt *r = nullptr;
        P_SESS(p_new_db_stmt(&r, P_DB_CLOSE, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
        $$ = sess_v(r);
      }
  ;

forward_database:
    P_ROLLFORWARD P_DATABASE database
      {
        P_SESS(sess_db(&$$, P_DB_ROLLFORWARD, p_dbopt_word, 0, 0, 0));
        p_flags |= 1;
      }
  ;

/* Each database statement starts its options afresh. */
mr_932: %empty { p_dbopt_word = 0; } ;
mr_934: %empty { p_dbopt_word = 0; } ;
mr_936: %empty { p_dbopt_word = 0; } ;
mr_938: %empty { p_dbopt_word = 0; } ;

database:
    dbname
  | host_object
      {
        p_name *n = nullptr;
        P_SESS(p_new_hostvar_name(&n, sess_as<void>($1)));
        p_dbopt_word |= P_DBO_HOSTVAR;
        p_qual_db = n;
        p_qual_server = nullptr;
      }
  | str_host
      {
        p_qual_db = sess_as<p_name>($1);
        p_qual_server = nullptr;
      }
  ;

op_dbspace:
    %empty
      { $$ = 0; }
  | P_IN str_id
      {
        p_name_fold(sess_as<p_name>($2));
        $$ = $2;
        p_flags |= 2;
      }
  | P_IN host_object
      {
        P_SESS(sess_hostname(&$$, $2));
        p_flags |= 2;
      }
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
        p_dbopt_word |= P_DBO_LOG;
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
        p_dbopt_word |= static_cast<int32_t>($2) | P_DBO_LOG;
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
      {
        p_dbopt_word |= P_DBO_ANSI;
        $$ = 1;
      }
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
      {
        p_dbopt_word |= P_DBO_PASSWORD;
        $$ = $3;
      }
  ;

/* ---- Roles and passwords ---------------------------------------------------------------- */

create_role:
    P_CREATE P_ROLE role
      { P_SESS(sess_role(&$$, 1, $3, 0)); }
  ;

drop_role:
    P_DROP P_ROLE role
      { P_SESS(sess_role(&$$, 3, $3, 0)); }
  ;

set_role_pwd:
    P_SET P_ROLE P_NONE
      {
        P_SESS(sess_role(&$$, 9, 0, 0));
        p_flags |= 2 | 4;
      }
  | P_SET P_ROLE P_NULL
      {
        P_SESS(sess_role(&$$, 9, 0, 0));
        p_flags |= 2 | 4;
      }
  | P_SET P_ROLE role
      { P_SESS(sess_role(&$$, 9, $3, 0)); }
  | P_SET P_DBPASSWD for_user P_TO password
      { P_SESS(sess_role(&$$, 10, $3, $5)); }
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
      { P_SESS(sess_hostname(&$$, $1)); }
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
      { P_SESS(sess_guid(&$$, 1)); }
  ;

drop_serverguid:
    P_DROP P_SERVERGUID mr_967 guidservername
      { P_SESS(sess_guid(&$$, 3)); }
  ;

alter_serverguid:
    P_ALTER P_SERVERGUID mr_969 guidservername
      { P_SESS(sess_guid(&$$, 5)); }
  ;

mr_965: %empty { p_guid_options = 0; } ;
mr_967: %empty { p_guid_options = 0; } ;
mr_969: %empty { p_guid_options = 0; } ;

/* The name of the server GUID; a delimited name keeps its case.  The server after the at
   sign goes to p_qual_server only. */
guidservername:
    str_id
      {
        p_name_fold(sess_as<p_name>($1));
        p_guid_name = sess_as<p_name>($1);
        p_qual_server = nullptr;
      }
  | str_string
      {
        p_guid_name = sess_as<p_name>($1);
        p_qual_server = nullptr;
      }
  | str_id ATSIGN str_id
      {
        p_name_fold(sess_as<p_name>($1));
        p_name_fold(sess_as<p_name>($3));
        p_guid_name = sess_as<p_name>($1);
        p_qual_server = sess_as<p_name>($3);
      }
  | str_string ATSIGN str_id
      {
        p_name_fold(sess_as<p_name>($3));
        p_guid_name = sess_as<p_name>($1);
        p_qual_server = sess_as<p_name>($3);
      }
  ;

/* ---- RENAME and transactions ------------------------------------------------------------ */

rename_object:
    P_RENAME P_TABLE objname P_TO str_id
      {
        p_name_fold(sess_as<p_name>($5));
        P_SESS(sess_clause(&$$, 37, 0, $3, $5));
      }
  | P_RENAME P_COLUMN tabcol P_TO str_id
      {
        p_name_fold(sess_as<p_name>($5));
        P_SESS(sess_clause(&$$, 5, 0, $3, $5));
      }
  | P_RENAME P_DATABASE mr_973 str_id_to_str_id password_clause
      { P_SESS(sess_clause(&$$, 10, p_dbopt_word, $4, $5)); }
  | P_RENAME P_INDEX objname P_TO str_id
      { P_SESS(sess_clause(&$$, 17, 0, $3, $5)); }
  | P_RENAME P_SEQUENCE objname P_TO str_id
      { P_SESS(sess_clause(&$$, 156, 0, $3, $5)); }
  ;

mr_973: %empty { p_dbopt_word = 0; } ;

xtion_stmt:
    P_COMMIT op_work
      { P_SESS(sess_clause(&$$, 6)); }
  | P_ROLLBACK op_work op_savepoint
      { P_SESS(sess_clause(&$$, 29, 0, 0, 0, $3)); }
  | P_BEGIN op_work op_repl
      {
        P_SESS(sess_clause(&$$, 3));
        p_flags |= 4;
      }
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
      {
        p_label_stmt *r = nullptr;
        P_SESS(p_new_label_stmt(&r, 96, sess_as<p_expr>($5)));
        $$ = sess_v(r);
        p_flags |= 8;
      }
  | P_SET P_SESSION P_AUTHORIZATION P_TO e_name_expr
      {
        p_label_stmt *r = nullptr;
        P_SESS(p_new_label_stmt(&r, 97, sess_as<p_expr>($5)));
        $$ = sess_v(r);
      }
  ;

set_tblhi:
    P_SET P_TABLE P_HIGH P_FOR table_elem1 P_TO mls_label
      {
        p_table_label_stmt *r = nullptr;
        P_SESS(p_new_table_label_stmt(&r, 98, sess_as<p_tabref>($5), sess_as<p_expr>($7), 0, 0));
        $$ = sess_v(r);
        p_flags |= 8;
      }
  ;

set_lvlext:
    P_SET op_fextsize op_nextsize P_FOR table_elem1 P_AT expr
      {
        /* Neither size: refused like the other rejected forms, with -201. */
        if ($2 == 0 && $3 == 0)
          P_SESS_REJECT();
        p_table_label_stmt *r = nullptr;
        P_SESS(p_new_table_label_stmt(&r, 99, sess_as<p_tabref>($5), sess_as<p_expr>($7),
                                      static_cast<int32_t>($2), static_cast<int32_t>($3)));
        $$ = sess_v(r);
        p_flags |= 8;
      }
  ;

/* ---- SET statements --------------------------------------------------------------------- */

/* SET OPTIMIZATION MEDIUM is refused. */
set_lock_log:
    P_SET P_LOCK P_MODE P_TO lock_mode
      { P_SESS(sess_clause(&$$, 20, $5, 0, 0, sess_lock_seconds)); }
  | P_SET op_buffered P_LOG
      {
        P_SESS(sess_clause(&$$, 21, $2));
        p_flags |= 2;
      }
  | P_SET P_ISOLATION isolation_mode
      {
        P_SESS(sess_clause(&$$, 19, $3));
        p_flags |= 2;
      }
  | P_SET P_EXPLAIN explain_mode
      { P_SESS(sess_clause(&$$, 16, $3)); }
  | P_SET P_IMPLICIT P_TRANSACTION implicittx_mode
      { P_SESS(sess_clause(&$$, 155, $4)); }
  | P_SET P_OPTIM opt_mode
      {
        if ($3 == 78)
          P_SESS_REJECT();
        P_SESS(sess_clause(&$$, 66, $3));
      }
  | P_SET P_OPTIM opt_goal
      { P_SESS(sess_clause(&$$, 66, $3)); }
  | P_SET P_SKINHIBIT skopt_mode
      {
        P_SESS(sess_clause(&$$, 79, $3));
        p_flags |= 2 | 0x40;
      }
  | P_SET P_SKSHOW skopt_mode
      {
        P_SESS(sess_clause(&$$, 80, $3));
        p_flags |= 2 | 0x40;
      }
  | P_SET P_SKSMALL skopt_mode
      {
        P_SESS(sess_clause(&$$, 81, $3));
        p_flags |= 2 | 0x40;
      }
  | P_SET P_PDQPRIORITY pdq_mode
      {
        P_SESS(sess_clause(&$$, 89, 0, 0, 0, $3));
        p_flags |= 2;
      }
  | P_SET P_TRANSACTION transaction_mode
      {
        P_SESS(sess_clause(&$$, 90, $3, 0, 0, p_readonly_mark));
        p_flags |= 4;
      }
  | P_SET str_id P_CACHE stmt_cache_mode
      {
        p_name_fold(sess_as<p_name>($2));
        P_SESS(sess_clause(&$$, 147, $4, $2));
        p_flags |= 2;
      }
  ;

lock_mode:
    P_WAIT
      {
        sess_lock_seconds = 0;
        $$ = 44;
      }
  | P_WAIT nz_long
      {
        sess_lock_seconds = $2;
        $$ = 44;
        p_flags |= 2;
      }
  | P_NOT P_WAIT
      {
        sess_lock_seconds = 0;
        $$ = 0;
      }
  ;

isolation_mode:
    isotype
  | P_TO isotype
      { $$ = $2; }
  ;

isotype:
    P_DIRTY P_READ op_dirtyread
      { $$ = $3; }
  | P_COMMITTED P_READ op_committedread
      { $$ = $3; }
  | P_CURSOR P_STABILITY op_cursorstability
      { $$ = $3; }
  | P_REPEATABLE P_READ
      { $$ = 28; }
  ;

op_dirtyread:
    %empty
      { $$ = 14; }
  | P_WITH P_WARNING
      { $$ = 137; }
  | P_RETAIN P_UPDATE P_LOCKS
      { $$ = 148; }
  | P_WITH P_WARNING P_RETAIN P_UPDATE P_LOCKS
      { $$ = 151; }
  ;

op_committedread:
    %empty
      { $$ = 7; }
  | P_RETAIN P_UPDATE P_LOCKS
      { $$ = 149; }
  ;

op_cursorstability:
    %empty
      { $$ = 9; }
  | P_RETAIN P_UPDATE P_LOCKS
      { $$ = 150; }
  ;

implicittx_mode:
    P_ON
      { $$ = 23; }
  | P_OFF
      { $$ = 22; }
  ;

stmt_cache_mode:
    P_ON
      { $$ = 23; }
  | P_OFF
      { $$ = 22; }
  ;

skopt_mode:
    %empty
      { $$ = 23; }
  | P_ON
      { $$ = 23; }
  | P_OFF
      { $$ = 22; }
  ;

/* The file of EXPLAIN FILE TO is not recorded. */
explain_mode:
    P_ON
      { $$ = 23; }
  | P_OFF
      { $$ = 22; }
  | P_ON P_AVOID_EXECUTE
      { $$ = 154; }
  | P_ALL_VMRT
      { $$ = 156; }
  | P_FILE P_TO expr op_append
      { $$ = 0; }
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
      { $$ = 144; }
  | P_FIRST_ROWS
      { $$ = 143; }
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

/* READ UNCOMMITTED alone makes the transaction read-only; an access mode says it itself. */
transaction_mode:
    access_mode
      { $$ = 0; }
  | P_ISOLATION P_LEVEL isolation_level
      {
        if ($3 == 14)
          p_readonly_mark = 1;
        $$ = $3;
      }
  | access_mode COMMA P_ISOLATION P_LEVEL isolation_level
      { $$ = $5; }
  | P_ISOLATION P_LEVEL isolation_level COMMA access_mode
      { $$ = $3; }
  ;

access_mode:
    P_READ P_WRITE
      { p_readonly_mark = 0; }
  | P_READ P_ONLY
      { p_readonly_mark = 1; }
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
      { P_SESS(sess_clause(&$$, 63, $4 | p_setobj_target, $3, 0, $2)); }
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

/* The target: 128 all objects or a list, 64 one object FOR which. */
setobjlist:
    P_ALL_VMRT
      {
        p_setobj_target = 128;
        $$ = 0;
      }
  | P_FOR objname
      {
        p_setobj_target = 64;
        $$ = $2;
      }
  | objlist
      { p_setobj_target = 128; }
  ;

objlist:
    objname
  | objlist COMMA objname
      { p_tabref_append(sess_as<p_tabref>($1), sess_as<p_tabref>($3)); }
  ;

set_dataskip:
    P_SET P_DATASKIP dskip_spec
      { P_SESS(sess_clause(&$$, 88, sess_dskip_mode, $3)); }
  ;

dskip_spec:
    P_ON str_id_list
      {
        sess_dskip_mode = 0;
        $$ = $2;
      }
  | P_ON
      {
        sess_dskip_mode = 0;
        $$ = 0;
      }
  | P_OFF
      {
        sess_dskip_mode = 1;
        $$ = 0;
      }
  | P_DEFAULT
      {
        sess_dskip_mode = 2;
        $$ = 0;
      }
  ;

set_res:
    P_SET P_TABLE objname op_str_id_list res_state
      {
        p_resident_stmt *r = nullptr;
        P_SESS(p_new_resident_stmt(&r, 1, sess_as<p_tabref>($3), sess_as<p_name>($4),
                                   static_cast<int>($5)));
        $$ = sess_v(r);
      }
  | P_SET P_INDEX objname op_str_id_list res_state
      {
        p_resident_stmt *r = nullptr;
        P_SESS(p_new_resident_stmt(&r, 2, sess_as<p_tabref>($3), sess_as<p_name>($4),
                                   static_cast<int>($5)));
        $$ = sess_v(r);
      }
  ;

res_state:
    P_MEMORY_RESIDENT
      { $$ = 1; }
  | P_NON_RESIDENT
      { $$ = 0; }
  ;

set_debug_file:
    P_SET P_DEBUG P_FILE P_TO expr op_append
      { P_SESS(sess_clause(&$$, 68, $6, $5)); }
  ;

op_append:
    %empty
      { $$ = 0; }
  | P_WITH P_APPEND
      { $$ = 69; }
  ;

/* ---- Tables, audits, statistics, debugging ---------------------------------------------- */

lock_table:
    P_LOCK P_TABLE table_elem1 P_IN tblkmode P_MODE
      { P_SESS(sess_clause(&$$, 20, $5, $3)); }
  | P_UNLOCK P_TABLE table_elem1
      { P_SESS(sess_clause(&$$, 40, 0, $3)); }
  ;

tblkmode:
    P_SHARE
      { $$ = 34; }
  | P_EXCLUSIVE
      { $$ = 15; }
  ;

create_audit:
    P_CREATE P_AUDIT P_FOR table_elem1 P_IN str_string
      { P_SESS(sess_clause(&$$, 1, 0, $4, $6)); }
  ;

drop_audit:
    P_DROP P_AUDIT P_FOR table_elem1
      { P_SESS(sess_clause(&$$, 3, 0, $4)); }
  ;

/* From STATISTICS to the end of the statement a number may use the locale's decimal point;
   the statement's record ends that again.  The optimization level is LOW (65) where none is
   written. */
setstat:
    updatekw_plus_directives P_STATISTICS
      { p_locdecimal = 1; }
  ;

update_statistics:
    setstat stat_mode op_stat_resl op_dropdist
      { P_SESS(sess_stats(&$$, 0, 0, 0, $3, $2, $4)); }
  | setstat P_FOR P_TABLE op_stat_resl
      { P_SESS(sess_stats(&$$, 1, 0, 0, $4, 65, 0)); }
  | setstat P_FOR P_TABLE only_table_elem op_col_name_list op_stat_resl op_dropdist
      { P_SESS(sess_stats(&$$, 1, $4, $5, $6, 65, $7)); }
  | setstat P_FOR P_TABLE dropdist
      { P_SESS(sess_stats(&$$, 1, 0, 0, 0, 65, $4)); }
  | setstat opt_mode P_FOR P_TABLE stat_resl
      { P_SESS(sess_stats(&$$, 1, 0, 0, $5, $2, 0)); }
  | setstat opt_mode P_FOR P_TABLE only_table_elem op_col_name_list op_stat_resl op_dropdist
      { P_SESS(sess_stats(&$$, 1, $5, $6, $7, $2, $8)); }
  | setstat opt_mode P_FOR P_TABLE op_stat_resl dropdist
      { P_SESS(sess_stats(&$$, 1, 0, 0, $5, $2, $6)); }
  | setstat opt_mode P_FOR P_TABLE
      { P_SESS(sess_stats(&$$, 1, 0, 0, 0, $2, 0)); }
  | setstat P_FOR us_routine_spec
      { $$ = $3; }
  ;

us_routine_spec:
    us_routine_type
      { P_SESS(sess_stats(&$$, static_cast<int>($1), 0, 0, 0, 65, 0)); }
  | us_routine_type objname
      { P_SESS(sess_stats(&$$, static_cast<int>($1), $2, 0, 0, 65, 0)); }
  | us_routine_type objname LPAREN op_decl_type_list_no_qualifier RPAREN
      { P_SESS(sess_stats(&$$, static_cast<int>($1), $2, 0, 0, 65, 0, $4, 0, 1)); }
  | P_SPECIFIC us_routine_type mr_182 specific_name
      { P_SESS(sess_stats(&$$, static_cast<int>($2), 0, 0, 0, 65, 0, 0, $4)); }
  ;

mr_182: %empty ;

us_routine_type:
    P_FUNCTION
      { $$ = 8; }
  | P_PROCEDURE
      { $$ = 4; }
  | P_ROUTINE
      { $$ = 2; }
  ;

stat_mode:
    %empty
      { $$ = 65; }
  | opt_mode
  ;

stat_resl:
    P_RESOLUTION arith_lit
      { $$ = $2; }
  | P_RESOLUTION arith_lit arith_lit
      {
        p_expr_append(sess_as<p_expr>($2), sess_as<p_expr>($3));
        $$ = $2;
      }
  ;

op_stat_resl:
    %empty
      { $$ = 0; }
  | P_RESOLUTION arith_lit
      { $$ = $2; }
  | P_RESOLUTION arith_lit arith_lit
      {
        p_expr_append(sess_as<p_expr>($2), sess_as<p_expr>($3));
        $$ = $2;
      }
  ;

dropdist:
    P_DROP P_DISTRIBUTIONS
      { $$ = 1; }
  | P_DISTRIBUTIONS P_ONLY
      { $$ = 2; }
  ;

op_dropdist:
    %empty
      { $$ = 0; }
  | P_DROP P_DISTRIBUTIONS
      { $$ = 1; }
  | P_DISTRIBUTIONS P_ONLY
      { $$ = 2; }
  ;

arith_lit:
    pos_constant
      { P_SESS(sess_opexpr(&$$, P_EX_VALUE, $1)); }
  | PLUS pos_constant
      { P_SESS(sess_opexpr(&$$, P_EX_VALUE, $2)); }
  | MINUS pos_constant
      {
        P_SESS(p_negate_literal(sess_as<p_operand>($2)));
        P_SESS(sess_opexpr(&$$, P_EX_VALUE, $2));
      }
  ;

debug_statement:
    P_DEBUG nz_long
      {
        P_SESS(sess_clause(&$$, 0, 0, 0, 0, $2));
        p_flags |= 4;
      }
  ;

/* ---- Optical storage and violations ----------------------------------------------------- */

create_optical_cluster:
    P_CREATE P_OPTICAL P_CLUSTERED objname P_FOR objname LPAREN index_col_list RPAREN
        P_ON LPAREN index_col_list RPAREN op_clstrsize
      {
        p_optical_stmt *r = nullptr;
        P_SESS(p_new_optical_stmt(&r, 1, sess_as<p_tabref>($4), sess_as<p_tabref>($6),
                                  sess_as<p_colref>($8), sess_as<p_colref>($12),
                                  static_cast<int32_t>($14)));
        $$ = sess_v(r);
        p_flags |= 2 | 0x10;
      }
  ;

drop_optical_cluster:
    P_DROP P_OPTICAL P_CLUSTERED objname
      {
        p_optical_stmt *r = nullptr;
        P_SESS(p_new_optical_stmt(&r, 3, sess_as<p_tabref>($4), nullptr, nullptr, nullptr, 0));
        $$ = sess_v(r);
        p_flags |= 2 | 0x10;
      }
  ;

alter_optical_cluster:
    P_ALTER P_OPTICAL P_CLUSTERED objname op_clstrsize
      {
        p_optical_stmt *r = nullptr;
        P_SESS(p_new_optical_stmt(&r, 5, sess_as<p_tabref>($4), nullptr, nullptr, nullptr,
                                  static_cast<int32_t>($5)));
        $$ = sess_v(r);
        p_flags |= 2 | 0x10;
      }
  ;

op_clstrsize:
    %empty
      { $$ = 0; }
  | P_CLUSTERSIZE nz_long
      { $$ = $2; }
  ;

re_optical_volume:
    control_op family volume
      {
        P_SESS(sess_clause(&$$, static_cast<int>($1), 0, $2, $3));
        p_flags |= 2 | 0x10;
      }
  ;

control_op:
    P_RESERVE
      { $$ = 72; }
  | P_RELEASE
      { $$ = 73; }
  ;

family:
    col_name
      { P_SESS(sess_opexpr(&$$, P_EX_COLUMN, $1)); }
  | str_string
      { P_SESS(sess_string_expr(&$$, $1)); }
  | host_var_expr
  ;

volume:
    col_name
      { P_SESS(sess_opexpr(&$$, P_EX_COLUMN, $1)); }
  | LONG
      { P_SESS(sess_int_expr(&$$, static_cast<int32_t>($1))); }
  | host_var_expr
  ;

set_mounting_timeout:
    P_SET P_MOUNTING P_TIMEOUT P_TO wait_op
      {
        P_SESS(sess_clause(&$$, 0, $5));
        p_flags |= 2 | 0x10;
      }
  ;

wait_op:
    P_WAIT
      { $$ = -1; }
  | P_NOT P_WAIT
      { $$ = -2; }
  | LONG
  ;

start_violations:
    P_START P_VIOLATIONS P_TABLE P_FOR table_elem1 op_using op_maxrows
      { P_SESS(sess_clause(&$$, 93, 0, $5, $6, $7)); }
  ;

stop_violations:
    P_STOP P_VIOLATIONS P_TABLE P_FOR table_elem1
      { P_SESS(sess_clause(&$$, 94, 0, $5)); }
  ;

op_using:
    %empty
      { $$ = 0; }
  | P_USING col_name COMMA col_name
      {
        p_colref_append(sess_as<p_colref>($2), sess_as<p_colref>($4));
        $$ = $2;
      }
  | P_USING col_name
      { $$ = $2; }
  ;

op_maxrows:
    %empty
      { $$ = 0; }
  | P_MAX P_ROWS nz_long
      { $$ = $3; }
  ;
