// The compiled matcher: patterns turned into node lists once, multibyte subjects matched
// against them, and in collation mode the process-wide substitution table built from the
// locale's ignorable characters and equivalents.  The search over the list keeps an explicit
// stack and marks each (element after an any-string run, subject position) it has tried, so
// a pattern of many any-string runs costs at most nodes x characters states.
#include "genlib/wildmatch.h"

#include "core/coll_subst_state.h"
#include "core/gentcb.h"
#include "core/lvx_env.h"
#include "core/tcb.h"
#include "core/text_helpers.h"
#include "oslib/crt_vector.h"
#include "oslib/os_leaf_lock.h"
#include "zq_api.h"
#include "zq_chars.h"
#include "zq_collate.h"
#include "zq_text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr int32_t class_blank = 1024;
// A subject character that could not be read: equal to nothing.
constexpr zq_wchar bad_char = 0xFFFFFFFFu;

// ---- Substitution table ---------------------------------------------------------------

struct wm_trie_node {
    zq_wchar ch;
    wm_trie_node *child = nullptr;     // next character of a sequence
    wm_trie_node *sibling = nullptr;   // ascending by character
    wm_trie_node *alias = nullptr;     // top-level node of the same character
    std::vector<zq_wchar> replacement;
    int32_t replacement_count = -1;    // -1 ends no sequence, 0 dropped, n replaced by n
};

struct wm_trie {
    std::vector<std::unique_ptr<wm_trie_node>> nodes;
    wm_trie_node *top = nullptr;
    wm_trie_node *index[256] = {};
    int32_t depth = 0;   // characters in the longest sequence
    // For a single-byte locale that does not collate in code order: each byte's place in
    // the collation (the number of bytes before it), so that a range is two comparisons.
    zq_locale *ranked_for = nullptr;
    uint16_t rank[256] = {};
    bool empty() const { return top == nullptr; }
};

unsigned top_byte(zq_wchar c)
{
    for (int shift = 24; shift > 0; shift -= 8)
        if ((c >> shift) & 0xFFu)
            return (c >> shift) & 0xFFu;
    return c & 0xFFu;
}

os_leaf_lock trie_guard;   // serialises building and replacing the table
os_leaf_lock trie_ptr_guard;   // held only to copy or swap the pointer
std::shared_ptr<const wm_trie> current_trie;

} // namespace

std::atomic<uint64_t> wm_trie_generation{0};

namespace {

std::shared_ptr<const wm_trie> load_trie(uint64_t *generation = nullptr)
{
    os_leaf_hold lock(trie_ptr_guard);
    if (generation != nullptr)
        *generation = wm_trie_generation.load(std::memory_order_relaxed);
    return current_trie;
}

void store_trie(std::shared_ptr<const wm_trie> t)
{
    std::shared_ptr<const wm_trie> old;
    {
        os_leaf_hold lock(trie_ptr_guard);
        old = std::exchange(current_trie, std::move(t));
        wm_trie_generation.fetch_add(1, std::memory_order_release);
    }
}

wm_trie_node *find_in(wm_trie_node *first, zq_wchar c)
{
    for (wm_trie_node *n = first; n != nullptr && n->ch <= c; n = n->sibling)
        if (n->ch == c)
            return n;
    return nullptr;
}

wm_trie_node *insert_in(wm_trie &t, wm_trie_node **head, zq_wchar c)
{
    wm_trie_node **at = head;
    while (*at != nullptr && (*at)->ch < c)
        at = &(*at)->sibling;
    if (*at != nullptr && (*at)->ch == c)
        return *at;
    t.nodes.push_back(std::make_unique<wm_trie_node>());
    wm_trie_node *n = t.nodes.back().get();
    n->ch = c;
    n->sibling = *at;
    *at = n;
    return n;
}

void add_sequence(wm_trie &t, const std::vector<zq_wchar> &seq, const std::vector<zq_wchar> *rep)
{
    if (seq.empty())
        return;
    wm_trie_node **head = &t.top;
    wm_trie_node *n = nullptr;
    if (static_cast<int32_t>(seq.size()) > t.depth)
        t.depth = static_cast<int32_t>(seq.size());
    for (zq_wchar c : seq) {
        n = insert_in(t, head, c);
        head = &n->child;
    }
    if (n->replacement_count >= 0)
        return;   // the first entry for a sequence stands
    if (rep == nullptr) {
        n->replacement_count = 0;
    } else {
        n->replacement = *rep;
        n->replacement_count = static_cast<int32_t>(rep->size());
    }
}

void link_aliases(wm_trie &t, wm_trie_node *level, bool top)
{
    for (wm_trie_node *n = level; n != nullptr; n = n->sibling) {
        if (!top)
            n->alias = find_in(t.top, n->ch);
        link_aliases(t, n->child, false);
    }
}

// A locale text as wide characters; false when it does not convert.
bool to_wide(zq_locale *loc, const char *text, std::vector<zq_wchar> &out)
{
    size_t bytes = std::strlen(text);
    out.assign(bytes + 1, 0);
    int32_t r = loc->to_wcs_fn(loc, out.data(), reinterpret_cast<const unsigned char *>(text),
                               static_cast<int32_t>(bytes + 1));
    if (r < 0)
        return false;
    out.resize(static_cast<size_t>(r) < bytes ? static_cast<size_t>(r) : bytes);
    return true;
}

// 0, or the error of a text of the lists that does not convert.
int32_t build_trie(zq_locale *loc, wm_trie &t)
{
    if (loc == nullptr || loc->to_wcs_fn == nullptr)
        return 0;
    std::vector<zq_wchar> seq;
    std::vector<zq_wchar> rep;
    if (loc->coll_ignorables != nullptr)
        for (char **p = loc->coll_ignorables; *p != nullptr; ++p) {
            if (!to_wide(loc, *p, seq))
                return WM_BAD_CHAR;
            add_sequence(t, seq, nullptr);
        }
    if (loc->coll_equivalents != nullptr)
        for (zq_coll_equiv *e = loc->coll_equivalents; e->text != nullptr; ++e) {
            if (!to_wide(loc, e->text, seq) ||
                !to_wide(loc, e->representative != nullptr ? e->representative : "", rep))
                return WM_BAD_CHAR;
            add_sequence(t, seq, &rep);
        }
    link_aliases(t, t.top, true);
    for (wm_trie_node *n = t.top; n != nullptr; n = n->sibling)
        if (t.index[top_byte(n->ch)] == nullptr)
            t.index[top_byte(n->ch)] = n;
    return 0;
}

// The table for the bound locale, built when the binding cleared the flag; a compile that
// finds the flag clear waits on the guard for a build in progress.  0 or the error.
int32_t ensure_trie(zq_locale *loc)
{
    if (wm_trie_built.load(std::memory_order_acquire))
        return 0;
    os_leaf_hold lock(trie_guard);
    if (wm_trie_built.load(std::memory_order_acquire))
        return 0;
    try {
        auto t = std::make_shared<wm_trie>();
        int32_t rc = build_trie(loc, *t);
        if (rc != 0)
            return rc;
        if (loc != nullptr && loc->single_byte && !loc->code_order) {
            // Counting rather than sorting: a collation that is not a strict order cannot
            // mislead it into reading out of bounds.
            zq_wchar a[2] = {0, 0};
            zq_wchar b[2] = {0, 0};
            for (unsigned c = 1; c < 256; ++c) {
                uint16_t below = 0;
                b[0] = c;
                for (unsigned x = 1; x < 256; ++x) {
                    a[0] = x;
                    if (x != c && zq_full_wcscoll(loc, a, b) < 0)
                        ++below;
                }
                t->rank[c] = below;
            }
            t->ranked_for = loc;
        }
        store_trie(std::shared_ptr<const wm_trie>(std::move(t)));
    } catch (const std::bad_alloc &) {
        return WM_NO_MEMORY;
    }
    wm_trie_built.store(true, std::memory_order_release);
    return 0;
}

} // namespace

namespace {

// The calling thread's reference to the table the byte places were last read from (what was
// read is in wm_ranks_seen).
thread_local std::shared_ptr<const wm_trie> ranks_keep;

} // namespace

thread_local constinit wm_ranks_view wm_ranks_seen;

const uint16_t *wm_byte_ranks_reload(zq_locale *loc)
{
    if (ensure_trie(loc) != 0)
        return nullptr;
    uint64_t generation = 0;
    ranks_keep = load_trie(&generation);
    const wm_trie *table = ranks_keep.get();
    wm_ranks_view &seen = wm_ranks_seen;
    seen.ranked_for = table != nullptr ? table->ranked_for : nullptr;
    seen.rank = table != nullptr && table->ranked_for != nullptr ? table->rank : nullptr;
    seen.generation = generation;
    seen.valid = true;
    return seen.ranked_for == loc ? seen.rank : nullptr;
}

namespace {

// One unit of substitution at s[0..n) (n >= 1): the output and the characters consumed.
// resume, when set, is the node on a partial path at which the previous unit stopped: the
// walk goes on in its subtree rather than from the top level.
struct subst_unit {
    const zq_wchar *out;
    int32_t out_count;
    int32_t consumed;
    const wm_trie_node *resume;
};

subst_unit subst(const wm_trie &t, const zq_wchar *s, int32_t n, const wm_trie_node *start)
{
    subst_unit u{s, 1, 1, nullptr};
    if (start == nullptr) {
        wm_trie_node *first = t.index[top_byte(s[0])];
        start = first != nullptr ? find_in(first, s[0]) : nullptr;
        if (start == nullptr)
            return u;
    }
    const wm_trie_node *node = start;
    const wm_trie_node *best = nullptr;
    int32_t best_depth = -1;
    int32_t alias_depth = -1;
    const wm_trie_node *alias_node = nullptr;
    for (int32_t d = 0;; ++d) {
        if (node->replacement_count >= 0) {
            best = node;
            best_depth = d;
        }
        if (d > 0 && node->alias != nullptr && alias_depth < 0) {
            alias_depth = d;
            alias_node = node;
        }
        if (d + 1 >= n)
            break;
        const wm_trie_node *next = find_in(node->child, s[d + 1]);
        if (next == nullptr)
            break;
        node = next;
    }
    if (best != nullptr) {
        u.out = best->replacement.data();
        u.out_count = best->replacement_count;
        u.consumed = best_depth + 1;
    } else if (alias_depth > 0) {
        u.out_count = alias_depth;
        u.consumed = alias_depth;
        u.resume = alias_node;
    }
    return u;
}

// The whole text s[0..n) through the table, appended to out.
void subst_all(const wm_trie &t, const zq_wchar *s, int32_t n, std::vector<zq_wchar> &out)
{
    const wm_trie_node *resume = nullptr;
    for (int32_t i = 0; i < n;) {
        int32_t limit = n - i < t.depth ? n - i : t.depth;
        subst_unit u = subst(t, s + i, limit > 0 ? limit : 1, resume);
        out.insert(out.end(), u.out, u.out + u.out_count);
        i += u.consumed;
        resume = u.resume;
    }
}

zq_locale *bound_locale()
{
    lvx_context *ctx = lvx_env_current();
    return static_cast<zq_locale *>(ctx != nullptr ? ctx->locale : lvx_env.locale);
}

void match_error(int32_t code)
{
    if (alltcb *root = rt_check_alltcb(); root != nullptr)
        set_toerrno_tcb(code, root);
}

bool compile_bad_escape()
{
    alltcb *root = rt_check_alltcb();
    if (get_ansimode() != 0) {
        if (root != nullptr)
            set_toerrno_tcb(WM_BAD_ESCAPE, root);
        return true;
    }
    if (root != nullptr && root->gen != nullptr)
        root->gen->match_badesc = 1;
    return false;
}

// ---- Matching ---------------------------------------------------------------------------

// The working vectors of a match, kept by the thread between calls so that a match of a
// short subject or few continuations allocates nothing.
// The continuations of an any-string run at one node: the subject positions from..to, tried
// from the first.
struct pending_entry {
    const wm_node *node;
    int32_t from;
    int32_t to;
};

struct match_scratch {
    std::vector<zq_wchar> subject;
    std::vector<int32_t> low;
    std::vector<pending_entry> stack;
    std::vector<zq_wchar> blank_conv;
};

thread_local match_scratch scratch;

// The end of a list that has no WM_END node of its own.
const wm_node list_end{WM_END, nullptr, 0, 0, nullptr, 0};

// The node after n (not an end node).
const wm_node *next_of(const wm_node *n) { return n->next != nullptr ? n->next : &list_end; }

// The continuations still to try, last in first out: in the match's own room while they fit,
// the rest in the thread's scratch vector.
class pending {
public:
    bool empty() const { return size_ == 0; }

    void push(const wm_node *n, int32_t from, int32_t to)
    {
        if (size_ < room_size) {
            room_[size_] = pending_entry{n, from, to};
        } else {
            if (size_ == room_size) {
                spill_ = &scratch.stack;
                spill_->clear();
            }
            spill_->push_back(pending_entry{n, from, to});
        }
        ++size_;
    }

    // The last entry, valid until the next push or pop.
    pending_entry &top() { return size_ <= room_size ? room_[size_ - 1] : spill_->back(); }

    void pop()
    {
        --size_;
        if (size_ >= room_size)
            spill_->pop_back();
    }

private:
    static constexpr int32_t room_size = 64;
    pending_entry room_[room_size];
    int32_t size_ = 0;
    std::vector<pending_entry> *spill_ = nullptr;
};

// Per node (by its place in the list): the least subject position from which continuations
// at the node have been queued.  Nodes past the room are kept in the thread's scratch vector.
class queued_marks {
public:
    int32_t &at(int32_t k)
    {
        if (k < room_size) {
            if (!ready_) {
                std::fill_n(room_, room_size, INT32_MAX);
                ready_ = true;
            }
            return room_[k];
        }
        if (more_ == nullptr) {
            more_ = &scratch.low;
            more_->clear();
        }
        const auto x = static_cast<size_t>(k - room_size);
        if (more_->size() <= x)
            more_->resize(x + 1, INT32_MAX);
        return (*more_)[x];
    }

private:
    static constexpr int32_t room_size = 32;
    int32_t room_[room_size];
    bool ready_ = false;
    std::vector<int32_t> *more_ = nullptr;
};

// The wide form of a subject of len bytes, up to a NUL or the length; a character that cannot
// be read becomes bad_char and the reading goes on at the next byte.
void read_wide(zq_locale *loc, const unsigned char *s, int32_t len, std::vector<zq_wchar> &out)
{
    out.clear();
    if (loc == nullptr || loc->single_byte) {
        // One character a byte, of the byte's value.
        const auto *nul = static_cast<const unsigned char *>(
            len > 0 ? std::memchr(s, 0, static_cast<size_t>(len)) : nullptr);
        const int32_t k = nul != nullptr ? static_cast<int32_t>(nul - s) : (len > 0 ? len : 0);
        out.assign(s, s + k);
        return;
    }
    for (int32_t at = 0; at < len && s[at] != 0;) {
        zq_wchar wc = s[at];
        int32_t left = len - at < 4 ? len - at : 4;
        int32_t used = zq_full_mbtowc(loc, &wc, s + at, left);
        if (used == 0)
            break;
        if (used < 0) {
            wc = bad_char;
            used = 1;
        }
        out.push_back(wc);
        at += used;
    }
}

// The bytes of a text of len bytes before its first NUL.  Subjects are mostly short: eight
// bytes are tested at a time in line rather than through a call.
[[gnu::always_inline]] inline int32_t text_length(const unsigned char *s, int32_t len)
{
    auto has_nul = [s](int32_t at) {
        uint64_t w = 0;
        std::memcpy(&w, s + at, sizeof w);
        return ((w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull) != 0;
    };
    int32_t q = 0;
    if (len >= 8) {
        while (len - q > 8 && !has_nul(q))
            q += 8;
        // The last eight bytes, overlapping the ones already tested: no NUL there, none at all.
        if (len - q <= 8 && !has_nul(len - 8))
            return len;
    } else if (len >= 4) {
        // The first four bytes and the last four, overlapping.
        auto has_nul4 = [s](int32_t at) {
            uint32_t w = 0;
            std::memcpy(&w, s + at, sizeof w);
            return ((w - 0x01010101u) & ~w & 0x80808080u) != 0;
        };
        if (!has_nul4(0) && !has_nul4(len - 4))
            return len;
    }
    while (q < len && s[q] != 0)
        ++q;
    return q;
}

// ---- Class members of byte subjects ----------------------------------------------------

// A class node of a list compiled in a single-byte locale (or none) keeps the bytes it admits
// without substitution, so that a byte subject's character is one bit test: its chars point
// at a block in the list's buffer holding the locale and the table generation the members were
// read under, the node after the class, and 256 bits.  The block stands only while the
// locale is the one the match finds bound and the table (with the collation places of the
// bytes) has not been built again since.
struct class_block {
    static constexpr size_t loc_at = 0;
    static constexpr size_t generation_at = 2;
    static constexpr size_t end_at = 4;
    static constexpr size_t bits_at = 6;
    static constexpr size_t size = bits_at + 8;   // in buffer characters
};

template <class T> void put_word(zq_wchar *at, T v)
{
    static_assert(sizeof(T) <= 2 * sizeof(zq_wchar));
    std::memcpy(at, &v, sizeof v);
}

template <class T> T get_word(const zq_wchar *at)
{
    T v{};
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The bits of the class at node k for byte subjects in loc, and the node after it; false when
// a range needs the general comparison (a character past a byte, or no collation places).
bool class_bits(const wm_node *k, zq_locale *loc, zq_wchar *bits, const wm_node **end)
{
    const bool code = loc == nullptr || loc->code_order;
    const uint16_t *rank = code ? nullptr : wm_byte_ranks(loc);
    if (!code && rank == nullptr)
        return false;
    std::fill_n(bits, 8, zq_wchar{0});
    auto set = [bits](zq_wchar c) { bits[c >> 5] |= 1u << (c & 31); };
    const wm_node *n = next_of(k);
    const bool neg = n->kind == WM_NEGATE;
    if (neg)
        n = next_of(n);
    for (;;) {
        if (n->kind == WM_CLASS_END || n->kind == WM_END)
            break;
        if (n->kind == WM_LITERAL && n->count > 0) {
            const zq_wchar m = n->chars[0];
            const wm_node *dash = next_of(n);
            if (dash->kind == WM_RANGE) {
                const wm_node *hi = next_of(dash);
                if (hi->kind == WM_LITERAL && hi->count > 0) {
                    const zq_wchar h = hi->chars[0];
                    if (code) {
                        for (zq_wchar c = m; c <= h && c < 256; ++c)
                            set(c);
                    } else {
                        if (m > 0xFFu || h > 0xFFu)
                            return false;
                        for (zq_wchar c = 0; c < 256; ++c)
                            if (rank[m] <= rank[c] && rank[c] <= rank[h])
                                set(c);
                    }
                    n = next_of(hi);
                    continue;
                }
            }
            if (m < 256)
                set(m);
        } else if (n->kind == WM_RANGE) {
            set('-');
        }
        n = next_of(n);
    }
    *end = n->kind == WM_CLASS_END ? next_of(n) : n;
    if (neg)
        for (int i = 0; i < 8; ++i)
            bits[i] = ~bits[i];
    return true;
}

// Whether c is a blank of loc (of the C locale without one).
bool locale_blank(const zq_locale *loc, zq_wchar c)
{
    if (loc == nullptr)
        return c == ' ' || c == '\t';
    if (loc->single_byte && loc->class_tab != nullptr && c < 256)
        return (loc->class_tab[c] & class_blank) != 0;
    return _zq_im_iswctype(const_cast<zq_locale *>(loc), c, class_blank) != 0;
}

// The block of class node k when it was made under loc and the table now current, else null.
const zq_wchar *standing_block(const wm_node *k, const zq_locale *loc)
{
    const zq_wchar *block = k->chars;
    if (block == nullptr || get_word<const zq_locale *>(block + class_block::loc_at) != loc ||
        !wm_trie_built.load(std::memory_order_acquire) ||
        get_word<uint64_t>(block + class_block::generation_at) !=
            wm_trie_generation.load(std::memory_order_acquire))
        return nullptr;
    return block;
}

// Gives each class node of a list compiled in loc its block, from room on in the buffer
// (room for class_block::size characters a class).
void add_class_blocks(wm_node *list, zq_locale *loc, zq_wchar *room)
{
    const uint64_t generation = wm_trie_generation.load(std::memory_order_acquire);
    for (wm_node *n = list; n != nullptr; n = n->next) {
        if (n->kind != WM_CLASS)
            continue;
        const wm_node *end = nullptr;
        if (!class_bits(n, loc, room + class_block::bits_at, &end))
            continue;
        put_word(room + class_block::loc_at, loc);
        put_word(room + class_block::generation_at, generation);
        put_word(room + class_block::end_at, end);
        n->chars = room;
        room += class_block::size;
    }
}

// The search over a list.  C is the type of the subject's characters: its bytes themselves in a
// single-byte locale without substitution (no conversion and no character that cannot be
// read), else its wide form.  Both run the same search, so they give the same answers.
template <class C>
class compiled_match {
public:
    compiled_match(bool collation, zq_locale *loc, std::shared_ptr<const wm_trie> trie,
                   const zq_wchar *blank_conv, int32_t blank_width)
        : coll_(collation), loc_(loc), trie_(std::move(trie)), blank_conv_(blank_conv),
          blank_width_(blank_width)
    {
    }

    // The subject's n characters.
    void set_subject(const C *s, int32_t n)
    {
        s_ = s;
        n_ = n;
        // Only characters that may stand after the pattern's end follow the last other one.
        last_ = n_ - 1;
        while (last_ >= 0 && fades(last_))
            --last_;
    }

    int32_t run(const wm_node *list)
    {
        // One place follows the list, from the start and then from each continuation, so
        // that the search is compiled in line once.
        const wm_node *n = list;
        int32_t q = 0;
        for (;;) {
            if (follow(n, q))
                return 1;
            do {
                if (stack_.empty())
                    return 0;
                pending_entry &e = stack_.top();
                n = e.node;
                q = next_start(n, e.from, e.to);
                if (q < 0 || q == e.to)
                    stack_.pop();
                else
                    e.from = q + 1;
            } while (q < 0);
        }
    }

private:
    // Whether only characters that may stand after the pattern's end remain from pos on.
    bool only_blanks_from(int32_t pos) const { return pos > last_; }

    bool blank(zq_wchar c) const { return c != bad_char && locale_blank(loc_, c); }

    // Whether the subject character at q may stand after the end of the pattern: a blank,
    // or in collation mode one that converts to nothing.
    bool fades(int32_t q) const
    {
        if (blank(s_[q]))
            return true;
        if constexpr (wide) {
            if (trie_ == nullptr || s_[q] == bad_char)
                return false;
            return subst(*trie_, &s_[q], 1, nullptr).out_count == 0;
        } else {
            return false;
        }
    }

    // Whether the subject character at q could not be read (never so for bytes).
    bool unreadable(int32_t q) const
    {
        if constexpr (wide)
            return s_[q] == bad_char;
        else
            return false;
    }

    bool literal_blank(const wm_node *n, int32_t from) const
    {
        for (int32_t k = from; k < n->count; ++k) {
            zq_wchar c = n->chars[k];
            if (!blank(c) && (trie_ == nullptr || blank_width_ == 0 || c != blank_conv_[0]))
                return false;
        }
        return true;
    }

    // Where the literal ends when it matches at pos, else -1.
    int32_t literal(const wm_node *n, int32_t pos)
    {
        if (!wide || trie_ == nullptr) {
            const int32_t count = n->count;
            const zq_wchar *chars = n->chars;
            const C *s = s_ + pos;
            const int32_t within = count <= n_ - pos ? count : n_ - pos;
            for (int32_t k = 0; k < within; ++k) {
                if (unreadable(pos + k)) {
                    steps_ += static_cast<uint64_t>(k) + 1;
                    return invalid();
                }
                if (s[k] != chars[k]) {
                    steps_ += static_cast<uint64_t>(k) + 1;
                    return -1;
                }
            }
            if (within < count) {
                // The subject ends inside the literal: the rest must be blanks.
                steps_ += static_cast<uint64_t>(within) + 1;
                return literal_blank(n, within) ? n_ : -1;
            }
            steps_ += static_cast<uint64_t>(count);
            return pos + count;
        }
        if constexpr (wide)
            return substituted_literal(n, pos);
        return -1;
    }

    // literal() through the substitution table.
    int32_t substituted_literal(const wm_node *n, int32_t pos)
    {
        const wm_trie_node *resume = nullptr;
        int32_t k = 0;
        while (k < n->count) {
            ++steps_;
            if (pos >= n_)
                return tail_repeats_blank(n, k) ? n_ : -1;
            if (s_[pos] == bad_char)
                return invalid();
            int32_t limit = n_ - pos < trie_->depth ? n_ - pos : trie_->depth;
            for (int32_t j = 0; j < limit; ++j)
                if (s_[pos + j] == bad_char) {
                    limit = j > 0 ? j : 1;
                    break;
                }
            subst_unit u = subst(*trie_, &s_[pos], limit, resume);
            if (u.out_count > n->count - k)
                return -1;
            for (int32_t j = 0; j < u.out_count; ++j)
                if (u.out[j] != n->chars[k + j])
                    return -1;
            k += u.out_count;
            pos += u.consumed;
            resume = u.resume;
        }
        return pos;
    }

    bool tail_repeats_blank(const wm_node *n, int32_t k) const
    {
        const int32_t w = blank_width_;
        if (w == 0)
            return k == n->count;
        for (; k < n->count; ++k)
            if (n->chars[k] != blank_conv_[k % w])
                return false;
        return true;
    }

    int32_t invalid()
    {
        match_error(WM_BAD_CHAR);
        return -1;
    }

    bool in_range(zq_wchar c, zq_wchar lo, zq_wchar hi) const
    {
        if (loc_ == nullptr || loc_->code_order)
            return lo <= c && c <= hi;
        // A single-byte locale's bytes have their collation places: two comparisons.
        if (!rank_known_) {
            rank_ = wm_byte_ranks(loc_);
            rank_known_ = true;
        }
        if (rank_ != nullptr && c < 256 && lo < 256 && hi < 256)
            return rank_[lo] <= rank_[c] && rank_[c] <= rank_[hi];
        return lvx_wcinrange(c, lo, hi) != 0;
    }

    bool member(zq_wchar m, zq_wchar c) const
    {
        if (m == c)
            return true;
        if (!coll_ || loc_ == nullptr || loc_->code_order)
            return false;
        zq_wchar a[2] = {m, 0};
        zq_wchar b[2] = {c, 0};
        return zq_full_wcscoll(loc_, a, b) == 0;
    }

    // The class at node k against c: whether a member or range holds it; *end is the node
    // after the class, *neg whether it is negated.
    bool class_holds(const wm_node *k, zq_wchar c, const wm_node **end, bool *neg,
                     bool *blank_member) const
    {
        const wm_node *n = next_of(k);
        *neg = n->kind == WM_NEGATE;
        if (*neg)
            n = next_of(n);
        bool found = false;
        for (;;) {
            if (n->kind == WM_CLASS_END || n->kind == WM_END)
                break;
            if (n->kind == WM_LITERAL && n->count > 0) {
                zq_wchar m = n->chars[0];
                if (blank_member != nullptr && blank(m))
                    *blank_member = true;
                const wm_node *dash = next_of(n);
                if (dash->kind == WM_RANGE) {
                    const wm_node *hi = next_of(dash);
                    if (hi->kind == WM_LITERAL && hi->count > 0) {
                        if (blank_member != nullptr && blank(hi->chars[0]))
                            *blank_member = true;
                        found = found || in_range(c, m, hi->chars[0]);
                        n = next_of(hi);
                        continue;
                    }
                }
                found = found || member(m, c);
            } else if (n->kind == WM_RANGE) {
                found = found || c == '-';
            }
            n = next_of(n);
        }
        *end = n->kind == WM_CLASS_END ? next_of(n) : n;
        return found;
    }

    // Whether a class block was made under the locale and the table of this match.
    bool block_stands(const zq_wchar *block) const
    {
        return get_word<zq_locale *>(block + class_block::loc_at) == loc_ &&
               wm_trie_built.load(std::memory_order_acquire) &&
               get_word<uint64_t>(block + class_block::generation_at) ==
                   wm_trie_generation.load(std::memory_order_acquire);
    }

    bool klass(const wm_node *k, zq_wchar c, const wm_node **end) const
    {
        bool neg = false;
        bool found = class_holds(k, c, end, &neg, nullptr);
        return neg ? !found : found;
    }

    // Whether the list from node n matches the end of the subject.
    bool blanktail(const wm_node *n) const
    {
        for (;;) {
            switch (n->kind) {
            case WM_END:
                return true;
            case WM_ANY:
                n = next_of(n);
                break;
            case WM_LITERAL:
                if (!literal_blank(n, 0))
                    return false;
                n = next_of(n);
                break;
            case WM_CLASS: {
                const wm_node *end = nullptr;
                bool neg = false;
                bool has_blank = false;
                has_blank = class_holds(n, ' ', &end, &neg, &has_blank) || has_blank;
                if (neg == has_blank)
                    return false;
                n = end;
                break;
            }
            case WM_ONE:
                return false;
            default:
                n = next_of(n);
                break;
            }
        }
    }

    // The first position in from..to where node n can go on after an any-string run, -1 when
    // none: a plain literal can only start where the subject holds its first character (or
    // a character that cannot be read, which it then reports).
    int32_t next_start(const wm_node *n, int32_t from, int32_t to) const
    {
        if (n->kind != WM_LITERAL || n->count <= 0 || trie_ != nullptr)
            return from;
        const zq_wchar first = n->chars[0];
        const C *s = s_;
        int32_t q = from;
        if constexpr (!wide && std::endian::native == std::endian::little) {
            if (first > 0xFFu)
                return -1;
            // Eight bytes at a time while they lie within the range.
            const uint64_t pattern = wm_byte_copies(first);
            for (; to - q >= 7; q += 8) {
                uint64_t w = 0;
                std::memcpy(&w, s + q, sizeof w);
                if (const uint64_t hit = wm_zero_bytes(w ^ pattern); hit != 0)
                    return q + std::countr_zero(hit) / 8;
            }
        }
        for (; q <= to; ++q)
            if (s[q] == first || unreadable(q))
                return q;
        return -1;
    }

    // Follows the list from (n, pos) through its deterministic elements; an any-string
    // run pushes its untried continuations.  true on a match.
    [[gnu::always_inline]] bool follow(const wm_node *n, int32_t pos)
    {
        for (;;) {
            ++steps_;
            if (n->kind == WM_END)
                return only_blanks_from(pos);
            if (pos >= n_)
                return blanktail(n);
            switch (n->kind) {
            case WM_LITERAL: {
                int32_t e = literal(n, pos);
                if (e < 0)
                    return false;
                n = next_of(n);
                pos = e;
                break;
            }
            case WM_ONE:
                if (only_blanks_from(pos))
                    return false;
                if (unreadable(pos)) {
                    invalid();
                    return false;
                }
                n = next_of(n);
                ++pos;
                break;
            case WM_ANY: {
                const wm_node *j = n;
                while (j->kind == WM_ANY)
                    j = next_of(j);
                if (j->kind == WM_END)
                    return true;
                // Every continuation of an any-string run before node j starts at some
                // position up to the last one still followed by a non-blank: once the
                // positions from p on were queued for j, a later run at or after p adds
                // nothing.  They are tried nearest first.
                int32_t last = last_ > pos ? last_ : pos;
                int32_t &low = low_.at(j->index);
                const int32_t top = low <= last ? low - 1 : last;
                if (pos < low)
                    low = pos;
                // The nearest start goes on at once, the others wait on the stack.
                const int32_t q = top >= pos ? next_start(j, pos, top) : -1;
                if (q < 0)
                    return false;
                if (q < top)
                    stack_.push(j, q + 1, top);
                n = j;
                pos = q;
                break;
            }
            case WM_CLASS: {
                if (only_blanks_from(pos))
                    return blanktail(n);
                if (unreadable(pos)) {
                    invalid();
                    return false;
                }
                const wm_node *end = nullptr;
                if constexpr (!wide) {
                    if (n->chars != nullptr && !coll_ && block_stands(n->chars)) [[likely]] {
                        const zq_wchar *bits = n->chars + class_block::bits_at;
                        const unsigned c = s_[pos];
                        if (((bits[c >> 5] >> (c & 31)) & 1u) == 0)
                            return false;
                        n = get_word<const wm_node *>(n->chars + class_block::end_at);
                        ++pos;
                        break;
                    }
                }
                if (!klass(n, s_[pos], &end))
                    return false;
                n = end;
                ++pos;
                break;
            }
            default:
                n = next_of(n);
                break;
            }
        }
    }

    static constexpr bool wide = sizeof(C) == sizeof(zq_wchar);

    bool coll_;
    zq_locale *loc_;
    std::shared_ptr<const wm_trie> trie_;
    const zq_wchar *blank_conv_;   // the blank through the table (collation mode)
    int32_t blank_width_;
    pending stack_;
    queued_marks low_;
    const C *s_ = nullptr;
    mutable bool rank_known_ = false;
    mutable const uint16_t *rank_ = nullptr;
    int32_t last_ = -1;   // the last position still followed by a non-blank
    int32_t n_ = 0;

public:
    uint64_t steps_ = 0;
};

// ---- Compiling --------------------------------------------------------------------------

struct list_builder {
    wm_node *head = nullptr;
    wm_node **tail = &head;
    int32_t count_ = 0;
    bool failed = false;

    wm_node *add(int32_t kind)
    {
        auto *n = static_cast<wm_node *>(crtv_malloc(sizeof(wm_node)));
        if (n == nullptr) {
            failed = true;
            return nullptr;
        }
        *n = wm_node{kind, nullptr, 0, 0, nullptr, count_};
        ++count_;
        *tail = n;
        tail = &n->next;
        return n;
    }
};

void free_nodes(wm_node *n)
{
    while (n != nullptr) {
        wm_node *next = n->next;
        crtv_free(n);
        n = next;
    }
}

} // namespace

thread_local uint64_t wm_compiled_steps = 0;

wm_node *wm_compile(zq_wchar *pattern, zq_wchar any, zq_wchar one, zq_wchar escape,
                    int32_t collation)
{
    zq_locale *loc = bound_locale();
    int32_t rc = ensure_trie(loc);
    if (rc != 0) {
        match_error(rc);
        return nullptr;
    }
    size_t n = 0;
    if (pattern != nullptr)
        while (pattern[n] != 0)
            ++n;
    std::shared_ptr<const wm_trie> trie;
    if (collation != 0) {
        trie = load_trie();
        if (trie != nullptr && trie->empty())
            trie.reset();
    }
    bool classes = any == '*';

    // Lay the pattern out as (kind, run) pieces first, so that the literal buffer can be
    // sized for whatever the substitution produces.
    struct piece {
        int32_t kind;
        std::vector<zq_wchar> text;
        int32_t source;
    };
    std::vector<piece> pieces;
    std::vector<zq_wchar> run;
    int32_t run_source = 0;
    auto flush = [&]() {
        if (run.empty())
            return;
        piece p{WM_LITERAL, {}, run_source};
        if (trie != nullptr)
            subst_all(*trie, run.data(), static_cast<int32_t>(run.size()), p.text);
        else
            p.text = run;
        pieces.push_back(std::move(p));
        run.clear();
        run_source = 0;
    };
    try {
        bool in_class = false;
        int32_t last_kind = 0;   // kind of the last piece inside the class
        for (size_t i = 0; i < n; ++i) {
            zq_wchar c = pattern[i];
            if (in_class) {
                if (c == ']') {
                    pieces.push_back({WM_CLASS_END, {}, 1});
                    in_class = false;
                } else if (c == '^' && last_kind == WM_CLASS) {
                    pieces.push_back({WM_NEGATE, {}, 1});
                    last_kind = WM_NEGATE;
                } else if (c == '-' && last_kind == WM_LITERAL) {
                    pieces.push_back({WM_RANGE, {}, 1});
                    last_kind = WM_RANGE;
                } else {
                    pieces.push_back({WM_LITERAL, {c}, 1});
                    last_kind = WM_LITERAL;
                }
                continue;
            }
            if (c == escape) {
                flush();
                if (i + 1 >= n) {
                    compile_bad_escape();
                    pieces.push_back({WM_ANY, {}, 1});
                    break;
                }
                zq_wchar e = pattern[i + 1];
                bool valid = e == escape || e == any || e == one ||
                             (one == '?' && (e == '[' || e == ']'));
                if (!valid && compile_bad_escape()) {
                    pieces.push_back({WM_ANY, {}, 1});
                    break;
                }
                run.push_back(e);
                run_source += 2;
                ++i;
            } else if (c == any) {
                flush();
                pieces.push_back({WM_ANY, {}, 1});
            } else if (c == one) {
                flush();
                pieces.push_back({WM_ONE, {}, 1});
            } else if (classes && c == '[') {
                flush();
                pieces.push_back({WM_CLASS, {}, 1});
                in_class = true;
                last_kind = WM_CLASS;
            } else {
                run.push_back(c);
                ++run_source;
            }
        }
        flush();
    } catch (const std::bad_alloc &) {
        match_error(WM_NO_MEMORY);
        return nullptr;
    }

    // A list for byte subjects keeps its classes' members too, after the literals.
    const bool class_room = loc == nullptr || loc->single_byte;
    size_t classes_seen = 0;
    size_t needed = 1;
    for (const piece &p : pieces) {
        needed += p.text.size();
        classes_seen += p.kind == WM_CLASS ? 1 : 0;
    }
    const size_t block_room = class_room ? classes_seen * class_block::size : 0;
    size_t sized = n + 1;
    if (trie != nullptr && loc != nullptr)
        sized = static_cast<size_t>(std::ceil(static_cast<double>(n) * (1.0 + loc->coll_max_chars))) + 1;
    if (sized < needed)
        sized = needed;
    auto *buf = static_cast<zq_wchar *>(crtv_malloc((sized + block_room) * sizeof(zq_wchar)));
    if (buf == nullptr) {
        match_error(WM_NO_MEMORY);
        return nullptr;
    }
    list_builder lb;
    size_t at = 0;
    bool used = false;
    for (const piece &p : pieces) {
        wm_node *node = lb.add(p.kind);
        if (node == nullptr)
            break;
        if (p.kind == WM_LITERAL) {
            node->chars = buf + at;
            node->count = static_cast<int32_t>(p.text.size());
            node->source_count = p.source;
            if (!p.text.empty())
                std::memcpy(buf + at, p.text.data(), p.text.size() * sizeof(zq_wchar));
            at += p.text.size();
            used = true;
        }
    }
    if (!lb.failed)
        lb.add(WM_END);
    if (lb.failed) {
        free_nodes(lb.head);
        crtv_free(buf);
        match_error(WM_NO_NODE_MEMORY);
        return nullptr;
    }
    buf[at] = 0;
    if (block_room != 0)
        add_class_blocks(lb.head, loc, buf + sized);
    if (!used) {
        // No literal holds the buffer: keep it on the end node so the list still owns it.
        wm_node *end = lb.head;
        while (end->next != nullptr)
            end = end->next;
        end->chars = buf;
    }
    return lb.head;
}

namespace {

// The search of match_bytes, with the matcher's stack and memo in its frame: apart from the
// early exits, which then need no such frame.
[[gnu::noinline]] int32_t search_bytes(const wm_node *list, const unsigned char *text,
                                       int32_t bytes, zq_locale *loc, bool collation)
{
    try {
        compiled_match<unsigned char> m(collation, loc, nullptr, nullptr, 0);
        m.set_subject(text, text_length(text, bytes));
        const int32_t r = m.run(list);
        wm_compiled_steps += m.steps_;
        return r;
    } catch (const std::bad_alloc &) {
        match_error(WM_NO_MEMORY);
        return 0;
    }
}

// Whether the n bytes at s are the literal's characters.
bool bytes_are(const unsigned char *s, const zq_wchar *chars, int32_t n)
{
    for (int32_t k = 0; k < n; ++k)
        if (s[k] != chars[k])
            return false;
    return true;
}

// The answer for a list that is one literal lit with an any-string run before it (lead),
// after it (trail) or both (a prefix, a suffix, a part of the subject), when the literal
// starts and ends with characters that are not blanks; else -1.  Such a literal can only
// start where the subject holds a character that is not a blank, and cannot stand at the
// subject's end for blanks the subject lacks, so its place decides: at the start of the
// subject, ending at the subject's last character that is not a blank, or anywhere.
[[gnu::noinline]] int32_t literal_shape(const wm_node *lit, bool lead, bool trail,
                                        const unsigned char *text, int32_t bytes,
                                        const zq_locale *loc)
{
    const int32_t count = lit->count;
    const zq_wchar *chars = lit->chars;
    if (count <= 0 || locale_blank(loc, chars[0]) || locale_blank(loc, chars[count - 1]))
        return -1;
    wm_compiled_steps += static_cast<uint64_t>(count) + 2;
    if (!lead)
        return bytes >= count && bytes_are(text, chars, count) ? 1 : 0;
    const int32_t n = text_length(text, bytes);
    if (!trail) {
        int32_t last = n - 1;
        while (last >= 0 && locale_blank(loc, text[last]))
            --last;
        return last + 1 >= count && bytes_are(text + last + 1 - count, chars, count) ? 1 : 0;
    }
    if (chars[0] > 0xFFu)
        return 0;
    for (int32_t q = 0; n - q >= count;) {
        const auto *at = static_cast<const unsigned char *>(std::memchr(
            text + q, static_cast<int>(chars[0]), static_cast<size_t>(n - q - count + 1)));
        if (at == nullptr)
            return 0;
        q = static_cast<int32_t>(at - text);
        if (bytes_are(at, chars, count))
            return 1;
        ++q;
        wm_compiled_steps += 1;
    }
    return 0;
}

// wm_match on the bytes themselves: a single-byte locale and nothing to substitute.
[[gnu::always_inline]] inline int32_t match_bytes(const wm_node *list,
                                                  const unsigned char *text, int32_t bytes,
                                                  zq_locale *loc, bool collation)
{
    // A list that starts with a literal fails at once where the subject's first byte is
    // another character (the subject does not end there, and nothing else goes on from
    // the start): the two steps of the search without setting it up.
    if (list->kind == WM_LITERAL && list->count > 0 && bytes > 0 && text[0] != 0 &&
        text[0] != list->chars[0]) {
        wm_compiled_steps += 2;
        return 0;
    }
    // So does a list that starts with a class whose block stands, where the subject's first
    // character is not a blank and the class does not admit it: the one step of the class;
    // and where the class admits it and only any-string runs follow, the list matches in the
    // two steps of the class and the run.
    if (list->kind == WM_CLASS && !collation && bytes > 0 && text[0] != 0 &&
        !locale_blank(loc, text[0])) {
        if (const zq_wchar *block = standing_block(list, loc)) {
            const zq_wchar *bits = block + class_block::bits_at;
            const unsigned c = text[0];
            if (((bits[c >> 5] >> (c & 31)) & 1u) == 0) {
                wm_compiled_steps += 1;
                return 0;
            }
            const wm_node *after = get_word<const wm_node *>(block + class_block::end_at);
            if (after->kind == WM_ANY) {
                while (after->kind == WM_ANY)
                    after = next_of(after);
                if (after->kind == WM_END) {
                    wm_compiled_steps += 2;
                    return 1;
                }
            }
        }
    }
    // So does a list that starts with an any-string run and then a literal, where the
    // literal's first character is nowhere in the subject: the one step of the run.
    if (list->kind == WM_ANY && bytes > 0 && text[0] != 0) {
        const wm_node *after = list;
        while (after->kind == WM_ANY)
            after = next_of(after);
        if (after->kind == WM_LITERAL && after->count > 0 &&
            (after->chars[0] > 0xFFu ||
             std::memchr(text, static_cast<int>(after->chars[0]), static_cast<size_t>(bytes)) ==
                 nullptr)) {
            wm_compiled_steps += 1;
            return 0;
        }
    }
    {
        const wm_node *lit = list;
        const bool lead = lit->kind == WM_ANY;
        while (lit->kind == WM_ANY)
            lit = next_of(lit);
        if (lit->kind == WM_LITERAL) {
            const wm_node *end = next_of(lit);
            const bool trail = end->kind == WM_ANY;
            while (end->kind == WM_ANY)
                end = next_of(end);
            if (end->kind == WM_END && (lead || trail)) {
                if (const int32_t r = literal_shape(lit, lead, trail, text, bytes, loc); r >= 0)
                    return r;
            }
        }
    }
    return search_bytes(list, text, bytes, loc, collation);
}

// wm_match in collation mode or in a multibyte locale.  Apart from the common case, whose
// frame stays free of the wide subject and the table.
[[gnu::noinline]] int32_t match_general(const wm_node *list, const unsigned char *text,
                                        int32_t bytes, zq_locale *loc, int32_t collation)
{
    try {
        std::shared_ptr<const wm_trie> trie;
        if (collation != 0) {
            trie = load_trie();
            if (trie != nullptr && trie->empty())
                trie.reset();
        }
        if (trie == nullptr && (loc == nullptr || loc->single_byte))
            return match_bytes(list, text, bytes, loc, collation != 0);
        match_scratch &work = scratch;
        work.blank_conv.clear();
        if (trie != nullptr) {
            zq_wchar blank = ' ';
            subst_all(*trie, &blank, 1, work.blank_conv);
        } else {
            work.blank_conv.push_back(' ');
        }
        read_wide(loc, text, bytes, work.subject);
        compiled_match<zq_wchar> m(collation != 0, loc, std::move(trie), work.blank_conv.data(),
                                   static_cast<int32_t>(work.blank_conv.size()));
        m.set_subject(work.subject.data(), static_cast<int32_t>(work.subject.size()));
        const int32_t r = m.run(list);
        wm_compiled_steps += m.steps_;
        return r;
    } catch (const std::bad_alloc &) {
        match_error(WM_NO_MEMORY);
        return 0;
    }
}

} // namespace

int32_t wm_match(const unsigned char *subject, int32_t len, const wm_node *list,
                 int32_t collation)
{
    if (list == nullptr)
        return 0;
    const auto *text = subject != nullptr ? subject : reinterpret_cast<const unsigned char *>("");
    const int32_t bytes = subject != nullptr && len > 0 ? len : 0;
    zq_locale *loc = bound_locale();
    // Each byte is the character of its value and nothing is substituted: the bytes are
    // matched as they are, up to a NUL or the length.
    if (collation == 0 && (loc == nullptr || loc->single_byte))
        return match_bytes(list, text, bytes, loc, false);
    return match_general(list, text, bytes, loc, collation);
}

void wm_freelist(wm_node *list)
{
    zq_wchar *buf = nullptr;
    for (wm_node *n = list; n != nullptr; n = n->next)
        if ((n->kind == WM_LITERAL || n->kind == WM_END) && n->chars != nullptr) {
            buf = n->chars;
            break;
        }
    free_nodes(list);
    crtv_free(buf);
}

void wm_freetree()
{
    os_leaf_hold lock(trie_guard);
    store_trie(nullptr);
    wm_trie_built.store(false, std::memory_order_release);
}
