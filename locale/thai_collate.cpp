// The Thai special collation of the Thai single-byte code set: letters in primary order
// with each leading vowel counted after the consonant that follows it, tone marks and
// diacritics deciding only after that by their positions; and its sort key.
#include <cstring>

#include "coll_walk.h"
#include "zq_collate.h"

namespace {

inline bool thai_leading(unsigned char b) { return b >= 0xE0 && b <= 0xE4; }
inline bool thai_cmp_mark(unsigned char b) { return b >= 0xE7 && b <= 0xEC; }
// Codes 0xED and 0xEE go to the second part of a key, while thai_class_of puts them in cls_o and
// the comparison takes them by byte value.
inline bool thai_key_mark(unsigned char b) { return b >= 0xE7 && b <= 0xEE; }
inline bool thai_blank(unsigned char b) { return b == 0x20 || b == 0xA0; }

// Ordinary bytes, leading vowels and marks, in that order. The pair of classes on the two sides
// picks the branch in state st_n.
enum thai_class { cls_o, cls_l, cls_m };

inline thai_class thai_class_of(unsigned char b)
{
    return thai_leading(b) ? cls_l : thai_cmp_mark(b) ? cls_m : cls_o;
}

// A mark's position byte: the position counter kept within 1..255, so that long texts
// neither overflow it nor put a zero byte into a key; the comparison and the key use the
// same value.
inline unsigned char thai_position(uint32_t counter)
{
    // Counter 255 gives 255 and 256 starts again at 1.
    return static_cast<unsigned char>((counter - 1) % 255 + 1);
}

using mark_list = zq_coll_scratch<unsigned char, 1024>;

// One string of the comparison.
struct thai_side {
    const unsigned char *s;
    int32_t len;
    int32_t pos = 0;
    // Invariant: pos + left == len. current() reads s[pos] without a check, so it may be called
    // only while left is above 0.
    int32_t left;
    // Steps with every take(), marks included, so it is always pos + 1.
    uint32_t counter = 1;
    mark_list marks;

    thai_side(const unsigned char *text, int32_t n) : s(text), len(n), left(n) {}
    bool exhausted() const { return left <= 0; }
    unsigned char current() const
    {
        unsigned char b = s[pos];
        // The no-break space 0xA0 compares as a plain space.
        return b == 0xA0 ? 0x20 : b;
    }
    // Steps on; the new current byte (meaningless once exhausted).
    unsigned char take()
    {
        ++pos;
        --left;
        ++counter;
        return left > 0 ? current() : 0;
    }
    bool mark(unsigned char b)
    {
        // Each mark is stored as a pair with its position first, so the final memcmp lets the
        // position decide before the mark itself.
        return marks.push(thai_position(counter)) && marks.push(b);
    }
    bool rest_blank() const
    {
        for (int32_t i = pos; i < len; ++i)
            if (!thai_blank(s[i]))
                return false;
        return true;
    }
};

// Never returns 0, so callers must already know that the bytes differ.
inline int by_byte(unsigned char x, unsigned char y) { return x < y ? -1 : 1; }

// In st_w1 and st_w2 one string, the first or the second, has passed a leading vowel held in h,
// and the consonant behind it is being compared. In st_v1 and st_v2 that vowel takes its turn. In
// st_b both strings have passed one, and st_x compares the consonant behind a further vowel with
// the vowel still waiting.
enum thai_state { st_n, st_w1, st_w2, st_b, st_v1, st_v2, st_x };

// The comparison proper; *failed when a mark list cannot grow.
int thai_compare(const unsigned char *s1, int32_t n1, const unsigned char *s2, int32_t n2,
                 bool *failed)
{
    // A lone leading vowel is decided by the raw first bytes. For example, 0xE0 against 0xE8 0xA1
    // gives -1 here; in the loop the mark 0xE8 would be set aside and 0xE0 would lose to 0xA1,
    // giving 1.
    if (n1 >= 1 && n2 >= 1 && s1[0] != s2[0] &&
        ((n1 == 1 && thai_leading(s1[0])) || (n2 == 1 && thai_leading(s2[0]))))
        return s1[0] > s2[0] ? 1 : -1;

    thai_side a(s1, n1);
    thai_side b(s2, n2);
    unsigned char x = a.exhausted() ? 0 : a.current();
    unsigned char y = b.exhausted() ? 0 : b.current();
    unsigned char h = 0;
    unsigned char pv1 = 0; // the leading vowels passed together before state B
    unsigned char pv2 = 0;
    thai_state state = st_n;
    auto mark = [&](thai_side &side, unsigned char m) {
        if (!side.mark(m))
            *failed = true;
        return !*failed;
    };
    while (!a.exhausted() && !b.exhausted()) {
        switch (state) {
        case st_n: {
            thai_class cx = thai_class_of(x);
            thai_class cy = thai_class_of(y);
            if (cx == cls_o && cy == cls_o) {
                if (x != y)
                    return by_byte(x, y);
                x = a.take();
                y = b.take();
            } else if (cx == cls_o && cy == cls_l) {
                // The vowel waits in h while the consonant after it is compared. For A1 D2 against
                // E0 A1, the two A1 match in st_w2, then st_v2 compares D2 with the held E0 and
                // returns -1.
                h = y;
                y = b.take();
                if (b.exhausted())
                    return x <= h ? -1 : 1;
                state = st_w2;
            } else if (cx == cls_l && cy == cls_o) {
                h = x;
                x = a.take();
                if (a.exhausted())
                    return y <= h ? 1 : -1;
                state = st_w1;
            } else if (cx == cls_l && cy == cls_l) {
                // Both vowels wait until the consonants behind them have been compared. E0 A2
                // against E1 A1 gives 1, because A2 > A1 decides before E0 < E1 is looked at.
                pv1 = x;
                pv2 = y;
                x = a.take();
                y = b.take();
                if (a.exhausted()) {
                    if (b.exhausted())
                        return pv1 == pv2 ? 0 : pv1 < pv2 ? -1 : 1;
                    return pv1 == pv2 ? -1 : by_byte(pv1, pv2);
                }
                if (b.exhausted())
                    return pv1 == pv2 ? 1 : by_byte(pv1, pv2);
                state = st_b;
            } else if (cy == cls_m && cx != cls_m) {
                // A mark on one side only is noted and stepped over while the other side stands
                // still, so it cannot shift the letters against each other.
                if (!mark(b, y))
                    return 0;
                y = b.take();
                if (b.exhausted())
                    return 1;
            } else if (cx == cls_m && cy != cls_m) {
                if (!mark(a, x))
                    return 0;
                x = a.take();
                if (a.exhausted())
                    return -1;
            } else {
                if (!mark(a, x) || !mark(b, y))
                    return 0;
                x = a.take();
                y = b.take();
            }
            break;
        }
        case st_w2:
            if (x != y)
                return by_byte(x, y);
            x = a.take();
            if (a.exhausted())
                return -1;
            // From here y is the held vowel and not b.current(): b still stands on the consonant
            // already matched. The next b.take() therefore moves to the right byte.
            y = h;
            state = st_v2;
            break;
        case st_w1:
            if (x != y)
                return by_byte(x, y);
            y = b.take();
            if (b.exhausted())
                return 1;
            x = h;
            state = st_v1;
            break;
        case st_b:
            if (x != y)
                return by_byte(x, y);
            if (pv1 != pv2)
                return by_byte(pv1, pv2);
            x = a.take();
            y = b.take();
            state = st_n;
            break;
        case st_v2:
            switch (thai_class_of(x)) {
            case cls_o:
                // The bytes cannot be equal, since y is a leading vowel and x is not.
                return by_byte(x, y);
            case cls_l:
                h = x;
                x = a.take();
                if (a.exhausted())
                    return h <= y ? -1 : 1;
                state = st_x;
                break;
            case cls_m:
                if (!mark(a, x))
                    return 0;
                x = a.take();
                if (a.exhausted())
                    return -1;
                break;
            }
            break;
        case st_v1:
            switch (thai_class_of(y)) {
            case cls_o:
                return by_byte(x, y);
            case cls_l:
                h = y;
                y = b.take();
                if (b.exhausted())
                    return h <= x ? 1 : -1;
                state = st_x;
                break;
            case cls_m:
                if (!mark(b, y))
                    return 0;
                y = b.take();
                if (b.exhausted())
                    return 1;
                break;
            }
            break;
        case st_x:
            if (x != y)
                return by_byte(x, y);
            x = a.take();
            y = b.take();
            state = st_n;
            break;
        }
    }
    // Leftover text decides before any mark is looked at. Trailing blanks alone make no difference
    // when the lengths differ: A1 20 equals A1. With equal lengths they lose: A1 A1 20 against A1
    // E8 A1 gives -1.
    if (!a.exhausted())
        return !a.rest_blank() ? 1 : n1 == n2 ? -1 : 0;
    if (!b.exhausted())
        return !b.rest_blank() ? -1 : n1 == n2 ? 1 : 0;
    size_t l1 = a.marks.size();
    size_t l2 = b.marks.size();
    size_t l = l1 < l2 ? l1 : l2;
    // Reached only when both strings ended together with equal letters. If one list is the start
    // of the other, the string with more marks is greater: A1 E8 A2 against A1 A2 gives 1.
    if (l > 0)
        if (int r = memcmp(a.marks.data(), b.marks.data(), l); r != 0)
            return r < 0 ? -1 : 1;
    return l1 == l2 ? 0 : l1 < l2 ? -1 : 1;
}

// The key code of a mark.
inline unsigned char thai_mark_code(unsigned char b)
{
    // Maps 0xE7..0xEE to 0x8E..0x95, so a mark never puts a zero byte into the key.
    return static_cast<unsigned char>(b - 0x59);
}

} // namespace

extern "C" {

VLM_API int _vlm_zq_thaismoncoll(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                                 const unsigned char *s2, int32_t n2)
{
    if (s1 == nullptr || s2 == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    // The length -1 means zero-terminated and must be given for both strings or for neither.
    if ((n1 == -1) != (n2 == -1)) {
        zq_set_error(ctx, ZQ_ELENGTHS);
        return 0;
    }
    if (n1 == -1) {
        n1 = static_cast<int32_t>(strlen(reinterpret_cast<const char *>(s1)));
        n2 = static_cast<int32_t>(strlen(reinterpret_cast<const char *>(s2)));
    } else if (n1 < 0 || n2 < 0) {
        zq_set_error(ctx, ZQ_EBADARG);
        return 0;
    }
    bool failed = false;
    int r = thai_compare(s1, n1, s2, n2, &failed);
    // A result of 0 from thai_compare may mean equal or out of memory, and only this flag tells
    // them apart. Callers of this function likewise have to look at the locale's error.
    if (failed) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return 0;
    }
    return r;
}

VLM_API int _zq_thaismocoll(zq_locale *ctx, const unsigned char *s1, const unsigned char *s2)
{
    return _vlm_zq_thaismoncoll(ctx, s1, -1, s2, -1);
}

// Builds the letters, each held vowel placed after its consonant, followed directly by the
// position and code pairs of the marks. E0 A1 E8 gives A1 E0 03 8F. A null out or a size of 0 or
// less only measures.
VLM_API int _zq_thaismoxfrm(zq_locale *ctx, unsigned char *out, const unsigned char *s,
                            int32_t size)
{
    if (s == nullptr) {
        zq_set_error(ctx, ZQ_ENULL);
        return 0;
    }
    size_t n = strlen(reinterpret_cast<const char *>(s));
    zq_coll_scratch<unsigned char, 256> primary;
    zq_coll_scratch<unsigned char, 256> secondary;
    // Each byte adds at most one primary byte or two secondary bytes, and a held vowel is that
    // vowel's own byte moved. This bound is why the results of push are ignored below.
    if (!primary.reserve(n + 1) || !secondary.reserve(2 * n + 1)) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return 0;
    }
    uint32_t counter = 1;
    unsigned char held = 0;
    bool holding = false;
    // Room was reserved above for the longest parts a text of n bytes can give.
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        if (thai_leading(c)) {
            ++counter;
            if (holding) {
                // A second leading vowel is treated as the letter the first was waiting for, so E0
                // E1 becomes E1 E0 and nothing stays held.
                primary.push(c);
                primary.push(held);
                holding = false;
                ++counter;
            } else {
                held = c;
                holding = true;
            }
        } else if (thai_key_mark(c)) {
            // Marks do not advance the counter, so several marks on one letter share a position.
            // They also leave a held vowel waiting for its consonant.
            secondary.push(thai_position(counter));
            secondary.push(thai_mark_code(c));
        } else {
            primary.push(c);
            if (holding) {
                primary.push(held);
                holding = false;
            }
            ++counter;
        }
    }
    // A vowel at the end of the text has no consonant to follow and is still owed to the key.
    if (holding)
        primary.push(held);
    size_t len = primary.size() + secondary.size();
    if (out != nullptr && size > 0) {
        auto room = static_cast<size_t>(size);
        size_t k = 0;
        for (size_t i = 0; i < primary.size() && k < room; ++i)
            out[k++] = primary[i];
        for (size_t i = 0; i < secondary.size() && k < room; ++i)
            out[k++] = secondary[i];
        // Short keys are filled with zeros up to 256 bytes or the buffer's end. A longer key gets
        // a single zero if there is room: length 280 in 300 bytes is padded to 281. A key that
        // fills or exceeds the buffer gets none, so 20 bytes into 10 leaves no terminator.
        size_t pad = room < 256 ? room : 256;
        if (pad <= len)
            pad = len < room ? len + 1 : room;
        while (k < pad)
            out[k++] = 0;
    }
    // This is the full key length without padding, even when the key was cut, so a result of size
    // or more means that no zero follows the key.
    return len > INT32_MAX ? INT32_MAX : static_cast<int>(len);
}

VLM_API int32_t zq_IsSpecialLocale(zq_locale *ctx)
{
    return ctx != nullptr && ctx->coll_kind == 2 ? 1 : 0;
}

} // extern "C"
