// The ways of the code sets to and from Unicode and the conversion of one text through
// them: UTF-8 and UTF-16 (native byte order) by their own rules, single-byte code sets by
// tables made from the language library's conversion files to and from UTF-8, other code
// sets one character at a time through those files.  A character is converted whole or not
// at all: one that the input ends inside is left for the next piece, an invalid one stops
// the conversion, nothing is ever replaced.
#include "lx_internal.h"

#include "zq_api.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <functional>
#include <utility>

namespace lx {

codec::~codec()
{
    if (to_utf8 != nullptr)
        zq_cv_unload(to_utf8);
    if (from_utf8 != nullptr)
        zq_cv_unload(from_utf8);
}

direct_file::~direct_file()
{
    if (handle != nullptr)
        zq_cv_unload(handle);
}

namespace {

// The language library's error words of a failed conversion.
constexpr int32_t zq_bad_char = 1;
constexpr int32_t zq_split = 7;
constexpr int32_t zq_full = 14;

// The error word of a conversion handle, read through the language library's hook, which
// the library's host may point at a word of its own (the client runtime keeps one per
// thread): cleared before a conversion, read after a failed one.
int32_t *error_word(zq_cv_handle *h) { return _zq_ext_errno(reinterpret_cast<zq_locale *>(h)); }

void clear_error(zq_cv_handle *h)
{
    if (int32_t *w = error_word(h); w != nullptr)
        *w = 0;
}

int32_t error_of(zq_cv_handle *h)
{
    const int32_t *w = error_word(h);
    return w != nullptr ? *w : 0;
}

inline uint16_t load16(const unsigned char *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void store16(unsigned char *p, uint16_t v) { std::memcpy(p, &v, 2); }

// UTF-8, strictly: no overlong forms, no surrogates, nothing past U+10FFFF.
struct utf8_way {
    static int32_t decode(const codec &, const unsigned char *s, int32_t left, uint32_t &cp, int32_t &used)
    {
        const uint32_t b0 = s[0];
        if (b0 < 0x80) {
            cp = b0;
            used = 1;
            return ok;
        }
        int32_t n;
        uint32_t c;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            n = 2;
            c = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            n = 3;
            c = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            n = 4;
            c = b0 & 0x07;
        } else {
            return bad_char;
        }
        for (int32_t i = 1; i < n; ++i) {
            if (i >= left)
                return split_char;
            const uint32_t b = s[i];
            if ((b & 0xC0) != 0x80)
                return bad_char;
            if (i == 1 && ((b0 == 0xE0 && b < 0xA0) || (b0 == 0xED && b > 0x9F) || (b0 == 0xF0 && b < 0x90) ||
                           (b0 == 0xF4 && b > 0x8F)))
                return bad_char;
            c = (c << 6) | (b & 0x3F);
        }
        cp = c;
        used = n;
        return ok;
    }

    static int32_t encode(const codec &, uint32_t cp, unsigned char *o, int32_t room, int32_t &wrote)
    {
        if (cp < 0x80) {
            if (room < 1)
                return output_full;
            o[0] = static_cast<unsigned char>(cp);
            wrote = 1;
        } else if (cp < 0x800) {
            if (room < 2)
                return output_full;
            o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
            o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            wrote = 2;
        } else if (cp < 0x10000) {
            if (room < 3)
                return output_full;
            o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
            o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            wrote = 3;
        } else {
            if (room < 4)
                return output_full;
            o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
            o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
            o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
            o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
            wrote = 4;
        }
        return ok;
    }
};

// UTF-16 in the machine's byte order; a surrogate must be one of a pair.
struct utf16_way {
    static int32_t decode(const codec &, const unsigned char *s, int32_t left, uint32_t &cp, int32_t &used)
    {
        if (left < 2)
            return split_char;
        const uint32_t u = load16(s);
        if (u < 0xD800 || u > 0xDFFF) {
            cp = u;
            used = 2;
            return ok;
        }
        if (u >= 0xDC00)
            return bad_char;
        if (left < 4)
            return split_char;
        const uint32_t u2 = load16(s + 2);
        if (u2 < 0xDC00 || u2 > 0xDFFF)
            return bad_char;
        cp = 0x10000 + ((u - 0xD800) << 10) + (u2 - 0xDC00);
        used = 4;
        return ok;
    }

    static int32_t encode(const codec &, uint32_t cp, unsigned char *o, int32_t room, int32_t &wrote)
    {
        if (cp < 0x10000) {
            if (room < 2)
                return output_full;
            store16(o, static_cast<uint16_t>(cp));
            wrote = 2;
            return ok;
        }
        if (room < 4)
            return output_full;
        store16(o, static_cast<uint16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        store16(o + 2, static_cast<uint16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        wrote = 4;
        return ok;
    }
};

struct single_way {
    static int32_t decode(const codec &c, const unsigned char *s, int32_t, uint32_t &cp, int32_t &used)
    {
        const int32_t v = c.to_ucs[s[0]];
        if (v < 0)
            return bad_char;
        cp = static_cast<uint32_t>(v);
        used = 1;
        return ok;
    }

    static int32_t encode(const codec &c, uint32_t cp, unsigned char *o, int32_t room, int32_t &wrote)
    {
        if (cp >= 0x10000 || c.from_bmp[cp] < 0)
            return bad_char;
        if (room < 1)
            return output_full;
        o[0] = static_cast<unsigned char>(c.from_bmp[cp]);
        wrote = 1;
        return ok;
    }
};

// One character through a conversion file into buf (room 8): 0 with the bytes read and
// written, or the library's error word.
int32_t file_step(zq_cv_handle *h, const unsigned char *s, int32_t len, unsigned char *buf, int32_t &read,
                  int32_t &wrote)
{
    const unsigned char *in = s;
    int32_t left = len;
    unsigned char *out = buf;
    int32_t room = 8;
    clear_error(h);
    if (zq_cv_mconv(h, nullptr, &in, &left, &out, &room, nullptr) != 0)
        return error_of(h) != 0 ? error_of(h) : zq_bad_char;
    read = static_cast<int32_t>(in - s);
    wrote = static_cast<int32_t>(out - buf);
    return 0;
}

// Other code sets, through the files: a character is found by giving the file one byte
// more at a time until it converts (the conversion of the shortest complete character).
// The caller holds the codec's lock.
struct multi_way {
    static int32_t decode(const codec &c, const unsigned char *s, int32_t left, uint32_t &cp, int32_t &used)
    {
        const int32_t most = left < c.max_len ? left : c.max_len;
        for (int32_t k = 1; k <= most; ++k) {
            unsigned char buf[8];
            int32_t read = 0, wrote = 0;
            const int32_t err = file_step(c.to_utf8, s, k, buf, read, wrote);
            if (err == zq_split)
                continue;
            if (err != 0 || read != k || wrote == 0)
                return bad_char;
            int32_t n = 0;
            if (utf8_way::decode(c, buf, wrote, cp, n) != ok || n != wrote)
                return bad_char;
            used = k;
            return ok;
        }
        return left < c.max_len ? split_char : bad_char;
    }

    static int32_t encode(const codec &c, uint32_t cp, unsigned char *o, int32_t room, int32_t &wrote)
    {
        unsigned char u8[4];
        int32_t n = 0;
        utf8_way::encode(c, cp, u8, 4, n);
        unsigned char buf[8];
        int32_t read = 0;
        if (file_step(c.from_utf8, u8, n, buf, read, wrote) != 0 || read != n || wrote == 0)
            return bad_char;
        if (wrote > room)
            return output_full;
        std::memcpy(o, buf, static_cast<size_t>(wrote));
        return ok;
    }
};

// No quick path: every character goes through the ways.
struct no_run {
    static void skip(const unsigned char *, int32_t &, int32_t, unsigned char *, int32_t &, int32_t) {}
};

// UTF-8 to UTF-16 takes runs of ASCII eight bytes at a time.
struct ascii_to_utf16 {
    static void skip(const unsigned char *in, int32_t &i, int32_t in_len, unsigned char *out, int32_t &o,
                     int32_t room)
    {
        while (in_len - i >= 8 && room - o >= 16) {
            uint64_t w;
            std::memcpy(&w, in + i, 8);
            if ((w & 0x8080808080808080ull) != 0)
                return;
            for (int k = 0; k < 8; ++k)
                store16(out + o + 2 * k, in[i + k]);
            i += 8;
            o += 16;
        }
    }
};

// UTF-16 to UTF-8 takes runs of ASCII four units at a time.
struct ascii_from_utf16 {
    static void skip(const unsigned char *in, int32_t &i, int32_t in_len, unsigned char *out, int32_t &o,
                     int32_t room)
    {
        constexpr int low_byte = std::endian::native == std::endian::little ? 0 : 1;
        while (in_len - i >= 8 && room - o >= 4) {
            uint64_t w;
            std::memcpy(&w, in + i, 8);
            if ((w & 0xFF80FF80FF80FF80ull) != 0)
                return;
            for (int k = 0; k < 4; ++k)
                out[o + k] = in[i + 2 * k + low_byte];
            i += 8;
            o += 4;
        }
    }
};

template <class D, class E, class Quick = no_run>
outcome run(const codec &from, const codec &to, const unsigned char *in, int32_t in_len, unsigned char *out,
            int32_t room)
{
    int32_t i = 0, o = 0;
    while (i < in_len) {
        Quick::skip(in, i, in_len, out, o, room);
        if (i >= in_len)
            break;
        uint32_t cp = 0;
        int32_t used = 0, wrote = 0;
        int32_t rc = D::decode(from, in + i, in_len - i, cp, used);
        if (rc == ok)
            rc = E::encode(to, cp, out + o, room - o, wrote);
        if (rc != ok)
            return {rc, i, o};
        i += used;
        o += wrote;
    }
    return {ok, i, o};
}

using runner = outcome (*)(const codec &, const codec &, const unsigned char *, int32_t, unsigned char *, int32_t);

template <class D> runner pick_target(codec::kind_t to)
{
    switch (to) {
    case codec::utf8: return run<D, utf8_way>;
    case codec::utf16: return run<D, utf16_way>;
    case codec::single: return run<D, single_way>;
    case codec::multi: return run<D, multi_way>;
    }
    return nullptr;
}

runner pick(codec::kind_t from, codec::kind_t to)
{
    if (from == codec::utf8 && to == codec::utf16)
        return run<utf8_way, utf16_way, ascii_to_utf16>;
    if (from == codec::utf16 && to == codec::utf8)
        return run<utf16_way, utf8_way, ascii_from_utf16>;
    switch (from) {
    case codec::utf8: return pick_target<utf8_way>(to);
    case codec::utf16: return pick_target<utf16_way>(to);
    case codec::single: return pick_target<single_way>(to);
    case codec::multi: return pick_target<multi_way>(to);
    }
    return nullptr;
}

// Fills a single-byte codec's tables from its two files.
void fill_single(codec &c)
{
    for (int32_t b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        unsigned char buf[8];
        int32_t read = 0, wrote = 0;
        uint32_t cp = 0;
        int32_t n = 0;
        c.to_ucs[b] = file_step(c.to_utf8, &byte, 1, buf, read, wrote) == 0 && read == 1 &&
                              utf8_way::decode(c, buf, wrote, cp, n) == ok && n == wrote
                          ? static_cast<int32_t>(cp)
                          : -1;
    }
    c.from_bmp = std::make_unique<int16_t[]>(0x10000);
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        c.from_bmp[cp] = -1;
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        unsigned char u8[4];
        int32_t n = 0;
        utf8_way::encode(c, cp, u8, 4, n);
        unsigned char buf[8];
        int32_t read = 0, wrote = 0;
        if (file_step(c.from_utf8, u8, n, buf, read, wrote) == 0 && read == n && wrote == 1)
            c.from_bmp[cp] = buf[0];
    }
}

zq_cv_handle *open_file(const std::string &name)
{
    zq_cv_handle *h = nullptr;
    if (zq_iconv_open1(&h, name.c_str()) != 0) {
        zq_cv_unload(h);
        return nullptr;
    }
    return h;
}

} // namespace

std::string cv_file_name(const std::string &folder, uint16_t from, uint16_t to)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.cvo", from, to);
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + "cv9" + '\xFF' + name;
}

std::shared_ptr<codec> make_codec(uint16_t number, const std::string &folder)
{
    auto c = std::make_shared<codec>();
    c->number = number;
    if (number == cs_utf8) {
        c->kind = codec::utf8;
        c->max_len = 4;
        return c;
    }
    if (number == cs_utf16) {
        c->kind = codec::utf16;
        c->min_len = 2;
        c->max_len = 4;
        return c;
    }
    if (number == cs_none)
        return nullptr;
    c->to_utf8 = open_file(cv_file_name(folder, number, cs_utf8));
    c->from_utf8 = open_file(cv_file_name(folder, cs_utf8, number));
    if (c->to_utf8 == nullptr || c->from_utf8 == nullptr)
        return nullptr;
    c->min_len = c->to_utf8->n[4] > 0 ? c->to_utf8->n[4] : 1;
    c->max_len = c->to_utf8->n[5] > 0 ? c->to_utf8->n[5] : 1;
    if (c->max_len == 1 && c->to_utf8->source_shifts == 0) {
        c->kind = codec::single;
        fill_single(*c);
        zq_cv_unload(c->to_utf8);
        zq_cv_unload(c->from_utf8);
        c->to_utf8 = nullptr;
        c->from_utf8 = nullptr;
    } else {
        c->kind = codec::multi;
    }
    return c;
}

std::shared_ptr<direct_file> open_direct(uint16_t from, uint16_t to, const std::string &folder)
{
    zq_cv_handle *h = open_file(cv_file_name(folder, from, to));
    if (h == nullptr)
        return nullptr;
    auto f = std::make_shared<direct_file>();
    f->handle = h;
    return f;
}

outcome convert(const codec &from, const codec &to, const unsigned char *in, int32_t in_len,
                unsigned char *out, int32_t room)
{
    const runner r = pick(from.kind, to.kind);
    // The files of a multi-byte code set keep an error word: one conversion at a time.  Two
    // codecs' locks are taken in the order of their addresses, so that conversions A to B
    // and B to A on two threads cannot each hold the lock the other waits for.
    const codec *first = from.kind == codec::multi ? &from : nullptr;
    const codec *second = to.kind == codec::multi && &to != &from ? &to : nullptr;
    if (first != nullptr && second != nullptr && std::less<const codec *>()(second, first))
        std::swap(first, second);
    std::unique_lock<std::mutex> a, b;
    if (first != nullptr)
        a = std::unique_lock<std::mutex>(first->lock);
    if (second != nullptr)
        b = std::unique_lock<std::mutex>(second->lock);
    return r(from, to, in, in_len, out, room);
}

outcome convert_direct(direct_file &file, const unsigned char *in, int32_t in_len, unsigned char *out,
                       int32_t room)
{
    std::lock_guard<std::mutex> hold(file.lock);
    const unsigned char *ip = in;
    int32_t left = in_len;
    unsigned char *op = out;
    int32_t free_room = room;
    outcome res;
    clear_error(file.handle);
    if (zq_cv_mconv(file.handle, nullptr, &ip, &left, &op, &free_room, nullptr) != 0) {
        switch (error_of(file.handle)) {
        case zq_bad_char: res.rc = bad_char; break;
        case zq_split: res.rc = split_char; break;
        case zq_full: res.rc = output_full; break;
        default: res.rc = bad_argument; break;
        }
    }
    res.consumed = static_cast<int32_t>(ip - in);
    res.produced = static_cast<int32_t>(op - out);
    return res;
}

outcome copy_bytes(const unsigned char *in, int32_t in_len, unsigned char *out, int32_t room)
{
    const int32_t n = in_len < room ? in_len : room;
    if (n > 0)
        std::memmove(out, in, static_cast<size_t>(n));
    return {n < in_len ? output_full : ok, n, n};
}

} // namespace lx
