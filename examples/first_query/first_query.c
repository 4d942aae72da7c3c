/* A first program over the installed kit: it connects to a database of the default server
   (VELMORTASERVER) as a user whose password it reads from a file only its owner may read,
   creates a table, inserts two rows with bind values, reads them back through a cursor,
   drops the table and disconnects.  An error is shown with its SQLCODE, SQLSTATE and the
   message text of GET DIAGNOSTICS, and ends the program with status 1.

   usage: first_query DATABASE USER PASSWORD_FILE

   Build it with pkg-config (see the Makefile beside it) or CMake (CMakeLists.txt), and run
   it with VELMORTADIR set to the installation, VELMKIT_REGISTRY_DIR to the registry that
   holds the server's entry and VELMORTASERVER to the server's name.

   sqlhdr.h declares every call a program over the runtime makes; the first argument of the
   statement calls is the interface version, always 1. */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sqlhdr.h"

/* The first exception's SQLCODE, SQLSTATE and message text, then status 1. */
static int failed(const char *step)
{
    char text[512] = {0};
    char state[6] = {0};
    sqli_diag_item items[3];
    memset(items, 0, sizeof items);
    items[0].hostaddr = text;
    items[0].itemcode = SQLI_DIAG_MESSAGE_TEXT;
    items[0].hosttype = CCHARTYPE;
    items[0].hostlen = (int32_t)sizeof text;
    items[1].hostaddr = state;
    items[1].itemcode = SQLI_DIAG_RETURNED_SQLSTATE;
    items[1].hosttype = CCHARTYPE;
    items[1].hostlen = (int32_t)sizeof state;
    int32_t code = *fnsqlcode();
    sqli_diag_get(1, items, 1);
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n'))
        text[--n] = '\0';
    printf("%s: failed, SQLCODE %d, SQLSTATE %s: %s\n", step, (int)code, state, text);
    return 1;
}

/* The first line of a file that only its owner may read; 0, or -1 with the reason shown. */
static int read_password(const char *path, char *out, size_t size)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        fprintf(stderr, "%s: not a file that only its owner may read\n", path);
        if (fd >= 0)
            close(fd);
        return -1;
    }
    ssize_t got = read(fd, out, size - 1);
    close(fd);
    if (got <= 0) {
        fprintf(stderr, "%s: no password\n", path);
        return -1;
    }
    out[got] = '\0';
    out[strcspn(out, "\r\n")] = '\0';
    return out[0] != '\0' ? 0 : -1;
}

/* A statement without a result, from its text and its input values. */
static int32_t run(const char *text, int32_t count, sqlvar_struct *inputs)
{
    struct _vlm_statement statement = {0, -1};
    const char *pieces[2] = {text, NULL};
    return sqli_stmt(1, &statement, pieces, count, inputs, NULL, NULL, NULL, NULL, NULL, NULL, 0);
}

/* The two host variables of a row: an INTEGER and a CHAR(20). */
static void row_vars(int *id, char *name, int32_t name_size, sqlvar_struct v[2])
{
    memset(v, 0, 2 * sizeof v[0]);
    v[0].sqltype = CINTTYPE;
    v[0].sqllen = (int32_t)sizeof *id;
    v[0].sqldata = (char *)id;
    v[1].sqltype = CCHARTYPE;
    v[1].sqllen = name_size;
    v[1].sqldata = name;
}

int main(int argc, char **argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        puts("usage: first_query DATABASE USER PASSWORD_FILE");
        return 0;
    }
    if (argc != 4) {
        fputs("usage: first_query DATABASE USER PASSWORD_FILE\n", stderr);
        return 2;
    }
    char password[130];
    if (read_password(argv[3], password, sizeof password) != 0)
        return 1;

    /* CONNECT TO 'DATABASE' USER 'USER' USING password: the database of the default
       server, which VELMORTASERVER names. */
    void *login = vlm_alloc_conn_user(argv[2], password);
    int32_t rc = login != NULL ? sqli_connect_open(1, 0, argv[1], NULL, login, 0) : -406;
    vlm_free_conn_user(&login);
    memset(password, 0, sizeof password);
    if (rc != 0)
        return failed("CONNECT");
    printf("connected to %s as %s\n", argv[1], argv[2]);

    if (run("create table greetings (id integer, name char(20))", 0, NULL) != 0)
        return failed("CREATE TABLE");
    static const char *const names[] = {"hello", "world"};
    for (int i = 0; i < 2; ++i) {
        int id = i + 1;
        char name[21];
        snprintf(name, sizeof name, "%s", names[i]);
        sqlvar_struct v[2];
        row_vars(&id, name, (int32_t)sizeof name, v);
        if (run("insert into greetings values (?, ?)", 2, v) != 0)
            return failed("INSERT");
        printf("inserted (%d, '%s')\n", id, name);
    }

    /* DECLARE c CURSOR FOR SELECT ...; OPEN c; FETCH c until SQLCODE 100; CLOSE; FREE. */
    const char *query[2] = {"select id, name from greetings order by id", NULL};
    vlm_cursor_t *c = sqli_curs_locate(1, "greeting_rows", 0);
    if (c == NULL || sqli_curs_decl_stat(1, c, "greeting_rows", query, NULL, NULL, 0, NULL,
                                         NULL, 0, 0, 0) != 0)
        return failed("DECLARE");
    if (sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) != 0)
        return failed("OPEN");
    for (;;) {
        int id = 0;
        char name[21] = {0};
        sqlvar_struct v[2];
        row_vars(&id, name, (int32_t)sizeof name, v);
        sqlda out;
        memset(&out, 0, sizeof out);
        out.sqld = 2;
        out.sqlvar = v;
        _FetchSpec next = {0, 1, 0};
        rc = sqli_curs_fetch(1, c, NULL, &out, NULL, &next);
        if (rc == 100)
            break;
        if (rc != 0)
            return failed("FETCH");
        size_t n = strlen(name);
        while (n > 0 && name[n - 1] == ' ')
            name[--n] = '\0';
        printf("fetched (%d, '%s')\n", id, name);
    }
    if (sqli_curs_close(1, c) != 0 || sqli_curs_free(1, c) != 0)
        return failed("CLOSE");

    if (run("drop table greetings", 0, NULL) != 0)
        return failed("DROP TABLE");
    if (sqli_connect_close(3, NULL, 0, 0) != 0)
        return failed("DISCONNECT");
    puts("disconnected");
    return 0;
}
