// The smart-large-object routine cache: a string hash table of the fifteen server routines'
// handles, each an owned record whose first word is the routine name.
#include "complex/lo_cache.h"

#include "core/strhash.h"
#include "oslib/crt_vector.h"

void vlm_lo_cache_free(sqlitcb *s)
{
    if (s == nullptr || s->lo_cache == nullptr)
        return;
    strhash *t = s->lo_cache;
    for (int32_t b = 0; b < t->nbuckets; ++b) {
        strhash_node *n = t->buckets[b];
        t->buckets[b] = nullptr;
        while (n != nullptr) {
            strhash_node *next = n->next;
            crtv_free_if(n->item);
            crtv_free(n);
            n = next;
        }
    }
}
