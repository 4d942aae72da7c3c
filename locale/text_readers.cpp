// The small readers of numbers, hexadecimal fields, tokens and strings that every object
// file loader uses, and the byte-sequence arithmetic of character maps.
#include <cerrno>
#include <climits>
#include <cstdlib>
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

void push_back(int c, FILE *stream)
{
    if (c != EOF)
        _zq_ext_ungetc(c, stream);
}

// Skips white space and returns the first other character (not pushed back).
int first_after_space(FILE *stream)
{
    int c;
    do
        c = _zq_ext_getc(stream);
    while (c != EOF && zq_is_space(c));
    return c;
}

int clamp_len(int32_t len) { return len < 0 ? 0 : len > 4 ? 4 : len; }

} // namespace

int zq_is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

void zq_skip_space(FILE *stream) { push_back(first_after_space(stream), stream); }

int32_t zq_read_int(FILE *stream, int32_t *err)
{
    char kept[41];
    size_t n = 0;
    int c = first_after_space(stream);
    if (c == EOF) {
        mark_malformed(err);
        return 0;
    }
    kept[n++] = static_cast<char>(c);
    while (is_digit(c = _zq_ext_getc(stream))) {
        if (n < sizeof kept - 1)
            kept[n++] = static_cast<char>(c);
    }
    push_back(c, stream);
    kept[n] = '\0';
    char *end = nullptr;
    long v = strtol(kept, &end, 10);
    if (end == kept) {
        mark_malformed(err);
        return 0;
    }
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

double zq_read_double(FILE *stream, int32_t *err)
{
    char kept[81];
    size_t n = 0;
    int c = first_after_space(stream);
    if (c == EOF) {
        mark_malformed(err);
        return 0.0;
    }
    kept[n++] = static_cast<char>(c);
    while (n < sizeof kept - 1) {
        c = _zq_ext_getc(stream);
        if (!is_digit(c) && c != '+' && c != '-' && c != '.' && c != 'E' && c != 'e')
            break;
        kept[n++] = static_cast<char>(c);
        c = EOF;
    }
    push_back(c, stream);
    kept[n] = '\0';
    char *end = nullptr;
    double v = strtod(kept, &end);
    if (end == kept) {
        mark_malformed(err);
        return 0.0;
    }
    return v;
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
    uint32_t v = 0;
    int32_t n = count < 8 ? count : 8;
    for (int32_t i = 0; i < n; ++i) {
        int c = _zq_ext_getc(stream);
        int d = hex_value(c);
        if (d < 0) {
            mark_malformed(err);
            return v;
        }
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    return v;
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

int32_t zq_read_token(FILE *stream, char *buf, int32_t size)
{
    if (buf == nullptr || size <= 0)
        return ZQ_EBADARG;
    int32_t n = 0;
    while (n < size - 1) {
        int c = _zq_ext_getc(stream);
        if (c == EOF)
            break;
        if (zq_is_space(c)) {
            _zq_ext_ungetc(c, stream);
            break;
        }
        buf[n++] = static_cast<char>(c);
    }
    buf[n] = '\0';
    return n > 0 || size == 1 ? 0 : ZQ_ENOFILE;
}

char *zq_read_string(FILE *stream, int32_t *err)
{
    int32_t bad = 0;
    int32_t len = zq_read_int(stream, &bad);
    if (bad != 0 || len < 0) {
        mark_malformed(err);
        return nullptr;
    }
    // The block grows with the bytes actually read, so a length that the file does not
    // hold costs no more memory than the file.
    size_t cap = static_cast<size_t>(len < 256 ? len : 256) + 4;
    char *s = static_cast<char *>(zq_mem_alloc(cap));
    if (s == nullptr) {
        if (err != nullptr)
            *err = ZQ_ENOMEM;
        return nullptr;
    }
    if (len > 0 && _zq_ext_getc(stream) != ' ') {
        zq_mem_free(s);
        mark_malformed(err);
        return nullptr;
    }
    for (int32_t i = 0; i < len; ++i) {
        if (static_cast<size_t>(i) + 4 >= cap) {
            size_t wanted =
                cap * 2 - 4 < static_cast<size_t>(len) ? cap * 2 : static_cast<size_t>(len) + 4;
            char *grown = static_cast<char *>(zq_mem_alloc(wanted));
            if (grown == nullptr) {
                zq_mem_free(s);
                if (err != nullptr)
                    *err = ZQ_ENOMEM;
                return nullptr;
            }
            memcpy(grown, s, static_cast<size_t>(i));
            zq_mem_free(s);
            s = grown;
            cap = wanted;
        }
        uint8_t b = zq_read_hexbyte(stream, &bad);
        if (bad != 0) {
            zq_mem_free(s);
            mark_malformed(err);
            return nullptr;
        }
        s[i] = static_cast<char>(b);
    }
    memset(s + len, 0, 4);
    zq_skip_space(stream);
    return s;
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
