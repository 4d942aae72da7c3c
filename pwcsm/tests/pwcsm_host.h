// A host for the password module's tests: the memory and buffer services over the C
// library (with an allocation that can be made to fail), callbacks with a user table of one
// entry, and a driver that runs a client and a server context against each other as the
// network layer does, token by token.
#ifndef PWCSM_TESTS_PWCSM_HOST_H
#define PWCSM_TESTS_PWCSM_HOST_H

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "pwcsm/pwcsm.h"

namespace pwtest {

// Allocations counted from 0; the one numbered fail_at (when >= 0) fails.
inline long alloc_count = 0;
inline long fail_at = -1;
inline bool failed_once = false;

inline void *t_alloc(size_t n)
{
    if (fail_at >= 0 && alloc_count++ == fail_at) {
        failed_once = true;
        return nullptr;
    }
    return std::calloc(1, n == 0 ? 1 : n);
}
inline void t_free(void *p) { std::free(p); }
inline void *t_realloc(void *p, size_t n) { return std::realloc(p, n); }
inline void t_nothing() {}

inline csm_buffer *b_new() { return static_cast<csm_buffer *>(t_alloc(sizeof(csm_buffer))); }
inline csm_buffer *b_alloc(csm_buffer *b, uint32_t n)
{
    if (n == 0)
        return b;
    void *d = t_alloc(n);
    if (d == nullptr)
        return nullptr;
    b->data = d;
    b->length = n;
    return b;
}
inline csm_buffer *b_new_sized(uint32_t n)
{
    csm_buffer *b = b_new();
    if (b != nullptr && b_alloc(b, n) == nullptr) {
        t_free(b);
        return nullptr;
    }
    return b;
}
inline void b_clear(csm_buffer *b)
{
    b->data = nullptr;
    b->length = 0;
}
inline void b_release(csm_buffer *b)
{
    if (b->length != 0)
        t_free(b->data);
    b_clear(b);
}
inline void b_free(csm_buffer *b)
{
    if (b == nullptr)
        return;
    b_release(b);
    t_free(b);
}

inline const csm_memory_services memory = {t_alloc, t_free, t_realloc, t_nothing};
inline const csm_buffer_services buffers = {b_new, b_new_sized, b_alloc, b_clear, b_release, b_free};
inline const csm_services services = {CSM_SERVICES_VERSION, &memory, &buffers};

// The login check: one user with one password; every call is remembered.
inline std::string known_user = "alice";
inline std::string known_password = "s3cret";
inline std::vector<std::string> checks;
inline int32_t t_login_check(const char *user, const char *password, const char *host, uint32_t trust, int32_t *uid,
                             int32_t *gid, char *name, size_t size)
{
    checks.push_back(std::string(user) + "|" + (password != nullptr ? password : "<none>") + "|" +
                     (host != nullptr ? host : "<nohost>") + "|" + std::to_string(trust));
    if (password == nullptr || known_user != user || known_password != password)
        return -951;
    *uid = 1001;
    *gid = 1002;
    std::snprintf(name, size, "%s", user);
    return 0;
}
// Message texts: the host has one for -5011 only when host_texts is set.
inline bool host_texts = false;
inline int32_t t_rgetmsg(int32_t number, char *buf, int32_t size)
{
    if (!host_texts)
        return -1;
    std::snprintf(buf, static_cast<size_t>(size), "host text %d", number);
    return 0;
}
inline const csm_callbacks callbacks = {t_login_check, t_rgetmsg};

// One module loaded as the network layer loads it.
struct module {
    void *ctx = nullptr;
    csm_iface iface{};
    csm_status status{};
    int32_t rc = -1;
    explicit module(const char *options, int32_t version = CSM_IFACE_VERSION)
    {
        iface.version = version;
        int32_t flags = 0;
        rc = csm_init(&ctx, &services, &iface, options, &flags, &status);
    }
    ~module()
    {
        if (ctx != nullptr)
            iface.csm_terminate(&ctx, &status);
    }
};

using bytes = std::vector<unsigned char>;

// One side of a handshake as the host runs it.
struct end {
    void *sec = nullptr;
    bool server = false;
    bool done = false;
    bool failed = false;
    int32_t code = 0;
    std::string text;
    std::vector<int32_t> states;     // every state word given, in order
    std::vector<bytes> sent;         // every token sent
    std::deque<bytes> inbox;
};

struct session {
    module *client_mod;
    module *server_mod;
    csm_credential cred{};
    csm_sessargs cargs{};
    csm_credential peer{};
    csm_sessargs sargs{};
    const char *client_options = nullptr;
    const char *server_options = nullptr;
    end client, server;
    // Tokens to the server are cut in two at this byte (0: whole).
    size_t split_to_server = 0;
    size_t split_to_client = 0;

    session(module *c, module *s, const char *user, const char *password, int32_t kind = 1,
            const char *server_name = "velmsrv")
        : client_mod(c), server_mod(s)
    {
        cred.kind = kind;
        cred.user = const_cast<char *>(user);
        cred.password = const_cast<char *>(password);
        cargs.local_cred = &cred;
        cargs.server_name = server_name;
        cargs.callbacks = &callbacks;
        peer.kind = kind;
        peer.user = const_cast<char *>(user);
        sargs.peer_cred = &peer;
        sargs.server_name = server_name;
        sargs.callbacks = &callbacks;
        sargs.peer_host = "localhost";
        server.server = true;
    }
    ~session()
    {
        csm_status st{};
        if (client.sec != nullptr)
            client_mod->iface.csm_free_sec_context(&client.sec, nullptr, &st);
        if (server.sec != nullptr)
            server_mod->iface.csm_free_sec_context(&server.sec, nullptr, &st);
    }

    static void deliver(end &to, const bytes &b, size_t split)
    {
        if (split > 0 && split < b.size()) {
            to.inbox.emplace_back(b.begin(), b.begin() + static_cast<long>(split));
            to.inbox.emplace_back(b.begin() + static_cast<long>(split), b.end());
        } else {
            to.inbox.push_back(b);
        }
    }

    // One call of a side's handshake slot; false when the side must wait for input.
    bool step(end &e, end &peer_end, const bytes *input)
    {
        csm_buffer in{};
        if (input != nullptr) {
            in.data = const_cast<unsigned char *>(input->data());
            in.length = static_cast<uint32_t>(input->size());
        }
        csm_buffer *out = nullptr;
        csm_status st{};
        module *m = e.server ? server_mod : client_mod;
        int32_t rc = e.server ? m->iface.csm_accept_sec_context(&e.sec, m->ctx, &sargs, input ? &in : nullptr, &out,
                                                               server_options, &st)
                              : m->iface.csm_init_sec_context(&e.sec, m->ctx, &cargs, input ? &in : nullptr, &out, 0,
                                                             client_options, &st);
        if (out != nullptr) {
            bytes b(static_cast<unsigned char *>(out->data), static_cast<unsigned char *>(out->data) + out->length);
            e.sent.push_back(b);
            deliver(peer_end, b, e.server ? split_to_client : split_to_server);
            csm_status fs{};
            m->iface.csm_free_buffer(e.sec, out, &fs);
        }
        if (rc != 0) {
            e.failed = true;
            e.code = st.code;
            e.text = st.text;
            return false;
        }
        e.states.push_back(st.state);
        if (st.state == CSM_STATE_DONE) {
            e.done = true;
            return false;
        }
        return st.state == CSM_STATE_TOKEN_AGAIN;
    }

    // Runs both sides until neither can go on.
    void run()
    {
        // The client starts without input; the server starts with the client's first token.
        bool again = step(client, server, nullptr);
        bytes last_client, last_server;
        for (int turns = 0; turns < 64; ++turns) {
            while (again && !client.done && !client.failed)
                again = step(client, server, &last_client);
            bool moved = false;
            if (!server.done && !server.failed && !server.inbox.empty()) {
                last_server = server.inbox.front();
                server.inbox.pop_front();
                bool a = step(server, client, &last_server);
                while (a && !server.done && !server.failed)
                    a = step(server, client, &last_server);
                moved = true;
            }
            if (!client.done && !client.failed && !client.inbox.empty()) {
                last_client = client.inbox.front();
                client.inbox.pop_front();
                again = step(client, server, &last_client);
                moved = true;
            }
            if (!moved && !again)
                break;
        }
    }
};

} // namespace pwtest

#endif
