// The containers of the communication-support modules: list, node, iterator, stack, lock
// object, per-call state, module reference and the two name compares.  Everything is
// allocated through the services table's memory functions, the same heap the modules use.
#include "net/csm.h"

#include <new>

#include "platform/threads.h"

namespace {

void *node_mem_alloc(size_t n) { return csm_services_get()->memory->mem_alloc(n); }
void node_mem_free(void *p) { csm_services_get()->memory->mem_free(p); }

// Folds only A to Z, independent of the locale: 'Q' becomes 'q'. Other characters go through
// unsigned char, so bytes above 127 compare as positive values.
int fold_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : static_cast<unsigned char>(c);
}

} // namespace

// ---- list and node

csm_list *csm_list_new() { return static_cast<csm_list *>(node_mem_alloc(sizeof(csm_list))); }

// Empties the list without freeing its nodes or items, so the caller must hold them some other
// way. The name index is not touched.
void csm_list_clear(csm_list *list)
{
    if (list == nullptr)
        return;
    list->first = list->last = nullptr;
    list->count = 0;
}

// Frees the nodes, the name index and the list, but not the items. To free those too, call
// csm_list_remove with a null match first.
void csm_list_free(csm_list *list)
{
    if (list == nullptr)
        return;
    csm_node *n = list->first;
    while (n != nullptr) {
        csm_node *next = n->next;
        node_mem_free(n);
        n = next;
    }
    csm_name_index_free(list->names);
    node_mem_free(list);
}

int32_t csm_list_count(const csm_list *list) { return list != nullptr ? list->count : 0; }

// Stores the pointer itself, without looking for duplicates. If no node can be allocated the list
// is unchanged.
int32_t csm_list_append(csm_list *list, void *item)
{
    if (list == nullptr)
        return -1;
    csm_node *n = csm_node_new(item);
    if (n == nullptr)
        return -1;
    n->prev = list->last;
    if (list->last != nullptr)
        list->last->next = n;
    else
        list->first = n;
    list->last = n;
    ++list->count;
    return 0;
}

// The match function returns 0 for a hit, as strcmp does, and the first hit from the front wins.
void *csm_list_find(const csm_list *list, csm_match_fn match, const void *key)
{
    if (list == nullptr || match == nullptr)
        return nullptr;
    for (csm_node *n = list->first; n != nullptr; n = n->next)
        if (match(n->item, key) == 0)
            return n->item;
    return nullptr;
}

// A null match removes every item. A null free_fn does not mean keep the items: they are freed on
// the services heap, so items from elsewhere need their own function. Returns the number removed.
int32_t csm_list_remove(csm_list *list, csm_match_fn match, const void *key,
                        csm_item_free_fn free_fn, bool first_only)
{
    if (list == nullptr)
        return 0;
    int32_t removed = 0;
    csm_node *n = list->first;
    while (n != nullptr) {
        // Read before the node is freed, as the walk continues from it.
        csm_node *next = n->next;
        if (match == nullptr || match(n->item, key) == 0) {
            void *item = n->item;
            csm_list_node_free(list, n);
            if (free_fn != nullptr)
                free_fn(item);
            else
                node_mem_free(item);
            ++removed;
            if (first_only)
                break;
        }
        n = next;
    }
    return removed;
}

void csm_list_apply(const csm_list *list, csm_apply_fn fn, void *arg)
{
    if (list == nullptr || fn == nullptr)
        return;
    for (csm_node *n = list->first; n != nullptr;) {
        csm_node *next = n->next;   // fn may free the item, never the node
        fn(n->item, arg);
        n = next;
    }
}

// Frees the node only; the item stays with the caller, who must have fetched its pointer
// beforehand.
void csm_list_node_free(csm_list *list, csm_node *node)
{
    if (node == nullptr)
        return;
    csm_node_unlink(list, node);
    node_mem_free(node);
}

csm_node *csm_node_new(void *item)
{
    auto *n = static_cast<csm_node *>(node_mem_alloc(sizeof(csm_node)));
    if (n != nullptr)
        n->item = item;
    return n;
}

// Does not repair the neighbours' links, so unlink the node first if it is on a list.
void csm_node_clear(csm_node *node)
{
    if (node != nullptr)
        node->next = node->prev = nullptr, node->item = nullptr;
}

// Takes the node off without freeing it. Removing B from A, B, C makes A and C point at each other
// and the count goes from 3 to 2.
void csm_node_unlink(csm_list *list, csm_node *node)
{
    if (list == nullptr || node == nullptr)
        return;
    // A node with no predecessor must be the list's first; otherwise it is not linked here and the
    // count must not drop. A node that has a predecessor is taken to be on this list.
    if (node->prev != nullptr)
        node->prev->next = node->next;
    else if (list->first == node)
        list->first = node->next;
    else
        return;   // not on this list
    if (node->next != nullptr)
        node->next->prev = node->prev;
    else
        list->last = node->prev;
    node->next = node->prev = nullptr;
    --list->count;
}

// ---- iterator

csm_iter *csm_iter_new(const csm_list *list, int32_t direction)
{
    if (direction != CSM_FORWARD && direction != CSM_BACKWARD)
        return nullptr;
    auto *it = static_cast<csm_iter *>(node_mem_alloc(sizeof(csm_iter)));
    if (it == nullptr)
        return nullptr;
    // The list is borrowed and must outlive the iterator. A null list is accepted, and
    // csm_iter_next then returns null.
    it->list = list;
    it->direction = direction;
    return it;
}

void csm_iter_free(csm_iter *it)
{
    if (it != nullptr)
        node_mem_free(it);
}

void csm_iter_start(csm_iter *it)
{
    if (it == nullptr)
        return;
    it->current = nullptr;
    it->started = 0;
}

// Turns round in place: after A and B of A, B, C have been returned, the next call gives A again.
// Once the walk has run off an end, csm_iter_start is needed as well.
void csm_iter_reverse(csm_iter *it)
{
    if (it != nullptr)
        it->direction = it->direction == CSM_FORWARD ? CSM_BACKWARD : CSM_FORWARD;
}

int32_t csm_iter_direction(const csm_iter *it) { return it != nullptr ? it->direction : 0; }

void *csm_iter_next(csm_iter *it)
{
    if (it == nullptr || it->list == nullptr)
        return nullptr;
    const bool forward = it->direction == CSM_FORWARD;
    // current is null both before the first step and after the last, so started tells them apart;
    // without it a finished walk would begin again.
    if (it->started == 0) {
        it->started = 1;
        it->current = forward ? it->list->first : it->list->last;
    } else if (it->current != nullptr) {
        // Steps from the node returned last, so that node must not be freed between calls.
        it->current = forward ? it->current->next : it->current->prev;
    }
    return it->current != nullptr ? it->current->item : nullptr;
}

// ---- stack

csm_stack *csm_stack_new() { return static_cast<csm_stack *>(node_mem_alloc(sizeof(csm_stack))); }

// Refuses a stack that still holds items, returning -1 and leaving it intact; call
// csm_stack_pop_all first.
int32_t csm_stack_free(csm_stack *stack)
{
    if (stack == nullptr)
        return 0;
    if (stack->depth != 0)
        return -1;
    node_mem_free(stack);
    return 0;
}

// Success returns the new depth, so the first push gives 1 and the second 2. Failures are
// negative: -2 for no stack, -1 for no memory.
int32_t csm_stack_push(csm_stack *stack, void *item)
{
    if (stack == nullptr)
        return -2;
    csm_node *n = csm_node_new(item);
    if (n == nullptr)
        return -1;
    n->next = stack->top;
    stack->top = n;
    return ++stack->depth;
}

// Null means an empty stack, but also a null item that was pushed; the depth tells which.
void *csm_stack_pop(csm_stack *stack)
{
    if (stack == nullptr || stack->top == nullptr)
        return nullptr;
    csm_node *n = stack->top;
    void *item = n->item;
    stack->top = n->next;
    --stack->depth;
    node_mem_free(n);
    return item;
}

void *csm_stack_top(const csm_stack *stack)
{
    return stack != nullptr && stack->top != nullptr ? stack->top->item : nullptr;
}

// With a null fn the items are dropped without being freed, the opposite of a null free_fn in
// csm_list_remove.
void csm_stack_pop_all(csm_stack *stack, csm_item_free_fn fn)
{
    while (stack != nullptr && stack->top != nullptr) {
        void *item = csm_stack_pop(stack);
        if (fn != nullptr)
            fn(item);
    }
}

// ---- lock object

struct csm_lock {
    plat_critical_section cs;
};

csm_lock *csm_lock_new()
{
    void *mem = node_mem_alloc(sizeof(csm_lock));
    if (mem == nullptr)
        return nullptr;
    // The memory comes from the services heap, so the object is built in place; csm_lock_free
    // therefore calls the destructor itself and does not use delete.
    auto *l = new (mem) csm_lock;
    plat_cs_init(&l->cs);
    return l;
}

void csm_lock_free(csm_lock *lock)
{
    if (lock == nullptr)
        return;
    // No thread may hold or wait for the lock by now, since its memory goes next.
    plat_cs_delete(&lock->cs);
    lock->~csm_lock();
    node_mem_free(lock);
}

// A result of -1 means nothing was locked, so it must not be paired with a leave.
int32_t csm_lock_enter(csm_lock *lock)
{
    if (lock == nullptr)
        return -1;
    plat_cs_enter(&lock->cs);
    return 0;
}

int32_t csm_lock_leave(csm_lock *lock)
{
    if (lock == nullptr)
        return -1;
    plat_cs_leave(&lock->cs);
    return 0;
}

// ---- per-call state and module reference

csm_frame *csm_frame_new()
{
    auto *f = static_cast<csm_frame *>(node_mem_alloc(sizeof(csm_frame)));
    if (f != nullptr)
        f->out = f->saved = 1;
    return f;
}

void csm_frame_free(csm_frame *frame)
{
    if (frame != nullptr)
        node_mem_free(frame);
}

csm_ref *csm_ref_new(csm_entry *entry)
{
    // The reference only points at the entry; csm_ref_free leaves the entry alone.
    auto *r = static_cast<csm_ref *>(node_mem_alloc(sizeof(csm_ref)));
    if (r != nullptr)
        r->entry = entry;
    return r;
}

void csm_ref_free(csm_ref *ref)
{
    if (ref != nullptr)
        node_mem_free(ref);
}

// ---- name compares

int32_t csm_name_cmp(const char *a, const char *b)
{
    // Two null names are equal; one null name differs from any string.
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : 2;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (*a != *b && fold_lower(*a) != fold_lower(*b))
            return 2;
    // The loop stops at the first terminator, so equality needs both strings to end together:
    // "abc" and "ABCD" give 2. The result is only 0 or 2 and says nothing about order, so it
    // cannot be used for sorting.
    return *a == *b ? 0 : 2;
}

// Finds the needle in the text, ignoring the case of A to Z, and returns a pointer into the text:
// "AB" in "Xab" gives its second character. An empty needle matches at the start.
const char *csm_strcasestr(const char *text, const char *needle)
{
    if (text == nullptr || needle == nullptr)
        return nullptr;
    for (const char *t = text;; ++t) {
        const char *a = t, *b = needle;
        // Cannot run past the text: its terminator differs from any character left in the needle,
        // which ends the loop.
        while (*b != '\0' && fold_lower(*a) == fold_lower(*b))
            ++a, ++b;
        if (*b == '\0')
            return t;
        if (*t == '\0')
            return nullptr;
    }
}
