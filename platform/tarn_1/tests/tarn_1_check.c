/* The connection test run once: the record made from the arguments (the password read from
   a file only its owner may read), the test's result printed, and whether the program's
   login record is as it was before.

   usage: tarn_1_check SERVER HOST SERVICE USER PASSWORD_FILE DATABASE */
#define _POSIX_C_SOURCE 200809L

#include "tarn_1.h"

#include "inetlogin.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static void put(char *record, size_t offset, const char *text)
{
    strncpy(record + offset, text, 18);
}

int main(int argc, char **argv)
{
    if (argc != 7) {
        fputs("usage: tarn_1_check SERVER HOST SERVICE USER PASSWORD_FILE DATABASE\n", stderr);
        return 2;
    }
    char password[64] = {0};
    int fd = open(argv[5], O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || (st.st_mode & 077) != 0 || read(fd, password, sizeof password - 1) <= 0) {
        fprintf(stderr, "%s: not a password file that only its owner may read\n", argv[5]);
        return 1;
    }
    close(fd);
    password[strcspn(password, "\r\n")] = '\0';
    static char record[TARN_1_RECORD_SIZE];
    put(record, 0, argv[1]);
    put(record, 1124, argv[2]);
    put(record, 1143, argv[4]);
    put(record, 1162, password);
    put(record, 1183, argv[3]);
    memset(password, 0, sizeof password);

    struct inetlogin *login = fninetlogin();
    strcpy(login->dbpath, "kept");
    strcpy(login->win32user_short, "before");
    struct inetlogin before;
    memcpy(&before, login, sizeof before);
    const int32_t rc = testDBConnection(record, argv[6]);
    memset(record, 0, sizeof record);
    printf("result %d\n", (int)rc);
    printf("login record %s\n", memcmp(&before, login, sizeof before) == 0 ? "restored" : "changed");
    return 0;
}
