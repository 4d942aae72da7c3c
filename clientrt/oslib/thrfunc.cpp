// The replaceable table of thread primitives.  The runtime itself only calls slot 17 (the
// thread identifier); the other slots are carried for an application's thread package.
#include "oslib/vlmos.h"

#include "platform/threads.h"

#include <atomic>

namespace {

std::atomic<void *> g_thrfunc[THRFUNC_SLOTS];
std::atomic<int16_t> g_ready{0};

int32_t thr_nothing0() { return 0; }
int32_t thr_nothing1(void *) { return 0; }
int32_t thr_nothing2(void *, void *) { return 0; }
int32_t thr_nothing3(void *, void *, void *) { return 0; }

int32_t thr_self_default(uint32_t *out)
{
    if (out != nullptr)
        *out = plat_thread_id();
    return 0;
}

// Argument count of each slot.
constexpr int thr_argc[THRFUNC_SLOTS] = {3, 1, 2, 1, 2, 1, 1, 1, 1, 1, 1, 2, 1, 3, 2, 2, 2, 1};

void *default_for(int slot)
{
    if (slot == 17)
        return reinterpret_cast<void *>(&thr_self_default);
    switch (thr_argc[slot]) {
    case 1:
        return reinterpret_cast<void *>(&thr_nothing1);
    case 2:
        return reinterpret_cast<void *>(&thr_nothing2);
    case 3:
        return reinterpret_cast<void *>(&thr_nothing3);
    default:
        return reinterpret_cast<void *>(&thr_nothing0);
    }
}

} // namespace

extern "C" VLM_API int32_t vlmOS_set_thrfunc(int32_t slot, void *f)
{
    // A null function would be called like any other: refused.
    if (slot < 0 || slot >= THRFUNC_SLOTS || f == nullptr)
        return -1;
    g_thrfunc[slot].store(f);
    return 0;
}

int32_t vlmOS_thrfunc_defaults()
{
    int32_t rc = 0;
    for (int i = 0; i < THRFUNC_SLOTS; ++i)
        if (vlmOS_set_thrfunc(i, default_for(i)) != 0)
            rc = -1;
    g_ready.store(1);
    return rc;
}

int32_t vlmOS_thrfunc_ready()
{
    for (auto &slot : g_thrfunc)
        if (slot.load() == nullptr)
            return -1;
    g_ready.store(1);
    return 0;
}

int32_t vlmOS_thrfunc_ensure()
{
    vlmOS_thrfunc_defaults();
    return 0;
}

bool vlmOS_thrfunc_is_ready() { return g_ready.load(std::memory_order_acquire) != 0; }

int32_t vlmOS_thr_self(uint32_t *out)
{
    auto f = reinterpret_cast<int32_t (*)(uint32_t *)>(g_thrfunc[17].load());
    if (f == nullptr)
        return -1;
    return f(out);
}
