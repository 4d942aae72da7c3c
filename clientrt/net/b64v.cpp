// The base64 variant of the connect exchange.  The decoding table is a constant, so that
// concurrent first uses need no guard.
#include "net/b64v.h"

#include <array>

namespace {

// A character's position is its 6-bit value: 'A' is 0, 'a' 26, '0' 52, '.' 62 and '_' 63. The
// decoding table is derived from this string, so both directions change together.
constexpr char b64v_alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";

// Zero-filled first, so a character outside the alphabet decodes like 'A' and raises no error.
constexpr std::array<unsigned char, 256> b64v_values = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(b64v_alphabet[i])] = static_cast<unsigned char>(i);
    return t;
}();

// The cast keeps a negative char from indexing in front of the table.
unsigned b64v_value(char c) { return b64v_values[static_cast<unsigned char>(c)]; }

} // namespace

void b64v_encode(const unsigned char *source, char *destination, int32_t n)
{
    int32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t group = uint32_t(source[i]) << 16 | uint32_t(source[i + 1]) << 8 | source[i + 2];
        *destination++ = b64v_alphabet[group >> 18 & 63];
        *destination++ = b64v_alphabet[group >> 12 & 63];
        *destination++ = b64v_alphabet[group >> 6 & 63];
        *destination++ = b64v_alphabet[group & 63];
    }
    // For n above 0, 0 to 2 bytes are left; a negative n matches neither branch. One byte 0xFF
    // gives 63 and 3 << 4 = 48, the text "_w".
    int32_t rest = n - i;
    if (rest == 1) {
        *destination++ = b64v_alphabet[source[i] >> 2];
        *destination++ = b64v_alphabet[(source[i] & 3) << 4];
    } else if (rest == 2) {
        // 16 bits split into 6, 6 and 4; the last 4 move up two places with zeros below.
        uint32_t group = uint32_t(source[i]) << 8 | source[i + 1];
        *destination++ = b64v_alphabet[group >> 10 & 63];
        *destination++ = b64v_alphabet[group >> 4 & 63];
        *destination++ = b64v_alphabet[(group & 15) << 2];
    }
}

void b64v_decode(const char *source, unsigned char *destination, int32_t n)
{
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint32_t group = b64v_value(source[i]) << 18 | b64v_value(source[i + 1]) << 12 |
                         b64v_value(source[i + 2]) << 6 | b64v_value(source[i + 3]);
        *destination++ = static_cast<unsigned char>(group >> 16);
        *destination++ = static_cast<unsigned char>(group >> 8);
        *destination++ = static_cast<unsigned char>(group);
    }
    // A single leftover character carries 6 bits, too few for a byte, and is dropped.
    int32_t rest = n - i;
    if (rest == 2) {
        *destination++ =
            static_cast<unsigned char>(b64v_value(source[i]) << 2 | b64v_value(source[i + 1]) >> 4);
    } else if (rest == 3) {
        // 18 bits hold two bytes; the lowest 2 are ignored whatever their value.
        uint32_t group = b64v_value(source[i]) << 12 | b64v_value(source[i + 1]) << 6 |
                         b64v_value(source[i + 2]);
        *destination++ = static_cast<unsigned char>(group >> 10);
        *destination++ = static_cast<unsigned char>(group >> 2);
    }
}
