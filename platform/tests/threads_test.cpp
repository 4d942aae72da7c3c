// Thread-local storage, critical sections, unnamed mutexes and conditions of the platform
// layer.
#include "platform/fault.h"
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> g_ended{0};
std::atomic<void *> g_seen{nullptr};
int32_t g_slot = PLAT_TLS_NONE;

void on_end(void *value)
{
    // The slot still holds the value while the end-of-thread call runs.
    g_seen.store(plat_tls_get(g_slot) == value ? value : nullptr);
    g_ended.fetch_add(1);
}

TEST(PlatformTls, EndOfThreadCallSeesItsValueOnlyForThreadsThatSetOne)
{
    g_slot = plat_tls_alloc(&on_end);
    ASSERT_NE(g_slot, PLAT_TLS_NONE);
    int marker = 0;
    std::thread([] {}).join();
    EXPECT_EQ(g_ended.load(), 0);
    std::thread([&] { plat_tls_set(g_slot, &marker); }).join();
    EXPECT_EQ(g_ended.load(), 1);
    EXPECT_EQ(g_seen.load(), &marker);
    EXPECT_EQ(plat_tls_free(g_slot), 1);
    // A freed slot makes no more calls.
    EXPECT_EQ(plat_tls_free(g_slot), 0);
    EXPECT_EQ(plat_tls_get(g_slot), nullptr);
}

TEST(PlatformTls, InjectedFailure)
{
    plat_fault_arm(PLAT_FAULT_TLS_ALLOC, 0, 1);
    EXPECT_EQ(plat_tls_alloc(nullptr), PLAT_TLS_NONE);
    int32_t s = plat_tls_alloc(nullptr);
    EXPECT_NE(s, PLAT_TLS_NONE);
    plat_tls_free(s);
}

TEST(PlatformMutex, RecursiveForItsOwnerAndRefusedToOthers)
{
    plat_mutex *m = plat_mutex_create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    int other = -1;
    std::thread([&] { other = plat_mutex_release(m); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(plat_mutex_release(m), 1);
    EXPECT_EQ(plat_mutex_release(m), 1);
    EXPECT_EQ(plat_mutex_release(m), 0);
    EXPECT_EQ(plat_mutex_close(m), 1);
}

TEST(PlatformMutex, OwnerEndingWhileHoldingIsReportedAsAbandoned)
{
    plat_mutex *m = plat_mutex_create();
    ASSERT_NE(m, nullptr);
    std::thread([&] { plat_mutex_wait(m); }).join();
    EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_ABANDONED);
    // The waiter owns it now, and it works as before.
    EXPECT_EQ(plat_mutex_release(m), 1);
    EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_mutex_release(m), 1);
    plat_mutex_close(m);
}

// Win32 lets the owner close a mutex it holds; the lock underneath is given up first (the C
// library may not destroy a locked mutex: ThreadSanitizer reports it).
TEST(PlatformMutex, OwnerMayCloseWhileHolding)
{
    int live = plat_mutex_live_count();
    plat_mutex *m = plat_mutex_create();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_mutex_close(m), 1);
    EXPECT_EQ(plat_mutex_live_count(), live);
}

TEST(PlatformMutex, InjectedFailures)
{
    plat_fault_arm(PLAT_FAULT_MUTEX_CREATE, 1, 1);
    plat_mutex *a = plat_mutex_create();
    EXPECT_NE(a, nullptr);
    EXPECT_EQ(plat_mutex_create(), nullptr);
    plat_fault_arm(PLAT_FAULT_MUTEX_WAIT, 0, 1);
    EXPECT_EQ(plat_mutex_wait(a), PLAT_WAIT_FAILED);
    EXPECT_EQ(plat_mutex_wait(a), PLAT_WAIT_OBJECT_0);
    plat_fault_arm(PLAT_FAULT_MUTEX_RELEASE, 0, 1);
    EXPECT_EQ(plat_mutex_release(a), 0);
    EXPECT_EQ(plat_mutex_release(a), 1);
    plat_mutex_close(a);
    plat_fault_clear_all();
}

// The owner enters twice; another thread gets in only after both leaves.
TEST(PlatformCriticalSection, RecursiveForItsOwnerAndClosedToOthersUntilLeftAsOften)
{
    plat_critical_section cs;
    plat_cs_init(&cs);
    plat_cs_enter(&cs);
    plat_cs_enter(&cs);
    std::atomic<bool> other_in{false};
    std::thread other([&] {
        plat_cs_enter(&cs);
        other_in.store(true);
        plat_cs_leave(&cs);
    });
    plat_sleep_ms(50);
    EXPECT_FALSE(other_in.load()) << "held twice";
    plat_cs_leave(&cs);
    plat_sleep_ms(50);
    EXPECT_FALSE(other_in.load()) << "still held once";
    plat_cs_leave(&cs);
    other.join();
    EXPECT_TRUE(other_in.load());
    plat_cs_delete(&cs);
}

// A wait gives the mutex up while it sleeps and holds it again when it returns: another
// thread takes the mutex, changes the predicate and signals; a wait with a limit and no
// signal times out; a caller that does not hold the mutex once is refused.
TEST(PlatformCond, WaitsWithItsMutex)
{
    plat_mutex *m = plat_mutex_create();
    plat_cond *c = plat_cond_create();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(c, nullptr);
    bool ready = false;
    ASSERT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    std::thread t([&] {
        EXPECT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
        ready = true;
        plat_cond_signal(c);
        plat_mutex_release(m);
    });
    while (!ready)
        ASSERT_EQ(plat_cond_wait(c, m, -1), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_mutex_release(m), 1) << "held again after the wait";
    t.join();

    ASSERT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_cond_wait(c, m, 20), PLAT_WAIT_TIMEOUT);
    ASSERT_EQ(plat_mutex_wait(m), PLAT_WAIT_OBJECT_0);
    EXPECT_EQ(plat_cond_wait(c, m, 20), PLAT_WAIT_FAILED) << "held twice";
    EXPECT_EQ(plat_mutex_release(m), 1);
    EXPECT_EQ(plat_mutex_release(m), 1);
    EXPECT_EQ(plat_cond_wait(c, m, 20), PLAT_WAIT_FAILED) << "not held";
    EXPECT_EQ(plat_cond_broadcast(c), 1);
    EXPECT_EQ(plat_cond_close(c), 1);
    EXPECT_EQ(plat_cond_close(nullptr), 0);
    EXPECT_EQ(plat_mutex_close(m), 1);
}

} // namespace
