// The scope guard over the kit's own mutexes, swept over the mutex fault points: a take that
// fails leaves nothing to release, a release that fails is reported by unlock(), and a
// guard that holds its mutex lets it go at the end of its scope.
#include "oslib/os_mutex_guard.h"

#include "fault_sweep.h"
#include "platform/fault.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class MutexGuard : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vlmOS_mutex_new(&lock, "guard_test", 0), 0); }
    void TearDown() override
    {
        plat_fault_clear_all();
        EXPECT_EQ(vlmOS_mutex_close(lock), 0);
    }

    // Whether another thread can take and let go of the mutex (a mutex left held would
    // keep it waiting).
    bool free_elsewhere()
    {
        bool took = false;
        std::thread t([&] {
            if (vlmOS_mutex_lock(lock) == 0) {
                took = true;
                vlmOS_mutex_unlock(lock);
            }
        });
        t.join();
        return took;
    }

    void *lock = nullptr;
};

TEST_F(MutexGuard, AFailedTakeHoldsNothingAndReleasesNothing)
{
    const int runs = kit_test::sweep(kit_test::mutex_take(), [&] {
        os_mutex_guard g(lock);
        const bool fired = plat_fault_fired(PLAT_FAULT_MUTEX_WAIT) > 0;
        EXPECT_EQ(g.held(), !fired);
        EXPECT_EQ(g.unlock(), fired ? -1 : 0);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(free_elsewhere());
}

TEST_F(MutexGuard, AFailedReleaseIsReportedByUnlock)
{
    const int runs = kit_test::sweep(kit_test::mutex_release(), [&] {
        os_mutex_guard g(lock);
        ASSERT_TRUE(g.held());
        const int32_t rc = g.unlock();
        EXPECT_EQ(rc, plat_fault_fired(PLAT_FAULT_MUTEX_RELEASE) > 0 ? -1 : 0);
        // A failed release leaves the owner holding the recursive mutex: let it go.
        if (rc != 0) {
            EXPECT_EQ(vlmOS_mutex_unlock(lock), 0);
        }
    });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(free_elsewhere());
}

TEST_F(MutexGuard, TheEndOfTheScopeLetsGoAndAnUnmadeHandleIsNeverHeld)
{
    {
        os_mutex_guard g(lock);
        ASSERT_TRUE(g.held());
    }
    EXPECT_TRUE(free_elsewhere());
    os_mutex_guard none(nullptr);
    EXPECT_FALSE(none.held());
    EXPECT_EQ(none.unlock(), -1);
}

} // namespace
