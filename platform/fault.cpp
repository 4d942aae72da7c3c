// Fault injection points of the platform services, for tests.
#include "platform/fault.h"

#include <atomic>

namespace {

// Lets a test make a chosen point fail: after arming, skip hits pass, then fail hits report a
// fault and are counted. Arming with 2 and 1 makes four hits return 0, 0, 1, 0.
struct fault_state {
    std::atomic<int> skip{0};
    std::atomic<int> fail{0};
    std::atomic<int> fired{0};
};

fault_state g_points[PLAT_FAULT_COUNT];

} // namespace

extern "C" {

void plat_fault_arm(enum plat_fault_point p, int skip, int fail)
{
    if (p < 0 || p >= PLAT_FAULT_COUNT)
        return;
    g_points[p].skip.store(skip);
    g_points[p].fail.store(fail);
    g_points[p].fired.store(0);
}

void plat_fault_clear_all(void)
{
    for (auto &pt : g_points) {
        pt.skip.store(0);
        pt.fail.store(0);
        pt.fired.store(0);
    }
}

int plat_fault_hit(enum plat_fault_point p)
{
    if (p < 0 || p >= PLAT_FAULT_COUNT)
        return 0;
    fault_state &pt = g_points[p];
    if (pt.fail.load(std::memory_order_relaxed) == 0)
        return 0;
    int s = pt.skip.load();
    while (s > 0) {
        // A failed exchange reloads s, so racing callers each use up their own skip.
        if (pt.skip.compare_exchange_weak(s, s - 1))
            return 0;
    }
    int f = pt.fail.load();
    while (f != 0) {
        // A negative fail is never lowered: the point keeps firing until armed again or cleared.
        if (f < 0 || pt.fail.compare_exchange_weak(f, f - 1)) {
            pt.fired.fetch_add(1);
            return 1;
        }
    }
    return 0;
}

int plat_fault_fired(enum plat_fault_point p)
{
    if (p < 0 || p >= PLAT_FAULT_COUNT)
        return 0;
    return g_points[p].fired.load();
}

} // extern "C"
