// The module's entry csm_init and the small slots: the end of the module, the inquiry, the
// end of a security context and the release of a token.  All memory comes from the host's
// functions; so does libcrypto's, where the process lets the module hand them over.
#include <atomic>
#include <cstdio>
#include <cstring>

#include <openssl/crypto.h>

#include "pwcsm/pwcsm.h"

namespace pwcsm {

namespace {

// Shared by the whole process: each csm_init overwrites it, so a later one changes what
// renewal_interval returns for earlier modules too.
std::atomic<int32_t> renewal{default_renewal};
// The services of the last csm_init, for a token given back after its context ended.
std::atomic<const csm_services *> last_services{nullptr};

// The host's memory functions as libcrypto's, once per process.
std::atomic<const csm_memory_services *> crypto_memory{nullptr};
std::atomic<bool> hook_asked{false};

// The three wrappers use crypto_memory without a null check, which holds because ask_for_hook
// stores it before it registers them.
void *crypto_alloc(size_t n, const char *, int) { return crypto_memory.load()->mem_alloc(n); }
void *crypto_realloc(void *p, size_t n, const char *, int) { return crypto_memory.load()->mem_realloc(p, n); }
void crypto_free(void *p, const char *, int)
{
    if (p != nullptr)
        crypto_memory.load()->mem_free(p);
}

void ask_for_hook(const csm_services *svc)
{
    const csm_memory_services *m = svc->memory;
    if (m == nullptr || m->mem_alloc == nullptr || m->mem_realloc == nullptr || m->mem_free == nullptr)
        return;
    // A table with a null entry has returned above without setting the flag, so a later csm_init
    // can still ask. The exchange lets just one of several concurrent callers through.
    if (hook_asked.exchange(true))
        return;
    crypto_memory.store(m);
    // libcrypto refuses once it has allocated anything and then keeps its own allocator,
    // which is no error.
    (void)CRYPTO_set_mem_functions(crypto_alloc, crypto_realloc, crypto_free);
}

} // namespace

int32_t renewal_interval() { return renewal.load(); }
void set_renewal_interval(int32_t r) { renewal.store(r); }

void status_error(csm_status *st, int32_t code, const char *text)
{
    if (st == nullptr)
        return;
    st->code = code;
    // A null text leaves st->text as the caller had it; the E_NOMEM reports rely on the code
    // alone.
    if (text != nullptr)
        std::snprintf(st->text, sizeof st->text, "%s", text);
}

// Unlike status_error this needs a status that is not null. The host's text is taken when the
// callback returns 0 and has written something; in the other cases the fallback is used.
void host_text(const csm_sessargs *args, int32_t code, const char *fallback, csm_status *st)
{
    char buf[CSM_TEXT_SIZE] = {};
    if (args != nullptr && args->callbacks != nullptr && args->callbacks->rgetmsg != nullptr &&
        args->callbacks->rgetmsg(code, buf, sizeof buf) == 0 && buf[0] != '\0') {
        // The callback may have filled the buffer to its last byte, so the terminator is forced
        // before %s reads it.
        buf[sizeof buf - 1] = '\0';
        std::snprintf(st->text, sizeof st->text, "%s", buf);
        return;
    }
    std::snprintf(st->text, sizeof st->text, "%s", fallback);
}

sec_context *context_new(module_context *m, int32_t server, csm_status *st)
{
    const csm_services *svc = m->services;
    auto *c = static_cast<sec_context *>(mem_alloc(svc, sizeof(sec_context)));
    if (c != nullptr) {
        // The zeroing, and the module pointer set before the records are made, let context_end
        // take down a half-built context: it skips null fields and finds the services through
        // c->module.
        std::memset(c, 0, sizeof *c);
        // Eight bytes are the seven letters and their terminator.
        std::memcpy(c->name, "spwdcsm", 8);
        c->module = m;
        c->server = server;
        c->input = svc->buffers->buf_new();
        c->output = svc->buffers->buf_new();
        if (c->input != nullptr && c->output != nullptr)
            return c;
        context_end(&c);
    }
    status_error(st, E_NOMEM, nullptr);
    return nullptr;
}

void context_end(sec_context **cp)
{
    sec_context *c = cp != nullptr ? *cp : nullptr;
    if (c == nullptr)
        return;
    // Taken before c is cleansed, because the last mem_free comes after c->module is gone. For the
    // same reason a module has to outlive its contexts.
    const csm_services *svc = c->module->services;
    keypair_free(c->pair);
    if (c->input != nullptr) {
        buffer_wipe(svc, c->input);
        svc->buffers->buf_free(c->input);
    }
    if (c->output != nullptr) {
        buffer_wipe(svc, c->output);
        svc->buffers->buf_free(c->output);
    }
    // The user is cleared by its string length and so must be zero-terminated; second is cleared
    // for a fixed nine bytes, so its block must be at least that large.
    if (c->user != nullptr)
        mem_wipe_free(svc, c->user, std::strlen(c->user));
    mem_wipe_free(svc, c->password, c->password_len);
    mem_wipe_free(svc, c->second, 9);
    OPENSSL_cleanse(c, sizeof *c);
    mem_free(svc, c);
    *cp = nullptr;
}

} // namespace pwcsm

using namespace pwcsm;

extern "C" {

int32_t spwd_terminate(void **module_ctx, csm_status *)
{
    auto *m = module_ctx != nullptr ? static_cast<module_context *>(*module_ctx) : nullptr;
    if (m == nullptr)
        return 0;
    keypair_free(m->server_pair);
    crypto_close(&m->lib);
    plat_cs_delete(&m->lock);
    // Copied out first, since the cleanse below clears m->services and the release still needs it.
    const csm_services *svc = m->services;
    OPENSSL_cleanse(m, sizeof *m);
    mem_free(svc, m);
    *module_ctx = nullptr;
    return 0;
}

int32_t spwd_inquire_context(void *sec_ctx, int32_t *flags, csm_status *status)
{
    if (sec_ctx == nullptr) {
        status_error(status, E_NOCONTEXT, text_no_context);
        return -1;
    }
    if (flags != nullptr)
        *flags = static_cast<int32_t>(service_flags);
    return 0;
}

// For a context that is already gone it returns 0 with the status untouched; the state is written
// when a context was really ended.
int32_t spwd_free_sec_context(void **sec_ctx, csm_buffer *, csm_status *status)
{
    if (sec_ctx == nullptr || *sec_ctx == nullptr)
        return 0;
    auto *c = static_cast<sec_context *>(*sec_ctx);
    context_end(&c);
    *sec_ctx = nullptr;
    if (status != nullptr)
        status->state = CSM_STATE_DONE;
    return 0;
}

int32_t spwd_delete_sec_context(void **sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *status)
{
    // No closing token is made, so the host's pointer is cleared to keep it from freeing or
    // sending an old one.
    if (output != nullptr)
        *output = nullptr;
    return spwd_free_sec_context(sec_ctx, input, status);
}

// The host gives back a token the module made: the record goes with its data (the host
// never uses a record again once it has given it back).
int32_t spwd_free_buffer(void *sec_ctx, csm_buffer *buffer, csm_status *status)
{
    if (buffer != nullptr) {
        auto *c = static_cast<sec_context *>(sec_ctx);
        // Without a context the services of the latest csm_init are used. That is the host's
        // pointer and not a copy, so its table must stay in place; with neither, the record is
        // left alone.
        const csm_services *svc = c != nullptr ? c->module->services : last_services.load();
        if (svc != nullptr) {
            buffer_wipe(svc, buffer);
            svc->buffers->buf_free(buffer);
        }
    }
    if (status != nullptr)
        status->state = CSM_STATE_DONE;
    return 0;
}

__attribute__((visibility("default"))) int32_t csm_init(void **module_ctx, const csm_services *services,
                                                        csm_iface *iface, const char *options, int32_t *,
                                                        csm_status *status)
{
    module_options opts{};
    char bad[CSM_TEXT_SIZE] = {};
    // Set before parsing, so that refused options leave the default and not the value of an
    // earlier csm_init.
    set_renewal_interval(default_renewal);
    if (parse_module_options(options, &opts, bad, sizeof bad) != 0) {
        status_error(status, E_OPTION, bad);
        return -1;
    }
    set_renewal_interval(opts.renewal);
    if (module_ctx == nullptr || services == nullptr || services->memory == nullptr ||
        services->buffers == nullptr || iface == nullptr) {
        status_error(status, E_NOCONTEXT, text_no_context);
        return -1;
    }
    // Has to come before crypto_open: an allocation libcrypto makes in there would lead it to
    // refuse the host's functions.
    ask_for_hook(services);
    last_services.store(services);
    auto *m = static_cast<module_context *>(mem_alloc(services, sizeof(module_context)));
    if (m == nullptr) {
        status_error(status, E_NOMEM, nullptr);
        return -1;
    }
    std::memset(m, 0, sizeof *m);
    // The host's own version is kept before the field is rewritten: a host that passes 1 reads
    // back 100, while iface_version stays 1.
    m->iface_version = iface->version;
    m->services = services;
    if (iface->version < 2)
        iface->version = 100;
    m->server_pair = nullptr;
    m->server_contexts = 0;
    if (!crypto_open(&m->lib)) {
        mem_free(services, m);
        status_error(status, E_GENERIC, "CSM: DES or Diffie-Hellman unavailable.");
        return -1;
    }
    plat_cs_init(&m->lock);
    // The slots and the module pointer are filled after the last step that can fail, so a failed
    // call leaves both as the host had them.
    iface->csm_terminate = spwd_terminate;
    iface->csm_inquire_context = spwd_inquire_context;
    iface->csm_init_sec_context = spwd_init_sec_context;
    iface->csm_accept_sec_context = spwd_accept_sec_context;
    iface->csm_wrap = spwd_wrap;
    iface->csm_unwrap = spwd_unwrap;
    iface->csm_delete_sec_context = spwd_delete_sec_context;
    iface->csm_free_sec_context = spwd_free_sec_context;
    iface->csm_free_buffer = spwd_free_buffer;
    *module_ctx = m;
    return 0;
}

} // extern "C"
