/* The stand-in for the system's account check: a table of users and salted password hashes
   in a file that only its owner (the account the process runs under) may read or write.
   One user a line, '#' starting a comment line:

       name:pbkdf2-sha256:<iterations>:<salt, hex>:<hash, hex>

   The hash is PBKDF2-HMAC-SHA256 of the password with the salt, 32 bytes; the salt is 8 to
   64 bytes, the iterations 1000 to 10000000.  Names are compared exactly.  Every check fails
   closed: no table, a table others can reach, a malformed entry or an unknown name refuse. */
#ifndef PLATFORM_USER_TABLE_H
#define PLATFORM_USER_TABLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLAT_USER_OK 0
#define PLAT_USER_NO_TABLE (-1)     /* no path, or the file cannot be opened or read */
#define PLAT_USER_UNSAFE_TABLE (-2) /* not a regular file of the process's user, owner-only */
#define PLAT_USER_REFUSED (-3)      /* no such user, or another password */
#define PLAT_USER_BAD_ENTRY (-4)    /* the user's line (or an argument) cannot be read */

#define PLAT_USER_SALT_MAX 64
#define PLAT_USER_HASH_SIZE 32
#define PLAT_USER_MIN_ITERATIONS 1000u
#define PLAT_USER_MAX_ITERATIONS 10000000u
/* Room for any entry line that plat_user_table_entry writes, with its newline and NUL. */
#define PLAT_USER_LINE_MAX 512

struct plat_user_entry {
    uint32_t iterations;
    uint32_t salt_len;
    unsigned char salt[PLAT_USER_SALT_MAX];
    unsigned char hash[PLAT_USER_HASH_SIZE];
};

/* Finds the line of `name` in `len` bytes of table text: PLAT_USER_OK with the entry filled,
   PLAT_USER_REFUSED when no line names the user, PLAT_USER_BAD_ENTRY when the user's line
   is malformed (or an argument is null). */
int32_t plat_user_table_find(const char *text, uint32_t len, const char *name,
                             struct plat_user_entry *out);

/* Checks a name and password against the table file at `path`: PLAT_USER_OK only when the
   file is safe, names the user, and the password gives the stored hash. */
int32_t plat_user_table_check(const char *path, const char *name, const char *password);

/* Writes the table line (with its newline) for a user with a fresh random 16-byte salt:
   the line's length, or a negative code (PLAT_USER_BAD_ENTRY for a name with ':' or a line
   break, an iteration count out of range, or too small a buffer; PLAT_USER_NO_TABLE when no
   random salt could be had). */
int32_t plat_user_table_entry(const char *name, const char *password, uint32_t iterations,
                              char *out, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif
