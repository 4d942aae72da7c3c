/* WHENEVER: each condition with each action; GOTO :lbl and GO TO lbl name the same label. */
EXEC SQL BEGIN DECLARE SECTION;
long n;
EXEC SQL END DECLARE SECTION;

void handler(void)
{
}

int conditions(void)
{
    EXEC SQL whenever sqlerror continue;
    EXEC SQL whenever sqlerror goto :lbl;
    EXEC SQL whenever sqlerror go to lbl;
    EXEC SQL whenever not found goto lbl;
    EXEC SQL whenever sqlwarning stop;
    EXEC SQL whenever error call handler;
    EXEC SQL whenever sqlwarning continue;
    EXEC SQL whenever sqlerror continue;
    EXEC SQL whenever not found continue;
    if (n != 0)
        goto lbl;
    return 0;
lbl:
    return 1;
}

int main(void)
{
    return conditions();
}
