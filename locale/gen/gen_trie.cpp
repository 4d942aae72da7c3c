// The generator's byte trie and its stored text form: nested (one record per node with its
// own arrays) or shared (arrays stored once and numbered).
#include <map>
#include <vector>

#include "gen.h"

namespace gen {

namespace {

// Stores characters byte by byte in a tree of 256-way nodes and prints one value slot of it at a
// time. Both printed forms walk the tree depth first with children in byte order, so the records
// need no child links: each prefix byte calls for one more record. The shared form takes two
// walks, collect to number the distinct arrays and shared_node to refer to them, and both must see
// the same unchanged tree.
constexpr uint8_t prefix = 1;
constexpr uint8_t complete = 4;

// One run list of 256 items of 2 or 4 hexadecimal digits; items equal to 0 are left out.
template <typename T>
void run_list(FILE *out, const T *a, int digits)
{
    write_run_list(out, a, +[](const T &v) { return v == 0; },
                   [&](T v) { fprintf(out, "%0*X", digits, static_cast<unsigned>(v)); });
}

bool has_values(const trie_node &n, int slot)
{
    for (int b = 0; b < 256; ++b)
        if (n.value[slot][b] != 0)
            return true;
    return false;
}

void nested_node(FILE *out, const trie_node &n, int slot)
{
    bool values = has_values(n, slot);
    // The flag tells a reader whether a value list follows the state list.
    fprintf(out, "1 %d\n", values ? 1 : 0);
    run_list(out, n.state, 2);
    if (values)
        run_list(out, n.value[slot], 4);
    fputc('\n', out);
    for (int b = 0; b < 256; ++b)
        if (n.state[b] == prefix)
            nested_node(out, *n.child[b], slot);
}

// The maps give an array's number by content, and the vectors keep the same numbering for output.
// Their pointers lead into the trie's nodes, so the trie must outlive the tables.
struct shared_tables {
    std::map<std::vector<uint8_t>, int> states;
    std::map<std::vector<uint16_t>, int> values;
    std::vector<const uint8_t *> state_order;
    std::vector<const uint16_t *> value_order;
};

void collect(const trie_node &n, int slot, shared_tables &t)
{
    std::vector<uint8_t> s(n.state, n.state + 256);
    // The size before insertion becomes the number, so the first array is 0. A repeated array
    // inserts nothing and uses up no number.
    if (t.states.emplace(s, static_cast<int>(t.states.size())).second)
        t.state_order.push_back(n.state);
    if (has_values(n, slot)) {
        std::vector<uint16_t> v(n.value[slot], n.value[slot] + 256);
        if (t.values.emplace(v, static_cast<int>(t.values.size())).second)
            t.value_order.push_back(n.value[slot]);
    }
    for (int b = 0; b < 256; ++b)
        if (n.state[b] == prefix)
            collect(*n.child[b], slot, t);
}

void shared_node(line_packer &out, const trie_node &n, int slot, const shared_tables &t)
{
    bool values = has_values(n, slot);
    int s = t.states.at(std::vector<uint8_t>(n.state, n.state + 256));
    // 0 is also a real array number; the record's first flag tells the two cases apart.
    int v = values ? t.values.at(std::vector<uint16_t>(n.value[slot], n.value[slot] + 256)) : 0;
    out.item("1 %d %d %d", values ? 1 : 0, s, v);
    for (int b = 0; b < 256; ++b)
        if (n.state[b] == prefix)
            shared_node(out, *n.child[b], slot, t);
}

} // namespace

void byte_trie::insert(uint32_t wc, int len, const uint16_t (&values)[values_per_char])
{
    trie_node *n = &root;
    for (int i = 0; i < len; ++i) {
        // Takes the high byte first: 0xC3A9 with length 2 gives C3, then A9. No code may be the
        // beginning of a longer one, since a byte holds one state per node.
        auto b = static_cast<uint8_t>(wc >> (8 * (len - 1 - i)));
        if (i == len - 1) {
            n->state[b] = complete;
            for (int s = 0; s < values_per_char; ++s)
                n->value[s][b] = values[s];
        } else {
            n->state[b] = prefix;
            if (!n->child[b])
                n->child[b] = std::make_unique<trie_node>();
            n = n->child[b].get();
        }
    }
    min_len = len < min_len ? len : min_len;
    max_len = len > max_len ? len : max_len;
}

void write_trie(FILE *out, const byte_trie &t, int slot, bool shared)
{
    fprintf(out, "%d %d %d\n0000\n", t.max_len, t.min_len, shared ? 3 : 1);
    if (!shared) {
        nested_node(out, t.root, slot);
        return;
    }
    shared_tables tables;
    collect(t.root, slot, tables);
    fprintf(out, "%zu %zu\n", tables.state_order.size(), tables.value_order.size());
    for (const uint8_t *s : tables.state_order)
        run_list(out, s, 2);
    for (const uint16_t *v : tables.value_order)
        run_list(out, v, 4);
    fputc('\n', out);
    line_packer records{out, 64};
    shared_node(records, t.root, slot, tables);
    records.finish();
}

} // namespace gen
