#include <sqlhdr.h>
#include <sqliapi.h>
/* Definitions, privileges and the other statements sent as their own text: one generic call
   each; a trigger is one call with none for its actions, a schema one call with none for its
   statements, and UPDATE STATISTICS without a target one call for its two halves. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char trace[64];
/*
 * EXEC SQL END DECLARE SECTION;
 */


void definitions(void)
{
/*
 *     EXEC SQL create table t (a serial, b varchar(20) not null, c decimal(8,2) default 0,
 *         check (c >= 0), primary key (a)) extent size 16;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create table t ( a serial , b varchar ( 20 ) not null , c decimal ( 8 , 2 ) default 0 , check ( c >= 0 ) , primary key ( a ) ) extent size 16",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL create index i on t (b, c desc);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create index i on t ( b , c desc )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL create view v (x, y) as select a, b from t where c > 1;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create view v ( x , y ) as select a , b from t where c > 1",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL alter table t add (d char(4));
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " alter table t add ( d char ( 4 ) )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL create trigger tr update of b on t referencing old as o
 *         for each row (insert into log values (1), delete from u where k = 2);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create trigger tr update of b on t referencing old as o for each row (insert into log values (1), delete from u where k = 2)",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL create schema authorization me
 *         create table s (a int)
 *         create view w as select a from s
 *         grant select on s to public;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create schema authorization me create table s ( a int ) create view w as select a from s grant select on s to public",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL grant select (a, b), update (c) on t to u1, u2 with grant option;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " grant select (a, b), update (c) on t to u1, u2 with grant option",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL revoke all on t from u1;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " revoke all on t from u1",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL set lock mode to wait 30;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " set lock mode to wait 30",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL set isolation to committed read;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " set isolation to committed read",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL set debug file to :trace with append;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " set debug file to ? with append",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  static vlm_sqlvar_t _sqibind[] = 
    {
      { 100, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    };
  _sqibind[0].sqldata = trace;
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 1, _sqibind, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL rename column t.b to name;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " rename column t.b to name",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL rename table t to t2;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " rename table t to t2",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL update statistics;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " update statistics",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL update statistics high for table t2 (c);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " update statistics high for table t2 ( c )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL drop trigger tr;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " drop trigger tr",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL drop view v;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " drop view v",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL drop table t2;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " drop table t2",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
}

