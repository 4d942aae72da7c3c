void changes(void)
{
    EXEC SQL insert into table(a, b) values (1, -2);
    EXEC SQL insert into t (a) select b from u;
    EXEC SQL insert into t execute function f(1);
    EXEC SQL delete from only(t) where a = 1;
    EXEC SQL delete from t where current of Cur1;
    EXEC SQL update t (x, y) set a = 1, (b, c) = (2, 3), * = (4) where d = 5;
    EXEC SQL update t set a = 1 from u where current of Cur1;
    EXEC SQL truncate table only(t) drop storage update statistics;
}
