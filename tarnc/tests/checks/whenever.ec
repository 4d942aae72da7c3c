/* WHENEVER sequences: each condition and action, and what the statements after them test. */
void handler(void);
void warned(void);

int whenevers(void)
{
    EXEC SQL WHENEVER SQLERROR GOTO failed;
    EXEC SQL DISCONNECT ALL;
    EXEC SQL WHENEVER ERROR CALL handler;
    EXEC SQL WHENEVER SQLWARNING CALL 'warned';
    EXEC SQL WHENEVER NOT FOUND GO TO :done;
    EXEC SQL SET CONNECTION DEFAULT;
    EXEC SQL WHENEVER SQLERROR CONTINUE;
    EXEC SQL WHENEVER SQLWARNING STOP;
    EXEC SQL WHENEVER NOT FOUND CONTINUE;
    EXEC SQL DISCONNECT CURRENT;
    EXEC SQL WHENEVER SQLWARNING CONTINUE;
    EXEC SQL DISCONNECT DEFAULT;
    return 0;
failed:
    return 1;
done:
    return 2;
}
