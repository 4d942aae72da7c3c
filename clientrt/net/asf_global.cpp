// The association layer's process block and the lists of associations: the process lists of
// client associations, listeners and server associations under "asf_global", and each
// server association's list of the client sessions opened within it under its own lock.
#include "net/asf_assoc.h"
#include "net/asf_debug.h"

#include <atomic>
#include <cstring>
#include <new>

#include "oslib/os_mutex_guard.h"
#include "oslib/vlmos.h"

namespace {

asf_global *process_block = nullptr;
// Set by every caller of the protocol table, on any thread; always the same size.
std::atomic<size_t> protocol_entry_size{0};

asf_list *process_list(asf_global *g, int32_t kind)
{
    switch (kind) {
    case ASF_KIND_CLIENT: return &g->clients;
    case ASF_KIND_SERVER: return &g->servers;
    case ASF_KIND_LISTENER: return &g->listeners;
    default: return nullptr;
    }
}

void insert_head(asf_assoc *&head, int32_t &count, asf_assoc *a)
{
    a->st.prev = nullptr;
    a->st.next = head;
    if (head != nullptr)
        head->st.prev = a;
    head = a;
    ++count;
}

// Unlinks a from the list; an association that is on no list leaves it unchanged.
void unlink(asf_assoc *&head, int32_t &count, asf_assoc *a)
{
    if (a->st.prev == nullptr && a->st.next == nullptr && head != a)
        return;
    if (a->st.prev != nullptr)
        a->st.prev->st.next = a->st.next;
    else
        head = a->st.next;
    if (a->st.next != nullptr)
        a->st.next->st.prev = a->st.prev;
    a->st.prev = a->st.next = nullptr;
    --count;
}

// A removed server association's sessions go in front of the process client list.  They
// lose the link to their former parent, so that their own removal later finds them there.
void adopt_children(asf_global *g, asf_assoc *server)
{
    asf_assoc *first = server->st.children;
    if (first == nullptr)
        return;
    asf_assoc *last = first;
    for (asf_assoc *c = first; c != nullptr; c = c->st.next) {
        c->st.parent = nullptr;
        last = c;
    }
    last->st.next = g->clients.head;
    if (g->clients.head != nullptr)
        g->clients.head->st.prev = last;
    g->clients.head = first;
    g->clients.count += server->st.nchildren;
    server->st.children = nullptr;
    server->st.nchildren = 0;
}

} // namespace

void asf_protocol_entry_size_set(size_t size) { protocol_entry_size.store(size, std::memory_order_relaxed); }

asf_global *asf_global_get() { return process_block; }

int32_t asf_global_create(asf_callctl *ctl, const asf_init_params *init)
{
    if (process_block != nullptr)
        return 0;
    void *mem = vlmOS_alloc(nullptr, sizeof(asf_global));
    if (mem == nullptr)
        return asf_nomem(ctl);
    auto *g = new (mem) asf_global();
    if (vlmOS_mutex_create(&g->lock, "asf_global", 0) != 0) {
        vlmOS_free(nullptr, g);
        return asf_nomem(ctl);
    }
    g->init = *init;
    g->init.protocols = nullptr;
    g->config_pair[0] = g->config_pair[1] = init->config;
    const size_t entry_size = protocol_entry_size.load(std::memory_order_relaxed);
    if (entry_size != 0 && init->nprotocols > 0 && init->protocols != nullptr) {
        size_t n = entry_size * static_cast<size_t>(init->nprotocols);
        g->protocols = static_cast<asf_protocol_entry *>(vlmOS_alloc(nullptr, n));
        if (g->protocols == nullptr) {
            vlmOS_mutex_destroy(g->lock);
            vlmOS_free(nullptr, g);
            return asf_nomem(ctl);
        }
        std::memcpy(g->protocols, init->protocols, n);
        g->protocols_size = n;
        g->init.protocols = g->protocols;
    }
    process_block = g;
    return 0;
}

int32_t asf_global_destroy()
{
    asf_global *g = process_block;
    if (g == nullptr)
        return 0;
    g->terminating = 1;
    if (vlmOS_mutex_destroy(g->lock) != 0)
        return -1;
    asf_dbg_term();
    vlmOS_free(nullptr, g->protocols);
    vlmOS_free(nullptr, g->transports_started);
    process_block = nullptr;
    vlmOS_free(nullptr, g);
    return 0;
}

int32_t asf_list_insert(asf_assoc *a, asf_assoc *parent)
{
    if (parent != nullptr) {
        os_mutex_guard hold(parent->lock);
        if (!hold.held())
            return -1;
        insert_head(parent->st.children, parent->st.nchildren, a);
        a->st.parent = parent;
        return 0;
    }
    asf_global *g = process_block;
    asf_list *list = g != nullptr ? process_list(g, a->kind) : nullptr;
    if (list == nullptr)
        return -1;
    os_mutex_guard hold(g->lock);
    if (!hold.held())
        return -1;
    insert_head(list->head, list->count, a);
    return 0;
}

int32_t asf_list_remove(asf_assoc *a)
{
    asf_assoc *parent = a->st.parent;
    if (a->kind == ASF_KIND_CLIENT && parent != nullptr && asf_assoc_valid(parent) &&
        parent->kind == ASF_KIND_SERVER) {
        os_mutex_guard hold(parent->lock);
        if (!hold.held())
            return -1;
        unlink(parent->st.children, parent->st.nchildren, a);
        a->st.parent = nullptr;
        return 0;
    }
    asf_global *g = process_block;
    asf_list *list = g != nullptr ? process_list(g, a->kind) : nullptr;
    if (list == nullptr)
        return a->st.prev == nullptr && a->st.next == nullptr ? 0 : -1;
    os_mutex_guard hold(g->lock);
    if (!hold.held())
        return -1;
    unlink(list->head, list->count, a);
    if (a->kind == ASF_KIND_SERVER)
        adopt_children(g, a);
    return 0;
}
