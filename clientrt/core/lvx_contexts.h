// Locale contexts per connection: one context for each distinct set of the 15 locale
// values, kept in a process list whose first entry is the global context.  A connection is
// bound to the first context whose values match its key, or to a new one, and that context
// becomes the calling thread's current one.
#ifndef CLIENTRT_CORE_LVX_CONTEXTS_H
#define CLIENTRT_CORE_LVX_CONTEXTS_H

#include <cstdint>

#include "core/lvx_env.h"

// A locale key: six words the locale code does not read (zero), then the 15 locale values
// in the order of the settings record, each a text or null.  A connection may carry its
// own key in the same layout.
struct lvx_key {
    int32_t unused[6];
    char *values[LVX_VALUES];
};

// The names of the 15 locale values, in the order of the settings record.
extern const char *const lvx_value_names[LVX_VALUES];

// A new key from the stored settings (cfg_stored_getenv) of each of the 15 names; null
// when memory runs out.  Released with lvx_env_key_free.
lvx_key *lvx_env_key();
// Frees a key from lvx_env_key and its texts; null is ignored.
void lvx_env_key_free(lvx_key *key);
// 1 when a context's values match the key (the rules of lvx_env_find), else 0.
int32_t lvx_env_matches(const lvx_context *ctx, const lvx_key *key);
// The first context in list order whose values match the key, under lvx_list_lock.  0 with
// *out, or -1 when none matches or the lock cannot be taken.
int32_t lvx_env_find(const lvx_key *key, lvx_context **out);
// Makes a context from the key (a value the key leaves null comes from the stored
// settings), switches the calling thread to it when asked, and appends it to the list.  0
// with *out; -406 when memory runs out, -1 when the lock cannot be taken, or the error of
// the switch; nothing is added on failure.
int32_t lvx_env_create(const lvx_key *key, lvx_context **out, int32_t switch_to);
// Makes the context current for the calling thread and loads it.  0, or the load error;
// the thread then keeps its previous context.
int32_t lvx_env_switch(lvx_context *ctx);
// Unloads and frees every context but the global one, points every thread back to the
// global context and unloads it.  0, or -1 when the lock cannot be taken.
int32_t lvx_env_destroy_all();
// The number of contexts in the list (0 until the first thread binds the global one).
int32_t lvx_env_count();

// What process detach runs: as lvx_env_destroy_all, taking the lock when it can.
void lvx_contexts_release();

#endif
