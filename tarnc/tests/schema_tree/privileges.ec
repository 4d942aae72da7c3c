void privileges(void)
{
    EXEC SQL create trigger tr update of a, b on tab referencing new as n for each row
        (update x set y = 1, insert into z values (1));
    EXEC SQL create trigger tr2 delete on tab referencing old o before (execute procedure p(1))
        after when (o.a > 1) (delete --+ ORDERED
        from w, update --+ AVOID_FULL(x)
        x set y = 2) disabled;
    EXEC SQL drop trigger tr;
    EXEC SQL grant select (a), select (b) on t to u;
    EXEC SQL grant select on t to u;
    EXEC SQL grant update (c), references, insert on t to u with grant option as boss;
    EXEC SQL grant execute on function f to u;
    EXEC SQL grant execute on procedure p to u;
    EXEC SQL grant execute on routine r to u;
    EXEC SQL grant execute on f to public;
    EXEC SQL grant usage on language spl to u;
    EXEC SQL grant select on language spl to u;   /* refused */
    EXEC SQL grant dba to u with grant option;   /* refused */
    EXEC SQL grant select on t to public, u;   /* refused */
    EXEC SQL grant dba to u;
    EXEC SQL grant fragment insert, delete on t (s1, s2) to u;
    EXEC SQL revoke all on t from u cascade;
    EXEC SQL revoke fragment all on t (s1) from u;
    EXEC SQL create synonym sy for owner.t;
    EXEC SQL drop synonym sy;
    EXEC SQL create unique cluster index i on t (a desc, b asc) fillfactor 90 in dbs1;
    EXEC SQL create index i on t (a) fillfactor 101;   /* refused */
    EXEC SQL alter index i to cluster;
    EXEC SQL alter index i to not cluster;
    EXEC SQL drop index i;
    EXEC SQL create view v (x, y) as select a, b from t with check option;
    EXEC SQL create view v as select a from t union select a from u with check option;   /* refused */
    EXEC SQL create view v2 of type rt as select * from t;
    EXEC SQL drop view v cascade;
}

int main(void)
{
    privileges();
    return 0;
}
