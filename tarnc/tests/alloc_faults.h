// Allocation failures on demand for the tests: the runtime's C-runtime table gets counting
// allocation functions, and the nth allocation from the arming on fails.
#ifndef TARNC_TESTS_ALLOC_FAULTS_H
#define TARNC_TESTS_ALLOC_FAULTS_H

#include "sqliapi.h"

#include <cstdlib>

namespace tarnc_test {

inline long g_fail_at = 0;     // 0: none fails
inline long g_since_arm = 0;
inline long g_live = 0;        // blocks handed out and not freed
inline long g_failures = 0;

inline bool should_fail()
{
    if (g_fail_at == 0)
        return false;
    if (++g_since_arm == g_fail_at) {
        ++g_failures;
        return true;
    }
    return false;
}

inline void *faulty_malloc(size_t n)
{
    if (should_fail())
        return nullptr;
    void *p = std::malloc(n);
    if (p != nullptr)
        ++g_live;
    return p;
}

inline void *faulty_realloc(void *old, size_t n)
{
    if (should_fail())
        return nullptr;
    void *p = std::realloc(old, n);
    if (p != nullptr && old == nullptr)
        ++g_live;
    return p;
}

inline void counted_free(void *p)
{
    if (p != nullptr)
        --g_live;
    std::free(p);
}

// Installed for the life of the object, the C runtime's own functions put back after.
class faulty_allocator {
public:
    faulty_allocator()
    {
        g_fail_at = g_since_arm = g_live = g_failures = 0;
        _velmcexp(32, reinterpret_cast<void *>(&faulty_malloc), 0);
        _velmcexp(41, reinterpret_cast<void *>(&faulty_realloc), 0);
        _velmcexp(21, reinterpret_cast<void *>(&counted_free), 0);
    }
    ~faulty_allocator()
    {
        g_fail_at = 0;
        _velmcexp(32, reinterpret_cast<void *>(&std::malloc), 0);
        _velmcexp(41, reinterpret_cast<void *>(&std::realloc), 0);
        _velmcexp(21, reinterpret_cast<void *>(&std::free), 0);
    }
    faulty_allocator(const faulty_allocator &) = delete;
    faulty_allocator &operator=(const faulty_allocator &) = delete;

    void arm(long nth)
    {
        g_since_arm = 0;
        g_fail_at = nth;
    }
    long live() const { return g_live; }
    long failures() const { return g_failures; }
};

// run(nth) with allocation nth armed to fail, for nth = 1, 2, ... until a run fails none;
// the number of runs that met a failure.
template <typename Run> long sweep(faulty_allocator &alloc, Run run, long limit = 64)
{
    for (long nth = 1; nth < limit; ++nth) {
        const long before = alloc.failures();
        alloc.arm(nth);
        run(nth);
        alloc.arm(0);
        if (alloc.failures() == before)
            return nth - 1;
    }
    return limit;
}

} // namespace tarnc_test

#endif
