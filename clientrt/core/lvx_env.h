// Locale contexts of the runtime and the binding of a thread to one.
#ifndef CLIENTRT_CORE_LVX_ENV_H
#define CLIENTRT_CORE_LVX_ENV_H

#include <cstdint>

#include "rt_records.h"

// A locale context.  Its first word is the loaded language-library locale, which sibling
// libraries read through the exported global context.
struct lvx_context {
    void *locale;
};

// The global locale context (exported as data).
extern "C" lvx_context lvx_env;

// Number of locale contexts in the process list (guarded by lvx_list_lock).
extern int32_t lvx_context_count;

// The calling thread's current context; binds the thread to the global one on first use.
lvx_context *get_lvx_env();
// Makes a context the calling thread's current one.
void set_lvx_env(lvx_context *ctx);
// Like get_lvx_env but never changes the count; null without a control block.
lvx_context *lvx_env_current();
// The loaded locale of the current context, or null.
void *get_lvx_locale();

// Makes sure the client locale is loaded for the thread's blocks; 0 or a negative error.
int32_t lvx_init_tcb(alltcb *root);
// Installs the runtime's functions in the language library's hook table; 0 or -1.
int32_t lvx_hooks_register();
// Unloads the loaded locale objects, conversion handles and the cached code-set registry.
void lvx_unload_all();

#endif
