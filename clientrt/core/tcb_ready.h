// The calling thread's complete root as its slot last gave it: the check that rt_check_alltcb
// makes first, in line for the callers that make it on every call.
#ifndef CLIENTRT_CORE_TCB_READY_H
#define CLIENTRT_CORE_TCB_READY_H

#include <atomic>
#include <cstdint>

#include "core/tcb.h"

// The root with the release count it was read under: every exported call looks the root up,
// and the slot lookup costs as much as a short call's own work.  Any release of a root or of
// the slot moves the count on, and the next lookup reads the slot again.  Both in one record:
// the check finds the two at one address.
struct tcb_root_seen {
    alltcb *root = nullptr;
    uint64_t count = 0;
};
extern thread_local constinit tcb_root_seen tcb_seen_root;
extern std::atomic<uint64_t> tcb_root_release_count;

// What rt_check_alltcb returns.
inline alltcb *rt_check_alltcb_in_line()
{
    const uint64_t count = tcb_root_release_count.load(std::memory_order_acquire);
    const tcb_root_seen &seen = tcb_seen_root;
    if (seen.root != nullptr && seen.count == count) [[likely]]
        return seen.root;
    return rt_check_alltcb();
}

#endif
