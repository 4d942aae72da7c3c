#include <sqlhdr.h>
#include <sqliapi.h>
/* A source without SQL: C text and a header of its own. */
/* 
 * $include "nosql.h";
 */

#ifndef NOSQL_H
#define NOSQL_H
#define NOSQL_BASE 21
int nosql_value(void);
#endif

static int twice(int v)
{
	return 2 * v;
}

int nosql_value(void)
{
    return twice(NOSQL_BASE);
}

