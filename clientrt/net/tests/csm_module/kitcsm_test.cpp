// kitcsm-test: the communication-support module of the tests.  Its csm_init follows the
// global options, blank- or comma-separated words:
//   version=N   leave N in the interface table's version word instead of the offered one
//               (and make no context)
//   fail=CODE   fail with CODE in the status record
// and otherwise accepts the offered interface, keeping a module context from the runtime's
// allocator that its csm_terminate frees again.  kitcsm_test_counts reports how often the
// two were called, so that tests see a module that is never tried twice or ended twice.
// Built without KITCSM_HAS_INIT it is a library without csm_init.
//
// Its security contexts speak in frames: a kind byte ('T' a handshake token, 'D' data, 'R' a
// renegotiation request, 'A' its answer), a 4-byte big-endian length and the payload.
//   Handshake: the client sends the token "C1", the server answers "S1", and so on up to
//   "Cn" and "Sn" (n = rounds, 2 unless the options say rounds=N); a token out of turn
//   fails the handshake with -5006.
//   Data: every wrapped buffer is one 'D' frame whose payload is the data with each byte
//   XORed with 0x5A; unwrapping takes whatever has arrived, keeps an incomplete frame for
//   later and hands out the data of every complete one.
//   reneg=K (client): the K-th wrap first sends an 'R' frame and waits for the server's
//   'A' before its data goes out.
//   end=K: after K unwrapped data frames the context has ended (-5008).
//   vouch=1 (server): the handshake ends with the client's user verified by the module.
// Options come from the connection's options, else the global ones.  Tokens and data are
// never written anywhere.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vlmcsm.h"

namespace {

std::atomic<int32_t> init_calls{0};
std::atomic<int32_t> terminate_calls{0};

struct module_state {
    const csm_services *services;
    int32_t options_seen;
    char global[256];
};

[[maybe_unused]] const csm_services *loaded_services = nullptr;

[[maybe_unused]] int32_t test_terminate(void **module_ctx, csm_status *status)
{
    terminate_calls.fetch_add(1);
    if (module_ctx == nullptr || *module_ctx == nullptr) {
        if (status != nullptr)
            status->code = -5004;
        return 1;
    }
    auto *st = static_cast<module_state *>(*module_ctx);
    st->services->memory->mem_free(st);
    *module_ctx = nullptr;
    return 0;
}

// The value of key=VALUE among the words of options, into out; false when absent.
[[maybe_unused]] bool option(const char *options, const char *key, long *out)
{
    if (options == nullptr)
        return false;
    const size_t n = std::strlen(key);
    for (const char *p = options; *p != '\0';) {
        while (*p == ' ' || *p == '\t' || *p == ',')
            ++p;
        if (std::strncmp(p, key, n) == 0 && p[n] == '=') {
            char *end = nullptr;
            *out = std::strtol(p + n + 1, &end, 10);
            return end != p + n + 1;
        }
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != ',')
            ++p;
    }
    return false;
}


#ifdef KITCSM_HAS_INIT
constexpr uint8_t xor_key = 0x5A;
constexpr int32_t bad_token = -5006;
constexpr int32_t context_ended = -5008;

struct sec_context {
    const csm_services *services;
    int32_t server;
    int32_t rounds;
    int32_t round;          // tokens sent so far
    int32_t finishing;      // the server's last call after its last token
    int32_t again;          // called again with an input already taken
    int32_t reneg_at;       // client: the wrap that renegotiates first (0 never)
    int32_t end_at;         // frames after which the context ends (0 never)
    int32_t wraps;
    int32_t unwraps;
    uint8_t *pending;       // bytes of an incomplete frame
    uint32_t npending;
    uint8_t *stash;         // data held back during a renegotiation
    uint32_t nstash;
};

long opt_of(const char *conn, const char *global, const char *key, long fallback)
{
    long v = 0;
    if (option(conn, key, &v) || option(global, key, &v))
        return v;
    return fallback;
}

bool append(sec_context *c, const csm_buffer *in)
{
    if (c->again != 0) {
        c->again = 0;
        return true;
    }
    if (in == nullptr || in->length == 0 || in->data == nullptr)
        return true;
    auto *m = c->services->memory;
    auto *grown = static_cast<uint8_t *>(m->mem_alloc(c->npending + in->length));
    if (grown == nullptr)
        return false;
    if (c->npending != 0)
        std::memcpy(grown, c->pending, c->npending);
    std::memcpy(grown + c->npending, in->data, in->length);
    m->mem_free(c->pending);
    c->pending = grown;
    c->npending += in->length;
    return true;
}

// The next complete frame of the pending bytes: its kind and payload (a copy the caller
// frees with the runtime's free), taken off the pending bytes.  false when none is whole.
bool take_frame(sec_context *c, char *kind, uint8_t **payload, uint32_t *n)
{
    if (c->npending < 5)
        return false;
    const uint8_t *p = c->pending;
    const uint32_t len = uint32_t(p[1]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 8 | p[4];
    if (len > c->npending - 5)
        return false;
    *kind = static_cast<char>(p[0]);
    *n = len;
    *payload = static_cast<uint8_t *>(c->services->memory->mem_alloc(len + 1));
    if (*payload == nullptr)
        return false;
    std::memcpy(*payload, p + 5, len);
    std::memmove(c->pending, p + 5 + len, c->npending - 5 - len);
    c->npending -= 5 + len;
    return true;
}

csm_buffer *make_frame(sec_context *c, char kind, const uint8_t *data, uint32_t n, bool scramble)
{
    csm_buffer *b = c->services->buffers->buf_new_sized(n + 5);
    if (b == nullptr)
        return nullptr;
    auto *p = static_cast<uint8_t *>(b->data);
    p[0] = static_cast<uint8_t>(kind);
    p[1] = static_cast<uint8_t>(n >> 24);
    p[2] = static_cast<uint8_t>(n >> 16);
    p[3] = static_cast<uint8_t>(n >> 8);
    p[4] = static_cast<uint8_t>(n);
    for (uint32_t i = 0; i < n; ++i)
        p[5 + i] = scramble ? static_cast<uint8_t>(data[i] ^ xor_key) : data[i];
    return b;
}

csm_buffer *make_token(sec_context *c, char side, int32_t k)
{
    char text[16];
    int n = std::snprintf(text, sizeof text, "%c%d", side, k);
    return make_frame(c, 'T', reinterpret_cast<const uint8_t *>(text), static_cast<uint32_t>(n), false);
}

int32_t fail_with(csm_status *status, int32_t code, const char *why)
{
    status->code = code;
    std::snprintf(status->text, sizeof status->text, "kitcsm-test: %s", why);
    return 1;
}

void context_free(sec_context *c)
{
    if (c == nullptr)
        return;
    auto *m = c->services->memory;
    m->mem_free(c->pending);
    m->mem_free(c->stash);
    m->mem_free(c);
}

sec_context *context_new(void *module_ctx, const char *conn, int32_t server)
{
    auto *st = static_cast<module_state *>(module_ctx);
    if (st == nullptr)
        return nullptr;
    auto *c = static_cast<sec_context *>(st->services->memory->mem_alloc(sizeof(sec_context)));
    if (c == nullptr)
        return nullptr;
    c->services = st->services;
    c->server = server;
    c->rounds = static_cast<int32_t>(opt_of(conn, st->global, "rounds", 2));
    if (c->rounds < 1)
        c->rounds = 1;
    c->reneg_at = static_cast<int32_t>(opt_of(conn, st->global, "reneg", 0));
    c->end_at = static_cast<int32_t>(opt_of(conn, st->global, "end", 0));
    return c;
}

// The handshake token expected next: side letter and round.
bool token_is(const uint8_t *payload, uint32_t n, char side, int32_t k)
{
    char text[16];
    int m = std::snprintf(text, sizeof text, "%c%d", side, k);
    return n == static_cast<uint32_t>(m) && std::memcmp(payload, text, n) == 0;
}

int32_t done_code(const sec_context *c) { return c->npending != 0 ? CSM_STATE_DONE_MORE : CSM_STATE_DONE; }

int32_t test_init_sec(void **sec_ctx, void *module_ctx, csm_sessargs *, csm_buffer *input,
                      csm_buffer **output, int32_t, const char *conn, csm_status *status)
{
    *output = nullptr;
    auto *c = static_cast<sec_context *>(*sec_ctx);
    if (c == nullptr) {
        c = context_new(module_ctx, conn, 0);
        if (c == nullptr)
            return fail_with(status, -5001, "out of memory");
        *sec_ctx = c;
        *output = make_token(c, 'C', ++c->round);
        status->state = CSM_STATE_TOKEN;
        return *output != nullptr ? 0 : fail_with(status, -5001, "out of memory");
    }
    if (!append(c, input))
        return fail_with(status, -5001, "out of memory");
    char kind = 0;
    uint8_t *payload = nullptr;
    uint32_t n = 0;
    if (!take_frame(c, &kind, &payload, &n)) {
        status->state = CSM_STATE_NEED_INPUT;
        return 0;
    }
    const bool good = kind == 'T' && token_is(payload, n, 'S', c->round);
    c->services->memory->mem_free(payload);
    if (!good)
        return fail_with(status, bad_token, "token out of turn");
    if (c->round < c->rounds) {
        *output = make_token(c, 'C', ++c->round);
        status->state = CSM_STATE_TOKEN;
        return *output != nullptr ? 0 : fail_with(status, -5001, "out of memory");
    }
    status->state = done_code(c);
    return 0;
}

int32_t test_accept_sec(void **sec_ctx, void *module_ctx, csm_sessargs *args, csm_buffer *input,
                        csm_buffer **output, const char *conn, csm_status *status)
{
    *output = nullptr;
    auto *c = static_cast<sec_context *>(*sec_ctx);
    if (c == nullptr) {
        c = context_new(module_ctx, conn, 1);
        if (c == nullptr)
            return fail_with(status, -5001, "out of memory");
        *sec_ctx = c;
    }
    if (c->finishing != 0) {
        c->again = 0;
        // vouch: the server's module answers for the client's user.
        long v = 0;
        if (args != nullptr && option(conn, "vouch", &v) && v != 0 && args->peer_cred != nullptr &&
            args->peer_cred->user != nullptr) {
            args->verified = 1;
            args->words[0] = -1;
            args->words[1] = -1;
            std::snprintf(args->user, sizeof args->user, "%s", args->peer_cred->user);
        }
        status->state = done_code(c);
        return 0;
    }
    if (!append(c, input))
        return fail_with(status, -5001, "out of memory");
    char kind = 0;
    uint8_t *payload = nullptr;
    uint32_t n = 0;
    if (!take_frame(c, &kind, &payload, &n)) {
        status->state = CSM_STATE_NEED_INPUT;
        return 0;
    }
    const bool good = kind == 'T' && token_is(payload, n, 'C', c->round + 1);
    c->services->memory->mem_free(payload);
    if (!good)
        return fail_with(status, bad_token, "token out of turn");
    *output = make_token(c, 'S', ++c->round);
    if (*output == nullptr)
        return fail_with(status, -5001, "out of memory");
    if (c->round < c->rounds) {
        status->state = CSM_STATE_TOKEN;
    } else {
        c->finishing = 1;
        c->again = 1;
        status->state = CSM_STATE_TOKEN_AGAIN;
    }
    return 0;
}

int32_t test_inquire(void *, int32_t *flags, csm_status *)
{
    *flags = 3;
    return 0;
}

int32_t test_wrap(void *sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *status)
{
    *output = nullptr;
    auto *c = static_cast<sec_context *>(sec_ctx);
    if (c->stash != nullptr) {
        // The answer to a renegotiation: then the data held back goes out.
        if (!append(c, input))
            return fail_with(status, -5001, "out of memory");
        char kind = 0;
        uint8_t *payload = nullptr;
        uint32_t n = 0;
        if (!take_frame(c, &kind, &payload, &n))
            return fail_with(status, bad_token, "no renegotiation answer");
        c->services->memory->mem_free(payload);
        if (kind != 'A')
            return fail_with(status, bad_token, "renegotiation answer expected");
        *output = make_frame(c, 'D', c->stash, c->nstash, true);
        c->services->memory->mem_free(c->stash);
        c->stash = nullptr;
        c->nstash = 0;
        status->state = CSM_STATE_DONE;
        return *output != nullptr ? 0 : fail_with(status, -5001, "out of memory");
    }
    const auto *data = static_cast<const uint8_t *>(input != nullptr ? input->data : nullptr);
    const uint32_t n = input != nullptr ? input->length : 0;
    ++c->wraps;
    if (c->server == 0 && c->reneg_at != 0 && c->wraps == c->reneg_at) {
        c->stash = static_cast<uint8_t *>(c->services->memory->mem_alloc(n + 1));
        if (c->stash == nullptr)
            return fail_with(status, -5001, "out of memory");
        if (n != 0)
            std::memcpy(c->stash, data, n);
        c->nstash = n;
        *output = make_frame(c, 'R', reinterpret_cast<const uint8_t *>("R"), 1, false);
        status->state = CSM_STATE_TOKEN;
        return *output != nullptr ? 0 : fail_with(status, -5001, "out of memory");
    }
    *output = make_frame(c, 'D', data, n, true);
    status->state = CSM_STATE_DONE;
    return *output != nullptr ? 0 : fail_with(status, -5001, "out of memory");
}

int32_t test_unwrap(void *sec_ctx, csm_buffer *input, csm_buffer **output, csm_status *status)
{
    *output = nullptr;
    auto *c = static_cast<sec_context *>(sec_ctx);
    if (!append(c, input))
        return fail_with(status, -5001, "out of memory");
    // Every complete data frame's bytes, in one output.
    uint8_t *all = nullptr;
    uint32_t nall = 0;
    auto *m = c->services->memory;
    for (;;) {
        if (c->end_at != 0 && c->unwraps >= c->end_at) {
            if (nall != 0)
                break;
            m->mem_free(all);
            return fail_with(status, context_ended, "the context has ended");
        }
        char kind = 0;
        uint8_t *payload = nullptr;
        uint32_t n = 0;
        if (!take_frame(c, &kind, &payload, &n))
            break;
        if (kind == 'R') {
            m->mem_free(payload);
            m->mem_free(all);
            // The answer goes out; the rest of the input is looked at on the next call.
            *output = make_frame(c, 'A', reinterpret_cast<const uint8_t *>("A"), 1, false);
            c->again = 1;
            status->state = CSM_STATE_TOKEN_AGAIN;
            return *output != nullptr ? 0 : fail_with(status, -5001, "out of memory");
        }
        if (kind != 'D') {
            m->mem_free(payload);
            m->mem_free(all);
            return fail_with(status, bad_token, "data frame expected");
        }
        ++c->unwraps;
        auto *grown = static_cast<uint8_t *>(m->mem_alloc(nall + n + 1));
        if (grown == nullptr) {
            m->mem_free(payload);
            m->mem_free(all);
            return fail_with(status, -5001, "out of memory");
        }
        if (nall != 0)
            std::memcpy(grown, all, nall);
        for (uint32_t i = 0; i < n; ++i)
            grown[nall + i] = static_cast<uint8_t>(payload[i] ^ xor_key);
        m->mem_free(all);
        m->mem_free(payload);
        all = grown;
        nall += n;
    }
    if (nall == 0) {
        m->mem_free(all);
        status->state = CSM_STATE_NEED_INPUT;
        return 0;
    }
    csm_buffer *b = c->services->buffers->buf_new();
    if (b == nullptr) {
        m->mem_free(all);
        return fail_with(status, -5001, "out of memory");
    }
    b->data = all;
    b->length = nall;
    *output = b;
    status->state = CSM_STATE_DONE;
    return 0;
}

int32_t test_delete_sec(void **sec_ctx, csm_buffer *, csm_buffer **output, csm_status *status)
{
    *output = nullptr;
    context_free(static_cast<sec_context *>(*sec_ctx));
    *sec_ctx = nullptr;
    status->state = CSM_STATE_DONE;
    return 0;
}

int32_t test_free_sec(void **sec_ctx, csm_buffer *, csm_status *)
{
    context_free(static_cast<sec_context *>(*sec_ctx));
    *sec_ctx = nullptr;
    return 0;
}

int32_t test_free_buffer(void *, csm_buffer *buffer, csm_status *)
{
    if (buffer != nullptr && loaded_services != nullptr)
        loaded_services->buffers->buf_free(buffer);
    return 0;
}
#endif

} // namespace

extern "C" {

__attribute__((visibility("default"))) void kitcsm_test_counts(int32_t *inits, int32_t *terminates)
{
    if (inits != nullptr)
        *inits = init_calls.load();
    if (terminates != nullptr)
        *terminates = terminate_calls.load();
}

#ifdef KITCSM_HAS_INIT
__attribute__((visibility("default"))) int32_t csm_init(void **module_ctx, const csm_services *services,
                                                        csm_iface *iface, const char *options,
                                                        int32_t *flags, csm_status *status)
{
    init_calls.fetch_add(1);
    if (module_ctx == nullptr || services == nullptr || iface == nullptr || status == nullptr)
        return 1;
    long v = 0;
    if (option(options, "fail", &v)) {
        status->code = static_cast<int32_t>(v);
        status->second = 77;
        std::snprintf(status->text, sizeof status->text, "kitcsm-test refused by its options");
        return 1;
    }
    // A runtime refuses another version without calling the table, so no context is made
    // that only csm_terminate could free.
    if (option(options, "version", &v)) {
        iface->version = static_cast<int32_t>(v);
        return 0;
    }
    auto *st = static_cast<module_state *>(services->memory->mem_alloc(sizeof(module_state)));
    if (st == nullptr) {
        status->code = -5001;
        return 1;
    }
    st->services = services;
    loaded_services = services;
    st->options_seen = options != nullptr ? 1 : 0;
    std::snprintf(st->global, sizeof st->global, "%s", options != nullptr ? options : "");
    *module_ctx = st;
    if (flags != nullptr)
        *flags = 0;
    iface->csm_terminate = test_terminate;
    iface->csm_inquire_context = test_inquire;
    iface->csm_init_sec_context = test_init_sec;
    iface->csm_accept_sec_context = test_accept_sec;
    iface->csm_wrap = test_wrap;
    iface->csm_unwrap = test_unwrap;
    iface->csm_delete_sec_context = test_delete_sec;
    iface->csm_free_sec_context = test_free_sec;
    iface->csm_free_buffer = test_free_buffer;
    return 0;
}
#endif
}
