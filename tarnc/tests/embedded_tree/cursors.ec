/* Cursors: every source of DECLARE, OPEN, FETCH in each direction, PUT, FLUSH, CLOSE, FREE
   and the automatic freeing of cursors. */
EXEC SQL BEGIN DECLARE SECTION;
long a;
short ai;
char b[21];
short bi;
long n;
long key;
char cname[19];
long arr[30];
struct rec_t { long x; long y[4]; } rec, *prec;
EXEC SQL END DECLARE SECTION;

void declarations(void)
{
    EXEC SQL declare c1 cursor for select a, b from t where c = :key;
    EXEC SQL declare c2 scroll cursor with hold for s1;
    EXEC SQL declare c3 cursor for insert into t values (:a, :b);
    EXEC SQL declare c4 cursor for execute procedure p(:key);
    EXEC SQL declare :cname cursor for s1;
}

void openings(void)
{
    EXEC SQL open c1;
    EXEC SQL open c1 using :a, :b with reoptimization;
    EXEC SQL open c2 using descriptor sqlda1;
    EXEC SQL open :cname using sql descriptor 'd1';
}

void fetches(void)
{
    EXEC SQL fetch c1;
    EXEC SQL fetch c1 into :a indicator :ai, :b :bi;
    EXEC SQL fetch next c2 into :a;
    EXEC SQL fetch previous c2 into :a;
    EXEC SQL fetch first c2 into :rec.x, :prec->y[2];
    EXEC SQL fetch last c2;
    EXEC SQL fetch prior c2;
    EXEC SQL fetch current c2;
    EXEC SQL fetch relative -2 c2;
    EXEC SQL fetch relative :n c2;
    EXEC SQL fetch absolute 7 c2 using descriptor sqlda1;
    EXEC SQL fetch key >= :a, :n c2;
    EXEC SQL fetch rowid = :n c2 using sql descriptor 'd1';
    EXEC SQL fetch c1 into :arr[2+3*4], :arr[(2+3)*4], :arr[-1+5], :arr[n+1];
}

void the_rest(void)
{
    EXEC SQL put c3;
    EXEC SQL put c3 from :a, :b indicator :bi, 'x';
    EXEC SQL put c3 using sql descriptor 'd1';
    EXEC SQL flush c3;
    EXEC SQL close c1;
    EXEC SQL close :cname;
    EXEC SQL free c2;
    EXEC SQL set autofree;
    EXEC SQL set autofree enabled for c1;
    EXEC SQL set autofree disabled;
}

int main(void)
{
    declarations();
    openings();
    fetches();
    the_rest();
    return 0;
}
