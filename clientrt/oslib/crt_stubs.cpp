// Call stubs: each passes its arguments to the function in its slot of the C-runtime table.
#include "oslib/crt_vector.h"

#include <cstring>
#include <ctime>
#include <type_traits>

namespace {

// Calls a slot through the type its function is declared with (F, a function type), never
// through one made up from the arguments: a variadic function such as open called as a
// fixed one is undefined, and the function sanitizer reports it.
template <typename F, typename... A> auto call(int slot, A... args)
{
    // The slot is read afresh on each call, so a function put in through _velmcexp is used from
    // the next stub call on. Nothing is checked here: slot must be below CRTV_SLOTS, and its entry
    // must be filled, since the array starts out all null. F comes from the caller while A is
    // deduced, so the arguments convert to F's parameter types as in a direct call.
    return reinterpret_cast<F *>(crt_vector[slot])(args...);
}

using cmp_fn = int(const void *, const void *);

// The declared type of each slot's function.
using crtv_access_fn = int(const char *, int);
using crtv_atoi_fn = int(const char *);
using crtv_calloc_fn = void *(size_t, size_t);
using crtv_chdir_fn = int(const char *);
using crtv_close_fn = int(int);
using crtv_creat_fn = int(const char *, int);
using crtv_exit_fn = void(int);
using crtv_fclose_fn = int(FILE *);
using crtv_fflush_fn = int(FILE *);
using crtv_fopen_fn = FILE *(const char *, const char *);
using crtv_vfprintf_fn = int(FILE *, const char *, va_list);
using crtv_fread_fn = size_t(void *, size_t, size_t, FILE *);
using crtv_free_fn = void(void *);
using crtv_fseek_fn = int(FILE *, long, int);
using crtv_fwrite_fn = size_t(const void *, size_t, size_t, FILE *);
using crtv_getc_fn = int(FILE *);
using crtv_getcwd_fn = char *(char *, int);
using crtv_getenv_fn = char *(const char *);
using crtv_getpid_fn = int();
using crtv_lseek_fn = int32_t(int, int32_t, int);
using crtv_malloc_fn = void *(size_t);
using crtv_memcpy_fn = void *(void *, const void *, size_t);
using crtv_memset_fn = void *(void *, int, size_t);
using crtv_open_fn = int(const char *, int, ...);
using crtv_pipe_fn = int(int *, unsigned int, int);
using crtv_vprintf_fn = int(const char *, va_list);
using crtv_putenv_fn = int(const char *);
using crtv_qsort_fn = void(void *, size_t, size_t, cmp_fn *);
using crtv_read_fn = int(int, void *, unsigned int);
using crtv_realloc_fn = void *(void *, size_t);
using crtv_rename_fn = int(const char *, const char *);
using crtv_setlocale_fn = char *(int, const char *);
using crtv_setmode_fn = int(int, int);
using crtv_vsprintf_fn = int(char *, const char *, va_list);
using crtv_strcat_fn = char *(char *, const char *);
using crtv_strchr_fn = char *(const char *, int);
using crtv_strcmp_fn = int(const char *, const char *);
using crtv_strcoll_fn = int(const char *, const char *);
using crtv_strcpy_fn = char *(char *, const char *);
using crtv_stricmp_fn = int(const char *, const char *);
using crtv_strlen_fn = size_t(const char *);
using crtv_strncat_fn = char *(char *, const char *, size_t);
using crtv_strncmp_fn = int(const char *, const char *, size_t);
using crtv_strncpy_fn = char *(char *, const char *, size_t);
using crtv_strrchr_fn = char *(const char *, int);
using crtv_strstr_fn = char *(const char *, const char *);
using crtv_strtok_fn = char *(char *, const char *);
using crtv_tolower_fn = int(int);
using crtv_toupper_fn = int(int);
using crtv_unlink_fn = int(const char *);
using crtv_write_fn = int(int, const void *, unsigned int);
using crtv_time_fn = time_t(time_t *);

// The function a slot holds after crtv_reset: of the slot's own type, it ignores its
// arguments and answers zero (or null).
template <typename F> struct zero_stub;
// Takes a function type with a fixed parameter list apart into R and A, so that call has exactly
// the type the slot is later called through. For crtv_lseek_fn it becomes int32_t call(int,
// int32_t, int).
template <typename R, typename... A> struct zero_stub<R(A...)> {
    static R call(A...)
    {
        // R{} is 0 for a number and null for a pointer. The exit, free and qsort types return void
        // and have nothing to answer, so the return is compiled out for them.
        if constexpr (!std::is_void_v<R>)
            return R{};
    }
};
// A trailing ellipsis is part of the function type, so int(const char *, int, ...) does not match
// the specialization above, and put_zero<crtv_open_fn> would not compile without this one. There
// is no void branch because the one variadic type in the list returns int.
template <typename R, typename... A> struct zero_stub<R(A..., ...)> {
    static R call(A..., ...) { return R{}; }
};

// The table stores void *, so the compiler cannot tell whether F belongs to the slot. Each use
// must pair the alias and the slot number exactly as the matching call stub does.
template <typename F> void put_zero(int slot) { crt_vector[slot] = reinterpret_cast<void *>(&zero_stub<F>::call); }

} // namespace

// Runs as the second step of crtv_reset and overwrites the untyped crtv_stub in the slots listed
// here. Slots not listed, such as CRTV_IOB, CRTV_ERRNO and CRTV_STAT, keep crtv_stub. A new call
// stub needs a line here with the same alias and slot, or after a reset it would call crtv_stub
// through a type that is not its own.
void crtv_put_zero_stubs()
{
    put_zero<crtv_access_fn>(CRTV_ACCESS);
    put_zero<crtv_atoi_fn>(CRTV_ATOI);
    put_zero<crtv_calloc_fn>(CRTV_CALLOC);
    put_zero<crtv_chdir_fn>(CRTV_CHDIR);
    put_zero<crtv_close_fn>(CRTV_CLOSE);
    put_zero<crtv_creat_fn>(CRTV_CREAT);
    put_zero<crtv_exit_fn>(CRTV_EXIT);
    // Zero reads as success for fclose, as it does for close and fflush, although nothing was
    // closed or flushed.
    put_zero<crtv_fclose_fn>(CRTV_FCLOSE);
    put_zero<crtv_fflush_fn>(CRTV_FFLUSH);
    put_zero<crtv_fopen_fn>(CRTV_FOPEN);
    put_zero<crtv_vfprintf_fn>(CRTV_VFPRINTF);
    put_zero<crtv_fread_fn>(CRTV_FREAD);
    // After a reset a free does nothing: blocks still held at that point stay allocated.
    put_zero<crtv_free_fn>(CRTV_FREE);
    put_zero<crtv_fseek_fn>(CRTV_FSEEK);
    put_zero<crtv_fwrite_fn>(CRTV_FWRITE);
    // The answer is 0, which is a NUL character and not EOF.
    put_zero<crtv_getc_fn>(CRTV_GETC);
    put_zero<crtv_getcwd_fn>(CRTV_GETCWD);
    put_zero<crtv_getenv_fn>(CRTV_GETENV);
    put_zero<crtv_getpid_fn>(CRTV_GETPID);
    put_zero<crtv_lseek_fn>(CRTV_LSEEK);
    // Null looks like exhausted memory to callers, so crtv_zalloc and crtv_dup also return null
    // after a reset.
    put_zero<crtv_malloc_fn>(CRTV_MALLOC);
    // Copies nothing and returns null instead of the destination, so code that may run after a
    // reset cannot chain on the result.
    put_zero<crtv_memcpy_fn>(CRTV_MEMCPY);
    put_zero<crtv_memset_fn>(CRTV_MEMSET);
    put_zero<crtv_open_fn>(CRTV_OPEN);
    put_zero<crtv_pipe_fn>(CRTV_PIPE);
    put_zero<crtv_vprintf_fn>(CRTV_VPRINTF);
    put_zero<crtv_putenv_fn>(CRTV_PUTENV);
    put_zero<crtv_qsort_fn>(CRTV_QSORT);
    // A count of 0 reads as end of file.
    put_zero<crtv_read_fn>(CRTV_READ);
    put_zero<crtv_realloc_fn>(CRTV_REALLOC);
    put_zero<crtv_rename_fn>(CRTV_RENAME);
    put_zero<crtv_setlocale_fn>(CRTV_SETLOCALE);
    put_zero<crtv_setmode_fn>(CRTV_SETMODE);
    put_zero<crtv_vsprintf_fn>(CRTV_VSPRINTF);
    put_zero<crtv_strcat_fn>(CRTV_STRCAT);
    put_zero<crtv_strchr_fn>(CRTV_STRCHR);
    // Zero means equal, so after a reset any two strings compare as the same.
    put_zero<crtv_strcmp_fn>(CRTV_STRCMP);
    put_zero<crtv_strcoll_fn>(CRTV_STRCOLL);
    put_zero<crtv_strcpy_fn>(CRTV_STRCPY);
    put_zero<crtv_stricmp_fn>(CRTV_STRICMP);
    put_zero<crtv_strlen_fn>(CRTV_STRLEN);
    put_zero<crtv_strncat_fn>(CRTV_STRNCAT);
    put_zero<crtv_strncmp_fn>(CRTV_STRNCMP);
    put_zero<crtv_strncpy_fn>(CRTV_STRNCPY);
    put_zero<crtv_strrchr_fn>(CRTV_STRRCHR);
    put_zero<crtv_strstr_fn>(CRTV_STRSTR);
    put_zero<crtv_strtok_fn>(CRTV_STRTOK);
    // Answers 0 and does not write through its pointer argument.
    put_zero<crtv_time_fn>(CRTV_TIME);
    // Answers 0 whatever the character, not the character itself.
    put_zero<crtv_tolower_fn>(CRTV_TOLOWER);
    put_zero<crtv_toupper_fn>(CRTV_TOUPPER);
    put_zero<crtv_unlink_fn>(CRTV_UNLINK);
    put_zero<crtv_write_fn>(CRTV_WRITE);
}

int crtv_access(const char *p, int m) { return call<crtv_access_fn>(CRTV_ACCESS, p, m); }
int crtv_atoi(const char *s) { return call<crtv_atoi_fn>(CRTV_ATOI, s); }
void *crtv_calloc(size_t n, size_t size) { return call<crtv_calloc_fn>(CRTV_CALLOC, n, size); }
int crtv_chdir(const char *d) { return call<crtv_chdir_fn>(CRTV_CHDIR, d); }
int crtv_close(int fd) { return call<crtv_close_fn>(CRTV_CLOSE, fd); }
int crtv_creat(const char *p, int m) { return call<crtv_creat_fn>(CRTV_CREAT, p, m); }

// Can return, because the slot may hold the zero stub or a function of the application's; callers
// need a sensible path after it.
void crtv_exit(int code) { call<crtv_exit_fn>(CRTV_EXIT, code); }

// The C library's fclose must not be given null, so a null stream gets -1 here without reaching
// the table. This lets a caller close the result of a failed crtv_fopen.
int crtv_fclose(FILE *f) { return f != nullptr ? call<crtv_fclose_fn>(CRTV_FCLOSE, f) : -1; }
// Null is passed on, unlike in crtv_fclose: for the standard fflush it means flushing all output
// streams.
int crtv_fflush(FILE *f) { return call<crtv_fflush_fn>(CRTV_FFLUSH, f); }
FILE *crtv_fopen(const char *p, const char *m) { return call<crtv_fopen_fn>(CRTV_FOPEN, p, m); }

int crtv_fprintf(FILE *f, const char *fmt, ...)
{
    // crtv_stdstreams gives null after a reset or for an unknown number, so output sent to such a
    // stream is dropped and counted as 0 characters.
    if (f == nullptr)
        return 0;
    va_list ap;
    va_start(ap, fmt);
    // An ellipsis cannot be handed on to another function, so the slot holds the va_list form. A
    // replacement for this slot must therefore have the signature of vfprintf, not of fprintf.
    int r = call<crtv_vfprintf_fn>(CRTV_VFPRINTF, f, fmt, ap);
    // va_end has to run before the function returns, which is why the result waits in r.
    va_end(ap);
    return r;
}

size_t crtv_fread(void *b, size_t s, size_t n, FILE *f) { return call<crtv_fread_fn>(CRTV_FREAD, b, s, n, f); }
void crtv_free(void *p) { call<crtv_free_fn>(CRTV_FREE, p); }
int crtv_fseek(FILE *f, long o, int w) { return call<crtv_fseek_fn>(CRTV_FSEEK, f, o, w); }
size_t crtv_fwrite(const void *b, size_t s, size_t n, FILE *f) { return call<crtv_fwrite_fn>(CRTV_FWRITE, b, s, n, f); }
int crtv_getc(FILE *f) { return call<crtv_getc_fn>(CRTV_GETC, f); }
char *crtv_getcwd(char *b, int n) { return call<crtv_getcwd_fn>(CRTV_GETCWD, b, n); }
char *crtv_getenv(const char *name) { return call<crtv_getenv_fn>(CRTV_GETENV, name); }
int crtv_getpid() { return call<crtv_getpid_fn>(CRTV_GETPID); }
// Offset and result are 32 bits wide, so positions above 2147483647 cannot be expressed.
int32_t crtv_lseek(int fd, int32_t o, int w) { return call<crtv_lseek_fn>(CRTV_LSEEK, fd, o, w); }
void *crtv_malloc(size_t n) { return call<crtv_malloc_fn>(CRTV_MALLOC, n); }
void *crtv_memcpy(void *d, const void *s, size_t n) { return call<crtv_memcpy_fn>(CRTV_MEMCPY, d, s, n); }
void *crtv_memset(void *d, int c, size_t n) { return call<crtv_memset_fn>(CRTV_MEMSET, d, c, n); }
// The mode travels through the ellipsis of the slot's type and is passed even when flags do not
// ask for a new file.
int crtv_open(const char *p, int f, int m) { return call<crtv_open_fn>(CRTV_OPEN, p, f, m); }
int crtv_pipe(int *f, unsigned int s, int t) { return call<crtv_pipe_fn>(CRTV_PIPE, f, s, t); }

int crtv_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // As in crtv_fprintf, the slot takes a va_list, so a replacement must have the signature of
    // vprintf.
    int r = call<crtv_vprintf_fn>(CRTV_VPRINTF, fmt, ap);
    va_end(ap);
    return r;
}

int crtv_putenv(const char *a) { return call<crtv_putenv_fn>(CRTV_PUTENV, a); }

void crtv_qsort(void *b, size_t n, size_t s, int (*cmp)(const void *, const void *))
{
    // The comparison function is called back from whatever sort the slot holds. After a reset the
    // array keeps its order and cmp is never called.
    call<crtv_qsort_fn>(CRTV_QSORT, b, n, s, cmp);
}

int crtv_read(int fd, void *b, unsigned int n) { return call<crtv_read_fn>(CRTV_READ, fd, b, n); }
void *crtv_realloc(void *p, size_t n) { return call<crtv_realloc_fn>(CRTV_REALLOC, p, n); }
int crtv_rename(const char *a, const char *b) { return call<crtv_rename_fn>(CRTV_RENAME, a, b); }
char *crtv_setlocale(int c, const char *l) { return call<crtv_setlocale_fn>(CRTV_SETLOCALE, c, l); }
int crtv_setmode(int fd, int m) { return call<crtv_setmode_fn>(CRTV_SETMODE, fd, m); }

int crtv_sprintf(char *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Shares its slot with crtv_vsprintf, so one replacement serves both. No size is passed: b
    // must have room for the whole text and its NUL.
    int r = call<crtv_vsprintf_fn>(CRTV_VSPRINTF, b, fmt, ap);
    va_end(ap);
    return r;
}

int crtv_vsprintf(char *b, const char *fmt, va_list ap) { return call<crtv_vsprintf_fn>(CRTV_VSPRINTF, b, fmt, ap); }
char *crtv_strcat(char *d, const char *s) { return call<crtv_strcat_fn>(CRTV_STRCAT, d, s); }
char *crtv_strchr(const char *s, int c) { return call<crtv_strchr_fn>(CRTV_STRCHR, s, c); }
int crtv_strcmp(const char *a, const char *b) { return call<crtv_strcmp_fn>(CRTV_STRCMP, a, b); }
int crtv_strcoll(const char *a, const char *b) { return call<crtv_strcoll_fn>(CRTV_STRCOLL, a, b); }
char *crtv_strcpy(char *d, const char *s) { return call<crtv_strcpy_fn>(CRTV_STRCPY, d, s); }
int crtv_stricmp(const char *a, const char *b) { return call<crtv_stricmp_fn>(CRTV_STRICMP, a, b); }
size_t crtv_strlen(const char *s) { return call<crtv_strlen_fn>(CRTV_STRLEN, s); }
char *crtv_strncat(char *d, const char *s, size_t n) { return call<crtv_strncat_fn>(CRTV_STRNCAT, d, s, n); }
int crtv_strncmp(const char *a, const char *b, size_t n) { return call<crtv_strncmp_fn>(CRTV_STRNCMP, a, b, n); }
char *crtv_strncpy(char *d, const char *s, size_t n) { return call<crtv_strncpy_fn>(CRTV_STRNCPY, d, s, n); }
char *crtv_strrchr(const char *s, int c) { return call<crtv_strrchr_fn>(CRTV_STRRCHR, s, c); }
char *crtv_strstr(const char *s, const char *t) { return call<crtv_strstr_fn>(CRTV_STRSTR, s, t); }
// The standard strtok remembers its position between calls, and a null s continues the previous
// string, so two scans must not be interleaved on one thread.
char *crtv_strtok(char *s, const char *d) { return call<crtv_strtok_fn>(CRTV_STRTOK, s, d); }
int crtv_tolower(int c) { return call<crtv_tolower_fn>(CRTV_TOLOWER, c); }
int crtv_toupper(int c) { return call<crtv_toupper_fn>(CRTV_TOUPPER, c); }
int crtv_unlink(const char *p) { return call<crtv_unlink_fn>(CRTV_UNLINK, p); }
int crtv_write(int fd, const void *b, unsigned int n) { return call<crtv_write_fn>(CRTV_WRITE, fd, b, n); }

void *crtv_zalloc(size_t n)
{
    // Built from the malloc and memset slots, not from calloc, so an application that replaces
    // malloc and free also controls these blocks. Release them with crtv_free or crtv_free_if.
    void *p = crtv_malloc(n);
    if (p != nullptr)
        crtv_memset(p, 0, n);
    return p;
}

void crtv_free_if(void *p)
{
    // A free supplied by the application need not accept null, so null never reaches the slot.
    if (p != nullptr)
        crtv_free(p);
}

char *crtv_dup(const char *s)
{
    // Length and copy use the C library directly and only the allocation goes through the table. s
    // must not be null.
    size_t n = std::strlen(s);
    // The extra byte is for the NUL: "abc" has n = 3, so 4 bytes are allocated and 4 copied.
    auto *p = static_cast<char *>(crtv_malloc(n + 1));
    if (p != nullptr)
        std::memcpy(p, s, n + 1);
    return p;
}
