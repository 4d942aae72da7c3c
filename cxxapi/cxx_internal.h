// What the files of the C++ interface share: allocation of implementation objects, the
// error-manager implementation, the locale implementation and its context, and the
// routine-interface entries the error bridge calls (a table, so tests can feed it events).
#ifndef CXXAPI_CXX_INTERNAL_H
#define CXXAPI_CXX_INTERNAL_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <new>
#include <utility>

#include "dtqlib.h"
#include "it/iterrmgr.h"
#include "it/itlocale.h"
#include "platform/fault.h"
#include "zq_collate.h"
#include "zq_locale.h"

// A new implementation object, or null when memory (or the injected fault) says no.
template <class T, class... A> T *it_new(A &&...args)
{
    if (plat_fault_hit(PLAT_FAULT_OBJECT_ALLOC))
        return nullptr;
    return new (std::nothrow) T(std::forward<A>(args)...);
}

// The handle without an implementation: every operation but the destructor and the
// assignment throws this.
[[noreturn]] void it_throw_null_interface();

// The routine-interface entries the error model uses.
struct it_tq_entries {
    int32_t (*error_level)(tq_error_desc *desc);
    void (*errmsg)(tq_error_desc *desc, char *buf, long len);
    int32_t (*get_user_data)(tq_connection *conn, void **data);
};
extern it_tq_entries it_tq;

// The message text of a number into buf (size bytes with its terminator): rgetlmsg's
// result.  Replaceable for tests of the fallback.
extern int32_t (*it_getlmsg)(int32_t number, char *buf, int32_t size, int32_t *len);

struct it_callback_entry {
    const ITErrorManager *owner;
    ITCallback func;
    void *user_data;
    it_callback_entry *next;
};

class ITErrorManagerImpl : public ITImpl {
public:
    ITErrorManagerImpl();
    ~ITErrorManagerImpl() noexcept(false) override;

    virtual ITCallbackResult GotEvent(int event, void *event_data);

    int AddCallBack(const ITErrorManager *owner, ITCallback func, void *user_data);
    int DelCallBack(ITCallback func, void *user_data);
    int DelCallBack(const ITErrorManager *owner);
    int AddErrorManager(ITErrorManagerImpl *target);
    int RemoveErrorManager(ITErrorManagerImpl *target);

    int DispatchErrorText(const ITString &text);
    int DispatchError(int number, va_list args);
    // DispatchError with the arguments given here.
    int DispatchErrorNumber(int number, ...);

    int Error() const { return error_text_.Size() > 0 ? 1 : 0; }
    int Warn() const { return warning_text_.Size() > 0 ? 1 : 0; }
    int IsamError() const { return isam_text_.Size() > 0 ? 1 : 0; }
    const ITString &ErrorText() const { return error_text_; }
    const ITString &WarningText() const { return warning_text_; }
    const ITString &IsamErrorText() const { return isam_text_; }
    const ITString &SqlState();

    // The bridge every object registers with tq_register_callback (all event types): the
    // connection's user data (an ITErrorManagerImpl*), else the registration's, gets the
    // event; 1 when it handled it.
    static int32_t ErrorManagerLIBTQCallBack(int32_t event, tq_connection *conn, void *event_data,
                                             void *user_data);

    // The manager this one is chained to (for tests and the chain owners).
    ITErrorManagerImpl *ChainLink() const { return chain_; }
    int Active() const { return active_; }
    void SetActive(int active) { active_ = active; }
    long Level() const { return level_; }

protected:
    int ChainErrorManager(ITErrorManagerImpl *manager, int unused);
    int UnchainErrorManager(ITErrorManagerImpl *manager);
    void ClearError();

private:
    it_callback_entry *callbacks_;
    long level_;
    ITString error_text_;
    ITString sqlstate_;
    ITString warning_text_;
    ITString isam_text_;
    ITErrorManagerImpl *chain_;
    int active_;
};

// The runtime's global locale context; its first word is the loaded locale.
extern "C" void *lvx_env;
// The runtime's current locale, loaded on first use; null when no locale can be loaded.
zq_locale *it_locale_load();
inline zq_locale *it_locale_context()
{
    void *loc = __atomic_load_n(&lvx_env, __ATOMIC_ACQUIRE);
    return loc != nullptr ? static_cast<zq_locale *>(loc) : it_locale_load();
}

class ITLocaleImpl : public ITErrorManagerImpl {
public:
    ~ITLocaleImpl() noexcept(false) override;
};

// Gives back one ITLocale::Current; the count left (0: the instance was deleted).
uint32_t itLocaleRelease();

// ITLocale::Current with its release at scope end: the string operations' way in.
class it_locale_use {
public:
    it_locale_use() : locale_(ITLocale::Current()) {}
    ~it_locale_use() { itLocaleRelease(); }
    it_locale_use(const it_locale_use &) = delete;
    it_locale_use &operator=(const it_locale_use &) = delete;
    const ITLocale *operator->() const { return locale_; }

private:
    const ITLocale *locale_;
};

// The uses of ITLocale::Current outstanding, and whether the instance has an implementation:
// written under the instance lock, read without it.
extern std::atomic<uint32_t> it_locale_uses;
extern std::atomic<bool> it_locale_usable;
// True while a use of ITLocale::Current is outstanding and the instance has an
// implementation: an operation may then work on the context without counting another use.
inline bool it_locale_held()
{
    return it_locale_uses.load(std::memory_order_acquire) > 0 && it_locale_usable.load(std::memory_order_acquire);
}

// The locale context of a string operation: borrowed while it_locale_held, else one use of
// ITLocale::Current given back at scope end ("null interface" when the instance has no
// implementation).  Nothing but the context may be used: a borrowed instance can go away.
class it_locale_ctx {
public:
    it_locale_ctx() : counted_(false), ctx_(nullptr)
    {
        if (!it_locale_held())
            take();
        ctx_ = it_locale_context();
    }
    ~it_locale_ctx()
    {
        if (counted_)
            give_back();
    }
    it_locale_ctx(const it_locale_ctx &) = delete;
    it_locale_ctx &operator=(const it_locale_ctx &) = delete;
    zq_locale *get() const { return ctx_; }

private:
    void take();
    void give_back();
    bool counted_;
    zq_locale *ctx_;
};

// ITLocale's MCollate, MCharLen and ToLower on a context: the error word reset, then the
// language library or the single-byte tables.
int it_ctx_collate(zq_locale *loc, const char *s1, const char *s2, int bytes1, int bytes2);
int it_ctx_charlen(zq_locale *loc, const char *s, int bytes);
unsigned short it_ctx_tolower(zq_locale *loc, char *to, const char *from, unsigned short &fromBytes, int limit);

// What the string comparisons keep of one context (strcache.cpp): the characters of which
// two different strings never collate equal (zq_coll_distinct_chars), and the outcome of
// each step of the case-blind walk for the pairs of short characters met so far.
struct it_str_cache {
    zq_locale *ctx;
    uint64_t changes;
    bool single_byte;
    bool any_distinct;
    bool ascii_distinct; // every byte 1..127 is one of them
    bool ascii_plain;    // every byte 1..127 is a character of one byte that lowers without error
    // When every step of two bytes 1..127 is the order of their ranks (ranked), the walk of two
    // plain ASCII texts is a comparison of their ranks byte by byte; rank 0 is the terminator.
    bool ranked;
    uint8_t rank[128];
    unsigned char distinct[ZQ_COLL_SHORT_CHARS];
    // The steps of two characters below 128 (a * 128 + b), then of any two (it_str_chars *
    // it_str_chars, zeroed pages): 0 not yet known, else the outcome + 1.
    uint8_t ascii_steps[128 * 128];
    uint8_t *steps;
    it_str_cache *older;
};
// Character numbers of the step table: a byte that is a character of its own is its value;
// a two-byte character whose first byte is 0xC2..0xDF and second 0x80..0xBF (the two-byte
// form of UTF-8) is 256 on.
constexpr int it_str_chars = 256 + 30 * 64;

// The cache made last, and the one of a context made or found under the cache lock.
extern std::atomic<it_str_cache *> it_str_current;
it_str_cache *it_str_cache_make(zq_locale *ctx, uint64_t changes);
// The cache of a context, current for its data; null when none can be made.
inline it_str_cache *it_str_cache_of(zq_locale *ctx)
{
    if (ctx == nullptr)
        return nullptr;
    const uint64_t now = zq_lc_changes();
    it_str_cache *c = it_str_current.load(std::memory_order_acquire);
    if (c != nullptr && c->ctx == ctx && c->changes == now)
        return c;
    return it_str_cache_make(ctx, now);
}
// True when n bytes of s are characters of which two different strings never collate equal
// in the cache's context.
bool it_str_distinct(const it_str_cache *c, const char *s, int n);

// One step of the case-blind walk: two characters' lengths, their lowered forms and, when
// those differ, their collation.
enum it_case_step : int { it_step_go_on, it_step_before, it_step_after, it_step_library };
// The step for the characters at a and b (na, nb bytes left, at least 1 each), from the cache
// when both are characters of one or two bytes it can hold, else it_step_library (the caller
// walks that step with the library itself).  Otherwise *ca and *cb get the characters' byte
// counts.
it_case_step it_str_case_step(it_str_cache *c, zq_locale *ctx, const char *a, int na, const char *b, int nb,
                              int *ca, int *cb);
// The known outcome of two one-byte characters below 128, or it_step_library when not known
// yet (it_str_case_step then asks).
inline it_case_step it_str_ascii_step(const it_str_cache *c, unsigned char a, unsigned char b)
{
    const uint8_t known = __atomic_load_n(c->ascii_steps + a * 128 + b, __ATOMIC_RELAXED);
    return known == 0 ? it_step_library : static_cast<it_case_step>(known - 1);
}

class ITTypeInfo;
// The type's size; -2 for a handle without a description.
long it_type_size(const ITTypeInfo &type);

// Replaces the operating-system object without counting (tests of the global mutex only):
// the object that was set.
IUnknown *it_os_object_exchange(IUnknown *object);

// The library's own message numbers.
enum : int {
    IT_MSG_DEFAULT_MUTEX_AGAIN = -49808,
    IT_MSG_NO_ITMUTEX = -49809,
    IT_MSG_NO_OS_OBJECT = -49810,
    IT_MSG_NO_TQ_CONNECTION = -49882,
    IT_MSG_DATUM_LENGTH = -49888,
    IT_MSG_NO_SAVESET = -49892,
    IT_MSG_CANNOT_CLOSE = -49893,
    IT_MSG_OTHER_PARAMETERS = -49894,
    IT_MSG_CONN_BUSY = -49896,
    IT_MSG_CONN_NOT_OPEN = -49897,
};

#endif
