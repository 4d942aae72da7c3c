/* C-runtime entries with the Win32 C runtime's semantics where they differ from this
   system's: open flags and permission bits, 32-bit offsets, _putenv copying its argument,
   and standard streams handed out by number (there is no stream array). */
#ifndef PLATFORM_CRT_H
#define PLATFORM_CRT_H

#include <stdint.h>
#include <stdio.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Open flags, numbered as the Win32 C runtime numbers them. */
#define PLAT_O_RDONLY 0x0000
#define PLAT_O_WRONLY 0x0001
#define PLAT_O_RDWR 0x0002
#define PLAT_O_APPEND 0x0008
#define PLAT_O_CREAT 0x0100
#define PLAT_O_TRUNC 0x0200
#define PLAT_O_EXCL 0x0400
#define PLAT_O_TEXT 0x4000
#define PLAT_O_BINARY 0x8000

/* Permission bits of _creat and _open. */
#define PLAT_S_IREAD 0x0100
#define PLAT_S_IWRITE 0x0080

/* Access modes of _access. */
#define PLAT_F_OK 0
#define PLAT_W_OK 2
#define PLAT_R_OK 4

struct plat_timeb {
    int64_t time;
    uint16_t millitm;
    int16_t timezone;
    int16_t dstflag;
};

int plat_crt_access(const char *path, int mode);
int plat_crt_chdir(const char *dir);
int plat_crt_close(int fd);
int plat_crt_creat(const char *path, int pmode);
char *plat_crt_ecvt(double value, int digits, int *decpt, int *sign);
int *plat_crt_errno(void);
void plat_crt_ftime(struct plat_timeb *tb);
char *plat_crt_getcwd(char *buf, int size);
int plat_crt_getpid(void);
int32_t plat_crt_lseek(int fd, int32_t offset, int origin);
int plat_crt_open(const char *path, int flags, ...);
/* fopen, behind the platform's file-open fault point. */
FILE *plat_crt_fopen(const char *path, const char *mode);
/* Opens a file for appending that only its owner may read or write: created 0600 when
   missing, never through a symbolic link (the last part of the path).  The descriptor, or -1
   with errno set (ELOOP for a link). */
int plat_open_append_private(const char *path);
/* Opens a file for reading and writing that only its owner may read or write, emptied:
   created 0600 whatever the umask, or an existing regular file of the process's own user
   truncated and set to 0600, never through a symbolic link (the last part of the path).
   Anything else of that name (another user's file, a device, a pipe, a link) is left as it
   was and never written.  The descriptor, or -1 with errno set and
   *step (when not null) saying what failed: 1 the file could not be opened or made, 2 it is
   not the process's own regular file or could not be made private (ELOOP with step 1 for
   a link). */
int plat_create_private(const char *path, int *step);
int plat_crt_pipe(int *fds, unsigned int size, int textmode);
int plat_crt_putenv(const char *assignment);
int plat_crt_read(int fd, void *buf, unsigned int count);
int plat_crt_setmode(int fd, int mode);
int plat_crt_stat(const char *path, void *st);
int plat_crt_stricmp(const char *a, const char *b);
void plat_crt_tzset(void);
int plat_crt_unlink(const char *path);
int plat_crt_write(int fd, const void *buf, unsigned int count);
/* The standard stream of a number: 0 input, 1 output, 2 error; null for any other. */
FILE *plat_crt_stdstream(int n);

#ifdef __cplusplus
}
#endif

#endif
