/* The statement tree as the checks leave it: UPDATE STATISTICS without a target split into
   its halves (modes 1 and 2); a routine's body wrapped in a block followed by RETURN, its
   SELECT INTO made a LET over the query, a call with a result variable made a LET and one
   without a CALL, two FOREACH loops over cursor c named 0$c and 1$c. */
void rewrites(void)
{
    EXEC SQL update statistics;
    EXEC SQL prepare s from 'create procedure p() define x int; select a into x from t; call q(x) returning x; call r(x); foreach c for select a into x from t end foreach; foreach c for select b into x from u end foreach; end procedure';
}
