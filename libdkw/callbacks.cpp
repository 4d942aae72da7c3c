// Callback registration, the per-event slots of a thread and the delivery of an event.
#include "dkw_internal.h"

#include <cstdlib>

namespace {

// The range for registration includes the wildcard TQ_EVENT_ALL; tq_call_callback has its own
// check, since an event being delivered must be a specific one, from 0 up.
bool event_in_range(int32_t type) { return type >= TQ_EVENT_ALL && type <= TQ_EVENT_LAST; }
// Guards the index into the thread's old_cb array.
bool slot_in_range(int32_t type) { return type >= 0 && type < DKW_EVENT_SLOTS; }

// Gives the address of the list head rather than the head, so that append and unlink can change
// it. Without a connection this is the calling thread's own list, so a handle registered that way
// has to be unregistered on the same thread. Null only when that thread has no context.
tq_callback_handle **list_of(tq_connection *conn)
{
    if (conn != nullptr)
        return &conn->callback_list;
    thread_ctx *t = vlm_get_thread();
    return t != nullptr ? &t->global_cb : nullptr;
}

// The list is a ring: the head's prev is the tail, so appending needs no walk and callbacks run in
// registration order. With A and B present, adding C finds B as the tail, then links B to C and C
// back to A.
void append(tq_callback_handle **head, tq_callback_handle *h)
{
    if (*head == nullptr) {
        h->next = h->prev = h;
        *head = h;
        return;
    }
    tq_callback_handle *last = (*head)->prev;
    h->next = *head;
    h->prev = last;
    last->next = h;
    (*head)->prev = h;
}

// The handle must be in this list. One that is its own next is the only member, and removing it
// empties the list; removing the head makes its successor the head.
void unlink(tq_callback_handle **head, tq_callback_handle *h)
{
    if (h->next == h) {
        *head = nullptr;
    } else {
        h->prev->next = h->next;
        h->next->prev = h->prev;
        if (*head == h)
            *head = h->next;
    }
    h->next = h->prev = nullptr;
}

// The common checks of the calls on one handle: connection, handle, event type and the
// match of both with the handle's registration.  False after the error.
bool handle_matches(tq_connection *conn, int32_t event_type, tq_callback_handle *h)
{
    if (conn != nullptr && vlm_checkp(conn, DKW_CONNECTION) != 0)
        return false;
    if (vlm_checkp(h, DKW_CALLBACK) != 0)
        return false;
    // A null conn matches only a handle registered without a connection, so a handle cannot be
    // used through another owner.
    if (!event_in_range(event_type) || h->event_type != event_type || h->assoc_conn != conn) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7511, "");
        return false;
    }
    return true;
}

// Looks up the list before allocating, so no failure leaves a handle outside a list. The list owns
// the handle until it is unregistered or the whole list is freed.
tq_callback_handle *new_handle(tq_connection *conn, int32_t event_type, tq_callback_func func, void *user_data,
                               int32_t flags)
{
    tq_callback_handle **head = list_of(conn);
    if (head == nullptr)
        return nullptr;
    auto *h = static_cast<tq_callback_handle *>(vlm_clstalloc(sizeof(tq_callback_handle), DKW_CALLBACK));
    if (h == nullptr) {
        vlm_client_error(conn, TQ_LIB_INTERR, -208);
        return nullptr;
    }
    h->func = func;
    h->slot_func = nullptr;
    h->user_data = user_data;
    h->flags = flags;
    h->event_type = event_type;
    h->assoc_conn = conn;
    append(head, h);
    return h;
}

// Calls the enabled callbacks of one list registered for `type`; the number called.  The
// next handle is read before each call, so a callback may unregister itself.
int32_t walk(tq_callback_handle *head, int32_t type, int32_t event_type, tq_connection *conn, void *payload)
{
    if (head == nullptr)
        return 0;
    int32_t called = 0;
    // A ring has no null end, so the tail is fixed before the first call. Handles that a callback
    // appends come after it and wait for the next event.
    tq_callback_handle *last = head->prev;
    tq_callback_handle *h = head;
    for (;;) {
        tq_callback_handle *next = h->next;
        const bool at_end = h == last;
        // type selects the handles while event_type is what the callback receives; they differ in
        // the TQ_EVENT_ALL passes, where the callback still learns the real event.
        if ((h->flags & DKW_CB_ENABLED) != 0 && h->event_type == type) {
            if ((h->flags & DKW_CB_SLOT) != 0)
                h->slot_func(event_type, conn, payload, h->user_data);
            else
                h->func(event_type, conn, payload, h->user_data);
            ++called;
        }
        if (at_end || next == nullptr)
            break;
        h = next;
    }
    return called;
}

} // namespace

extern "C" {

VLM_API tq_callback_handle *tq_register_callback(tq_connection *conn, int32_t event_type, tq_callback_func func,
                                                 void *user_data, tq_callback_handle *parent)
{
    if (tq_init_library(0) == -1)
        return nullptr;
    if (conn != nullptr && vlm_checkp(conn, DKW_CONNECTION) != 0)
        return nullptr;
    if (!event_in_range(event_type)) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7400, "event_type");
        return nullptr;
    }
    if (func == nullptr) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7520, "function");
        return nullptr;
    }
    // Only a null parent is accepted.
    if (parent != nullptr) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7401, "parent");
        return nullptr;
    }
    return new_handle(conn, event_type, func, user_data, DKW_CB_REGISTERED | DKW_CB_ENABLED);
}

VLM_API int32_t tq_unregister_callback(tq_connection *conn, int32_t event_type, tq_callback_handle *handle)
{
    if (conn != nullptr && vlm_checkp(conn, DKW_CONNECTION) != 0)
        return -1;
    if (vlm_checkp(handle, DKW_CALLBACK) != 0)
        return -1;
    // Checked ahead of handle_matches, which would report a bad event type with the general -7511
    // instead of -7400.
    if (!event_in_range(event_type)) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7400, "event_type");
        return -1;
    }
    if (!handle_matches(conn, event_type, handle))
        return -1;
    tq_callback_handle **head = list_of(conn);
    if (head == nullptr)
        return -1;
    // Unlinking comes before freeing, as it reads the handle's links and writes to its neighbours.
    unlink(head, handle);
    vlm_clstfree(handle, DKW_CALLBACK);
    return 0;
}

VLM_API int32_t tq_retrieve_callback(tq_connection *conn, int32_t event_type, tq_callback_handle *handle,
                                     tq_callback_func *func, void **user_data)
{
    if (!handle_matches(conn, event_type, handle))
        return -1;
    if (func == nullptr || user_data == nullptr) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7511, "");
        return -1;
    }
    *func = handle->func;
    *user_data = handle->user_data;
    return 0;
}

VLM_API int32_t tq_disable_callback(tq_connection *conn, int32_t event_type, tq_callback_handle *handle)
{
    if (!handle_matches(conn, event_type, handle))
        return -1;
    // The handle keeps its place in the list. Since walk does not count a disabled callback, the
    // event can pass on to the wildcard, thread or default callback.
    handle->flags &= ~DKW_CB_ENABLED;
    return 0;
}

VLM_API int32_t tq_enable_callback(tq_connection *conn, int32_t event_type, tq_callback_handle *handle)
{
    if (!handle_matches(conn, event_type, handle))
        return -1;
    handle->flags |= DKW_CB_ENABLED;
    return 0;
}

// Works on the calling thread only, and also silences the callbacks of connections and the default
// one, because tq_call_callback tests the flag first. The flags of the single handles stay as they
// are.
VLM_API int32_t tq_disable_callbacks(void)
{
    if (thread_ctx *t = vlm_get_thread())
        t->flags |= DKW_THR_CALLBACKS_OFF;
    return 0;
}

VLM_API int32_t tq_enable_callbacks(void)
{
    if (thread_ctx *t = vlm_get_thread())
        t->flags &= ~DKW_THR_CALLBACKS_OFF;
    return 0;
}

// Tries four groups in order and stops at the first that calls something: the connection's
// callbacks for this event, its TQ_EVENT_ALL ones, then the same two for the thread. If a
// connection has just a wildcard callback and the thread has one for the exact event, the second
// pass returns 1 and the thread's is not called. The result is 0 when callbacks are off or the
// thread has no context, and -1 otherwise, even after a delivery.
VLM_API int32_t tq_call_callback(tq_connection *conn, int32_t event_type, void *payload)
{
    thread_ctx *t = vlm_get_thread();
    if (t == nullptr || (t->flags & DKW_THR_CALLBACKS_OFF) != 0)
        return 0;
    if (event_type < 0 || event_type > TQ_EVENT_LAST) {
        vlm_client_error_param(conn, TQ_LIB_USAGE, -7511, "");
        return -1;
    }
    int32_t called = 0;
    if (conn != nullptr) {
        called = walk(conn->callback_list, event_type, event_type, conn, payload);
        if (called == 0)
            called = walk(conn->callback_list, TQ_EVENT_ALL, event_type, conn, payload);
    }
    if (called == 0)
        called = walk(t->global_cb, event_type, event_type, conn, payload);
    if (called == 0)
        called = walk(t->global_cb, TQ_EVENT_ALL, event_type, conn, payload);
    // The default runs only when no registered callback was called.
    if (called == 0)
        tq_default_callback(event_type, conn, payload, 0);
    return -1;
}

// Keeps one callback per event and thread, in a slot that points to an ordinary handle in the
// thread's list. Connection callbacks therefore take precedence over it.
VLM_API int32_t tq_add_callback(int32_t event_type, void (*func)(int32_t, tq_connection *, void *, void *),
                                void *user_data)
{
    if (tq_init_library(0) == -1)
        return -1;
    if (!slot_in_range(event_type)) {
        vlm_client_error_param(nullptr, TQ_LIB_USAGE, -7511, "");
        return -1;
    }
    if (func == nullptr) {
        vlm_client_error_param(nullptr, TQ_LIB_USAGE, -7520, "function");
        return -1;
    }
    thread_ctx *t = vlm_get_thread();
    if (t == nullptr)
        return -1;
    // The previous callback is removed before the new handle is made, so the slot is empty if that
    // allocation fails.
    if (t->old_cb[event_type] != nullptr) {
        tq_unregister_callback(nullptr, event_type, t->old_cb[event_type]);
        t->old_cb[event_type] = nullptr;
    }
    // The function has another signature than tq_callback_func, so func stays null and DKW_CB_SLOT
    // makes walk call slot_func.
    auto *h = new_handle(nullptr, event_type, nullptr, user_data, DKW_CB_REGISTERED | DKW_CB_ENABLED | DKW_CB_SLOT);
    if (h == nullptr)
        return -1;
    // The handle is already enabled and in the list, so slot_func must be set before an event is
    // delivered.
    h->slot_func = func;
    t->old_cb[event_type] = h;
    return 0;
}

VLM_API int32_t tq_delete_callback(int32_t event_type)
{
    thread_ctx *t = vlm_get_thread();
    if (t == nullptr || !slot_in_range(event_type) || t->old_cb[event_type] == nullptr) {
        vlm_client_error_param(nullptr, TQ_LIB_USAGE, -7511, "");
        return -1;
    }
    // The slot is cleared first so that it does not keep pointing to a freed handle.
    tq_callback_handle *h = t->old_cb[event_type];
    t->old_cb[event_type] = nullptr;
    return tq_unregister_callback(nullptr, event_type, h);
}

VLM_API int32_t tq_get_callback(int32_t event_type, void (**func)(int32_t, tq_connection *, void *, void *),
                                void **user_data)
{
    thread_ctx *t = vlm_get_thread();
    if (t == nullptr || !slot_in_range(event_type) || func == nullptr || user_data == nullptr) {
        vlm_client_error_param(nullptr, TQ_LIB_USAGE, -7511, "");
        return -1;
    }
    // An empty slot is no error: both outputs become null and the result is 0.
    tq_callback_handle *h = t->old_cb[event_type];
    *func = h != nullptr ? h->slot_func : nullptr;
    *user_data = h != nullptr ? h->user_data : nullptr;
    return 0;
}

void vlm_destroy_callbacks(tq_connection *conn)
{
    if (conn != nullptr)
        dkw_free_callback_list(&conn->callback_list);
}

} // extern "C"

void dkw_free_callback_list(tq_callback_handle **list)
{
    tq_callback_handle *head = *list;
    *list = nullptr;
    if (head == nullptr)
        return;
    // Cuts the ring at its tail, which gives the loop below a null to stop at instead of returning
    // to a freed head.
    head->prev->next = nullptr;
    while (head != nullptr) {
        tq_callback_handle *next = head->next;
        vlm_clstfree(head, DKW_CALLBACK);
        head = next;
    }
}
