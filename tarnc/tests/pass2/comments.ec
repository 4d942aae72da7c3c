$define MARK "/* not closed";
$define PAIR "a */ b /* c */";
int comments_value(void)
{
    const char *m = MARK;
    const char *p = PAIR;
    EXEC SQL select a from t
        where b = "/*" and c = '*/';
    return m[0] + p[0];
}
