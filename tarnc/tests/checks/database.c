#include <sqlhdr.h>
#include <sqliapi.h>
/* The database statements: DATABASE by identifier, string, server and host variable, with
   and without EXCLUSIVE; the others go to the server as statement texts, their host
   variables bound. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char dbname[128];
  char space[64];
/*
 * EXEC SQL END DECLARE SECTION;
 */


void databases(void)
{
/*
 *     EXEC SQL CREATE DATABASE stores IN :space WITH LOG;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " CREATE DATABASE stores IN ? WITH LOG",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 100, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = space;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL CREATE DATABASE :dbname WITH BUFFERED LOG;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " CREATE DATABASE ? WITH BUFFERED LOG",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 100, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = dbname;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL DATABASE stores;
 */
  {
  sqli_db_open("stores", 0);
  }
/*
 *     EXEC SQL DATABASE stores@remote EXCLUSIVE;
 */
  {
  sqli_db_open("stores@remote", 1);
  }
/*
 *     EXEC SQL DATABASE 'it''s';
 */
  {
  sqli_db_open("it's", 0);
  }
/*
 *     EXEC SQL DATABASE 'parts' @ remote;
 */
  {
  sqli_db_open("parts@remote", 0);
  }
/*
 *     EXEC SQL DATABASE :dbname EXCLUSIVE;
 */
  {
  sqli_db_open(dbname, 1);
  }
/*
 *     EXEC SQL CLOSE DATABASE;
 */
  {
  sqli_db_close();
  }
/*
 *     EXEC SQL START DATABASE :dbname WITH NO LOG;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " START DATABASE ? WITH NO LOG",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 100, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = dbname;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL ROLLFORWARD DATABASE stores;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " ROLLFORWARD DATABASE stores",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL DROP DATABASE :dbname;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " DROP DATABASE ?",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 100, 128, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = dbname;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
}

