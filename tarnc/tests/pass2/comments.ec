$define MARK "/* not closed";
$define PAIR "a */ b /* c */";
int comments_value(void)
{
    const char *m = MARK;
    const char *p = PAIR;
    EXEC SQL select a from t
        where b = "/*" and c = '*/';
    EXEC SQL update t set d = 'z' where e = '**/' and f = 'x*/y' and g = 'é*/';
    return m[0] + p[0];
}
