#include <sqlhdr.h>
#include <sqliapi.h>
/* WHENEVER sequences: each condition and action, and what the statements after them test. */
void handler(void);
void warned(void);

int whenevers(void)
{
/*
 *     EXEC SQL WHENEVER SQLERROR GOTO failed;
 */
/*
 *     EXEC SQL DISCONNECT ALL;
 */
  {
  sqli_connect_close(2, (char *) 0, 0, 0);
  if (SQLCODE < 0)
    goto failed;
  }
/*
 *     EXEC SQL WHENEVER ERROR CALL handler;
 */
/*
 *     EXEC SQL WHENEVER SQLWARNING CALL 'warned';
 */
/*
 *     EXEC SQL WHENEVER NOT FOUND GO TO :done;
 */
/*
 *     EXEC SQL SET CONNECTION DEFAULT;
 */
  {
  sqli_connect_set(1, (char *) 0, 0);
  if (SQLCODE < 0)
    handler();
  if (sqlca.sqlwarn.sqlwarn0 == 'W')
    warned();
  if (SQLCODE == SQLNOTFOUND)
    goto done;
  }
/*
 *     EXEC SQL WHENEVER SQLERROR CONTINUE;
 */
/*
 *     EXEC SQL WHENEVER SQLWARNING STOP;
 */
/*
 *     EXEC SQL WHENEVER NOT FOUND CONTINUE;
 */
/*
 *     EXEC SQL DISCONNECT CURRENT;
 */
  {
  sqli_connect_close(3, (char *) 0, 0, 0);
  if (sqlca.sqlwarn.sqlwarn0 == 'W')
    {
    sqli_stop_whenever();
    exit(1);
    }
  }
/*
 *     EXEC SQL WHENEVER SQLWARNING CONTINUE;
 */
/*
 *     EXEC SQL DISCONNECT DEFAULT;
 */
  {
  sqli_connect_close(1, (char *) 0, 0, 0);
  }
    return 0;
failed:
    return 1;
done:
    return 2;
}

