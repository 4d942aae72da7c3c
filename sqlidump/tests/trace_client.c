/* The traced client of the printer's end-to-end test.  With SQLIDEBUG set it connects to
   TARGET as USER (the password from TRACE_CLIENT_PASSWORD), makes a table of 50 rows and
   disconnects; then a second thread connects, reads the rows through a cursor and
   disconnects, so that the trace holds one change of thread.  It prints the rows it read. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlhdr.h"
#include "sqltypes.h"

static const char *target, *user, *password;

static int connect_to(void)
{
    void *login = vlm_alloc_conn_user(user, password);
    int32_t rc = login != NULL ? sqli_connect_open(1, 0, target, NULL, login, 0) : -406;
    vlm_free_conn_user(&login);
    return rc;
}

static int32_t statement(const char *text, sqlvar_struct *input)
{
    struct _vlm_statement rec = {0, -1};
    const char *pieces[2] = {text, NULL};
    return sqli_stmt(1, &rec, pieces, input != NULL ? 1 : 0, input, NULL, NULL, NULL, NULL, NULL, NULL, 0);
}

static int make_rows(void)
{
    if (connect_to() != 0 || statement("create table t (n integer)", NULL) != 0)
        return -1;
    for (int n = 1; n <= 50; ++n) {
        sqlvar_struct v;
        memset(&v, 0, sizeof v);
        v.sqltype = CINTTYPE;
        v.sqllen = (int32_t)sizeof n;
        v.sqldata = (char *)&n;
        if (statement("insert into t values (?)", &v) != 0)
            return -1;
    }
    return sqli_connect_close(3, NULL, 0, 0);
}

static void *read_rows(void *out)
{
    int *count = out;
    const char *pieces[2] = {"select n from t order by n", NULL};
    vlm_cursor_t *c = NULL;
    if (connect_to() != 0 || (c = sqli_curs_locate(1, "rows_of_t", 0)) == NULL ||
        sqli_curs_decl_stat(1, c, "rows_of_t", pieces, NULL, NULL, 0, NULL, NULL, 0, 0, 0) != 0 ||
        sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) != 0)
        return NULL;
    int n = 0;
    sqlvar_struct v;
    memset(&v, 0, sizeof v);
    v.sqltype = CINTTYPE;
    v.sqllen = (int32_t)sizeof n;
    v.sqldata = (char *)&n;
    sqlda row;
    memset(&row, 0, sizeof row);
    row.sqld = 1;
    row.sqlvar = &v;
    _FetchSpec next = {0, 1, 0};
    while (sqli_curs_fetch(1, c, NULL, &row, NULL, &next) == 0)
        ++*count;
    if (sqli_curs_close(1, c) != 0 || sqli_curs_free(1, c) != 0 || sqli_connect_close(3, NULL, 0, 0) != 0)
        *count = -1;
    return NULL;
}

int main(int argc, char **argv)
{
    if (argc != 3 || (password = getenv("TRACE_CLIENT_PASSWORD")) == NULL) {
        fputs("usage: TRACE_CLIENT_PASSWORD=... trace_client TARGET USER\n", stderr);
        return 2;
    }
    target = argv[1];
    user = argv[2];
    if (make_rows() != 0) {
        printf("making the rows failed: %d\n", (int)fnsqlca()->sqlcode);
        return 1;
    }
    int count = 0;
    pthread_t t;
    if (pthread_create(&t, NULL, read_rows, &count) != 0 || pthread_join(t, NULL) != 0)
        return 1;
    printf("rows read: %d\n", count);
    return count == 50 ? 0 : 1;
}
