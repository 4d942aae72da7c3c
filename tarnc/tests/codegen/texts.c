/*
 * Sends seven SQL texts to sqli_stmt, one after another. Each block holds its text as an array of
 * string pieces ended by a null pointer, together with a statement record of its own, and hands
 * both to the call. The blocks share no data, and no status is tested between them, so each call
 * is made whatever the one before it returned.
 */
#include <sqlhdr.h>
#include <sqliapi.h>

void run(void)
{
  {
#line 7 "dir/t.ec"
  /* The array carries no length, so the closing 0 is what marks its end. A text in one piece gives
     two elements, the string and the null. */
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "select column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name c",
    0
    };
#line 7 "dir/t.ec"
  /* Being static, the record is zeroed once, before the program starts, and keeps its contents
     between calls of run. It is passed by a non-const pointer, so the call can keep state in it. */
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  /* The statement has no host variables, so the input count is 0 and the bind, literal, name-list
     and cursor arguments are all null. The cast only drops the const of the string pointers. */
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* This text is one unbroken run of a letter, with no space to divide it at, and it stays whole
     in a single element. */
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
    0
    };
#line 7 "dir/t.ec"
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* Here the text spans three pieces before the null. The cuts fall between words and the space
     goes to the start of the next piece: "column_name" followed by " column_name" joins with
     exactly one space. Dropping that leading space would fuse two names into one. */
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "select column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name",
#line 7 "dir/t.ec"
    " column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name",
#line 7 "dir/t.ec"
    " column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name column_name colum",
    0
    };
#line 7 "dir/t.ec"
  /* The name is reused in each block, but each declaration is a separate object, so this record
     stays tied to the text above it. */
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "drop table parts",
    0
    };
#line 7 "dir/t.ec"
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* The semicolons sit inside quoted SQL values, so they are data and don't end the statement; the
     whole insert remains one piece. */
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "insert into parts values ('a;b', 'c;d')",
    0
    };
#line 7 "dir/t.ec"
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "\"update parts set label = \"\"\"\"x\"\"\"\" where id = 1",
    0
    };
#line 7 "dir/t.ec"
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  /* The value 2 is part of the text itself, which is why the call below needs no input binding. */
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "delete from parts where id = 2",
    0
    };
#line 7 "dir/t.ec"
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  }
}
