/* Statements on collection and row host variables: typed and untyped declarations with
   their description tables, ALLOCATE and DEALLOCATE, client-side INSERT (values, a
   constructor, AT positions), a cursor over a collection with UPDATE and DELETE WHERE
   CURRENT OF it, SELECT from a ROW variable, UPDATE of its fields, DELETE of all elements,
   a PREPARE of a collection statement, and ROW variables of a named type (with and without
   its owner) bound under their type's name. */
EXEC SQL BEGIN DECLARE SECTION;
collection set(integer not null) c;
collection list(integer not null) l;
collection u;
row (a integer, b varchar(20), n int8) r;
row 'tarnc.pair_t' np;
row 'pair_t' bare;
int x;
short pos;
char s[21];
char sname[19];
EXEC SQL END DECLARE SECTION;

void collections(void)
{
    EXEC SQL allocate collection :c;
    EXEC SQL allocate collection :u;
    EXEC SQL allocate row :r;
    EXEC SQL insert into table(:c) values (1, 'abc', :x);
    EXEC SQL insert at :pos into table(:l) values (5);
    EXEC SQL insert at 3 into table(:l) values (6);
    EXEC SQL insert into table(:u) values (1, -2.5, NULL, 'abc', set{1, 2});
    EXEC SQL insert into table(:r) values (row(1, :s, 7));
    EXEC SQL declare cur cursor for select * from table(:c);
    EXEC SQL open cur;
    EXEC SQL fetch cur into :x;
    EXEC SQL update table(:c) (e) set e = :x where current of cur;
    EXEC SQL delete from table(:c) where current of cur;
    EXEC SQL close cur;
    EXEC SQL select a, b into :x, :s from table(:r);
    EXEC SQL update table(:r) set a = 3, b = :s;
    EXEC SQL delete from table(:c);
    EXEC SQL prepare ps from 'insert into table(?) values (1, ?)';
    EXEC SQL prepare :sname from 'insert into table(?) values (2)';
    EXEC SQL insert into pairs values (:np, :bare);
    EXEC SQL deallocate collection :c;
    EXEC SQL deallocate row :r;
}
