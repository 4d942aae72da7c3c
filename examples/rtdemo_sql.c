/* The SQL part of the demonstration, against a server someone else started: the program
   stores the server's entry "demo_server" in the registry, connects to its database "demo"
   as a user whose password it reads from a file only its owner may read, creates a table,
   inserts three rows with bind values, reads them back through a cursor, runs a statement
   that fails and shows its diagnostics, and disconnects.  It calls the runtime as generated
   code does.  Each step's outcome is one line; the first step that fails ends the run. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cfgreg.h"
#include "rtdemo_sql.h"
#include "sqlhdr.h"
#include "sqltypes.h"

#define SERVER_NAME "demo_server"
/* Adjacent string literals join, so the target reads "demo@demo_server": the database, then the
   entry that store_server_entry writes. */
#define CONNECT_TARGET "demo@" SERVER_NAME
#define CURSOR_NAME "demo_items"
#define TOTALS_NAME "demo_totals"

/* GET DIAGNOSTICS' texts of the first exception, or the message file's text. */
static void show_failure(const char *step)
{
    /* The code and the state are copied out before sqli_diag_get runs, so the printed values are
       those of the failed step. */
    int32_t code = *fnsqlcode();
    /* Five characters are copied into six zeroed bytes, so the state is always terminated. */
    char state[6] = {0};
    char text[256] = {0};
    memcpy(state, fnsqlstate(), 5);
    sqli_diag_item items[2];
    memset(items, 0, sizeof items);
    items[0].hostaddr = text;
    items[0].itemcode = SQLI_DIAG_MESSAGE_TEXT;
    items[0].hosttype = CCHARTYPE;
    items[0].hostlen = (int32_t)sizeof text;
    sqli_diag_get(1, items, 1);
    /* The buffer started zeroed, so an empty text means that the diagnostics call gave nothing;
       its return value is not needed to know that. */
    if (text[0] == '\0')
        rgetmsg(code, text, (int32_t)sizeof text);
    text[sizeof text - 1] = '\0';
    /* Only the part before the first newline is kept, then its trailing blanks are dropped, so
       that the outcome stays on one line. A text of blanks only ends with n at 0. */
    size_t n = strcspn(text, "\n");
    while (n > 0 && text[n - 1] == ' ')
        --n;
    text[n] = '\0';
    printf("  %s: failed, SQLCODE %d, SQLSTATE %s: %s\n", step, (int)code, state, text);
}

/* Returns 1 so that a caller can write "return step_failed(...)". Call it before any further
   runtime call, because show_failure reads the status the runtime holds at that moment. */
static int step_failed(const char *step)
{
    show_failure(step);
    printf("rtdemo sql: stopped at the step \"%s\"\n", step);
    return 1;
}

/* The first line of a password file that only its owner may read or write; 0, or -1 with
   the reason printed. */
static int read_password(const char *path, char *out, size_t size)
{
    /* O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. */
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        perror(path);
        return -1;
    }
    struct stat st;
    /* The checks use the open descriptor, not the path, so they apply to the very file that is
       read below. Mode 0600 passes; 0640 leaves 040 under the mask 077 and is refused. */
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0) {
        fprintf(stderr, "%s: not a regular file of this user that only its owner may read\n",
                path);
        close(fd);
        return -1;
    }
    /* One byte is held back for the terminator. */
    ssize_t got = read(fd, out, size - 1);
    close(fd);
    if (got < 0) {
        perror(path);
        return -1;
    }
    out[got] = '\0';
    size_t line = strcspn(out, "\r\n");
    /* No line end in a full buffer means the line may have been cut. With the caller's 130 bytes,
       up to 129 are read: a password of 128 bytes passes with or without a newline after it, while
       129 bytes without one are refused. */
    if (line == (size_t)got && (size_t)got == size - 1) {
        fprintf(stderr, "%s: the password is longer than %zu bytes\n", path, size - 2);
        return -1;
    }
    out[line] = '\0';
    /* Covers both an empty file and a first line that is empty. */
    if (line == 0) {
        fprintf(stderr, "%s: no password\n", path);
        return -1;
    }
    return 0;
}

/* Writing through a volatile pointer keeps the compiler from dropping stores to a buffer that is
   not read again. */
static void wipe(char *p, size_t n)
{
    volatile char *v = p;
    while (n-- > 0)
        *v++ = '\0';
}

/* Writes the server's entry into the per-machine registry (VELMKIT_REGISTRY_DIR). */
static int store_server_entry(const char *host, const char *port)
{
    reg_server_entry e;
    /* Clears the fields that are not set below. */
    memset(&e, 0, sizeof e);
    e.size = (int32_t)sizeof e;
    snprintf(e.name, sizeof e.name, "%s", SERVER_NAME);
    snprintf(e.protocol, sizeof e.protocol, "%s", "vksoctcp");
    /* snprintf returns the length it wanted to write, so a result of at least the buffer's size
       means the text was cut. If the host or the port does not fit, the registry is not called and
       87 is reported in place of its result. */
    int fits = snprintf(e.host, sizeof e.host, "%s", host) < (int)sizeof e.host &&
               snprintf(e.service, sizeof e.service, "%s", port) < (int)sizeof e.service;
    const char *step = "server entry " SERVER_NAME;
    int32_t rc = fits ? VelmRegSqlHostsEx2(NULL, CFGREG_OP_WRITE, CFGREG_SET_STANDARD,
                                           CFGREG_FORM_1, &e)
                      : 87;
    if (rc != 0) {
        printf("  %s: failed, the registry gave %d\n", step, (int)rc);
        printf("rtdemo sql: stopped at the step \"%s\"\n", step);
        return 1;
    }
    printf("  %s: %s, host %s, port %s: stored\n", step, e.protocol, e.host, e.service);
    return 0;
}

/* One row of the table: its values as host variables. */
typedef struct item_row {
    int id;
    /* Room for the 20 characters of the CHAR(20) column and a terminator. */
    char name[21];
    dec_t price;
    int32_t day;
    /* One indicator per column, in column order; -1 marks NULL. */
    int16_t ind[4];
} item_row;

/* Points the four descriptors at the fields of *r, in the table's column order. They hold
   addresses, not copies, so *r must stay in place while v is in use. The same set serves as input
   for INSERT and as output for FETCH. */
static void row_vars(item_row *r, sqlvar_struct v[4])
{
    memset(v, 0, 4 * sizeof v[0]);
    v[0].sqltype = CINTTYPE;
    v[0].sqllen = (int32_t)sizeof r->id;
    v[0].sqldata = (char *)&r->id;
    v[1].sqltype = CCHARTYPE;
    v[1].sqllen = (int32_t)sizeof r->name;
    v[1].sqldata = r->name;
    v[2].sqltype = CDECIMALTYPE;
    v[2].sqllen = (int32_t)sizeof r->price;
    v[2].sqldata = (char *)&r->price;
    v[3].sqltype = CDATETYPE;
    v[3].sqllen = (int32_t)sizeof r->day;
    v[3].sqldata = (char *)&r->day;
    for (int i = 0; i < 4; ++i)
        v[i].sqlind = &r->ind[i];
}

/* The row as "(id, 'name', price, yyyy-mm-dd)", NULL for a value that is NULL. */
static void row_text(const item_row *r, char *out, size_t size)
{
    /* Works on a copy, since the row is const and its name may come back without a terminator. */
    char name[sizeof r->name];
    memcpy(name, r->name, sizeof name);
    name[sizeof name - 1] = '\0';
    size_t n = strlen(name);
    /* A CHAR(20) value can come back padded, so "bolt" followed by 16 blanks is shown as 'bolt',
       the same as when it was sent. */
    while (n > 0 && name[n - 1] == ' ')
        name[--n] = '\0';
    char price[24] = "NULL";
    /* The text stays "NULL" for a NULL price and becomes "?" when the conversion fails. The
       conversion gets one byte less than the buffer, and the result is cut at its first blank to
       remove padding. */
    if (r->ind[2] != -1) {
        if (dectoasc(&r->price, price, (int32_t)sizeof price - 1, 2) != 0)
            strcpy(price, "?");
        price[sizeof price - 1] = '\0';
        price[strcspn(price, " ")] = '\0';
    }
    char day[VLM_DATE_TEXT_SIZE] = "NULL";
    if (r->ind[3] != -1 && rfmtdate(r->day, "yyyy-mm-dd", day) != 0)
        strcpy(day, "?");
    char id[16] = "NULL";
    if (r->ind[0] != -1)
        snprintf(id, sizeof id, "%d", r->id);
    if (r->ind[1] == -1)
        snprintf(out, size, "(%s, NULL, %s, %s)", id, price, day);
    else
        snprintf(out, size, "(%s, '%s', %s, %s)", id, name, price, day);
}

/* One statement from its text with its inputs. */
static int32_t run(const char *text, int32_t count, sqlvar_struct *inputs)
{
    struct _vlm_statement rec = {0, -1};
    /* The statement text goes in as a list of pieces ended by NULL; here there is one piece. */
    const char *pieces[2] = {text, NULL};
    return sqli_stmt(1, &rec, pieces, count, inputs, NULL, NULL, NULL, NULL, NULL, NULL, 0);
}

/* The four placeholders take their values in the order in which row_vars fills the descriptors. */
#define INSERT_TEXT "insert into items values (?, ?, ?, ?)"

static int insert_rows(void)
{
    /* The dates are month, day, year, as rmdyjul takes them. The rows include a price below one, a
       negative price and a leap day, 29 February 2000. */
    static const struct {
        int id;
        const char *name;
        const char *price;
        int16_t mdy[3];
    } rows[] = {
        {1, "bolt", "0.25", {1, 5, 2026}},
        {2, "hex nut M8", "1234.50", {12, 31, 1999}},
        {3, "washer", "-7.05", {2, 29, 2000}},
    };
    printf("  INSERT with bind values: \"%s\", once a row, the values sent:\n", INSERT_TEXT);
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        item_row r;
        /* Zeroing also sets the four indicators to 0, so no value is sent as NULL. */
        memset(&r, 0, sizeof r);
        r.id = rows[i].id;
        snprintf(r.name, sizeof r.name, "%s", rows[i].name);
        if (deccvasc(rows[i].price, (int32_t)strlen(rows[i].price), &r.price) != 0 ||
            rmdyjul(rows[i].mdy, &r.day) != 0) {
            printf("  INSERT: the values of row %d do not convert\n", rows[i].id);
            printf("rtdemo sql: stopped at the step \"INSERT\"\n");
            return 1;
        }
        sqlvar_struct v[4];
        row_vars(&r, v);
        char text[96];
        row_text(&r, text, sizeof text);
        char step[128];
        snprintf(step, sizeof step, "INSERT %s", text);
        if (run(INSERT_TEXT, 4, v) != 0)
            return step_failed(step);
        /* sqlerrd[2] holds the number of rows the statement processed. */
        printf("  %s: %d row\n", step, (int)fnsqlca()->sqlerrd[2]);
    }
    return 0;
}

/* DECLARE, OPEN, FETCH until the end, CLOSE, FREE. */
static int read_rows(void)
{
    const char *text = "select id, name, price, day from items order by id";
    const char *pieces[2] = {text, NULL};
    vlm_cursor_t *c = sqli_curs_locate(1, CURSOR_NAME, 0);
    /* The cursor is tested first, so a failed lookup never reaches the declaration. */
    if (c == NULL ||
        sqli_curs_decl_stat(1, c, CURSOR_NAME, pieces, NULL, NULL, 0, NULL, NULL, 0, 0, 0) != 0)
        return step_failed("DECLARE " CURSOR_NAME);
    printf("  DECLARE %s CURSOR FOR %s: ok\n", CURSOR_NAME, text);
    if (sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) != 0)
        return step_failed("OPEN " CURSOR_NAME);
    printf("  OPEN %s: ok\n", CURSOR_NAME);
    item_row r;
    sqlvar_struct v[4];
    sqlda out;
    memset(&out, 0, sizeof out);
    out.sqld = 4;
    out.sqlvar = v;
    _FetchSpec next = {0, 1, 0};
    int rows = 0;
    for (;;) {
        /* Clears the previous row's values and NULL indicators before each fetch, so none of them
           can show up in the next line. */
        memset(&r, 0, sizeof r);
        row_vars(&r, v);
        int32_t rc = sqli_curs_fetch(1, c, NULL, &out, NULL, &next);
        /* 100 is the normal end of the rows, so it must be tested before the check that treats
           other nonzero codes as failures. */
        if (rc == 100)
            break;
        if (rc != 0)
            return step_failed("FETCH " CURSOR_NAME);
        char line[96];
        row_text(&r, line, sizeof line);
        printf("  FETCH %s: row %d %s\n", CURSOR_NAME, ++rows, line);
    }
    printf("  FETCH %s: SQLCODE 100, no more rows after %d\n", CURSOR_NAME, rows);
    if (sqli_curs_close(1, c) != 0)
        return step_failed("CLOSE " CURSOR_NAME);
    printf("  CLOSE %s: ok\n", CURSOR_NAME);
    if (sqli_curs_free(1, c) != 0)
        return step_failed("FREE " CURSOR_NAME);
    printf("  FREE %s: ok\n", CURSOR_NAME);
    return 0;
}

/* The count and the sum of the prices, read into an int and a DECIMAL. */
static int show_totals(void)
{
    /* With the three rows from insert_rows the result is 3 rows and 0.25 + 1234.50 - 7.05 =
       1227.70. */
    const char *text = "select count(*), sum(price) from items";
    const char *pieces[2] = {text, NULL};
    const char *step = "SELECT count(*), sum(price) FROM items";
    vlm_cursor_t *c = sqli_curs_locate(1, TOTALS_NAME, 0);
    if (c == NULL ||
        sqli_curs_decl_stat(1, c, TOTALS_NAME, pieces, NULL, NULL, 0, NULL, NULL, 0, 0, 0) != 0 ||
        sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) != 0)
        return step_failed(step);
    int count = 0;
    dec_t sum;
    memset(&sum, 0, sizeof sum);
    int16_t ind[2] = {0, 0};
    sqlvar_struct v[2];
    memset(v, 0, sizeof v);
    v[0].sqltype = CINTTYPE;
    v[0].sqllen = (int32_t)sizeof count;
    v[0].sqldata = (char *)&count;
    v[0].sqlind = &ind[0];
    v[1].sqltype = CDECIMALTYPE;
    v[1].sqllen = (int32_t)sizeof sum;
    v[1].sqldata = (char *)&sum;
    v[1].sqlind = &ind[1];
    sqlda out;
    memset(&out, 0, sizeof out);
    out.sqld = 2;
    out.sqlvar = v;
    _FetchSpec next = {0, 1, 0};
    /* An aggregate query without GROUP BY yields exactly one row, so a single fetch is enough and
       even code 100 counts as a failure here. */
    if (sqli_curs_fetch(1, c, NULL, &out, NULL, &next) != 0)
        return step_failed(step);
    char total[24] = "NULL";
    /* SUM is NULL over no rows, so its indicator is checked; COUNT gives 0 in that case and needs
       no check. */
    if (ind[1] != -1) {
        if (dectoasc(&sum, total, (int32_t)sizeof total - 1, 2) != 0)
            strcpy(total, "?");
        total[sizeof total - 1] = '\0';
        total[strcspn(total, " ")] = '\0';
    }
    /* Close comes before free, and a failed close skips the free. */
    if (sqli_curs_close(1, c) != 0 || sqli_curs_free(1, c) != 0)
        return step_failed(step);
    printf("  %s: %d rows, %s\n", step, count, total);
    return 0;
}

/* A statement on a table that does not exist: it must fail, and its diagnostics are shown. */
static int show_error(void)
{
    const char *step = "INSERT INTO no_such_table (fails on purpose)";
    int one = 1;
    sqlvar_struct v;
    memset(&v, 0, sizeof v);
    v.sqltype = CINTTYPE;
    v.sqllen = (int32_t)sizeof one;
    v.sqldata = (char *)&one;
    int32_t rc = run("insert into no_such_table values (?)", 1, &v);
    /* Success is the wrong outcome here: a code of 0 or above stops the run with 1. */
    if (rc >= 0) {
        printf("  %s: SQLCODE %d, no error\n", step, (int)rc);
        printf("rtdemo sql: stopped at the step \"%s\"\n", step);
        return 1;
    }
    /* Calls show_failure rather than step_failed, because the expected error must not print the
       "stopped" line. Returning 0 lets the run go on to the disconnect. */
    show_failure(step);
    return 0;
}

/* Checks the arguments and reads the password before touching the registry or the server. The
   steps then depend on each other: the entry must exist before the connect, the table before the
   inserts, and the rows before they are read and summed. */
int rtdemo_sql(int argc, char **argv)
{
    if (argc != 5) {
        fputs("usage: rtdemo sql HOST PORT USER PASSWORD_FILE\n", stderr);
        return 2;
    }
    const char *host = argv[1];
    const char *port = argv[2];
    const char *user = argv[3];
    /* The digits must span the whole text: "15x" spans 2 of 3 characters and is refused. An empty
       port would pass that comparison (0 equals 0), so it is tested separately. */
    if (port[0] == '\0' || strspn(port, "0123456789") != strlen(port)) {
        fprintf(stderr, "rtdemo sql: the port %s is not a number\n", port);
        return 2;
    }
    char password[130];
    if (read_password(argv[4], password, sizeof password) != 0) {
        printf("rtdemo sql: stopped at the step \"read the password file\"\n");
        return 1;
    }

    printf("SQL against %s (each step on one line):\n", SERVER_NAME);
    if (store_server_entry(host, port) != 0) {
        wipe(password, sizeof password);
        return 1;
    }

    char step[160];
    snprintf(step, sizeof step, "CONNECT TO \"%s\" USER \"%s\"", CONNECT_TARGET, user);
    void *login = vlm_alloc_conn_user(user, password);
    /* Without a login record no connection is tried and the code is -406. */
    int32_t rc = login != NULL ? sqli_connect_open(1, 0, CONNECT_TARGET, NULL, login, 0) : -406;
    /* The login record and the password are needed only for the connect, so both are disposed of
       before the result is tested, which covers the failure return too. */
    vlm_free_conn_user(&login);
    wipe(password, sizeof password);
    if (rc != 0)
        return step_failed(step);
    printf("  %s: ok\n", step);

    const char *create =
        "create table items (id integer, name char(20), price decimal(8,2), day date)";
    if (run(create, 0, NULL) != 0)
        return step_failed("CREATE TABLE items");
    printf("  CREATE TABLE items (id INTEGER, name CHAR(20), price DECIMAL(8,2), day DATE): ok\n");

    /* Each step runs only if those before it returned 0, and failed carries the first nonzero
       result to the end. */
    int failed = insert_rows();
    if (failed == 0)
        failed = read_rows();
    if (failed == 0)
        failed = show_totals();
    if (failed == 0)
        failed = show_error();
    if (failed != 0) {
        /* The failed step has already printed its report, so the result of this close is ignored
           and the step's own code is returned. */
        sqli_connect_close(3, NULL, 0, 1);
        return failed;
    }

    if (sqli_connect_close(3, NULL, 0, 0) != 0)
        return step_failed("DISCONNECT CURRENT");
    printf("  DISCONNECT CURRENT: ok\n");
    return 0;
}
