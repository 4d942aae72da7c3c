// The weight walker, element maps and pass comparison of the general collation path, and
// the string measures the collation files share.
#include "coll_walk.h"

#include <cstring>

#include "lc_chars.h"
#include "zq_chars.h"

// Compares two strings by collation weight and converts between multibyte and wide text for that.
// Multibyte input is widened to zero-terminated wide characters, elements are marked in a map, and
// then each pass walks both strings in step until weights or codes differ. The walkers only read
// the string and map they are given, so both must outlive the pass. Functions that can run out of
// memory or meet an invalid character report it through their return value, some also storing an
// error in the context.
void zq_coll_error(zq_locale *ctx, int32_t err)
{
    if (int32_t *word = _zq_ext_errno(ctx); word != nullptr)
        *word = err;
}

// Every position gets a mark, so a backward walk that lands inside an element can find its start:
// a two-character element at 3 marks 3 and 4 with offsets 0 and 1, and 4 - 1 gives 3 again. Table
// order decides, not length: a shorter element listed first hides a longer one.
bool zq_coll_elem_map(const zq_locale *ctx, const zq_wchar *s, int32_t n, zq_elem_map &map)
{
    if (!map.reserve(static_cast<size_t>(n > 0 ? n : 1)))
        return false;
    zq_elem_mark *m = map.data();
    int32_t pos = 0;
    while (pos < n) {
        int32_t found = -1;
        for (int32_t e = 0; e < ctx->coll_elem_count && found < 0; ++e) {
            const zq_coll_element &el = ctx->coll_elements[e];
            // An empty element would match without moving pos and loop forever; one longer than
            // the remaining text would be read past n.
            if (el.count == 0 || el.count > static_cast<uint32_t>(n - pos))
                continue;
            uint32_t k = 0;
            while (k < el.count && el.chars[k] == s[pos + static_cast<int32_t>(k)])
                ++k;
            if (k == el.count)
                found = e;
        }
        if (found < 0) {
            m[pos++] = zq_elem_mark{-1, 0};
            continue;
        }
        auto count = static_cast<int32_t>(ctx->coll_elements[found].count);
        for (int32_t k = 0; k < count; ++k)
            m[pos + k] = zq_elem_mark{found, k};
        pos += count;
    }
    return true;
}

// A walk that fails on a character without a collation index looks here like a string that ended,
// so only the stored error tells the two apart.
int zq_coll_pass_compare(zq_locale *ctx, const zq_wchar *s1, int32_t n1, const zq_elem_mark *m1,
                         const zq_wchar *s2, int32_t n2, const zq_elem_mark *m2, int32_t pass)
{
    zq_coll_walker a;
    zq_coll_walker b;
    zq_coll_walk_start(a, ctx, s1, n1, m1, pass);
    zq_coll_walk_start(b, ctx, s2, n2, m2, pass);
    for (;;) {
        zq_wchar c1 = 0;
        zq_wchar c2 = 0;
        uint16_t w1 = zq_coll_walk_next(a, &c1);
        uint16_t w2 = zq_coll_walk_next(b, &c2);
        // A character may itself weigh 0, so two zero weights end the pass only when a walk is
        // also done. Code 0 then marks the string with nothing left, which sorts first.
        if (w1 == 0 && w2 == 0 && (a.done || b.done)) {
            if (c1 == 0 && c2 != 0)
                return -1;
            if (c1 != 0 && c2 == 0)
                return 1;
            return 0;
        }
        // The low 14 bits are the weight proper. An ended string yields 0, so weights 5, 7 against
        // 5 compare as 7 against 0 and return 1.
        unsigned v1 = w1 & 0x3FFFu;
        unsigned v2 = w2 & 0x3FFFu;
        if (v1 != v2)
            return v1 < v2 ? -1 : 1;
        // Bit 0x8000 asks for ties to be settled by code: 0x8005 on both sides with codes 0x41 and
        // 0x42 returns -1.
        if ((w1 & 0x8000) != 0 && c1 != c2)
            return c1 < c2 ? -1 : 1;
    }
}

namespace {

// The walk of zq_coll_widen through a multibyte code set's class trie; Bounded: n bytes,
// else up to the terminator character.
template <bool Bounded>
bool widen_chars(zq_locale *ctx, const zq_mbtree *t, const unsigned char *s, int32_t n,
                 zq_coll_scratch<zq_wchar, 256> &out, int32_t &count)
{
    const unsigned char *root_state = t->root->state;
    int32_t pos = 0;
    size_t stored = 0;
    size_t cap = out.capacity();
    zq_wchar *w = out.data();
    while (!Bounded || pos < n) {
        zq_wchar v = s[pos];
        int32_t len = 1;
        // A byte that is a whole character at the root keeps its own value and skips the trie
        // walk.
        if (root_state[v] != ZQ_ST_CHAR &&
            (len = zq_mbtree_char(t, s + pos, Bounded ? n - pos : -1, &v)) == 0) {
            zq_set_error(ctx, ZQ_EILSEQ);
            return false;
        }
        // Tested after decoding, so a zero byte inside a longer character does not end the string.
        // With a byte count, a zero character is kept like the rest.
        if (!Bounded && v == 0)
            break;
        // One slot stays free for the closing zero: a capacity of 256 grows once 255 are stored.
        if (stored + 1 >= cap) {
            // The scratch does not count writes made through data(), so stored must be passed or
            // the characters would be lost in the move.
            if (!out.reserve(cap * 2, stored)) {
                zq_set_error(ctx, ZQ_ENOMEM);
                return false;
            }
            cap = out.capacity();
            w = out.data();
        }
        w[stored++] = v;
        pos += len;
    }
    w[stored] = 0;
    count = static_cast<int32_t>(stored);
    return true;
}

} // namespace

bool zq_coll_widen(zq_locale *ctx, const unsigned char *s, int32_t n,
                   zq_coll_scratch<zq_wchar, 256> &out, int32_t &count)
{
    count = 0;
    if (ctx->single_byte) {
        // Every byte is a character of its own.
        if (n < 0)
            n = static_cast<int32_t>(strlen(reinterpret_cast<const char *>(s)));
        if (!out.reserve(static_cast<size_t>(n) + 1)) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return false;
        }
        zq_wchar *w = out.data();
        for (int32_t i = 0; i < n; ++i)
            w[i] = s[i];
        w[n] = 0;
        count = n;
        return true;
    }
    const zq_mbtree *t = ctx->ctype_map;
    if (t == nullptr || t->root == nullptr || t->root->state == nullptr) {
        zq_set_error(ctx, ZQ_EILSEQ);
        return false;
    }
    if (n < 0)
        return widen_chars<false>(ctx, t, s, n, out, count);
    // A character takes at least one byte, so n + 1 slots always suffice and the bounded walk
    // never has to grow.
    if (!out.reserve(static_cast<size_t>(n) + 1)) {
        zq_set_error(ctx, ZQ_ENOMEM);
        return false;
    }
    return widen_chars<true>(ctx, t, s, n, out, count);
}

int32_t zq_coll_wcslen(const zq_wchar *s)
{
    int32_t n = 0;
    while (s[n] != 0)
        ++n;
    return n;
}

int32_t zq_coll_mb_min(const zq_locale *ctx)
{
    int32_t m = zq_mbtree_minlen(ctx->ctype_map);
    return m < 1 ? 1 : m > ZQ_MB_MAX ? ZQ_MB_MAX : m;
}

int32_t zq_coll_mb_count(const zq_locale *ctx, const unsigned char *s, int32_t n)
{
    if (ctx->single_byte)
        return n;
    int32_t count = 0;
    int32_t pos = 0;
    while (pos < n) {
        int32_t err = 0;
        int32_t len = zq_char_at(ctx, s + pos, n - pos, nullptr, &err);
        // A length of 0 must stop the loop too, since pos would never advance.
        if (len <= 0)
            return -1;
        pos += len;
        ++count;
    }
    return count;
}

// No terminator is written and the room in out is not checked; both are the caller's part. After a
// failure, out still holds the characters converted before it.
int32_t zq_coll_to_mb(zq_locale *ctx, unsigned char *out, const zq_wchar *s, int32_t n)
{
    int32_t bytes = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (ctx->single_byte) {
            if (s[i] > 0xFF) {
                zq_set_error(ctx, ZQ_EILSEQ);
                return -1;
            }
            out[bytes++] = static_cast<unsigned char>(s[i]);
            continue;
        }
        int32_t k = zq_full_wctomb(ctx, out + bytes, s[i]);
        if (k < 0)
            return -1;
        bytes += k;
    }
    return bytes;
}
