// Call stubs: each passes its arguments to the function in its slot of the C-runtime table.
#include "oslib/crt_vector.h"

#include <cstring>

namespace {

template <typename R, typename... A> R call(int slot, A... args)
{
    return reinterpret_cast<R (*)(A...)>(crt_vector[slot])(args...);
}

} // namespace

int crtv_access(const char *p, int m) { return call<int>(CRTV_ACCESS, p, m); }
int crtv_atoi(const char *s) { return call<int>(CRTV_ATOI, s); }
void *crtv_calloc(size_t n, size_t size) { return call<void *>(CRTV_CALLOC, n, size); }
int crtv_chdir(const char *d) { return call<int>(CRTV_CHDIR, d); }
int crtv_close(int fd) { return call<int>(CRTV_CLOSE, fd); }
int crtv_creat(const char *p, int m) { return call<int>(CRTV_CREAT, p, m); }

void crtv_exit(int code) { call<void>(CRTV_EXIT, code); }

int crtv_fclose(FILE *f) { return f != nullptr ? call<int>(CRTV_FCLOSE, f) : -1; }
int crtv_fflush(FILE *f) { return call<int>(CRTV_FFLUSH, f); }
FILE *crtv_fopen(const char *p, const char *m) { return call<FILE *>(CRTV_FOPEN, p, m); }

int crtv_fprintf(FILE *f, const char *fmt, ...)
{
    if (f == nullptr)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    int r = call<int>(CRTV_VFPRINTF, f, fmt, ap);
    va_end(ap);
    return r;
}

size_t crtv_fread(void *b, size_t s, size_t n, FILE *f) { return call<size_t>(CRTV_FREAD, b, s, n, f); }
void crtv_free(void *p) { call<void>(CRTV_FREE, p); }
int crtv_fseek(FILE *f, long o, int w) { return call<int>(CRTV_FSEEK, f, o, w); }
size_t crtv_fwrite(const void *b, size_t s, size_t n, FILE *f) { return call<size_t>(CRTV_FWRITE, b, s, n, f); }
int crtv_getc(FILE *f) { return call<int>(CRTV_GETC, f); }
char *crtv_getcwd(char *b, int n) { return call<char *>(CRTV_GETCWD, b, n); }
char *crtv_getenv(const char *name) { return call<char *>(CRTV_GETENV, name); }
int crtv_getpid() { return call<int>(CRTV_GETPID); }
int32_t crtv_lseek(int fd, int32_t o, int w) { return call<int32_t>(CRTV_LSEEK, fd, o, w); }
void *crtv_malloc(size_t n) { return call<void *>(CRTV_MALLOC, n); }
void *crtv_memcpy(void *d, const void *s, size_t n) { return call<void *>(CRTV_MEMCPY, d, s, n); }
void *crtv_memset(void *d, int c, size_t n) { return call<void *>(CRTV_MEMSET, d, c, n); }
int crtv_open(const char *p, int f, int m) { return call<int>(CRTV_OPEN, p, f, m); }
int crtv_pipe(int *f, unsigned int s, int t) { return call<int>(CRTV_PIPE, f, s, t); }

int crtv_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = call<int>(CRTV_VPRINTF, fmt, ap);
    va_end(ap);
    return r;
}

int crtv_putenv(const char *a) { return call<int>(CRTV_PUTENV, a); }

void crtv_qsort(void *b, size_t n, size_t s, int (*cmp)(const void *, const void *))
{
    call<void>(CRTV_QSORT, b, n, s, cmp);
}

int crtv_read(int fd, void *b, unsigned int n) { return call<int>(CRTV_READ, fd, b, n); }
void *crtv_realloc(void *p, size_t n) { return call<void *>(CRTV_REALLOC, p, n); }
int crtv_rename(const char *a, const char *b) { return call<int>(CRTV_RENAME, a, b); }
char *crtv_setlocale(int c, const char *l) { return call<char *>(CRTV_SETLOCALE, c, l); }
int crtv_setmode(int fd, int m) { return call<int>(CRTV_SETMODE, fd, m); }

int crtv_sprintf(char *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = call<int>(CRTV_VSPRINTF, b, fmt, ap);
    va_end(ap);
    return r;
}

int crtv_vsprintf(char *b, const char *fmt, va_list ap) { return call<int>(CRTV_VSPRINTF, b, fmt, ap); }
char *crtv_strcat(char *d, const char *s) { return call<char *>(CRTV_STRCAT, d, s); }
char *crtv_strchr(const char *s, int c) { return call<char *>(CRTV_STRCHR, s, c); }
int crtv_strcmp(const char *a, const char *b) { return call<int>(CRTV_STRCMP, a, b); }
int crtv_strcoll(const char *a, const char *b) { return call<int>(CRTV_STRCOLL, a, b); }
char *crtv_strcpy(char *d, const char *s) { return call<char *>(CRTV_STRCPY, d, s); }
int crtv_stricmp(const char *a, const char *b) { return call<int>(CRTV_STRICMP, a, b); }
size_t crtv_strlen(const char *s) { return call<size_t>(CRTV_STRLEN, s); }
char *crtv_strncat(char *d, const char *s, size_t n) { return call<char *>(CRTV_STRNCAT, d, s, n); }
int crtv_strncmp(const char *a, const char *b, size_t n) { return call<int>(CRTV_STRNCMP, a, b, n); }
char *crtv_strncpy(char *d, const char *s, size_t n) { return call<char *>(CRTV_STRNCPY, d, s, n); }
char *crtv_strrchr(const char *s, int c) { return call<char *>(CRTV_STRRCHR, s, c); }
char *crtv_strstr(const char *s, const char *t) { return call<char *>(CRTV_STRSTR, s, t); }
char *crtv_strtok(char *s, const char *d) { return call<char *>(CRTV_STRTOK, s, d); }
int crtv_tolower(int c) { return call<int>(CRTV_TOLOWER, c); }
int crtv_toupper(int c) { return call<int>(CRTV_TOUPPER, c); }
int crtv_unlink(const char *p) { return call<int>(CRTV_UNLINK, p); }
int crtv_write(int fd, const void *b, unsigned int n) { return call<int>(CRTV_WRITE, fd, b, n); }

void *crtv_zalloc(size_t n)
{
    void *p = crtv_malloc(n);
    if (p != nullptr)
        crtv_memset(p, 0, n);
    return p;
}

void crtv_free_if(void *p)
{
    if (p != nullptr)
        crtv_free(p);
}
