#include <sqlhdr.h>
#include <sqliapi.h>
#line 1 "program.ec"
#include "program.h"
/* 
 * $define STEP 2;
 */
#line 2 "program.ec"

/* 
 * $define LIMIT 7;
 */
#line 3 "program.ec"


static int step(int v)
{
/*
 *     EXEC SQL select count(*) from t
 *         where a > 1;
 */
#line 7 "program.ec"
/* statement: select count ( * ) from t where a > 1; */
#line 9 "program.ec"
    return v + 2;
}

int main(void)
{
    int i;
    for (i = 0; i < 7; i = step(i))
        ++counter;
/*
 *     EXEC SQL commit work;
 */
#line 17 "program.ec"
/* statement: commit work; */
#line 18 "program.ec"
    printf("%s %d %d\n", GREETING, counter, i);
    return 0;
}

#line 20 "program.ec"
