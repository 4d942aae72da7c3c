// Memory pools: a set of levels, each an object list of the blocks allocated in it, so that
// everything of one statement is released at once.
#include "tarnc.h"

#include "oslib/crt_vector.h"

#include <cstdint>
#include <cstring>

namespace {

p_list *g_pools = nullptr;

int level_matches(const void *key, const void *, const void *item)
{
    return static_cast<const p_list *>(item)->id == *static_cast<const int *>(key);
}

int block_matches(const void *key, const void *, const void *item) { return key == item; }

void block_release(void *block) { crtv_free(block); }

void level_release(void *level) { p_list_free(&block_release, static_cast<p_list *>(level)); }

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

p_node *find_block(p_list *level, const void *block)
{
    if (level == nullptr)
        return nullptr;
    for (p_node *n = level->first; n != nullptr; n = n->next)
        if (n->item == block)
            return n;
    return nullptr;
}

// A zero-filled block recorded in level.
void *alloc_in(p_list *level, int size)
{
    if (level == nullptr || size < 0)
        return nullptr;
    void *block = crtv_malloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size > 0 ? static_cast<size_t>(size) : 1);
    p_node *kept = level->current;
    if (p_list_append(block, size, level) != 1) {
        crtv_free(block);
        return nullptr;
    }
    level->current = kept;
    return block;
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
    return p_list_remove(block, &block_matches, nullptr, &block_release, level);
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
    if (p_node *n = find_block(in, block); n == nullptr) {
        // Not a block of this level: a block that another level records leaves that level
        // too, so that the level does not free it a second time.
        void *fresh = alloc_in(in, size);
        if (fresh != nullptr) {
            bool dropped = false;
            for (p_node *l = set->first; l != nullptr && !dropped; l = l->next) {
                auto *other = static_cast<p_list *>(l->item);
                dropped = p_list_remove(block, &block_matches, nullptr, &block_release, other) == 1;
            }
            if (!dropped)
                crtv_free(block);
        }
        result = fresh;
    } else if (n->size >= size) {
        result = block;
    } else {
        void *grown = crtv_realloc(block, static_cast<size_t>(size));
        if (grown != nullptr) {
            std::memset(static_cast<char *>(grown) + n->size, 0,
                        static_cast<size_t>(size - n->size));
            n->item = grown;
            n->size = size;
        }
        result = grown;
    }
    set->current = kept;
    return result;
}

int p_clearpool(p_list *set, int level)
{
    p_list *l = find_level(set, level);
    if (l == nullptr)
        return 0;
    return p_list_clear(&block_release, l);
}

void p_pools_free(p_list *set)
{
    if (set == nullptr)
        return;
    p_list_free(&level_release, set);
    if (g_pools == set)
        g_pools = nullptr;
}
