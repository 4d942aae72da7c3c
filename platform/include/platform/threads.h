/* Threads, thread-local storage, critical sections and unnamed mutexes. */
#ifndef PLATFORM_THREADS_H
#define PLATFORM_THREADS_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Thread-local storage.  A slot is a small index; PLAT_TLS_NONE marks no slot. */
#define PLAT_TLS_NONE (-1)

/* Allocates a slot.  When on_thread_end is not null it is called on a thread that ends
   (pthread_exit or return from its start function) while its value in the slot is not null;
   during the call the slot still holds the value.  PLAT_TLS_NONE when no slot can be had. */
int32_t plat_tls_alloc(void (*on_thread_end)(void *value));
/* Frees a slot: no end-of-thread call happens for it afterwards.  1, or 0 for a bad slot. */
int plat_tls_free(int32_t slot);
void *plat_tls_get(int32_t slot);
/* 1, or 0 for a bad slot. */
int plat_tls_set(int32_t slot, void *value);

/* Critical sections: recursive for their owner, never fail once initialised. */
typedef struct plat_critical_section {
    pthread_mutex_t mu;
} plat_critical_section;

void plat_cs_init(plat_critical_section *cs);
void plat_cs_enter(plat_critical_section *cs);
void plat_cs_leave(plat_critical_section *cs);
void plat_cs_delete(plat_critical_section *cs);

/* Unnamed mutexes: recursive for their owner.  When the owning thread ends without
   releasing, the next waiter is told PLAT_WAIT_ABANDONED. */
typedef struct plat_mutex plat_mutex;

#define PLAT_WAIT_OBJECT_0 0
#define PLAT_WAIT_ABANDONED 0x80
#define PLAT_WAIT_FAILED (-1)

/* A new mutex that nobody owns, or null (last error 8, not enough memory). */
plat_mutex *plat_mutex_create(void);
/* Waits without a time limit.  PLAT_WAIT_OBJECT_0 when obtained, PLAT_WAIT_ABANDONED when
   obtained after its owner ended while holding it, PLAT_WAIT_FAILED otherwise. */
int plat_mutex_wait(plat_mutex *m);
/* 1 when released; 0 when the calling thread does not own it (last error 288). */
int plat_mutex_release(plat_mutex *m);
/* 1 when closed; 0 for a null handle. */
int plat_mutex_close(plat_mutex *m);

/* Condition variables that wait with an unnamed mutex, as the system's condition variables
   wait with a critical section.  A wait gives the mutex up while it sleeps and holds it
   again when it returns; the caller must hold the mutex exactly once (not recursively). */
typedef struct plat_cond plat_cond;

#define PLAT_WAIT_TIMEOUT 0x102

/* A new condition, or null (last error 8). */
plat_cond *plat_cond_create(void);
/* Waits for a signal for at most timeout_ms milliseconds (negative: no limit).
   PLAT_WAIT_OBJECT_0 when signalled (or woken without cause: callers test their predicate),
   PLAT_WAIT_TIMEOUT when the time ran out, PLAT_WAIT_ABANDONED when the mutex was taken back
   from an owner that ended, PLAT_WAIT_FAILED when the caller does not hold the mutex once. */
int plat_cond_wait(plat_cond *c, plat_mutex *m, int32_t timeout_ms);
/* Wakes one waiter, or every waiter.  1, or 0 for a null handle. */
int plat_cond_signal(plat_cond *c);
int plat_cond_broadcast(plat_cond *c);
/* 1 when closed; 0 for a null handle. */
int plat_cond_close(plat_cond *c);

/* Slots and mutexes alive in the process (for tests that count what start-up made). */
int plat_tls_live_count(void);
int plat_mutex_live_count(void);

/* The operating system's identifier of the calling thread. */
uint32_t plat_thread_id(void);
void plat_sleep_ms(uint32_t ms);

/* The calling thread's last error, in Win32 numbering. */
uint32_t plat_get_last_error(void);
void plat_set_last_error(uint32_t code);

#ifdef __cplusplus
}
#endif

#endif
