/* Under -thread: the calls between the SQLCONTEXT brackets take the thread's context, and
   the status macros switch at each bracket. */
EXEC SQL BEGIN DECLARE SECTION;
char db[64];
EXEC SQL END DECLARE SECTION;

int threaded(void)
{
    EXEC SQL BEGIN DECLARE SECTION;
    sqlcontext ctx;
    EXEC SQL END DECLARE SECTION;
    EXEC SQL BEGIN SQLCONTEXT OPTIMIZATION;
    EXEC SQL WHENEVER SQLERROR GOTO failed;
    EXEC SQL CONNECT TO :db USER 'u' USING :db;
    EXEC SQL SET AUTOFREE ENABLED FOR c1;
    EXEC SQL DISCONNECT ALL;
    EXEC SQL END SQLCONTEXT OPTIMIZATION;
    return SQLCODE;
failed:
    return -1;
}
