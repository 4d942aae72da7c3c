// Whether a thread block's locale context is bound and loaded: the check that lvx_init_tcb
// makes first, in line for the callers that make it on every call.
#ifndef CLIENTRT_CORE_LVX_READY_H
#define CLIENTRT_CORE_LVX_READY_H

#include "core/lvx_env.h"
#include "core/tcb.h"

// true when lvx_init_tcb(root) would return 0 at once; false sends the caller to it.
inline bool lvx_tcb_ready(const alltcb *root)
{
    if (root->lvx == nullptr)
        return false;
    const lvx_context *ctx =
        __atomic_load_n(&lvx_context_count, __ATOMIC_ACQUIRE) == 1 ? &lvx_env : root->lvx;
    return ctx->settings != nullptr && lvx_loaded_modes(ctx->settings) != 0;
}

#endif
