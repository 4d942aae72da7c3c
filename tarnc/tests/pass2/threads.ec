/* The thread context in -thread mode. */
void run(void)
{
    EXEC SQL BEGIN DECLARE SECTION;
    sqlcontext ctx;
    EXEC SQL END DECLARE SECTION;
    (void)ctx;
}
