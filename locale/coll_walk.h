// What the collation files share: the weight walker over a wide string, element maps,
// collation indexes, scratch buffers, string measures and the choice of a context's
// comparison slots.
#ifndef LOCALE_COLL_WALK_H
#define LOCALE_COLL_WALK_H

#include <cstddef>
#include <cstdint>

#include "lc_support.h"
#include "lc_trie.h"
#include "zq_locale.h"

// Stores an error through the errno hook, also for a null context when the hook gives a
// word for one (the comparisons report a null context that way).
void zq_coll_error(zq_locale *ctx, int32_t err);

// The collation index of a wide character through coll_map; false when it has none.
inline bool zq_coll_index(const zq_locale *ctx, zq_wchar wc, uint16_t *index)
{
    const zq_mbtree *t = ctx->coll_map;
    if (t == nullptr || t->root == nullptr)
        return false;
    // The byte count of wc as the trie's wide lookup counts it.
    int32_t m = t->min_len < 1 ? 1 : t->min_len > ZQ_MB_MAX ? ZQ_MB_MAX : t->min_len;
    int32_t k = wc > 0xFFFFFFu ? 4 : wc >= 0x10000u ? (m <= 3 ? 3 : m)
                                   : wc >= 0x100u   ? (m <= 2 ? 2 : m)
                                                    : m;
    const zq_mbtree_node *n = t->root;
    for (int32_t i = 0;; ++i) {
        auto b = static_cast<unsigned char>(wc >> (8 * (k - 1 - i)));
        unsigned char st = n->state != nullptr ? n->state[b] : 0;
        if (i == k - 1) {
            if (st != ZQ_ST_CHAR)
                return false;
            *index = zq_value16(n->values != nullptr
                                    ? n->values + (static_cast<size_t>(b) << t->slot_shift)
                                    : t->default_value);
            return *index <= ctx->coll_max_index;
        }
        if (st != ZQ_ST_PREFIX)
            return false;
        n = n->children[n->index[b]];
    }
}

// The collation index of a single byte: its own entry, else the map's default entry.
inline uint16_t zq_coll_byte_index(const zq_mbtree *map, unsigned char b)
{
    const zq_mbtree_node *root = map->root;
    if (root != nullptr && root->state != nullptr && root->state[b] == ZQ_ST_CHAR &&
        root->values != nullptr)
        return zq_value16(root->values + (static_cast<size_t>(b) << map->slot_shift));
    return zq_value16(map->default_value);
}

// Scratch memory of n elements: inline when small, else from the malloc hook.
template <typename T, size_t Inline>
class zq_coll_scratch {
public:
    zq_coll_scratch() = default;
    zq_coll_scratch(const zq_coll_scratch &) = delete;
    zq_coll_scratch &operator=(const zq_coll_scratch &) = delete;
    ~zq_coll_scratch()
    {
        if (data_ != inline_)
            zq_mem_free(data_);
    }
    // Room for n elements, keeping the first keep (or the pushed ones); false when memory
    // runs out.
    bool reserve(size_t n, size_t keep = 0)
    {
        if (n <= cap_)
            return true;
        auto *grown = static_cast<T *>(zq_mem_alloc(n * sizeof(T)));
        if (grown == nullptr)
            return false;
        if (keep < size_)
            keep = size_;
        for (size_t i = 0; i < keep && i < cap_; ++i)
            grown[i] = data_[i];
        if (data_ != inline_)
            zq_mem_free(data_);
        data_ = grown;
        cap_ = n;
        return true;
    }
    bool push(const T &v)
    {
        if (size_ == cap_ && !reserve(cap_ * 2))
            return false;
        data_[size_++] = v;
        return true;
    }
    T *data() { return data_; }
    const T *data() const { return data_; }
    size_t size() const { return size_; }
    size_t capacity() const { return cap_; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }

private:
    T inline_[Inline];
    T *data_ = inline_;
    size_t cap_ = Inline;
    size_t size_ = 0;
};

// One position of an element map: the element covering it (-1 none) and the position's
// index within it.
struct zq_elem_mark {
    int32_t elem;
    int32_t offset;
};
using zq_elem_map = zq_coll_scratch<zq_elem_mark, 64>;

// Marks the positions of s[0..n) covered by elements (first match in table order at each
// position, scanning resumes after it).  False when memory runs out.
bool zq_coll_elem_map(const zq_locale *ctx, const zq_wchar *s, int32_t n, zq_elem_map &map);

// Delivers the weights of one string on one pass.
struct zq_coll_walker {
    zq_locale *ctx;
    const zq_wchar *s;
    const zq_elem_mark *map; // null without elements
    const int32_t *indexes;  // the characters' collation indexes (-1 none), or null
    const uint16_t *weights;
    int32_t cur;
    int32_t step;
    int32_t n;
    const zq_coll_expansion *exp; // the active expansion, or null
    int32_t exp_pos;
    int32_t unit_start; // the unit that expanded
    int32_t unit_len;
    bool done;
};
// Starts a walk of s[0..n) on a pass (0-based) in the pass's direction.
inline void zq_coll_walk_start(zq_coll_walker &w, zq_locale *ctx, const zq_wchar *s, int32_t n,
                               const zq_elem_mark *map, int32_t pass,
                               const int32_t *indexes = nullptr);
// The next weight other than 1, with its code (the character, or 1 for an element); weight
// 0 with code 0 once the string is done.  A character without collation index ends the
// walk with error 1.
inline uint16_t zq_coll_walk_next(zq_coll_walker &w, zq_wchar *code);

// Compares two wide strings on one pass: -1, 0, 1.
int zq_coll_pass_compare(zq_locale *ctx, const zq_wchar *s1, int32_t n1, const zq_elem_mark *m1,
                         const zq_wchar *s2, int32_t n2, const zq_elem_mark *m2, int32_t pass);

// True when the first pass of a multibyte comparison can be read straight from the bytes:
// a multibyte code set, a forward first pass, no elements, no code order and no Thai rules.
bool zq_coll_first_pass_applies(const zq_locale *ctx);
// Compares two multibyte strings (n = -1: up to the terminator) on the first pass alone,
// reading only as far as their first difference and checking the rest as widening would:
// true with *result when that decides the order; false when the general path must (a tie,
// an invalid character, one without collation index, a long string).  Stores no error.
bool zq_coll_first_pass(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                        const unsigned char *s2, int32_t n2, int *result);

// The comparison of _vlm_zq_im_mbfscoll after its argument checks, without the first-pass
// reading: both strings widened whole, then every pass.
int zq_coll_mb_general(zq_locale *ctx, const unsigned char *s1, int32_t n1,
                       const unsigned char *s2, int32_t n2);

// Widens n bytes of s (n = -1: up to its terminator character) into out in one walk of the
// class trie, with out[count] = 0.  False when a character is invalid or runs past n (error
// 1), or memory runs out (error 3).
bool zq_coll_widen(zq_locale *ctx, const unsigned char *s, int32_t n,
                   zq_coll_scratch<zq_wchar, 256> &out, int32_t &count);

// Characters of a wide string before its NUL.
int32_t zq_coll_wcslen(const zq_wchar *s);
// The terminator size of the context's code set (its shortest character).
int32_t zq_coll_mb_min(const zq_locale *ctx);
// The characters in n bytes of s (single-byte: n); -1 at an invalid character or one that
// runs past n.
int32_t zq_coll_mb_count(const zq_locale *ctx, const unsigned char *s, int32_t n);
// Writes the multibyte form of n wide characters into out (4 bytes per character suffice):
// the byte count, or -1 with 1 for a character of no byte form.
int32_t zq_coll_to_mb(zq_locale *ctx, unsigned char *out, const zq_wchar *s, int32_t n);

// Sets the three collation slots of a context by its collation and code set.
void zq_coll_choose(zq_locale *ctx);

// ---- The walker, inline: the comparisons and the transform call it for every weight.

inline void zq_coll_walk_start(zq_coll_walker &w, zq_locale *ctx, const zq_wchar *s, int32_t n,
                               const zq_elem_mark *map, int32_t pass, const int32_t *indexes)
{
    w.ctx = ctx;
    w.s = s;
    w.map = map;
    w.indexes = indexes;
    w.weights = ctx->coll_weights[pass];
    w.step = (ctx->coll_pass_flags[pass] & 1) != 0 ? 1 : -1;
    w.n = n;
    w.cur = w.step > 0 ? 0 : n - 1;
    w.exp = nullptr;
    w.exp_pos = 0;
    w.unit_start = 0;
    w.unit_len = 0;
    w.done = n <= 0;
}

inline void zq_coll_walk_past(zq_coll_walker &w, int32_t start, int32_t len)
{
    if (w.step > 0) {
        w.cur = start + len;
        w.done = w.cur >= w.n;
    } else {
        w.cur = start - 1;
        w.done = w.cur < 0;
    }
}

inline uint16_t zq_coll_walk_fail(zq_coll_walker &w, zq_wchar *code)
{
    w.done = true;
    w.exp = nullptr;
    zq_set_error(w.ctx, ZQ_EILSEQ);
    *code = 0;
    return 0;
}

inline uint16_t zq_coll_walk_next(zq_coll_walker &w, zq_wchar *code)
{
    for (;;) {
        if (w.done) {
            *code = 0;
            return 0;
        }
        uint16_t index = 0;
        uint16_t weight = 0;
        zq_wchar unit_code = 0;
        if (w.exp != nullptr) {
            unit_code = w.exp->chars[w.exp_pos];
            w.exp_pos += w.step;
            if (!zq_coll_index(w.ctx, unit_code, &index))
                return zq_coll_walk_fail(w, code);
            weight = w.weights[index];
            // Expansions never expand further in real data; such a weight is skipped.
            if ((weight & 0x4000) != 0)
                weight = 1;
            if (w.exp_pos < 0 || w.exp_pos >= static_cast<int32_t>(w.exp->count)) {
                w.exp = nullptr;
                zq_coll_walk_past(w, w.unit_start, w.unit_len);
            }
        } else {
            int32_t start = w.cur;
            int32_t len = 1;
            if (w.map != nullptr && w.map[w.cur].elem >= 0) {
                const zq_coll_element &el = w.ctx->coll_elements[w.map[w.cur].elem];
                start = w.cur - w.map[w.cur].offset;
                len = static_cast<int32_t>(el.count);
                unit_code = 1;
                index = static_cast<uint16_t>(el.index & 0xFFFF);
                if (index > w.ctx->coll_max_index)
                    return zq_coll_walk_fail(w, code);
            } else if (w.indexes != nullptr) {
                unit_code = w.s[w.cur];
                if (w.indexes[w.cur] < 0)
                    return zq_coll_walk_fail(w, code);
                index = static_cast<uint16_t>(w.indexes[w.cur]);
            } else {
                unit_code = w.s[w.cur];
                if (!zq_coll_index(w.ctx, unit_code, &index))
                    return zq_coll_walk_fail(w, code);
            }
            weight = w.weights[index];
            if ((weight & 0x4000) != 0) {
                const zq_coll_expansion &x = w.ctx->coll_expansions[weight & 0x3FFF];
                weight = 1;
                if (x.count > 0) {
                    w.exp = &x;
                    w.exp_pos = w.step > 0 ? 0 : static_cast<int32_t>(x.count) - 1;
                    w.unit_start = start;
                    w.unit_len = len;
                }
            }
            if (w.exp == nullptr)
                zq_coll_walk_past(w, start, len);
        }
        if (weight != 1) {
            *code = unit_code;
            return weight;
        }
    }
}

#endif
