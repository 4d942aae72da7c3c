/* Definitions, privileges and the other statements sent as their own text: one generic call
   each; a trigger is one call with none for its actions, a schema one call with none for its
   statements, and UPDATE STATISTICS without a target one call for its two halves. */
EXEC SQL BEGIN DECLARE SECTION;
char trace[64];
EXEC SQL END DECLARE SECTION;

void definitions(void)
{
    EXEC SQL create table t (a serial, b varchar(20) not null, c decimal(8,2) default 0,
        check (c >= 0), primary key (a)) extent size 16;
    EXEC SQL create index i on t (b, c desc);
    EXEC SQL create view v (x, y) as select a, b from t where c > 1;
    EXEC SQL alter table t add (d char(4));
    EXEC SQL create trigger tr update of b on t referencing old as o
        for each row (insert into log values (1), delete from u where k = 2);
    EXEC SQL create schema authorization me
        create table s (a int)
        create view w as select a from s
        grant select on s to public;
    EXEC SQL grant select (a, b), update (c) on t to u1, u2 with grant option;
    EXEC SQL revoke all on t from u1;
    EXEC SQL set lock mode to wait 30;
    EXEC SQL set isolation to committed read;
    EXEC SQL set debug file to :trace with append;
    EXEC SQL rename column t.b to name;
    EXEC SQL rename table t to t2;
    EXEC SQL update statistics;
    EXEC SQL update statistics high for table t2 (c);
    EXEC SQL drop trigger tr;
    EXEC SQL drop view v;
    EXEC SQL drop table t2;
}
