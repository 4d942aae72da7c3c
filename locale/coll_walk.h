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
    const unsigned char *v = zq_mbtree_wvalue(nullptr, wc, ctx->coll_map);
    if (v == nullptr)
        return false;
    *index = zq_value16(v);
    return *index <= ctx->coll_max_index;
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
    // False when memory runs out.
    bool reserve(size_t n)
    {
        if (n <= cap_)
            return true;
        auto *grown = static_cast<T *>(zq_mem_alloc(n * sizeof(T)));
        if (grown == nullptr)
            return false;
        for (size_t i = 0; i < size_; ++i)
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
void zq_coll_walk_start(zq_coll_walker &w, zq_locale *ctx, const zq_wchar *s, int32_t n,
                        const zq_elem_mark *map, int32_t pass);
// The next weight other than 1, with its code (the character, or 1 for an element); weight
// 0 with code 0 once the string is done.  A character without collation index ends the
// walk with error 1.
uint16_t zq_coll_walk_next(zq_coll_walker &w, zq_wchar *code);

// Compares two wide strings on one pass: -1, 0, 1.
int zq_coll_pass_compare(zq_locale *ctx, const zq_wchar *s1, int32_t n1, const zq_elem_mark *m1,
                         const zq_wchar *s2, int32_t n2, const zq_elem_mark *m2, int32_t pass);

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

#endif
