// Descriptor calls, the login name, the search for "@", the digits test, the request
// initialiser and the fixed-answer hooks.
#include "net/net_support.h"

#include <cctype>
#include <cstring>

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/user_emulation.h"
#include "net/asf_assoc.h"
#include "oslib/crt_vector.h"
#include "platform/crt.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_locale.h"

// Wraps the runtime's descriptor calls, finds the current login name, searches text for an at
// sign, tests for digits and prepares request blocks. The descriptor wrappers turn failed opens,
// seeks and reads into -1 and ignore their kind argument. The at-sign search is the involved part:
// it first has the calling thread's locale loaded, then walks the text by whole characters if that
// locale is multibyte. Request blocks are sized by a table over the service number, and the hooks
// at the end give constant answers.
int fd_open_mode(const char *path, const char *mode, int32_t)
{
    int flags = PLAT_O_RDWR;
    if (mode != nullptr && std::strcmp(mode, "r") == 0)
        flags = PLAT_O_RDONLY;
    else if (mode != nullptr && std::strcmp(mode, "w") == 0)
        flags = PLAT_O_WRONLY;
    else if (mode != nullptr && std::strcmp(mode, "a") == 0)
        flags = PLAT_O_WRONLY | PLAT_O_APPEND;   // append alone would open read-only
    if (path == nullptr)
        return -1;
    int fd = crtv_open(path, flags, 0);
    return fd < 0 ? -1 : fd;
}

int fd_close(int fd, int32_t) { return crtv_close(fd); }

// The second 0 seeks from the start of the file, so success means the resulting offset is 0.
int32_t fd_rewind(int fd, int32_t) { return crtv_lseek(fd, 0, 0) == 0 ? 0 : -1; }

int32_t fd_read_items(void *buf, int32_t size, int32_t count, int fd, int32_t)
{
    if (buf == nullptr || size < 0 || count < 0)
        return -1;
    // Multiplied in 64 bits so that a large request is refused instead of wrapping: 65536 items of
    // 65536 bytes would be 0 in 32 bits.
    int64_t n = int64_t{size} * count;
    if (n > INT32_MAX)
        return -1;
    // A read may return fewer bytes than asked for without an error, so callers go by the returned
    // count.
    int got = crtv_read(fd, buf, static_cast<unsigned int>(n));
    return got < 0 ? -1 : got;
}

// The mask makes 0x10001 look up user 1, and -1 look up 65535.
const nt_passwd *pwuid_lookup(int32_t uid) { return NT_getpwuid(uid & 0xFFFF); }

int32_t os_login_name(char *out, size_t size)
{
    if (out == nullptr || size == 0)
        return -1;
    out[0] = '\0';
    const nt_passwd *pw = pwuid_lookup(NT_getuid());
    if (pw == nullptr || pw->pw_name == nullptr)
        return -1;
    size_t n = std::strlen(pw->pw_name);
    // A name that does not fit is an error, never a cut name, which could be another user's.
    if (n >= size)
        return -1;
    std::memcpy(out, pw->pw_name, n + 1);
    return 0;
}

namespace {

// The client locale of the calling thread is loaded: 0, or its error (-1 without a thread
// block).
int32_t locale_ready()
{
    alltcb *root = rt_check_alltcb();
    // A non-zero result is passed on as the error of the search, which then does not run.
    return root == nullptr ? -1 : lvx_init_tcb(root);
}

// Keeps a failed search from reporting 0, which would read as success.
int32_t not_found(int32_t word) { return word != 0 ? word : -1; }

} // namespace

// An offset of 0 is ambiguous, so callers must look at *err: "bob@host" gives 3 with 0, "@host"
// gives 0 with 0, and "bob" gives 0 with -1.
int32_t mb_find_at(const char *text, int32_t *err)
{
    int32_t dummy = 0;
    int32_t &e = err != nullptr ? *err : dummy;
    if (int32_t rc = locale_ready(); rc != 0) {
        e = rc;
        return 0;
    }
    // Fetched only after locale_ready has succeeded, since that call loads the locale. A missing
    // context or locale is still allowed for and leads to the plain byte search.
    lvx_context *ctx = get_lvx_env();
    auto *loc = static_cast<zq_locale *>(ctx != nullptr ? ctx->locale : nullptr);
    // The locale's error word as its errno hook gives it: the thread's own under the kit's
    // hooks, as the locale is shared by every thread.
    int32_t none = 0;
    int32_t *word = loc != nullptr ? _zq_ext_errno(loc) : nullptr;
    int32_t &lerr = word != nullptr ? *word : none;
    lerr = 0;
    if (text == nullptr) {
        lerr = ZQ_ENULL;
        e = ZQ_ENULL;
        return 0;
    }
    // With one byte per character each '@' byte is a whole character, so strchr is enough.
    if (loc == nullptr || loc->single_byte != 0) {
        const char *at = std::strchr(text, '@');
        if (at == nullptr) {
            e = not_found(lerr);
            return 0;
        }
        e = 0;
        return static_cast<int32_t>(at - text);
    }
    // Character by character, so that a byte inside a multibyte character is never taken
    // for the at sign.
    const auto *s = reinterpret_cast<const unsigned char *>(text);
    size_t left = std::strlen(text);
    size_t off = 0;
    while (off < left) {
        size_t limit = left - off;
        // The remaining length is capped because the callee takes 32 bits; each call measures just
        // one character.
        int32_t n = zq_full_mblen(loc, s + off, limit > INT32_MAX ? INT32_MAX
                                                                  : static_cast<int32_t>(limit));
        if (n <= 0) {
            // A malformed character ends the search, with a code set here if the locale gave none.
            // A length of 0 ends it too, as off would not move and the loop would never finish.
            if (n < 0 && lerr == 0)
                lerr = ZQ_EILSEQ;
            break;
        }
        // The length test comes first: an '@' byte that starts a longer character does not count.
        if (n == 1 && s[off] == '@') {
            e = 0;
            return static_cast<int32_t>(off);
        }
        off += static_cast<size_t>(n);
    }
    e = not_found(lerr);
    return 0;
}

int32_t is_all_digits(const char *text)
{
    if (text == nullptr)
        return 0;
    for (const char *p = text; *p != '\0'; ++p)
        if (std::isdigit(static_cast<unsigned char>(*p)) == 0)
            return 0;
    return 1;
}

namespace {

// The size of a service's parameter block; -1 for a service without one.
long params_size(int32_t service)
{
    // A service missing from this table gets -1, and asf_request_init then refuses it, so a new
    // service needs its case here. The reserved ones give 0: they are valid but have nothing to
    // clear.
    switch (service) {
    case ASF_INIT: return sizeof(asf_init_params);
    case ASF_LISTEN: return sizeof(asf_listen_params);
    case ASF_SRVLIST: return sizeof(asf_srvlist_params);
    case ASF_ASSOCOPEN: return sizeof(asf_open_params);
    case ASF_ASSOCACCEPT: return sizeof(asf_accept_params);
    case ASF_ASSOCRESPOND: return sizeof(asf_respond_params);
    case ASF_SEND: return sizeof(asf_send_params);
    case ASF_RECEIVE: return sizeof(asf_receive_params);
    case ASF_INTERRUPT: return sizeof(asf_interrupt_params);
    case ASF_ASSOCRELEASE: return sizeof(asf_release_params);
    case ASF_ASSOCABORT: return sizeof(asf_abort_params);
    case ASF_MUXCALL: return sizeof(asf_muxcall_params);
    case ASF_CONTROL: return sizeof(asf_control_params);
    case ASF_SHUTDOWN: return sizeof(asf_shutdown_params);
    case ASF_RESERVED14:
    case ASF_RESERVED15: return 0;
    case ASF_GETBUFFER: return sizeof(asf_getbuffer_params);
    case ASF_FREEBUFFER: return sizeof(asf_freebuffer_params);
    case ASF_VERIFY: return sizeof(asf_verify_params);
    default: return -1;
    }
}

} // namespace

// Clears only the part of the union that the service uses; bytes beyond it keep their old content.
// On -1 the request is not written at all.
extern "C" int32_t asf_request_init(int32_t service, asf_request *req)
{
    long n = params_size(service);
    if (req == nullptr || n < 0)
        return -1;
    req->service = service;
    std::memset(&req->u, 0, static_cast<size_t>(n));
    return 0;
}

// This hook and the ones below keep no state and look at no argument, so they can be called at any
// time and from any thread.
int32_t asf_net_first_use_hook() { return 0; }

int32_t asf_wakeup_hook(asf_assoc *) { return 0; }

int32_t asf_mux_unsupported_hook() { return -1; }

int32_t asf_sigmode_stub(int32_t) { return 0; }
