// A peer's bytes as the password module meets them.  The input is read three ways: as a run
// of messages through the message reader and the field readers of each message type; as the
// tokens a client sends a server context (the input cut into two tokens at its first byte's
// value); and as the data a context unwraps.  Every reader stays inside what it was given, a
// failed call leaves no context, and a successful one gives a known state.
#include "fuzz_check.h"
#include "pwcsm/tests/pwcsm_host.h"

#include <openssl/bn.h>

#include <cstring>

namespace {

pwtest::module *server_module = nullptr;

void read_messages(const uint8_t *data, size_t size)
{
    csm_buffer in{const_cast<uint8_t *>(data), static_cast<uint32_t>(size)};
    size_t at = 0;
    for (;;) {
        csm_buffer rest{static_cast<uint8_t *>(in.data) + at, static_cast<uint32_t>(size - at)};
        uint16_t type = 0;
        const unsigned char *payload = nullptr;
        size_t n = 0;
        if (pwcsm::message_peek(&rest, &type, &payload, &n) == 0)
            break;
        FUZZ_CHECK(payload == data + at + 4 && 4 + n <= size - at);
        const unsigned char *value = nullptr;
        size_t vlen = 0;
        if (pwcsm::key_value(payload, n, &value, &vlen))
            FUZZ_CHECK(value >= payload && value + vlen <= payload + n && vlen >= 61 && vlen <= 68);
        pwcsm::password_items items{};
        if (pwcsm::password_fields(payload, n, &items)) {
            FUZZ_CHECK(items.secret >= payload && items.secret + items.secret_len <= payload + n);
            FUZZ_CHECK(items.second >= payload && items.second + items.second_len <= payload + n);
        }
        int32_t code = 0;
        char text[20];
        if (pwcsm::error_fields(payload, n, &code, text, sizeof text))
            FUZZ_CHECK(std::memchr(text, '\0', sizeof text) != nullptr && code >= -32768 && code <= 32767);
        at += 4 + n;
    }
}

void as_client_tokens(const uint8_t *data, size_t size)
{
    if (size == 0)
        return;
    const size_t cut = 1 + data[0] % size;
    pwtest::bytes first(data + 1, data + (cut < size ? cut : size));
    pwtest::bytes second(data + (cut < size ? cut : size), data + size);
    pwtest::session s(server_module, server_module, "alice", "s3cret");
    for (const pwtest::bytes *t : {&first, &second}) {
        if (s.server.done || s.server.failed)
            break;
        bool again = s.step(s.server, s.client, t);
        for (int i = 0; again && i < 4 && !s.server.failed && !s.server.done; ++i)
            again = s.step(s.server, s.client, t);
        if (s.server.failed)
            FUZZ_CHECK(s.server.sec == nullptr);
        else
            FUZZ_CHECK(!s.server.states.empty() && s.server.states.back() >= 1 && s.server.states.back() <= 5);
    }
}

void as_data(const uint8_t *data, size_t size)
{
    pwtest::session s(server_module, server_module, "alice", "s3cret");
    s.run();
    FUZZ_CHECK(s.server.done);
    csm_buffer in{const_cast<uint8_t *>(data), static_cast<uint32_t>(size)};
    for (int i = 0; i < 64; ++i) {
        csm_buffer *out = nullptr;
        csm_status st{};
        if (server_module->iface.csm_unwrap(s.server.sec, &in, &out, &st) != 0) {
            FUZZ_CHECK(out == nullptr);
            break;
        }
        if (out != nullptr)
            pwtest::b_free(out);
        if (st.state != CSM_STATE_DONE_MORE)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // libcrypto keeps its own allocator.
    BN_free(BN_new());
    server_module = new pwtest::module(nullptr);
    FUZZ_CHECK(server_module->rc == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    read_messages(data, size);
    as_client_tokens(data, size);
    as_data(data, size);
    return 0;
}
