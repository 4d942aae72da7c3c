#include <sqlhdr.h>
#include <sqliapi.h>
#line 1 "nosql.ec"
/* A source without SQL: C text and a header of its own. */
/* 
 * $include "nosql.h";
 */
#line 2 "nosql.ec"

#line 2 "nosql.ec"
#line 1 "nosql.h"
#ifndef NOSQL_H
#define NOSQL_H
#define NOSQL_BASE 21
int nosql_value(void);
#endif
#line 5 "nosql.h"
#line 3 "nosql.ec"

static int twice(int v)
{
	return 2 * v;
}

int nosql_value(void)
{
    return twice(NOSQL_BASE);
}

#line 12 "nosql.ec"
