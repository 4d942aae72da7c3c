/* The bind-list calls as a C program uses them against the stand-in server: CONNECT, CREATE
   TABLE, three INSERTs from the input list, a cursor DECLAREd over the output list of an
   int, a long and a char host, OPEN, FETCH to the end, CLOSE, FREE and DISCONNECT.  Also a
   fourth bind into a list of three: the next statement reports -428 and does not run.
   The server entry is VELMORTASERVER; the login comes from STANDIN_USER and
   STANDIN_PASSWORD.  Exits 0 when every step gave what it should. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlca.h"
#include "sqliapi.h"
#include "sqlimt.h"
#include "sqltypes.h"

static int failures;

static void check(int ok, const char *what, int32_t got)
{
    if (!ok) {
        fprintf(stderr, "bindlist_e2e: %s (got %d, sqlcode %d)\n", what, (int)got, (int)*fnsqlcode());
        ++failures;
    }
}

static void bind_in(int32_t type, void *data, int32_t len)
{
    sqli_mt_ibind(type, (char *)data, len, 0, NULL, 0, 0, NULL, 0, NULL, 0, NULL, 0, 0);
}

static void bind_out(int32_t type, void *data, int32_t len)
{
    sqli_mt_obind(type, (char *)data, len, 0, NULL, 0, 0, NULL, 0, NULL, 0, NULL, 0, 0);
}

static int32_t run(const char *text, int32_t icount)
{
    const char *pieces[2];
    pieces[0] = text;
    pieces[1] = NULL;
    return sqli_mt_stmnt(pieces, icount);
}

int main(void)
{
    const char *server = getenv("VELMORTASERVER");
    const char *user = getenv("STANDIN_USER");
    const char *password = getenv("STANDIN_PASSWORD");
    char target[128];
    void *login;
    int32_t rc, i;
    static const char *const names[] = {"alpha", "beta", "gamma"};

    if (server == NULL || user == NULL || password == NULL) {
        fprintf(stderr, "bindlist_e2e: VELMORTASERVER, STANDIN_USER and STANDIN_PASSWORD are needed\n");
        return 2;
    }
    snprintf(target, sizeof target, "mt@%s", server);
    login = vlm_alloc_conn_user(user, password);
    rc = sqli_mt_connect(1, 0, target, "c1", login, 0);
    vlm_free_conn_user(&login);
    check(rc == 0, "CONNECT", rc);
    if (rc != 0)
        return 1;

    rc = run("create table parts (id integer, qty integer, name char(10))", 0);
    check(rc == 0, "CREATE TABLE", rc);

    for (i = 0; i < 3; ++i) {
        int id = i + 1;
        long qty = 1000L * (i + 1);
        char name[11];
        snprintf(name, sizeof name, "%s", names[i]);
        sqli_mt_ibc(3);
        bind_in(CINTTYPE, &id, (int32_t)sizeof id);
        bind_in(CLONGTYPE, &qty, (int32_t)sizeof qty);
        bind_in(CCHARTYPE, name, (int32_t)sizeof name);
        rc = run("insert into parts values (?, ?, ?)", 3);
        check(rc == 0, "INSERT", rc);
    }

    /* A fourth bind into a list of three: the INSERT after it does not run. */
    {
        int id = 9;
        sqli_mt_ibc(1);
        bind_in(CINTTYPE, &id, (int32_t)sizeof id);
        bind_in(CINTTYPE, &id, (int32_t)sizeof id);
        rc = run("insert into parts (id) values (?)", 1);
        check(rc == -428 && *fnsqlcode() == -428, "a fourth bind is reported by the next statement", rc);
    }

    /* A count above the items bound: the unbound item is empty, and the INSERT fails. */
    {
        int id = 9;
        sqli_mt_ibc(3);
        bind_in(CINTTYPE, &id, (int32_t)sizeof id);
        rc = run("insert into parts values (?, ?, ?)", 3);
        check(rc < 0, "an item left unbound", rc);
    }

    {
        int id = 0;
        long qty = 0;
        char name[11];
        const char *pieces[2];
        int rows = 0;
        pieces[0] = "select id, qty, name from parts order by id";
        pieces[1] = NULL;
        sqli_mt_obc(3);
        bind_out(CINTTYPE, &id, (int32_t)sizeof id);
        bind_out(CLONGTYPE, &qty, (int32_t)sizeof qty);
        bind_out(CCHARTYPE, name, (int32_t)sizeof name);
        rc = sqli_mt_dclcur(1, "parts_cur", pieces, 0, 3, 0, NULL, NULL, 0, 0, 0);
        check(rc == 0, "DECLARE", rc);
        /* The cursor keeps its own copies: the thread's list may be used for something else. */
        sqli_mt_obc(0);
        rc = sqli_mt_copen(1, "parts_cur", 0, NULL, NULL, 0, 0);
        check(rc == 0, "OPEN", rc);
        for (;;) {
            memset(name, '#', sizeof name);
            rc = sqli_mt_nftch(1, "parts_cur", 0, 0, 1, 0, NULL, NULL, 0, NULL);
            if (rc != 0)
                break;
            check(rows < 3, "no more than three rows", rows);
            if (rows < 3) {
                char want[11];
                snprintf(want, sizeof want, "%-10s", names[rows]);
                check(id == rows + 1, "the int host", id);
                check(qty == 1000L * (rows + 1), "the long host", (int32_t)qty);
                check(strcmp(name, want) == 0, "the char host", rows);
                printf("row %d: %d %ld '%s'\n", rows + 1, id, qty, name);
            }
            ++rows;
        }
        check(rc == 100, "the end of the rows", rc);
        check(rows == 3, "three rows", rows);
        rc = sqli_mt_close("parts_cur");
        check(rc == 0, "CLOSE", rc);
        rc = sqli_mt_free("parts_cur");
        check(rc == 0, "FREE", rc);
    }

    rc = sqli_mt_disconnect(3, NULL);
    check(rc == 0, "DISCONNECT", rc);
    if (failures == 0)
        printf("bindlist_e2e: all steps passed\n");
    return failures == 0 ? 0 : 1;
}
