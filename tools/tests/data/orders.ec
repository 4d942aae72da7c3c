/* An embedded-SQL source for the keyword-protection filter's round trip: statements over
   several lines, strings and comments holding keywords and ';', host variables. */
#include <stdio.h>

EXEC SQL include sqlca;

EXEC SQL BEGIN DECLARE SECTION;
    char name[33];
    int id, count2 = 0;
EXEC SQL END DECLARE SECTION;

int main(void)
{
    EXEC SQL connect to 'stores';
    EXEC SQL declare c cursor for
        select o.id, c.name /* from ; where */ from orders o, customer c
        where o.cust = c.id and c.name matches 'A*;' order by 1;
    EXEC SQL open c;
    for (;;) {
        EXEC SQL fetch c into :id, :name;
        if (sqlca.sqlcode == 100)
            break;
        printf("%d %s; select from\n", id, name);
        count2++;
    }
    exec sql close c;
    Exec Sql Update orders Set shipped = 'y' Where id = :id;
    EXEC SQL disconnect all;
    return count2 > 0 ? 0 : 1;
}
