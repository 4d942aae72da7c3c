void expressions(void)
{
    EXEC SQL select count(*), count(distinct c) from t;
    EXEC SQL select count(c) from t;
    EXEC SQL select a from t where a not like 'x%' escape '!' and b not matches c;
    EXEC SQL select case x when 1 then 'a' else 'b' end from t;
    EXEC SQL select case when a is null then 0 end, decode(a, 1, 'x') from t;
    EXEC SQL select -a * (b + 1) || 'z', substr(a, 2, 3), trim(leading 'x' from a) from t;
    EXEC SQL select a from t where a between 1 and 2 or not a in x and a <> any (select b from u);
    EXEC SQL select trim(a), extend(a), cardinality(a.b), cardinality from t;
}
