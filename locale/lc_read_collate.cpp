// The LC_COLLATE section: the index trie, counts, pass flags, elements, expansions and
// weights; the lists of ignorable and equivalent texts derived from the weights, and the
// byte tables of the single-byte comparisons.
#include <cstring>

#include "lc_category.h"
#include "lc_readers.h"
#include "lc_trie.h"
#include "zq_chars.h"

namespace {

// A growable array of pointers in library memory.
struct ptr_list {
    char **items = nullptr;
    // Number of texts held; the null entry that follows them is not counted.
    int32_t count = 0;
    // Slots allocated, including the one for the closing null.
    int32_t cap = 0;

    bool push(char *p)
    {
        // Room is kept for the new pointer and the null after it: with cap 8 the array grows on
        // the eighth push, when count is 7. A failed growth leaves the old list intact and p still
        // belongs to the caller.
        if (count + 1 >= cap) {
            int32_t wanted = cap == 0 ? 8 : cap * 2;
            auto **grown = static_cast<char **>(zq_mem_alloc(sizeof(char *) * static_cast<size_t>(wanted)));
            if (grown == nullptr)
                return false;
            if (items != nullptr)
                memcpy(grown, items, sizeof(char *) * static_cast<size_t>(count));
            zq_mem_free(items);
            items = grown;
            cap = wanted;
        }
        items[count++] = p;
        items[count] = nullptr;
        return true;
    }
    // With texts set the strings are freed along with the array. The list is then reset to empty,
    // so it can be filled or released again.
    void release(bool texts)
    {
        for (int32_t i = 0; texts && i < count; ++i)
            zq_mem_free(items[i]);
        zq_mem_free(items);
        *this = ptr_list{};
    }
};

// What the classification of the weights found.
struct coll_classes {
    zq_locale *ctx;
    int32_t indexes = 0;
    unsigned char *ignorable = nullptr; // per index
    int32_t *group = nullptr;           // per index: group number or -1
    // Opening a group gives one to an index that had none, so this number stays within indexes,
    // the size of group_texts.
    int32_t groups = 0;
    ptr_list *group_texts = nullptr;    // per group, in collection order
    int32_t *pair_exp = nullptr;        // remembered (expansion, index) pairs
    int32_t *pair_index = nullptr;
    // An index adds at most one pair, so arrays of indexes entries are large enough.
    int32_t pairs = 0;
    ptr_list ignorables;
    // Set when memory ran out while a text was being kept; later credits then just free their
    // text.
    bool failed = false;

    ~coll_classes()
    {
        // Entries from groups upwards are raw memory, because a list is set up only when its group
        // is opened, so the loop must stop there.
        for (int32_t g = 0; group_texts != nullptr && g < groups; ++g)
            group_texts[g].release(true);
        zq_mem_free(group_texts);
        zq_mem_free(ignorable);
        zq_mem_free(group);
        zq_mem_free(pair_exp);
        zq_mem_free(pair_index);
        ignorables.release(true);
    }

    // Credits a text (taken over) to an index.
    void credit(char *text, uint32_t index)
    {
        // A null text is dropped without setting failed, so a list that chars_text could not
        // convert is passed over and the classification goes on.
        if (failed || text == nullptr) {
            zq_mem_free(text);
            return;
        }
        bool kept = false;
        if (index < static_cast<uint32_t>(indexes)) {
            if (ignorable[index])
                kept = ignorables.push(text);
            else if (group[index] >= 0)
                kept = group_texts[group[index]].push(text);
            else {
                zq_mem_free(text);
                return;
            }
        }
        // An index outside the tables also arrives here with kept false. Its text is freed without
        // counting as a failure, unlike a push that ran out of memory.
        if (!kept) {
            zq_mem_free(text);
            if (index < static_cast<uint32_t>(indexes))
                failed = true;
        }
    }
};

// The texts of a character list through the collation map; null when one is not a
// character (the list is then not credited: the error word stays as it was) or memory runs
// out.
char *chars_text(zq_locale *ctx, const zq_wchar *chars, uint32_t count)
{
    // The conversion below can change the context's error word, so its value is saved here and put
    // back when a character is refused.
    int32_t *word = _zq_ext_errno(ctx);
    int32_t saved = word != nullptr ? *word : 0;
    auto *text = static_cast<char *>(zq_mem_alloc(static_cast<size_t>(count) * ZQ_MB_MAX + 4));
    if (text == nullptr)
        return nullptr;
    size_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t k = _zq_sl_wctomb(ctx, reinterpret_cast<unsigned char *>(text + n), chars[i]);
        if (k < 0) {
            if (word != nullptr)
                *word = saved;
            zq_mem_free(text);
            return nullptr;
        }
        n += static_cast<size_t>(k);
    }
    // Four zero bytes end the text, since a single zero byte may belong to a multibyte character;
    // classify looks for four in a row when it measures a text.
    memset(text + n, 0, 4);
    return text;
}

// Callback for the walk over coll_map: the len bytes are one character and value holds its
// collation index. The bytes are copied into a text of their own, which credit takes over. False
// is returned once memory has run out.
bool credit_char(void *arg, const unsigned char *bytes, int32_t len, const unsigned char *value)
{
    auto *c = static_cast<coll_classes *>(arg);
    uint16_t index = zq_value16(value);
    // Characters whose index is neither ignorable nor in a group are passed over before anything
    // is allocated; credit would only free their text again.
    if (index >= c->indexes || (!c->ignorable[index] && c->group[index] < 0))
        return true;
    auto *text = static_cast<char *>(zq_mem_alloc(static_cast<size_t>(len) + 4));
    if (text == nullptr) {
        c->failed = true;
        return false;
    }
    memcpy(text, bytes, static_cast<size_t>(len));
    memset(text + len, 0, 4);
    c->credit(text, index);
    return !c->failed;
}

// Open-addressing table from a weight tuple to the first index that has it.
struct tuple_table {
    int32_t *slots = nullptr;
    // One less than the number of slots, which is a power of two, so that masking wraps a probe
    // round to the start.
    uint32_t mask = 0;
    ~tuple_table() { zq_mem_free(slots); }
};

constexpr uint32_t tuple_hash_start = 2166136261u;

// Mixes one pass's weight into the hash. Equal hashes alone decide nothing: same_tuple compares
// the weights before two indexes are joined.
uint32_t tuple_hash_step(uint32_t h, uint16_t weight) { return (h ^ weight) * 16777619u; }

bool same_tuple(const zq_locale *ctx, int32_t a, int32_t b)
{
    for (int32_t p = 0; p < ctx->coll_passes; ++p)
        if (ctx->coll_weights[p][a] != ctx->coll_weights[p][b])
            return false;
    return true;
}

// Classifies every index (ignorable, groups of equal weights, expansion pairs) and collects
// the texts of the collation lists.  0, or -1 with 3.
int32_t classify(zq_locale *ctx)
{
    // Owns the work arrays and collected texts and frees them on every return, so whatever is
    // handed to the context has to be detached from it first.
    coll_classes c;
    c.ctx = ctx;
    // coll_max_index is itself a valid index, hence the added one.
    c.indexes = ctx->coll_max_index + 1;
    auto n = static_cast<size_t>(c.indexes);
    c.ignorable = static_cast<unsigned char *>(zq_mem_alloc(n));
    c.group = static_cast<int32_t *>(zq_mem_alloc(n * sizeof(int32_t)));
    c.group_texts = static_cast<ptr_list *>(zq_mem_alloc(n * sizeof(ptr_list)));
    c.pair_exp = static_cast<int32_t *>(zq_mem_alloc(n * sizeof(int32_t)));
    c.pair_index = static_cast<int32_t *>(zq_mem_alloc(n * sizeof(int32_t)));
    tuple_table seen;
    // At most two thirds full even when every index has a tuple of its own.
    uint32_t size = 1;
    // For 1000 indexes the loop stops at 2048, the first power of two not below 1500. The slots
    // left free also guarantee that the probing below ends.
    while (size < n + n / 2)
        size <<= 1;
    seen.slots = static_cast<int32_t *>(zq_mem_alloc(size * sizeof(int32_t)));
    seen.mask = size - 1;
    if (c.ignorable == nullptr || c.group == nullptr || c.group_texts == nullptr ||
        c.pair_exp == nullptr || c.pair_index == nullptr || seen.slots == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    for (uint32_t i = 0; i < size; ++i)
        seen.slots[i] = -1;
    bool any = false;
    for (int32_t i = 0; i < c.indexes; ++i) {
        c.ignorable[i] = 0;
        c.group[i] = -1;
        // One look at the index's weights gives its flags, its tuple's hash and whether
        // every pass names the first pass's expansion.
        const int32_t passes = ctx->coll_passes;
        uint16_t w0 = passes > 0 ? ctx->coll_weights[0][i] : 0;
        // An index is ignorable when its weight is 1 in all passes; with no passes nothing is.
        bool all_ignorable = passes > 0;
        // Bit 0x8000 in any pass keeps the index out of the comparison of weight tuples, though it
        // can still open a group through an expansion further down.
        bool code_bit = false;
        // Bit 0x4000 marks a reference to an expansion, whose number is in the low 14 bits: 0x4005
        // in all passes names entry 5.
        bool all_same_exp = passes > 0 && (w0 & 0x4000) != 0;
        uint32_t hash = tuple_hash_start;
        for (int32_t p = 0; p < passes; ++p) {
            uint16_t w = ctx->coll_weights[p][i];
            all_ignorable = all_ignorable && w == 1;
            code_bit = code_bit || (w & 0x8000) != 0;
            all_same_exp = all_same_exp && w == w0;
            hash = tuple_hash_step(hash, w);
        }
        if (all_ignorable) {
            c.ignorable[i] = 1;
            any = true;
            continue;
        }
        // The first index with a tuple only takes a slot; a group is opened when a second one
        // turns up, and the first is then added to it. If indexes 10, 25 and 40 have equal
        // weights, 10 fills the slot, 25 opens the group for both and 40 joins it.
        if (!code_bit && passes > 0) {
            uint32_t h = hash & seen.mask;
            while (seen.slots[h] >= 0 && !same_tuple(ctx, seen.slots[h], i))
                h = (h + 1) & seen.mask;
            if (seen.slots[h] < 0) {
                seen.slots[h] = i;
            } else {
                int32_t first = seen.slots[h];
                if (c.group[first] < 0) {
                    c.group_texts[c.groups] = ptr_list{};
                    c.group[first] = c.groups++;
                }
                c.group[i] = c.group[first];
                any = true;
            }
        }
        if (all_same_exp) {
            int32_t e = w0 & 0x3FFF;
            bool known = false;
            for (int32_t k = 0; k < c.pairs && !known; ++k)
                known = c.pair_exp[k] == e;
            // Only the first index that refers to an expansion is remembered for it, so the
            // expansion's text is credited once.
            if (!known) {
                c.pair_exp[c.pairs] = e;
                c.pair_index[c.pairs++] = i;
            }
            // The index needs a group even if no other index shares its weights, because the
            // expansion's own characters will join it as an equivalent text.
            if (c.group[i] < 0) {
                c.group_texts[c.groups] = ptr_list{};
                c.group[i] = c.groups++;
                any = true;
            }
        }
    }
    if (!any)
        return 0;

    // The order of crediting matters: elements first, then expansions, then the single characters
    // of the map. The last text to reach a group becomes its representative.
    for (int32_t e = 0; e < ctx->coll_elem_count; ++e) {
        const zq_coll_element &el = ctx->coll_elements[e];
        c.credit(chars_text(ctx, el.chars, el.count), el.index & 0xFFFF);
    }
    // These subscripts are in range because the reader refuses a weight that names an expansion
    // entry beyond the last.
    for (int32_t k = 0; k < c.pairs; ++k) {
        const zq_coll_expansion &x = ctx->coll_expansions[c.pair_exp[k]];
        c.credit(chars_text(ctx, x.chars, x.count), static_cast<uint32_t>(c.pair_index[k]));
    }
    zq_mbtree_walk(ctx->coll_map, credit_char, &c);
    if (c.failed)
        return zq_fail(ctx, ZQ_ENOMEM);

    // The array passes to the context, already closed by the null that push writes. Emptying the
    // list here keeps the destructor from freeing what the context now holds.
    if (c.ignorables.count > 0) {
        ctx->coll_ignorables = c.ignorables.items;
        c.ignorables = ptr_list{};
    }
    // A group of m texts gives m - 1 pairs, each of the others with the last. Groups of 4, 1 and 2
    // texts give 3 + 0 + 1 = 4 pairs, and one more entry is allocated for the closing null pair.
    int32_t pair_total = 0;
    for (int32_t g = 0; g < c.groups; ++g)
        if (c.group_texts[g].count >= 2)
            pair_total += c.group_texts[g].count - 1;
    if (pair_total == 0)
        return 0;
    auto *eq = static_cast<zq_coll_equiv *>(
        zq_mem_alloc(sizeof(zq_coll_equiv) * (static_cast<size_t>(pair_total) + 1)));
    if (eq == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    int32_t k = 0;
    bool short_of_memory = false;
    for (int32_t g = 0; g < c.groups; ++g) {
        ptr_list &t = c.group_texts[g];
        if (t.count < 2)
            continue;
        char *last = t.items[t.count - 1];
        size_t len = 0;
        // Stops at the first place where four zero bytes follow one another, so a lone zero byte
        // within a character does not cut the text short.
        while (last[len] != 0 || last[len + 1] != 0 || last[len + 2] != 0 || last[len + 3] != 0)
            ++len;
        for (int32_t i = 0; i + 1 < t.count; ++i) {
            // Each pair owns its representative, so the list frees without counting.
            char *rep = static_cast<char *>(zq_mem_alloc(len + 4));
            if (rep == nullptr) {
                short_of_memory = true;
                break;
            }
            memcpy(rep, last, len + 4);
            eq[k++] = zq_coll_equiv{t.items[i], rep};
            // The pair owns this text from here on. The group's last text stays in the list and is
            // freed with it, which is why the pairs hold copies.
            t.items[i] = nullptr;
        }
        if (short_of_memory)
            break;
    }
    // After a shortage of memory the pairs finished so far are still closed off and stored, so
    // that they belong to the context and are not lost.
    eq[k] = zq_coll_equiv{nullptr, nullptr};
    ctx->coll_equivalents = eq;
    return short_of_memory ? zq_fail(ctx, ZQ_ENOMEM) : 0;
}

// Makes a table per pass that leads from a byte straight to the expansion its weight refers to, or
// to null when there is none. The entries point into coll_expansions and own nothing, so that
// array must stay in place while the tables are in use.
void build_byte_tables(zq_locale *ctx)
{
    for (int32_t p = 0; p < ctx->coll_passes; ++p) {
        auto **tab = static_cast<zq_coll_expansion **>(zq_mem_alloc(256 * sizeof(void *)));
        if (tab == nullptr) {
            zq_set_error(ctx, ZQ_ENOMEM);
            return;
        }
        for (int32_t b = 0; b < 256; ++b) {
            auto byte = static_cast<unsigned char>(b);
            tab[b] = nullptr;
            const unsigned char *v = zq_mbtree_nvalue(&byte, ctx->coll_map, 1, nullptr, nullptr);
            // A byte the map does not list takes the map's default value only if characters are at
            // most one byte long in the class map.
            if (v == nullptr && zq_mbtree_maxlen(ctx->ctype_map) == 1)
                v = ctx->coll_map->default_value;
            if (v == nullptr)
                continue;
            uint16_t index = zq_value16(v);
            if (index > ctx->coll_max_index)
                continue;
            uint16_t w = ctx->coll_weights[p][index];
            if ((w & 0x4000) != 0 && (w & 0x3FFF) < ctx->coll_exp_count)
                tab[b] = &ctx->coll_expansions[w & 0x3FFF];
        }
        ctx->coll_byte_tabs[p] = tab;
    }
}

int32_t read_chars(zq_in &stream, zq_wchar **out, uint32_t count, int32_t *err)
{
    // At least one element is allocated, so a count of 0 still yields a valid array.
    auto *chars = static_cast<zq_wchar *>(zq_mem_alloc(sizeof(zq_wchar) * (count > 0 ? count : 1)));
    if (chars == nullptr) {
        *err = ZQ_ENOMEM;
        return -1;
    }
    // The array is stored in *out even when a read fails, so the caller's record holds it and it
    // is released with the rest of the context.
    for (uint32_t i = 0; i < count; ++i)
        chars[i] = zq_read_hex32(stream, err);
    *out = chars;
    return *err == 0 ? 0 : -1;
}

// The next weight to read: index by index, passes within.
struct weight_cursor {
    int32_t index = 0;
    int32_t pass = 0;
};

// Reads the weights from where next stands for as long as each is white space and four
// hexadecimal digits inside the bytes and names an expansion entry when it refers to one;
// next is left at the first weight not read, for the general reader to take (and fail on
// as it does).
void quick_weights(zq_in &stream, zq_locale *ctx, int32_t max_index, int32_t passes,
                   int32_t exps, weight_cursor &next)
{
    const unsigned char *q = stream.pos();
    const unsigned char *end = q + stream.remaining();
    // End of the last weight accepted. The stream moves only this far, so white space in front of
    // a refused weight is left for the general reader as well.
    const unsigned char *taken = q;
    // Local copies of the table pointers, which spare the inner loop a load through ctx for each
    // weight.
    uint16_t *weights[ZQ_MAX_PASSES] = {};
    for (int32_t p = 0; p < passes; ++p)
        weights[p] = ctx->coll_weights[p];
    // Starts at the given pass of the given index; pass returns to 0 only when the index advances.
    int32_t index = next.index;
    int32_t pass = next.pass;
    for (; index <= max_index; ++index, pass = 0) {
        for (; pass < passes; ++pass) {
            // Mostly a single byte of white space comes first; with a weight and one more
            // byte in the bytes left it is passed without checking for the end.
            // (No byte above the blank is white space.)
            if (end - q > 5 && q[1] > ' ' && zq_in_space(*q)) {
                ++q;
            } else if (end - q <= 5 || *q <= ' ') {
                // Taken near the end of the bytes or when more than one blank may precede the
                // weight; here the four digits have to be checked against the end.
                while (q < end && zq_in_space(*q))
                    ++q;
                if (end - q < 4)
                    goto done;
            }
            // A byte that is no digit has all bits set, which reach the high half.
            uint32_t v = static_cast<uint32_t>(zq_hex_digits.v[q[0]]) << 12 |
                         static_cast<uint32_t>(zq_hex_digits.v[q[1]]) << 8 |
                         static_cast<uint32_t>(zq_hex_digits.v[q[2]]) << 4 |
                         static_cast<uint32_t>(zq_hex_digits.v[q[3]]);
            if (v > 0xFFFF)
                goto done;
            auto w = static_cast<uint16_t>(v);
            // A reference to a missing entry is left unread, so the general loop meets the same
            // weight and reports the error.
            if ((w & 0x4000) != 0 && (w & 0x3FFF) >= exps)
                goto done;
            weights[pass][index] = w;
            q += 4;
            taken = q;
        }
    }
done:
    // When all weights were taken, index is max_index + 1 and the general loop has nothing to do;
    // otherwise both values name the refused weight.
    next.index = index;
    next.pass = pass;
    stream.skip(static_cast<size_t>(taken - stream.pos()));
}

void note_length(zq_locale *ctx, uint32_t count)
{
    if (count > ctx->coll_max_chars)
        ctx->coll_max_chars = count;
}

} // namespace

int32_t zq_lc_read_collate(zq_in &stream, zq_locale *ctx)
{
    char line[32];
    if (stream.gets(line, sizeof line) == nullptr) {
        ctx->coll_kind = 0;
        return -1;
    }
    size_t len = strlen(line);
    // Turns a CR LF line end into a plain newline, so that the comparisons below accept files with
    // either.
    if (len > 1 && line[len - 2] == '\r') {
        line[len - 2] = '\n';
        line[len - 1] = '\0';
    }
    // This kind has no further data in the section, so the tables stay as they were.
    if (strcmp(line, "thai_smo\n") == 0) {
        ctx->coll_kind = 2;
        return 0;
    }
    if (strcmp(line, "as_specified\n") != 0) {
        ctx->coll_kind = 0;
        return -1;
    }
    ctx->coll_kind = 1;
    // The map object must already exist when this function is called; here it is only filled.
    if (ctx->coll_map == nullptr)
        return zq_fail(ctx, ZQ_ENOMEM);
    if (zq_mbtree_read(stream, ctx->coll_map, ZQ_MB_MAX, zq_read_value16) != 0)
        return zq_fail(ctx, static_cast<int32_t>(ctx->coll_map->status));

    int32_t err = 0;
    int32_t mode = zq_read_int(stream, &err);
    int32_t max_index = zq_read_int(stream, &err);
    int32_t passes = zq_read_int(stream, &err);
    int32_t elems = zq_read_int(stream, &err);
    int32_t exps = zq_read_int(stream, &err);
    int32_t max_weight = zq_read_int(stream, &err);
    zq_skip_space(stream);
    // The six numbers share one error variable, tested before any of them is used.
    if (err != 0)
        return zq_fail(ctx, err);
    // Besides the limits on the counts, no character may map to an index above max_index, because
    // the map's values are used as subscripts into the weight tables.
    if (max_index < 0 || max_index > ZQ_MAX_COLL_INDEX || passes < 0 || passes > ZQ_MAX_PASSES ||
        elems < 0 || elems > ZQ_MAX_ELEMENTS || exps < 0 || exps > ZQ_MAX_EXPANSIONS ||
        max_weight < 0 ||
        zq_mbtree_max_value16(ctx->coll_map) > static_cast<uint32_t>(max_index))
        return zq_fail(ctx, ZQ_EBADOBJ);
    // The weights alone take 4 digits per index and pass: tables for more than the file can
    // hold are not made, it ends inside them.
    if ((static_cast<size_t>(max_index) + 1) * static_cast<size_t>(passes) * 4 +
            static_cast<size_t>(elems) * 13 >
        stream.remaining())
        return zq_fail(ctx, ZQ_ENOFILE);
    ctx->coll_mode = mode;
    ctx->coll_max_index = max_index;
    ctx->coll_max_weight = static_cast<uint32_t>(max_weight);

    for (int32_t p = 0; p < passes; ++p) {
        ctx->coll_pass_flags[p] = static_cast<int32_t>(zq_read_hex(stream, 4, &err));
        ctx->coll_weights[p] = static_cast<uint16_t *>(
            zq_mem_alloc(sizeof(uint16_t) * (static_cast<size_t>(max_index) + 1)));
        if (ctx->coll_weights[p] == nullptr) {
            ctx->coll_passes = p;
            return zq_fail(ctx, ZQ_ENOMEM);
        }
        // Raised only after the pass has its table, so that a failure part way leaves coll_passes
        // at the number of tables that exist.
        ctx->coll_passes = p + 1;
    }
    if (err != 0)
        return zq_fail(ctx, err);

    if (elems > 0) {
        ctx->coll_elements = static_cast<zq_coll_element *>(
            zq_mem_alloc(sizeof(zq_coll_element) * static_cast<size_t>(elems)));
        if (ctx->coll_elements == nullptr)
            return zq_fail(ctx, ZQ_ENOMEM);
    }
    for (int32_t e = 0; e < elems; ++e) {
        zq_skip_space(stream);
        uint32_t count = zq_read_hex(stream, 1, &err);
        uint32_t index = zq_read_hex(stream, 4, &err);
        if (err != 0)
            return zq_fail(ctx, err);
        // An element needs at least one character: the table of starting values at the end reads
        // chars[0] without a further check.
        if (count == 0 || index > static_cast<uint32_t>(max_index))
            return zq_fail(ctx, ZQ_EBADOBJ);
        zq_coll_element &el = ctx->coll_elements[e];
        el = zq_coll_element{count, nullptr, index};
        // The element is counted with a null chars before its characters are read, so a failure in
        // read_chars leaves a record that can be released.
        ctx->coll_elem_count = e + 1;
        note_length(ctx, count);
        if (read_chars(stream, &el.chars, count, &err) != 0)
            return zq_fail(ctx, err);
    }
    if (exps > 0) {
        ctx->coll_expansions = static_cast<zq_coll_expansion *>(
            zq_mem_alloc(sizeof(zq_coll_expansion) * static_cast<size_t>(exps)));
        if (ctx->coll_expansions == nullptr)
            return zq_fail(ctx, ZQ_ENOMEM);
    }
    for (int32_t x = 0; x < exps; ++x) {
        zq_skip_space(stream);
        // Unlike an element, an expansion may have a count of 0.
        uint32_t count = zq_read_hex(stream, 1, &err);
        if (err != 0)
            return zq_fail(ctx, err);
        zq_coll_expansion &ex = ctx->coll_expansions[x];
        ex = zq_coll_expansion{count, nullptr};
        ctx->coll_exp_count = x + 1;
        note_length(ctx, count);
        if (read_chars(stream, &ex.chars, count, &err) != 0)
            return zq_fail(ctx, err);
    }

    weight_cursor next;
    // The quick reader takes as many weights as it can, and the loop after it resumes at the exact
    // index and pass where it stopped, which is why that loop sets no start of its own.
    quick_weights(stream, ctx, max_index, passes, exps, next);
    for (; next.index <= max_index; ++next.index, next.pass = 0) {
        for (; next.pass < passes; ++next.pass) {
            zq_skip_space(stream);
            auto w = static_cast<uint16_t>(zq_read_hex(stream, 4, &err));
            if (err != 0)
                return zq_fail(ctx, err);
            // An expansion reference must name an expansion entry.
            if ((w & 0x4000) != 0 && (w & 0x3FFF) >= exps)
                return zq_fail(ctx, ZQ_EBADOBJ);
            ctx->coll_weights[next.pass][next.index] = w;
        }
    }
    // In mode 1 no lists of ignorable or equivalent texts are made. In other modes this has to
    // wait until the elements, expansions and weights are all loaded, since it reads all three;
    // classify has stored the error itself.
    if (mode != 1 && classify(ctx) != 0)
        return -1;
    zq_skip_space(stream);
    build_byte_tables(ctx);
    if (elems > 0) {
        ctx->coll_elem_starts = static_cast<int32_t *>(zq_mem_alloc(256 * sizeof(int32_t)));
        if (ctx->coll_elem_starts == nullptr)
            return zq_fail(ctx, ZQ_ENOMEM);
        for (int32_t b = 0; b < 256; ++b)
            ctx->coll_elem_starts[b] = 0;
        // Marks the character values below 256 that begin some element. Larger first characters
        // have no place in the table and are passed over.
        for (int32_t e = 0; e < elems; ++e)
            if (ctx->coll_elements[e].chars[0] < 256)
                ctx->coll_elem_starts[ctx->coll_elements[e].chars[0]] = 1;
    }
    return 0;
}
