void types(void)
{
    EXEC SQL create domain d as decimal;
    EXEC SQL create domain d2 as varchar not null;
    EXEC SQL create domain d3 as datetime hour to fraction(5);
    EXEC SQL create domain d4 as interval day(5) to second;
    EXEC SQL create domain d5 as set(int not null);
    EXEC SQL create domain d6 as double precision;
    EXEC SQL create row type rt (a int, b char(3) not null) under base;
    EXEC SQL drop row type rt restrict;
    EXEC SQL create distinct type dt as money(8, 2);
    EXEC SQL create implicit cast (dt as integer with f);
    EXEC SQL drop cast (dt as integer);
    EXEC SQL create opaque type ot (internallength = 40000);   /* refused */
    EXEC SQL create opaque type ot (internallength = variable, alignment = 3);   /* refused */
    EXEC SQL create opaque type ot (internallength = 8, maxlen = 32739, alignment = 8, cannothash);
    EXEC SQL alter opaque type ot (add distributebinary, drop iscanonical);
    EXEC SQL create secondary access_method am (am_sptype = 'D', am_getnext = amgn, am_unique);
    EXEC SQL create opclass oc for am strategies (lt, eq(int, int)) support (cmp);
    EXEC SQL create sequence s increment by 2 start with -5 maxvalue 10 cycle;
    EXEC SQL create sequence s2 nocache;
    EXEC SQL create sequence s3;
    EXEC SQL alter sequence s maxvalue 20 cache 5;
    EXEC SQL drop sequence s;
    EXEC SQL create aggregate ag with (init = f, iter = g);
    EXEC SQL create aggregate ag with (start = f);   /* refused */
}

int main(void)
{
    types();
    return 0;
}
