// Readers of the text form of object files (through the stream hooks), and the byte
// sequences of the character-map code.
#ifndef LOCALE_LC_READERS_H
#define LOCALE_LC_READERS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lc_input.h"

// The readers that can meet a malformed field store 8 in *err (when err is not null) at an
// end of file or a character that does not belong, and leave *err alone otherwise, so one
// error word can collect a whole record.  "White space" is the ASCII space class.  Each
// reader comes in two forms: over a stream, read through the hooks a character at a time,
// and over the bytes of a file in memory (zq_in), which the loaders use.  Both read alike.

// 1 for the bytes of the space class: blank, tab, newline, vertical tab, form feed, return.
int zq_is_space(int c);

// Skips white space; the first other byte is pushed back.
void zq_skip_space(FILE *stream);
void zq_skip_space_general(zq_in &in);
// Skips white space, keeps the next character whatever it is (a sign), then up to 39
// decimal digits (further digits are read and dropped); the first other character is
// pushed back.  The kept text as a number, clamped to 32 bits; 8 when it does not begin
// with a number.
int32_t zq_read_int(FILE *stream, int32_t *err);
int32_t zq_read_int_general(zq_in &in, int32_t *err);
// Skips white space, keeps the next character, then up to 79 characters of digits, '+',
// '-', '.', 'E', 'e'; the first other is pushed back.  The text as a double; 8 when it does
// not begin with a number.
double zq_read_double(FILE *stream, int32_t *err);
double zq_read_double(zq_in &in, int32_t *err);
// Exactly min(count, 8) hexadecimal digits of either case, no white space skipped, first
// digit most significant.  8 at an end of file or another character (which is consumed).
uint32_t zq_read_hex(FILE *stream, int32_t count, int32_t *err);
uint32_t zq_read_hex_general(zq_in &in, int32_t count, int32_t *err);
// Skips white space, then zq_read_hex of 8.
uint32_t zq_read_hex32(FILE *stream, int32_t *err);
inline uint32_t zq_read_hex32(zq_in &in, int32_t *err);
// One hexadecimal digit as 0..15; any other character gives 0 and 8.
int32_t zq_read_hexdigit(FILE *stream, int32_t *err);
// Two hexadecimal digits, the first the high half.
uint8_t zq_read_hexbyte(FILE *stream, int32_t *err);
uint8_t zq_read_hexbyte(zq_in &in, int32_t *err);
// Reads up to size - 1 characters until white space (pushed back) or the end of the file
// into buf, terminated.  0, or 8 when no character could be read, 9 for a bad buffer.
int32_t zq_read_token(FILE *stream, char *buf, int32_t size);
int32_t zq_read_token(zq_in &in, char *buf, int32_t size);
// A length-prefixed string: decimal length L, then for L > 0 one blank and L bytes as two
// hexadecimal digits each, then white space skipped.  A new block (zq_mem_alloc) of the L
// bytes and four zero bytes, or null with *err 8 (malformed or negative length, missing
// blank, bad digit, end of file) or 3 (no memory).  From memory a length that the bytes
// left cannot hold is malformed before any block is sized from it.
char *zq_read_string(FILE *stream, int32_t *err);
char *zq_read_string(zq_in &in, int32_t *err);
// The C runtime's strtod reading of the n bytes at text (blanks, a sign, a decimal or
// hexadecimal number, inf, nan) without its dependence on the process locale: 1 with *out
// set, 0 when the text does not begin with a number.
int zq_parse_double(const char *text, size_t n, double *out);

// The memory forms of the three readers that parse most of a file, inline for their common
// case (digits that end inside the bytes); anything else goes to the general form.
inline bool zq_in_space(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

inline void zq_skip_space(zq_in &in)
{
    const unsigned char *p = in.pos();
    const unsigned char *end = p + in.remaining();
    while (p < end && zq_in_space(*p))
        ++p;
    if (p == end) {
        zq_skip_space_general(in); // meets the end as a stream does
        return;
    }
    in.skip(static_cast<size_t>(p - in.pos()));
}

inline int32_t zq_read_int(zq_in &in, int32_t *err)
{
    const unsigned char *p = in.pos();
    const unsigned char *end = p + in.remaining();
    while (p < end && zq_in_space(*p))
        ++p;
    const unsigned char *digits = p;
    int32_t v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 9)
        v = v * 10 + (*p++ - '0');
    if (p == digits || p == end || (*p >= '0' && *p <= '9'))
        return zq_read_int_general(in, err);
    in.skip(static_cast<size_t>(p - in.pos()));
    return v;
}

// The value of each byte as a hexadecimal digit of either case, or -1.
struct zq_hex_table {
    int8_t v[256];
};
inline constexpr zq_hex_table zq_hex_digits = [] {
    zq_hex_table t{};
    for (int c = 0; c < 256; ++c)
        t.v[c] = static_cast<int8_t>(c >= '0' && c <= '9'   ? c - '0'
                                     : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                            : -1);
    return t;
}();

inline uint32_t zq_read_hex(zq_in &in, int32_t count, int32_t *err)
{
    if (count < 1 || count > 8 || in.remaining() < static_cast<size_t>(count))
        return zq_read_hex_general(in, count, err);
    const unsigned char *p = in.pos();
    uint32_t v = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t d = zq_hex_digits.v[p[i]];
        if (d < 0)
            return zq_read_hex_general(in, count, err);
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    in.skip(static_cast<size_t>(count));
    return v;
}

inline uint32_t zq_read_hex32(zq_in &in, int32_t *err)
{
    zq_skip_space(in);
    return zq_read_hex(in, 8, err);
}

// A byte sequence of the character-map code: 1 to 4 bytes, most significant first.
struct zq_bytes {
    int32_t len;
    unsigned char b[4];
};
// Copies src to dst and adds offset to it as a big-endian number of the same length; a
// carry or borrow out of the first byte is dropped.  A length outside 1..4 is copied
// unchanged.
void zq_bytes_add(const zq_bytes *src, int32_t offset, zq_bytes *dst);
// 1 when lengths and bytes are equal, else 0.
int32_t zq_bytes_equal(const zq_bytes *a, const zq_bytes *b);
// The bytes as a big-endian number; 0 for a length of 0 or less, 4 bytes at most.
uint32_t zq_bytes_value(const zq_bytes *seq);

#endif
