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
  vlm_cursor_t _SQ0;
  vlm_sqlda_t *_SD0;
  vlm_sqlda_t *_SD1;
  _SD1 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,2);
  sqli_mt_obind(114, name, 31, 101, (char *) &ni, sizeof(ni), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_obind(107, (char *) &amount, sizeof(amount), 101, (char *) &ai, sizeof(ai), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  sqli_mt_ibind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(110, (char *) &born, sizeof(born), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_slct(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, 2, (vlm_sqlvar_t *) _SD1->sqlvar, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 0);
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
  vlm_cursor_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,1);
  sqli_mt_obind(102, (char *) &lo, sizeof(lo), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_slct(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *)  0, 1, (vlm_sqlvar_t *) _SD0->sqlvar, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,3);
  sqli_mt_ibind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(114, name, 31, 101, (char *) &ni, sizeof(ni), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(107, (char *) &amount, sizeof(amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 3, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,4);
  sqli_mt_ibind(102, (char *) &(p).id, sizeof((p).id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(114, (p).name, 31, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(107, (char *) &(p).amount, sizeof((p).amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(110, (char *) &(p).born, sizeof((p).born), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 4, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(102, (char *) &lo, sizeof(lo), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 6, 0, 0);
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
  vlm_statement_t _SQ0;
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *)  0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 33, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  sqli_mt_ibind(114, name, 31, 101, (char *) &ni, sizeof(ni), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 2, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 4, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,3);
  sqli_mt_ibind(114, name, 31, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(107, (char *) &amount, sizeof(amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 3, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 4, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 2, 0, 0);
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
  vlm_statement_t _SQ0;
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *)  0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 32, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(110, (char *) &born, sizeof(born), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 32, 0, 0);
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
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(102, (char *) &lo, sizeof(lo), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_dclcur(TARNINTVERSION, (char *) _Cn1, (char **) sqlcmdtxt, 1, 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 2, 0, 0);
  (void) _SD0;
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
  vlm_sqlda_t *_SD0;
  static _FetchSpec _FS1 = { 0, 1, 0 };
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,3);
  sqli_mt_obind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_obind(114, name, 31, 101, (char *) &ni, sizeof(ni), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_obind(107, (char *) &amount, sizeof(amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_curs_fetch(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), (vlm_sqlda_t *) 0, _SD0, (char *) 0, &_FS1);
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
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,2);
  sqli_mt_ibind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_ibind(114, name, 31, 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_dclcur(TARNINTVERSION, (char *) _Cn2, (char **) sqlcmdtxt, 2, 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 6, 0, 0);
  (void) _SD0;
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
  vlm_sqlda_t *_SD0;
  vlm_sqlda_t *_SD1;
  _SD1 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,2);
  sqli_mt_obind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_obind(107, (char *) &amount, sizeof(amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(102, (char *) &lo, sizeof(lo), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_dclcur(TARNINTVERSION, (char *) _Cn3, (char **) sqlcmdtxt, 1, 2, 4096, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, 2, 0, 0);
  (void) _SD0;
  (void) _SD1;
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(107, (char *) &amount, sizeof(amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 7, 0, 0);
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
  vlm_statement_t _SQ0;
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *)  0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, 8, 0, 0);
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
  vlm_statement_t _SQ0;
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(107, (char *) &amount, sizeof(amount), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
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
  vlm_cursor_t _SQ0;
  vlm_sqlda_t *_SD0;
  vlm_sqlda_t *_SD1;
  _SD1 = (vlm_sqlda_t *) sqli_mt_alloc_osqlda(TARNINTVERSION,2);
  sqli_mt_obind(102, (char *) &id, sizeof(id), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_obind(114, name, 31, 101, (char *) &ni, sizeof(ni), 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(102, (char *) &lo, sizeof(lo), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  byfill((char *) &_SQ0, sizeof(_SQ0), 0);
  sqli_proc_exec_2(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, (vlm_sqlvar_t *) _SD0->sqlvar, 2, (vlm_sqlvar_t *) _SD1->sqlvar, 0, 0, 1);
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
  vlm_sqlda_t *_SD0;
  _SD0 = (vlm_sqlda_t *) sqli_mt_alloc_isqlda(TARNINTVERSION,1);
  sqli_mt_ibind(102, (char *) &lo, sizeof(lo), 0, 0, 0, 0, (char *)0, 0, (char *)0, 0, (char *)0, 0, 0);
  sqli_mt_dclcur(TARNINTVERSION, (char *) _Cn4, (char **) sqlcmdtxt, 1, 0, 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0, 0);
  (void) _SD0;
  }
}

