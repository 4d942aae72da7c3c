/*
 * Runs one select that reads columns by key into nine host variables. The SQL text, the cursor and
 * the input and output tables are static; the addresses of the variables are filled in on each
 * call, and then a single call gets the text, both tables and their counts. The tables follow the
 * order of the question marks: nine for the into list, one for the where clause.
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
  static vlm_cursor_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(key), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 108, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 20, 0, 0, 0, 0, 101, sizeof(name_ind), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 102, sizeof((s).a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 105, sizeof((s).c), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 102, sizeof((p)->a), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 100, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 105, sizeof((p)->c), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 112, 3594, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
#line 7 "dir/t.ec"
  /* key is an automatic variable, so its address is no constant and cannot stand in the static
     table's initialiser. */
  _sqibind[0].sqldata = (char *) &key;
#line 7 "dir/t.ec"
  _sqobind[0].sqldata = (char *) &c;
#line 7 "dir/t.ec"
  _sqobind[1].sqldata = name;
  /* Only name has an indicator, so only this row gets a second address. */
  _sqobind[1].sqlidata = (char *) &name_ind;
#line 7 "dir/t.ec"
  _sqobind[2].sqldata = (char *) &(s).a;
#line 7 "dir/t.ec"
  _sqobind[3].sqldata = (s).b;
#line 7 "dir/t.ec"
  _sqobind[4].sqldata = (char *) &(s).c;
#line 7 "dir/t.ec"
  _sqobind[5].sqldata = (char *) &(p)->a;
#line 7 "dir/t.ec"
  _sqobind[6].sqldata = (p)->b;
#line 7 "dir/t.ec"
  _sqobind[7].sqldata = (char *) &(p)->c;
#line 7 "dir/t.ec"
  _sqobind[8].sqldata = (char *) &dt;
#line 7 "dir/t.ec"
  sqli_slct(TARNINTVERSION, &_SQ0,(char **) sqlcmdtxt,1,_sqibind,9,_sqobind,0,(vlm_literal_t *) 0,(vlm_namelist_t *) 0,0);
#line 7 "dir/t.ec"
  }
}
