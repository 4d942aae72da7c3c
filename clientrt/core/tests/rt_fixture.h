// A started copy of the runtime whose C-runtime allocator counts what is live, and can be
// told to fail a chosen allocation.
#ifndef CLIENTRT_TESTS_RT_FIXTURE_H
#define CLIENTRT_TESTS_RT_FIXTURE_H

#include "core/lvx_env.h"
#include "core/tcb.h"
#include "env_guard.h"
#include "fault_sweep.h"
#include "platform/fault.h"
#include "sqliapi.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace rt_test {

inline std::atomic<long> live{0};
inline std::atomic<long> made{0};
// The number of the allocation (counted from 1 after arm_alloc_failure) that fails; 0 none.
inline std::atomic<long> fail_at{0};
inline std::atomic<long> since_arm{0};
// Allocations failed so far, whatever was armed since.
inline std::atomic<long> failures{0};

inline bool should_fail()
{
    long f = fail_at.load();
    if (f == 0 || since_arm.fetch_add(1) + 1 != f)
        return false;
    failures.fetch_add(1);
    return true;
}

inline void *counting_malloc(size_t n)
{
    if (should_fail())
        return nullptr;
    void *p = std::malloc(n);
    if (p != nullptr) {
        live.fetch_add(1);
        made.fetch_add(1);
    }
    return p;
}

inline void *counting_calloc(size_t n, size_t s)
{
    if (should_fail())
        return nullptr;
    void *p = std::calloc(n, s);
    if (p != nullptr) {
        live.fetch_add(1);
        made.fetch_add(1);
    }
    return p;
}

inline void *counting_realloc(void *old, size_t n)
{
    if (should_fail())
        return nullptr;
    void *p = std::realloc(old, n);
    if (p != nullptr && old == nullptr) {
        live.fetch_add(1);
        made.fetch_add(1);
    }
    return p;
}

inline void counting_free(void *p)
{
    if (p != nullptr)
        live.fetch_sub(1);
    std::free(p);
}

inline void install_counting_allocator()
{
    _velmcexp(32, reinterpret_cast<void *>(&counting_malloc), 0);
    _velmcexp(3, reinterpret_cast<void *>(&counting_calloc), 0);
    _velmcexp(41, reinterpret_cast<void *>(&counting_realloc), 0);
    _velmcexp(21, reinterpret_cast<void *>(&counting_free), 0);
}

inline void arm_alloc_failure(long nth)
{
    since_arm.store(0);
    fail_at.store(nth);
}

// The runtime's allocations as a kind of fault for kit_test::sweep: the allocation after n
// good ones fails.
inline std::atomic<long> failures_at_arm{0};
inline kit_test::fault_kind allocation_fault()
{
    return {"allocation",
            [](int n) {
                failures_at_arm.store(failures.load());
                arm_alloc_failure(n + 1);
            },
            [] { return failures.load() > failures_at_arm.load(); }, [] { arm_alloc_failure(0); }};
}

// f() with the shot's allocation armed to fail around it alone; *failed whether it was met.
template <typename F> auto with_failing_allocation(kit_test::fault_shot &shot, bool *failed, F f)
{
    shot.arm();
    auto r = f();
    shot.disarm();
    *failed = shot.fired();
    return r;
}

// The runtime attached for one test, detached after it; nothing it allocated may be left.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override
    {
        live.store(0);
        made.store(0);
        fail_at.store(0);
        clientrt_dll_main(RT_PROCESS_ATTACH);
        install_counting_allocator();
    }

    void TearDown() override
    {
        fail_at.store(0);
        clientrt_dll_main(RT_PROCESS_DETACH);
        plat_fault_clear_all();
        EXPECT_EQ(live.load(), 0) << "allocations left after process detach";
    }

    // The thread's first call binds the client locale from the settings of that moment; a
    // test of the binding, or of lookups the bound values would answer, starts unbound.
    static void unbind_locale()
    {
        rt_check_alltcb();
        lvx_unload_all();
    }

    kit_test::env_guard env;   // what a test sets in the environment is put back after it
};

} // namespace rt_test

#endif
