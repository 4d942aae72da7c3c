// Fault sweeps: a path is run again and again with one fault armed to fail its first call,
// then its second, and so on, until a run no longer reaches the armed call.  So every call
// of that kind on the path is failed once, and a new call on the path is covered without
// the test naming it.  One helper for every kind of fault: the platform's fault points
// (mutexes, thread slots, registry files, files, sockets) here, the runtime's allocations beside the
// counting allocator (rt_fixture.h); a kind is what can fail the call after n good ones and
// tell afterwards whether it did.
#ifndef PLATFORM_TESTS_SUPPORT_FAULT_SWEEP_H
#define PLATFORM_TESTS_SUPPORT_FAULT_SWEEP_H

#include "platform/fault.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>

namespace kit_test {

// A kind of fault: arm(n) fails the call after n successful ones (n from 0); fired() tells,
// while it is armed, whether that call was failed; disarm() ends it.
struct fault_kind {
    std::string name;
    std::function<void(int)> arm;
    std::function<bool()> fired;
    std::function<void()> disarm;
};

// A fault point of the platform.
inline fault_kind platform_fault(plat_fault_point point, std::string name)
{
    return {std::move(name), [point](int n) { plat_fault_arm(point, n, 1); },
            [point] { return plat_fault_fired(point) > 0; }, [point] { plat_fault_arm(point, 0, 0); }};
}
inline fault_kind mutex_take() { return platform_fault(PLAT_FAULT_MUTEX_WAIT, "mutex take"); }
inline fault_kind mutex_release() { return platform_fault(PLAT_FAULT_MUTEX_RELEASE, "mutex release"); }
inline fault_kind mutex_create() { return platform_fault(PLAT_FAULT_MUTEX_CREATE, "mutex creation"); }
inline fault_kind thread_slot() { return platform_fault(PLAT_FAULT_TLS_ALLOC, "thread slot"); }
inline fault_kind registry_open() { return platform_fault(PLAT_FAULT_REG_OPEN, "registry file open"); }
inline fault_kind file_open() { return platform_fault(PLAT_FAULT_FILE_OPEN, "file open"); }
inline fault_kind socket_open() { return platform_fault(PLAT_FAULT_SOCKET_OPEN, "socket creation"); }

// One run of a sweep, with the call it fails.  A run that takes its shot arms it itself
// around the call it tests (and may let it go before it checks, so that its own clean-up
// is not failed); a run that does not is armed from its start to its end.
class fault_shot {
public:
    fault_shot(const fault_kind &kind, int n) : kind_(kind), n_(n) {}
    ~fault_shot() { disarm(); }
    fault_shot(const fault_shot &) = delete;
    fault_shot &operator=(const fault_shot &) = delete;

    void arm()
    {
        if (!armed_) {
            kind_.arm(n_);
            armed_ = true;
        }
    }
    void disarm()
    {
        if (armed_) {
            fired_ = fired_ || kind_.fired();
            kind_.disarm();
            armed_ = false;
        }
    }
    // Whether the armed call was failed (so far, while still armed).
    bool fired() const { return fired_ || (armed_ && kind_.fired()); }
    // The good calls before the one failed.
    int n() const { return n_; }

private:
    const fault_kind &kind_;
    int n_;
    bool armed_ = false;
    bool fired_ = false;
};

// Runs run(shot) (or run()) with the call after n good ones of `kind` failing, for n = 0, 1,
// 2, ..., and checks its results by shot.fired() (or by the kind itself).  Returns the
// number of runs in which the fault was met.  A path that never meets the fault sweeps
// nothing and fails the test, and so does one that still meets it after `limit` runs.
template <typename Run> int sweep(const fault_kind &kind, Run run, int limit = 1000)
{
    for (int n = 0; n < limit; ++n) {
        SCOPED_TRACE(::testing::Message() << kind.name << " failed at call " << n);
        bool met = false;
        {
            fault_shot shot(kind, n);
            if constexpr (std::is_invocable_v<Run, fault_shot &>) {
                run(shot);
            } else {
                shot.arm();
                run();
            }
            shot.disarm();
            met = shot.fired();
        }
        if (!met) {
            EXPECT_GT(n, 0) << "the path never met a " << kind.name << " fault";
            return n;
        }
    }
    ADD_FAILURE() << "the path still meets the " << kind.name << " fault after " << limit << " runs";
    return limit;
}

} // namespace kit_test

#endif
