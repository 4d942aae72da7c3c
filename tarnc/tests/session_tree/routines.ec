/* Routine statements a source can hold on one line each, between C functions. */
EXEC SQL BEGIN DECLARE SECTION;
int total;
EXEC SQL END DECLARE SECTION;

void routines(void)
{
    EXEC SQL create procedure p(a int default 5, out b int) end procedure;
    EXEC SQL create function f(x int) returning int external name '/usr/lib/f.so(f)' language c;
    EXEC SQL create procedure w() while 1 = 1 if 2 = 2 then else end if end while end procedure;
    EXEC SQL execute function f(1) into :total;
    EXEC SQL execute procedure p(db:t.c);
    EXEC SQL drop function f(int);
    EXEC SQL alter function f(int) with (add parallelizable, drop variant);
    EXEC SQL drop specific procedure sp;
}

int main(void)
{
    return 0;
}
