// The lowest layer of the runtime's operating-system interface: the thread-function table,
// process mutexes, memory, sleep and descriptor wrappers, and the signal table.
#ifndef CLIENTRT_OSLIB_VLMOS_H
#define CLIENTRT_OSLIB_VLMOS_H

#include <cstddef>
#include <cstdint>

#include "vlmdefs.h"

constexpr int THRFUNC_SLOTS = 18;

// Installs the 18 default thread functions and sets the ready flag; 0, or -1 if a slot were
// refused.
int32_t vlmOS_thrfunc_defaults();
// -1 when a slot is empty, else sets the ready flag and returns 0.
int32_t vlmOS_thrfunc_ready();
// Installs the defaults; 0.
int32_t vlmOS_thrfunc_ensure();
bool vlmOS_thrfunc_is_ready();
// Calls slot 17: stores the calling thread's identifier in *out; its result.
int32_t vlmOS_thr_self(uint32_t *out);

// Process mutexes.  A handle is one pointer-sized word; name and kind are ignored.
int32_t vlmOS_mutex_new(void **cell, const char *name, int32_t kind);
int32_t vlmOS_mutex_close(void *handle);
int32_t vlmOS_mutex_create(void **cell, const char *name, int32_t kind);
int32_t vlmOS_mutex_destroy(void *handle);
int32_t vlmOS_mutex_lock(void *handle);
int32_t vlmOS_mutex_unlock(void *handle);
int32_t vlmOS_lock_create(void **cell, const char *name, int32_t kind);
int32_t vlmOS_lock_wait(void *handle);
int32_t vlmOS_lock_release(void *handle);

// Condition variables, each waited on with a process mutex that the caller holds once.
// create puts a new condition into the cell (a void *), destroy frees the cell's and empties
// it (an empty cell is no error); the name is ignored.  wait gives the mutex up until a
// signal, and holds it again when it returns: waking without a signal can happen, so the
// caller waits in a loop on its own predicate.  wait_ms waits at most ms milliseconds
// (negative: no limit).  0; 1 from wait_ms when the time ran out; -1 on failure.
int32_t vlmOS_cond_create(void *cell, const char *name);
int32_t vlmOS_cond_wait(void *cond, void *mutex);
int32_t vlmOS_cond_wait_ms(void *cond, void *mutex, int32_t ms);
int32_t vlmOS_cond_signal(void *cond);
int32_t vlmOS_cond_broadcast(void *cond);
int32_t vlmOS_cond_destroy(void *cell);

// A sleep on a 32-bit word without a lock, for a waker that must not hold a lock the woken
// thread takes first.  word_wait sleeps while *word still holds seen, and may also return
// without a change (the caller looks again); word_wake wakes every thread sleeping on the
// word, after the waker has changed it.
void vlmOS_word_wait(uint32_t *word, uint32_t seen);
void vlmOS_word_wake(uint32_t *word);

// Memory and sleep in the network layer's shape (the context is not used).
void *vlmOS_alloc(void *ctx, size_t n);
int32_t vlmOS_free(void *ctx, void *p);
void *vlmOS_realloc(void *ctx, void *p, size_t n);
void vlmOS_sleep(int32_t seconds);
void vlmOS_msleep(int32_t ms);

// Descriptors through the C-runtime table.
int vlmOS_open(const char *path, int flags, int mode);
int vlmOS_close(int fd);
int vlmOS_read(int fd, void *buf, unsigned int count);
int32_t vlmOS_lseek(int fd, int32_t off, int origin);
int vlmOS_write(int fd, const void *buf, unsigned int count);

// The system directory ("/etc" stands in for the Windows directory).  The length copied
// (without the terminator), or the size needed when it does not fit; 0 when unknown.
uint32_t vlmOS_getwindir(char *buf, uint32_t size);

// The part of the path (the record's first word) after a drive prefix and the last '/' or '\'.
const char *path_basename(const char *const *record);

// Signal emulation: 50 handler slots.
using nt_sighandler = void (*)(int);
#define NT_SIG_IGN_VALUE (reinterpret_cast<nt_sighandler>(1))
constexpr int NT_NSIG = 50;
nt_sighandler NT_signal(int sig, nt_sighandler handler);
void nt_sig_default(int sig);
void nt_sig_ignore(int sig);

#endif
