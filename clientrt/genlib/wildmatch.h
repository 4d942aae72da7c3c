// MATCHES and LIKE pattern matching: a byte matcher for single-byte code sets, a wide matcher
// on terminated wide strings, and a compiled matcher that can substitute by the locale's
// collation lists (ignorable characters and equivalents).  Every engine runs in time
// polynomial in the pattern and subject lengths with a bounded stack.
#ifndef CLIENTRT_GENLIB_WILDMATCH_H
#define CLIENTRT_GENLIB_WILDMATCH_H

#include <atomic>
#include <cstdint>

#include "core/coll_subst_state.h"
#include "core/lvx_env.h"
#include "rt_records.h"
#include "vlmdefs.h"
#include "zq_locale.h"

// One element of a compiled pattern; the list ends with a node of kind WM_END.
struct wm_node {
    int32_t kind;
    zq_wchar *chars;        // literal characters, in a buffer shared by the whole list
    int32_t count;          // characters stored (after substitution in collation mode)
    int32_t source_count;   // pattern characters the literal came from
    wm_node *next;
    int32_t index;          // place in the list, from 0
};

enum : int32_t {
    WM_END = 0,
    WM_LITERAL = 1,
    WM_ANY = -1,
    WM_ONE = -2,
    WM_CLASS = -3,
    WM_CLASS_END = -4,
    WM_NEGATE = -5,
    WM_RANGE = -6
};

constexpr int32_t WM_BAD_ESCAPE = -1278;
constexpr int32_t WM_NO_MEMORY = -406;
constexpr int32_t WM_NO_NODE_MEMORY = -1211;
constexpr int32_t WM_BAD_CHAR = -202;

// Bytes with explicit lengths (a NUL byte also ends either text): 1 match, 0 none.
int32_t wm_bytematch(const unsigned char *subject, int32_t subject_len,
                     const unsigned char *pattern, int32_t pattern_len, int32_t any, int32_t one,
                     int32_t escape);
// Terminated wide strings: 1 match, 0 none.
int32_t wm_widematch(const zq_wchar *subject, const zq_wchar *pattern, zq_wchar any,
                     zq_wchar one, zq_wchar escape);
// Compiles a terminated wide pattern; collation non-zero substitutes literals through the
// collation table.  The list, or null with the error in toerrno (-406, -1211, or the
// failure of building the table).
wm_node *wm_compile(zq_wchar *pattern, zq_wchar any, zq_wchar one, zq_wchar escape,
                    int32_t collation);
// Matches a multibyte subject of len bytes: 1 or 0 (0 with -406 in toerrno when no memory is
// left for the subject's wide form; an invalid character gives -202 there and no match).
int32_t wm_match(const unsigned char *subject, int32_t len, const wm_node *list,
                 int32_t collation);
// Frees a compiled list: its nodes and its literal buffer.
void wm_freelist(wm_node *list);
// Frees the process-wide substitution table (it is built again on the next compile).
void wm_freetree();

// Counts the replacements of the substitution table, so that a thread's reference to it can
// tell whether it is still the current one without taking its guard.
extern std::atomic<uint64_t> wm_trie_generation;

// What the calling thread last read from the table for wm_byte_ranks: plain values in one
// record, so that the common check finds them at one address.
struct wm_ranks_view {
    bool valid = false;
    uint64_t generation = 0;
    const zq_locale *ranked_for = nullptr;   // the locale the places are for, or null
    const uint16_t *rank = nullptr;
};
extern thread_local constinit wm_ranks_view wm_ranks_seen;

// wm_byte_ranks after the table was replaced or never read: the thread takes its reference to
// the current table again.
[[gnu::cold]] const uint16_t *wm_byte_ranks_reload(zq_locale *loc);

// The collation places of the bytes of a single-byte locale that does not collate in code
// order, kept with the substitution table (and rebuilt with it after the locale is bound
// again); null when there are none.  The calling thread holds the table until its next call.
// Every match with a range asks for them: in line, the guard taken only when the table was
// replaced since.
inline const uint16_t *wm_byte_ranks(zq_locale *loc)
{
    if (loc == nullptr || !loc->single_byte || loc->code_order)
        return nullptr;
    const wm_ranks_view &seen = wm_ranks_seen;
    if (!wm_trie_built.load(std::memory_order_acquire) || !seen.valid ||
        seen.generation != wm_trie_generation.load(std::memory_order_acquire)) [[unlikely]]
        return wm_byte_ranks_reload(loc);
    return seen.ranked_for == loc ? seen.rank : nullptr;
}

// The bytes of an 8-byte word (read in little-endian order) that are zero: the high bit of
// each set, exact up to the lowest, the place a search wants.  A word XORed with eight
// copies of a byte gives the places of that byte.
inline uint64_t wm_zero_bytes(uint64_t w)
{
    constexpr uint64_t ones = 0x0101010101010101ull;
    return (w - ones) & ~w & 0x8080808080808080ull;
}
constexpr uint64_t wm_byte_copies(uint32_t c) { return 0x0101010101010101ull * (c & 0xFFu); }

// rwildmatch on the given thread block: -406 without one.
int32_t rwildmatch_tcb(const char *subject, const char *pattern, int32_t any, int32_t one,
                       alltcb *root);

// Work counter of the calling thread: one step per element comparison of the matchers.  It
// lets a test bound the work of a pathological pattern without timing it.
uint64_t wm_steps();
extern thread_local uint64_t wm_compiled_steps;

extern "C" {
// Matches a multibyte subject against a pattern with the escape '\': 1, 0, -1 when a text
// cannot be converted to wide characters or memory runs out, -406 without a thread block.
VLM_API int32_t rwildmatch(const char *subject, const char *pattern, int32_t any, int32_t one);
}

#endif
