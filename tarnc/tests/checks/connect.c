#include <sqlhdr.h>
#include <sqliapi.h>
/* Every form of CONNECT, DISCONNECT and SET CONNECTION. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
  char db[64], cname[16], uid[16], pwd[16];
/*
 * EXEC SQL END DECLARE SECTION;
 */


void connections(void)
{
/*
 *     EXEC SQL CONNECT TO DEFAULT;
 */
  {
  sqli_connect_open(TARNINTVERSION, 1, (char *) 0, (char *) 0, (vlm_conn_t *) 0, 0);
  }
/*
 *     EXEC SQL CONNECT TO DEFAULT WITH CONCURRENT TRANSACTION;
 */
  {
  sqli_connect_open(TARNINTVERSION, 1, (char *) 0, (char *) 0, (vlm_conn_t *) 0, 1);
  }
/*
 *     EXEC SQL CONNECT TO 'stores@srv';
 */
  {
  sqli_connect_open(TARNINTVERSION, 0, "stores@srv", (char *) 0, (vlm_conn_t *) 0, 0);
  }
/*
 *     EXEC SQL CONNECT TO :db;
 */
  {
  sqli_connect_open(TARNINTVERSION, 0, db, (char *) 0, (vlm_conn_t *) 0, 0);
  }
/*
 *     EXEC SQL CONNECT TO :db AS 'c1';
 */
  {
  sqli_connect_open(TARNINTVERSION, 0, db, "c1", (vlm_conn_t *) 0, 0);
  }
/*
 *     EXEC SQL CONNECT TO 'stores' AS :cname USER :uid USING :pwd;
 */
  {
  vlm_conn_t      *_sqiconn;
  _sqiconn = (vlm_conn_t *)vlm_alloc_conn_user(uid, pwd);
  sqli_connect_open(TARNINTVERSION, 0, "stores", cname, _sqiconn, 0);
  vlm_free_conn_user(&_sqiconn);
  }
/*
 *     EXEC SQL CONNECT TO :db AS 'c2' USER 'joe' WITH CONCURRENT TRANSACTION;
 */
  {
  vlm_conn_t      *_sqiconn;
  _sqiconn = (vlm_conn_t *)vlm_alloc_conn_user("joe", (char *) 0);
  sqli_connect_open(TARNINTVERSION, 0, db, "c2", _sqiconn, 1);
  vlm_free_conn_user(&_sqiconn);
  }
/*
 *     EXEC SQL SET CONNECTION 'c1';
 */
  {
  sqli_connect_set(0, "c1", 0);
  }
/*
 *     EXEC SQL SET CONNECTION :cname DORMANT;
 */
  {
  sqli_connect_set(0, cname, 1);
  }
/*
 *     EXEC SQL SET CONNECTION DEFAULT;
 */
  {
  sqli_connect_set(1, (char *) 0, 0);
  }
/*
 *     EXEC SQL SET CONNECTION CURRENT DORMANT;
 */
  {
  sqli_connect_set(3, (char *) 0, 1);
  }
/*
 *     EXEC SQL DISCONNECT 'c1';
 */
  {
  sqli_connect_close(0, "c1", 0, 0);
  }
/*
 *     EXEC SQL DISCONNECT :cname;
 */
  {
  sqli_connect_close(0, cname, 0, 0);
  }
/*
 *     EXEC SQL DISCONNECT CURRENT;
 */
  {
  sqli_connect_close(3, (char *) 0, 0, 0);
  }
/*
 *     EXEC SQL DISCONNECT DEFAULT;
 */
  {
  sqli_connect_close(1, (char *) 0, 0, 0);
  }
/*
 *     EXEC SQL DISCONNECT ALL;
 */
  {
  sqli_connect_close(2, (char *) 0, 0, 0);
  }
}

