/* The database statements: DATABASE by identifier, string, server and host variable, with
   and without EXCLUSIVE; the others go to the server as statement texts, their host
   variables bound. */
EXEC SQL BEGIN DECLARE SECTION;
char dbname[128];
char space[64];
EXEC SQL END DECLARE SECTION;

void databases(void)
{
    EXEC SQL CREATE DATABASE stores IN :space WITH LOG;
    EXEC SQL CREATE DATABASE :dbname WITH BUFFERED LOG;
    EXEC SQL DATABASE stores;
    EXEC SQL DATABASE stores@remote EXCLUSIVE;
    EXEC SQL DATABASE 'it''s';
    EXEC SQL DATABASE 'parts' @ remote;
    EXEC SQL DATABASE :dbname EXCLUSIVE;
    EXEC SQL CLOSE DATABASE;
    EXEC SQL START DATABASE :dbname WITH NO LOG;
    EXEC SQL ROLLFORWARD DATABASE stores;
    EXEC SQL DROP DATABASE :dbname;
}
