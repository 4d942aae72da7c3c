/* A client of the runtime's exported calls for the mutated-reply runs: one session of
   CONNECT, CREATE TEMP TABLE, a prepared INSERT run three times, an insert cursor for the
   other 57 rows, PREPARE and DESCRIBE of a SELECT, a cursor over it that fetches the 60
   rows, a singleton SELECT, a statement that must fail, and DISCONNECT.  Each step prints
   "NAME rc=R sqlcode=C" and then its results, each on a line of its own starting with two
   blanks, so that a run can be compared step by step with one whose replies were not
   changed.  The first step that fails (other than the one that must) ends the session
   with "STOP at NAME; disconnect rc=R".

   usage: hostile_client [--serve] HOST PORT DATABASE USER PASSWORD_FILE
   With --serve the sessions are run in child processes as standard input asks (see
   serve).  The server entry "relay" (HOST, PORT) is written to the registry of VELMKIT_REGISTRY_DIR
   first.  The exit status is 0 whenever the session ran (whatever its steps gave), 2 for
   bad arguments, 3 when the entry or the password could not be had. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cfgreg.h"
#include "decimal.h"
#include "sqlca.h"
#include "sqlcursor.h"
#include "sqlda.h"
#include "sqldesc.h"
#include "sqlhdr.h"
#include "sqliapi.h"
#include "sqltypes.h"

/* sqlhdr.h declares the runtime's singleton SELECT, sqli_slct. */

#define ROWS 60
#define FIRST_ROWS 3

static int32_t sqlcode(void) { return *fnsqlcode(); }

static void step(const char *name, int32_t rc)
{
    printf("%s rc=%d sqlcode=%d\n", name, (int)rc, (int)sqlcode());
}

/* Ends the session after a step that failed. */
static int stop(const char *name)
{
    int32_t rc = sqli_connect_close(3, NULL, 0, 0);
    printf("STOP at %s; disconnect rc=%d\n", name, (int)rc);
    fflush(stdout);
    return 0;
}

/* One row as host variables. */
typedef struct row_vars {
    int32_t id;
    char name[17];
    dec_t amt;
    int32_t d;
    int16_t ind[4];
    sqlvar_struct v[4];
    sqlda da;
} row_vars;

static void row_bind(row_vars *r)
{
    memset(r->v, 0, sizeof r->v);
    r->v[0].sqltype = CINTTYPE;
    r->v[0].sqllen = (int32_t)sizeof r->id;
    r->v[0].sqldata = (char *)&r->id;
    r->v[1].sqltype = CCHARTYPE;
    r->v[1].sqllen = (int32_t)sizeof r->name;
    r->v[1].sqldata = r->name;
    r->v[2].sqltype = CDECIMALTYPE;
    r->v[2].sqllen = (int32_t)sizeof r->amt;
    r->v[2].sqldata = (char *)&r->amt;
    r->v[3].sqltype = CDATETYPE;
    r->v[3].sqllen = (int32_t)sizeof r->d;
    r->v[3].sqldata = (char *)&r->d;
    for (int i = 0; i < 4; ++i)
        r->v[i].sqlind = &r->ind[i];
    memset(&r->da, 0, sizeof r->da);
    r->da.sqld = 4;
    r->da.sqlvar = r->v;
}

/* The values of row i: id i, "name-i", i * 1.25, day 40000 + i. */
static void row_fill(row_vars *r, int i)
{
    r->id = i;
    memset(r->name, 0, sizeof r->name);
    snprintf(r->name, sizeof r->name, "name-%d", i);
    char amt[16];
    snprintf(amt, sizeof amt, "%d.%02d", i * 125 / 100, i * 125 % 100);
    deccvasc(amt, (int32_t)strlen(amt), &r->amt);
    r->d = 40000 + i;
    memset(r->ind, 0, sizeof r->ind);
}

static void row_text(const row_vars *r, char *out, size_t size)
{
    char amt[32] = "?";
    if (dectoasc(&r->amt, amt, (int32_t)sizeof amt - 1, 2) == 0) {
        amt[sizeof amt - 1] = '\0';
        amt[strcspn(amt, " ")] = '\0';
    }
    char name[sizeof r->name];
    memcpy(name, r->name, sizeof name);
    name[sizeof name - 1] = '\0';
    for (size_t k = 0; k < sizeof name - 1; ++k)
        if (name[k] != '\0' && ((unsigned char)name[k] < 0x20 || (unsigned char)name[k] > 0x7e))
            name[k] = '?';
    snprintf(out, size, "  row %d|%s|%s|%d|%d%d%d%d", (int)r->id, name, amt, (int)r->d, r->ind[0],
             r->ind[1], r->ind[2], r->ind[3]);
}

/* A statement's or cursor's block, found by its name at each use as generated code finds
   it: a connection that is dropped takes its blocks with it. */
static vlm_cursor_t *prepared(const char *name) { return sqli_curs_locate(1, name, 1); }
static vlm_cursor_t *cursor(const char *name) { return sqli_curs_locate(1, name, 0); }

static int32_t run_text(const char *text)
{
    struct _vlm_statement rec = {0, -1};
    const char *pieces[2] = {text, NULL};
    return sqli_stmt(1, &rec, pieces, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0);
}

static int write_entry(const char *host, const char *port)
{
    reg_server_entry e;
    memset(&e, 0, sizeof e);
    e.size = (int32_t)sizeof e;
    snprintf(e.name, sizeof e.name, "%s", "relay");
    snprintf(e.protocol, sizeof e.protocol, "%s", "vksoctcp");
    snprintf(e.host, sizeof e.host, "%s", host);
    snprintf(e.service, sizeof e.service, "%s", port);
    return VelmRegSqlHostsEx2(NULL, CFGREG_OP_WRITE, CFGREG_SET_STANDARD, CFGREG_FORM_1, &e) == 0 ? 0
                                                                                                 : -1;
}

static int read_password(const char *path, char *out, size_t size)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st;
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0)
        got = read(fd, out, size - 1);
    close(fd);
    if (got <= 0)
        return -1;
    out[got] = '\0';
    out[strcspn(out, "\r\n")] = '\0';
    return out[0] != '\0' ? 0 : -1;
}

static int session(const char *target, const char *user, const char *password)
{
    void *login = vlm_alloc_conn_user(user, password);
    int32_t rc = login != NULL ? sqli_connect_open(1, 0, target, NULL, login, 0) : -406;
    vlm_free_conn_user(&login);
    step("connect", rc);
    if (rc != 0)
        return stop("connect");

    rc = run_text("create temp table t (id integer, name char(16), amt decimal(10,2), d date)");
    step("create-temp", rc);
    if (rc < 0)
        return stop("create-temp");

    /* The first rows through a prepared INSERT. */
    vlm_cursor_t *ins = sqli_prep(1, "ins", "insert into t values (?, ?, ?, ?)", NULL, NULL, 0, 0, 0);
    step("prepare-ins", ins != NULL ? 0 : sqlcode());
    if (ins == NULL)
        return stop("prepare-ins");
    /* The host variables live as long as the program: the cursors keep their descriptor
       until the connection goes, which may be at the program's end. */
    static row_vars r;
    row_bind(&r);
    for (int i = 1; i <= FIRST_ROWS; ++i) {
        row_fill(&r, i);
        rc = sqli_exec(1, prepared("ins"), &r.da, NULL, NULL, NULL, NULL, NULL, 0);
        step("execute-ins", rc);
        if (rc < 0)
            return stop("execute-ins");
        printf("  rows=%d\n", (int)fnsqlca()->sqlerrd[2]);
    }

    /* The others through an insert cursor. */
    const char *put_text[2] = {"insert into t values (?, ?, ?, ?)", NULL};
    vlm_cursor_t *ic = sqli_curs_locate(1, "ic", 0);
    rc = ic != NULL ? sqli_curs_decl_stat(1, ic, "ic", put_text, &r.da, NULL, 0, NULL, NULL, 0, 0, 0)
                    : sqlcode();
    step("declare-ins", rc);
    if (rc < 0 || ic == NULL)
        return stop("declare-ins");
    rc = sqli_curs_open(1, cursor("ic"), NULL, NULL, NULL, 0, 0);
    step("open-ins", rc);
    if (rc < 0)
        return stop("open-ins");
    for (int i = FIRST_ROWS + 1; i <= ROWS; ++i) {
        row_fill(&r, i);
        rc = sqli_curs_put(1, cursor("ic"), NULL, NULL);
        step("put", rc);
        if (rc < 0)
            return stop("put");
    }
    rc = sqli_curs_flush(1, cursor("ic"));
    step("flush", rc);
    if (rc < 0)
        return stop("flush");
    rc = sqli_curs_close(1, cursor("ic"));
    step("close-ins", rc);
    if (rc < 0)
        return stop("close-ins");

    /* The rows back through a described, prepared SELECT. */
    vlm_cursor_t *sel = sqli_prep(1, "sel", "select id, name, amt, d from t order by id", NULL, NULL, 0,
                                  0, 0);
    step("prepare-sel", sel != NULL ? 0 : sqlcode());
    if (sel == NULL)
        return stop("prepare-sel");
    sqlda *desc = NULL;
    rc = sqli_describe_stmt(1, prepared("sel"), &desc, NULL);
    step("describe", rc);
    if (rc < 0)
        return stop("describe");
    if (desc != NULL) {
        printf("  sqld=%d\n", (int)desc->sqld);
        for (int i = 0; i < desc->sqld; ++i) {
            char name[64];
            snprintf(name, sizeof name, "%s", desc->sqlvar[i].sqlname != NULL ? desc->sqlvar[i].sqlname : "(null)");
            for (char *c = name; *c != '\0'; ++c)
                if ((unsigned char)*c < 0x20 || (unsigned char)*c > 0x7e)
                    *c = '?';
            printf("  col %d %s type=%d len=%d\n", i, name, (int)desc->sqlvar[i].sqltype,
                   (int)desc->sqlvar[i].sqllen);
        }
        free(desc);
    }
    vlm_cursor_t *cur = sqli_curs_locate(1, "cur", 0);
    rc = cur != NULL ? sqli_curs_decl_dynm(1, cur, "cur", prepared("sel"), 0, 0) : sqlcode();
    step("declare", rc);
    if (rc < 0 || cur == NULL)
        return stop("declare");
    rc = sqli_curs_open(1, cursor("cur"), NULL, NULL, NULL, 0, 0);
    step("open", rc);
    if (rc < 0)
        return stop("open");
    _FetchSpec next = {0, 1, 0};
    int fetched = 0;
    /* The rows are shown after the step's line: they are its results. */
    static char rows[ROWS + 8][96];
    for (;;) {
        memset(&r.id, 0, sizeof r.id);
        memset(r.name, 0, sizeof r.name);
        memset(&r.amt, 0, sizeof r.amt);
        r.d = 0;
        memset(r.ind, 0, sizeof r.ind);
        rc = sqli_curs_fetch(1, cursor("cur"), NULL, &r.da, NULL, &next);
        /* Rows past the table's end are a wrong result: the step then ends with rc 0. */
        if (rc != 0 || fetched > 2 * ROWS)
            break;
        if (fetched < (int)(sizeof rows / sizeof rows[0]))
            row_text(&r, rows[fetched], sizeof rows[0]);
        ++fetched;
    }
    step("fetch-end", rc);
    for (int i = 0; i < fetched && i < (int)(sizeof rows / sizeof rows[0]); ++i)
        printf("%s\n", rows[i]);
    printf("  fetched=%d\n", fetched);
    if (rc < 0)
        return stop("fetch-end");
    rc = sqli_curs_close(1, cursor("cur"));
    step("close", rc);
    if (rc < 0)
        return stop("close");
    rc = sqli_curs_free(1, cursor("cur"));
    step("free", rc);
    if (rc < 0)
        return stop("free");

    /* A singleton SELECT: the host variables must hold the row. */
    int32_t count = -1, sum = -1;
    sqlvar_struct outs[2];
    memset(outs, 0, sizeof outs);
    outs[0].sqltype = CINTTYPE;
    outs[0].sqllen = (int32_t)sizeof count;
    outs[0].sqldata = (char *)&count;
    outs[1].sqltype = CINTTYPE;
    outs[1].sqllen = (int32_t)sizeof sum;
    outs[1].sqldata = (char *)&sum;
    const char *one[2] = {"select count(*), sum(id) from t", NULL};
    /* The statement's block lives as long as the program, as generated code's does: the
       runtime keeps it until the connection goes, which may be at the program's end. */
    static vlm_cursor_t block;
    memset(&block, 0, sizeof block);
    rc = sqli_slct(1, &block, one, 0, NULL, 2, outs, 0, 0, NULL, 0);
    step("select-into", rc);
    if (rc < 0)
        return stop("select-into");
    printf("  count=%d sum=%d\n", (int)count, (int)sum);

    /* A statement the server refuses: a failure, and the session goes on. */
    rc = run_text("select x from no_such_table");
    step("error-stmt", rc);

    rc = sqli_curs_free(1, prepared("sel"));
    step("free-sel", rc);
    if (rc < 0)
        return stop("free-sel");
    rc = sqli_curs_free(1, prepared("ins"));
    step("free-ins", rc);
    if (rc < 0)
        return stop("free-ins");
    rc = sqli_connect_close(3, NULL, 0, 0);
    step("disconnect", rc);
    fflush(stdout);
    return 0;
}

/* Runs the sessions that standard input asks for, each in a child process of its own that
   starts from the runtime as this process loaded it: "run OUT ERR" makes one with its
   output and errors in those files, and this process writes "pid P" when it has started
   and "exit S" (its wait status) when it has ended. */
static int serve(const char *target, const char *user, const char *password)
{
    char line[8192];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char out[4096], err[4096];
        if (sscanf(line, "run %4095s %4095s", out, err) != 2)
            return 2;
        fflush(stdout);
        pid_t pid = fork();
        if (pid == 0) {
            int o = open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            int e = open(err, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0)
                _exit(3);
            close(o);
            close(e);
            setvbuf(stdout, NULL, _IOFBF, 1 << 16);
            int rc = session(target, user, password);
            fflush(stdout);
            exit(rc);
        }
        printf("pid %d\n", (int)pid);
        fflush(stdout);
        int status = 0;
        while (pid > 0 && waitpid(pid, &status, 0) < 0) {
        }
        printf("exit %d\n", pid > 0 ? status : -1);
        fflush(stdout);
    }
    return 0;
}

int main(int argc, char **argv)
{
    const int serving = argc == 7 && strcmp(argv[1], "--serve") == 0;
    if (argc != 6 && !serving) {
        fputs("usage: hostile_client [--serve] HOST PORT DATABASE USER PASSWORD_FILE\n", stderr);
        return 2;
    }
    char **a = argv + serving;
    char password[130];
    if (write_entry(a[1], a[2]) != 0 || read_password(a[5], password, sizeof password) != 0) {
        fputs("hostile_client: no server entry or no password\n", stderr);
        return 3;
    }
    char target[160];
    snprintf(target, sizeof target, "%s@relay", a[3]);
    int rc;
    if (serving) {
        rc = serve(target, a[4], password);
    } else {
        setvbuf(stdout, NULL, _IOFBF, 1 << 16);
        rc = session(target, a[4], password);
    }
    memset(password, 0, sizeof password);
    return rc;
}
