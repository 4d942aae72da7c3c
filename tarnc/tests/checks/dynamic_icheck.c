#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn4 = "c2";
static const char *_Cn3 = "c1";
static const char *_Cn2 = "s2";
static const char *_Cn1 = "s1";
/* Dynamic SQL and cursors: PREPARE from variables and a literal, EXECUTE with its INTO and
   USING forms, EXECUTE IMMEDIATE, cursors over prepared statements, OPEN, FETCH in every
   direction, PUT, FLUSH, CLOSE, FREE and DESCRIBE. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char q[256];
  char qs[100];
  char vd[20];
  char dname[19];
  char cname[19];
long a;
short ai;
  char b[21];
short bi;
long n;
struct
  {
    long x;
      char y[8];
  }  rec;
/*
 * EXEC SQL END DECLARE SECTION;
 */


void prepared(vlm_sqlda_t *in, vlm_sqlda_t *out)
{
/*
 *     EXEC SQL prepare s1 from :q;
 */
  {
  sqli_prep(TARNINTVERSION, (char *) _Cn1, q,(vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0,0 ); 
  }
/*
 *     EXEC SQL prepare s2 from :qs;
 */
  {
  sqli_prep(TARNINTVERSION, (char *) _Cn2, qs,(vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0,0 ); 
  }
/*
 *     EXEC SQL prepare :cname from 'lock table t in share mode';
 */
  {
  sqli_prep(TARNINTVERSION, (char *) cname, "lock table t in share mode",(vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0,0 ); 
  }
/*
 *     EXEC SQL execute s1;
 */
  {
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 769), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 1);
  }
/*
 *     EXEC SQL execute s1 into :a indicator :ai, :b using :n, 'abc';
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 109, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 2, _sqibind, {0}, 2, 0 };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 101, sizeof(ai), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD1 = { 2, _sqobind, {0}, 2, 0 };
  _sqibind[0].sqldata = (char *) &n;
  _sqibind[1].sqldata = "abc";
  _sqobind[0].sqldata = (char *) &a;
  _sqobind[0].sqlidata = (char *) &ai;
  _sqobind[1].sqldata = b;
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 769), &_SD0, (char *) 0, (struct value *) 0, &_SD1, (char *) 0, (struct value *) 0, 1);
  }
/*
 *     EXEC SQL execute s1 into sql descriptor 'd1' using sql descriptor :dname;
 */
  {
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 769), (vlm_sqlda_t *) 0, dname, (struct value *) 0, (vlm_sqlda_t *) 0, "d1", (struct value *) 0, 1);
  }
/*
 *     EXEC SQL execute s1 into descriptor out using descriptor in;
 */
  {
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 769), in, (char *) 0, (struct value *) 0, out, (char *) 0, (struct value *) 0, 1);
  }
/*
 *     EXEC SQL execute :cname;
 */
  {
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) cname, 257), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 1);
  }
/*
 *     EXEC SQL execute immediate :q;
 */
  {
  sqli_exec_immed(q);
  }
/*
 *     EXEC SQL execute immediate :vd;
 */
  {
  sqli_exec_immed(vd);
  }
/*
 *     EXEC SQL execute immediate 'create table t (a int)';
 */
  {
  sqli_exec_immed("create table t (a int)");
  }
}

void cursors(vlm_sqlda_t *da)
{
/*
 *     EXEC SQL declare c1 scroll cursor with hold for s1;
 */
  {
  sqli_curs_decl_dynm(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 512), (char *) _Cn3, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 513), 4128, 0);
  }
/*
 *     EXEC SQL declare c2 cursor for s2;
 */
  {
  sqli_curs_decl_dynm(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn4, 512), (char *) _Cn4, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 513), 0, 0);
  }
/*
 *     EXEC SQL declare :cname cursor for :dname;
 */
  {
  sqli_curs_decl_dynm(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) cname, 0), (char *) cname, sqli_curs_locate(TARNINTVERSION, (char *) dname, 1), 0, 0);
  }
/*
 *     EXEC SQL open c1;
 */
  {
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0);
  }
/*
 *     EXEC SQL open c1 using :a, :b;
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 21, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 2, _sqibind, {0}, 2, 0 };
  _sqibind[0].sqldata = (char *) &a;
  _sqibind[1].sqldata = b;
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), &_SD0, (char *) 0, (struct value *) 0, 1, 0);
  }
/*
 *     EXEC SQL open c1 using sql descriptor :vd;
 */
  {
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, vd, (struct value *) 0, 1, 0);
  }
/*
 *     EXEC SQL open :cname using descriptor da with reoptimization;
 */
  {
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) cname, 256), da, (char *) 0, (struct value *) 0, 1, 1);
  }
/*
 *     EXEC SQL fetch c1;
 */
  {
  static _FetchSpec _FS0 = { 0, 1, 1 };
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, (vlm_sqlda_t *) 0, (char *) 0, &_FS0);
  }
/*
 *     EXEC SQL fetch c1 into :a, :b :bi;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 21, 0, 0, 0, 0, 101, sizeof(bi), 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 2, _sqobind, {0}, 2, 0 };
  static _FetchSpec _FS1 = { 0, 1, 1 };
  _sqobind[0].sqldata = (char *) &a;
  _sqobind[1].sqldata = b;
  _sqobind[1].sqlidata = (char *) &bi;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch next c1 into :rec.x, :rec.y;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(rec.x), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 2, _sqobind, {0}, 2, 0 };
  static _FetchSpec _FS1 = { 0, 1, 1 };
  _sqobind[0].sqldata = (char *) &rec.x;
  _sqobind[1].sqldata = rec.y;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch previous c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { 0, 2, 1 };
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch prior c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { 0, 2, 1 };
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch first c1 using sql descriptor 'd1';
 */
  {
  static _FetchSpec _FS0 = { 0, 3, 1 };
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, (vlm_sqlda_t *) 0, "d1", &_FS0);
  }
/*
 *     EXEC SQL fetch last c1 using descriptor da;
 */
  {
  static _FetchSpec _FS0 = { 0, 4, 1 };
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, da, (char *) 0, &_FS0);
  }
/*
 *     EXEC SQL fetch current c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { 0, 5, 1 };
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch absolute :n c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
  static vlm_sqlda_t _SD1 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS2 = { 0, 6, 1 };
  _sqibind[0].sqldata = (char *) &n;
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), &_SD0, &_SD1, (char *) 0, &_FS2);
  }
/*
 *     EXEC SQL fetch absolute 7 c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { 7, 6, 1 };
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch relative -3 c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { -3, 7, 1 };
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch relative :n c1 into :a;
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
  static vlm_sqlda_t _SD1 = { 1, _sqobind, {0}, 1, 0 };
  static _FetchSpec _FS2 = { 0, 7, 1 };
  _sqibind[0].sqldata = (char *) &n;
  _sqobind[0].sqldata = (char *) &a;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), &_SD0, &_SD1, (char *) 0, &_FS2);
  }
/*
 *     EXEC SQL fetch rowid = :n c1;
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
  static _FetchSpec _FS1 = { 0, 8, 1 };
  _sqibind[0].sqldata = (char *) &n;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), &_SD0, (vlm_sqlda_t *) 0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch key >= :a, :n c1;
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 103, sizeof(n), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 2, _sqibind, {0}, 2, 0 };
  static _FetchSpec _FS1 = { 0, 12, 1 };
  _sqibind[0].sqldata = (char *) &a;
  _sqibind[1].sqldata = (char *) &n;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), &_SD0, (vlm_sqlda_t *) 0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL fetch key = using descriptor da c1;
 */
  {
  static _FetchSpec _FS0 = { 0, 10, 1 };
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), da, (vlm_sqlda_t *) 0, (char *) 0, &_FS0);
  }
/*
 *     EXEC SQL put c2 from :a, :b indicator :bi, 'x';
 */
  {
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 103, sizeof(a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 21, 0, 0, 0, 0, 101, sizeof(bi), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 109, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 3, _sqibind, {0}, 3, 0 };
  _sqibind[0].sqldata = (char *) &a;
  _sqibind[1].sqldata = b;
  _sqibind[1].sqlidata = (char *) &bi;
  _sqibind[2].sqldata = "x";
  sqli_curs_put(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn4, 768), &_SD0, (char *) 0);
  }
/*
 *     EXEC SQL put c2 using sql descriptor 'd1';
 */
  {
  sqli_curs_put(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn4, 768), (vlm_sqlda_t *) 0, "d1");
  }
/*
 *     EXEC SQL put c2;
 */
  {
  sqli_curs_put(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn4, 768), (vlm_sqlda_t *) 0, (char *) 0);
  }
/*
 *     EXEC SQL flush c2;
 */
  {
  sqli_curs_flush(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn4, 768));
  }
/*
 *     EXEC SQL close c1;
 */
  {
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768));
  }
/*
 *     EXEC SQL close :cname;
 */
  {
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) cname, 256));
  }
/*
 *     EXEC SQL free c1;
 */
  {
  sqli_curs_free(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 770));
  }
/*
 *     EXEC SQL free s1;
 */
  {
  sqli_curs_free(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 770));
  }
/*
 *     EXEC SQL describe s2 into da;
 */
  {
  sqli_describe_stmt(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 769), &da, (char *) 0);
  }
/*
 *     EXEC SQL describe s2 using sql descriptor :dname;
 */
  {
  sqli_describe_stmt(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 769), (vlm_sqlda_t **) 0, dname);
  }
}

