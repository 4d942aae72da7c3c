// Holding one of the kit's own mutexes (a vlmOS_mutex_* handle) for a scope.  The take and
// the release go through the platform's mutex fault points like every other use of the
// handle, so a guarded path is swept by the same fault sweeps.  A take that fails (or a
// handle never made) leaves the guard without the mutex: held() is false and nothing is
// released.  The mutex goes at the end of the scope, or earlier at unlock(), which tells
// whether the release succeeded for the paths that report it; lock() takes it again.
#ifndef CLIENTRT_OSLIB_OS_MUTEX_GUARD_H
#define CLIENTRT_OSLIB_OS_MUTEX_GUARD_H

#include <cstdint>

#include "oslib/vlmos.h"

class os_mutex_guard {
public:
    explicit os_mutex_guard(void *handle)
        : handle_(handle), held_(handle != nullptr && vlmOS_mutex_lock(handle) == 0)
    {
    }
    ~os_mutex_guard()
    {
        if (held_)
            vlmOS_mutex_unlock(handle_);
    }
    os_mutex_guard(const os_mutex_guard &) = delete;
    os_mutex_guard &operator=(const os_mutex_guard &) = delete;

    bool held() const { return held_; }
    // Takes the mutex again after unlock() (or after a take that failed): whether it is held.
    bool lock()
    {
        if (!held_)
            held_ = handle_ != nullptr && vlmOS_mutex_lock(handle_) == 0;
        return held_;
    }
    // Lets the mutex go now: 0, or -1 when the release failed or the mutex was not held.
    int32_t unlock()
    {
        if (!held_)
            return -1;
        held_ = false;
        return vlmOS_mutex_unlock(handle_) == 0 ? 0 : -1;
    }

private:
    void *handle_;
    bool held_;
};

#endif
