/* Dynamic SQL and cursors: PREPARE from variables and a literal, EXECUTE with its INTO and
   USING forms, EXECUTE IMMEDIATE, cursors over prepared statements, OPEN, FETCH in every
   direction, PUT, FLUSH, CLOSE, FREE and DESCRIBE. */
EXEC SQL BEGIN DECLARE SECTION;
char q[256];
string qs[100];
varchar vd[20];
char dname[19];
char cname[19];
long a;
short ai;
char b[21];
short bi;
long n;
struct { long x; char y[8]; } rec;
EXEC SQL END DECLARE SECTION;

void prepared(vlm_sqlda_t *in, vlm_sqlda_t *out)
{
    EXEC SQL prepare s1 from :q;
    EXEC SQL prepare s2 from :qs;
    EXEC SQL prepare :cname from 'lock table t in share mode';
    EXEC SQL execute s1;
    EXEC SQL execute s1 into :a indicator :ai, :b using :n, 'abc';
    EXEC SQL execute s1 into sql descriptor 'd1' using sql descriptor :dname;
    EXEC SQL execute s1 into descriptor out using descriptor in;
    EXEC SQL execute :cname;
    EXEC SQL execute immediate :q;
    EXEC SQL execute immediate :vd;
    EXEC SQL execute immediate 'create table t (a int)';
}

void cursors(vlm_sqlda_t *da)
{
    EXEC SQL declare c1 scroll cursor with hold for s1;
    EXEC SQL declare c2 cursor for s2;
    EXEC SQL declare :cname cursor for :dname;
    EXEC SQL open c1;
    EXEC SQL open c1 using :a, :b;
    EXEC SQL open c1 using sql descriptor :vd;
    EXEC SQL open :cname using descriptor da with reoptimization;
    EXEC SQL fetch c1;
    EXEC SQL fetch c1 into :a, :b :bi;
    EXEC SQL fetch next c1 into :rec.x, :rec.y;
    EXEC SQL fetch previous c1 into :a;
    EXEC SQL fetch prior c1 into :a;
    EXEC SQL fetch first c1 using sql descriptor 'd1';
    EXEC SQL fetch last c1 using descriptor da;
    EXEC SQL fetch current c1 into :a;
    EXEC SQL fetch absolute :n c1 into :a;
    EXEC SQL fetch absolute 7 c1 into :a;
    EXEC SQL fetch relative -3 c1 into :a;
    EXEC SQL fetch relative :n c1 into :a;
    EXEC SQL fetch rowid = :n c1;
    EXEC SQL fetch key >= :a, :n c1;
    EXEC SQL fetch key = using descriptor da c1;
    EXEC SQL put c2 from :a, :b indicator :bi, 'x';
    EXEC SQL put c2 using sql descriptor 'd1';
    EXEC SQL put c2;
    EXEC SQL flush c2;
    EXEC SQL close c1;
    EXEC SQL close :cname;
    EXEC SQL free c1;
    EXEC SQL free s1;
    EXEC SQL describe s2 into da;
    EXEC SQL describe s2 using sql descriptor :dname;
}
