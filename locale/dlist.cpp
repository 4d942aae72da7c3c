// The doubly linked list of the character maps: nodes own a copy of their payload.
#include <cstring>

#include "lc_support.h"
#include "lc_trie.h"

// Keeps an ordered list whose ends sit in first and last, so linking and unlinking a node take
// constant time. Insertion does all the allocating: a null after means the front, and append
// passes the current last node. A node and its payload copy are freed together, by removal or with
// the whole list.
zq_dlist_node *zq_dlist_insert(zq_dlist *list, zq_dlist_node *after, const void *payload,
                               size_t size)
{
    if (list == nullptr)
        return nullptr;
    auto *node = static_cast<zq_dlist_node *>(zq_mem_alloc(sizeof(zq_dlist_node)));
    void *copy = node != nullptr ? zq_mem_alloc(size) : nullptr;
    // Catches either failed allocation, since copy stays null when there is no node. Nothing is
    // linked yet, so the list is unchanged.
    if (copy == nullptr) {
        zq_mem_free(node);
        return nullptr;
    }
    if (payload != nullptr)
        memcpy(copy, payload, size);
    else
        memset(copy, 0, size);
    node->payload = copy;
    node->prev = after;
    node->next = after != nullptr ? after->next : list->first;
    if (node->next != nullptr)
        node->next->prev = node;
    else
        list->last = node;
    if (after != nullptr)
        after->next = node;
    else
        list->first = node;
    return node;
}

zq_dlist_node *zq_dlist_append(zq_dlist *list, const void *payload, size_t size)
{
    return zq_dlist_insert(list, list != nullptr ? list->last : nullptr, payload, size);
}

void zq_dlist_remove(zq_dlist *list, zq_dlist_node *node)
{
    if (list == nullptr || node == nullptr)
        return;
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else
        list->first = node->next;
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    zq_mem_free(node->payload);
    zq_mem_free(node);
}

// Resets both ends but frees nothing: nodes still linked stay allocated.
void zq_dlist_clear(zq_dlist *list)
{
    if (list != nullptr)
        *list = zq_dlist{nullptr, nullptr};
}

void zq_dlist_free(zq_dlist *list)
{
    if (list == nullptr)
        return;
    for (zq_dlist_node *n = list->last; n != nullptr;) {
        // The link is read before the node that holds it is freed.
        zq_dlist_node *prev = n->prev;
        zq_mem_free(n->payload);
        zq_mem_free(n);
        n = prev;
    }
    zq_dlist_clear(list);
}
