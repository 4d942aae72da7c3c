/* Collection and row host variables end to end: typed and untyped variables allocated,
   filled by client-side INSERTs (several values, a host variable, AT positions), walked
   through cursors over TABLE(:v), edited by UPDATE and DELETE WHERE CURRENT OF those
   cursors, ROW fields set and selected; SET, LIST, MULTISET and ROW columns written to the
   server from the variables, read back into untyped variables and walked again; server-side
   literals read the same way; an insert cursor with PUT and FLUSH, a prepared INSERT executed
   with the variable and a value, and a cursor over a prepared SELECT opened with the variable,
   all on a collection; everything deallocated.  Each result is printed for the test
   to compare. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char user[64];
char pass[64];
char ddl[300];
client collection set(integer not null) nums;
client collection list(integer not null) seq;
client collection list(integer not null) more;
client collection multiset(varchar(10) not null) words;
row (a integer, b varchar(10)) pair;
client collection back_set;
client collection back_list;
client collection back_bag;
row back_pair;
row 'tarnc.pt_t' named_pair;
row 'pt_t' bare_pair;
int v;
int id;
short pos;
char txt[11];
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

/* A fetched CHAR value without its padding. */
static const char *trimmed(char *text)
{
    for (char *e = text + strlen(text); e > text && e[-1] == ' ';)
        *--e = '\0';
    return text;
}

static void run(const char *text)
{
    snprintf(ddl, sizeof ddl, "%s", text);
    EXEC SQL EXECUTE IMMEDIATE :ddl;
    check(SQLCODE == 0, text);
}

/* The integers of a SET, then of a LIST variable, element by element through a cursor. */
static void show_set(const char *what)
{
    printf("%s:", what);
    EXEC SQL DECLARE set_cur CURSOR FOR SELECT * FROM TABLE(:back_set);
    EXEC SQL OPEN set_cur;
    check(SQLCODE == 0, "open set_cur");
    for (;;) {
        EXEC SQL FETCH set_cur INTO :v;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch set_cur");
        printf(" %d", v);
    }
    EXEC SQL CLOSE set_cur;
    printf("\n");
}

static void show_list(const char *what)
{
    printf("%s:", what);
    EXEC SQL DECLARE list_cur CURSOR FOR SELECT * FROM TABLE(:back_list);
    EXEC SQL OPEN list_cur;
    check(SQLCODE == 0, "open list_cur");
    for (;;) {
        EXEC SQL FETCH list_cur INTO :v;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch list_cur");
        printf(" %d", v);
    }
    EXEC SQL CLOSE list_cur;
    printf("\n");
}

static void show_bag(const char *what)
{
    printf("%s:", what);
    EXEC SQL DECLARE bag_cur CURSOR FOR SELECT * FROM TABLE(:back_bag);
    EXEC SQL OPEN bag_cur;
    check(SQLCODE == 0, "open bag_cur");
    for (;;) {
        EXEC SQL FETCH bag_cur INTO :txt;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch bag_cur");
        printf(" %s", trimmed(txt));
    }
    EXEC SQL CLOSE bag_cur;
    printf("\n");
}

static void show_pair(const char *what)
{
    EXEC SQL SELECT a, b INTO :v, :txt FROM TABLE(:back_pair);
    check(SQLCODE == 0, "select from the row");
    printf("%s: %d %s\n", what, v, trimmed(txt));
}

/* One row of the table read back into the untyped variables, and walked. */
static void read_back(int which)
{
    id = which;
    EXEC SQL SELECT s, l, m, r INTO :back_set, :back_list, :back_bag, :back_pair FROM ct
        WHERE id = :id;
    check(SQLCODE == 0, "select the collection columns");
    printf("row %d\n", which);
    show_set("set");
    show_list("list");
    show_bag("multiset");
    show_pair("row");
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
    run("create table ct (id integer, s set(integer not null), l list(integer not null), "
        "m multiset(varchar(10) not null), r row(a integer, b varchar(10)))");

    /* Typed variables (their types' description tables) and untyped ones. */
    EXEC SQL ALLOCATE COLLECTION :nums;
    check(SQLCODE == 0, "allocate nums");
    EXEC SQL ALLOCATE COLLECTION :seq;
    check(SQLCODE == 0, "allocate seq");
    EXEC SQL ALLOCATE COLLECTION :words;
    check(SQLCODE == 0, "allocate words");
    EXEC SQL ALLOCATE ROW :pair;
    check(SQLCODE == 0, "allocate pair");
    EXEC SQL ALLOCATE COLLECTION :back_set;
    EXEC SQL ALLOCATE COLLECTION :back_list;
    EXEC SQL ALLOCATE COLLECTION :back_bag;
    EXEC SQL ALLOCATE ROW :back_pair;
    check(SQLCODE == 0, "allocate the untyped variables");

    /* A SET: constants and a variable; a repeated value is kept once. */
    v = 7;
    EXEC SQL INSERT INTO TABLE(:nums) VALUES (3, 1, :v);
    check(SQLCODE == 0, "insert into nums");
    EXEC SQL INSERT INTO TABLE(:nums) VALUES (1);
    check(SQLCODE == 0, "insert 1 again");

    /* A LIST: appended, then placed at positions by a variable and by a constant. */
    EXEC SQL INSERT INTO TABLE(:seq) VALUES (10, 20, 30);
    check(SQLCODE == 0, "insert into seq");
    pos = 2;
    EXEC SQL INSERT AT :pos INTO TABLE(:seq) VALUES (15);
    check(SQLCODE == 0, "insert at :pos");
    EXEC SQL INSERT AT 1 INTO TABLE(:seq) VALUES (5);
    check(SQLCODE == 0, "insert at 1");

    /* Through a cursor over the LIST: 20 becomes 25, 30 goes. */
    EXEC SQL DECLARE edit_cur CURSOR FOR SELECT * FROM TABLE(:seq);
    EXEC SQL OPEN edit_cur;
    check(SQLCODE == 0, "open edit_cur");
    for (;;) {
        EXEC SQL FETCH edit_cur INTO :v;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch edit_cur");
        if (v == 20) {
            v = 25;
            EXEC SQL UPDATE TABLE(:seq) (x) SET x = :v WHERE CURRENT OF edit_cur;
            check(SQLCODE == 0, "update where current of");
        } else if (v == 30) {
            EXEC SQL DELETE FROM TABLE(:seq) WHERE CURRENT OF edit_cur;
            check(SQLCODE == 0, "delete where current of");
        }
    }
    EXEC SQL CLOSE edit_cur;

    /* An insert cursor over a LIST, a prepared INSERT and a cursor over a prepared SELECT. */
    EXEC SQL ALLOCATE COLLECTION :more;
    check(SQLCODE == 0, "allocate more");
    EXEC SQL DECLARE put_cur CURSOR FOR INSERT INTO TABLE(:more) VALUES (:v);
    EXEC SQL OPEN put_cur;
    check(SQLCODE == 0, "open put_cur");
    for (v = 1; v <= 3; ++v) {
        EXEC SQL PUT put_cur;
        check(SQLCODE == 0, "put");
    }
    EXEC SQL FLUSH put_cur;
    check(SQLCODE == 0, "flush");
    EXEC SQL CLOSE put_cur;
    EXEC SQL PREPARE add_one FROM 'insert into table(?) values (?)';
    check(SQLCODE == 0, "prepare add_one");
    v = 9;
    EXEC SQL EXECUTE add_one USING :more, :v;
    check(SQLCODE == 0, "execute add_one");
    EXEC SQL PREPARE all_of FROM 'select * from table(?)';
    check(SQLCODE == 0, "prepare all_of");
    EXEC SQL DECLARE prep_cur CURSOR FOR all_of;
    EXEC SQL OPEN prep_cur USING :more;
    check(SQLCODE == 0, "open prep_cur");
    printf("prepared:");
    for (;;) {
        EXEC SQL FETCH prep_cur INTO :v;
        if (SQLCODE == 100)
            break;
        check(SQLCODE == 0, "fetch prep_cur");
        printf(" %d", v);
    }
    printf("\n");
    EXEC SQL CLOSE prep_cur;
    EXEC SQL FREE prep_cur;
    EXEC SQL FREE all_of;
    EXEC SQL FREE add_one;
    EXEC SQL DEALLOCATE COLLECTION :more;
    check(SQLCODE == 0 && more == 0, "deallocate more");

    /* A MULTISET keeps repeated values. */
    snprintf(txt, sizeof txt, "pear");
    EXEC SQL INSERT INTO TABLE(:words) VALUES ('fig', :txt, 'fig');
    check(SQLCODE == 0, "insert into words");

    /* The ROW's fields by name, then read back from it. */
    snprintf(txt, sizeof txt, "hello");
    EXEC SQL UPDATE TABLE(:pair) SET a = 42, b = :txt;
    check(SQLCODE == 0, "update the row");
    EXEC SQL SELECT a, b INTO :v, :txt FROM TABLE(:pair);
    check(SQLCODE == 0, "select from pair");
    printf("pair: %d %s\n", v, trimmed(txt));

    /* Written to the server from the variables, read back into the untyped ones. */
    id = 1;
    EXEC SQL INSERT INTO ct VALUES (:id, :nums, :seq, :words, :pair);
    check(SQLCODE == 0, "insert the variables");
    read_back(1);

    /* Literals the server reads, fetched the same way. */
    run("insert into ct values (2, set{4, 5}, list{9, 8, 9}, multiset{'kiwi'}, row(-1, 'z'))");
    read_back(2);

    /* ROW variables of a named type, with its owner and without: read from a column of
       the type, walked, edited, written back under the type's name and read again. */
    run("create row type pt_t (a integer, b varchar(10))");
    run("create table nt (id integer, p pt_t)");
    run("insert into nt values (1, row(5, 'five'))");
    EXEC SQL ALLOCATE ROW :named_pair;
    check(SQLCODE == 0, "allocate named_pair");
    EXEC SQL ALLOCATE ROW :bare_pair;
    check(SQLCODE == 0, "allocate bare_pair");
    id = 1;
    EXEC SQL SELECT p INTO :named_pair FROM nt WHERE id = :id;
    check(SQLCODE == 0, "select into named_pair");
    EXEC SQL SELECT a, b INTO :v, :txt FROM TABLE(:named_pair);
    check(SQLCODE == 0, "select from named_pair");
    printf("named: %d %s\n", v, trimmed(txt));
    EXEC SQL UPDATE TABLE(:named_pair) SET a = 6;
    check(SQLCODE == 0, "update named_pair");
    id = 2;
    EXEC SQL INSERT INTO nt VALUES (:id, :named_pair);
    check(SQLCODE == 0, "insert named_pair");
    EXEC SQL SELECT p INTO :bare_pair FROM nt WHERE id = :id;
    check(SQLCODE == 0, "select into bare_pair");
    EXEC SQL SELECT a, b INTO :v, :txt FROM TABLE(:bare_pair);
    check(SQLCODE == 0, "select from bare_pair");
    printf("bare: %d %s\n", v, trimmed(txt));
    EXEC SQL UPDATE TABLE(:bare_pair) SET b = 'seven';
    check(SQLCODE == 0, "update bare_pair");
    id = 3;
    EXEC SQL INSERT INTO nt VALUES (:id, :bare_pair);
    check(SQLCODE == 0, "insert bare_pair");
    EXEC SQL SELECT p INTO :named_pair FROM nt WHERE id = :id;
    check(SQLCODE == 0, "select into named_pair again");
    EXEC SQL SELECT a, b INTO :v, :txt FROM TABLE(:named_pair);
    check(SQLCODE == 0, "select from named_pair again");
    printf("named again: %d %s\n", v, trimmed(txt));
    EXEC SQL DEALLOCATE ROW :named_pair;
    EXEC SQL DEALLOCATE ROW :bare_pair;
    check(SQLCODE == 0 && named_pair == 0 && bare_pair == 0, "deallocate the named rows");

    /* DELETE of every element, written back over row 1's SET. */
    EXEC SQL DELETE FROM TABLE(:nums);
    check(SQLCODE == 0, "delete all of nums");
    EXEC SQL INSERT INTO TABLE(:nums) VALUES (100);
    check(SQLCODE == 0, "insert 100");
    id = 1;
    EXEC SQL UPDATE ct SET s = :nums WHERE id = :id;
    check(SQLCODE == 0, "update the set column");
    EXEC SQL SELECT s INTO :back_set FROM ct WHERE id = :id;
    check(SQLCODE == 0, "select the set column");
    show_set("set after");

    EXEC SQL DEALLOCATE COLLECTION :nums;
    EXEC SQL DEALLOCATE COLLECTION :seq;
    EXEC SQL DEALLOCATE COLLECTION :words;
    EXEC SQL DEALLOCATE ROW :pair;
    EXEC SQL DEALLOCATE COLLECTION :back_set;
    EXEC SQL DEALLOCATE COLLECTION :back_list;
    EXEC SQL DEALLOCATE COLLECTION :back_bag;
    EXEC SQL DEALLOCATE ROW :back_pair;
    check(SQLCODE == 0 && nums == 0 && pair == 0 && back_pair == 0, "deallocate");
    EXEC SQL DISCONNECT CURRENT;
    printf("done\n");
    return 0;
}
