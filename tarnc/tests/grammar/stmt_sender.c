/* Runs statement texts against the server, one a line of the file named by its argument,
   and writes "SQLCODE TEXT" for each; a SELECT is run as a singleton SELECT into one int,
   whose value follows on a line "value N" when a row came back.  The server entry is
   VELMORTASERVER, the database "mt"; the login comes from STANDIN_USER and STANDIN_PASSWORD.
   Exits 0 when every text was sent (whatever the server answered), 1 when the connection
   or the disconnection failed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "sqlca.h"
#include "sqliapi.h"
#include "sqlimt.h"
#include "sqltypes.h"

int main(int argc, char **argv)
{
    const char *server = getenv("VELMORTASERVER");
    const char *user = getenv("STANDIN_USER");
    const char *password = getenv("STANDIN_PASSWORD");
    char target[128];
    char line[4096];
    void *login;
    FILE *in;
    int32_t rc;

    if (argc != 2 || server == NULL || user == NULL || password == NULL) {
        fprintf(stderr, "usage: VELMORTASERVER=... STANDIN_USER=... STANDIN_PASSWORD=... "
                        "stmt_sender FILE\n");
        return 2;
    }
    in = fopen(argv[1], "r");
    if (in == NULL) {
        perror(argv[1]);
        return 2;
    }
    snprintf(target, sizeof target, "mt@%s", server);
    login = vlm_alloc_conn_user(user, password);
    rc = sqli_mt_connect(1, 0, target, "c1", login, 0);
    vlm_free_conn_user(&login);
    if (rc != 0) {
        fprintf(stderr, "stmt_sender: CONNECT gave %d\n", (int)rc);
        fclose(in);
        return 1;
    }
    while (fgets(line, sizeof line, in) != NULL) {
        const char *pieces[2];
        size_t n = strlen(line);
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == ' '))
            line[--n] = '\0';
        if (n == 0)
            continue;
        pieces[0] = line;
        pieces[1] = NULL;
        if (strncmp(line, "select ", 7) == 0) {
            int value = -1;
            sqli_mt_obc(1);
            sqli_mt_obind(CINTTYPE, (char *)&value, (int32_t)sizeof value, 0, NULL, 0, 0, NULL,
                          0, NULL, 0, NULL, 0, 0);
            rc = sqli_mt_slct(pieces, 0, 1, 0);
            printf("%d %s\n", (int)rc, line);
            if (rc == 0)
                printf("value %d\n", value);
        } else {
            rc = sqli_mt_stmnt(pieces, 0);
            printf("%d %s\n", (int)rc, line);
        }
    }
    fclose(in);
    rc = sqli_mt_disconnect(3, NULL);
    return rc == 0 ? 0 : 1;
}
