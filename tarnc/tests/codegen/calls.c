/*
 * Carries out a series of SQL statements, each in a block of its own so that names such as _SQ0,
 * _sqibind and sqlcmdtxt can be used again. It connects, opens a database, runs an insert and a
 * procedure, declares a cursor, puts through it and closes down. Blocks share id and the cursor
 * and statement names, and sqlda1 goes from a describe call to a later put. No status is looked at
 * between the calls.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
/* Both names are looked up with sqli_curs_locate when a block needs them; "c1" further down is a
   connection, not one of these. */
static const char *_Cn2 = "s9";
static const char *_Cn1 = "c2";

void run(void)
{
    char user[20] = "u";
    char pass[20] = "p";
    int id = 1;
    int total;
    vlm_sqlda_t *sqlda1 = 0;
  {
#line 7 "dir/t.ec"
  vlm_conn_t      *_sqiconn;
  /* The object lives only around the open call: made from user and pass, handed over, then
     released through its address. */
  _sqiconn = (vlm_conn_t *)vlm_alloc_conn_user(user, pass);
  sqli_connect_open(TARNINTVERSION, 0, "db@srv", "c1", _sqiconn, 0);
  vlm_free_conn_user(&_sqiconn);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_open(TARNINTVERSION, 1, (char *) 0, (char *) 0, (vlm_conn_t *) 0, 1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_set(0, "c1", 1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_db_open("stores", 1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_trans_begin2((mint)0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_trans_begin2((mint)1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_exec_immed("create table parts (id integer)");
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "insert into parts values (?)",
    0
    };
#line 7 "dir/t.ec"
  /* Being static, it is zeroed once, before the program starts, and is not cleared again when run
     is called anew. */
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  /* Set on every call, since id can lie elsewhere on the stack each time run is entered. */
  _sqibind[0].sqldata = (char *) &id;
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "execute procedure sum_to(?)",
    0
    };
#line 7 "dir/t.ec"
  static vlm_cursor_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 102, sizeof(total), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
#line 7 "dir/t.ec"
  _sqibind[0].sqldata = (char *) &id;
#line 7 "dir/t.ec"
  _sqobind[0].sqldata = (char *) &total;
#line 7 "dir/t.ec"
  sqli_proc_exec_2(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, 1, _sqobind, 0, 0, 1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "select id from parts where id > ?",
    0
    };
#line 7 "dir/t.ec"
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
  /* Wraps the one-row input table, since the declare call takes a descriptor and not a bare array.
     The address of a static array is a constant, so it can be used in this initialiser, while the
     address of id cannot. */
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
#line 7 "dir/t.ec"
  _sqibind[0].sqldata = (char *) &id;
#line 7 "dir/t.ec"
sqli_curs_decl_stat(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 512), (char *) _Cn1,(char **) sqlcmdtxt, &_SD0, (vlm_sqlda_t *) 0, 32, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_autofree_set(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_autofree_set(TARNINTVERSION, (vlm_cursor_t *)0, 2);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  /* Gets the address of sqlda1, so it can point it at a descriptor; the second put passes that
     pointer on. */
  sqli_describe_stmt(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 769), &sqlda1, (char *) 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  /* The other form: no pointer, and the descriptor is named by "d1". */
  sqli_describe_stmt(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 769), (vlm_sqlda_t **) 0, "d1");
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
#line 7 "dir/t.ec"
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
#line 7 "dir/t.ec"
  _sqibind[0].sqldata = (char *) &id;
#line 7 "dir/t.ec"
  sqli_curs_put(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), &_SD0, (char *) 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  /* The values come from sqlda1, not from id; it is null here unless the describe call has set it. */
  sqli_curs_put(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), sqlda1, (char *) 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_curs_flush(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768));
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_defprep_set(1);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_setdormant(0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_proc_create("routines.sql");
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_db_close();
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_close(2, (char *) 0, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_connect_close(0, "c1", 0, 0);
#line 7 "dir/t.ec"
  }
}
