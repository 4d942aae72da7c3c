/*
 * Runs a cursor from prepare to free and then two executes by name, with every library call taking
 * an explicit context as its last argument. The context is obtained once, at the top of run, and
 * the status macros are redefined to read through it until the function ends.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn2 = "t_c1";
static const char *_Cn1 = "t_s1";

void run(void)
{
    int id;
    char stmtname[20] = "s2";
    void *ctx = sqli_mt_gettcb();
#undef SQLCODE
/* The body names __cntxtnm, which is redefined only further down. That works because macros expand
   where they are used: SQLCODE inside run becomes (*(vlm_sqlcode_tcb(ctx))). */
#define SQLCODE (*(vlm_sqlcode_tcb(__cntxtnm)))
#undef SQLSTATE
#define SQLSTATE (*(vlm_sqlstate_tcb(__cntxtnm)))
#undef sqlca
#define sqlca (*(vlm_sqlca_tcb(__cntxtnm)))
#undef __cntxtnm
#define __cntxtnm ctx
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_prep_tcb(TARNINTVERSION, (char *) _Cn1, "select id from parts",(vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0,0, ctx ); 
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_decl_dynm_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn2, 0, ctx), (char *) _Cn2, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 1, ctx), 0, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_open_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn2, 256, ctx), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  vlm_sqlda_t *_SD0;
  static _FetchSpec _FS1 = { -5, 6, 0 };
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda_tcb(TARNINTVERSION,1, ctx);
  /* The bind call is given no descriptor, only ctx, so it has to follow the allocation made for
     one output on the same context. Unlike a static row, it takes the address of id directly at
     run time. */
  sqli_mt_obind_tcb(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
#line 7 "dir/t.ec"
  sqli_curs_fetch_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn2, 256, ctx), (vlm_sqlda_t *) 0, _SD0, (char *) 0, &_FS1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_close_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn2, 256, ctx), ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_mt_free_tcb((char *) _Cn2, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_exec_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 257, ctx), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_exec_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) stmtname, 257, ctx), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, ctx);
#line 7 "dir/t.ec"
  }
#undef SQLCODE
/* Macros ignore function scope, so the context-free forms are put back here; otherwise later uses
   would expand to ctx, a local of run. */
#define SQLCODE (*(vlm_sqlcode()))
#undef SQLSTATE
#define SQLSTATE ((char *)(vlm_sqlstate()))
#undef sqlca
#define sqlca (*(vlm_sqlca()))
#undef __cntxtnm
#define __cntxtnm (void *)NULL
}
