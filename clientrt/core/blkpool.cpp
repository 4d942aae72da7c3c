// Block pool.  A block is 1016 bytes (or, for a piece above 503 bytes, the piece plus the
// header) whose free space is always its last free-count bytes.  The block begins with the
// address of the next block; its size and free count sit just before it, so that the
// header inside the block stays one word and the counts match the pool's 32-bit form
// (992 free bytes in a new pool's first block).
#include "core/blkpool.h"

#include "oslib/crt_vector.h"

#include <cstring>

namespace {

struct block_prefix {
    int32_t size;
    int16_t free;
};
static_assert(sizeof(block_prefix) == 8);

constexpr int32_t header_size = 8;   // the next-block word
constexpr int32_t handle_size = 16;  // blkpool, padded
static_assert(sizeof(blkpool) == handle_size);

thread_local blkpool *t_current = nullptr;

block_prefix *prefix(const pool_block *b)
{
    return reinterpret_cast<block_prefix *>(reinterpret_cast<char *>(const_cast<pool_block *>(b)) -
                                            sizeof(block_prefix));
}

pool_block *&next_of(pool_block *b) { return *reinterpret_cast<pool_block **>(b); }

pool_block *block_make(int32_t size)
{
    auto *raw = static_cast<char *>(crtv_malloc(sizeof(block_prefix) + static_cast<size_t>(size)));
    if (raw == nullptr)
        return nullptr;
    // Zeroed in steps of at most 32000 bytes.
    for (int32_t done = 0; done < size;) {
        int32_t step = size - done > 32000 ? 32000 : size - done;
        crtv_memset(raw + sizeof(block_prefix) + done, 0, static_cast<size_t>(step));
        done += step;
    }
    auto *b = reinterpret_cast<pool_block *>(raw + sizeof(block_prefix));
    prefix(b)->size = size;
    prefix(b)->free = static_cast<int16_t>(size - header_size);
    return b;
}

void block_release(pool_block *b) { crtv_free(reinterpret_cast<char *>(b) - sizeof(block_prefix)); }

// Inserts b into the chain after `after` (or from the head when null), before the first
// block whose free count is not greater than b's.
void chain_insert(blkpool *pool, pool_block *after, pool_block *b)
{
    pool_block **p = after != nullptr ? &next_of(after) : &pool->first;
    while (*p != nullptr && prefix(*p)->free > prefix(b)->free)
        p = &next_of(*p);
    next_of(b) = *p;
    *p = b;
}

} // namespace

int32_t pool_block_free(const pool_block *block) { return prefix(block)->free; }
int32_t pool_block_size(const pool_block *block) { return prefix(block)->size; }
pool_block *pool_block_next(const pool_block *block) { return *reinterpret_cast<pool_block *const *>(block); }

blkpool *pool_block_new(const char *, int32_t word, int16_t value)
{
    pool_block *b = block_make(POOL_BLOCK_SIZE);
    if (b == nullptr)
        return nullptr;
    auto *pool = reinterpret_cast<blkpool *>(reinterpret_cast<char *>(b) + header_size);
    pool->first = b;
    pool->user_word = word;
    pool->user_value = value;
    prefix(b)->free = static_cast<int16_t>(POOL_BLOCK_SIZE - header_size - handle_size);
    return pool;
}

void *pool_alloc(blkpool *pool, size_t size)
{
    if (pool == nullptr || size > static_cast<size_t>(INT16_MAX) * 1024)
        return nullptr;
    auto s = static_cast<int32_t>((size + 7) & ~size_t{7});
    pool_block *pred = nullptr;
    pool_block *r = pool->first;
    while (r != nullptr && next_of(r) != nullptr && prefix(next_of(r))->free >= s) {
        pred = r;
        r = next_of(r);
    }
    char *piece;
    pool_block *b;
    pool_block *insert_after;
    if (r != nullptr && prefix(r)->free >= s) {
        piece = reinterpret_cast<char *>(r) + prefix(r)->size - prefix(r)->free;
        prefix(r)->free = static_cast<int16_t>(prefix(r)->free - s);
        // Unlink r; it goes back in further down (its count only shrank).
        if (pred != nullptr)
            next_of(pred) = next_of(r);
        else
            pool->first = next_of(r);
        b = r;
        insert_after = pred;
    } else {
        int32_t bsize = s <= 503 ? POOL_BLOCK_SIZE : s + header_size;
        b = block_make(bsize);
        if (b == nullptr)
            return nullptr;
        prefix(b)->free = static_cast<int16_t>(bsize - s - header_size);
        piece = reinterpret_cast<char *>(b) + header_size;
        insert_after = nullptr;
    }
    chain_insert(pool, insert_after, b);
    return piece;
}

void *pool_alloc_current(size_t size) { return pool_alloc(t_current, size); }

blkpool *pool_select_current(blkpool *pool)
{
    blkpool *old = t_current;
    t_current = pool;
    return old;
}

void pool_free(blkpool *pool)
{
    if (pool == nullptr)
        return;
    if (t_current == pool)
        t_current = nullptr;
    // The handle lives in one of the blocks: find that one and free it last.
    pool_block *home = nullptr;
    pool_block *b = pool->first;
    while (b != nullptr) {
        pool_block *next = next_of(b);
        auto *start = reinterpret_cast<char *>(b);
        auto *h = reinterpret_cast<char *>(pool);
        if (h >= start && h < start + prefix(b)->size)
            home = b;
        else
            block_release(b);
        b = next;
    }
    if (home != nullptr)
        block_release(home);
}

int32_t pool_owns(const void *addr, const blkpool *pool)
{
    if (addr == nullptr || pool == nullptr)
        return 0;
    auto *a = static_cast<const char *>(addr);
    for (pool_block *b = pool->first; b != nullptr; b = next_of(b)) {
        auto *start = reinterpret_cast<const char *>(b);
        if (a > start && a < start + prefix(b)->size)
            return 1;
    }
    return 0;
}

void pool_block_align(pool_block *block)
{
    if (block == nullptr)
        return;
    block_prefix *p = prefix(block);
    auto pos = reinterpret_cast<uintptr_t>(block) + static_cast<uintptr_t>(p->size - p->free);
    auto skip = static_cast<int32_t>(((pos + 7) & ~uintptr_t{7}) - pos);
    p->free = static_cast<int16_t>(p->free > skip ? p->free - skip : 0);
}

char *pool_align(char *pos, int32_t type)
{
    uintptr_t a;
    switch (type) {
    case 1: case 2: case 4: case 101: case 102: case 103: case 104: case 110:
        a = 4;
        break;
    case 3: case 105:
        a = 8;
        break;
    default:
        return pos;
    }
    auto v = reinterpret_cast<uintptr_t>(pos);
    return reinterpret_cast<char *>((v + a - 1) & ~(a - 1));
}
