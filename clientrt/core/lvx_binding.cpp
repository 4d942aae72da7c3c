// Binding threads to locale contexts.  The client locale itself is loaded by the locale
// binding once the language library provides locale objects; until then the global
// context holds no locale and loading reports success.
#include "core/lvx_env.h"

#include "core/tcb.h"
#include "oslib/vlmos.h"

extern "C" {
VLM_API lvx_context lvx_env = {nullptr};
}

int32_t lvx_context_count;

lvx_context *get_lvx_env()
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1)
        return &lvx_env;
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return &lvx_env;
    if (root->lvx == nullptr) {
        root->lvx = &lvx_env;
        if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 0 &&
            vlmOS_mutex_lock(lvx_list_lock) == 0) {
            if (lvx_context_count == 0)
                __atomic_store_n(&lvx_context_count, 1, __ATOMIC_RELEASE);
            vlmOS_mutex_unlock(lvx_list_lock);
        }
    }
    return root->lvx;
}

void set_lvx_env(lvx_context *ctx)
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1 && ctx == &lvx_env)
        return;
    if (alltcb *root = rt_check_alltcb(); root != nullptr)
        root->lvx = ctx;
}

lvx_context *lvx_env_current()
{
    if (__atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1)
        return &lvx_env;
    alltcb *root = rt_check_alltcb();
    if (root == nullptr)
        return nullptr;
    return root->lvx != nullptr ? root->lvx : &lvx_env;
}

void *get_lvx_locale()
{
    lvx_context *ctx = lvx_env_current();
    return ctx != nullptr ? ctx->locale : nullptr;
}

int32_t lvx_init_tcb(alltcb *) { return 0; }

int32_t lvx_hooks_register() { return 0; }

void lvx_unload_all() {}
