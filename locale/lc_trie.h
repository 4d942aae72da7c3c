// The byte trie of a code set (zq_mbtree), the doubly linked list of the character maps
// (zq_dlist) and the word tries of the time names: what the loaders, the character
// conversions and the character maps share.
#ifndef LOCALE_LC_TRIE_H
#define LOCALE_LC_TRIE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lc_input.h"
#include "zq_locale.h"

// States of a byte in a node: more bytes follow, or the character is complete.  Any other
// value is treated as "not valid".
inline constexpr unsigned char ZQ_ST_PREFIX = 1;
inline constexpr unsigned char ZQ_ST_CHAR = 4;

// Flags of a trie.
inline constexpr uint32_t ZQ_TRIE_MARK = 1;   // mark complete characters when inserting
inline constexpr uint32_t ZQ_TRIE_SHARED = 2; // read in the shared layout

// Longest character any trie holds.
inline constexpr int32_t ZQ_MB_MAX = 4;

// One node per byte position reached.
struct zq_mbtree_node {
    int32_t child_count;
    int32_t state_no;        // shared layout: its state array in the table; -1 otherwise
    int32_t value_no;        // shared layout: its value block in the table; -1 otherwise
    unsigned char *state;    // 256 states, or null (all invalid)
    unsigned char *index;    // 256 child positions for bytes in the prefix state
    unsigned char *values;   // 256 slots of 2^slot_shift bytes, or null (all default)
    zq_mbtree_node **children; // 256 when built by insertion, child_count when read
};

struct zq_mbtree {
    uint32_t value_size;
    int32_t max_len;
    int32_t min_len;
    uint32_t flags;
    int32_t value_blocks;
    int32_t state_arrays;
    int32_t index_arrays;
    uint32_t status; // 0, ZQ_ECHARLEN or ZQ_ENOMEM after a read
    zq_mbtree_node *root;
    unsigned char *default_value;
    int32_t slot_shift;
    // Shared layout only: the stored arrays, owned here, and per state array the number of
    // prefix entries and the child positions derived from it.
    unsigned char **state_table;
    unsigned char **value_table;
    int32_t *child_counts;
    unsigned char **index_table;
    int32_t layout; // how the nodes were made: ZQ_LAYOUT_BUILT, _NESTED or _SHARED
    // A trie read in the shared layout lives in three blocks, each sized once from what the
    // file holds: the state table's block (the table, the index table, the counts and the
    // arrays), the value table's (the table and the blocks) and the root's child pointers'
    // (every child pointer, then every node below the root).  Nodes below the root with the
    // same arrays and the same children are one node that each of their parents points at,
    // as arrays are shared: a lookup or a walk cannot tell them apart.
};
inline constexpr int32_t ZQ_LAYOUT_BUILT = 0;
inline constexpr int32_t ZQ_LAYOUT_NESTED = 1;
inline constexpr int32_t ZQ_LAYOUT_SHARED = 2;

// Reads one stored value of value_size bytes into dest; 0, or -1 on a malformed value.
typedef int (*zq_value_reader)(zq_in &in, void *dest, uint32_t value_size);
// The value reader of the locale files: 4 hexadecimal digits into a 16-bit value.
int zq_read_value16(zq_in &in, void *dest, uint32_t value_size);

// A new trie with an empty root; flags get bit 0.  Null when memory runs out.
zq_mbtree *zq_mbtree_create(uint32_t value_size, uint32_t flags, const void *default_value);
// Adds a character of 1..4 bytes, storing value (value_size bytes) when not null.  0, or -1
// on a conflict with a shorter or longer character, or when memory runs out (status then
// ZQ_ENOMEM, else 0).
int32_t zq_mbtree_insert(zq_mbtree *trie, const unsigned char *bytes, int32_t len,
                         const void *value);
// Fills a new trie from its stored form; status gets 0, ZQ_ECHARLEN (characters over
// max_allowed bytes) or ZQ_ENOMEM (no memory or a malformed record).  0 or -1.  The
// shared layout's tables are sized from its counts only once the bytes left can hold that
// many run lists.
int32_t zq_mbtree_read(zq_in &in, zq_mbtree *trie, int32_t max_allowed, zq_value_reader reader);
// The same from a stream, whose rest is read first (the stream is left at its end).
int32_t zq_mbtree_read(FILE *stream, zq_mbtree *trie, int32_t max_allowed,
                       zq_value_reader reader);
// Releases the trie and everything it owns; null is ignored.
void zq_mbtree_free(zq_mbtree *trie);

// Lookups.  ctx is the locale or charmap context whose error word receives the error.
// The value of the character at bytes (no byte limit); *len gets the bytes examined.
const unsigned char *zq_mbtree_value(const unsigned char *bytes, const zq_mbtree *trie,
                                     int32_t *len, zq_locale *ctx);
const unsigned char *zq_mbtree_value_nolen(const unsigned char *bytes, const zq_mbtree *trie,
                                           zq_locale *ctx);
// The byte length of the character at bytes, 0 with error 1 when invalid.
int32_t zq_mbtree_charlen(const unsigned char *bytes, const zq_mbtree *trie, zq_locale *ctx);
// As zq_mbtree_value within n bytes: error 7 when n <= 0 or the bytes end inside a
// character, 1 at an invalid byte.
const unsigned char *zq_mbtree_nvalue(const unsigned char *bytes, const zq_mbtree *trie,
                                      int32_t n, int32_t *len, zq_locale *ctx);
const unsigned char *zq_mbtree_nvalue_nolen(const unsigned char *bytes, const zq_mbtree *trie,
                                            int32_t n, zq_locale *ctx);
// The value of a wide character, null with error 1 when it is not a character.
const unsigned char *zq_mbtree_wvalue(zq_locale *ctx, zq_wchar wc, const zq_mbtree *trie);
// The value of the two-byte character whose first byte is the high byte of unit.
const unsigned char *zq_mbtree_value16(uint16_t unit, const zq_mbtree *trie, int32_t count,
                                       zq_locale *ctx);
int32_t zq_mbtree_maxlen(const zq_mbtree *trie);
int32_t zq_mbtree_minlen(const zq_mbtree *trie);
// The byte count of a wide character's multibyte form for a trie whose shortest character
// has min_len bytes.
int32_t zq_wide_bytes(zq_wchar wc, int32_t min_len);
// The 16-bit value stored at a value pointer of a trie with 16-bit values.
uint16_t zq_value16(const unsigned char *value);

// Calls fn for every character of the trie, in ascending byte order, with its bytes and its
// value; stops early when fn returns false.  False when stopped.
typedef bool (*zq_mbtree_visit)(void *arg, const unsigned char *bytes, int32_t len,
                                const unsigned char *value);
bool zq_mbtree_walk(const zq_mbtree *trie, zq_mbtree_visit fn, void *arg);
// The largest 16-bit value the trie can give (stored slots and the default value).
uint32_t zq_mbtree_max_value16(const zq_mbtree *trie);
// 1 when the trie holds no character.
int zq_mbtree_empty(const zq_mbtree *trie);

// ---- zq_dlist ------------------------------------------------------------------------------

struct zq_dlist_node {
    zq_dlist_node *prev;
    zq_dlist_node *next;
    void *payload;
};
struct zq_dlist {
    zq_dlist_node *last;
    zq_dlist_node *first;
};
// Inserts a copy of size bytes of payload after node (null: at the front).  The new node,
// or null when memory runs out.
zq_dlist_node *zq_dlist_insert(zq_dlist *list, zq_dlist_node *after, const void *payload,
                               size_t size);
// Appends a copy at the end.
zq_dlist_node *zq_dlist_append(zq_dlist *list, const void *payload, size_t size);
// Unlinks and frees a node and its payload.
void zq_dlist_remove(zq_dlist *list, zq_dlist_node *node);
void zq_dlist_clear(zq_dlist *list);
// Frees every node and payload, last to first, and clears the head.
void zq_dlist_free(zq_dlist *list);

// ---- Word tries of the time names ------------------------------------------------------

struct zq_wtrie {
    zq_wchar ch;   // lower-cased character
    int32_t value; // position of the word in its list
    int32_t end;   // 1 when a word ends here
    zq_wtrie *child;
    zq_wtrie *sibling;
};
// Adds a multibyte word (lower-cased through the case map) with its value under *root,
// creating the root on first need.  0, or -1 with 1 (a bad character) or 3 (no memory).
int32_t zq_wtrie_insert(zq_locale *ctx, zq_wtrie **root, const char *word, int32_t value);
// The longest word of the trie that begins text: 0 with its length in characters and its
// value, or -1.  An empty word matches when nothing else does.
int32_t zq_wtrie_find(zq_locale *ctx, const zq_wtrie *root, const zq_wchar *text,
                      int32_t *len, int32_t *value);
// Frees a word trie; null is ignored.
void zq_wtrie_free(zq_wtrie *root);
// The lower-case form of a wide character through the context's case map (the character
// itself when it has none).
zq_wchar zq_wide_lower(zq_locale *ctx, zq_wchar wc);


// The character at s walked through trie t from its root, for at most limit bytes (-1: no
// limit beyond the longest character): its byte count with *value its wide value (the
// bytes in order), or 0 when the bytes are no character of t.  The converters call it for
// what the root's state alone does not settle.
inline int32_t zq_mbtree_char(const zq_mbtree *t, const unsigned char *s, int32_t limit,
                              zq_wchar *value)
{
    const zq_mbtree_node *node = t->root;
    zq_wchar v = 0;
    for (int32_t i = 0;; ++i) {
        if ((limit >= 0 && i >= limit) || i >= ZQ_MB_MAX || node->state == nullptr)
            return 0;
        unsigned char b = s[i];
        unsigned char st = node->state[b];
        v = (v << 8) | b;
        if (st == ZQ_ST_CHAR) {
            *value = v;
            return i + 1;
        }
        if (st != ZQ_ST_PREFIX)
            return 0;
        node = node->children[node->index[b]];
    }
}

#endif
