// A leaf lock: one file's lock over state of its own (a loaded table, a cached name, a hook
// word), held for a few statements with no lock taken under it but another leaf lock of the
// same file.  Such state is used
// before the runtime's process mutexes exist (a call before process initialisation, or after
// detach) and by paths whose contracts have no way to report a lock that would not come, so
// the lock is a platform critical section: made as the library loads, recursive for its
// owner, and never failing once made.  The runtime's shared tables use the process mutexes
// (`os_mutex_guard`) instead, whose takes can fail and are swept.
#ifndef CLIENTRT_OSLIB_OS_LEAF_LOCK_H
#define CLIENTRT_OSLIB_OS_LEAF_LOCK_H

#include "platform/threads.h"

class os_leaf_lock {
public:
    os_leaf_lock() { plat_cs_init(&cs_); }
    // Never deleted: a lock of static storage may still be taken while the process ends.
    ~os_leaf_lock() = default;
    os_leaf_lock(const os_leaf_lock &) = delete;
    os_leaf_lock &operator=(const os_leaf_lock &) = delete;

    void lock() { plat_cs_enter(&cs_); }
    void unlock() { plat_cs_leave(&cs_); }

private:
    plat_critical_section cs_;
};

// Holds a leaf lock for a scope.
class os_leaf_hold {
public:
    explicit os_leaf_hold(os_leaf_lock &l) : lock_(l) { lock_.lock(); }
    ~os_leaf_hold() { lock_.unlock(); }
    os_leaf_hold(const os_leaf_hold &) = delete;
    os_leaf_hold &operator=(const os_leaf_hold &) = delete;

private:
    os_leaf_lock &lock_;
};

#endif
