#include <sqlhdr.h>
#include <sqliapi.h>
#line 1 "spliced.ec"
int spliced_value(vo\
id)
{
	int	valu\
e = 1;	/* a comment\
 that runs past twen\
ty columns */
	value = valu\
e + 2 + 3 + 4 + 5 + \
6;
/*
 *     EXEC SQL sele\
ct name, value from \
a_long_table_name;
 */
#line 5 "spliced.ec"
/* statement: select\
 name , value from a\
_long_table_name; */
#line 6 "spliced.ec"
	return value\
;
}

#line 7 "spliced.ec"
