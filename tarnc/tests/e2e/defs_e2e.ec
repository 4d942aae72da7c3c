/* Definitions, privileges and the other statements sent as their own text: CREATE TABLE
   with constraints and a CHECK, CREATE INDEX, CREATE VIEW, ALTER TABLE ADD and the DROP of
   each, in forms SQLite runs; a probe named by E2E_PROBE is run after each step for the test
   to look at the server's file.  GRANT, SET ISOLATION, UPDATE STATISTICS, RENAME, CREATE
   TRIGGER and CREATE PROCEDURE (a static one, and a prepared text with a body of simple
   statements) reach the server as one statement each; what the server cannot run comes back
   in SQLCODE, which is printed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char user[64];
char pass[64];
int id;
int n;
EXEC SQL END DECLARE SECTION;

static void fill(char *to, size_t size, const char *name_of)
{
    const char *v = getenv(name_of);
    if (v == NULL)
        exit(3);
    snprintf(to, size, "%s", v);
}

/* The step's SQLCODE, then the probe's look at the server's file. */
static void step(const char *what)
{
    char cmd[300];
    const char *probe = getenv("E2E_PROBE");
    printf("%s: %ld\n", what, (long) SQLCODE);
    fflush(stdout);
    if (probe != NULL) {
        snprintf(cmd, sizeof cmd, "%s '%s'", probe, what);
        if (system(cmd) != 0)
            printf("%s: the probe failed\n", what);
    }
}

int main(void)
{
    char db[100];
    fill(db, sizeof db, "E2E_DB");
    snprintf(target, sizeof target, "%s@%s", db, getenv("VELMORTASERVER"));
    fill(user, sizeof user, "STANDIN_USER");
    fill(pass, sizeof pass, "STANDIN_PASSWORD");
    EXEC SQL CONNECT TO :target USER :user USING :pass;
    step("connect");

    EXEC SQL create table owners (id integer not null, name varchar(30), primary key (id));
    step("create table owners");
    EXEC SQL create table items (id integer not null, owner integer references owners (id),
        price decimal(8,2) check (price >= 0), label char(10) default 'none', unique (id));
    step("create table items");
    EXEC SQL create index items_price on items (price desc, owner);
    step("create index items_price");
    EXEC SQL create view cheap (id, price) as select id, price from items where price < 10;
    step("create view cheap");
    EXEC SQL alter table items add note varchar(20);
    step("alter table items add note");

    id = 1;
    EXEC SQL insert into owners values (:id, 'Ada');
    step("insert owner");
    EXEC SQL insert into items (id, owner, price) values (:id, 1, 2.5);
    step("insert item");
    EXEC SQL insert into items (id, owner, price) values (2, 1, -1);
    step("insert item breaking the check");
    EXEC SQL select count(*) into :n from cheap;
    printf("rows in cheap: %d\n", n);

    EXEC SQL grant select on items to public;
    step("grant");
    EXEC SQL set isolation to dirty read;
    step("set isolation");
    EXEC SQL update statistics for table items;
    step("update statistics");
    EXEC SQL rename table owners to people;
    step("rename table");
    EXEC SQL create trigger items_log insert on items for each row (insert into owners values (9, 'x'));
    step("create trigger");
    EXEC SQL create procedure spin(n int, i int)
        for i = 1 to n
            while i < 0 end while
        end for
    end procedure;
    step("create procedure");
    EXEC SQL prepare mk from 'create procedure addlog(n int) define t int; let t = n + 1; insert into owners (id) values (t); end procedure';
    step("prepare create procedure");
    EXEC SQL execute mk;
    step("execute create procedure");

    EXEC SQL drop view cheap;
    step("drop view cheap");
    EXEC SQL drop index items_price;
    step("drop index items_price");
    EXEC SQL drop table items;
    step("drop table items");

    EXEC SQL DISCONNECT ALL;
    printf("done\n");
    return 0;
}
