// The small readers of numbers, hexadecimal fields, tokens and strings that every object
// file loader uses, and the byte-sequence arithmetic of character maps.  Each reader is
// written once over a byte source: a stream read through the hooks, or the bytes of a whole
// file held by a zq_in.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "lc_readers.h"
#include "lc_support.h"

namespace {

void mark_malformed(int32_t *err)
{
    if (err != nullptr)
        *err = ZQ_ENOFILE;
}

int hex_value(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A stream read through the hooks, one byte at a time.
struct stream_source {
    FILE *stream;
    int get() { return _zq_ext_getc(stream); }
    void unget(int c)
    {
        if (c != EOF)
            _zq_ext_ungetc(c, stream);
    }
};

// The bytes of a file in memory.
struct memory_source {
    zq_in &in;
    int get() { return in.get(); }
    void unget(int c) { in.unget(c); }
};

// Skips white space and returns the first other character (not given back).
template <typename Src>
int first_after_space(Src &s)
{
    int c;
    do
        c = s.get();
    while (c != EOF && is_space(c));
    return c;
}

int clamp_len(int32_t len) { return len < 0 ? 0 : len > 4 ? 4 : len; }

template <typename Src>
void skip_space(Src &s)
{
    s.unget(first_after_space(s));
}

// The first character is kept whatever it is, then up to 39 decimal digits (later ones are
// read and dropped): a number when the kept text is digits after an optional sign, the
// value clamped to 32 bits.
template <typename Src>
int32_t read_int(Src &s, int32_t *err)
{
    int c = first_after_space(s);
    if (c == EOF) {
        mark_malformed(err);
        return 0;
    }
    bool negative = c == '-';
    bool signed_text = c == '-' || c == '+';
    int kept = 1;
    int digits = 0;
    uint64_t v = 0;
    constexpr uint64_t past = uint64_t{INT32_MAX} + 2; // beyond either limit
    if (is_digit(c)) {
        v = static_cast<uint64_t>(c - '0');
        digits = 1;
    }
    while (is_digit(c = s.get())) {
        if (kept < 40) {
            ++kept;
            ++digits;
            if (v < past)
                v = v * 10 + static_cast<uint64_t>(c - '0');
        }
    }
    s.unget(c);
    if (digits == 0 || (!signed_text && digits != kept)) {
        mark_malformed(err);
        return 0;
    }
    if (negative)
        return v > uint64_t{INT32_MAX} + 1 ? INT32_MIN : static_cast<int32_t>(-static_cast<int64_t>(v));
    return v > uint64_t{INT32_MAX} ? INT32_MAX : static_cast<int32_t>(v);
}

template <typename Src>
double read_double(Src &s, int32_t *err)
{
    char kept[81];
    size_t n = 0;
    int c = first_after_space(s);
    if (c == EOF) {
        mark_malformed(err);
        return 0.0;
    }
    kept[n++] = static_cast<char>(c);
    while (n < sizeof kept - 1) {
        c = s.get();
        if (!is_digit(c) && c != '+' && c != '-' && c != '.' && c != 'E' && c != 'e')
            break;
        kept[n++] = static_cast<char>(c);
        c = EOF;
    }
    s.unget(c);
    kept[n] = '\0';
    double v = 0.0;
    if (zq_parse_double(kept, n, &v) == 0) {
        mark_malformed(err);
        return 0.0;
    }
    return v;
}

template <typename Src>
uint32_t read_hex(Src &s, int32_t count, int32_t *err)
{
    uint32_t v = 0;
    int32_t n = count < 8 ? count : 8;
    for (int32_t i = 0; i < n; ++i) {
        int d = hex_value(s.get());
        if (d < 0) {
            mark_malformed(err);
            return v;
        }
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
}

template <typename Src>
int32_t read_token(Src &s, char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0)
        return ZQ_EBADARG;
    int32_t n = 0;
    while (n < size - 1) {
        int c = s.get();
        if (c == EOF)
            break;
        if (is_space(c)) {
            s.unget(c);
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return n > 0 || size == 1 ? 0 : ZQ_ENOFILE;
}

// The bytes of a string as two hexadecimal digits each into s[0..len); false at a bad digit.
// The block is sized by the caller.
template <typename Src>
bool read_hex_bytes(Src &s, char *out, int32_t len)
{
    int32_t bad = 0;
    for (int32_t i = 0; i < len; ++i) {
        out[i] = static_cast<char>(read_hex(s, 2, &bad));
        if (bad != 0)
            return false;
    }
    return true;
}

char *no_memory(int32_t *err)
{
    if (err != nullptr)
        *err = ZQ_ENOMEM;
    return nullptr;
}

// A string whose length the source cannot bound: the block grows with the bytes actually
// read, so a length that the file does not hold costs no more memory than the file.
char *read_string_growing(stream_source &s, int32_t len, int32_t *err)
{
    size_t cap = static_cast<size_t>(len < 256 ? len : 256) + 4;
    char *out = static_cast<char *>(zq_mem_alloc(cap));
    if (out == nullptr)
        return no_memory(err);
    if (len > 0 && s.get() != ' ') {
        zq_mem_free(out);
        mark_malformed(err);
        return nullptr;
    }
    for (int32_t i = 0; i < len; ++i) {
        if (static_cast<size_t>(i) + 4 >= cap) {
            size_t wanted =
                cap * 2 - 4 < static_cast<size_t>(len) ? cap * 2 : static_cast<size_t>(len) + 4;
            char *grown = static_cast<char *>(zq_mem_alloc(wanted));
            if (grown == nullptr) {
                zq_mem_free(out);
                return no_memory(err);
            }
            memcpy(grown, out, static_cast<size_t>(i));
            zq_mem_free(out);
            out = grown;
            cap = wanted;
        }
        if (!read_hex_bytes(s, out + i, 1)) {
            zq_mem_free(out);
            mark_malformed(err);
            return nullptr;
        }
    }
    memset(out + len, 0, 4);
    skip_space(s);
    return out;
}

// From memory the bytes left bound the length: a string longer than they can hold is
// malformed before anything is allocated for it.
char *read_string_bounded(zq_in &in, int32_t len, int32_t *err)
{
    memory_source s{in};
    if (len > 0 && static_cast<size_t>(len) > (in.remaining() - (in.remaining() > 0)) / 2) {
        // Read what is there, as the stream form would, to leave the cursor where it stops.
        while (in.get() != EOF) {
        }
        mark_malformed(err);
        return nullptr;
    }
    char *out = static_cast<char *>(zq_mem_alloc(static_cast<size_t>(len) + 4));
    if (out == nullptr)
        return no_memory(err);
    if ((len > 0 && s.get() != ' ') || !read_hex_bytes(s, out, len)) {
        zq_mem_free(out);
        mark_malformed(err);
        return nullptr;
    }
    memset(out + len, 0, 4);
    skip_space(s);
    return out;
}

} // namespace

int zq_is_space(int c) { return is_space(c) ? 1 : 0; }

int zq_parse_double(const char *text, size_t n, double *out)
{
    // The files always write '.', whatever the process locale's decimal point is.
    const char *p = text;
    const char *end = text + n;
    while (p < end && is_space(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    std::chars_format form = std::chars_format::general;
    const char *digits = p;
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
        (hex_value(p[2]) >= 0 || (p[2] == '.' && end - p > 3 && hex_value(p[3]) >= 0))) {
        form = std::chars_format::hex;
        digits = p + 2;
    }
    if (digits == end || *digits == '-' || *digits == '+')
        return 0;
    double v = 0.0;
    auto r = std::from_chars(digits, end, v, form);
    if (r.ec == std::errc::invalid_argument)
        return 0;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: strtod's HUGE_VAL or zero.
        bool tiny = false;
        for (const char *e = digits; e + 1 < r.ptr; ++e)
            if (form == std::chars_format::hex ? (*e == 'p' || *e == 'P') : (*e == 'e' || *e == 'E')) {
                tiny = e[1] == '-';
                break;
            }
        v = tiny ? 0.0 : HUGE_VAL;
    }
    *out = negative ? -v : v;
    return 1;
}

void zq_skip_space(FILE *stream)
{
    stream_source s{stream};
    skip_space(s);
}

void zq_skip_space_general(zq_in &in)
{
    memory_source s{in};
    skip_space(s);
}

int32_t zq_read_int(FILE *stream, int32_t *err)
{
    stream_source s{stream};
    return read_int(s, err);
}

int32_t zq_read_int_general(zq_in &in, int32_t *err)
{
    memory_source s{in};
    return read_int(s, err);
}

double zq_read_double(FILE *stream, int32_t *err)
{
    stream_source s{stream};
    return read_double(s, err);
}

double zq_read_double(zq_in &in, int32_t *err)
{
    memory_source s{in};
    return read_double(s, err);
}

int32_t zq_read_hexdigit(FILE *stream, int32_t *err)
{
    int v = hex_value(_zq_ext_getc(stream));
    if (v < 0) {
        mark_malformed(err);
        return 0;
    }
    return v;
}

uint32_t zq_read_hex(FILE *stream, int32_t count, int32_t *err)
{
    stream_source s{stream};
    return read_hex(s, count, err);
}

uint32_t zq_read_hex_general(zq_in &in, int32_t count, int32_t *err)
{
    memory_source s{in};
    return read_hex(s, count, err);
}

uint32_t zq_read_hex32(FILE *stream, int32_t *err)
{
    zq_skip_space(stream);
    return zq_read_hex(stream, 8, err);
}


uint8_t zq_read_hexbyte(FILE *stream, int32_t *err)
{
    return static_cast<uint8_t>(zq_read_hex(stream, 2, err));
}

uint8_t zq_read_hexbyte(zq_in &in, int32_t *err)
{
    return static_cast<uint8_t>(zq_read_hex(in, 2, err));
}

int32_t zq_read_token(FILE *stream, char *buf, int32_t size)
{
    stream_source s{stream};
    return read_token(s, buf, size);
}

int32_t zq_read_token(zq_in &in, char *buf, int32_t size)
{
    memory_source s{in};
    return read_token(s, buf, size);
}

char *zq_read_string(FILE *stream, int32_t *err)
{
    int32_t bad = 0;
    int32_t len = zq_read_int(stream, &bad);
    if (bad != 0 || len < 0) {
        mark_malformed(err);
        return nullptr;
    }
    stream_source s{stream};
    return read_string_growing(s, len, err);
}

char *zq_read_string(zq_in &in, int32_t *err)
{
    int32_t bad = 0;
    int32_t len = zq_read_int(in, &bad);
    if (bad != 0 || len < 0) {
        mark_malformed(err);
        return nullptr;
    }
    return read_string_bounded(in, len, err);
}
void zq_bytes_add(const zq_bytes *src, int32_t offset, zq_bytes *dst)
{
    if (src == nullptr || dst == nullptr)
        return;
    *dst = *src;
    if (src->len < 1 || src->len > 4)
        return;
    uint64_t v = zq_bytes_value(src);
    uint64_t modulus = uint64_t{1} << (8 * src->len);
    v = (v + static_cast<uint64_t>(static_cast<int64_t>(offset))) & (modulus - 1);
    for (int i = src->len - 1; i >= 0; --i) {
        dst->b[i] = static_cast<unsigned char>(v & 0xFF);
        v >>= 8;
    }
}

int32_t zq_bytes_equal(const zq_bytes *a, const zq_bytes *b)
{
    if (a == nullptr || b == nullptr || a->len != b->len)
        return 0;
    return memcmp(a->b, b->b, static_cast<size_t>(clamp_len(a->len))) == 0 ? 1 : 0;
}

uint32_t zq_bytes_value(const zq_bytes *seq)
{
    if (seq == nullptr)
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < clamp_len(seq->len); ++i)
        v = (v << 8) | seq->b[i];
    return v;
}
