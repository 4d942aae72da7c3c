// Session messages for the server's statement tests, written and read at the byte level:
// the big-endian fields and counted texts of a batch, the batches the tests send most, and a
// reply read message by message up to its SQ_EOT.
#ifndef SERVER_TESTS_SQLI_BATCH_H
#define SERVER_TESTS_SQLI_BATCH_H

#include "server_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace srv_test {

inline bytes be16(int v) { return bytes{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
inline bytes be32(int64_t v)
{
    return be16(static_cast<int>((v >> 16) & 0xFFFF)) + be16(static_cast<int>(v & 0xFFFF));
}
inline bytes counted(const bytes &s)
{
    return be16(static_cast<int>(s.size())) + s + (s.size() % 2 ? bytes(1, '\0') : "");
}
inline int16_t short_at(const bytes &b, size_t at)
{
    return static_cast<int16_t>((uint8_t(b[at]) << 8) | uint8_t(b[at + 1]));
}
inline int32_t long_at(const bytes &b, size_t at)
{
    return static_cast<int32_t>((uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
                                (uint32_t(uint8_t(b[at + 2])) << 8) | uint8_t(b[at + 3]));
}

inline const bytes eot = hex("000C");
// A statement run once and released.
inline bytes run(const bytes &text) { return hex("0001 0000") + counted(text) + hex("0016 0007 000B") + eot; }
// A statement prepared and described, kept for a cursor.
inline bytes prepare(const bytes &text) { return hex("0002 0000") + counted(text) + hex("0016 0031") + eot; }

// A reply read message by message up to its SQ_EOT.
struct message {
    int code;
    bytes body;
};
struct reply_read {
    std::vector<message> msgs;
    bytes raw;
    bool ended = false;   // its SQ_EOT came
    // The codes, as text ("14 14 15 12").
    std::string codes() const
    {
        std::string s;
        for (const message &m : msgs)
            s += (s.empty() ? "" : " ") + std::to_string(m.code);
        return s;
    }
    // The error number of its first SQ_ERR, or 0.
    int error() const
    {
        for (const message &m : msgs)
            if (m.code == SQ_ERR)
                return short_at(m.body, 0);
        return 0;
    }
};

// Reads one reply; ext: version 311's extended descriptions and 32-bit row lengths.  A
// reply code the reader does not know fails the test.
inline reply_read read_reply(int fd, bool ext = true, int timeout_ms = 10000)
{
    reply_read r;
    auto take = [&](size_t n, bytes *into) {
        bytes b = raw_recv(fd, n, timeout_ms);
        r.raw += b;
        if (into != nullptr)
            *into += b;
        return b.size() == n;
    };
    auto counted_field = [&](bytes *into) {
        bytes n;
        if (!take(2, &n))
            return false;
        *into += n;
        const size_t len = static_cast<size_t>(uint16_t(short_at(n, 0)));
        return take(len + len % 2, into);
    };
    for (;;) {
        bytes c;
        if (!take(2, &c))
            return r;
        message m{short_at(c, 0), {}};
        bool ok = true;
        switch (m.code) {
        case SQ_EOT:
            r.msgs.push_back(m);
            r.ended = true;
            return r;
        case SQ_DESCRIBE: {
            ok = take(14, &m.body);
            if (ok) {
                const size_t cols = static_cast<size_t>(short_at(m.body, 10)),
                             names = static_cast<size_t>(uint16_t(short_at(m.body, 12)));
                // An extended column: its owner and type names counted (named and
                // distinct types have them), the fixed fields around them.
                for (size_t i = 0; ok && i < cols; ++i)
                    ok = ext ? take(12, &m.body) && counted_field(&m.body) && counted_field(&m.body) &&
                                   take(12, &m.body)
                             : take(8, &m.body);
                ok = ok && take(names + names % 2, &m.body);
            }
            break;
        }
        case SQ_TUPLE: {
            ok = take(ext ? 6 : 4, &m.body);
            if (ok) {
                const size_t n =
                    static_cast<size_t>(ext ? uint32_t(long_at(m.body, 2)) : uint16_t(short_at(m.body, 2)));
                ok = take(n + n % 2, &m.body);
            }
            break;
        }
        case SQ_PUTERR:
            ok = take(4, &m.body);
            [[fallthrough]];
        case SQ_ERR:
            ok = ok && take(6, &m.body) && counted_field(&m.body);
            break;
        case SQ_DONE:
            ok = take(14, &m.body);
            break;
        case SQ_TUPID:
            ok = take(4, &m.body);
            break;
        case SQ_TXSTATE:
            ok = take(2, &m.body);
            break;
        case SQ_COST:
            ok = take(8, &m.body);
            break;
        case SQ_CLOSE:
            break;
        case SQ_XACTSTAT:
            ok = take(6, &m.body);
            break;
        default:
            ADD_FAILURE() << "reply code " << m.code << " after " << to_hex(r.raw);
            return r;
        }
        if (!ok)
            return r;
        r.msgs.push_back(m);
    }
}

} // namespace srv_test

#endif
