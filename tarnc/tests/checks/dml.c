#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn4 = "c4";
static const char *_Cn3 = "c3";
static const char *_Cn2 = "c2";
static const char *_Cn1 = "c1";
/* SELECT, INSERT, UPDATE and DELETE: a singleton SELECT with indicators, INSERT of values and
   of a structure expanded to one marker and one bound row per member, every UPDATE and
   DELETE form, a cursor over a SELECT with input and output lists, an insert cursor, and a
   FOR UPDATE cursor used by WHERE CURRENT OF; routine calls with and without INTO. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
int id;
  char name[31];
short ni;
  dec_t amount;
short ai;
  int born;
int lo;
struct person
  {
    int id;
      char name[31];
      dec_t amount;
      int born;
  }  p;
/*
 * EXEC SQL END DECLARE SECTION;
 */


void singleton(void)
{
/*
 *     EXEC SQL SELECT name, amount INTO :name:ni, :amount INDICATOR :ai FROM people
 *         WHERE id = :id AND born > :born;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " SELECT name , amount FROM people WHERE id = ? AND born > ?",
    0
    };
  static vlm_cursor_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 110, sizeof(born), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 114, 31, 0, 0, 0, 0, 101, sizeof(ni), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 107, sizeof(amount), 0, 0, 0, 0, 101, sizeof(ai), 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &id;
  _sqibind[1].sqldata = (char *) &born;
  _sqobind[0].sqldata = name;
  _sqobind[0].sqlidata = (char *) &ni;
  _sqobind[1].sqldata = (char *) &amount;
  _sqobind[1].sqlidata = (char *) &ai;
  sqli_slct(TARNINTVERSION, &_SQ0,(char **) sqlcmdtxt,2,_sqibind,2,_sqobind,0,(vlm_literal_t *) 0,(vlm_namelist_t *) 0,0);
  }
/*
 *     EXEC SQL SELECT count(*) INTO :lo FROM people WHERE amount > (SELECT avg(amount) FROM people);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " SELECT count ( * ) FROM people WHERE amount > ( SELECT avg ( amount ) FROM people )",
    0
    };
  static vlm_cursor_t _SQ0 = {0};
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 102, sizeof(lo), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqobind[0].sqldata = (char *) &lo;
  sqli_slct(TARNINTVERSION, &_SQ0,(char **) sqlcmdtxt,0,(vlm_sqlvar_t *) 0,1,_sqobind,0,(vlm_literal_t *) 0,(vlm_namelist_t *) 0,0);
  }
}

void inserts(void)
{
/*
 *     EXEC SQL INSERT INTO people (id, name, amount, born) VALUES (:id, :name:ni, :amount, TODAY);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " INSERT INTO people ( id , name , amount , born ) VALUES ( ? , ? , ? , TODAY )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 114, 31, 0, 0, 0, 0, 101, sizeof(ni), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 107, sizeof(amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &id;
  _sqibind[1].sqldata = name;
  _sqibind[1].sqlidata = (char *) &ni;
  _sqibind[2].sqldata = (char *) &amount;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 3, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
  }
/*
 *     EXEC SQL INSERT INTO people VALUES (:p);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " INSERT INTO people VALUES ( ?, ?, ?, ? )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof((p).id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 114, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 107, sizeof((p).amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 110, sizeof((p).born), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &(p).id;
  _sqibind[1].sqldata = (p).name;
  _sqibind[2].sqldata = (char *) &(p).amount;
  _sqibind[3].sqldata = (char *) &(p).born;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 4, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
  }
/*
 *     EXEC SQL INSERT INTO people (id, name) SELECT id + 100, name FROM people WHERE id < :lo;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " INSERT INTO people ( id , name ) SELECT id + 100 , name FROM people WHERE id < ?",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(lo), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &lo;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
  }
}

void changes(void)
{
/*
 *     EXEC SQL UPDATE people SET amount = amount * 2;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " UPDATE people SET amount = amount * 2",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 33, 0, 0);
  }
/*
 *     EXEC SQL UPDATE people SET name = :name:ni WHERE id = :id;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " UPDATE people SET name = ? WHERE id = ?",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 114, 31, 0, 0, 0, 0, 101, sizeof(ni), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = name;
  _sqibind[0].sqlidata = (char *) &ni;
  _sqibind[1].sqldata = (char *) &id;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 4, 0, 0);
  }
/*
 *     EXEC SQL UPDATE people SET (name, amount) = (:name, :amount) WHERE id = :id;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " UPDATE people SET ( name , amount ) = ( ? , ? ) WHERE id = ?",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 114, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 107, sizeof(amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = name;
  _sqibind[1].sqldata = (char *) &amount;
  _sqibind[2].sqldata = (char *) &id;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 3, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 4, 0, 0);
  }
/*
 *     EXEC SQL UPDATE people SET amount = (SELECT max(amount) FROM people) WHERE id = :id;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " UPDATE people SET amount = ( SELECT max ( amount ) FROM people ) WHERE id = ?",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &id;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 2, 0, 0);
  }
/*
 *     EXEC SQL DELETE FROM people;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " DELETE FROM people",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 32, 0, 0);
  }
/*
 *     EXEC SQL DELETE FROM people WHERE born < :born AND amount IS NULL;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " DELETE FROM people WHERE born < ? AND amount IS NULL",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 110, sizeof(born), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &born;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 32, 0, 0);
  }
}

void cursors(void)
{
/*
 *     EXEC SQL DECLARE c1 CURSOR FOR
 *         SELECT id, name, amount FROM people WHERE id > :lo AND name MATCHES 'A*' ORDER BY id;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " SELECT id , name , amount FROM people WHERE id > ? AND name MATCHES 'A*' ORDER BY id",
    0
    };
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(lo), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
  _sqibind[0].sqldata = (char *) &lo;
sqli_curs_decl_stat(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 512), (char *) _Cn1,(char **) sqlcmdtxt, &_SD0, (vlm_sqlda_t *) 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 2, 0, 0);
  }
/*
 *     EXEC SQL OPEN c1;
 */
  {
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0);
  }
/*
 *     EXEC SQL FETCH c1 INTO :id, :name:ni, :amount;
 */
  {
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 114, 31, 0, 0, 0, 0, 101, sizeof(ni), 0, 0, 0, 0, 0, 0, 0, 0 },
      { 107, sizeof(amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 3, _sqobind, {0}, 3, 0 };
  static _FetchSpec _FS1 = { 0, 1, 0 };
  _sqobind[0].sqldata = (char *) &id;
  _sqobind[1].sqldata = name;
  _sqobind[1].sqlidata = (char *) &ni;
  _sqobind[2].sqldata = (char *) &amount;
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), (vlm_sqlda_t *) 0, &_SD0, (char *) 0, &_FS1);
  }
/*
 *     EXEC SQL CLOSE c1;
 */
  {
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768));
  }
/*
 *     EXEC SQL DECLARE c2 CURSOR FOR INSERT INTO people (id, name) VALUES (:id, :name);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " INSERT INTO people ( id , name ) VALUES ( ? , ? )",
    0
    };
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 114, 31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 2, _sqibind, {0}, 2, 0 };
  _sqibind[0].sqldata = (char *) &id;
  _sqibind[1].sqldata = name;
sqli_curs_decl_stat(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 512), (char *) _Cn2,(char **) sqlcmdtxt, &_SD0, (vlm_sqlda_t *) 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 6, 0, 0);
  }
/*
 *     EXEC SQL OPEN c2;
 */
  {
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 768), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0);
  }
/*
 *     EXEC SQL PUT c2;
 */
  {
  sqli_curs_put(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 768), (vlm_sqlda_t *) 0, (char *) 0);
  }
/*
 *     EXEC SQL FLUSH c2;
 */
  {
  sqli_curs_flush(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 768));
  }
/*
 *     EXEC SQL CLOSE c2;
 */
  {
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn2, 768));
  }
/*
 *     EXEC SQL DECLARE c3 CURSOR WITH HOLD FOR SELECT id, amount INTO :id, :amount FROM people
 *         WHERE id >= :lo FOR UPDATE OF amount;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " SELECT id , amount FROM people WHERE id >= ? FOR UPDATE OF amount",
    0
    };
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(lo), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 107, sizeof(amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD1 = { 2, _sqobind, {0}, 2, 0 };
  _sqibind[0].sqldata = (char *) &lo;
  _sqobind[0].sqldata = (char *) &id;
  _sqobind[1].sqldata = (char *) &amount;
sqli_curs_decl_stat(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 512), (char *) _Cn3,(char **) sqlcmdtxt, &_SD0, &_SD1, 4096, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 2, 0, 0);
  }
/*
 *     EXEC SQL OPEN c3;
 */
  {
  sqli_curs_open(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0, 0);
  }
/*
 *     EXEC SQL FETCH c3;
 */
  {
  static _FetchSpec _FS0 = { 0, 1, 0 };
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768), (vlm_sqlda_t *) 0, (vlm_sqlda_t *) 0, (char *) 0, &_FS0);
  }
/*
 *     EXEC SQL UPDATE people SET amount = :amount WHERE CURRENT OF c3;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " UPDATE people SET amount = ? WHERE CURRENT OF c3",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 107, sizeof(amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &amount;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 7, 0, 0);
  }
/*
 *     EXEC SQL DELETE FROM people WHERE CURRENT OF c3;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " DELETE FROM people WHERE CURRENT OF c3",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 8, 0, 0);
  }
/*
 *     EXEC SQL CLOSE c3;
 */
  {
  sqli_curs_close(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn3, 768));
  }
}

void routines(void)
{
/*
 *     EXEC SQL EXECUTE PROCEDURE raise_all(:amount, 2);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " EXECUTE PROCEDURE raise_all ( ? , 2 )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 107, sizeof(amount), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &amount;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL EXECUTE FUNCTION oldest(:lo) INTO :id, :name:ni;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " EXECUTE FUNCTION oldest ( ? )",
    0
    };
  static vlm_cursor_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(lo), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlvar_t _sqobind[] = 
    {
      { 102, sizeof(id), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
      { 114, 31, 0, 0, 0, 0, 101, sizeof(ni), 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = (char *) &lo;
  _sqobind[0].sqldata = (char *) &id;
  _sqobind[1].sqldata = name;
  _sqobind[1].sqlidata = (char *) &ni;
  sqli_proc_exec_2(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, 2, _sqobind, 0, 0, 1);
  }
/*
 *     EXEC SQL DECLARE c4 CURSOR FOR EXECUTE FUNCTION people_after(:lo);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " EXECUTE FUNCTION people_after ( ? )",
    0
    };
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 102, sizeof(lo), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  static vlm_sqlda_t _SD0 = { 1, _sqibind, {0}, 1, 0 };
  _sqibind[0].sqldata = (char *) &lo;
sqli_curs_decl_stat(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn4, 512), (char *) _Cn4,(char **) sqlcmdtxt, &_SD0, (vlm_sqlda_t *) 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0, 0);
  }
}

