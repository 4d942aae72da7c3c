// The runtime's C-runtime table: every C-runtime function the runtime uses is called through
// one of its 68 slots, so that an application can supply its own.
#ifndef CLIENTRT_OSLIB_CRT_VECTOR_H
#define CLIENTRT_OSLIB_CRT_VECTOR_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int CRTV_SLOTS = 68;

enum crtv_slot : int {
    CRTV_IOB = 0, CRTV_ACCESS = 1, CRTV_ATOI = 2, CRTV_CALLOC = 3, CRTV_CHDIR = 4,
    CRTV_CLOSE = 5, CRTV_CREAT = 6, CRTV_CTIME = 7, CRTV_ECVT = 8, CRTV_ERRNO = 9,
    CRTV_EXIT = 10, CRTV_FABS = 11, CRTV_FCLOSE = 12, CRTV_FEOF = 13, CRTV_FERROR = 14,
    CRTV_FFLUSH = 15, CRTV_FGETC = 16, CRTV_FGETS = 17, CRTV_FOPEN = 18, CRTV_VFPRINTF = 19,
    CRTV_FREAD = 20, CRTV_FREE = 21, CRTV_FSEEK = 22, CRTV_FTELL = 23, CRTV_FTIME = 24,
    CRTV_FWRITE = 25, CRTV_GETC = 26, CRTV_GETCWD = 27, CRTV_GETENV = 28, CRTV_GETPID = 29,
    CRTV_LOCALTIME = 30, CRTV_LSEEK = 31, CRTV_MALLOC = 32, CRTV_MEMCPY = 33,
    CRTV_MEMSET = 34, CRTV_OPEN = 35, CRTV_PIPE = 36, CRTV_VPRINTF = 37, CRTV_PUTENV = 38,
    CRTV_QSORT = 39, CRTV_READ = 40, CRTV_REALLOC = 41, CRTV_RENAME = 42,
    CRTV_SETLOCALE = 43, CRTV_SETMODE = 44, CRTV_VSPRINTF = 45, CRTV_STAT = 46,
    CRTV_STRCAT = 47, CRTV_STRCHR = 48, CRTV_STRCMP = 49, CRTV_STRCOLL = 50,
    CRTV_STRCPY = 51, CRTV_STRICMP = 52, CRTV_STRLEN = 53, CRTV_STRNCAT = 54,
    CRTV_STRNCMP = 55, CRTV_STRNCPY = 56, CRTV_STRRCHR = 57, CRTV_STRSTR = 58,
    CRTV_STRTOK = 59, CRTV_TIME = 60, CRTV_TOLOWER = 61, CRTV_TOUPPER = 62, CRTV_TZSET = 63,
    CRTV_UNGETC = 64, CRTV_UNLINK = 65, CRTV_WRITE = 66, CRTV_ATEXIT = 67
};

extern void *crt_vector[CRTV_SLOTS];

// Fills slots 0 to 66 with the C runtime's functions.  Standard streams are found by number
// (stream mode 2); the error cell through a function (errno mode 0).
void crtv_fill();
// Replaces every slot with a function that ignores its arguments and returns 0; from then on
// crtv_errno gives a private cell and crtv_stdstreams no stream.
void crtv_reset();
// Puts in each slot the runtime calls a function of the slot's type that answers zero.
void crtv_put_zero_stubs();
// 1 after crtv_reset until the next crtv_fill.
bool crtv_is_reset();
// The application's exit processing: runs the work registered with crtv_set_exit_work (the
// runtime's process-detach sequence, registered at attach), or nothing.
extern "C" void crtv_exithook();
void crtv_set_exit_work(int32_t (*work)());
// 1 when slot 21 (free) still points at loaded code.
bool crtv_free_callable();

int *crtv_errno();
FILE *crtv_stdstreams(int n);

// One call stub per C-runtime entry the runtime calls.
int crtv_access(const char *path, int mode);
int crtv_atoi(const char *s);
void *crtv_calloc(size_t n, size_t size);
int crtv_chdir(const char *dir);
int crtv_close(int fd);
int crtv_creat(const char *path, int pmode);
void crtv_exit(int code);
int crtv_fclose(FILE *f);
int crtv_fflush(FILE *f);
FILE *crtv_fopen(const char *path, const char *mode);
int crtv_fprintf(FILE *f, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
size_t crtv_fread(void *buf, size_t size, size_t n, FILE *f);
void crtv_free(void *p);
int crtv_fseek(FILE *f, long off, int origin);
size_t crtv_fwrite(const void *buf, size_t size, size_t n, FILE *f);
int crtv_getc(FILE *f);
char *crtv_getcwd(char *buf, int size);
char *crtv_getenv(const char *name);
int crtv_getpid();
int32_t crtv_lseek(int fd, int32_t off, int origin);
void *crtv_malloc(size_t n);
void *crtv_memcpy(void *dst, const void *src, size_t n);
void *crtv_memset(void *dst, int c, size_t n);
int crtv_open(const char *path, int flags, int pmode);
int crtv_pipe(int *fds, unsigned int size, int textmode);
int crtv_printf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int crtv_putenv(const char *assignment);
void crtv_qsort(void *base, size_t n, size_t size, int (*cmp)(const void *, const void *));
int crtv_read(int fd, void *buf, unsigned int count);
void *crtv_realloc(void *p, size_t n);
int crtv_rename(const char *from, const char *to);
char *crtv_setlocale(int category, const char *locale);
int crtv_setmode(int fd, int mode);
int crtv_sprintf(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int crtv_vsprintf(char *buf, const char *fmt, va_list ap);
char *crtv_strcat(char *dst, const char *src);
char *crtv_strchr(const char *s, int c);
int crtv_strcmp(const char *a, const char *b);
int crtv_strcoll(const char *a, const char *b);
char *crtv_strcpy(char *dst, const char *src);
int crtv_stricmp(const char *a, const char *b);
size_t crtv_strlen(const char *s);
char *crtv_strncat(char *dst, const char *src, size_t n);
int crtv_strncmp(const char *a, const char *b, size_t n);
char *crtv_strncpy(char *dst, const char *src, size_t n);
char *crtv_strrchr(const char *s, int c);
char *crtv_strstr(const char *s, const char *t);
char *crtv_strtok(char *s, const char *delim);
int crtv_tolower(int c);
int crtv_toupper(int c);
int crtv_unlink(const char *path);
int crtv_write(int fd, const void *buf, unsigned int count);

// Allocates n bytes through the table and zero-fills them; null when memory runs out.
void *crtv_zalloc(size_t n);
// Frees a pointer through the table when it is not null.
void crtv_free_if(void *p);
// A copy of the string s, terminator included, in a block the table allocates; null when
// memory runs out.
char *crtv_dup(const char *s);

#endif
