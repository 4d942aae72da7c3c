#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn1 = "mk";
/* Stored routines: each sent once with its whole text, nothing written for the statements of
   its body.  An embedded statement ends at its first semicolon, so a body of simple
   statements comes as a prepared text, checked in place like the static ones. */
void routines(void)
{
/*
 *     EXEC SQL create procedure spin(n int, i int)
 *         for i = 1 to n
 *             while i < 0 end while
 *         end for
 *     end procedure;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create procedure spin ( n int , i int ) for i = 1 to n while i < 0 end while end for end procedure",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL create function ext(x int) returning int
 *         external name '/usr/lib/ext.so(ext)' language c;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " create function ext ( x int ) returning int external name '/usr/lib/ext.so(ext)' language c",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL prepare mk from 'create procedure addlog(n int) define t int; let t = n + 1; foreach c for select a into t from log insert into seen values (t); end foreach; end procedure';
 */
  {
  sqli_prep(TARNINTVERSION, (char *) _Cn1, "create procedure addlog(n int) define t int; let t = n + 1; foreach c for select a into t from log insert into seen values (t); end foreach; end procedure",(vlm_literal_t *) 0, (vlm_namelist_t *) 0, -1, 0,0 ); 
  }
/*
 *     EXEC SQL execute mk;
 */
  {
  sqli_exec(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 769), (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, (vlm_sqlda_t *) 0, (char *) 0, (struct value *) 0, 0);
  }
/*
 *     EXEC SQL drop procedure spin;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " drop procedure spin",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL drop function ext(int);
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " drop function ext ( int )",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
}

