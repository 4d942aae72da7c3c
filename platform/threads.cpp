// Thread-local storage, critical sections, unnamed mutexes and thread identity.
#include "platform/threads.h"

#include "platform/fault.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <new>
#include <utility>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uint32_t error_not_enough_memory = 8;
constexpr uint32_t error_not_owner = 288;
constexpr uint32_t error_invalid_handle = 6;
constexpr uint32_t error_no_more_items = 259;

thread_local uint32_t t_last_error = 0;
std::atomic<int> g_mutexes_live{0};

// A thread-local slot is a pthread key plus the callback to run when a thread ends with a
// value in it.  Keys are kept in a small table so that slots are small integers, as the
// runtime stores them in 32-bit words.
constexpr int max_slots = 64;

struct tls_slot {
    bool used = false;
    pthread_key_t key{};
    void (*on_thread_end)(void *) = nullptr;
};

tls_slot g_slots[max_slots];
pthread_mutex_t g_slots_lock = PTHREAD_MUTEX_INITIALIZER;

template <int N> void tls_destructor(void *value)
{
    tls_slot &s = g_slots[N];
    void (*cb)(void *) = s.on_thread_end;
    if (cb == nullptr || value == nullptr)
        return;
    // The callback sees the slot still holding its value, as a Win32 thread-detach
    // notification does; whatever it leaves there is dropped.
    pthread_setspecific(s.key, value);
    cb(value);
    pthread_setspecific(s.key, nullptr);
}

template <int... I> constexpr auto make_destructors(std::integer_sequence<int, I...>)
{
    using fn = void (*)(void *);
    return std::array<fn, sizeof...(I)>{&tls_destructor<I>...};
}

} // namespace

namespace {
const auto g_destructors = make_destructors(std::make_integer_sequence<int, max_slots>{});
}

// The owner and its depth are kept beside the lock so that a release by a thread that does
// not hold the mutex is refused here, as Win32 refuses it, and never reaches the C library.
// Only the owner writes them while it holds the lock; others only compare the owner with
// themselves, which a stale value cannot make true.
struct plat_mutex {
    pthread_mutex_t mu;
    std::atomic<pthread_t> owner{};
    std::atomic<bool> owned{false};
    int32_t depth = 0;
};

namespace {

bool held_by_caller(const plat_mutex *m)
{
    return m->owned.load(std::memory_order_relaxed) &&
           pthread_equal(m->owner.load(std::memory_order_relaxed), pthread_self());
}

void take_ownership(plat_mutex *m, bool abandoned)
{
    if (abandoned || !held_by_caller(m)) {
        m->owner.store(pthread_self(), std::memory_order_relaxed);
        m->owned.store(true, std::memory_order_relaxed);
        m->depth = 0;
    }
    ++m->depth;
}

} // namespace

extern "C" {

int32_t plat_tls_alloc(void (*on_thread_end)(void *value))
{
    if (plat_fault_hit(PLAT_FAULT_TLS_ALLOC)) {
        t_last_error = error_no_more_items;
        return PLAT_TLS_NONE;
    }
    pthread_mutex_lock(&g_slots_lock);
    int32_t found = PLAT_TLS_NONE;
    for (int i = 0; i < max_slots; ++i) {
        if (g_slots[i].used)
            continue;
        g_slots[i].on_thread_end = on_thread_end;
        if (pthread_key_create(&g_slots[i].key, g_destructors[static_cast<size_t>(i)]) != 0)
            break;
        g_slots[i].used = true;
        found = i;
        break;
    }
    pthread_mutex_unlock(&g_slots_lock);
    if (found == PLAT_TLS_NONE)
        t_last_error = error_no_more_items;
    return found;
}

int plat_tls_free(int32_t slot)
{
    if (slot < 0 || slot >= max_slots)
        return 0;
    pthread_mutex_lock(&g_slots_lock);
    int ok = 0;
    if (g_slots[slot].used) {
        pthread_key_delete(g_slots[slot].key);
        g_slots[slot].used = false;
        g_slots[slot].on_thread_end = nullptr;
        ok = 1;
    }
    pthread_mutex_unlock(&g_slots_lock);
    return ok;
}

void *plat_tls_get(int32_t slot)
{
    if (slot < 0 || slot >= max_slots || !g_slots[slot].used)
        return nullptr;
    return pthread_getspecific(g_slots[slot].key);
}

int plat_tls_set(int32_t slot, void *value)
{
    if (slot < 0 || slot >= max_slots || !g_slots[slot].used)
        return 0;
    return pthread_setspecific(g_slots[slot].key, value) == 0;
}

void plat_cs_init(plat_critical_section *cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mu, &attr);
    pthread_mutexattr_destroy(&attr);
}

void plat_cs_enter(plat_critical_section *cs) { pthread_mutex_lock(&cs->mu); }
void plat_cs_leave(plat_critical_section *cs) { pthread_mutex_unlock(&cs->mu); }
void plat_cs_delete(plat_critical_section *cs) { pthread_mutex_destroy(&cs->mu); }

plat_mutex *plat_mutex_create(void)
{
    if (plat_fault_hit(PLAT_FAULT_MUTEX_CREATE)) {
        t_last_error = error_not_enough_memory;
        return nullptr;
    }
    auto *m = new (std::nothrow) plat_mutex;
    if (m == nullptr) {
        t_last_error = error_not_enough_memory;
        return nullptr;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    int rc = pthread_mutex_init(&m->mu, &attr);
    pthread_mutexattr_destroy(&attr);
    if (rc != 0) {
        delete m;
        t_last_error = error_not_enough_memory;
        return nullptr;
    }
    g_mutexes_live.fetch_add(1);
    return m;
}

int plat_mutex_wait(plat_mutex *m)
{
    if (m == nullptr) {
        t_last_error = error_invalid_handle;
        return PLAT_WAIT_FAILED;
    }
    if (plat_fault_hit(PLAT_FAULT_MUTEX_WAIT)) {
        t_last_error = error_invalid_handle;
        return PLAT_WAIT_FAILED;
    }
    int rc = pthread_mutex_lock(&m->mu);
    if (rc == 0) {
        take_ownership(m, false);
        return PLAT_WAIT_OBJECT_0;
    }
    if (rc == EOWNERDEAD) {
        // The caller owns the mutex now, as after an abandoned Win32 wait; the dead owner's
        // depth goes with it.
        pthread_mutex_consistent(&m->mu);
        take_ownership(m, true);
        return PLAT_WAIT_ABANDONED;
    }
    t_last_error = error_invalid_handle;
    return PLAT_WAIT_FAILED;
}

int plat_mutex_release(plat_mutex *m)
{
    if (m == nullptr) {
        t_last_error = error_invalid_handle;
        return 0;
    }
    if (plat_fault_hit(PLAT_FAULT_MUTEX_RELEASE)) {
        t_last_error = error_not_owner;
        return 0;
    }
    if (!held_by_caller(m)) {
        t_last_error = error_not_owner;
        return 0;
    }
    bool last = --m->depth == 0;
    if (last)
        m->owned.store(false, std::memory_order_relaxed);
    if (pthread_mutex_unlock(&m->mu) != 0) {
        // A recorded owner that is a dead thread whose identity was handed on: the lock
        // itself knows better.
        ++m->depth;
        if (last)
            m->owned.store(true, std::memory_order_relaxed);
        t_last_error = error_not_owner;
        return 0;
    }
    return 1;
}

int plat_mutex_close(plat_mutex *m)
{
    if (m == nullptr) {
        t_last_error = error_invalid_handle;
        return 0;
    }
    // Closing a mutex the caller still holds is allowed, as on Win32; the C library must
    // not be asked to destroy a locked one.
    while (held_by_caller(m)) {
        if (--m->depth == 0)
            m->owned.store(false, std::memory_order_relaxed);
        pthread_mutex_unlock(&m->mu);
    }
    pthread_mutex_destroy(&m->mu);
    delete m;
    g_mutexes_live.fetch_sub(1);
    return 1;
}

struct plat_cond {
    pthread_cond_t cv;
};

plat_cond *plat_cond_create(void)
{
    auto *c = new (std::nothrow) plat_cond;
    if (c == nullptr) {
        t_last_error = error_not_enough_memory;
        return nullptr;
    }
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(&c->cv, &attr);
    pthread_condattr_destroy(&attr);
    if (rc != 0) {
        delete c;
        t_last_error = error_not_enough_memory;
        return nullptr;
    }
    return c;
}

int plat_cond_wait(plat_cond *c, plat_mutex *m, int32_t timeout_ms)
{
    if (c == nullptr || m == nullptr || !held_by_caller(m) || m->depth != 1) {
        t_last_error = c == nullptr || m == nullptr ? error_invalid_handle : error_not_owner;
        return PLAT_WAIT_FAILED;
    }
    // The wait hands the lock over: while it sleeps nobody owns the mutex.
    m->depth = 0;
    m->owned.store(false, std::memory_order_relaxed);
    int rc;
    if (timeout_ms < 0) {
        rc = pthread_cond_wait(&c->cv, &m->mu);
    } else {
        struct timespec at;
        clock_gettime(CLOCK_MONOTONIC, &at);
        at.tv_sec += timeout_ms / 1000;
        at.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
        if (at.tv_nsec >= 1000000000L) {
            at.tv_sec += 1;
            at.tv_nsec -= 1000000000L;
        }
        rc = pthread_cond_timedwait(&c->cv, &m->mu, &at);
    }
    if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(&m->mu);
        take_ownership(m, true);
        return PLAT_WAIT_ABANDONED;
    }
    take_ownership(m, true);
    if (rc == ETIMEDOUT)
        return PLAT_WAIT_TIMEOUT;
    return rc == 0 ? PLAT_WAIT_OBJECT_0 : PLAT_WAIT_FAILED;
}

int plat_cond_signal(plat_cond *c)
{
    if (c == nullptr)
        return 0;
    pthread_cond_signal(&c->cv);
    return 1;
}

int plat_cond_broadcast(plat_cond *c)
{
    if (c == nullptr)
        return 0;
    pthread_cond_broadcast(&c->cv);
    return 1;
}

int plat_cond_close(plat_cond *c)
{
    if (c == nullptr)
        return 0;
    pthread_cond_destroy(&c->cv);
    delete c;
    return 1;
}

int plat_tls_live_count(void)
{
    pthread_mutex_lock(&g_slots_lock);
    int n = 0;
    for (const auto &s : g_slots)
        n += s.used ? 1 : 0;
    pthread_mutex_unlock(&g_slots_lock);
    return n;
}

int plat_mutex_live_count(void) { return g_mutexes_live.load(); }

uint32_t plat_thread_id(void) { return static_cast<uint32_t>(syscall(SYS_gettid)); }

void plat_sleep_ms(uint32_t ms)
{
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

uint32_t plat_get_last_error(void) { return t_last_error; }
void plat_set_last_error(uint32_t code) { t_last_error = code; }

} // extern "C"
