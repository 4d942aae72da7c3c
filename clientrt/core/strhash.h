// A string-keyed hash table.  Items belong to the caller; the first word of an item points to
// its key, a NUL-terminated string.
#ifndef CLIENTRT_CORE_STRHASH_H
#define CLIENTRT_CORE_STRHASH_H

#include <cstdint>

struct strhash_node {
    strhash_node *next;
    void *item;
};

struct strhash {
    int32_t nbuckets;
    strhash_node **buckets;
};

// A table of n empty buckets; null for n not above 0 or when memory runs out.
strhash *strhash_create(int32_t n);
// Puts the item at the head of its key's bucket; 1, or 0 for a null table or no memory.
int32_t strhash_insert(strhash *t, void *item);
// The newest item with an equal key, or null.
void *strhash_find(strhash *t, const char *key);
// Unlinks the newest item with an equal key and returns it; null when there is none.
void *strhash_remove(strhash *t, const char *key);
// Frees the nodes, the bucket array and the table; the items stay.  Null does nothing.
void strhash_free(strhash *t);
// The bucket of a key among n buckets.
int32_t strhash_index(const char *key, int32_t n);

#endif
