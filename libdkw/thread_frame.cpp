// The library frame: its repeatable initialisation, the per-thread context in one
// thread-local slot, and the library entry notification.
#include "dkw_internal.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/threads.h"

namespace {

per_thread registration{0, PLAT_TLS_NONE};
// Guards the slot's allocation and release, and the first initialisation's work.
std::mutex frame_lock;
std::atomic<bool> slot_ready{false};
std::atomic<bool> library_ready{false};
std::atomic<void *> instance{nullptr};

// A thread's context goes with the callbacks registered on it thread-wide.
void free_block(void *block)
{
    dkw_free_callback_list(&static_cast<thread_ctx *>(block)->global_cb);
    std::free(block);
}

// The slot, allocated once before any context is looked up, whichever entry comes first.
bool ensure_slot()
{
    if (slot_ready.load(std::memory_order_acquire))
        return true;
    vlm_threads_init(&registration, sizeof(thread_ctx));
    return slot_ready.load(std::memory_order_acquire);
}

} // namespace

extern "C" {

int32_t vlm_threads_init(per_thread *reg, uint32_t size)
{
    std::lock_guard<std::mutex> hold(frame_lock);
    if (reg->size != 0)
        return 0;
    int32_t slot = plat_tls_alloc(&free_block);
    if (slot == PLAT_TLS_NONE)
        return 0;
    reg->tlsindex = slot;
    reg->size = size;
    if (reg == &registration)
        slot_ready.store(true, std::memory_order_release);
    return 1;
}

void *vlm_get_per_thread(per_thread *reg)
{
    if (reg->size == 0)
        return nullptr;
    void *block = plat_tls_get(reg->tlsindex);
    if (block == nullptr) {
        block = std::calloc(1, reg->size);
        if (block != nullptr)
            plat_tls_set(reg->tlsindex, block);
    }
    return block;
}

void vlm_per_thread_cleanup(per_thread *reg)
{
    if (reg->size == 0)
        return;
    void *block = plat_tls_get(reg->tlsindex);
    if (block != nullptr) {
        plat_tls_set(reg->tlsindex, nullptr);
        free_block(block);
    }
}

void vlm_threads_cleanup(per_thread *reg)
{
    std::lock_guard<std::mutex> hold(frame_lock);
    if (reg->size == 0)
        return;
    plat_tls_free(reg->tlsindex);
    reg->tlsindex = PLAT_TLS_NONE;
    reg->size = 0;
    if (reg == &registration)
        slot_ready.store(false, std::memory_order_release);
}

thread_ctx *vlm_get_thread(void)
{
    if (!ensure_slot())
        return nullptr;
    return static_cast<thread_ctx *>(vlm_get_per_thread(&registration));
}

// Clears the runtime's status (which also builds its thread block); -1 when the runtime
// cannot be reached or reports an error, 1 when already initialised, 0 the first time.
VLM_API long tq_init_library(long)
{
    if (dkw_rt._iqseterr == nullptr || dkw_rt.fnsqlcode == nullptr)
        return -1;
    dkw_rt._iqseterr(0);
    int32_t *code = dkw_rt.fnsqlcode();
    if (code == nullptr || *code != 0)
        return -1;
    if (library_ready.load(std::memory_order_acquire))
        return 1;
    if (!ensure_slot())
        return -1;
    {
        std::lock_guard<std::mutex> hold(frame_lock);
        if (library_ready.load(std::memory_order_relaxed))
            return 1;
        dkw_setup_defaults();
        library_ready.store(true, std::memory_order_release);
    }
    if (thread_ctx *t = vlm_get_thread())
        t->flags &= ~DKW_THR_CALLBACKS_OFF;
    return 0;
}

// Releases the defaults, the calling thread's context and the slot; a later
// tq_init_library starts afresh.
VLM_API void tq_cleanup(void)
{
    {
        std::lock_guard<std::mutex> hold(frame_lock);
        dkw_release_defaults();
        dkw_release_server_names();
        library_ready.store(false, std::memory_order_release);
    }
    vlm_per_thread_cleanup(&registration);
    vlm_threads_cleanup(&registration);
}

int32_t dtqlib_dllmain(void *module, int32_t reason, void *)
{
    instance.store(module);
    switch (reason) {
    case DKW_PROCESS_DETACH:
        tq_cleanup();
        break;
    case DKW_THREAD_DETACH:
        vlm_per_thread_cleanup(&registration);
        break;
    default:
        break;
    }
    return 1;
}

} // extern "C"

void *dkw_module_instance() { return instance.load(); }
