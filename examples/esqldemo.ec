/* An embedded-SQL program, built in one command:
       tarn esqldemo.ec -o esqldemo
   It connects to a database of the default server (VELMORTASERVER) as a user whose password
   it reads from a file that only its owner may read, makes a database of its own and works
   in it: a table created, rows inserted through host variables, fetched back through a
   cursor, counted by a singleton SELECT; a statement that fails on purpose is shown through
   WHENEVER; then it disconnects.  Every step prints a line; a step that fails unexpectedly
   ends the program with status 1.
   usage: esqldemo DATABASE USER PASSWORD_FILE
   The database it makes is DATABASE_items; it must not be there yet. */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

EXEC SQL BEGIN DECLARE SECTION;
char target[200];
char user[64];
char pass[130];
char made[100];
int id;
char name[21];
double price;
int count;
EXEC SQL END DECLARE SECTION;

/* What the handler of SQLERROR says: the step, and whether its failure is the point. */
static const char *step = "";
static int on_purpose = 0;

/* WHENEVER SQLERROR CALL: the SQLCODE and the message text of the failed statement. */
static void on_error(void)
{
    char text[256] = {0};
    long code = (long) SQLCODE;
    /* GET DIAGNOSTICS EXCEPTION 1 :text = MESSAGE_TEXT, as the runtime call (a zeroed item
       ends the list). */
    sqli_diag_item items[2];
    memset(items, 0, sizeof items);
    items[0].hostaddr = text;
    items[0].itemcode = SQLI_DIAG_MESSAGE_TEXT;
    items[0].hosttype = CCHARTYPE;
    items[0].hostlen = (int32_t) sizeof text;
    sqli_diag_get(1, items, 1);
    size_t n = strlen(text);
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\n'))
        text[--n] = '\0';
    if (on_purpose) {
        printf("  %s (fails on purpose): SQLCODE %ld, %s\n", step, code, text);
        return;
    }
    printf("  %s: failed, SQLCODE %ld, %s\n", step, code, text);
    exit(1);
}

static void done(const char *what)
{
    step = what;
    printf("  %s: ok\n", what);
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
    if (got <= 0)
        return -1;
    out[got] = '\0';
    out[strcspn(out, "\r\n")] = '\0';
    return out[0] != '\0' ? 0 : -1;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        fputs("usage: esqldemo DATABASE USER PASSWORD_FILE\n", stderr);
        return 2;
    }
    if (read_password(argv[3], pass, sizeof pass) != 0)
        return 1;
    snprintf(target, sizeof target, "%s", argv[1]);
    snprintf(user, sizeof user, "%s", argv[2]);
    snprintf(made, sizeof made, "%s_items", argv[1]);

    EXEC SQL WHENEVER SQLERROR CALL on_error;
    step = "CONNECT";
    EXEC SQL CONNECT TO :target USER :user USING :pass;
    memset(pass, 0, sizeof pass);
    printf("  CONNECT TO \"%s\" USER \"%s\": ok\n", target, user);

    step = "CREATE DATABASE";
    EXEC SQL CREATE DATABASE :made;
    printf("  CREATE DATABASE %s: ok\n", made);
    step = "DATABASE";
    EXEC SQL DATABASE :made;
    printf("  DATABASE %s: ok\n", made);

    step = "BEGIN WORK";
    EXEC SQL BEGIN WORK;
    done("BEGIN WORK");

    /* The table's definition goes to the server as it stands. */
    step = "CREATE TABLE items";
    EXEC SQL CREATE TABLE items (id integer, name char(20), price decimal(8,2));
    done("CREATE TABLE items (id integer, name char(20), price decimal(8,2))");

    {
        static const char *const names[] = {"bolt", "hex nut M8", "washer"};
        static const double prices[] = {0.25, 1234.5, -7.05};
        for (int i = 0; i < 3; ++i) {
            id = i + 1;
            snprintf(name, sizeof name, "%s", names[i]);
            price = prices[i];
            step = "INSERT";
            EXEC SQL INSERT INTO items VALUES (:id, :name, :price);
            printf("  INSERT (%d, '%s', %.2f): 1 row\n", id, name, price);
        }
    }

    step = "DECLARE item_rows";
    EXEC SQL DECLARE item_rows CURSOR FOR
        SELECT id, name, price FROM items ORDER BY id;
    step = "OPEN item_rows";
    EXEC SQL OPEN item_rows;
    done("OPEN item_rows");
    for (int row = 1;; ++row) {
        step = "FETCH item_rows";
        EXEC SQL FETCH item_rows INTO :id, :name, :price;
        if (SQLCODE == 100) {
            printf("  FETCH item_rows: SQLCODE 100, no more rows after %d\n", row - 1);
            break;
        }
        for (size_t n = strlen(name); n > 0 && name[n - 1] == ' '; --n)
            name[n - 1] = '\0';
        printf("  FETCH item_rows: row %d (%d, '%s', %.2f)\n", row, id, name, price);
    }
    step = "CLOSE item_rows";
    EXEC SQL CLOSE item_rows;
    done("CLOSE item_rows");
    EXEC SQL FREE item_rows;
    done("FREE item_rows");

    step = "SELECT count(*)";
    EXEC SQL SELECT count(*) INTO :count FROM items;
    printf("  SELECT count(*) INTO :count FROM items: %d\n", count);

    step = "COMMIT WORK";
    EXEC SQL COMMIT WORK;
    done("COMMIT WORK");

    /* The database is there already: the server refuses it, and WHENEVER shows why. */
    on_purpose = 1;
    step = "CREATE DATABASE again";
    EXEC SQL CREATE DATABASE :made;
    on_purpose = 0;

    step = "DISCONNECT CURRENT";
    EXEC SQL DISCONNECT CURRENT;
    done("DISCONNECT CURRENT");
    return 0;
}
