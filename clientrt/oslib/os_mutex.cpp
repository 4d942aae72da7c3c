// Process mutexes: the operating system's unnamed mutexes, recursive for their owner; the
// conditions waited on with them; and sleeps on a word without a lock.
#include "oslib/vlmos.h"

#include <climits>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/threads.h"

int32_t vlmOS_mutex_new(void **cell, const char *, int32_t)
{
    if (cell == nullptr)
        return -1;
    plat_mutex *m = plat_mutex_create();
    if (m == nullptr)
        return -1;
    *cell = m;
    return 0;
}

int32_t vlmOS_mutex_close(void *handle)
{
    return plat_mutex_close(static_cast<plat_mutex *>(handle)) ? 0 : -1;
}

// Waits without a time limit.  An abandoned mutex (its owner ended while holding it) counts
// as a failure; the ownership that the wait handed over is given back at once, so that the
// mutex stays usable for the threads that follow.
extern "C" VLM_API int32_t service16(void *handle)
{
    auto *m = static_cast<plat_mutex *>(handle);
    int rc = plat_mutex_wait(m);
    if (rc == PLAT_WAIT_OBJECT_0)
        return 0;
    if (rc == PLAT_WAIT_ABANDONED)
        plat_mutex_release(m);
    return -1;
}

extern "C" VLM_API int32_t service15(void *handle)
{
    return plat_mutex_release(static_cast<plat_mutex *>(handle)) ? 0 : -1;
}

int32_t vlmOS_mutex_create(void **cell, const char *name, int32_t kind) { return vlmOS_mutex_new(cell, name, kind); }
int32_t vlmOS_mutex_destroy(void *handle) { return vlmOS_mutex_close(handle); }
int32_t vlmOS_mutex_lock(void *handle) { return service16(handle); }
int32_t vlmOS_mutex_unlock(void *handle) { return service15(handle); }
int32_t vlmOS_lock_create(void **cell, const char *name, int32_t kind) { return vlmOS_mutex_new(cell, name, kind); }
int32_t vlmOS_lock_wait(void *handle) { return service16(handle); }
int32_t vlmOS_lock_release(void *handle) { return service15(handle); }

int32_t vlmOS_cond_create(void *cell, const char *)
{
    if (cell == nullptr)
        return -1;
    plat_cond *c = plat_cond_create();
    if (c == nullptr)
        return -1;
    *static_cast<void **>(cell) = c;
    return 0;
}

int32_t vlmOS_cond_wait_ms(void *cond, void *mutex, int32_t ms)
{
    int rc = plat_cond_wait(static_cast<plat_cond *>(cond), static_cast<plat_mutex *>(mutex), ms);
    if (rc == PLAT_WAIT_OBJECT_0)
        return 0;
    if (rc == PLAT_WAIT_TIMEOUT)
        return 1;
    // The mutex is held again even after an abandoned wait; the caller's state behind it
    // may be half-changed, which counts as a failure.
    return -1;
}

int32_t vlmOS_cond_wait(void *cond, void *mutex) { return vlmOS_cond_wait_ms(cond, mutex, -1); }

int32_t vlmOS_cond_signal(void *cond)
{
    return plat_cond_signal(static_cast<plat_cond *>(cond)) ? 0 : -1;
}

int32_t vlmOS_cond_broadcast(void *cond)
{
    return plat_cond_broadcast(static_cast<plat_cond *>(cond)) ? 0 : -1;
}

int32_t vlmOS_cond_destroy(void *cell)
{
    if (cell == nullptr)
        return -1;
    auto *c = static_cast<plat_cond *>(*static_cast<void **>(cell));
    *static_cast<void **>(cell) = nullptr;
    if (c != nullptr)
        plat_cond_close(c);
    return 0;
}

// The process-private futex of the word: the kernel compares *word with seen under its own
// lock, so a wake between the caller's look and the sleep is not lost.
void vlmOS_word_wait(uint32_t *word, uint32_t seen)
{
    syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void vlmOS_word_wake(uint32_t *word)
{
    syscall(SYS_futex, word, FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
