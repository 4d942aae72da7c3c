/* SELECT, INSERT, UPDATE and DELETE through the checks and the statement writers: rows
   inserted from INTEGER, VARCHAR, DECIMAL and DATE variables (one NULL through its
   indicator) and from a structure, singleton SELECTs with indicators and WHENEVER NOT FOUND,
   a cursor whose WHERE holds a variable fetched to its end, a FOR UPDATE cursor whose rows are
   updated and deleted WHERE CURRENT OF it, UPDATE and DELETE with and without WHERE, an
   insert cursor with PUT and FLUSH, a prepared SELECT literal with a marker, INSERT ...
   SELECT, and queries of the expression forms (COUNT DISTINCT, LIKE, IS NULL, CASE, BETWEEN,
   IN over a subquery, UNION) with variables in them.  Each result is printed for the test to
   compare. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char user[64];
char pass[64];
char ddl[200];
int id;
varchar name[31];
short ni;
decimal(12,2) amount;
date born;
int lo;
int k;
int cnt;
int hi;
char size[8];
struct person {
    int id;
    varchar name[31];
    decimal(12,2) amount;
    date born;
} p;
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

static int not_found_calls;

static void not_found(void)
{
    ++not_found_calls;
}

static void run(const char *text)
{
    snprintf(ddl, sizeof ddl, "%s", text);
    EXEC SQL EXECUTE IMMEDIATE :ddl;
    check(SQLCODE == 0, text);
}

/* One row: id, name (or "(null)"), amount and date as text. */
static void show(const char *what)
{
    char a[40];
    char d[20];
    if (dectoasc(&amount, a, (int) sizeof a - 1, 2) != 0)
        snprintf(a, sizeof a, "?");
    a[sizeof a - 1] = '\0';
    for (char *e = a + strlen(a); e > a && e[-1] == ' ';)
        *--e = '\0';
    if (rdatestr(born, d) != 0)
        snprintf(d, sizeof d, "?");
    printf("%s: %d %s %s %s\n", what, id, ni < 0 ? "(null)" : name, a, d);
}

static void set_row(int i, const char *n, const char *a, const char *d)
{
    id = i;
    snprintf(name, sizeof name, "%s", n != NULL ? n : "");
    ni = n != NULL ? 0 : -1;
    check(deccvasc(a, (int) strlen(a), &amount) == 0, "amount");
    check(rstrdate(d, &born) == 0, "date");
}

int main(void)
{
    char db[100];
    fill(db, sizeof db, "E2E_DB");
    snprintf(target, sizeof target, "%s@%s", db, getenv("VELMORTASERVER"));
    fill(user, sizeof user, "STANDIN_USER");
    fill(pass, sizeof pass, "STANDIN_PASSWORD");
    EXEC SQL CONNECT TO :target USER :user USING :pass;
    check(SQLCODE == 0, "connect");

    run("create table people (id integer, name varchar(30), amount decimal(12,2), born date)");
    run("create table log (n integer)");
    run("create table scratch (n integer)");

    /* INSERT VALUES of each type, the second row's name NULL. */
    set_row(1, "Ada", "1234.50", "12/10/1915");
    EXEC SQL INSERT INTO people (id, name, amount, born) VALUES (:id, :name:ni, :amount, :born);
    check(SQLCODE == 0, "insert 1");
    set_row(2, NULL, "-7.25", "01/31/2000");
    EXEC SQL INSERT INTO people (id, name, amount, born) VALUES (:id, :name:ni, :amount, :born);
    check(SQLCODE == 0, "insert 2");
    set_row(3, "Grace", "0.05", "12/09/1906");
    EXEC SQL INSERT INTO people VALUES (:id, :name, :amount, :born);
    check(SQLCODE == 0, "insert 3");
    /* A structure: one marker and one bound row per member. */
    p.id = 4;
    snprintf(p.name, sizeof p.name, "Edsger");
    check(deccvasc("99999.99", 8, &p.amount) == 0, "amount 4");
    check(rstrdate("05/11/1930", &p.born) == 0, "date 4");
    EXEC SQL INSERT INTO people VALUES (:p);
    check(SQLCODE == 0, "insert structure");
    set_row(5, "Barbara", "10", "11/03/1939");
    EXEC SQL INSERT INTO people VALUES (:id, :name, :amount, :born);
    check(SQLCODE == 0, "insert 5");

    /* Singleton SELECTs with indicators; a missing row reaches WHENEVER NOT FOUND. */
    EXEC SQL WHENEVER NOT FOUND CALL not_found;
    id = 2;
    EXEC SQL SELECT name, amount, born INTO :name:ni, :amount, :born FROM people WHERE id = :id;
    check(SQLCODE == 0, "select 2");
    show("select");
    id = 4;
    EXEC SQL SELECT name, amount, born INTO :name:ni, :amount, :born FROM people WHERE id = :id;
    check(SQLCODE == 0, "select 4");
    show("select");
    id = 99;
    EXEC SQL SELECT name INTO :name:ni FROM people WHERE id = :id;
    printf("missing: %ld, not found calls %d\n", (long) SQLCODE, not_found_calls);
    EXEC SQL WHENEVER NOT FOUND CONTINUE;

    /* A cursor whose WHERE holds a variable, fetched until 100. */
    lo = 2;
    EXEC SQL DECLARE c1 CURSOR FOR
        SELECT id, name, amount, born FROM people WHERE id > :lo ORDER BY id;
    EXEC SQL OPEN c1;
    check(SQLCODE == 0, "open c1");
    for (;;) {
        EXEC SQL FETCH c1 INTO :id, :name:ni, :amount, :born;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch c1");
        show("cursor");
    }
    EXEC SQL CLOSE c1;

    /* FOR UPDATE: the first row fetched is updated, the second deleted, through the cursor. */
    lo = 3;
    EXEC SQL DECLARE cu CURSOR FOR SELECT id, amount FROM people WHERE id >= :lo FOR UPDATE;
    EXEC SQL OPEN cu;
    check(SQLCODE == 0, "open cu");
    EXEC SQL FETCH cu INTO :id, :amount;
    check(SQLCODE == 0, "fetch cu 1");
    check(deccvasc("3.75", 4, &amount) == 0, "amount cu");
    EXEC SQL UPDATE people SET amount = :amount WHERE CURRENT OF cu;
    check(SQLCODE == 0, "update current");
    EXEC SQL FETCH cu INTO :id, :amount;
    check(SQLCODE == 0, "fetch cu 2");
    printf("deleting: %d\n", id);
    EXEC SQL DELETE FROM people WHERE CURRENT OF cu;
    check(SQLCODE == 0, "delete current");
    EXEC SQL CLOSE cu;

    /* UPDATE and DELETE with a WHERE. */
    id = 1;
    snprintf(name, sizeof name, "Augusta Ada");
    EXEC SQL UPDATE people SET name = :name WHERE id = :id;
    check(SQLCODE == 0 && sqlca.sqlerrd[2] == 1, "update where");
    id = 5;
    EXEC SQL DELETE FROM people WHERE id = :id;
    check(SQLCODE == 0 && sqlca.sqlerrd[2] == 1, "delete where");

    /* An insert cursor: three rows put, then flushed. */
    EXEC SQL DECLARE ci CURSOR FOR INSERT INTO log VALUES (:k);
    EXEC SQL OPEN ci;
    check(SQLCODE == 0, "open ci");
    for (k = 1; k <= 3; ++k) {
        EXEC SQL PUT ci;
        check(SQLCODE == 0, "put");
    }
    EXEC SQL FLUSH ci;
    check(SQLCODE == 0, "flush");
    EXEC SQL CLOSE ci;

    /* UPDATE without WHERE touches every row; DELETE without WHERE empties the table. */
    EXEC SQL UPDATE log SET n = n * 10;
    check(SQLCODE == 0 && sqlca.sqlerrd[2] == 3, "update all");
    k = 20;
    EXEC SQL DELETE FROM log WHERE n = :k;
    check(SQLCODE == 0 && sqlca.sqlerrd[2] == 1, "delete 20");
    k = 7;
    EXEC SQL INSERT INTO scratch VALUES (:k);
    EXEC SQL INSERT INTO scratch VALUES (8);
    EXEC SQL DELETE FROM scratch;
    check(SQLCODE == 0 && sqlca.sqlerrd[2] == 2, "delete all");
    EXEC SQL SELECT count(*) INTO :cnt FROM scratch;
    check(SQLCODE == 0, "count");
    printf("scratch rows: %d\n", cnt);

    /* A prepared SELECT literal with a marker. */
    EXEC SQL PREPARE sp FROM 'select name from people where id = ?';
    check(SQLCODE == 0, "prepare");
    EXEC SQL DECLARE cp CURSOR FOR sp;
    id = 1;
    EXEC SQL OPEN cp USING :id;
    check(SQLCODE == 0, "open cp");
    EXEC SQL FETCH cp INTO :name:ni;
    check(SQLCODE == 0, "fetch cp");
    printf("prepared: %s\n", name);
    EXEC SQL CLOSE cp;
    EXEC SQL FREE sp;

    /* Queries of the expression forms, on the rows as they stand now (the test asks the
       server's file the same questions). */
    lo = 1;
    EXEC SQL INSERT INTO scratch (n) SELECT id + 100 FROM people WHERE id > :lo;
    check(SQLCODE == 0, "insert select");
    EXEC SQL SELECT count(*), count(DISTINCT n) INTO :cnt, :k FROM scratch;
    check(SQLCODE == 0, "count scratch");
    printf("scratch: %d %d\n", cnt, k);
    EXEC SQL SELECT count(*) INTO :cnt FROM people WHERE name LIKE 'G%' OR name IS NULL;
    check(SQLCODE == 0, "like");
    printf("like or null: %d\n", cnt);
    lo = 1;
    hi = 3;
    check(deccvasc("100", 3, &amount) == 0, "limit");
    EXEC SQL DECLARE cq CURSOR FOR
        SELECT id, CASE WHEN amount > :amount THEN 'big' ELSE 'small' END FROM people
        WHERE id BETWEEN :lo AND :hi ORDER BY id;
    EXEC SQL OPEN cq;
    check(SQLCODE == 0, "open cq");
    for (;;) {
        EXEC SQL FETCH cq INTO :id, :size;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch cq");
        for (char *e = size + strlen(size); e > size && e[-1] == ' ';)
            *--e = '\0';
        printf("case: %d %s\n", id, size);
    }
    EXEC SQL CLOSE cq;
    k = 10;
    EXEC SQL SELECT max(n) INTO :cnt FROM log WHERE n IN (SELECT n FROM log WHERE n > :k);
    check(SQLCODE == 0, "in subquery");
    printf("in subquery: %d\n", cnt);
    lo = 3;
    EXEC SQL DECLARE cu2 CURSOR FOR
        SELECT id FROM people WHERE id < :lo UNION SELECT n FROM log WHERE n > :k ORDER BY 1;
    EXEC SQL OPEN cu2;
    check(SQLCODE == 0, "open union");
    printf("union:");
    for (;;) {
        EXEC SQL FETCH cu2 INTO :id;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch union");
        printf(" %d", id);
    }
    printf("\n");
    EXEC SQL CLOSE cu2;

    EXEC SQL DISCONNECT ALL;
    printf("done\n");
    return 0;
}
