// The characters of a code set: every byte sequence the C library's converter turns into
// one Unicode character (UTF-8 by its rules).
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "gen.h"

namespace gen {

namespace {

// When several byte sequences decode to one Unicode value, chars keeps them all but emplace leaves
// by_ucs at the first one added, so the order of calls decides the reverse mapping.
void add(charset &cs, uint32_t wc, int len, uint32_t ucs)
{
    cs.chars.push_back(character{wc, len, ucs});
    cs.by_ucs.emplace(ucs, wc);
    cs.min_len = len < cs.min_len ? len : cs.min_len;
    cs.max_len = len > cs.max_len ? len : cs.max_len;
}

void utf8(charset &cs)
{
    // Ascending code points also give ascending UTF-8 bytes, so chars comes out in byte order
    // without a sort.
    for (uint32_t u = 0; u <= 0x10FFFF; ++u) {
        // Surrogates have no UTF-8 form.
        if (u >= 0xD800 && u <= 0xDFFF)
            continue;
        uint32_t wc;
        int len;
        if (u < 0x80) {
            wc = u;
            len = 1;
        } else if (u < 0x800) {
            wc = ((0xC0 | (u >> 6)) << 8) | (0x80 | (u & 0x3F));
            len = 2;
        } else if (u < 0x10000) {
            // U+3042 splits into 3, 1 and 2, giving E3 81 82 and the wide value 0xE38182.
            wc = ((0xE0 | (u >> 12)) << 16) | ((0x80 | ((u >> 6) & 0x3F)) << 8) | (0x80 | (u & 0x3F));
            len = 3;
        } else {
            wc = ((0xF0 | (u >> 18)) << 24) | ((0x80 | ((u >> 12) & 0x3F)) << 16) |
                 ((0x80 | ((u >> 6) & 0x3F)) << 8) | (0x80 | (u & 0x3F));
            len = 4;
        }
        add(cs, wc, len, u);
    }
}

// Tries every continuation of a prefix: a complete character, a longer prefix, or nothing.
void walk(iconv_t cd, charset &cs, unsigned char *seq, int len,
          const std::map<uint8_t, uint32_t> &extra)
{
    for (int b = 0; b < 256; ++b) {
        // The recursion levels share seq: each writes only its own position, so the prefix stays
        // intact when a deeper call returns.
        seq[len] = static_cast<unsigned char>(b);
        int n = len + 1;
        if (n == 1) {
            // An extra pair overrides the converter, and its byte is not tried as a prefix.
            auto it = extra.find(static_cast<uint8_t>(b));
            if (it != extra.end()) {
                add(cs, static_cast<uint32_t>(b), 1, it->second);
                continue;
            }
        }
        // Back to the initial state, since the previous attempt may have left a shift state
        // behind.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char *in = reinterpret_cast<char *>(seq);
        size_t in_left = static_cast<size_t>(n);
        unsigned char outbuf[16];
        char *out = reinterpret_cast<char *>(outbuf);
        size_t out_left = sizeof outbuf;
        size_t r = iconv(cd, &in, &in_left, &out, &out_left);
        if (r != static_cast<size_t>(-1) && in_left == 0) {
            // Sequences that become more than one Unicode character are not characters.
            if (sizeof outbuf - out_left != 4)
                continue;
            uint32_t u = (uint32_t{outbuf[0]} << 24) | (uint32_t{outbuf[1]} << 16) |
                         (uint32_t{outbuf[2]} << 8) | outbuf[3];
            uint32_t wc = 0;
            for (int i = 0; i < n; ++i)
                wc = (wc << 8) | seq[i];
            // EINVAL means the input ended inside a character, so one more byte may complete it;
            // other errors end this branch. The bound on n keeps the next write inside the four
            // bytes of seq.
            add(cs, wc, n, u);
        } else if (r == static_cast<size_t>(-1) && errno == EINVAL && n < 4) {
            walk(cd, cs, seq, n, extra);
        }
    }
}

} // namespace

// len keeps leading zero bytes that wc alone cannot show: 0xC3A9 with 2 gives C3 A9.
std::string bytes_of(uint32_t wc, int len)
{
    std::string s;
    for (int i = len - 1; i >= 0; --i)
        s.push_back(static_cast<char>((wc >> (8 * i)) & 0xFF));
    return s;
}

bool load_charset(const std::string &iconv_name, const std::vector<std::pair<uint8_t, uint32_t>> &extra,
                  charset &out, std::string &err)
{
    out = charset{};
    out.iconv_name = iconv_name;
    if (iconv_name == "UTF-8") {
        utf8(out);
        return true;
    }
    // Naming the byte order keeps a byte order mark out of the output, which walk requires to be
    // exactly four bytes.
    iconv_t cd = iconv_open("UTF-32BE", iconv_name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        err = "no converter for " + iconv_name + ": " + strerror(errno);
        return false;
    }
    std::map<uint8_t, uint32_t> extras(extra.begin(), extra.end());
    unsigned char seq[4];
    walk(cd, out, seq, 0, extras);
    iconv_close(cd);
    if (out.chars.empty()) {
        err = "no characters in " + iconv_name;
        return false;
    }
    return true;
}

} // namespace gen
