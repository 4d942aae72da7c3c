#include <sqlhdr.h>
#include <sqliapi.h>
/* A declare section with typedefs and a structure, and a block of its own. */
/*
 * EXEC SQL BEGIN DECLARE SECTION;
 */
typedef   char name_t[21];
typedef int count_t;
struct part
  {
    int id;
    name_t label;
    count_t qty;
      dec_t price;
  } ;
struct part one_part;
count_t total;
name_t who;
/*
 * EXEC SQL END DECLARE SECTION;
 */


int parts(void)
{
/*
 *     EXEC SQL BEGIN DECLARE SECTION;
 */
struct part local;
  char conn[16];
/*
 *     EXEC SQL END DECLARE SECTION;
 */

    local.id = 1;
    conn[0] = 0;
/*
 *     EXEC SQL SET CONNECTION :conn;
 */
  {
  sqli_connect_set(0, conn, 0);
  }
/*
 *     EXEC SQL SET CONNECTION :one_part.label;
 */
  {
  sqli_connect_set(0, one_part.label, 0);
  }
    return local.id + total + (int) sizeof who;
}

