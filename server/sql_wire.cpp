// The bounded reader of a client's bytes and the reply buffer of a batch.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sql_engine.h"
#include "sqlrt/wire/sqli_codec.h"

namespace vs {

// Delivers exactly n bytes or returns false, refilling buf_ as often as needed; a null out
// discards the bytes instead of storing them. Bytes taken before a failure stay consumed.
bool wire_in::take_more(unsigned char *out, size_t n)
{
    while (n > 0) {
        // Only an empty buffer may be bypassed, since bytes still waiting in buf_ come earlier in
        // the stream.
        if (at_ == have_ && out != nullptr && n >= sizeof buf_) {
            // A long field goes straight where it is wanted, without passing the buffer.
            const auto want = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
            const int32_t k = s_->read(reinterpret_cast<char *>(out), want);
            if (k <= 0) {
                failed_ = k < 0;
                return false;
            }
            out += k;
            n -= static_cast<size_t>(k);
            continue;
        }
        if (at_ == have_) {
            // Asks for a full buffer whatever n is; the surplus stays between at_ and have_ for
            // later calls.
            int32_t k = s_->read(buf_, sizeof buf_);
            if (k <= 0) {
                // A read of 0 also ends the call, but only a negative result counts as a failure.
                failed_ = k < 0;
                return false;
            }
            at_ = 0;
            have_ = static_cast<size_t>(k);
        }
        size_t m = std::min(n, have_ - at_);
        if (out != nullptr) {
            std::memcpy(out, buf_ + at_, m);
            out += m;
        }
        at_ += m;
        n -= m;
    }
    return true;
}

bool wire_in::short16(int32_t *v)
{
    unsigned char b[2];
    if (!take(b, 2))
        return false;
    *v = sqli_dec_short(b);
    return true;
}

bool wire_in::ushort16(int32_t *v)
{
    unsigned char b[2];
    if (!take(b, 2))
        return false;
    *v = sqli_dec_ushort(b);
    return true;
}

bool wire_in::long32(int32_t *v)
{
    unsigned char b[4];
    if (!take(b, 4))
        return false;
    *v = sqli_dec_long(b);
    return true;
}

// An over-long field still returns true, with out empty and the stream at the next field. too_long
// is never reset here, so the caller clears it first.
bool wire_in::counted(std::string *out, size_t max, bool *too_long)
{
    int32_t n;
    if (!ushort16(&n))
        return false;
    // Odd lengths carry a pad byte: n = 5 gives whole = 6, so one byte is skipped after the text.
    const size_t whole = static_cast<size_t>(n) + static_cast<size_t>(n & 1);
    if (static_cast<size_t>(n) > max) {
        *too_long = true;
        out->clear();
        return skip(whole);
    }
    out->assign(static_cast<size_t>(n), '\0');
    return take(reinterpret_cast<unsigned char *>(out->data()), out->size()) && skip(whole - out->size());
}

void wire_out::short16(int32_t v)
{
    unsigned char b[2];
    sqli_enc_short(v, b);
    out_.append(reinterpret_cast<char *>(b), 2);
}

void wire_out::long32(int32_t v)
{
    unsigned char b[4];
    sqli_enc_long(v, b);
    out_.append(reinterpret_cast<char *>(b), 4);
}

void wire_out::counted(std::string_view text)
{
    // Keeps the offset of the first count only, taken before its two bytes are appended.
    if (first_counted_ == std::string::npos)
        first_counted_ = out_.size();
    short16(static_cast<int32_t>(text.size()));
    padded(text);
}

// Parity comes from this piece's size, not the reply's: 3 bytes become 4, and an empty piece adds
// nothing.
void wire_out::padded(std::string_view bytes)
{
    out_ += bytes;
    if (bytes.size() % 2 != 0)
        out_ += '\0';
}

} // namespace vs
