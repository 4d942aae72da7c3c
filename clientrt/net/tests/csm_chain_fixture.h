// Scripted modules for the module chain: each answers its handshake calls from a table of
// continuation codes and tokens, wraps data as "TAG[data]" and unwraps it again, and counts
// the buffers it made and got back.  A tail in memory records what the chain writes and
// hands out scripted reads.
#ifndef CLIENTRT_NET_TESTS_CSM_CHAIN_FIXTURE_H
#define CLIENTRT_NET_TESTS_CSM_CHAIN_FIXTURE_H

#include "net/csm_chain.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace csm_chain_test {

// One scripted handshake answer: the continuation code for the status and the token to send with
// it.
struct step {
    int32_t code;
    std::string token;   // empty: no output
};

// The script and the counters of one module. It serves as module context and as security context
// at once, so the callbacks find it by a cast from either pointer. The test owns it and must keep
// it alive as long as the chain uses it.
struct fake_module {
    fake_module(std::string t, std::vector<step> script) : tag(std::move(t)), handshake(std::move(script)) {}

    std::string tag;
    std::vector<step> handshake;       // beyond its end: code 1
    size_t at = 0;
    std::vector<std::string> inputs;   // what the handshake calls got ("-" for none)
    // These switches decide which functions the modules class enters in the interface, so they
    // must be set before that object is built.
    bool wraps = true, unwraps = true, inquires = true;
    int32_t flags = 3;
    std::vector<int32_t> wrap_codes;   // per call; beyond the end: 1
    size_t wrap_at = 0;
    int32_t unwrap_error = 0;          // a module code the unwrap fails with
    // Buffers handed out and buffers given back; equal numbers at the end mean that the chain
    // returned what it got.
    int32_t made = 0, freed = 0;
    int32_t wrap_calls = 0, unwrap_calls = 0, deletes = 0, frees = 0;
    bool has_delete = true;
    std::string pending;               // data the handshake read beyond its tokens
};

// A missing buffer or one without data reads as "-", which keeps it apart from a buffer that has
// data of length 0.
inline std::string text_of(const csm_buffer *b)
{
    return b == nullptr || b->data == nullptr ? "-" : std::string(static_cast<const char *>(b->data), b->length);
}

// The buffer comes from the csm services, the same place f_free_buffer returns it to. The copy is
// skipped for an empty string.
inline csm_buffer *make(fake_module *m, const std::string &s)
{
    csm_buffer *b = csm_services_get()->buffers->buf_new_sized(static_cast<uint32_t>(s.size()));
    if (b != nullptr && !s.empty())
        std::memcpy(b->data, s.data(), s.size());
    ++m->made;
    return b;
}

// The input is recorded before the script is consulted, so calls beyond the script are seen too;
// they answer code 1 without a token. Without a token, output is left as the caller set it.
inline int32_t answer(fake_module *m, csm_buffer *input, csm_buffer **output, csm_status *status)
{
    m->inputs.push_back(text_of(input));
    step s = m->at < m->handshake.size() ? m->handshake[m->at] : step{1, ""};
    ++m->at;
    status->state = s.code;
    if (!s.token.empty())
        *output = make(m, s.token);
    return 0;
}

inline int32_t f_init(void **sec, void *module_ctx, csm_sessargs *, csm_buffer *input, csm_buffer **output,
                      int32_t, const char *, csm_status *status)
{
    *sec = module_ctx;
    return answer(static_cast<fake_module *>(module_ctx), input, output, status);
}

inline int32_t f_accept(void **sec, void *module_ctx, csm_sessargs *, csm_buffer *input, csm_buffer **output,
                        const char *, csm_status *status)
{
    *sec = module_ctx;
    return answer(static_cast<fake_module *>(module_ctx), input, output, status);
}

// The context is the fake itself, so a test may change its flags between two calls.
inline int32_t f_inquire(void *sec, int32_t *flags, csm_status *)
{
    *flags = static_cast<fake_module *>(sec)->flags;
    return 0;
}

// Codes 1 and 2 come with output, others with none. A module tagged A turns "abc" into "A[abc]",
// and a module B after it makes "B[A[abc]]", so the nesting shows the order of the chain.
inline int32_t f_wrap(void *sec, csm_buffer *input, csm_buffer **output, csm_status *status)
{
    auto *m = static_cast<fake_module *>(sec);
    ++m->wrap_calls;
    int32_t code = m->wrap_at < m->wrap_codes.size() ? m->wrap_codes[m->wrap_at] : 1;
    ++m->wrap_at;
    status->state = code;
    if (code == 1 || code == 2)
        *output = make(m, m->tag + "[" + text_of(input) + "]");
    return 0;
}

inline int32_t f_unwrap(void *sec, csm_buffer *input, csm_buffer **output, csm_status *status)
{
    auto *m = static_cast<fake_module *>(sec);
    ++m->unwrap_calls;
    // A scripted failure sets the module code and returns 1. It comes before pending is touched,
    // so the data kept there survives the failure.
    if (m->unwrap_error != 0) {
        status->code = m->unwrap_error;
        return 1;
    }
    // Data left over from the handshake goes in front of the new input, and is used once.
    std::string t = m->pending + (input != nullptr && input->length != 0 ? text_of(input) : "");
    m->pending.clear();
    const std::string head = m->tag + "[";
    // The shortest whole frame is the head and "]", so "A[]" passes and gives empty data. Only the
    // head and the last character are checked, so "A[B[x]]" gives "B[x]". A partial frame is not
    // kept: the next call has to bring it again from its start.
    if (t.size() < head.size() + 1 || t.compare(0, head.size(), head) != 0 || t.back() != ']') {
        status->state = 5;   // not a whole frame yet
        return 0;
    }
    status->state = 1;
    *output = make(m, t.substr(head.size(), t.size() - head.size() - 1));
    return 0;
}

// The call is counted and ends with code 1 and no output token. The context stays in place for
// f_free_sec, which may still follow.
inline int32_t f_delete(void **sec, csm_buffer *, csm_buffer **, csm_status *status)
{
    ++static_cast<fake_module *>(*sec)->deletes;
    status->state = 1;
    return 0;
}

// The context may be null if no handshake call has set it. The fake is counted but not released,
// as the test owns it.
inline int32_t f_free_sec(void **sec, csm_buffer *, csm_status *)
{
    if (*sec != nullptr)
        ++static_cast<fake_module *>(*sec)->frees;
    return 0;
}

inline int32_t f_free_buffer(void *sec, csm_buffer *b, csm_status *)
{
    ++static_cast<fake_module *>(sec)->freed;
    csm_services_get()->buffers->buf_free(b);
    return 0;
}

// A module list from a configuration text whose modules are the fakes of the same names.
class modules {
public:
    // The text goes through the real line parser, and the fakes are then matched to its entries by
    // name. A name without an entry fails the test but does not stop the loop, hence the check for
    // null before the entry is used.
    modules(const std::string &config, std::map<std::string, fake_module *> fakes)
    {
        list_ = csm_list_new();
        char token[CSM_TOKEN_SIZE];
        EXPECT_EQ(csm_parse_line(list_, config.c_str(), token), 0) << config;
        for (auto &[name, fake] : fakes) {
            csm_entry *e = csm_entry_find(list_, name.c_str());
            EXPECT_NE(e, nullptr) << name;
            if (e == nullptr)
                continue;
            csm_iface *f = csm_iface_new();
            f->csm_init_sec_context = f_init;
            f->csm_accept_sec_context = f_accept;
            // A switch that is off leaves the slot as csm_iface_new made it, which lets a test
            // show a module without that function.
            if (fake->inquires)
                f->csm_inquire_context = f_inquire;
            if (fake->wraps)
                f->csm_wrap = f_wrap;
            if (fake->unwraps)
                f->csm_unwrap = f_unwrap;
            if (fake->has_delete)
                f->csm_delete_sec_context = f_delete;
            f->csm_free_sec_context = f_free_sec;
            f->csm_free_buffer = f_free_buffer;
            e->iface = f;
            e->module_ctx = fake;
            // The entry is marked as loaded, with its interface and context already filled in, so
            // the fakes stand in without a library file.
            e->load_state = CSM_LOADED;
        }
    }
    ~modules() { csm_list_free_entries(list_); }
    csm_list *list() const { return list_; }

private:
    csm_list *list_ = nullptr;
};

// A tail in memory: writes are kept, reads come from a queue.
struct memory_tail {
    csm_tailio io{};
    std::vector<std::string> written;
    std::deque<std::string> to_read;
    std::string current;
    int32_t reads = 0, flushes = 0;

    // The callbacks have no captures and so fit plain function pointers; they find the object
    // through io.user. That pointer is fixed here, so the object must not be copied or moved
    // afterwards.
    memory_tail()
    {
        io.user = this;
        io.write = [](csm_tailio *t, csm_buffer *b) -> int32_t {
            static_cast<memory_tail *>(t->user)->written.push_back(text_of(b));
            return static_cast<int32_t>(b->length);
        };
        io.read = [](csm_tailio *t, csm_buffer **b) -> int32_t {
            auto *m = static_cast<memory_tail *>(t->user);
            ++m->reads;
            // An empty queue answers -1, so a chain that reads more often than the script allows
            // gets an error and does not wait.
            if (m->to_read.empty())
                return -1;
            // The string is kept in the object because the buffer only points into it. The data is
            // valid until the next read replaces it.
            m->current = m->to_read.front();
            m->to_read.pop_front();
            t->in.data = m->current.data();
            t->in.length = static_cast<uint32_t>(m->current.size());
            *b = &t->in;
            return static_cast<int32_t>(t->in.length);
        };
        // A flush empties the buffer and reports 1, but adds nothing to written, so flushed data
        // is seen in the count alone.
        io.flush = [](csm_tailio *t, csm_buffer *b) -> int32_t {
            ++static_cast<memory_tail *>(t->user)->flushes;
            b->length = 0;
            return 1;
        };
    }
};

} // namespace csm_chain_test

#endif
