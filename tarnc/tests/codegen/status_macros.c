/*
 * Commits three times and reads the status after each, switching the status macros from the
 * default connection state to ctx and back in between.
 */
#include <sqlhdr.h>
#include <sqliapi.h>

void run(void)
{
    void *ctx = sqli_mt_gettcb();
    int code;
  {
#line 7 "dir/t.ec"
  sqli_trans_commit();
#line 7 "dir/t.ec"
  }
    code = SQLCODE;
#undef SQLCODE
#define SQLCODE (*(vlm_sqlcode_tcb(__cntxtnm)))
#undef SQLSTATE
#define SQLSTATE (*(vlm_sqlstate_tcb(__cntxtnm)))
#undef sqlca
#define sqlca (*(vlm_sqlca_tcb(__cntxtnm)))
#undef __cntxtnm
#define __cntxtnm ctx
  {
#line 7 "dir/t.ec"
  sqli_trans_commit_tcb(ctx);
#line 7 "dir/t.ec"
  }
    /* The same names now read through ctx, so this must stay between the two groups of
       redefinitions to report the second commit. */
    code = SQLCODE + SQLSTATE[0] + sqlca.sqlcode;
#undef SQLCODE
#define SQLCODE (*(vlm_sqlcode()))
#undef SQLSTATE
#define SQLSTATE ((char *)(vlm_sqlstate()))
#undef sqlca
#define sqlca (*(vlm_sqlca()))
#undef __cntxtnm
#define __cntxtnm (void *)NULL
  {
#line 7 "dir/t.ec"
  sqli_trans_commit();
#line 7 "dir/t.ec"
  }
    code = SQLCODE + SQLSTATE[0] + sqlca.sqlcode;
    (void) code;
}
