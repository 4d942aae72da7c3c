#include <sqlhdr.h>
#include <sqliapi.h>
static const char *_Cn1 = "c1";
/* The session switches, CREATE ROUTINE FROM and a generic statement. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char curname[20];
  char file[256];
/*
 * EXEC SQL END DECLARE SECTION;
 */


void settings(void)
{
/*
 *     EXEC SQL SET AUTOFREE;
 */
  {
  sqli_autofree_set(TARNINTVERSION, (vlm_cursor_t *)0, 2);
  }
/*
 *     EXEC SQL SET AUTOFREE ENABLED FOR c1;
 */
  {
  sqli_autofree_set(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) _Cn1, 768), 0);
  }
/*
 *     EXEC SQL SET AUTOFREE DISABLED FOR :curname;
 */
  {
  sqli_autofree_set(TARNINTVERSION, sqli_curs_locate(TARNINTVERSION, (char *) curname, 256), 1);
  }
/*
 *     EXEC SQL SET AUTOFREE DISABLED;
 */
  {
  sqli_autofree_set(TARNINTVERSION, (vlm_cursor_t *)0, 3);
  }
/*
 *     EXEC SQL SET DEFERRED_PREPARE;
 */
  {
  sqli_defprep_set(1);
  }
/*
 *     EXEC SQL SET DEFERRED_PREPARE DISABLED;
 */
  {
  sqli_defprep_set(0);
  }
/*
 *     EXEC SQL SET DORMANT ENABLED;
 */
  {
  sqli_setdormant(1);
  }
/*
 *     EXEC SQL SET DORMANT DISABLED;
 */
  {
  sqli_setdormant(0);
  }
/*
 *     EXEC SQL CREATE ROUTINE FROM 'routines.sql';
 */
  {
  sqli_proc_create("routines.sql");
  }
/*
 *     EXEC SQL CREATE PROCEDURE FROM :file;
 */
  {
  sqli_proc_create(file);
  }
/*
 *     EXEC SQL LOCK TABLE parts IN SHARE MODE;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " LOCK TABLE parts IN SHARE MODE",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
/*
 *     EXEC SQL UNLOCK TABLE parts;
 */
  {
  static const char *sqlcmdtxt[] =
    {
    " UNLOCK TABLE parts",
    0
    };
  static vlm_statement_t _SQ0 = {0};
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
  }
}

