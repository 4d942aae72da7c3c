void tables(void)
{
    EXEC SQL create table t (a int not null unique, b int default -5 references p on delete cascade);
    EXEC SQL create temp table t (a int, b byte, primary key (a) constraint pk disabled,
        check (a > 0)) with crcols fragment by expression a < 10 in S1, remainder in s2
        put b in (s3, s4) (log, extent size 8) extent size 16 next size 32 lock mode row;
    EXEC SQL create table t (a int) fragment by round robin in s1, s2;
    EXEC SQL alter table t add rowids, drop rowids;
    EXEC SQL alter table t modify (a char(10) not null), drop (b, c), modify next size 32;
    EXEC SQL alter table t drop constraint (c1, c2), add crcols, lock mode (page, row);
    EXEC SQL drop table t cascade;
    EXEC SQL recover table t;
    EXEC SQL alter fragment on table t init in s1;
    EXEC SQL alter fragment on table t modify s1 to a < 5 in s1, s2 to remainder in s2;
    EXEC SQL alter fragment on index i attach t1, t2 as remainder;
    EXEC SQL alter fragment on table t add a > 30 in s4 before s1;
    EXEC SQL alter fragment on table t detach s1 t9;
}
