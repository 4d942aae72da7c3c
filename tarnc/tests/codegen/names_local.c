/*
 * Takes one cursor through its whole life: prepares a select under the name in _Cn1, declares the
 * cursor in _Cn2 on it, opens it, fetches into id, closes and frees it, then executes two
 * statements by name. The blocks share only names, and sqli_curs_locate looks the object up again
 * for each step. The order therefore matters: the prepare comes before the declare, and the
 * declare before the open.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn2 = "t_c1";
static const char *_Cn1 = "t_s1";

void run(void)
{
    int id;
    char stmtname[20] = "s2";
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_prep(TARNINTVERSION, (char *) _Cn1, "select id from parts",(vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0,0 ); 
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_decl_dynm(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 0), (char *) _Cn2, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 1), 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 256), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
  static vlm_sqlda_t _SD0 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { -5, 6, 0 };
#line 7 "dir/t.ec"
  /* The descriptor and its row are static, but id lives on the stack, so its address can't stand
     in the initializer. It is stored on each run, and must be before the fetch uses _SD0. */
  _sqobind[0].sqldata = (char *) &id;
#line 7 "dir/t.ec"
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 256), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 256));
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_free(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 258));
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 257), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) stmtname, 257), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0);
#line 7 "dir/t.ec"
  }
}
