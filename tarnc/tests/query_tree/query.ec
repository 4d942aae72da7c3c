void queries(void)
{
    EXEC SQL select distinct a from t where b in (select distinct c from u);
    EXEC SQL select first 5 t.*, u.a.* from t, outer (u, v), outer w;
    EXEC SQL select a from t left outer join u on t.a = u.b join v on v.c = u.c;
    EXEC SQL select a, count(*) from t group by 1 having count(*) > 1 order by 2 desc, a;
    EXEC SQL select {+ FULL(t) INDEX t USE_HASH(u/BUILD)} a from t, u;
    EXEC SQL select a from t union all (select b from u union select c from v)
        for update of a;
    EXEC SQL select a from only (db@srv:o.t) x, table(multiset(select item b from u)) y (c);
}
