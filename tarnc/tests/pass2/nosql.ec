/* A source without SQL: C text and a header of its own. */
$include "nosql.h";

static int twice(int v)
{
	return 2 * v;
}

int nosql_value(void)
{
    return twice(NOSQL_BASE);
}
