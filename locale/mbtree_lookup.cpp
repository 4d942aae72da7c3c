// Lookups in byte tries: by bytes (with and without a byte limit), by wide character and by
// two-byte unit, and the walks over every character of a trie.
#include <cstring>

#include "lc_support.h"
#include "lc_trie.h"

namespace {

// A node with no state array reads as state 0 for every byte, and walk_node treats such a node as
// holding no characters.
inline unsigned char state_of(const zq_mbtree_node *n, unsigned char b)
{
    return n->state != nullptr ? n->state[b] : 0;
}

// Goes through two steps: index[b] gives a position in children, so several bytes can lead to the
// same child. Nothing is checked here; callers come only after the state of b was found to be
// ZQ_ST_PREFIX.
inline const zq_mbtree_node *child_of(const zq_mbtree_node *n, unsigned char b)
{
    return n->children[n->index[b]];
}

// The slot size is a power of two, so the offset is a shift: with slot_shift 1, byte 0x41 (65)
// starts at offset 130. A node without its own values answers with the trie's default value. The
// result points into the trie's data and is not a copy.
inline const unsigned char *slot_of(const zq_mbtree *t, const zq_mbtree_node *n,
                                    unsigned char b)
{
    return n->values != nullptr ? n->values + (static_cast<size_t>(b) << t->slot_shift)
                                : t->default_value;
}

// The walk by bytes within limit bytes (limit < 0: none).  *len gets the bytes examined;
// *err the error (1 invalid, 7 ran out of bytes).
const unsigned char *walk_bytes(const unsigned char *bytes, const zq_mbtree *t, int32_t limit,
                                int32_t *len, int32_t *err)
{
    const zq_mbtree_node *n = t->root;
    for (int32_t i = 0;; ++i) {
        // The limit is tested before bytes[i] is read, so no byte past it is touched. With limit 1
        // and a first byte that is a prefix, the second round ends here with length 1 and
        // ZQ_EINVAL, which tells a cut-off character from an invalid one.
        if (limit >= 0 && i >= limit) {
            *len = limit;
            *err = ZQ_EINVAL;
            return nullptr;
        }
        unsigned char b = bytes[i];
        unsigned char st = state_of(n, b);
        if (st == ZQ_ST_CHAR) {
            *len = i + 1;
            return slot_of(t, n, b);
        }
        // A prefix in the last permitted position is invalid too, which bounds the walk even when
        // there is no limit. The length includes the byte that failed.
        if (st != ZQ_ST_PREFIX || i + 1 >= ZQ_MB_MAX) {
            *len = i + 1;
            *err = ZQ_EILSEQ;
            return nullptr;
        }
        n = child_of(n, b);
    }
}

// Goes depth first with bytes in ascending order. One buffer serves all levels and is overwritten
// as the walk goes on, so a callback that wants to keep the bytes must copy them. A false from the
// callback passes up through every level and ends the whole walk.
bool walk_node(const zq_mbtree *t, const zq_mbtree_node *n, unsigned char *bytes, int32_t depth,
               zq_mbtree_visit fn, void *arg)
{
    if (n == nullptr || n->state == nullptr)
        return true;
    for (int32_t b = 0; b < 256; ++b) {
        bytes[depth] = static_cast<unsigned char>(b);
        unsigned char st = n->state[b];
        if (st == ZQ_ST_CHAR) {
            if (!fn(arg, bytes, depth + 1, slot_of(t, n, static_cast<unsigned char>(b))))
                return false;
        } else if (st == ZQ_ST_PREFIX && depth + 1 < ZQ_MB_MAX) {
            if (!walk_node(t, child_of(n, static_cast<unsigned char>(b)), bytes, depth + 1, fn,
                           arg))
                return false;
        }
    }
    return true;
}

uint32_t block_max16(const zq_mbtree *t, const unsigned char *block)
{
    uint32_t m = 0;
    if (block == nullptr)
        return 0;
    if (t->slot_shift == 1) {
        // Slots of two bytes lie side by side: one pass the compiler can widen.
        uint16_t m16 = 0;
        // The maximum is kept in 16 bits so that the loop works on one element width; memcpy reads
        // each slot without asking for alignment.
        for (int32_t b = 0; b < 256; ++b) {
            uint16_t v;
            memcpy(&v, block + 2 * b, sizeof v);
            m16 = v > m16 ? v : m16;
        }
        return m16;
    }
    for (int32_t b = 0; b < 256; ++b) {
        // For other slot sizes only the first two bytes of each slot are compared.
        uint32_t v = zq_value16(block + (static_cast<size_t>(b) << t->slot_shift));
        m = v > m ? v : m;
    }
    return m;
}

// All 256 slots of a block count, whatever the state of their byte, so the result is an upper
// bound and may exceed the value of any real character. A child reached by several bytes is
// visited once for each of them.
uint32_t node_max16(const zq_mbtree *t, const zq_mbtree_node *n, int32_t depth)
{
    if (n == nullptr)
        return 0;
    uint32_t m = block_max16(t, n->values);
    if (n->state == nullptr || n->children == nullptr || depth + 1 >= ZQ_MB_MAX)
        return m;
    for (int32_t b = 0; b < 256; ++b) {
        if (n->state[b] == ZQ_ST_PREFIX) {
            uint32_t c = node_max16(t, child_of(n, static_cast<unsigned char>(b)), depth + 1);
            m = c > m ? c : m;
        }
    }
    return m;
}

// Refusing the first character stops the walk at once, which is how zq_mbtree_empty learns that
// there is one.
bool any_char(void *, const unsigned char *, int32_t, const unsigned char *) { return false; }

} // namespace

uint16_t zq_value16(const unsigned char *value)
{
    uint16_t v = 0;
    // Copies in the machine's own byte order and works for unaligned slots; a null value reads as
    // 0.
    if (value != nullptr)
        memcpy(&v, value, sizeof v);
    return v;
}

const unsigned char *zq_mbtree_value(const unsigned char *bytes, const zq_mbtree *trie,
                                     int32_t *len, zq_locale *ctx)
{
    int32_t examined = 0;
    int32_t err = 0;
    const unsigned char *v = nullptr;
    if (bytes != nullptr && trie != nullptr)
        v = walk_bytes(bytes, trie, -1, &examined, &err);
    else
        err = ZQ_EILSEQ;
    // The length is stored on failure as well; null arguments leave it at 0.
    if (len != nullptr)
        *len = examined;
    if (v == nullptr)
        zq_set_error(ctx, err);
    return v;
}

const unsigned char *zq_mbtree_value_nolen(const unsigned char *bytes, const zq_mbtree *trie,
                                           zq_locale *ctx)
{
    return zq_mbtree_value(bytes, trie, nullptr, ctx);
}

int32_t zq_mbtree_charlen(const unsigned char *bytes, const zq_mbtree *trie, zq_locale *ctx)
{
    int32_t len = 0;
    // A found character has at least one byte, so 0 can only mean failure.
    return zq_mbtree_value(bytes, trie, &len, ctx) != nullptr ? len : 0;
}

const unsigned char *zq_mbtree_nvalue(const unsigned char *bytes, const zq_mbtree *trie,
                                      int32_t n, int32_t *len, zq_locale *ctx)
{
    int32_t examined = 0;
    int32_t err = ZQ_EINVAL;
    const unsigned char *v = nullptr;
    // The test n > 0 also keeps a negative n from reaching walk_bytes, where it would mean no
    // limit. With n of 0 or less the error stays ZQ_EINVAL, whatever the pointers are.
    if (n > 0 && bytes != nullptr && trie != nullptr)
        v = walk_bytes(bytes, trie, n, &examined, &err);
    else if (n > 0)
        err = ZQ_EILSEQ;
    if (len != nullptr)
        *len = examined;
    if (v == nullptr)
        zq_set_error(ctx, err);
    return v;
}

const unsigned char *zq_mbtree_nvalue_nolen(const unsigned char *bytes, const zq_mbtree *trie,
                                            int32_t n, zq_locale *ctx)
{
    return zq_mbtree_nvalue(bytes, trie, n, nullptr, ctx);
}

int32_t zq_wide_bytes(zq_wchar wc, int32_t min_len)
{
    // Takes the fewest bytes that hold wc, but not fewer than min_len after clamping it to
    // 1..ZQ_MB_MAX. So 0x41 takes one byte with min_len 1, and two bytes, 00 41, with min_len 2.
    int32_t m = min_len < 1 ? 1 : min_len > ZQ_MB_MAX ? ZQ_MB_MAX : min_len;
    if (wc > 0xFFFFFFu)
        return 4;
    if (wc >= 0x10000u)
        return m <= 3 ? 3 : m;
    if (wc >= 0x100u)
        return m <= 2 ? 2 : m;
    return m;
}

const unsigned char *zq_mbtree_wvalue(zq_locale *ctx, zq_wchar wc, const zq_mbtree *trie)
{
    if (trie == nullptr) {
        zq_set_error(ctx, ZQ_EILSEQ);
        return nullptr;
    }
    int32_t k = zq_wide_bytes(wc, trie->min_len);
    const zq_mbtree_node *n = trie->root;
    for (int32_t i = 0; i < k; ++i) {
        // The highest byte comes first: for 0x8140 and k = 2 the shifts are 8 and 0, giving 0x81
        // and then 0x40.
        auto b = static_cast<unsigned char>(wc >> (8 * (k - 1 - i)));
        unsigned char st = state_of(n, b);
        // The character must end exactly on the last byte; a trie character that ends earlier or
        // goes on longer is not a match.
        if (i == k - 1) {
            if (st == ZQ_ST_CHAR)
                return slot_of(trie, n, b);
            break;
        }
        if (st != ZQ_ST_PREFIX)
            break;
        n = child_of(n, b);
    }
    zq_set_error(ctx, ZQ_EILSEQ);
    return nullptr;
}

const unsigned char *zq_mbtree_value16(uint16_t unit, const zq_mbtree *trie, int32_t count,
                                       zq_locale *ctx)
{
    if (count < 2) {
        zq_set_error(ctx, ZQ_EINVAL);
        return nullptr;
    }
    if (trie != nullptr) {
        auto first = static_cast<unsigned char>(unit >> 8);
        auto second = static_cast<unsigned char>(unit & 0xFF);
        const zq_mbtree_node *n = trie->root;
        // Only two-byte characters can match: a unit whose high byte is a character by itself
        // fails with ZQ_EILSEQ.
        if (state_of(n, first) == ZQ_ST_PREFIX) {
            n = child_of(n, first);
            if (state_of(n, second) == ZQ_ST_CHAR)
                return slot_of(trie, n, second);
        }
    }
    zq_set_error(ctx, ZQ_EILSEQ);
    return nullptr;
}

int32_t zq_mbtree_maxlen(const zq_mbtree *trie) { return trie != nullptr ? trie->max_len : 0; }

int32_t zq_mbtree_minlen(const zq_mbtree *trie)
{
    return trie != nullptr ? trie->min_len : ZQ_MB_MAX;
}

bool zq_mbtree_walk(const zq_mbtree *trie, zq_mbtree_visit fn, void *arg)
{
    // With nothing to walk the result is true, the same as for a walk that ran to its end; a null
    // trie therefore counts as empty in zq_mbtree_empty.
    if (trie == nullptr || fn == nullptr)
        return true;
    unsigned char bytes[ZQ_MB_MAX];
    return walk_node(trie, trie->root, bytes, 0, fn, arg);
}

uint32_t zq_mbtree_max_value16(const zq_mbtree *trie)
{
    if (trie == nullptr)
        return 0;
    // The default value has to take part because slot_of returns it for nodes without values.
    uint32_t m = zq_value16(trie->default_value);
    // In this layout the blocks are listed in value_table, so each entry is scanned once instead
    // of descending through the nodes.
    if (trie->layout == ZQ_LAYOUT_SHARED) {
        for (int32_t i = 0; i < trie->value_blocks; ++i) {
            uint32_t b = block_max16(trie, trie->value_table[i]);
            m = b > m ? b : m;
        }
        return m;
    }
    uint32_t n = node_max16(trie, trie->root, 0);
    return n > m ? n : m;
}

int zq_mbtree_empty(const zq_mbtree *trie)
{
    return zq_mbtree_walk(trie, any_char, nullptr) ? 1 : 0;
}
