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

// What the first pass over the shared layout's node records keeps of each, in file order
// (depth first, children in ascending byte order).
struct node_record {
    int32_t state_no;
    int32_t value_no;
};

struct trie_reader {
    zq_in &in;
    zq_mbtree *t;
    zq_value_reader read_value;
    int32_t depth_limit; // deepest byte position a character may reach
    int32_t err = 0;
    // Shared layout: the node records of the first pass.
    node_record *records = nullptr;
    size_t record_count = 0;
    size_t record_cap = 0;
    zq_mbtree_node *nodes = nullptr; // the nodes below the root, in file order

    ~trie_reader() { zq_mem_free(records); }

    int32_t number() { return zq_read_int(in, &err); }
    uint32_t hex(int32_t n) { return zq_read_hex(in, n, &err); }

    // One run list into 256 entries of width bytes; values through the value reader when
    // is_value, else hex(2) states.
    bool run_list(unsigned char *dest, size_t width, bool is_value)
    {
        const bool value16 = read_value == &zq_read_value16 && t->value_size == 2;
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
                if (is_value && value16) {
                    // zq_read_value16 in place, without a call per value.
                    auto v = static_cast<uint16_t>(hex(4));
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
            if (len == 1 && width == 1) {
                memset(dest + first, item[0], repeat);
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

    bool keep_record(int32_t state_no, int32_t value_no)
    {
        if (record_count == record_cap) {
            // The records are backed by the file's bytes: at most one per node record text.
            size_t wanted = record_cap == 0 ? 1024 : record_cap * 2;
            auto *grown = static_cast<node_record *>(zq_mem_alloc(wanted * sizeof(node_record)));
            if (grown == nullptr)
                return false;
            if (records != nullptr)
                memcpy(grown, records, record_count * sizeof(node_record));
            zq_mem_free(records);
            records = grown;
            record_cap = wanted;
        }
        records[record_count++] = node_record{state_no, value_no};
        return true;
    }

    // A node record in the form the generator writes: at most one byte of white space, the
    // two flags as single digits, the two array numbers as 1 to 9 digits, the four fields
    // separated by single blanks and the last ended inside the bytes by a byte that is no
    // digit.  The numbers it reads are those of the general readers; false, with nothing
    // taken, for any other form.
    bool quick_record(int32_t &has_state, int32_t &has_values, int32_t &state_no,
                      int32_t &value_no)
    {
        const unsigned char *p = in.pos();
        const unsigned char *end = p + in.remaining();
        if (p < end && zq_in_space(*p))
            ++p;
        if (end - p < 8 || static_cast<unsigned>(p[0] - '0') > 1 || p[1] != ' ' ||
            static_cast<unsigned>(p[2] - '0') > 1 || p[3] != ' ')
            return false;
        const unsigned char *q = p + 4;
        uint32_t numbers[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            const unsigned char *digits = q;
            unsigned d;
            while (q < end && (d = static_cast<unsigned>(*q - '0')) < 10) {
                numbers[k] = numbers[k] * 10 + d;
                ++q;
            }
            if (q == digits || q == end || q - digits > 9 || (k == 0 && *q++ != ' '))
                return false;
        }
        has_state = p[0] - '0';
        has_values = p[2] - '0';
        state_no = static_cast<int32_t>(numbers[0]);
        value_no = static_cast<int32_t>(numbers[1]);
        in.skip(static_cast<size_t>(q - in.pos()));
        return true;
    }

    // First pass: the node records in file order, checked against the tables and the depth.
    bool shared_records(int32_t depth)
    {
        int32_t has_state = 0;
        int32_t has_values = 0;
        int32_t state_no = 0;
        int32_t value_no = 0;
        if (!quick_record(has_state, has_values, state_no, value_no)) {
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
        if (!keep_record(has_state != 0 ? state_no : -1, has_values != 0 ? value_no : -1))
            return false;
        int32_t count = has_state != 0 ? t->child_counts[state_no] : 0;
        if (count == 0)
            return true;
        if (depth + 2 > depth_limit) {
            t->status = ZQ_ECHARLEN;
            return false;
        }
        for (int32_t i = 0; i < count; ++i)
            if (!shared_records(depth + 1))
                return false;
        return true;
    }

    static void take_arrays(const zq_mbtree *t, zq_mbtree_node *n, const node_record &r)
    {
        if (r.state_no >= 0) {
            n->state_no = r.state_no;
            n->state = t->state_table[r.state_no];
            n->index = t->index_table[r.state_no];
            n->child_count = t->child_counts[r.state_no];
        }
        if (r.value_no >= 0) {
            n->value_no = r.value_no;
            n->values = t->value_table[r.value_no];
        }
    }

    // Second pass: one block of every child pointer followed by every node below the root;
    // the root's children are the first pointers, so the root holds the block.
    bool shared_nodes()
    {
        if (!shared_records(0))
            return false;
        size_t below = record_count - 1;
        zq_mbtree_node **pointers = nullptr;
        if (below > 0) {
            pointers = static_cast<zq_mbtree_node **>(
                zq_mem_alloc(below * (sizeof(void *) + sizeof(zq_mbtree_node))));
            if (pointers == nullptr)
                return false;
            nodes = reinterpret_cast<zq_mbtree_node *>(pointers + below);
        }
        size_t next_record = 0;
        size_t next_pointer = 0;
        build(t->root, next_record, pointers, next_pointer);
        return true;
    }

    void build(zq_mbtree_node *n, size_t &next_record, zq_mbtree_node **pointers,
               size_t &next_pointer)
    {
        take_arrays(t, n, records[next_record++]);
        if (n->child_count == 0)
            return;
        n->children = pointers + next_pointer;
        next_pointer += static_cast<size_t>(n->child_count);
        for (int32_t i = 0; i < n->child_count; ++i) {
            zq_mbtree_node *child = nodes + (next_record - 1);
            *child = zq_mbtree_node{0, -1, -1, nullptr, nullptr, nullptr, nullptr};
            n->children[i] = child;
            build(child, next_record, pointers, next_pointer);
        }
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
