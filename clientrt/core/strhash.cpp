// String-keyed hash table: the named-descriptor table, the older-cursor map and the
// smart-large-object routine cache are made of it.
#include "core/strhash.h"

#include "oslib/crt_vector.h"

#include <cstring>

namespace {

// An item's first word is read as the key pointer, so a type stored here must keep that pointer as
// its first member. The table copies neither item nor key: the key text must stay alive and
// unchanged while the item is linked, because its bucket is not worked out again.
const char *key_of(const void *item) { return *static_cast<const char *const *>(item); }

// A null on either side never matches, so an item inserted with a null key sits in bucket 0 and
// cannot be found or removed by key.
bool same_key(const void *item, const char *key)
{
    const char *k = key_of(item);
    return k != nullptr && key != nullptr && std::strcmp(k, key) == 0;
}

} // namespace

// Each byte is shifted in by four bits, then the top four bits are folded back and cleared, which
// leaves h at most 0x0FFF. For "abc": 0x61, 0x672, then 0x6783 folds to 0x07E3, or 2019, which is
// bucket 3 of 16. Buckets past 4096 would stay empty. A null or empty key gives 0.
int32_t strhash_index(const char *key, int32_t n)
{
    uint16_t h = 0;
    for (const auto *p = reinterpret_cast<const unsigned char *>(key); p != nullptr && *p; ++p) {
        h = static_cast<uint16_t>((h << 4) + *p);
        uint16_t g = h & 0xF000;
        if (g != 0) {
            h = static_cast<uint16_t>(h ^ (g >> 8));
            h = static_cast<uint16_t>(h ^ g);
        }
    }
    return n > 0 ? static_cast<int32_t>(h % static_cast<uint32_t>(n)) : 0;
}

strhash *strhash_create(int32_t n)
{
    if (n <= 0)
        return nullptr;
    auto *t = static_cast<strhash *>(crtv_zalloc(sizeof(strhash)));
    if (t == nullptr)
        return nullptr;
    t->buckets = static_cast<strhash_node **>(crtv_zalloc(sizeof(strhash_node *) * static_cast<size_t>(n)));
    if (t->buckets == nullptr) {
        crtv_free(t);
        return nullptr;
    }
    t->nbuckets = n;
    return t;
}

// Equal keys are not rejected: a second item hides the first until strhash_remove takes it out.
int32_t strhash_insert(strhash *t, void *item)
{
    if (t == nullptr || item == nullptr)
        return 0;
    auto *node = static_cast<strhash_node *>(crtv_malloc(sizeof(strhash_node)));
    if (node == nullptr)
        return 0;
    int32_t b = strhash_index(key_of(item), t->nbuckets);
    node->item = item;
    node->next = t->buckets[b];
    t->buckets[b] = node;
    return 1;
}

void *strhash_find(strhash *t, const char *key)
{
    if (t == nullptr || key == nullptr)
        return nullptr;
    for (strhash_node *n = t->buckets[strhash_index(key, t->nbuckets)]; n != nullptr; n = n->next)
        if (same_key(n->item, key))
            return n->item;
    return nullptr;
}

void *strhash_remove(strhash *t, const char *key)
{
    if (t == nullptr || key == nullptr)
        return nullptr;
    // p addresses the link that leads to the node, so the bucket head and a later node are
    // unlinked by the same assignment.
    strhash_node **p = &t->buckets[strhash_index(key, t->nbuckets)];
    for (; *p != nullptr; p = &(*p)->next) {
        if (same_key((*p)->item, key)) {
            strhash_node *n = *p;
            void *item = n->item;
            *p = n->next;
            crtv_free(n);
            return item;
        }
    }
    return nullptr;
}

void strhash_free(strhash *t)
{
    if (t == nullptr)
        return;
    for (int32_t b = 0; b < t->nbuckets; ++b) {
        strhash_node *n = t->buckets[b];
        while (n != nullptr) {
            // The link is read before the node that holds it is freed.
            strhash_node *next = n->next;
            crtv_free(n);
            n = next;
        }
    }
    crtv_free(t->buckets);
    crtv_free(t);
}
