// Building byte tries: creation, insertion of characters, release, and reading the stored
// text form in its nested and shared layouts.
#include <cstring>
#include <new>

#include "lc_readers.h"
#include "lc_support.h"
#include "lc_trie.h"

namespace {

constexpr int32_t slots = 256;

int32_t shift_for(uint32_t value_size)
{
    int32_t k = 0;
    while ((uint32_t{1} << k) < value_size)
        ++k;
    return k;
}

size_t block_bytes(const zq_mbtree *t) { return static_cast<size_t>(slots) << t->slot_shift; }

unsigned char *new_zeroed(size_t n)
{
    auto *p = static_cast<unsigned char *>(zq_mem_alloc(n));
    if (p != nullptr)
        memset(p, 0, n);
    return p;
}

zq_mbtree_node *new_node()
{
    auto *n = static_cast<zq_mbtree_node *>(zq_mem_alloc(sizeof(zq_mbtree_node)));
    if (n == nullptr)
        return nullptr;
    *n = zq_mbtree_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr};
    return n;
}

// A value block with every slot holding the default value.
unsigned char *new_value_block(zq_mbtree *t)
{
    size_t width = size_t{1} << t->slot_shift;
    unsigned char *v = new_zeroed(block_bytes(t));
    if (v == nullptr)
        return nullptr;
    for (int32_t i = 0; i < slots; ++i)
        memcpy(v + i * width, t->default_value, t->value_size);
    ++t->value_blocks;
    return v;
}

// Frees a node and its children.  Insertion-built nodes have a child slot per byte, read
// ones exactly child_count; arrays that belong to the shared tables stay.
void free_node(zq_mbtree_node *n, int32_t layout)
{
    if (n == nullptr)
        return;
    if (n->children != nullptr) {
        int32_t count = layout == ZQ_LAYOUT_BUILT ? slots : n->child_count;
        for (int32_t i = 0; i < count; ++i)
            free_node(n->children[i], layout);
        zq_mem_free(n->children);
    }
    if (layout != ZQ_LAYOUT_SHARED) {
        zq_mem_free(n->state);
        zq_mem_free(n->index);
        zq_mem_free(n->values);
    }
    zq_mem_free(n);
}

// ---- Insertion ---------------------------------------------------------------------------

// Makes the arrays an insertion needs on a node.
bool ensure_insert_arrays(zq_mbtree *t, zq_mbtree_node *n)
{
    if (n->state == nullptr && (n->state = new_zeroed(slots)) == nullptr)
        return false;
    if (n->index == nullptr) {
        if ((n->index = new_zeroed(slots)) == nullptr)
            return false;
        ++t->index_arrays;
    }
    if (n->children == nullptr) {
        n->children = static_cast<zq_mbtree_node **>(zq_mem_alloc(slots * sizeof(void *)));
        if (n->children == nullptr)
            return false;
        memset(n->children, 0, slots * sizeof(void *));
    }
    return true;
}

// Insertion failures from memory, unlike conflicts, show in the status.
bool no_memory(zq_mbtree *t)
{
    t->status = ZQ_ENOMEM;
    return false;
}

bool insert_at(zq_mbtree *t, zq_mbtree_node *n, const unsigned char *bytes, int32_t len,
               int32_t pos, const void *value)
{
    unsigned char b = bytes[pos];
    unsigned char st = n->state != nullptr ? n->state[b] : 0;
    if (pos < len - 1) {
        if (st == ZQ_ST_CHAR)
            return false; // a shorter character is a prefix of this one
        if (st == ZQ_ST_PREFIX)
            return insert_at(t, n->children[n->index[b]], bytes, len, pos + 1, value);
        if (!ensure_insert_arrays(t, n))
            return no_memory(t);
        zq_mbtree_node *child = new_node();
        if (child == nullptr)
            return no_memory(t);
        if (!insert_at(t, child, bytes, len, pos + 1, value)) {
            free_node(child, ZQ_LAYOUT_BUILT);
            return false;
        }
        n->state[b] = ZQ_ST_PREFIX;
        n->index[b] = b;
        n->children[b] = child;
        ++n->child_count;
        return true;
    }
    if ((t->flags & ZQ_TRIE_MARK) != 0) {
        if (st == ZQ_ST_PREFIX)
            return false; // the prefix of a longer character
        if (n->state == nullptr && (n->state = new_zeroed(slots)) == nullptr)
            return no_memory(t);
        n->state[b] = ZQ_ST_CHAR;
    }
    if (value != nullptr) {
        if (n->values == nullptr && (n->values = new_value_block(t)) == nullptr)
            return no_memory(t);
        memcpy(n->values + (static_cast<size_t>(b) << t->slot_shift), value, t->value_size);
    }
    return true;
}

// ---- Reading the stored form --------------------------------------------------------------

struct trie_reader {
    FILE *stream;
    zq_mbtree *t;
    zq_value_reader read_value;
    int32_t depth_limit; // deepest byte position a character may reach
    int32_t err = 0;
    int32_t state_count = 0; // shared layout: stored arrays
    int32_t value_count = 0;
    int32_t state_cap = 0;
    int32_t value_cap = 0;

    int32_t number()
    {
        int32_t v = zq_read_int(stream, &err);
        return v;
    }
    uint32_t hex(int32_t n) { return zq_read_hex(stream, n, &err); }

    // One run list into 256 entries of width bytes; values through the value reader when
    // is_value, else hex(2) states.
    bool run_list(unsigned char *dest, size_t width, bool is_value)
    {
        unsigned char item[slots * 8];
        for (;;) {
            uint32_t first = hex(2);
            uint32_t len = hex(3);
            uint32_t repeat = hex(3);
            if (err != 0)
                return false;
            if (len == 0)
                return true;
            if (len > static_cast<uint32_t>(slots) || first + len * repeat > slots)
                return false;
            for (uint32_t i = 0; i < len; ++i) {
                unsigned char *slot = item + i * width;
                if (is_value) {
                    memset(slot, 0, width);
                    if (read_value(stream, slot, t->value_size) != 0)
                        return false;
                } else {
                    *slot = static_cast<unsigned char>(hex(2));
                    if (err != 0)
                        return false;
                }
            }
            zq_skip_space(stream);
            for (uint32_t r = 0; r < repeat; ++r)
                memcpy(dest + (first + r * len) * width, item, len * width);
        }
    }

    // Child positions of a state array; the count of its prefix entries.
    static int32_t index_of(const unsigned char *state, unsigned char *index)
    {
        int32_t count = 0;
        for (int32_t b = 0; b < slots; ++b) {
            index[b] = 0;
            if (state[b] == ZQ_ST_PREFIX)
                index[b] = static_cast<unsigned char>(count++);
        }
        return count;
    }

    // Tables grow with what the file really holds, so a count that the file does not back
    // costs no memory.
    template <typename T>
    static bool grow(T *&table, int32_t &cap, int32_t need)
    {
        if (need <= cap)
            return true;
        int32_t wanted = cap == 0 ? 16 : cap * 2;
        auto *grown = static_cast<T *>(zq_mem_alloc(sizeof(T) * static_cast<size_t>(wanted)));
        if (grown == nullptr)
            return false;
        if (table != nullptr) {
            memcpy(grown, table, sizeof(T) * static_cast<size_t>(cap));
            zq_mem_free(table);
        }
        table = grown;
        cap = wanted;
        return true;
    }

    bool children(zq_mbtree_node *n, int32_t depth, bool shared)
    {
        if (n->child_count == 0)
            return true;
        // A child of a node at depth d holds byte d + 2 of its characters.
        if (depth + 2 > depth_limit) {
            t->status = ZQ_ECHARLEN;
            return false;
        }
        n->children = static_cast<zq_mbtree_node **>(
            zq_mem_alloc(sizeof(void *) * static_cast<size_t>(n->child_count)));
        if (n->children == nullptr)
            return false;
        memset(n->children, 0, sizeof(void *) * static_cast<size_t>(n->child_count));
        for (int32_t i = 0; i < n->child_count; ++i) {
            if ((n->children[i] = new_node()) == nullptr)
                return false;
            if (!(shared ? shared_node(n->children[i], depth + 1)
                         : nested_node(n->children[i], depth + 1)))
                return false;
        }
        return true;
    }

    bool nested_node(zq_mbtree_node *n, int32_t depth)
    {
        int32_t has_state = number();
        int32_t has_values = number();
        if (err != 0)
            return false;
        zq_skip_space(stream);
        if (has_state != 0) {
            if (n->state == nullptr && (n->state = new_zeroed(slots)) == nullptr)
                return false;
            if (!run_list(n->state, 1, false))
                return false;
            if ((n->index = new_zeroed(slots)) == nullptr)
                return false;
            ++t->index_arrays;
            n->child_count = index_of(n->state, n->index);
        }
        if (has_values != 0) {
            if ((n->values = new_value_block(t)) == nullptr)
                return false;
            if (!run_list(n->values, size_t{1} << t->slot_shift, true))
                return false;
        }
        return children(n, depth, false);
    }

    bool shared_node(zq_mbtree_node *n, int32_t depth)
    {
        int32_t has_state = number();
        int32_t has_values = number();
        if (err != 0)
            return false;
        zq_skip_space(stream);
        int32_t state_no = number();
        int32_t value_no = number();
        if (err != 0)
            return false;
        if (has_state != 0) {
            if (state_no < 0 || state_no >= state_count)
                return false;
            n->state_no = state_no;
            n->state = t->state_table[state_no];
            n->index = t->index_table[state_no];
            n->child_count = t->child_counts[state_no];
        }
        if (has_values != 0) {
            if (value_no < 0 || value_no >= value_count)
                return false;
            n->value_no = value_no;
            n->values = t->value_table[value_no];
        }
        return children(n, depth, true);
    }

    bool shared_tables()
    {
        int32_t s = number();
        int32_t v = number();
        if (err != 0 || s < 0 || v < 0)
            return false;
        zq_skip_space(stream);
        int32_t index_cap = 0;
        int32_t count_cap = 0;
        for (int32_t i = 0; i < s; ++i) {
            if (!grow(t->state_table, state_cap, i + 1) || !grow(t->index_table, index_cap, i + 1) ||
                !grow(t->child_counts, count_cap, i + 1))
                return false;
            unsigned char *state = new_zeroed(slots);
            unsigned char *index = state != nullptr ? new_zeroed(slots) : nullptr;
            if (index == nullptr) {
                zq_mem_free(state);
                return false;
            }
            t->state_table[i] = state;
            t->index_table[i] = index;
            t->child_counts[i] = 0;
            state_count = t->state_arrays = i + 1;
            ++t->index_arrays;
            if (!run_list(state, 1, false))
                return false;
            t->child_counts[i] = index_of(state, index);
        }
        for (int32_t i = 0; i < v; ++i) {
            if (!grow(t->value_table, value_cap, i + 1))
                return false;
            // new_value_block counts the block: value_blocks stays the number stored.
            unsigned char *block = new_value_block(t);
            if (block == nullptr)
                return false;
            t->value_table[i] = block;
            value_count = i + 1;
            if (!run_list(block, size_t{1} << t->slot_shift, true))
                return false;
        }
        return true;
    }
};

} // namespace

int zq_read_value16(FILE *stream, void *dest, uint32_t value_size)
{
    int32_t err = 0;
    auto v = static_cast<uint16_t>(zq_read_hex(stream, 4, &err));
    if (err != 0 || value_size < sizeof v)
        return -1;
    memcpy(dest, &v, sizeof v);
    return 0;
}

zq_mbtree *zq_mbtree_create(uint32_t value_size, uint32_t flags, const void *default_value)
{
    if (value_size == 0 || value_size > 8)
        return nullptr;
    auto *t = static_cast<zq_mbtree *>(zq_mem_alloc(sizeof(zq_mbtree)));
    if (t == nullptr)
        return nullptr;
    *t = zq_mbtree{};
    t->value_size = value_size;
    t->max_len = 0;
    t->min_len = ZQ_MB_MAX;
    t->flags = flags | ZQ_TRIE_MARK;
    t->slot_shift = shift_for(value_size);
    t->default_value = new_zeroed(value_size);
    t->root = new_node();
    if (t->root != nullptr)
        t->root->state = new_zeroed(slots);
    if (t->default_value == nullptr || t->root == nullptr || t->root->state == nullptr) {
        zq_mbtree_free(t);
        return nullptr;
    }
    if (default_value != nullptr)
        memcpy(t->default_value, default_value, value_size);
    return t;
}

int32_t zq_mbtree_insert(zq_mbtree *trie, const unsigned char *bytes, int32_t len,
                         const void *value)
{
    // Only tries built by insertion have a child slot per byte.
    if (trie == nullptr || bytes == nullptr || len < 1 || len > ZQ_MB_MAX ||
        trie->root == nullptr || trie->layout != ZQ_LAYOUT_BUILT)
        return -1;
    trie->status = 0;
    if (!insert_at(trie, trie->root, bytes, len, 0, value))
        return -1;
    if (len > trie->max_len)
        trie->max_len = len;
    if (len < trie->min_len)
        trie->min_len = len;
    return 0;
}

int32_t zq_mbtree_read(FILE *stream, zq_mbtree *trie, int32_t max_allowed,
                       zq_value_reader reader)
{
    if (stream == nullptr || trie == nullptr || reader == nullptr || trie->root == nullptr ||
        trie->layout != ZQ_LAYOUT_BUILT || trie->root->child_count != 0)
        return -1;
    trie_reader r{stream, trie, reader, 0};
    trie->status = 0;
    int32_t max_len = r.number();
    int32_t min_len = r.number();
    int32_t flags = r.number();
    if (r.err != 0) {
        trie->status = ZQ_ENOMEM;
        return -1;
    }
    if (max_len > max_allowed || max_len < 0 || min_len < 1 || min_len > ZQ_MB_MAX) {
        trie->status = ZQ_ECHARLEN;
        return -1;
    }
    trie->max_len = max_len;
    trie->min_len = min_len;
    trie->flags = static_cast<uint32_t>(flags);
    r.depth_limit = max_len;
    zq_skip_space(stream);
    if (reader(stream, trie->default_value, trie->value_size) != 0) {
        trie->status = ZQ_ENOMEM;
        return -1;
    }
    zq_skip_space(stream);
    bool ok;
    if ((trie->flags & ZQ_TRIE_SHARED) == 0) {
        trie->layout = ZQ_LAYOUT_NESTED;
        ok = r.nested_node(trie->root, 0);
    } else {
        trie->layout = ZQ_LAYOUT_SHARED;
        // The root takes its arrays from the tables like every other node.
        zq_mem_free(trie->root->state);
        trie->root->state = nullptr;
        ok = r.shared_tables() && r.shared_node(trie->root, 0);
    }
    if (!ok) {
        if (trie->status == 0)
            trie->status = ZQ_ENOMEM;
        return -1;
    }
    return 0;
}

void zq_mbtree_free(zq_mbtree *trie)
{
    if (trie == nullptr)
        return;
    free_node(trie->root, trie->layout);
    for (int32_t i = 0; i < trie->state_arrays && trie->state_table != nullptr; ++i) {
        zq_mem_free(trie->state_table[i]);
        zq_mem_free(trie->index_table[i]);
    }
    for (int32_t i = 0; i < trie->value_blocks && trie->value_table != nullptr; ++i)
        zq_mem_free(trie->value_table[i]);
    zq_mem_free(trie->state_table);
    zq_mem_free(trie->index_table);
    zq_mem_free(trie->value_table);
    zq_mem_free(trie->child_counts);
    zq_mem_free(trie->default_value);
    zq_mem_free(trie);
}
