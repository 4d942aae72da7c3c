/*
 * Takes the descriptor "d1" from allocation to deallocation and then reads diagnostics, all for
 * the thread context in ctx. The tables are local arrays built on each call: clear the whole
 * array, describe a field with sqli_mt_hostbind, store the variable's address, then make the call
 * that uses the table. The macros tie the error variables to ctx until the end of the function.
 */
#include <sqlhdr.h>
#include <sqliapi.h>

void run(void)
{
    int type;
    int len;
    char data[40];
    int count;
    int number;
    char msg[200];
    char state[6];
    void *ctx = sqli_mt_gettcb();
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
  sqli_desc_alloc_tcb("d1", 10, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* Three fields and one row more, which stays zero to mark the end: 3 + 1 = 4. */
  vlm_hostvar_t _SQhtab[4];
  /* Has to come first: it supplies the closing zero row, and done later it would wipe the fields
     already bound. */
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 4), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 1, 102, 0, sizeof(type), 0 );
  _SQhtab[0].hostaddr = (char *)&type;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 2, 102, 0, sizeof(len), 0 );
  _SQhtab[1].hostaddr = (char *)&len;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[2], 6, 100, 0, 40, 0 );
  _SQhtab[2].hostaddr = data;
#line 7 "dir/t.ec"
  sqli_desc_get_tcb(TARNINTVERSION, "d1", 1, _SQhtab, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 0, 102, 0, sizeof(count), 0 );
  _SQhtab[0].hostaddr = (char *)&count;
#line 7 "dir/t.ec"
  sqli_desc_get_tcb(TARNINTVERSION, "d1", -1, _SQhtab, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 2), 0);
  /* The literal goes in as the last argument, so no hostaddr line follows as it does for
     variables. */
  sqli_mt_hostbind(TARNINTVERSION, & _SQhtab[0], 6, 100, 0, 4, "abc");
#line 7 "dir/t.ec"
  sqli_desc_set_tcb(TARNINTVERSION, "d1", 1, _SQhtab, 0, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_desc_dealloc_tcb("d1", ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab, (sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 1, 102, 0, sizeof(number), 0);
  _SQhtab[0].hostaddr = (char *)&number;
#line 7 "dir/t.ec"
  sqli_diag_get_tcb(TARNINTVERSION, _SQhtab, -1, ctx);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* Two fields and the closing row. */
  vlm_hostvar_t _SQhtab[3];
  byfill((char *) &_SQhtab, (sizeof(vlm_hostvar_t) * 3), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 100, 0, 200, 0);
  _SQhtab[0].hostaddr = msg;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 3, 100, 0, 6, 0);
  _SQhtab[1].hostaddr = state;
#line 7 "dir/t.ec"
  sqli_diag_get_tcb(TARNINTVERSION, _SQhtab, 1, ctx);
#line 7 "dir/t.ec"
  }
#undef SQLCODE
/* From here on the macros must not mention ctx, which goes out of scope with the function. */
#define SQLCODE (*(vlm_sqlcode()))
#undef SQLSTATE
#define SQLSTATE ((char *)(vlm_sqlstate()))
#undef sqlca
#define sqlca (*(vlm_sqlca()))
#undef __cntxtnm
#define __cntxtnm (void *)NULL
}
