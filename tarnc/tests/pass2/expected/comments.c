#include <sqlhdr.h>
#include <sqliapi.h>
/* 
 * $define MARK "** not closed";
 */
#line 1 "comments.ec"

/* 
 * $define PAIR "a ** b ** c **";
 */
#line 2 "comments.ec"

#line 3 "comments.ec"
int comments_value(void)
{
    const char *m = "/* not closed";
    const char *p = "a */ b /* c */";
/*
 *     EXEC SQL select a from t
 *         where b = "**" and c = '**';
 */
#line 7 "comments.ec"
/* statement: select a from t where b = \"**\" and c = '**'; */
/*
 *     EXEC SQL update t set d = 'z' where e = '***' and f = 'x**y' and g = 'é**';
 */
#line 9 "comments.ec"
/* statement: update t set d = 'z' where e = '***' and f = 'x**y' and g = 'é**'; */
#line 10 "comments.ec"
    return m[0] + p[0];
}

#line 11 "comments.ec"
