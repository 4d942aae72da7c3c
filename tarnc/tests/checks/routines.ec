/* Stored routines: each sent once with its whole text, nothing written for the statements of
   its body.  An embedded statement ends at its first semicolon, so a body of simple
   statements comes as a prepared text, checked in place like the static ones. */
void routines(void)
{
    EXEC SQL create procedure spin(n int, i int)
        for i = 1 to n
            while i < 0 end while
        end for
    end procedure;
    EXEC SQL create function ext(x int) returning int
        external name '/usr/lib/ext.so(ext)' language c;
    EXEC SQL prepare mk from 'create procedure addlog(n int) define t int; let t = n + 1; foreach c for select a into t from log insert into seen values (t); end foreach; end procedure';
    EXEC SQL execute mk;
    EXEC SQL drop procedure spin;
    EXEC SQL drop function ext(int);
}
