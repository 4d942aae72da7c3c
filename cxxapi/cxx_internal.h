// What the files of the C++ interface share: allocation of implementation objects, the
// error-manager implementation, the locale implementation and its context, and the
// routine-interface entries the error bridge calls (a table, so tests can feed it events).
#ifndef CXXAPI_CXX_INTERNAL_H
#define CXXAPI_CXX_INTERNAL_H

#include <cstdarg>
#include <cstdint>
#include <new>
#include <utility>

#include "dtqlib.h"
#include "it/iterrmgr.h"
#include "it/itlocale.h"
#include "platform/fault.h"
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

// The runtime's current locale (the first word of its exported global context), loaded on
// first use; null when no locale can be loaded.
zq_locale *it_locale_context();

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

// The library's own message numbers.
enum : int {
    IT_MSG_DEFAULT_MUTEX_AGAIN = -49808,
    IT_MSG_NO_ITMUTEX = -49809,
    IT_MSG_NO_OS_OBJECT = -49810,
    IT_MSG_NO_TQ_CONNECTION = -49882,
    IT_MSG_NO_SAVESET = -49892,
    IT_MSG_CANNOT_CLOSE = -49893,
    IT_MSG_OTHER_PARAMETERS = -49894,
    IT_MSG_CONN_BUSY = -49896,
    IT_MSG_CONN_NOT_OPEN = -49897,
};

#endif
