// Doubly linked object lists: the list owns its nodes; what happens to the items is up to
// the callbacks of each operation.
#include "tarnc.h"

#include "oslib/crt_vector.h"

namespace {

// Keeps items in a doubly linked list with a count and a current node that adding and finding move
// along. Nodes are allocated and freed here, while an item is only passed to the release callback,
// if one is given. The operations that return int give 1 for success and 0 for failure, and a null
// list is tolerated throughout.
p_node *node_new(void *item, int size)
{
    auto *n = static_cast<p_node *>(crtv_malloc(sizeof(p_node)));
    if (n == nullptr)
        return nullptr;
    *n = {item, size, nullptr, nullptr};
    return n;
}

// Neither frees the node nor corrects current, so each caller has to do both.
void unlink_node(p_list *list, p_node *n)
{
    if (n->previous != nullptr)
        n->previous->next = n->next;
    else
        list->first = n->next;
    if (n->next != nullptr)
        n->next->previous = n->previous;
    else
        list->last = n->previous;
    --list->count;
}

} // namespace

p_list *p_list_new(int32_t id)
{
    auto *list = static_cast<p_list *>(crtv_malloc(sizeof(p_list)));
    if (list == nullptr)
        return nullptr;
    *list = {id, nullptr, nullptr, nullptr, list, 0};
    return list;
}

int p_list_append(void *item, int size, p_list *list)
{
    if (list == nullptr)
        return 0;
    p_node *n = node_new(item, size);
    if (n == nullptr)
        return 0;
    // The node is allocated before any link changes; on failure the list is intact and the item
    // stays with the caller.
    n->previous = list->last;
    if (list->last != nullptr)
        list->last->next = n;
    else
        list->first = n;
    list->last = n;
    list->current = n;
    ++list->count;
    return 1;
}

int p_list_insert(void *item, int size, int position, p_list *list)
{
    if (list == nullptr || position < 0 || position > list->count)
        return 0;
    // Position 0 means the end; 1 to count mean before that node, counted from 1. With A, B, C,
    // position 2 steps once to B and gives A, new, B, C.
    if (position == 0)
        return p_list_append(item, size, list);
    p_node *at = list->first;
    for (int i = 1; i < position; ++i)
        at = at->next;
    p_node *n = node_new(item, size);
    if (n == nullptr)
        return 0;
    n->next = at;
    n->previous = at->previous;
    if (at->previous != nullptr)
        at->previous->next = n;
    else
        list->first = n;
    at->previous = n;
    list->current = n;
    ++list->count;
    return 1;
}

p_node *p_list_find(const void *key, p_match_fn match, const void *arg, int from, p_list *list)
{
    if (list == nullptr || match == nullptr)
        return nullptr;
    p_node *n = nullptr;
    if (from == 0 || from == 1)
        n = list->first;
    else if (from == 3)
        n = list->current;
    for (; n != nullptr; n = n->next) {
        if (match(key, arg, n->item)) {
            list->current = n;
            return n;
        }
    }
    return nullptr;
}

int p_list_remove(const void *key, p_match_fn match, const void *arg, p_release_fn release,
                  p_list *list)
{
    if (list == nullptr || match == nullptr)
        return 0;
    // p_list_find moves current to the match, so the old position is saved here and restored, or
    // set to null if that very node goes.
    p_node *kept = list->current;
    p_node *n = p_list_find(key, match, arg, 0, list);
    if (n == nullptr) {
        list->current = kept;
        return 0;
    }
    unlink_node(list, n);
    if (release != nullptr)
        release(n->item);
    list->current = kept == n ? nullptr : kept;
    crtv_free(n);
    return 1;
}

int p_list_clear(p_release_fn release, p_list *list)
{
    if (list == nullptr)
        return 0;
    // Items are released from last to first, each after its node has left the list.
    while (list->last != nullptr) {
        p_node *n = list->last;
        unlink_node(list, n);
        if (release != nullptr)
            release(n->item);
        crtv_free(n);
    }
    list->first = nullptr;
    list->current = nullptr;
    return list->count == 0 ? 1 : 0;
}

int p_list_free(p_release_fn release, p_list *list)
{
    // A null list ends here with 0. After success the list pointer is no longer valid.
    if (p_list_clear(release, list) != 1)
        return 0;
    list->self = nullptr;
    crtv_free(list);
    return 1;
}

p_node *p_list_current(p_list *list) { return list != nullptr ? list->current : nullptr; }

int p_list_count(p_list *list) { return list != nullptr ? list->count : 0; }
