// What the runtime hands to communication-support modules: the static services table over
// the operating-system layer's allocator, the interface table, and the recording of the
// errors of configuration, loading and modules.
#include "net/csm.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "net/asf.h"
#include "oslib/vlmos.h"

namespace {

void *svc_alloc(size_t n) { return vlmOS_alloc(nullptr, n); }
// Null is filtered here, so callers such as csm_iface_free pass their argument on unchecked.
void svc_free(void *p)
{
    if (p != nullptr)
        vlmOS_free(nullptr, p);
}
void *svc_realloc(void *p, size_t n) { return vlmOS_realloc(nullptr, p, n); }
void svc_noop() {}

csm_buffer *buf_new() { return static_cast<csm_buffer *>(svc_alloc(sizeof(csm_buffer))); }

// Gives the descriptor a fresh block and returns b, or null when memory runs out, in which case
// its fields stay as they were. An earlier data pointer is overwritten without being freed, so
// release the buffer first.
csm_buffer *buf_alloc(csm_buffer *b, uint32_t n)
{
    if (b == nullptr)
        return nullptr;
    // Zero bytes counts as success: nothing is allocated and data and length keep their values.
    if (n == 0)
        return b;
    void *data = svc_alloc(n);
    if (data == nullptr)
        return nullptr;
    b->data = data;
    b->length = n;
    return b;
}

csm_buffer *buf_new_sized(uint32_t n)
{
    csm_buffer *b = buf_new();
    // One return serves two outcomes: null when the descriptor could not be allocated, b when its
    // data could.
    if (b == nullptr || buf_alloc(b, n) != nullptr)
        return b;
    svc_free(b);
    return nullptr;
}

// Forgets the data without freeing it, for data that someone else owns or has already freed;
// buf_release is the one that frees.
void buf_clear(csm_buffer *b)
{
    if (b == nullptr)
        return;
    b->data = nullptr;
    b->length = 0;
}

void buf_release(csm_buffer *b)
{
    if (b == nullptr)
        return;
    // The length, not the pointer, decides whether there is data to free, so a length must not be
    // set to 0 while the block is still owned.
    if (b->length != 0)
        svc_free(b->data);
    buf_clear(b);
}

void buf_free(csm_buffer *b)
{
    if (b == nullptr)
        return;
    buf_release(b);
    svc_free(b);
}

constexpr csm_memory_services memory_services = {svc_alloc, svc_free, svc_realloc, svc_noop};
constexpr csm_buffer_services buffer_services = {buf_new,   buf_new_sized, buf_alloc,
                                                 buf_clear, buf_release,   buf_free};
constexpr csm_services services = {CSM_SERVICES_VERSION, &memory_services, &buffer_services};

} // namespace

const csm_services *csm_services_get() { return &services; }

csm_iface *csm_iface_new()
{
    auto *t = static_cast<csm_iface *>(svc_alloc(sizeof(csm_iface)));
    if (t != nullptr)
        t->version = CSM_IFACE_VERSION;
    return t;
}

void csm_iface_free(csm_iface *iface) { svc_free(iface); }

// Only an exact version match passes; a table with a higher version is refused just like one with
// a lower.
int32_t csm_iface_check(const csm_iface *iface)
{
    return iface != nullptr && iface->version == CSM_IFACE_VERSION ? 0 : -1;
}

// Returns -1 on every path, so a caller can record and fail in one statement. The code decides
// which further arguments are read, and their types must match exactly: numbers are read as long,
// so pass 5L and not 5.
int32_t csm_error_set(csm_error *err, int32_t code, ...)
{
    if (err == nullptr)
        return -1;
    err->raw = 0;
    err->second = 0;
    err->text[0] = '\0';
    char *t = err->text;
    const size_t n = sizeof err->text;
    va_list ap;
    va_start(ap, code);
    switch (code) {
    // Code 0 would read as success, so it is replaced by CSM_E_NOCODE with the text "0".
    case 0:
        code = CSM_E_NOCODE;
        std::snprintf(t, n, "%ld", 0L);
        break;
    case -14588: case -14587: case -14574: case -14511: case -14508: case -14503:
    case -14502: {
        const char *s = va_arg(ap, const char *);
        std::snprintf(t, n, "%s", s != nullptr ? s : "");
        break;
    }
    case -14585: case -14567:
        std::snprintf(t, n, "%ld", va_arg(ap, long));
        break;
    case -14506: {
        // The arguments are fetched in separate statements because the order of evaluation inside
        // one call is unspecified. "abc" and 7L give "abc : 7".
        const char *s = va_arg(ap, const char *);
        long v = va_arg(ap, long);
        std::snprintf(t, n, "%s : %ld", s != nullptr ? s : "", v);
        break;
    }
    case -14504: {
        long v = va_arg(ap, long);
        const char *s = va_arg(ap, const char *);
        std::snprintf(t, n, "%ld: %s", v, s != nullptr ? s : "");
        break;
    }
    case CSM_E_NOCODE:
        std::snprintf(t, n, "%ld", static_cast<long>(code));
        break;
    default:
        break;
    }
    va_end(ap);
    err->code = code;
    return -1;
}

int32_t csm_error_from_status(csm_error *err, const csm_status *status)
{
    if (err == nullptr)
        return -1;
    if (status == nullptr)
        return csm_error_set(err, CSM_E_MODULE);
    const int32_t c = status->code;
    // Codes outside the module range become CSM_E_MODULE; the module's own number survives in raw.
    err->code = c >= CSM_E_MODULE_FIRST && c <= CSM_E_MODULE_LAST ? c : CSM_E_MODULE;
    err->raw = c;
    err->second = status->second;
    std::memcpy(err->text, status->text, sizeof err->text);
    err->text[sizeof err->text - 1] = '\0';   // a module's text need not end inside it
    return -1;
}

void csm_error_to_call(asf_callctl *ctl, const csm_error *err)
{
    if (ctl == nullptr || err == nullptr)
        return;
    ctl->asfcode = err->code;
    ctl->oserr = err->second;
    std::snprintf(ctl->errstr, sizeof ctl->errstr, "%.256s", err->text);
}
