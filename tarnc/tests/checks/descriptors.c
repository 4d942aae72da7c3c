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
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 0, 102, sizeof(cnt), 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = (char *)&cnt;
  sqli_desc_get(TARNINTVERSION, "d1", -1, _SQhtab, 0);
  }
/*
 *     EXEC SQL get descriptor 'd1' value 3 :b = data, :ind = indicator, :t = type;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 6, 100, 21, 0, 0, 0, 0 }, 
      { 0, 5, 101, sizeof(ind), 0, 0, 0, 0 }, 
      { 0, 1, 102, sizeof(t), 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = b;
  _SQhtab[1].hostaddr = (char *)&ind;
  _SQhtab[2].hostaddr = (char *)&t;
  sqli_desc_get(TARNINTVERSION, "d1", 3, _SQhtab, 0);
  }
/*
 *     EXEC SQL get descriptor :dname value :i :msg = name, :l = length;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 7, 100, 256, 0, 0, 0, 0 }, 
      { 0, 2, 103, sizeof(l), 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = msg;
  _SQhtab[1].hostaddr = (char *)&l;
  sqli_desc_get(TARNINTVERSION, dname, i, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' count = 2;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { "2", 0, 100, 1, 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  sqli_desc_set(TARNINTVERSION, "d1", -1, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value :i data = -12, type = :t, name = 'c';
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { "-12", 6, 100, 4, 0, 0, 0, 0 }, 
      { 0, 1, 102, sizeof(t), 0, 0, 0, 0 }, 
      { "c", 7, 100, 3, 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[1].hostaddr = (char *)&t;
  sqli_desc_set(TARNINTVERSION, "d1", i, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value 1 data = :d, length = +8;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 6, 105, sizeof(d), 0, 0, 0, 0 }, 
      { "8", 2, 100, 1, 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = (char *) &(d);
  sqli_desc_set(TARNINTVERSION, "d1", 1, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value 2 data = datetime(2020-01-02 03:04:05) year to second;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { "2020-01-02 03:04:05", 6, 112, 19, 3594, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  sqli_desc_set(TARNINTVERSION, "d1", 2, _SQhtab, 0);
  }
/*
 *     EXEC SQL set descriptor 'd1' value 2 data = interval(3-06) year to month;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { "    3-06", 6, 115, 8, 1538, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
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
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 1, 102, sizeof(cnt), 0, 0, 0, 0 },
      { 0, 2, 100, 2, 0, 0, 0, 0 },
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = (char *)&cnt;
  _SQhtab[1].hostaddr = more;
  sqli_diag_get(TARNINTVERSION, _SQhtab, -1);
  }
/*
 *     EXEC SQL get diagnostics exception 1 :state = returned_sqlstate, :msg = message_text;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 3, 100, 6, 0, 0, 0, 0 },
      { 0, 6, 100, 256, 0, 0, 0, 0 },
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = state;
  _SQhtab[1].hostaddr = msg;
  sqli_diag_get(TARNINTVERSION, _SQhtab, 1);
  }
/*
 *     EXEC SQL get diagnostics exception :i :msg = message_text;
 */
  {
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 6, 100, 256, 0, 0, 0, 0 },
      { 0, 0, 0, 0, 0, 0, 0, 0 }
    };
  _SQhtab[0].hostaddr = msg;
  sqli_diag_get(TARNINTVERSION, _SQhtab, i);
  }
}

