/* Connections through the checks and the statement writers: the login from a declare
   section, a refused password seen by WHENEVER SQLERROR CALL, two connections (the second
   WITH CONCURRENT TRANSACTION), SET CONNECTION with DORMANT, a database made with CREATE
   DATABASE and opened with DATABASE, transactions begun, committed and rolled back,
   DISCONNECT ALL, and WHENEVER SQLERROR STOP ending the program with status 1.  Under -thread the statements between
   the SQLCONTEXT brackets take the thread's context. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char other[200];
char user[64];
char pass[64];
char wrong[80];
char second[16];
char made[100];
EXEC SQL END DECLARE SECTION;

static int errors_seen = 0;

static void on_error(void)
{
    ++errors_seen;
    printf("error %s\n", SQLCODE < 0 ? "negative" : "other");
}

static void check(int ok, const char *what)
{
    if (!ok) {
        printf("failed: %s (%ld)\n", what, (long) SQLCODE);
        exit(2);
    }
}

static void fill(char *to, size_t size, const char *name)
{
    const char *v = getenv(name);
    if (v == NULL)
        exit(3);
    snprintf(to, size, "%s", v);
}

int main(void)
{
$ifdef E2E_THREAD;
    EXEC SQL BEGIN DECLARE SECTION;
    sqlcontext ctx;
    EXEC SQL END DECLARE SECTION;
    EXEC SQL BEGIN SQLCONTEXT OPTIMIZATION;
$endif;
    char db[100];
    fill(db, sizeof db, "E2E_DB");
    snprintf(target, sizeof target, "%s@%s", db, getenv("VELMORTASERVER"));
    snprintf(other, sizeof other, "%s_2@%s", db, getenv("VELMORTASERVER"));
    fill(user, sizeof user, "STANDIN_USER");
    fill(pass, sizeof pass, "STANDIN_PASSWORD");
    snprintf(wrong, sizeof wrong, "not-%s", pass);
    snprintf(second, sizeof second, "second");

    EXEC SQL WHENEVER SQLERROR CALL on_error;
    EXEC SQL CONNECT TO :target AS 'first' USER :user USING :wrong;
    check(SQLCODE < 0 && errors_seen == 1, "the wrong password is refused");
    EXEC SQL CONNECT TO :target AS 'first' USER :user USING :pass;
    check(SQLCODE == 0, "connect first");
    printf("connected first\n");
    EXEC SQL CONNECT TO :other AS :second USER :user USING :pass WITH CONCURRENT TRANSACTION;
    check(SQLCODE == 0, "connect second");
    printf("connected second\n");
    /* Only the current connection can be made dormant. */
    EXEC SQL SET CONNECTION 'first' DORMANT;
    check(SQLCODE < 0 && errors_seen == 2, "first, not current, cannot be made dormant");
    EXEC SQL SET CONNECTION :second DORMANT;
    check(SQLCODE == 0, "second made dormant");
    EXEC SQL SET CONNECTION 'first';
    check(SQLCODE == 0, "set connection first");
    EXEC SQL SET CONNECTION CURRENT DORMANT;
    check(SQLCODE == 0, "current made dormant");
    EXEC SQL SET CONNECTION :second;
    check(SQLCODE == 0, "set connection second");
    printf("switched\n");

    /* A new database on the current connection: made, opened, used in transactions. */
    fill(made, sizeof made, "E2E_MADE");
    EXEC SQL CREATE DATABASE :made WITH LOG;
    check(SQLCODE == 0, "create database");
    EXEC SQL DATABASE :made;
    check(SQLCODE == 0, "database");
    EXEC SQL BEGIN WORK;
    check(SQLCODE == 0, "begin work");
    EXEC SQL COMMIT WORK;
    check(SQLCODE == 0, "commit work");
    EXEC SQL BEGIN;
    check(SQLCODE == 0, "begin");
    EXEC SQL ROLLBACK;
    check(SQLCODE == 0, "rollback");
    EXEC SQL BEGIN WORK WITHOUT REPLICATION;
    check(SQLCODE == 0, "begin work without replication");
    EXEC SQL ROLLBACK WORK;
    check(SQLCODE == 0, "rollback work");
    /* It exists now. */
    EXEC SQL CREATE DATABASE :made;
    check(SQLCODE < 0 && errors_seen == 3, "the database is made once");
    EXEC SQL CLOSE DATABASE;
    check(SQLCODE == 0, "close database");
    EXEC SQL DATABASE :made EXCLUSIVE;
    check(SQLCODE == 0, "database exclusive");
    printf("database made and used\n");
    EXEC SQL DISCONNECT ALL;
    check(SQLCODE == 0, "disconnect all");
    printf("disconnected, errors seen %d\n", errors_seen);
    fflush(stdout);
    EXEC SQL WHENEVER SQLERROR STOP;
    EXEC SQL SET CONNECTION 'first';
    printf("not reached\n");
$ifdef E2E_THREAD;
    EXEC SQL END SQLCONTEXT OPTIMIZATION;
$endif;
    return 0;
}
