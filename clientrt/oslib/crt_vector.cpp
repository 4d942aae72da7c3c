// The C-runtime table, its replacement by the application and its shutdown protection.
#include "oslib/crt_vector.h"

#include "platform/crt.h"
#include "platform/module.h"
#include "sqliapi.h"

#include <atomic>
#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

// The entries are plain pointers without a lock, so a slot must not be replaced while another
// thread may be calling through it. The meaning of slots 0 and 9 also depends on the mode
// variables below, which have to change together with them.
void *crt_vector[CRTV_SLOTS];

namespace {

// How slot 0 and slot 9 are read (see _velmcexp).
int g_stream_mode = 2;
// With 0 the slot holds a function that returns the cell's address; with any other value it holds
// the address itself.
int g_errno_mode = 0;
// Set by crtv_reset and cleared by crtv_fill alone. While it is set, crtv_errno and
// crtv_stdstreams do not look at their slots.
bool g_reset = false;
// A single cell for the whole process, so threads that fall back to it see each other's error
// numbers.
int g_private_errno = 0;

// F is deduced from the argument, so an overloaded function must first be cast to one signature,
// as crtv_fill does for fabs and strchr.
template <typename F> void *fn(F f) { return reinterpret_cast<void *>(f); }

// What a slot holds after crtv_reset when the runtime never calls it: result 0.
int64_t crtv_stub() { return 0; }

using atexit_fn = int (*)(void (*)());
using stream_array_fn = void *(*)();
using stream_by_number_fn = FILE *(*)(int);
using errno_fn = int *(*)();

} // namespace

void crtv_fill()
{
    void **v = crt_vector;
    v[CRTV_IOB] = fn(&plat_crt_stdstream);
    v[CRTV_ACCESS] = fn(&plat_crt_access);
    v[CRTV_ATOI] = fn(&::atoi);
    v[CRTV_CALLOC] = fn(&::calloc);
    v[CRTV_CHDIR] = fn(&plat_crt_chdir);
    v[CRTV_CLOSE] = fn(&plat_crt_close);
    v[CRTV_CREAT] = fn(&plat_crt_creat);
    v[CRTV_CTIME] = fn(&::ctime);
    v[CRTV_ECVT] = fn(&plat_crt_ecvt);
    v[CRTV_ERRNO] = fn(&plat_crt_errno);
    v[CRTV_EXIT] = fn(&::exit);
    // <cmath> also declares float and long double versions; the cast picks the double one.
    v[CRTV_FABS] = fn(static_cast<double (*)(double)>(&::fabs));
    v[CRTV_FCLOSE] = fn(&::fclose);
    v[CRTV_FEOF] = fn(&::feof);
    v[CRTV_FERROR] = fn(&::ferror);
    v[CRTV_FFLUSH] = fn(&::fflush);
    v[CRTV_FGETC] = fn(&::fgetc);
    v[CRTV_FGETS] = fn(&::fgets);
    v[CRTV_FOPEN] = fn(&plat_crt_fopen);
    v[CRTV_VFPRINTF] = fn(&::vfprintf);
    v[CRTV_FREAD] = fn(&::fread);
    v[CRTV_FREE] = fn(&::free);
    v[CRTV_FSEEK] = fn(&::fseek);
    v[CRTV_FTELL] = fn(&::ftell);
    v[CRTV_FTIME] = fn(&plat_crt_ftime);
    v[CRTV_FWRITE] = fn(&::fwrite);
    v[CRTV_GETC] = fn(&::getc);
    v[CRTV_GETCWD] = fn(&plat_crt_getcwd);
    v[CRTV_GETENV] = fn(&::getenv);
    v[CRTV_GETPID] = fn(&plat_crt_getpid);
    v[CRTV_LOCALTIME] = fn(&::localtime);
    v[CRTV_LSEEK] = fn(&plat_crt_lseek);
    v[CRTV_MALLOC] = fn(&::malloc);
    v[CRTV_MEMCPY] = fn(&::memcpy);
    v[CRTV_MEMSET] = fn(&::memset);
    v[CRTV_OPEN] = fn(&plat_crt_open);
    v[CRTV_PIPE] = fn(&plat_crt_pipe);
    v[CRTV_VPRINTF] = fn(&::vprintf);
    v[CRTV_PUTENV] = fn(&plat_crt_putenv);
    v[CRTV_QSORT] = fn(&::qsort);
    v[CRTV_READ] = fn(&plat_crt_read);
    v[CRTV_REALLOC] = fn(&::realloc);
    v[CRTV_RENAME] = fn(&::rename);
    v[CRTV_SETLOCALE] = fn(&::setlocale);
    v[CRTV_SETMODE] = fn(&plat_crt_setmode);
    v[CRTV_VSPRINTF] = fn(&::vsprintf);
    v[CRTV_STAT] = fn(&plat_crt_stat);
    v[CRTV_STRCAT] = fn(&::strcat);
    v[CRTV_STRCHR] = fn(static_cast<const char *(*)(const char *, int)>(&::strchr));
    v[CRTV_STRCMP] = fn(&::strcmp);
    v[CRTV_STRCOLL] = fn(&::strcoll);
    v[CRTV_STRCPY] = fn(&::strcpy);
    v[CRTV_STRICMP] = fn(&plat_crt_stricmp);
    v[CRTV_STRLEN] = fn(&::strlen);
    v[CRTV_STRNCAT] = fn(&::strncat);
    v[CRTV_STRNCMP] = fn(&::strncmp);
    v[CRTV_STRNCPY] = fn(&::strncpy);
    v[CRTV_STRRCHR] = fn(static_cast<const char *(*)(const char *, int)>(&::strrchr));
    v[CRTV_STRSTR] = fn(static_cast<const char *(*)(const char *, const char *)>(&::strstr));
    v[CRTV_STRTOK] = fn(&::strtok);
    v[CRTV_TIME] = fn(&::time);
    v[CRTV_TOLOWER] = fn(&::tolower);
    v[CRTV_TOUPPER] = fn(&::toupper);
    v[CRTV_TZSET] = fn(&plat_crt_tzset);
    v[CRTV_UNGETC] = fn(&::ungetc);
    v[CRTV_UNLINK] = fn(&plat_crt_unlink);
    v[CRTV_WRITE] = fn(&plat_crt_write);
    // There is no default: this slot matters when the application supplies its atexit, which
    // _velmcexp calls at once.
    v[CRTV_ATEXIT] = nullptr;
    // The modes must match the functions just stored in slots 0 and 9, so a refill also undoes any
    // mode set by _velmcexp.
    g_stream_mode = 2;
    g_errno_mode = 0;
    g_reset = false;
}

void crtv_reset()
{
    // Every slot is covered first, then the typed stubs replace those the runtime calls; in the
    // opposite order this loop would wipe them out.
    for (auto &slot : crt_vector)
        slot = fn(&crtv_stub);
    // The slots the runtime calls get a zero answer of their own type.
    crtv_put_zero_stubs();
    g_reset = true;
}

bool crtv_is_reset() { return g_reset; }

// Inspects the pointer without calling it.
bool crtv_free_callable() { return plat_is_code_pointer(crt_vector[CRTV_FREE]) != 0; }

namespace {
std::atomic<int32_t (*)()> g_exit_work{nullptr};
} // namespace

// Holds one function: a later call replaces it, and null removes it.
void crtv_set_exit_work(int32_t (*work)()) { g_exit_work.store(work); }

extern "C" void crtv_exithook()
{
    // Loaded once into a local, so the test and the call see the same function even if another
    // thread changes it in between.
    if (int32_t (*work)() = g_exit_work.load(); work != nullptr)
        work();
}

// Never returns null, so callers can write through the result without a test.
int *crtv_errno()
{
    if (g_reset)
        return &g_private_errno;
    if (g_errno_mode == 0) {
        int *cell = reinterpret_cast<errno_fn>(crt_vector[CRTV_ERRNO])();
        return cell != nullptr ? cell : &g_private_errno;
    }
    return crt_vector[CRTV_ERRNO] != nullptr ? static_cast<int *>(crt_vector[CRTV_ERRNO])
                                             : &g_private_errno;
}

FILE *crtv_stdstreams(int n)
{
    if (g_reset || n < 0 || n > 2 || crt_vector[CRTV_IOB] == nullptr)
        return nullptr;
    void *slot = crt_vector[CRTV_IOB];
    switch (g_stream_mode) {
    case 0: {
        auto *base = static_cast<FILE *>(reinterpret_cast<stream_array_fn>(slot)());
        // Mode 0: the function returns the start of a FILE array, and stream n is n elements of
        // this build's FILE further on.
        return base != nullptr ? base + n : nullptr;
    }
    case 2:
        return reinterpret_cast<stream_by_number_fn>(slot)(n);
    case 3:
        // Mode 3 steps by 24 bytes instead of sizeof(FILE): stream 2 lies 48 bytes past the slot's
        // pointer.
        return reinterpret_cast<FILE *>(static_cast<char *>(slot) + 24 * n);
    default:
        // Mode 1: the slot itself is the start of the FILE array.
        return static_cast<FILE *>(slot) + n;
    }
}

// mode counts for slots 0 and 9 only; for slot 0 a value outside 0 to 3 becomes 1. Slot 67 hands
// crtv_exithook to the given function immediately. The reset flag is left alone, so after
// crtv_reset a new slot 0 or 9 has no effect until crtv_fill, which then overwrites it.
extern "C" VLM_API int32_t _velmcexp(int32_t slot, void *f, int32_t mode)
{
    // A null entry would be called (or read) like any other: refused.
    if (slot < 0 || slot >= CRTV_SLOTS || f == nullptr)
        return -1;
    crt_vector[slot] = f;
    if (slot == CRTV_IOB)
        g_stream_mode = (mode >= 0 && mode <= 3) ? mode : 1;
    else if (slot == CRTV_ERRNO)
        g_errno_mode = mode;
    else if (slot == CRTV_ATEXIT)
        reinterpret_cast<atexit_fn>(f)(&crtv_exithook);
    return 0;
}
