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
// ones exactly child_count.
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
    zq_mem_free(n->state);
    zq_mem_free(n->index);
    zq_mem_free(n->values);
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

// The shortest text of a run list (its end record) and of a node record of the shared
// layout: what a count in the file must be backed by before memory is sized from it.
constexpr size_t min_run_list = 8;
constexpr size_t min_node_record = 8;

// A growable array in library memory; what it holds is backed by the file's bytes (at most
// one entry per node record text), so it never outgrows the file.
template <typename T>
struct grow_list {
    T *items = nullptr;
    size_t count = 0;
    size_t cap = 0;

    grow_list() = default;
    grow_list(const grow_list &) = delete;
    grow_list &operator=(const grow_list &) = delete;
    ~grow_list() { zq_mem_free(items); }
    void clear()
    {
        zq_mem_free(items);
        items = nullptr;
        count = cap = 0;
    }
    bool reserve(size_t more)
    {
        if (cap - count >= more)
            return true;
        size_t wanted = cap == 0 ? 256 : cap * 2;
        while (wanted - count < more)
            wanted *= 2;
        auto *grown = static_cast<T *>(zq_mem_alloc(wanted * sizeof(T)));
        if (grown == nullptr)
            return false;
        if (items != nullptr)
            memcpy(grown, items, count * sizeof(T));
        zq_mem_free(items);
        items = grown;
        cap = wanted;
        return true;
    }
    bool push(T v)
    {
        if (!reserve(1))
            return false;
        items[count++] = v;
        return true;
    }
};

// A distinct node below the root of a trie read in the shared layout: nodes whose arrays
// and children are the same are one node, which each of their parents points at.  Its
// children are count entries of the child lists from first.
struct distinct_node {
    int32_t state_no;
    int32_t value_no;
    int32_t count;
    uint32_t first;
};

// The n (at most 7) hexadecimal digits at p as a number, or a number of 4n bits or more
// when one is not a digit: a byte that is no digit gives all bits set from its place up.
template <int n>
inline uint32_t hex_at(const unsigned char *p)
{
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v |= static_cast<uint32_t>(zq_hex_digits.v[p[i]]) << (4 * (n - 1 - i));
    return v;
}

// One number of a node record in the form the generator writes: 1 to 9 digits ended by a
// byte that is no digit, which the caller has made sure lies inside the bytes.  The byte
// after the digits, or null.
inline const unsigned char *quick_number(const unsigned char *p, uint32_t &n)
{
    auto d = static_cast<uint32_t>(*p - '0');
    if (d > 9)
        return nullptr;
    n = d;
    const unsigned char *last = p + 9;
    while (++p < last && (d = static_cast<uint32_t>(*p - '0')) <= 9)
        n = n * 10 + d;
    return static_cast<uint32_t>(*p - '0') <= 9 ? nullptr : p;
}

// A node record in the form the generator writes: at most one byte of white space, the
// two flags as single digits, the two array numbers as 1 to 9 digits, the four fields
// separated by single blanks and the last ended by a byte that is no digit.  The numbers
// are those the general readers would read; the byte after the record, or null for any
// other form and near the end of the bytes (the general readers then take the record).
inline const unsigned char *quick_record(const unsigned char *p, const unsigned char *end,
                                         int32_t &has_state, int32_t &has_values,
                                         uint32_t &state_no, uint32_t &value_no)
{
    // The longest record of this form and the byte after it.
    constexpr ptrdiff_t longest = 1 + 4 + 9 + 1 + 9 + 1;
    if (end - p < longest)
        return nullptr;
    if (zq_in_space(*p))
        ++p;
    auto flag_state = static_cast<uint32_t>(p[0] - '0');
    auto flag_values = static_cast<uint32_t>(p[2] - '0');
    if (flag_state > 1 || flag_values > 1 || p[1] != ' ' || p[3] != ' ')
        return nullptr;
    p = quick_number(p + 4, state_no);
    if (p == nullptr || *p != ' ')
        return nullptr;
    p = quick_number(p + 1, value_no);
    if (p == nullptr)
        return nullptr;
    has_state = static_cast<int32_t>(flag_state);
    has_values = static_cast<int32_t>(flag_values);
    return p;
}

struct trie_reader {
    zq_in &in;
    zq_mbtree *t;
    zq_value_reader read_value;
    int32_t depth_limit; // deepest byte position a character may reach
    int32_t err = 0;
    // Shared layout: the distinct nodes below the root, the child lists of those with
    // children (distinct node numbers), an open-addressing table of the distinct nodes
    // (their numbers, or -1) and the child numbers of the nodes being read, deepest last.
    grow_list<distinct_node> distinct{};
    grow_list<int32_t> lists{};
    grow_list<int32_t> table{};
    grow_list<int32_t> pending{};
    // The distinct nodes without children by their two array numbers (each plus 1, so
    // that -1 has a place), or -1; made when the file's counts keep it within the bytes.
    grow_list<int32_t> leaves{};
    int32_t root_state_no = -1;
    int32_t root_value_no = -1;
    // The latest nodes with children read at each place of a small table: where the text of
    // the records below them lies and the distinct node they made.
    struct seen_subtree {
        const unsigned char *text;
        size_t len;
        int32_t depth;
        int32_t state_no;
        int32_t value_no;
        int32_t id;
    };
    static constexpr size_t recent_slots = 256;
    seen_subtree recent[recent_slots] = {};

    int32_t number() { return zq_read_int(in, &err); }
    uint32_t hex(int32_t n) { return zq_read_hex(in, n, &err); }

    // One run list into 256 entries of width bytes; values through the value reader when
    // is_value, else hex(2) states.
    bool run_list(unsigned char *dest, size_t width, bool is_value)
    {
        const bool value16 = read_value == &zq_read_value16 && t->value_size == 2;
        unsigned char item[slots * 8];
        for (;;) {
            uint32_t first = 0;
            uint32_t len = 0;
            uint32_t repeat = 0;
            // The three fields of a run record at once when all are digits; the general
            // reader takes them otherwise (and fails as it does).
            if (in.remaining() >= 8 && (first = hex_at<2>(in.pos())) <= 0xFF &&
                (len = hex_at<3>(in.pos() + 2)) <= 0xFFF &&
                (repeat = hex_at<3>(in.pos() + 5)) <= 0xFFF) {
                in.skip(8);
            } else {
                first = hex(2);
                len = hex(3);
                repeat = hex(3);
            }
            if (err != 0)
                return false;
            if (len == 0)
                return true;
            if (len > static_cast<uint32_t>(slots) || first + len * repeat > slots)
                return false;
            // A run written once takes its items where they go.
            unsigned char *items = repeat == 1 ? dest + first * width : item;
            for (uint32_t i = 0; i < len; ++i) {
                unsigned char *slot = items + i * width;
                if (is_value && value16) {
                    // zq_read_value16 in place, without a call per value.
                    uint32_t digits = in.remaining() >= 4 ? hex_at<4>(in.pos()) : ~0u;
                    if (digits <= 0xFFFF)
                        in.skip(4);
                    else
                        digits = hex(4);
                    auto v = static_cast<uint16_t>(digits);
                    if (err != 0)
                        return false;
                    memcpy(slot, &v, sizeof v);
                } else if (is_value) {
                    memset(slot, 0, width);
                    if (read_value(in, slot, t->value_size) != 0)
                        return false;
                } else {
                    *slot = static_cast<unsigned char>(hex(2));
                    if (err != 0)
                        return false;
                }
            }
            zq_skip_space(in);
            if (repeat == 1)
                continue;
            if (len == 1 && width == 1) {
                memset(dest + first, item[0], repeat);
                continue;
            }
            if (len == 1 && width == 2) {
                for (uint32_t r = 0; r < repeat; ++r) {
                    dest[(first + r) * 2] = item[0];
                    dest[(first + r) * 2 + 1] = item[1];
                }
                continue;
            }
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

    bool children(zq_mbtree_node *n, int32_t depth)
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
            if (!nested_node(n->children[i], depth + 1))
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
        zq_skip_space(in);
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
        return children(n, depth);
    }

    // The stored state arrays and value blocks, each table in one block sized from the
    // counts once the bytes left in the file can hold that many run lists.
    bool shared_tables()
    {
        int32_t s = number();
        int32_t v = number();
        if (err != 0 || s < 0 || v < 0)
            return false;
        zq_skip_space(in);
        if ((static_cast<size_t>(s) + static_cast<size_t>(v)) > in.remaining() / min_run_list)
            return false;
        auto ns = static_cast<size_t>(s);
        auto nv = static_cast<size_t>(v);
        size_t block_size = block_bytes(t);
        // State arrays, their child positions, the two pointer tables and the counts.
        size_t state_bytes = ns * (2 * slots + 2 * sizeof(void *) + sizeof(int32_t));
        size_t value_bytes = nv * (block_size + sizeof(void *));
        if (s > 0) {
            unsigned char *block = new_zeroed(state_bytes);
            if (block == nullptr)
                return false;
            t->state_table = reinterpret_cast<unsigned char **>(block);
            t->index_table = t->state_table + ns;
            t->child_counts = reinterpret_cast<int32_t *>(t->index_table + ns);
            unsigned char *arrays = reinterpret_cast<unsigned char *>(t->child_counts + ns);
            for (size_t i = 0; i < ns; ++i) {
                t->state_table[i] = arrays + i * 2 * slots;
                t->index_table[i] = arrays + i * 2 * slots + slots;
            }
        }
        if (v > 0) {
            auto *block = static_cast<unsigned char *>(zq_mem_alloc(value_bytes));
            if (block == nullptr)
                return false;
            t->value_table = reinterpret_cast<unsigned char **>(block);
            unsigned char *blocks = block + nv * sizeof(void *);
            size_t width = size_t{1} << t->slot_shift;
            for (size_t i = 0; i < nv; ++i) {
                unsigned char *b = blocks + i * block_size;
                t->value_table[i] = b;
                if (i == 0) {
                    for (int32_t k = 0; k < slots; ++k)
                        memcpy(b + k * width, t->default_value, t->value_size);
                } else {
                    memcpy(b, blocks, block_size);
                }
            }
        }
        for (int32_t i = 0; i < s; ++i) {
            t->state_arrays = i + 1;
            ++t->index_arrays;
            if (!run_list(t->state_table[i], 1, false))
                return false;
            t->child_counts[i] = index_of(t->state_table[i], t->index_table[i]);
        }
        for (int32_t i = 0; i < v; ++i) {
            t->value_blocks = i + 1;
            if (!run_list(t->value_table[i], size_t{1} << t->slot_shift, true))
                return false;
        }
        return true;
    }

    static uint32_t node_hash(int32_t state_no, int32_t value_no, const int32_t *kids,
                              int32_t count)
    {
        uint32_t h = 2166136261u;
        auto mix = [&h](int32_t v) {
            h ^= static_cast<uint32_t>(v);
            h *= 16777619u;
        };
        mix(state_no);
        mix(value_no);
        for (int32_t i = 0; i < count; ++i)
            mix(kids[i]);
        return h ^ (h >> 15);
    }

    bool same_node(const distinct_node &d, int32_t state_no, int32_t value_no,
                   const int32_t *kids, int32_t count) const
    {
        return d.state_no == state_no && d.value_no == value_no && d.count == count &&
               (count == 0 ||
                memcmp(lists.items + d.first, kids, sizeof(int32_t) * static_cast<size_t>(count)) == 0);
    }

    // Doubles the table and places every distinct node again.
    bool grow_table()
    {
        size_t size = table.cap == 0 ? 1024 : table.cap * 2;
        table.clear();
        if (!table.reserve(size))
            return false;
        table.count = table.cap;
        for (size_t i = 0; i < table.count; ++i)
            table.items[i] = -1;
        auto mask = static_cast<uint32_t>(table.count - 1);
        for (size_t id = 0; id < distinct.count; ++id) {
            const distinct_node &d = distinct.items[id];
            uint32_t h = node_hash(d.state_no, d.value_no, lists.items + d.first, d.count) & mask;
            while (table.items[h] >= 0)
                h = (h + 1) & mask;
            table.items[h] = static_cast<int32_t>(id);
        }
        return true;
    }

    bool make_leaf_table()
    {
        auto entries = (static_cast<size_t>(t->state_arrays) + 1) *
                       (static_cast<size_t>(t->value_blocks) + 1);
        if (entries * sizeof(int32_t) > in.remaining())
            return true;
        if (!leaves.reserve(entries))
            return false;
        leaves.count = entries;
        for (size_t i = 0; i < entries; ++i)
            leaves.items[i] = -1;
        return true;
    }

    // The number of the distinct node with these arrays and children, made when new.
    bool intern(int32_t state_no, int32_t value_no, const int32_t *kids, int32_t count,
                int32_t &id)
    {
        int32_t *leaf = count == 0 ? leaf_slot(state_no, value_no) : nullptr;
        if (leaf != nullptr && *leaf >= 0) {
            id = *leaf;
            return true;
        }
        if (!intern_any(state_no, value_no, kids, count, id))
            return false;
        if (leaf != nullptr)
            *leaf = id;
        return true;
    }

    bool intern_any(int32_t state_no, int32_t value_no, const int32_t *kids, int32_t count,
                    int32_t &id)
    {
        if ((distinct.count + 1) * 2 > table.count && !grow_table())
            return false;
        auto mask = static_cast<uint32_t>(table.count - 1);
        uint32_t h = node_hash(state_no, value_no, kids, count) & mask;
        for (; table.items[h] >= 0; h = (h + 1) & mask) {
            if (same_node(distinct.items[table.items[h]], state_no, value_no, kids, count)) {
                id = table.items[h];
                return true;
            }
        }
        if (!lists.reserve(static_cast<size_t>(count)) || !distinct.reserve(1))
            return false;
        distinct_node d{state_no, value_no, count, static_cast<uint32_t>(lists.count)};
        if (count > 0)
            memcpy(lists.items + lists.count, kids, sizeof(int32_t) * static_cast<size_t>(count));
        lists.count += static_cast<size_t>(count);
        id = static_cast<int32_t>(distinct.count);
        distinct.items[distinct.count++] = d;
        table.items[h] = id;
        return true;
    }

    // Reads one node record: its array numbers (-1 for an array it does not have), checked
    // against the tables.
    bool next_record(int32_t &state_no, int32_t &value_no)
    {
        int32_t has_state = 0;
        int32_t has_values = 0;
        uint32_t quick_state = 0;
        uint32_t quick_value = 0;
        const unsigned char *at = in.pos();
        if (const unsigned char *after = quick_record(at, at + in.remaining(), has_state,
                                                      has_values, quick_state, quick_value)) {
            in.skip(static_cast<size_t>(after - at));
            state_no = static_cast<int32_t>(quick_state);
            value_no = static_cast<int32_t>(quick_value);
        } else {
            has_state = number();
            has_values = number();
            if (err != 0)
                return false;
            zq_skip_space(in);
            state_no = number();
            value_no = number();
            if (err != 0)
                return false;
        }
        if (has_state != 0 && (state_no < 0 || state_no >= t->state_arrays))
            return false;
        if (has_values != 0 && (value_no < 0 || value_no >= t->value_blocks))
            return false;
        if (has_state == 0)
            state_no = -1;
        if (has_values == 0)
            value_no = -1;
        return true;
    }

    // The place of a node without children in the table of such nodes, or null.
    int32_t *leaf_slot(int32_t state_no, int32_t value_no)
    {
        if (leaves.count == 0)
            return nullptr;
        return leaves.items +
               static_cast<size_t>(state_no + 1) * (static_cast<size_t>(t->value_blocks) + 1) +
               static_cast<size_t>(value_no + 1);
    }

    // Reads the records below a node whose own record was read, checked against the
    // tables and the depth.  Below the root, id gets the number of the distinct node it
    // is; the root's children are left as the pending numbers.  A node without children
    // that was seen before is taken here without a call for it.
    bool node_below(int32_t depth, int32_t state_no, int32_t value_no, int32_t &id)
    {
        int32_t count = state_no >= 0 ? t->child_counts[state_no] : 0;
        if (count > 0 && depth + 2 > depth_limit) {
            t->status = ZQ_ECHARLEN;
            return false;
        }
        if (!pending.reserve(static_cast<size_t>(count)))
            return false;
        size_t base = pending.count;
        pending.count += static_cast<size_t>(count);
        for (int32_t i = 0; i < count; ++i) {
            int32_t child_state = -1;
            int32_t child_value = -1;
            if (!next_record(child_state, child_value))
                return false;
            int32_t child = -1;
            if (child_state < 0 || t->child_counts[child_state] == 0) {
                if (int32_t *leaf = leaf_slot(child_state, child_value); leaf != nullptr)
                    child = *leaf;
                if (child < 0 && !node_below(depth + 1, child_state, child_value, child))
                    return false;
            } else if (!subtree(depth + 1, child_state, child_value, child)) {
                return false;
            }
            pending.items[base + static_cast<size_t>(i)] = child;
        }
        if (depth == 0)
            return true;
        bool ok = intern(state_no, value_no, pending.items + base, count, id);
        pending.count = base;
        return ok;
    }

    // The records below a node with children whose own record was read, as node_below.
    // What the records below a node make is decided by their text, given the depth (which
    // the checks depend on), up to the kind of white space between fields (which the
    // generator's line ends place differently each time) and with the byte after them
    // (which ends the last number): where the records below an earlier node with the same
    // arrays at the same depth continue here in that sense, they make that node again and
    // are passed over unread.
    bool subtree(int32_t depth, int32_t state_no, int32_t value_no, int32_t &id)
    {
        const unsigned char *start = in.pos();
        seen_subtree &seen = recent[subtree_hash(depth, state_no, value_no, start) % recent_slots];
        if (seen.text != nullptr && seen.depth == depth && seen.state_no == state_no &&
            seen.value_no == value_no && in.remaining() > seen.len &&
            same_text(start, seen.text, seen.len + 1)) {
            in.skip(seen.len);
            id = seen.id;
            return true;
        }
        if (!node_below(depth, state_no, value_no, id))
            return false;
        auto len = static_cast<size_t>(in.pos() - start);
        if (in.remaining() > 0)
            seen = seen_subtree{start, len, depth, state_no, value_no, id};
        return true;
    }

    // The place in the table of recent nodes: the node's arrays and depth and the first
    // bytes of the records below it, any white space counting as a blank.
    uint32_t subtree_hash(int32_t depth, int32_t state_no, int32_t value_no,
                          const unsigned char *start) const
    {
        uint32_t h = 2166136261u;
        const int32_t key[] = {depth, state_no, value_no};
        for (int32_t v : key)
            h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
        size_t n = in.remaining() < 32 ? in.remaining() : 32;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ (zq_in_space(start[i]) ? ' ' : start[i])) * 16777619u;
        return h ^ (h >> 16);
    }

    // Whether the n bytes at a and at b are the same, any white space matching any other.
    static bool same_text(const unsigned char *a, const unsigned char *b, size_t n)
    {
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t x = 0;
            uint64_t y = 0;
            memcpy(&x, a + i, 8);
            memcpy(&y, b + i, 8);
            if (x != y && !same_bytes(a + i, b + i, 8))
                return false;
        }
        return same_bytes(a + i, b + i, n - i);
    }

    static bool same_bytes(const unsigned char *a, const unsigned char *b, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i] && !(zq_in_space(a[i]) && zq_in_space(b[i])))
                return false;
        return true;
    }

    // The root's record and everything below it.
    bool shared_root()
    {
        int32_t unused = 0;
        return make_leaf_table() && next_record(root_state_no, root_value_no) &&
               node_below(0, root_state_no, root_value_no, unused);
    }

    void take_arrays(zq_mbtree_node *n, int32_t state_no, int32_t value_no) const
    {
        if (state_no >= 0) {
            n->state_no = state_no;
            n->state = t->state_table[state_no];
            n->index = t->index_table[state_no];
            n->child_count = t->child_counts[state_no];
        }
        if (value_no >= 0) {
            n->value_no = value_no;
            n->values = t->value_table[value_no];
        }
    }

    // The nodes: one block of every child pointer (the root's first, so the root holds the
    // block) followed by every distinct node below the root.
    bool shared_nodes()
    {
        if (!shared_root())
            return false;
        take_arrays(t->root, root_state_no, root_value_no);
        size_t root_count = pending.count;
        size_t pointer_count = root_count + lists.count;
        if (pointer_count == 0)
            return true;
        auto **pointers = static_cast<zq_mbtree_node **>(zq_mem_alloc(
            pointer_count * sizeof(void *) + distinct.count * sizeof(zq_mbtree_node)));
        if (pointers == nullptr)
            return false;
        auto *nodes = reinterpret_cast<zq_mbtree_node *>(pointers + pointer_count);
        for (size_t i = 0; i < root_count; ++i)
            pointers[i] = nodes + pending.items[i];
        zq_mbtree_node **below = pointers + root_count;
        for (size_t i = 0; i < lists.count; ++i)
            below[i] = nodes + lists.items[i];
        t->root->children = pointers;
        for (size_t id = 0; id < distinct.count; ++id) {
            const distinct_node &d = distinct.items[id];
            zq_mbtree_node *n = nodes + id;
            *n = zq_mbtree_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr};
            take_arrays(n, d.state_no, d.value_no);
            if (d.count > 0)
                n->children = below + d.first;
        }
        return true;
    }
};

} // namespace

int zq_read_value16(zq_in &in, void *dest, uint32_t value_size)
{
    int32_t err = 0;
    auto v = static_cast<uint16_t>(zq_read_hex(in, 4, &err));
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

int32_t zq_mbtree_read(zq_in &in, zq_mbtree *trie, int32_t max_allowed, zq_value_reader reader)
{
    if (trie == nullptr || reader == nullptr || trie->root == nullptr ||
        trie->layout != ZQ_LAYOUT_BUILT || trie->root->child_count != 0)
        return -1;
    trie_reader r{in, trie, reader, 0};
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
    zq_skip_space(in);
    if (reader(in, trie->default_value, trie->value_size) != 0) {
        trie->status = ZQ_ENOMEM;
        return -1;
    }
    zq_skip_space(in);
    bool ok;
    if ((trie->flags & ZQ_TRIE_SHARED) == 0) {
        trie->layout = ZQ_LAYOUT_NESTED;
        ok = r.nested_node(trie->root, 0);
    } else {
        trie->layout = ZQ_LAYOUT_SHARED;
        // The root takes its arrays from the tables like every other node.
        zq_mem_free(trie->root->state);
        trie->root->state = nullptr;
        ok = r.shared_tables() && r.shared_nodes();
    }
    if (!ok) {
        if (trie->status == 0)
            trie->status = ZQ_ENOMEM;
        return -1;
    }
    return 0;
}

int32_t zq_mbtree_read(FILE *stream, zq_mbtree *trie, int32_t max_allowed,
                       zq_value_reader reader)
{
    if (stream == nullptr)
        return -1;
    zq_in in;
    if (!in.load(stream)) {
        if (trie != nullptr)
            trie->status = ZQ_ENOMEM;
        return -1;
    }
    return zq_mbtree_read(in, trie, max_allowed, reader);
}

void zq_mbtree_free(zq_mbtree *trie)
{
    if (trie == nullptr)
        return;
    if (trie->layout == ZQ_LAYOUT_SHARED) {
        // Every node below the root, every child pointer and every stored array live in
        // the three blocks of the read.
        if (trie->root != nullptr)
            zq_mem_free(trie->root->children);
        zq_mem_free(trie->root);
        zq_mem_free(trie->state_table);
        zq_mem_free(trie->value_table);
    } else {
        free_node(trie->root, trie->layout);
    }
    zq_mem_free(trie->default_value);
    zq_mem_free(trie);
}
