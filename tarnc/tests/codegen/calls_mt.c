/*
 * Carries out a series of SQL statements, from connect to disconnect, for one thread context. ctx
 * is fetched once and passed through the blocks; cursor, statement and descriptor variables are
 * local instead of static, so threads that run the function at once do not share them. Where a
 * block binds values it allocates a descriptor, binds through ctx, and only then runs the
 * statement. What remains static, the SQL texts and the two names, is only read.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn2 = "s9";
static const char *_Cn1 = "c2";

void run(void)
{
    char user[20] = "u";
    char pass[20] = "p";
    int id = 1;
    int total;
    vlm_sqlda_t *sqlda1 = 0;
    void *ctx = sqli_mt_gettcb();
#undef SQLCODE
#define SQLCODE (*(vlm_sqlcode_tcb(__cntxtnm)))
#undef SQLSTATE
#define SQLSTATE (*(vlm_sqlstate_tcb(__cntxtnm)))
#undef sqlca
#define sqlca (*(vlm_sqlca_tcb(__cntxtnm)))
#undef __cntxtnm
/* Defined last, which is enough because the three macros above look it up only when they are used. */
#define __cntxtnm ctx
  {
#line 7 "dir/t.ec"
  vlm_conn_t      *_sqiconn;
  _sqiconn = (vlm_conn_t *)vlm_alloc_conn_user_tcb(user, pass, ctx);
  sqli_connect_open_tcb(TARNINTVERSION, 0, "db@srv", "c1", _sqiconn, 0, ctx);
  /* Frees by address and needs no context, unlike the allocation. */
  vlm_free_conn_user(&_sqiconn);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_open_tcb(TARNINTVERSION, 1, (char *) 0, (char *) 0, (vlm_conn_t *) 0, 1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_set_tcb(0, "c1", 1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* Takes no ctx, unlike the calls in the blocks around it. */
  sqli_db_open("stores", 1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_trans_begin2_tcb((mint)0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_trans_begin2_tcb((mint)1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_exec_immed_tcb("create table parts (id integer)", ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "insert into parts values (?)",
    0
    };
#line 7 "dir/t.ec"
  vlm_statement_t _SQ0;
#line 7 "dir/t.ec"
  vlm_sqlda_t *_SD0;
  /* Room for 1 input, so one bind call follows. The bind does not name _SD0; ctx is what links the
     two. */
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda_tcb(TARNINTVERSION,1, ctx);
  sqli_mt_ibind_tcb(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  /* Local storage is not zeroed by the language, so the statement structure has to be cleared
     before its first use. */
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
#line 7 "dir/t.ec"
  sqli_stmt_tcb(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "execute procedure sum_to(?)",
    0
    };
#line 7 "dir/t.ec"
  vlm_cursor_t _SQ0;
  vlm_sqlda_t *_SD0;
  vlm_sqlda_t *_SD1;
  /* The output side is allocated and bound before the input side; each bind follows its own
     allocation, as neither bind call names a descriptor. */
  _SD1 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda_tcb(TARNINTVERSION,1, ctx);
  sqli_mt_obind_tcb(102, (char *) &total, sizeof(total), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda_tcb(TARNINTVERSION,1, ctx);
  sqli_mt_ibind_tcb(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
#line 7 "dir/t.ec"
  sqli_proc_exec_2_tcb(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, 1, (vlm_sqlvar_t *) _SD1->sqlvar, 0, 0, 1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "select id from parts where id > ?",
    0
    };
#line 7 "dir/t.ec"
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda_tcb(TARNINTVERSION,1, ctx);
  sqli_mt_ibind_tcb(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
#line 7 "dir/t.ec"
  /* Gets the cursor's name and the input count but not _SD0, so the bound value can reach it only
     through ctx; the cast to void below is there because nothing else reads _SD0. */
  sqli_mt_dclcur_tcb(TARNINTVERSION, (char *) _Cn1, (char **) sqlcmdtxt, 1, 0, 32, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0, 0, ctx);
  (void) _SD0;
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_autofree_set_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 768, ctx), 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_autofree_set_tcb(TARNINTVERSION, (vlm_cursor_t *)0, 2, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  /* sqlda1 can be set through its address here and is passed by value to the second put. */
  sqli_describe_stmt_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn2, 769, ctx), &sqlda1, (char *) 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_describe_stmt_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn2, 769, ctx), (vlm_sqlda_t **) 0, "d1", ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda_tcb(TARNINTVERSION,1, ctx);
  sqli_mt_ibind_tcb(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
#line 7 "dir/t.ec"
  /* Takes the descriptor itself, where the insert took the array inside it. */
  sqli_curs_put_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 768, ctx), _SD0, (char *) 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_put_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 768, ctx), sqlda1, (char *) 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_flush_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 768, ctx), ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_defprep_set_tcb(1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_setdormant_tcb(0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_proc_create_tcb("routines.sql", ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_db_close_tcb(ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_close_tcb(2, (char *) 0, 0, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_close_tcb(0, "c1", 0, 0, ctx);
#line 7 "dir/t.ec"
  }
#undef SQLCODE
/* Back to the forms without a context, since ctx ends with the function and macros do not. */
#define SQLCODE (*(vlm_sqlcode()))
#undef SQLSTATE
#define SQLSTATE ((char *)(vlm_sqlstate()))
#undef sqlca
#define sqlca (*(vlm_sqlca()))
#undef __cntxtnm
#define __cntxtnm (void *)NULL
}
