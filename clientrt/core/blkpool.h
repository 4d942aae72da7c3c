// A pool of small zeroed pieces carved out of 1016-byte blocks and freed all at once.
#ifndef CLIENTRT_CORE_BLKPOOL_H
#define CLIENTRT_CORE_BLKPOOL_H

#include <cstddef>
#include <cstdint>

constexpr int32_t POOL_BLOCK_SIZE = 1016;

struct pool_block;

// The pool handle; it lives in the pool's first block, right after the block header.
struct blkpool {
    pool_block *first;   // head of the chain, in descending order of free count
    int32_t user_word;
    int16_t user_value;
};

// A new pool whose chain holds one block with 992 bytes free; the name is not kept.
blkpool *pool_block_new(const char *name, int32_t word, int16_t value);
// A zeroed piece of the size raised to a multiple of 8; null for a null pool or no memory.
void *pool_alloc(blkpool *pool, size_t size);
// pool_alloc on the calling thread's selected pool.
void *pool_alloc_current(size_t size);
// Selects the calling thread's pool for pool_alloc_current; returns the previous one.
blkpool *pool_select_current(blkpool *pool);
// Frees every block of the pool, the handle with its first block.
void pool_free(blkpool *pool);
// 1 when the address lies inside one of the pool's blocks (after its first byte).
int32_t pool_owns(const void *addr, const blkpool *pool);
// Moves the block's free position up to a multiple of 8, taking the bytes from its count.
void pool_block_align(pool_block *block);
// The position raised to the alignment of a type code (4 or 8), or unchanged.
char *pool_align(char *pos, int32_t type);

// Block header access, for tests and the message-text code.
int32_t pool_block_free(const pool_block *block);
int32_t pool_block_size(const pool_block *block);
pool_block *pool_block_next(const pool_block *block);

#endif
