// Replies written field by field for the scripted association, and the message codes read
// back from what a statement sent.  Free of the test framework, like the scripted session.
#ifndef CLIENTRT_SQLRT_TESTS_SQLI_WIRE_H
#define CLIENTRT_SQLRT_TESTS_SQLI_WIRE_H

#include "sqlrt/wire/sqli_msgcodes.h"
#include "sqlrt/tests/sqli_script.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sqli_script {

// The fields of a reply in the server's byte order.  A test that writes messages of its own
// derives from it with itself as the argument, so that every field chains.
template <class self>
struct wire_of {
    bytes out;
    self &s(int v)
    {
        out.push_back(static_cast<unsigned char>((v >> 8) & 0xff));
        out.push_back(static_cast<unsigned char>(v & 0xff));
        return me();
    }
    self &l(int64_t v)
    {
        for (int sh = 24; sh >= 0; sh -= 8)
            out.push_back(static_cast<unsigned char>((v >> sh) & 0xff));
        return me();
    }
    // The text's bytes; padded, a text of odd length is followed by a zero byte.
    self &raw(const std::string &t, bool pad = false)
    {
        out.insert(out.end(), t.begin(), t.end());
        if (pad && t.size() % 2 != 0)
            out.push_back(0);
        return me();
    }
    // A text with its length in front, padded to a whole number of shorts.
    self &str(const std::string &t) { return s(static_cast<int>(t.size())).raw(t, true); }
    self &add(const bytes &b)
    {
        out.insert(out.end(), b.begin(), b.end());
        return me();
    }
    // SQ_DONE with the warning flags and no rows, serial or row id.
    self &done(int warn = 0) { return s(SQ_DONE).s(warn).s(0).s(0).s(0).s(0).s(0).s(0); }
    // SQ_ERR of sqlcode, ISAM error 0, offset 0 and the message.
    self &err(int code, const std::string &message = {}) { return s(SQ_ERR).s(code).s(0).s(0).str(message); }
    self &eot() { return s(SQ_EOT); }

private:
    self &me() { return static_cast<self &>(*this); }
};

struct wire : wire_of<wire> {};

// The message codes of a sent stream, read with the fields of the messages that statements
// and cursors send: a command's text, a cursor name, a statement id, a fetch's buffer size,
// and short values bound.
inline std::vector<int> codes_of(const bytes &b)
{
    std::vector<int> out;
    size_t at = 0;
    auto get = [&](size_t i) { return (b[i] << 8) | b[i + 1]; };
    while (at + 2 <= b.size()) {
        const int code = get(at);
        out.push_back(code);
        at += 2;
        switch (code) {
        case SQ_COMMAND:
        case SQ_PREPARE: {
            const int len = get(at + 2);
            at += 4 + static_cast<size_t>(len + (len & 1));
            break;
        }
        case SQ_CURNAME: {
            const int len = get(at);
            at += 2 + static_cast<size_t>(len + (len & 1));
            break;
        }
        case SQ_ID:
        case SQ_NFETCH:   // the buffer size (no fetch-array size to these servers)
            at += 2;
            break;
        case SQ_BIND: {
            // Only short values here: type, indicator, precision and two data bytes.
            const int n = get(at);
            at += 2 + static_cast<size_t>(n) * 8;
            break;
        }
        default:
            break;
        }
    }
    return out;
}

} // namespace sqli_script

#endif
