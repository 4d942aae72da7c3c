/*
 * Runs a select of nine columns by key with its bind state tied to a thread context, not to static
 * tables. ctx is fetched first and handed to the allocation, bind and select calls. The bind calls
 * name no descriptor, so ctx is what ties them to the allocation made just before them. The macros
 * point SQLCODE, SQLSTATE and sqlca at the same context inside the function.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
typedef struct { int a; char b[10]; double c; } rec_t;

void run(void)
{
    int key = 1;
    char c;
    char name[20];
    short name_ind;
    rec_t s;
    rec_t *p = &s;
    dtime_t dt;
    void *ctx = sqli_mt_gettcb();
#undef SQLCODE
#define SQLCODE (*(vlm_sqlcode_tcb(__cntxtnm)))
#undef SQLSTATE
#define SQLSTATE (*(vlm_sqlstate_tcb(__cntxtnm)))
#undef sqlca
#define sqlca (*(vlm_sqlca_tcb(__cntxtnm)))
#undef __cntxtnm
/* The macros above expand where they are used, so they pick up ctx though it is defined only here. */
#define __cntxtnm ctx
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "select c, name, a, b, c, a, b, c, dt into ?, ?, ?, ?, ?, ?, ?, ?, ? from parts where id = ?",
    0
    };
#line 7 "dir/t.ec"
  vlm_cursor_t _SQ0;
  vlm_sqlda_t *_SD0;
  vlm_sqlda_t *_SD1;
  _SD1 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda_tcb(TARNINTVERSION,9, ctx);
  sqli_mt_obind_tcb(108, (char *) &c, 1, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(100, name, 20, 101, (char *) &name_ind, sizeof(name_ind), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(102, (char *) &(s).a, sizeof((s).a), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(100, (s).b, 10, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(105, (char *) &(s).c, sizeof((s).c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(102, (char *) &(p)->a, sizeof((p)->a), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(100, (p)->b, 10, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(105, (char *) &(p)->c, sizeof((p)->c), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  sqli_mt_obind_tcb(112, (char *) &dt, 3594, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda_tcb(TARNINTVERSION,1, ctx);
  sqli_mt_ibind_tcb(102, (char *) &key, sizeof(key), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0, ctx);
  /* An automatic cursor starts with undefined bytes, so it is cleared before the select sees it. */
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
#line 7 "dir/t.ec"
  sqli_slct_tcb(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, 9, (vlm_sqlvar_t *) _SD1->sqlvar, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 0, ctx);
#line 7 "dir/t.ec"
  }
#undef SQLCODE
/* Macros outlive the function's closing brace; left alone, they would name ctx where it is out of
   scope. */
#define SQLCODE (*(vlm_sqlcode()))
#undef SQLSTATE
#define SQLSTATE ((char *)(vlm_sqlstate()))
#undef sqlca
#define sqlca (*(vlm_sqlca()))
#undef __cntxtnm
#define __cntxtnm (void *)NULL
}
