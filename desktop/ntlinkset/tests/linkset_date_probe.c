/* A runtime program with no settings of its own: it connects to a database of the default
   server that the stored settings name, as a user whose password it reads from a file only
   its owner may read, and shows a DATE fetched as text, in the layout the stored DBDATE
   gives.  Without a user it logs in as the stored host entry of the server's host says.  A
   failure shows its step and SQLCODE and ends with status 1.

   usage: linkset_date_probe DATABASE [USER PASSWORD_FILE] */
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sqlhdr.h"

static int failed(const char *step)
{
    printf("%s: failed, SQLCODE %d\n", step, (int)*fnsqlcode());
    return 1;
}

static int read_password(const char *path, char *out, size_t size)
{
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    ssize_t got = read(fd, out, size - 1);
    close(fd);
    if (got <= 0)
        return -1;
    out[got] = '\0';
    out[strcspn(out, "\r\n")] = '\0';
    return out[0] != '\0' ? 0 : -1;
}

static int32_t run(const char *text)
{
    struct _vlm_statement statement = {0, -1};
    const char *pieces[2] = {text, NULL};
    return sqli_stmt(1, &statement, pieces, 0, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0);
}

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 2) {
        fputs("usage: linkset_date_probe DATABASE [USER PASSWORD_FILE]\n", stderr);
        return 2;
    }
    int32_t rc = 0;
    if (argc == 2) {
        rc = sqli_connect_open(1, 0, argv[1], NULL, NULL, 0);
    } else {
        char password[130];
        if (read_password(argv[3], password, sizeof password) != 0) {
            fprintf(stderr, "%s: not a password file that only its owner may read\n", argv[3]);
            return 1;
        }
        void *login = vlm_alloc_conn_user(argv[2], password);
        rc = login != NULL ? sqli_connect_open(1, 0, argv[1], NULL, login, 0) : -406;
        vlm_free_conn_user(&login);
        memset(password, 0, sizeof password);
    }
    if (rc != 0)
        return failed("CONNECT");
    if (run("create temp table probe_dates (d date)") != 0 || run("insert into probe_dates values (mdy(3, 14, 2024))") != 0)
        return failed("INSERT");
    const char *query[2] = {"select d from probe_dates", NULL};
    vlm_cursor_t *c = sqli_curs_locate(1, "probe_dates_c", 0);
    if (c == NULL || sqli_curs_decl_stat(1, c, "probe_dates_c", query, NULL, NULL, 0, NULL, NULL, 0, 0, 0) != 0)
        return failed("DECLARE");
    if (sqli_curs_open(1, c, NULL, NULL, NULL, 0, 0) != 0)
        return failed("OPEN");
    char text[21] = {0};
    sqlvar_struct v;
    memset(&v, 0, sizeof v);
    v.sqltype = CCHARTYPE;
    v.sqllen = (int32_t)sizeof text;
    v.sqldata = text;
    sqlda out;
    memset(&out, 0, sizeof out);
    out.sqld = 1;
    out.sqlvar = &v;
    _FetchSpec next = {0, 1, 0};
    if (sqli_curs_fetch(1, c, NULL, &out, NULL, &next) != 0)
        return failed("FETCH");
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = '\0';
    printf("fetched date %s\n", text);
    sqli_curs_close(1, c);
    sqli_curs_free(1, c);
    sqli_connect_close(3, NULL, 0, 0);
    return 0;
}
