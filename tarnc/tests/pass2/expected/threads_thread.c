#include <sqlhdr.h>
#include <sqliapi.h>
#line 1 "threads.ec"
/* The thread context in -thread mode. */
void run(void)
{
/*
 *     EXEC SQL BEGIN DECLARE SECTION;
 */
#line 4 "threads.ec"
#line 5 "threads.ec"
#line 5 "threads.ec"
  void * ctx = sqli_mt_gettcb();
/*
 *     EXEC SQL END DECLARE SECTION;
 */
#line 6 "threads.ec"

#line 7 "threads.ec"
    (void)ctx;
}

#line 8 "threads.ec"
