// The hook table through which the library reaches the environment, memory, files and the
// clock, with its defaults and dispatchers.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "lc_support.h"
#include "platform/crt.h"

namespace {

// Each slot is replaced atomically, so a dispatcher sees either the old or the new hook.
std::atomic<zq_ext_func> ext_slots[ZQ_EXT_SLOTS];
// Set by the first installation and never cleared: until then dispatch skips the table.
std::atomic<bool> ext_installed{false};

// Gives the slot's hook as type Fn, or null when none is set. The cast is unchecked: to call the
// result, Fn must be the type the installed function really has. The slot indexes the table
// directly, so it must lie between 0 and ZQ_EXT_SLOTS - 1.
template <typename Fn>
Fn hook(int slot)
{
    if (!ext_installed.load(std::memory_order_acquire))
        return nullptr;
    return reinterpret_cast<Fn>(ext_slots[slot].load(std::memory_order_acquire));
}

// Calls the slot's installed hook, or its default when none is installed.
template <typename R, typename... P, typename... A> R dispatch(int slot, R (*fallback)(P...), A... args)
{
    // The slot is read once into f, so a hook taken out by another thread between the test and the
    // call cannot turn it into null. The parameter types come from the fallback alone, and the
    // arguments convert to them.
    auto f = hook<R (*)(P...)>(slot);
    return (f != nullptr ? f : fallback)(args...);
}

// localtime_r fills the caller's struct; localtime would share one static buffer between threads.
bool local_now(struct tm *out)
{
    time_t now = time(nullptr);
    return localtime_r(&now, out) != nullptr;
}

} // namespace

// Reads up to size bytes straight from the C library. With an fgets hook installed it gives -1
// before touching the stream, since fread would bypass the hook. A result of 0 can mean a null
// argument, a zero size, the end of the file or a read error.
ptrdiff_t zq_default_bulk_read(void *buf, size_t size, FILE *stream)
{
    if (hook<zq_ext_func>(ZQ_EXT_FGETS) != nullptr)
        return -1;
    if (stream == nullptr || buf == nullptr || size == 0)
        return 0;
    return static_cast<ptrdiff_t>(fread(buf, 1, size, stream));
}

extern "C" {

// Passing null for fn empties the slot, which brings its default back.
VLM_API int32_t zq_setextfunc(zq_locale *ctx, int32_t slot, zq_ext_func fn)
{
    if (slot < 0 || slot >= ZQ_EXT_SLOTS) {
        zq_set_error(ctx, ZQ_EBADARG);
        return -1;
    }
    // The slot is stored before the flag, so a thread whose acquire load sees ext_installed set
    // also sees this hook.
    ext_slots[slot].store(fn, std::memory_order_release);
    ext_installed.store(true, std::memory_order_release);
    return 0;
}

// ---- Defaults ------------------------------------------------------------------------------

VLM_API char *zq_ext_getenv(const char *name) { return name != nullptr ? getenv(name) : nullptr; }

// The result points into the context, so it is valid only as long as ctx is.
VLM_API int32_t *zq_ext_errno(zq_locale *ctx) { return ctx != nullptr ? &ctx->lc_errno : nullptr; }

// The stream defaults treat a null stream as one at its end that has failed.
VLM_API int zq_ext_fclose(FILE *stream) { return stream != nullptr ? fclose(stream) : EOF; }
VLM_API int zq_ext_feof(FILE *stream) { return stream != nullptr ? feof(stream) : 1; }
VLM_API int zq_ext_ferror(FILE *stream) { return stream != nullptr ? ferror(stream) : 1; }
VLM_API int zq_ext_fgetc(FILE *stream) { return stream != nullptr ? fgetc(stream) : EOF; }

VLM_API char *zq_ext_fgets(char *buf, int size, FILE *stream)
{
    return stream != nullptr && buf != nullptr ? fgets(buf, size, stream) : nullptr;
}

VLM_API FILE *zq_ext_fopen(const char *path, const char *mode)
{
    return path != nullptr && mode != nullptr ? fopen(path, mode) : nullptr;
}

VLM_API int32_t zq_ext_free(void *block)
{
    free(block);
    return 0;
}

VLM_API int zq_ext_fseek(FILE *stream, int32_t offset, int origin)
{
    return stream != nullptr ? fseek(stream, offset, origin) : -1;
}

VLM_API int32_t zq_ext_ftell(FILE *stream)
{
    if (stream == nullptr)
        return -1;
    long pos = ftell(stream);
    // A position above 2147483647 does not fit the result; 2147483648 would come out negative if
    // cast. It is reported as -1 with EOVERFLOW, while a -1 from ftell itself passes through below
    // with the errno it left.
    if (pos > INT32_MAX) {
        errno = EOVERFLOW;
        return -1;
    }
    return static_cast<int32_t>(pos);
}

VLM_API size_t zq_ext_fwrite(const void *data, size_t size, size_t count, FILE *stream)
{
    return stream != nullptr ? fwrite(data, size, count, stream) : 0;
}

VLM_API int zq_ext_getc(FILE *stream) { return stream != nullptr ? getc(stream) : EOF; }
VLM_API void *zq_ext_malloc(size_t size) { return malloc(size); }
VLM_API int zq_ext_ungetc(int c, FILE *stream)
{
    return stream != nullptr ? ungetc(c, stream) : EOF;
}

VLM_API int zq_ext_putenv(const char *assignment)
{
    return assignment != nullptr ? plat_crt_putenv(assignment) : -1;
}

// Writes month, day and year to three elements, with the C library's offsets removed: for 5 March
// 2024, tm_mon 2 and tm_year 124 become 3, 5, 2024. On failure mdy is left untouched.
VLM_API int zq_ext_currdate(int16_t *mdy)
{
    struct tm t {};
    if (mdy == nullptr || !local_now(&t))
        return -1;
    mdy[0] = static_cast<int16_t>(t.tm_mon + 1);
    mdy[1] = static_cast<int16_t>(t.tm_mday);
    mdy[2] = static_cast<int16_t>(t.tm_year + 1900);
    return 0;
}

// Unlike zq_ext_currdate it keeps the C conventions: months count from 0 and years from 1900. The
// fields are copied one by one into the library's own zq_tm.
VLM_API int zq_ext_currtime(zq_tm *out)
{
    struct tm t {};
    if (out == nullptr || !local_now(&t))
        return -1;
    *out = zq_tm{};
    out->tm_sec = t.tm_sec;
    out->tm_min = t.tm_min;
    out->tm_hour = t.tm_hour;
    out->tm_mday = t.tm_mday;
    out->tm_mon = t.tm_mon;
    out->tm_year = t.tm_year;
    out->tm_wday = t.tm_wday;
    out->tm_yday = t.tm_yday;
    out->tm_isdst = t.tm_isdst;
    return 0;
}

// ---- Dispatchers ---------------------------------------------------------------------------

VLM_API char *_zq_ext_getenv(const char *name)
{
    return dispatch(ZQ_EXT_GETENV, &zq_ext_getenv, name);
}

VLM_API int32_t *_zq_ext_errno(zq_locale *ctx)
{
    return dispatch(ZQ_EXT_ERRNO, &zq_ext_errno, ctx);
}

VLM_API int _zq_ext_fclose(FILE *stream)
{
    return dispatch(ZQ_EXT_FCLOSE, &zq_ext_fclose, stream);
}

VLM_API int _zq_ext_feof(FILE *stream)
{
    return dispatch(ZQ_EXT_FEOF, &zq_ext_feof, stream);
}

VLM_API int _zq_ext_ferror(FILE *stream)
{
    return dispatch(ZQ_EXT_FERROR, &zq_ext_ferror, stream);
}

VLM_API int _zq_ext_fgetc(FILE *stream)
{
    return dispatch(ZQ_EXT_FGETC, &zq_ext_fgetc, stream);
}

VLM_API char *_zq_ext_fgets(char *buf, int size, FILE *stream)
{
    return dispatch(ZQ_EXT_FGETS, &zq_ext_fgets, buf, size, stream);
}

VLM_API FILE *_zq_ext_fopen(const char *path, const char *mode)
{
    return dispatch(ZQ_EXT_FOPEN, &zq_ext_fopen, path, mode);
}

// Does not use dispatch: the hook is called through its own type, zq_free_hook, and 0 is returned
// on its behalf.
VLM_API int32_t _zq_ext_free(void *block)
{
    if (auto f = hook<zq_free_hook>(ZQ_EXT_FREE); f != nullptr) {
        f(block);
        return 0;
    }
    return zq_ext_free(block);
}

VLM_API int _zq_ext_fseek(FILE *stream, int32_t offset, int origin)
{
    return dispatch(ZQ_EXT_FSEEK, &zq_ext_fseek, stream, offset, origin);
}

VLM_API int32_t _zq_ext_ftell(FILE *stream)
{
    return dispatch(ZQ_EXT_FTELL, &zq_ext_ftell, stream);
}

VLM_API size_t _zq_ext_fwrite(const void *data, size_t size, size_t count, FILE *stream)
{
    return dispatch(ZQ_EXT_FWRITE, &zq_ext_fwrite, data, size, count, stream);
}

VLM_API int _zq_ext_getc(FILE *stream)
{
    return dispatch(ZQ_EXT_GETC, &zq_ext_getc, stream);
}

// Blocks from here belong with _zq_ext_free. The two hooks need to be installed as a pair and
// before blocks are handed out; with a malloc hook alone, the hook's blocks would reach the C
// library's free.
VLM_API void *_zq_ext_malloc(size_t size)
{
    return dispatch(ZQ_EXT_MALLOC, &zq_ext_malloc, size);
}

VLM_API int _zq_ext_ungetc(int c, FILE *stream)
{
    return dispatch(ZQ_EXT_UNGETC, &zq_ext_ungetc, c, stream);
}

VLM_API int _zq_ext_putenv(const char *assignment)
{
    return dispatch(ZQ_EXT_PUTENV, &zq_ext_putenv, assignment);
}

VLM_API int _zq_ext_currdate(int16_t *mdy)
{
    return dispatch(ZQ_EXT_CURRDATE, &zq_ext_currdate, mdy);
}

VLM_API int _zq_ext_currtime(zq_tm *tm)
{
    return dispatch(ZQ_EXT_CURRTIME, &zq_ext_currtime, tm);
}

} // extern "C"
