/*
 * Runs a delete, a commit and a rollback, testing the status after the first two: an error, a
 * warning or no rows found each leads to its own action.
 */
#include <sqlhdr.h>
#include <sqliapi.h>
void on_notfound(void) {}

void run(void)
{
  {
#line 7 "dir/t.ec"
  static const char *sqlcmdtxt[] =
#line 7 "dir/t.ec"
    {
#line 7 "dir/t.ec"
    "delete from parts",
    0
    };
#line 7 "dir/t.ec"
  static vlm_statement_t _SQ0 = {0};
#line 7 "dir/t.ec"
#line 7 "dir/t.ec"
  sqli_stmt(TARNINTVERSION, &_SQ0, (char **) sqlcmdtxt, 0, (vlm_sqlvar_t *) 0, (struct value *) 0, (vlm_literal_t *) 0, (vlm_namelist_t *) 0, (vlm_cursor_t *) 0, -1, 0, 0);
#line 7 "dir/t.ec"
  /* The error test comes first, and its jump skips both the commit and the rollback. */
  if (SQLCODE < 0)
#line 7 "dir/t.ec"
    goto failed;
#line 7 "dir/t.ec"
  if (sqlca.sqlwarn.sqlwarn0 == 'W')
#line 7 "dir/t.ec"
    {
    sqli_stop_whenever();
    exit(1);
#line 7 "dir/t.ec"
    }
#line 7 "dir/t.ec"
  /* Unlike the two tests above, this one returns here, and the commit still runs. */
  if (SQLCODE == SQLNOTFOUND)
#line 7 "dir/t.ec"
    on_notfound();
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_trans_commit();
#line 7 "dir/t.ec"
  if (SQLCODE < 0)
#line 7 "dir/t.ec"
    {
    sqli_stop_whenever();
    exit(1);
#line 7 "dir/t.ec"
    }
#line 7 "dir/t.ec"
  }
  {
#line 7 "dir/t.ec"
  sqli_trans_rollback();
#line 7 "dir/t.ec"
  }
failed:
    return;
}
