/* A statement of every statement family between C functions: host declarations, embedded
   statements, queries with expressions and conditions, data changes, table, type, index
   and view definitions, privileges, session and database statements, routines and an
   extension statement. */
#include <stdio.h>

EXEC SQL BEGIN DECLARE SECTION;
int counter;
char label[11];
EXEC SQL END DECLARE SECTION;

static int define(int v)
{
    EXEC SQL create table parts (id integer, qty integer, label char(10));
    EXEC SQL create index parts_id on parts (id);
    EXEC SQL create view big_parts (id, label) as
        select id, label from parts where qty > 10;
    EXEC SQL create sequence part_ids increment by 1 start with 1;
    return 2 * v;
}

static int fill(int n)
{
    int i;
    for (i = 0; i < n; ++i)
        counter += i;
    EXEC SQL begin work;
    EXEC SQL insert into parts values (1, 20, 'bolt');
    EXEC SQL insert into parts (id, qty, label) values (2, 5, 'nut');
    EXEC SQL update parts set qty = qty * 2 + 1 where id = 1 or label = 'washer';
    EXEC SQL delete from parts where id = 2 and not qty > 100;
    EXEC SQL commit work;
    return counter;
}

static void report(void)
{
    EXEC SQL whenever sqlerror continue;
    EXEC SQL select count(*) into :counter from parts
        where qty between 1 and 100 and label like 'b%';
    EXEC SQL declare c cursor for select id, label from parts order by id;
    EXEC SQL open c;
    EXEC SQL fetch c into :counter, :label;
    EXEC SQL close c;
    EXEC SQL grant select on parts to public;
    EXEC SQL set lock mode to wait 5;
    EXEC SQL execute procedure abs(-3);
    EXEC SQL create procedure nothing() end procedure;
    EXEC SQL set environment optcompind '2';
}

int main(void)
{
    int v = define(3);
    printf("define %d fill %d\n", v, fill(4));
    report();
    return 0;
}
