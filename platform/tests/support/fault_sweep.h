// Fault sweeps: a path is run again and again with one platform fault point armed to fail
// its first call, then its second, and so on, until a run no longer reaches the armed call.
// So every call of the point on the path is failed once, and a new call on the path is
// covered without the test naming it.
#ifndef PLATFORM_TESTS_SUPPORT_FAULT_SWEEP_H
#define PLATFORM_TESTS_SUPPORT_FAULT_SWEEP_H

#include "platform/fault.h"

#include <gtest/gtest.h>

namespace kit_test {

// Calls run() with `point` failing its call after n successful ones, for n = 0, 1, 2, ...
// (run learns whether the armed call was reached from plat_fault_fired(point) and checks its
// results by it).  Returns the number of runs in which the fault was met.  A path that still
// meets the fault after `limit` runs fails the test.
template <typename Run> int sweep_fault(plat_fault_point point, Run run, int limit = 1000)
{
    for (int n = 0; n < limit; ++n) {
        SCOPED_TRACE(::testing::Message() << "fault at call " << n);
        plat_fault_arm(point, n, 1);
        run();
        const bool met = plat_fault_fired(point) > 0;
        plat_fault_arm(point, 0, 0);
        if (!met)
            return n;
    }
    ADD_FAILURE() << "the path still meets the fault after " << limit << " runs";
    return limit;
}

} // namespace kit_test

#endif
