#include <sqlhdr.h>
#include <sqliapi.h>
/* The transaction statements with and without WORK, BEGIN WORK WITHOUT REPLICATION. */
void transactions(void)
{
/*
 *     EXEC SQL BEGIN WORK;
 */
  {
  sqli_trans_begin2((mint)1);
  }
/*
 *     EXEC SQL COMMIT WORK;
 */
  {
  sqli_trans_commit();
  }
/*
 *     EXEC SQL BEGIN;
 */
  {
  sqli_trans_begin2((mint)1);
  }
/*
 *     EXEC SQL ROLLBACK;
 */
  {
  sqli_trans_rollback();
  }
/*
 *     EXEC SQL BEGIN WORK WITHOUT REPLICATION;
 */
  {
  sqli_trans_begin2((mint)0);
  }
/*
 *     EXEC SQL COMMIT;
 */
  {
  sqli_trans_commit();
  }
/*
 *     EXEC SQL ROLLBACK WORK;
 */
  {
  sqli_trans_rollback();
  }
}

