/* Dynamic SQL, cursors, descriptors and diagnostics through the checks and the statement
   writers: a table made by EXECUTE IMMEDIATE of a text in a variable, rows inserted by a
   prepared INSERT executed with variables (one NULL through its indicator), a scroll cursor
   over a prepared SELECT opened with a value and fetched in five directions, an insert
   cursor with PUT and FLUSH, named descriptors described, read, fetched into, set and
   executed with, DESCRIBE into a descriptor structure, and GET DIAGNOSTICS after a failing
   statement.  Each result is printed for the test to compare. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char user[64];
char pass[64];
char ddl[200];
char ins[200];
char sel[200];
int a;
char b[21];
short bi;
int lo;
int n;
int cnt;
int type;
int len;
char name[40];
char state[6];
char msg[200];
int number;
EXEC SQL END DECLARE SECTION;

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("failed: %s (%ld)\n", what, (long) SQLCODE);
        exit(2);
    }
}

static void fill(char *to, size_t size, const char *name_of)
{
    const char *v = getenv(name_of);
    if (v == NULL)
        exit(3);
    snprintf(to, size, "%s", v);
}

/* The blanks a CHAR column is padded with, cut. */
static void trim(char *text)
{
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
}

static void show(const char *what)
{
    trim(b);
    printf("%s: %d %s\n", what, a, bi < 0 ? "(null)" : b);
}

int main(void)
{
    vlm_sqlda_t *da = 0;
    char db[100];
    fill(db, sizeof db, "E2E_DB");
    snprintf(target, sizeof target, "%s@%s", db, getenv("VELMORTASERVER"));
    fill(user, sizeof user, "STANDIN_USER");
    fill(pass, sizeof pass, "STANDIN_PASSWORD");
    EXEC SQL CONNECT TO :target USER :user USING :pass;
    check(SQLCODE == 0, "connect");

    snprintf(ddl, sizeof ddl, "create table items (a int, b char(20))");
    EXEC SQL EXECUTE IMMEDIATE :ddl;
    check(SQLCODE == 0, "create table");

    snprintf(ins, sizeof ins, "insert into items values (?, ?)");
    EXEC SQL PREPARE s_ins FROM :ins;
    check(SQLCODE == 0, "prepare insert");
    for (a = 1; a <= 5; ++a) {
        snprintf(b, sizeof b, "row %d", a);
        bi = a == 3 ? -1 : 0;
        EXEC SQL EXECUTE s_ins USING :a, :b :bi;
        check(SQLCODE == 0, "execute insert");
    }

    /* A scroll cursor over a prepared SELECT, opened with a value. */
    snprintf(sel, sizeof sel, "select a, b from items where a > ? order by a");
    EXEC SQL PREPARE s_sel FROM :sel;
    check(SQLCODE == 0, "prepare select");
    EXEC SQL DECLARE c_sel SCROLL CURSOR FOR s_sel;
    lo = 0;
    EXEC SQL OPEN c_sel USING :lo;
    check(SQLCODE == 0, "open");
    EXEC SQL FETCH FIRST c_sel INTO :a, :b :bi;
    check(SQLCODE == 0, "fetch first");
    show("first");
    EXEC SQL FETCH LAST c_sel INTO :a, :b :bi;
    check(SQLCODE == 0, "fetch last");
    show("last");
    n = 3;
    EXEC SQL FETCH ABSOLUTE :n c_sel INTO :a, :b :bi;
    check(SQLCODE == 0, "fetch absolute");
    show("absolute 3");
    EXEC SQL FETCH RELATIVE -1 c_sel INTO :a, :b :bi;
    check(SQLCODE == 0, "fetch relative");
    show("relative -1");
    EXEC SQL FETCH PRIOR c_sel INTO :a, :b :bi;
    check(SQLCODE == 0, "fetch prior");
    show("prior");
    EXEC SQL FETCH PRIOR c_sel INTO :a, :b :bi;
    printf("before the first: %ld\n", (long) SQLCODE);
    EXEC SQL CLOSE c_sel;
    check(SQLCODE == 0, "close");

    /* An insert cursor. */
    EXEC SQL DECLARE c_ins CURSOR FOR s_ins;
    EXEC SQL OPEN c_ins;
    check(SQLCODE == 0, "open insert cursor");
    for (a = 10; a < 13; ++a) {
        snprintf(b, sizeof b, "put %d", a);
        EXEC SQL PUT c_ins FROM :a, :b;
        check(SQLCODE == 0, "put");
    }
    EXEC SQL FLUSH c_ins;
    check(SQLCODE == 0, "flush");
    EXEC SQL CLOSE c_ins;
    check(SQLCODE == 0, "close insert cursor");

    /* Named descriptors. */
    EXEC SQL ALLOCATE DESCRIPTOR 'dout';
    check(SQLCODE == 0, "allocate");
    EXEC SQL DESCRIBE s_sel USING SQL DESCRIPTOR 'dout';
    check(SQLCODE == 0, "describe");
    EXEC SQL GET DESCRIPTOR 'dout' :cnt = COUNT;
    check(SQLCODE == 0, "get count");
    printf("columns: %d\n", cnt);
    for (n = 1; n <= cnt; ++n) {
        EXEC SQL GET DESCRIPTOR 'dout' VALUE :n :name = NAME, :type = TYPE;
        check(SQLCODE == 0, "get name and type");
        trim(name);
        printf("column %d: %s %d\n", n, name, type);
    }
    EXEC SQL DECLARE c_desc CURSOR FOR s_sel;
    lo = 10;
    EXEC SQL OPEN c_desc USING :lo;
    check(SQLCODE == 0, "open descriptor cursor");
    EXEC SQL FETCH c_desc USING SQL DESCRIPTOR 'dout';
    check(SQLCODE == 0, "fetch into the descriptor");
    EXEC SQL GET DESCRIPTOR 'dout' VALUE 1 :a = DATA;
    EXEC SQL GET DESCRIPTOR 'dout' VALUE 2 :b = DATA;
    check(SQLCODE == 0, "get data");
    bi = 0;
    show("descriptor row");
    EXEC SQL CLOSE c_desc;

    EXEC SQL ALLOCATE DESCRIPTOR 'din' WITH MAX 2;
    check(SQLCODE == 0, "allocate input");
    EXEC SQL SET DESCRIPTOR 'din' COUNT = 2;
    check(SQLCODE == 0, "set count");
    type = 2;
    a = 20;
    EXEC SQL SET DESCRIPTOR 'din' VALUE 1 TYPE = :type, DATA = :a;
    check(SQLCODE == 0, "set value 1");
    EXEC SQL SET DESCRIPTOR 'din' VALUE 2 TYPE = 0, LENGTH = 20, DATA = 'from descriptor';
    check(SQLCODE == 0, "set value 2");
    /* The statement of the insert cursor cannot be executed: a second one. */
    EXEC SQL PREPARE s_ins2 FROM :ins;
    check(SQLCODE == 0, "prepare the second insert");
    EXEC SQL EXECUTE s_ins2 USING SQL DESCRIPTOR 'din';
    check(SQLCODE == 0, "execute using the descriptor");
    EXEC SQL DEALLOCATE DESCRIPTOR 'din';
    EXEC SQL DEALLOCATE DESCRIPTOR 'dout';
    check(SQLCODE == 0, "deallocate");

    /* A descriptor structure. */
    EXEC SQL DESCRIBE s_sel INTO da;
    check(SQLCODE == 0 && da != 0, "describe into a structure");
    printf("structure: %d columns, %s %s\n", da->sqld, da->sqlvar[0].sqlname, da->sqlvar[1].sqlname);
    free(da);

    /* Diagnostics of a failing statement. */
    EXEC SQL EXECUTE IMMEDIATE 'drop table no_such_table';
    check(SQLCODE < 0, "the drop fails");
    EXEC SQL GET DIAGNOSTICS :number = NUMBER;
    EXEC SQL GET DIAGNOSTICS EXCEPTION 1 :state = RETURNED_SQLSTATE, :msg = MESSAGE_TEXT;
    printf("diagnostics: %d %s %s\n", number, state, msg[0] != '\0' ? "with a message" : "no message");

    EXEC SQL FREE s_sel;
    EXEC SQL FREE s_ins;
    EXEC SQL FREE s_ins2;
    check(SQLCODE == 0, "free");
    EXEC SQL DISCONNECT ALL;
    printf("done\n");
    return 0;
}
