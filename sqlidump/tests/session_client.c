/* The traced client of the session messages' end-to-end test.  With SQLIDEBUG set it
   connects to SERVER (a server entry name) as USER (the password from
   TRACE_CLIENT_PASSWORD).  "plain": one connection, a table, a row and a cursor over it.
   "sessions": two named connections switched with SET CONNECTION, a transaction with BEGIN
   WORK and COMMIT WORK, a DATABASE statement of a database the server has moved, and a second thread with a connection of its
   own, each connection running the same statement.  "xa": an XA branch opened through the
   runtime's XA switch, started, a row inserted, ended, prepared and committed.  It prints each
   step. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlca.h"
#include "sqldesc.h"
#include "sqlhdr.h"
#include "sqlimt.h"
#include "sqltypes.h"
#include "xa.h"
#include "traced_client.h"

/* BEGIN WORK and COMMIT WORK as generated code calls them (the runtime exports them; no
   public header declares them). */
int32_t sqli_trans_begin(void);
int32_t sqli_trans_commit(void);

static const char *server, *user, *password;

static int connect_as(const char *database, const char *name)
{
    char target[256];
    snprintf(target, sizeof target, "%s@%s", database, server);
    return connect_user(target, name, user, password);
}

static int count_rows(const char *cursor_name)
{
    const char *text[2] = {"select n from s order by n", NULL};
    vlm_cursor_t *c = sqli_curs_locate(1, cursor_name, 0);
    int32_t n = 0, count = 0;
    sqlvar_struct v;
    sqlda out;
    _FetchSpec next = {0, 1, 0};
    memset(&v, 0, sizeof v);
    v.sqltype = CINTTYPE;
    v.sqllen = (int32_t)sizeof n;
    v.sqldata = (char *)&n;
    memset(&out, 0, sizeof out);
    out.sqld = 1;
    out.sqlvar = &v;
    if (c == NULL || sqli_curs_decl_stat(1, c, cursor_name, text, NULL, NULL, 0, NULL, NULL, 0, 0, 0) != 0 ||
        sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) != 0)
        return -1;
    while (sqli_curs_fetch(1, c, NULL, &out, NULL, &next) == 0)
        ++count;
    if (sqli_curs_close(1, c) != 0 || sqli_curs_free(1, c) != 0)
        return -1;
    return count;
}

static int make_table(void)
{
    return sqli_exec_immed("create table s (n integer)") == 0 && sqli_exec_immed("insert into s values (1)") == 0;
}

static void *second_thread(void *unused)
{
    (void)unused;
    step(connect_as("sessb", "other") == 0 && make_table() && count_rows("on_b") == 1, "a second thread's connection");
    step(sqli_mt_disconnect(3, NULL) == 0, "the second thread disconnects");
    return NULL;
}

static void *named_connections(void *unused)
{
    pthread_t other;
    (void)unused;
    step(connect_as("sess1", "one") == 0 && make_table(), "the connection named one");
    step(connect_as("sess2", "two") == 0 && make_table(), "the connection named two");
    step(sqli_mt_setconnect(0, "one") == 0 && count_rows("on_one") == 1, "SET CONNECTION one");
    step(sqli_trans_begin() == 0 && sqli_exec_immed("insert into s values (2)") == 0 && sqli_trans_commit() == 0 &&
             count_rows("after_commit") == 2,
         "BEGIN WORK and COMMIT WORK");
    {
        /* The server moves sess3 elsewhere (SQ_REASSOC); the runtime moves only an implicit
           connection, so here it refuses. */
        const int32_t rc = sqli_mt_database("sess3", 0);
        step(rc == 0 || rc == -1808, "DATABASE sess3");
    }
    step(pthread_create(&other, NULL, second_thread, NULL) == 0 && pthread_join(other, NULL) == 0,
         "the second thread");
    step(sqli_mt_setconnect(0, "two") == 0 && count_rows("on_two") == 1, "SET CONNECTION two");
    step(sqli_mt_disconnect(2, NULL) == 0, "DISCONNECT ALL");
    return NULL;
}

static void xa_branch(void)
{
    struct xa_switch_t *sw = fn_xa_switch();
    char info[256];
    XID xid;
    const int rmid = 7;
    snprintf(info, sizeof info, "DB=xadb@%s;USER=%s;PASSWD=%s", server, user, password);
    memset(&xid, 0, sizeof xid);
    xid.formatID = 4242;
    xid.gtrid_length = 5;
    xid.bqual_length = 3;
    memcpy(xid.data, "gtridbql", 8);
    step(sw != NULL && sw->xa_open_entry(info, rmid, TMNOFLAGS) == XA_OK, "xa_open");
    step(sw->xa_start_entry(&xid, rmid, TMNOFLAGS) == XA_OK && make_table(), "xa_start and the branch's work");
    step(sw->xa_end_entry(&xid, rmid, TMSUCCESS) == XA_OK, "xa_end");
    step(sw->xa_prepare_entry(&xid, rmid, TMNOFLAGS) == XA_OK, "xa_prepare");
    step(sw->xa_commit_entry(&xid, rmid, TMNOFLAGS) == XA_OK, "xa_commit");
    step(sw->xa_close_entry((char *)"", rmid, TMNOFLAGS) == XA_OK, "xa_close");
}

int main(int argc, char **argv)
{
    password = getenv("TRACE_CLIENT_PASSWORD");
    if (argc != 4 || password == NULL) {
        fputs("usage: TRACE_CLIENT_PASSWORD=... session_client plain|sessions|xa SERVER USER\n", stderr);
        return 2;
    }
    server = argv[2];
    user = argv[3];
    if (strcmp(argv[1], "xa") == 0) {
        xa_branch();
    } else if (strcmp(argv[1], "plain") == 0) {
        step(connect_as("plain", NULL) == 0 && make_table() && count_rows("rows") == 1, "one connection");
        step(sqli_mt_disconnect(3, NULL) == 0, "disconnect");
    } else {
        /* The thread that opens the trace file is never named in it: the main thread makes
           one connection first, and the connections whose records are counted per thread run
           on threads of their own, each named by the thread record before its records. */
        pthread_t first;
        step(connect_as("sess0", NULL) == 0 && sqli_mt_disconnect(3, NULL) == 0, "the main thread's connection");
        step(pthread_create(&first, NULL, named_connections, NULL) == 0 && pthread_join(first, NULL) == 0,
             "the thread of the named connections");
    }
    return failures != 0 ? 1 : 0;
}
