#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn1 = "c1";
/* Under -thread: the calls between the SQLCONTEXT brackets take the thread's context, and
   the status macros switch at each bracket. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char db[64];
/*
 * EXEC SQL END DECLARE SECTION;
 */


int threaded(void)
{
/*
 *     EXEC SQL BEGIN DECLARE SECTION;
 */
  void * ctx = sqli_mt_gettcb();
/*
 *     EXEC SQL END DECLARE SECTION;
 */

/*
 *     EXEC SQL BEGIN SQLCONTEXT OPTIMIZATION;
 */
#undef SQLCODE
#define SQLCODE (*(vlm_sqlcode_tcb(__cntxtnm)))
#undef SQLSTATE
#define SQLSTATE (*(vlm_sqlstate_tcb(__cntxtnm)))
#undef sqlca
#define sqlca (*(vlm_sqlca_tcb(__cntxtnm)))
#undef __cntxtnm
#define __cntxtnm ctx
/*
 *     EXEC SQL WHENEVER SQLERROR GOTO failed;
 */
/*
 *     EXEC SQL CONNECT TO :db USER 'u' USING :db;
 */
  {
  vlm_conn_t      *_sqiconn;
  _sqiconn = (vlm_conn_t *)vlm_alloc_conn_user_tcb("u", db, ctx);
  sqli_connect_open_tcb(TARNINTVERSION, 0, db, (char *) 0, _sqiconn, 0, ctx);
  vlm_free_conn_user(&_sqiconn);
  if (SQLCODE < 0)
    goto failed;
  }
/*
 *     EXEC SQL SET AUTOFREE ENABLED FOR c1;
 */
  {
  sqli_autofree_set_tcb(TARNINTVERSION, sqli_curs_locate_tcb(TARNINTVERSION, (char *) _Cn1, 768, ctx), 0, ctx);
  if (SQLCODE < 0)
    goto failed;
  }
/*
 *     EXEC SQL DISCONNECT ALL;
 */
  {
  sqli_connect_close_tcb(2, (char *) 0, 0, 0, ctx);
  if (SQLCODE < 0)
    goto failed;
  }
/*
 *     EXEC SQL END SQLCONTEXT OPTIMIZATION;
 */
#undef SQLCODE
#define SQLCODE (*(vlm_sqlcode()))
#undef SQLSTATE
#define SQLSTATE ((char *)(vlm_sqlstate()))
#undef sqlca
#define sqlca (*(vlm_sqlca()))
#undef __cntxtnm
#define __cntxtnm (void *)NULL
    return SQLCODE;
failed:
    return -1;
}

