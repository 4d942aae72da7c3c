#include <sqlhdr.h>
#include <sqliapi.h>
/* Descriptors and diagnostics: ALLOCATE and DEALLOCATE DESCRIPTOR, GET and SET DESCRIPTOR in
   their COUNT and VALUE forms with every kind of value, GET DIAGNOSTICS for the statement and
   for an exception. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char dname[19];
short mx;
int cnt;
int i;
int t;
  char b[21];
short ind;
long l;
double d;
  char msg[256];
  char state[6];
  char more[2];
/*
 * EXEC SQL END DECLARE SECTION;
 */


void descriptors(void)
{
/*
 *     EXEC SQL allocate descriptor 'd1' with max :mx;
 */
  {
  sqli_desc_alloc("d1", mx);
  }
/*
 *     EXEC SQL allocate descriptor :dname with max 20;
 */
  {
  sqli_desc_alloc(dname, 20);
  }
/*
 *     EXEC SQL allocate descriptor 'd3';
 */
  {
  sqli_desc_alloc("d3", 100);
  }
/*
 *     EXEC SQL get descriptor 'd1' :cnt = count;
 */
  {
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 0, 102, 0, sizeof(cnt), 0 );
  _SQhtab[0].hostaddr = (char *)&cnt;
  sqli_desc_get(TARNINTVERSION, "d1", -1, _SQhtab, 0);
  }
/*
 *     EXEC SQL get descriptor 'd1' value 3 :b = data, :ind = indicator, :t = type;
 */
  {
  vlm_hostvar_t _SQhtab[4];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 4), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 100, 0, 21, 0 );
  _SQhtab[0].hostaddr = b;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 5, 101, 0, sizeof(ind), 0 );
  _SQhtab[1].hostaddr = (char *)&ind;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[2], 1, 102, 0, sizeof(t), 0 );
  _SQhtab[2].hostaddr = (char *)&t;
  sqli_desc_get(TARNINTVERSION, "d1", 3, _SQhtab, 0);
  }
/*
 *     EXEC SQL get descriptor :dname value :i :msg = name, :l = length;
 */
  {
  vlm_hostvar_t _SQhtab[3];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 3), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 7, 100, 0, 256, 0 );
  _SQhtab[0].hostaddr = msg;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 2, 103, 0, sizeof(l), 0 );
  _SQhtab[1].hostaddr = (char *)&l;
  sqli_desc_get(TARNINTVERSION, dname, i, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' count = 2;
 */
  {
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 0, 100, 0, 1, "2" );
  sqli_desc_set(TARNINTVERSION, "d1", -1, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value :i data = -12, type = :t, name = 'c';
 */
  {
  vlm_hostvar_t _SQhtab[4];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 4), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 100, 0, 4,"-12" );
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 1, 102, 0, sizeof(t), 0 );
  _SQhtab[1].hostaddr = (char *)&t;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[2], 7, 100, 0, 3, "c" );
  sqli_desc_set(TARNINTVERSION, "d1", i, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value 1 data = :d, length = +8;
 */
  {
  vlm_hostvar_t _SQhtab[3];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 3), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 105, 0, sizeof(d), 0 );
  _SQhtab[0].hostaddr = (char *) &(d);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 2, 100, 0, 1, "8" );
  sqli_desc_set(TARNINTVERSION, "d1", 1, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value 2 data = datetime(2020-01-02 03:04:05) year to second;
 */
  {
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 112, 3594, 19, "2020-01-02 03:04:05");
  sqli_desc_set(TARNINTVERSION, "d1", 2, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value 2 data = interval(3-06) year to month;
 */
  {
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab[0],(sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 115, 1538, 8, "    3-06");
  sqli_desc_set(TARNINTVERSION, "d1", 2, _SQhtab, 0);
  }
/*
 *     EXEC SQL deallocate descriptor 'd1';
 */
  {
  sqli_desc_dealloc("d1");
  }
/*
 *     EXEC SQL deallocate descriptor :dname;
 */
  {
  sqli_desc_dealloc(dname);
  }
}

void diagnostics(void)
{
/*
 *     EXEC SQL get diagnostics :cnt = number, :more = more;
 */
  {
  vlm_hostvar_t _SQhtab[3];
  byfill((char *) &_SQhtab, (sizeof(vlm_hostvar_t) * 3), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 1, 102, 0, sizeof(cnt), 0);
  _SQhtab[0].hostaddr = (char *)&cnt;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 2, 100, 0, 2, 0);
  _SQhtab[1].hostaddr = more;
  sqli_diag_get(TARNINTVERSION, _SQhtab, -1);
  }
/*
 *     EXEC SQL get diagnostics exception 1 :state = returned_sqlstate, :msg = message_text;
 */
  {
  vlm_hostvar_t _SQhtab[3];
  byfill((char *) &_SQhtab, (sizeof(vlm_hostvar_t) * 3), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 3, 100, 0, 6, 0);
  _SQhtab[0].hostaddr = state;
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[1], 6, 100, 0, 256, 0);
  _SQhtab[1].hostaddr = msg;
  sqli_diag_get(TARNINTVERSION, _SQhtab, 1);
  }
/*
 *     EXEC SQL get diagnostics exception :i :msg = message_text;
 */
  {
  vlm_hostvar_t _SQhtab[2];
  byfill((char *) &_SQhtab, (sizeof(vlm_hostvar_t) * 2), 0);
  sqli_mt_hostbind(TARNINTVERSION, &_SQhtab[0], 6, 100, 0, 256, 0);
  _SQhtab[0].hostaddr = msg;
  sqli_diag_get(TARNINTVERSION, _SQhtab, i);
  }
}

