/* Dynamic SQL: PREPARE from a variable and from a literal (whose '?' is a parameter marker),
   EXECUTE with and without INTO and USING, EXECUTE IMMEDIATE, DESCRIBE, FREE, deferred
   preparing, and routines created from a file. */
EXEC SQL BEGIN DECLARE SECTION;
char q[256];
char file[64];
long x;
short xi;
long y;
char d[19];
EXEC SQL END DECLARE SECTION;

void prepared(void)
{
    EXEC SQL prepare s1 from :q;
    EXEC SQL prepare s2 from 'select a from t where b = ?';
    EXEC SQL execute s2 into :x using :y;
    EXEC SQL EXECUTE s2 INTO :x indicator :xi;
    EXEC SQL execute s1;
    EXEC SQL execute s1 using :x indicator :xi, 'lit';
    EXEC SQL execute s1 into descriptor sqlda1 using sql descriptor 'd2';
    EXEC SQL execute s1 into sql descriptor :d using descriptor sqlda2;
    EXEC SQL describe s1 into sqlda1;
    EXEC SQL describe s2 using sql descriptor 'd1';
    EXEC SQL free s1;
}

void immediate(void)
{
    EXEC SQL execute immediate 'drop table t';
    EXEC SQL execute immediate :q;
    EXEC SQL set deferred_prepare;
    EXEC SQL set deferred_prepare disabled;
    EXEC SQL create function from 'f.sql';
    EXEC SQL create procedure from :file;
    EXEC SQL create routine from 'r.sql';
}

int main(void)
{
    prepared();
    immediate();
    return 0;
}
