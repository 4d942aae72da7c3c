// The module's messages: a 2-byte type, a 2-byte payload length and the payload, all
// big-endian.  Tokens are built in host buffer records and received bytes are kept in the
// context's input record until a whole message is there.  Every reader here stays inside
// the bytes it is given.
#include <cstring>

#include <openssl/crypto.h>

#include "pwcsm/pwcsm.h"

namespace pwcsm {

namespace {

uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

void put16(unsigned char *p, size_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

} // namespace

void *mem_alloc(const csm_services *svc, size_t n) { return svc->memory->mem_alloc(n); }

void mem_free(const csm_services *svc, void *block)
{
    if (block != nullptr)
        svc->memory->mem_free(block);
}

// OPENSSL_cleanse is used because a plain memset just before the release may be dropped as a dead
// store. n is the count of bytes to clear and must not exceed the block.
void mem_wipe_free(const csm_services *svc, void *block, size_t n)
{
    if (block == nullptr)
        return;
    OPENSSL_cleanse(block, n);
    svc->memory->mem_free(block);
}

// Replaces the block instead of growing it in place: the new one is filled before the old one is
// released, so a false return leaves data and length as they were, and data may even point into
// the record itself.
bool buffer_append(const csm_services *svc, csm_buffer *b, const void *data, size_t n)
{
    if (n == 0)
        return true;
    const size_t old = b->length;
    if (n > UINT32_MAX - old)
        return false;
    auto *grown = static_cast<unsigned char *>(mem_alloc(svc, old + n));
    if (grown == nullptr)
        return false;
    if (old > 0)
        std::memcpy(grown, b->data, old);
    std::memcpy(grown + old, data, n);
    mem_wipe_free(svc, b->data, old);
    b->data = grown;
    b->length = static_cast<uint32_t>(old + n);
    return true;
}

void buffer_wipe(const csm_services *svc, csm_buffer *b)
{
    if (b == nullptr)
        return;
    mem_wipe_free(svc, b->data, b->length);
    b->data = nullptr;
    b->length = 0;
}

void buffer_consume(const csm_services *svc, csm_buffer *b, size_t n)
{
    if (n >= b->length) {
        buffer_wipe(svc, b);
        return;
    }
    auto *p = static_cast<unsigned char *>(b->data);
    const size_t rest = b->length - n;
    std::memmove(p, p + n, rest);
    // buffer_wipe clears just b->length bytes, so the vacated tail has to be cleansed here. With
    // length 10 and n = 4, six bytes move down and bytes 6 to 9 are cleared.
    OPENSSL_cleanse(p + rest, n);
    b->length = static_cast<uint32_t>(rest);
}

bool message_append(const csm_services *svc, csm_buffer *token, uint16_t type, const void *payload, size_t n)
{
    if (n > 0xFFFF)
        return false;
    unsigned char head[4];
    put16(head, type);
    put16(head + 2, n);
    const uint32_t before = token->length;
    if (!buffer_append(svc, token, head, sizeof head))
        return false;
    if (!buffer_append(svc, token, payload, n)) {
        // The header is already in the record, so the length goes back to hide it; otherwise the
        // token would end in a header without its payload.
        token->length = before;
        return false;
    }
    return true;
}

// Returns 0 while bytes are still lacking and leaves the outputs unset. The payload points into
// the record, so it goes stale once the record is appended to, consumed or wiped.
int32_t message_peek(const csm_buffer *in, uint16_t *type, const unsigned char **payload, size_t *n)
{
    if (in == nullptr || in->length < 4)
        return 0;
    const auto *p = static_cast<const unsigned char *>(in->data);
    const size_t len = be16(p + 2);
    if (in->length - 4 < len)
        return 0;
    *type = be16(p);
    *payload = p + 4;
    *n = len;
    return 1;
}

// out needs room for n + 6 bytes. A 64-byte value starting with 0xa1 gets the zero byte, so count
// is 65 and 70 bytes are written, starting 03 44 00 02 41 00.
size_t key_payload(const unsigned char *value, size_t n, unsigned char *out)
{
    // A value whose length in bits is a multiple of 32 gets a zero byte in front.
    const bool pad = n > 0 && (value[0] & 0x80) != 0 && n % 4 == 0;
    const size_t count = n + (pad ? 1 : 0);
    out[0] = 0x03;
    out[1] = static_cast<unsigned char>(count + 3);
    out[2] = 0x00;
    out[3] = 0x02;
    out[4] = static_cast<unsigned char>(count);
    size_t at = 5;
    if (pad)
        out[at++] = 0x00;
    std::memcpy(out + at, value, n);
    return at + n;
}

bool key_value(const unsigned char *payload, size_t n, const unsigned char **value, size_t *len)
{
    if (n < 6 || payload[0] != 0x03 || payload[2] != 0x00 || payload[3] != 0x02)
        return false;
    const size_t count = payload[4];
    const bool pad = payload[5] == 0x00;
    // With a count of 0 the count - 1 below would wrap.
    if (pad && count == 0)
        return false;
    const size_t head = pad ? 6 : 5;
    const size_t vlen = pad ? count - 1 : count;
    if (n != head + vlen)
        return false;
    // 16 or 17 32-bit words.
    if (vlen < 61 || vlen > 68)
        return false;
    *value = payload + head;
    *len = vlen;
    return true;
}

bool error_fields(const unsigned char *payload, size_t n, int32_t *code, char *text, size_t size)
{
    if (n < 2)
        return false;
    *code = static_cast<int16_t>(be16(payload));
    // The text stays empty unless it has its zero byte, is under 20 characters and fits in size;
    // the code is reported in either case.
    text[0] = '\0';
    const auto *rest = payload + 2;
    const size_t rest_n = n - 2;
    const auto *nul = static_cast<const unsigned char *>(std::memchr(rest, '\0', rest_n));
    if (nul != nullptr) {
        const size_t len = static_cast<size_t>(nul - rest);
        if (len < 20 && len < size) {
            std::memcpy(text, rest, len);
            text[len] = '\0';
        }
    }
    return true;
}

bool password_fields(const unsigned char *payload, size_t n, password_items *out)
{
    if (n < 2)
        return false;
    const size_t l = be16(payload);
    // The first test keeps n - 2 - l from wrapping and the second leaves room for the two bytes of
    // m. At n = 12 and l = 8, m sits at offset 10 and can only be 0.
    if (l > n - 2 || n - 2 - l < 2)
        return false;
    const size_t m = be16(payload + 2 + l);
    if (m > n - 4 - l)
        return false;
    out->secret = payload + 2;
    out->secret_len = l;
    out->second = payload + 4 + l;
    out->second_len = m;
    return true;
}

} // namespace pwcsm
