/*
 * Takes the SQL descriptor "d1" through its life: allocate it, read from it into type, len, data
 * and count, set a literal, deallocate it; then it reads diagnostics twice. Each get or set hands
 * over a table with one row per field, and the addresses of host variables are put in just before
 * the call.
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
  {
#line 7 "dir/t.ec"
  sqli_desc_alloc("d1", 10);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* No argument gives the number of rows, so the all-zero row ends the table. */
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 1, 102, sizeof(type), 0, 0, 0, 0 }, 
      { 0, 2, 102, sizeof(len), 0, 0, 0, 0 }, 
      { 0, 6, 100, 40, 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
#line 7 "dir/t.ec"
    };
#line 7 "dir/t.ec"
  _SQhtab[0].hostaddr = (char *)&type;
#line 7 "dir/t.ec"
  _SQhtab[1].hostaddr = (char *)&len;
#line 7 "dir/t.ec"
  _SQhtab[2].hostaddr = data;
#line 7 "dir/t.ec"
  sqli_desc_get(TARNINTVERSION, "d1", 1, _SQhtab, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 0, 102, sizeof(count), 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
#line 7 "dir/t.ec"
    };
#line 7 "dir/t.ec"
  _SQhtab[0].hostaddr = (char *)&count;
#line 7 "dir/t.ec"
  sqli_desc_get(TARNINTVERSION, "d1", -1, _SQhtab, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* A literal's address is constant, so it stands in the table and no assignment follows. Its
     length 4 is three letters and the terminating null. */
  static vlm_hostvar_t _SQhtab[] =
    {
      { "abc", 6, 100, 4, 0, 0, 0, 0 }, 
      { 0, 0, 0, 0, 0, 0, 0, 0 }
#line 7 "dir/t.ec"
    };
#line 7 "dir/t.ec"
  sqli_desc_set(TARNINTVERSION, "d1", 1, _SQhtab, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_desc_dealloc("d1");
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 1, 102, sizeof(number), 0, 0, 0, 0 },
      { 0, 0, 0, 0, 0, 0, 0, 0 }
#line 7 "dir/t.ec"
    };
  _SQhtab[0].hostaddr = (char *)&number;
#line 7 "dir/t.ec"
  sqli_diag_get(TARNINTVERSION, _SQhtab, -1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static vlm_hostvar_t _SQhtab[] =
    {
      { 0, 6, 100, 200, 0, 0, 0, 0 },
      { 0, 3, 100, 6, 0, 0, 0, 0 },
      { 0, 0, 0, 0, 0, 0, 0, 0 }
#line 7 "dir/t.ec"
    };
  _SQhtab[0].hostaddr = msg;
  _SQhtab[1].hostaddr = state;
#line 7 "dir/t.ec"
  sqli_diag_get(TARNINTVERSION, _SQhtab, 1);
#line 7 "dir/t.ec"
  }
}
