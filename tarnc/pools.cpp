// Memory pools: a set of levels, each holding the blocks allocated in it, so that everything
// of one statement is released at once.
#include "tarnc.h"

#include "oslib/crt_vector.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

p_list *g_pools = nullptr;

// Each level carves its blocks from chunks sized for many records, so that a block costs
// neither an allocation nor a list node of its own.  A block is preceded by its header; a
// block too large for a chunk is a chunk of its own.  Under AddressSanitizer the headers,
// the unused ends of the chunks and every released block are poisoned, so that an overrun of
// one block into the next is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define TARNC_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define TARNC_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define TARNC_POOL_POISON(p, n) ((void) (p), (void) (n))
#define TARNC_POOL_UNPOISON(p, n) ((void) (p), (void) (n))
#endif

constexpr size_t pool_align = 16;
constexpr size_t chunk_bytes = 64 * 1024;
constexpr size_t big_block = chunk_bytes / 4;   // a block above this is a chunk of its own

struct block_head {
    uint32_t size;   // the block's recorded size
    uint32_t live;   // 1 while the block is recorded in its level
    uint64_t pad;
};
static_assert(sizeof(block_head) == pool_align);

struct chunk {
    chunk *next;
    size_t bytes;    // usable bytes after the chunk's own head
    size_t used;
    size_t pad;
};
static_assert(sizeof(chunk) % pool_align == 0);

char *chunk_data(chunk *c) { return reinterpret_cast<char *>(c) + sizeof(chunk); }

// The blocks of one level.
struct arena {
    arena *next;
    p_list *level;
    chunk *chunks;   // newest first; the first is the one blocks are carved from
    chunk *spare;    // a cleared standard chunk kept for the next statement
};

arena *g_arenas = nullptr;

size_t rounded(size_t n) { return (n + pool_align - 1) & ~(pool_align - 1); }

arena *arena_of(const p_list *level)
{
    for (arena *a = g_arenas; a != nullptr; a = a->next)
        if (a->level == level)
            return a;
    return nullptr;
}

arena *arena_for(p_list *level)
{
    if (arena *a = arena_of(level); a != nullptr)
        return a;
    auto *a = static_cast<arena *>(crtv_malloc(sizeof(arena)));
    if (a == nullptr)
        return nullptr;
    *a = arena{g_arenas, level, nullptr, nullptr};
    g_arenas = a;
    return a;
}

chunk *chunk_new(size_t bytes)
{
    auto *c = static_cast<chunk *>(crtv_malloc(sizeof(chunk) + bytes));
    if (c == nullptr)
        return nullptr;
    *c = chunk{nullptr, bytes, 0, 0};
    TARNC_POOL_POISON(chunk_data(c), bytes);
    return c;
}

void chunk_release(chunk *c)
{
    TARNC_POOL_UNPOISON(chunk_data(c), c->bytes);
    crtv_free(c);
}

// The header of a block the level holds (live or released), or null: found by the chunk
// its address lies in, so that an address the level never gave is never read.
block_head *head_in(const arena *a, const void *block)
{
    if (a == nullptr || block == nullptr)
        return nullptr;
    const char *b = static_cast<const char *>(block);
    for (chunk *c = a->chunks; c != nullptr; c = c->next) {
        char *d = chunk_data(c);
        if (b >= d + sizeof(block_head) && b < d + c->used) {
            auto *h = reinterpret_cast<block_head *>(const_cast<char *>(b) - sizeof(block_head));
            TARNC_POOL_UNPOISON(h, sizeof(block_head));
            return h;
        }
    }
    return nullptr;
}

void head_done(block_head *h) { TARNC_POOL_POISON(h, sizeof(block_head)); }

// The header of a block live in the level, or null.
block_head *live_head(const arena *a, const void *block)
{
    block_head *h = head_in(a, block);
    if (h != nullptr && h->live == 0) {
        head_done(h);
        return nullptr;
    }
    return h;
}

void release_block(block_head *h)
{
    h->live = 0;
    TARNC_POOL_POISON(reinterpret_cast<char *>(h) + sizeof(block_head), rounded(h->size > 0 ? h->size : 1));
    head_done(h);
}

// A zero-filled block recorded in level.
void *alloc_in(p_list *level, int size)
{
    if (level == nullptr || size < 0)
        return nullptr;
    arena *a = arena_for(level);
    if (a == nullptr)
        return nullptr;
    const size_t body = rounded(size > 0 ? static_cast<size_t>(size) : 1);
    const size_t need = sizeof(block_head) + body;
    chunk *c = a->chunks;
    if (need > big_block) {
        // A chunk of its own, behind the current one so that carving goes on there.
        chunk *own = chunk_new(need);
        if (own == nullptr)
            return nullptr;
        if (c == nullptr) {
            a->chunks = own;
        } else {
            own->next = c->next;
            c->next = own;
        }
        c = own;
    } else if (c == nullptr || c->bytes - c->used < need) {
        chunk *fresh = a->spare;
        a->spare = nullptr;
        if (fresh == nullptr)
            fresh = chunk_new(chunk_bytes);
        if (fresh == nullptr)
            return nullptr;
        fresh->next = a->chunks;
        a->chunks = fresh;
        c = fresh;
    }
    char *at = chunk_data(c) + c->used;
    c->used += need;
    TARNC_POOL_UNPOISON(at, need);
    auto *h = reinterpret_cast<block_head *>(at);
    h->size = static_cast<uint32_t>(size);
    h->live = 1;
    h->pad = 0;
    head_done(h);
    char *block = at + sizeof(block_head);
    std::memset(block, 0, body);
    return block;
}

// Every block of the level released; one standard chunk is kept for the next use.
void arena_clear(arena *a)
{
    if (a == nullptr)
        return;
    for (chunk *c = a->chunks; c != nullptr;) {
        chunk *next = c->next;
        if (a->spare == nullptr && c->bytes == chunk_bytes) {
            TARNC_POOL_POISON(chunk_data(c), c->bytes);
            c->used = 0;
            c->next = nullptr;
            a->spare = c;
        } else {
            chunk_release(c);
        }
        c = next;
    }
    a->chunks = nullptr;
}

void arena_free(p_list *level)
{
    for (arena **link = &g_arenas; *link != nullptr; link = &(*link)->next) {
        arena *a = *link;
        if (a->level != level)
            continue;
        arena_clear(a);
        if (a->spare != nullptr)
            chunk_release(a->spare);
        *link = a->next;
        crtv_free(a);
        return;
    }
}

int level_matches(const void *key, const void *, const void *item)
{
    return static_cast<const p_list *>(item)->id == *static_cast<const int *>(key);
}

void level_release(void *level)
{
    arena_free(static_cast<p_list *>(level));
    p_list_free(nullptr, static_cast<p_list *>(level));
}

p_list *current_level(p_list *set)
{
    p_node *n = p_list_current(set);
    return n != nullptr ? static_cast<p_list *>(n->item) : nullptr;
}

p_list *find_level(p_list *set, int level)
{
    if (set == nullptr)
        return nullptr;
    for (p_node *n = set->first; n != nullptr; n = n->next)
        if (static_cast<p_list *>(n->item)->id == level)
            return static_cast<p_list *>(n->item);
    return nullptr;
}

} // namespace

p_list *p_pools_new()
{
    p_list *set = p_list_new(P_POOLSET_ID);
    if (set != nullptr)
        g_pools = set;
    return set;
}

p_list *p_pools() { return g_pools; }

int p_newpool(p_list *set, int level)
{
    if (set == nullptr || find_level(set, level) != nullptr)
        return 0;
    p_list *l = p_list_new(level);
    if (l == nullptr)
        return 0;
    if (p_list_append(l, 0, set) != 1) {
        p_list_free(nullptr, l);
        return 0;
    }
    return 1;
}

int p_usepool(p_list *set, int level)
{
    if (set == nullptr)
        return 0;
    p_node *kept = set->current;
    if (p_list_find(&level, &level_matches, nullptr, 0, set) == nullptr) {
        set->current = kept;
        return 0;
    }
    return 1;
}

void *p_pool_alloc(int size) { return alloc_in(current_level(g_pools), size); }

int p_pool_free(void *block)
{
    p_list *level = current_level(g_pools);
    if (level == nullptr || block == nullptr)
        return 0;
    block_head *h = live_head(arena_of(level), block);
    if (h == nullptr)
        return 0;
    release_block(h);
    return 1;
}

void *p_pool_realloc(void *block, int size, int level)
{
    if (block == nullptr)
        return p_pool_alloc(size);
    p_list *set = g_pools;
    p_list *in = find_level(set, level);
    if (in == nullptr || size < 0)
        return nullptr;
    p_node *kept = set->current;
    p_usepool(set, level);
    void *result = nullptr;
    arena *a = arena_of(in);
    if (block_head *h = live_head(a, block); h == nullptr) {
        // Not a block of this level: a block that another level records leaves that level
        // too, so that it is not counted there any more; any other is freed.
        void *fresh = alloc_in(in, size);
        if (fresh != nullptr) {
            bool pooled = false;
            for (p_node *l = set->first; l != nullptr && !pooled; l = l->next) {
                block_head *oh = head_in(arena_of(static_cast<p_list *>(l->item)), block);
                if (oh == nullptr)
                    continue;
                pooled = true;
                if (oh->live != 0)
                    release_block(oh);
                else
                    head_done(oh);
            }
            if (!pooled)
                crtv_free(block);
        }
        result = fresh;
    } else if (static_cast<int>(h->size) >= size) {
        head_done(h);
        result = block;
    } else {
        const size_t old_body = rounded(h->size > 0 ? h->size : 1);
        chunk *c = a->chunks;
        char *end = static_cast<char *>(block) + old_body;
        const size_t grow = rounded(static_cast<size_t>(size)) - old_body;
        if (c != nullptr && end == chunk_data(c) + c->used && c->bytes - c->used >= grow) {
            // The last block of the current chunk grows in place.
            TARNC_POOL_UNPOISON(end, grow);
            std::memset(static_cast<char *>(block) + h->size, 0, static_cast<size_t>(size) - h->size);
            c->used += grow;
            h->size = static_cast<uint32_t>(size);
            head_done(h);
            result = block;
        } else {
            const uint32_t old_size = h->size;
            head_done(h);
            void *grown = alloc_in(in, size);
            if (grown != nullptr) {
                std::memcpy(grown, block, old_size);
                block_head *oh = head_in(a, block);
                release_block(oh);
            }
            result = grown;
        }
    }
    set->current = kept;
    return result;
}

int p_clearpool(p_list *set, int level)
{
    p_list *l = find_level(set, level);
    if (l == nullptr)
        return 0;
    arena_clear(arena_of(l));
    return 1;
}

void p_pools_free(p_list *set)
{
    if (set == nullptr)
        return;
    p_list_free(&level_release, set);
    if (g_pools == set)
        g_pools = nullptr;
}
