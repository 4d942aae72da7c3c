// The error model: the texts of an object's last error, warning and ISAM error, the
// SQLSTATE taken from them, the callbacks every event is offered to, and the bridge from the
// routine interface's events.
#include <cstdio>
#include <cstring>
#include <string>

#include "cxx_internal.h"
#include "vlmmsg.h"

// Records what went wrong on an object and offers it to the registered callbacks. Events arrive at
// GotEvent from the routine interface through ErrorManagerLIBTQCallBack, or from the program
// through the Dispatch methods, which build a text first. GotEvent sorts the text into error,
// warning or ISAM error and then asks the callbacks in turn; one that handles the event ends the
// round and clears the texts. SqlState is worked out from the texts only when asked for. Handles
// own their callback entries by address, so they remove them when they go away or move to another
// object.
it_tq_entries it_tq = {&tq_error_level, &tq_errmsg, &tq_get_connection_user_data};
// DispatchError looks messages up through this pointer. Whatever it points to must return a
// negative code on failure and keep to the buffer size passed.
int32_t (*it_getlmsg)(int32_t, char *, int32_t, int32_t *) = &rgetlmsg;

namespace {
ITErrorManagerImpl *manager_of(ITImpl *impl)
{
    if (impl == nullptr)
        it_throw_null_interface();
    // The cast is unchecked: the handle's impl_ must really be an ITErrorManagerImpl.
    return static_cast<ITErrorManagerImpl *>(impl);
}
} // namespace

ITErrorManagerImpl::ITErrorManagerImpl()
    : callbacks_(nullptr), level_(0), error_text_(""), sqlstate_(""), warning_text_(""), isam_text_(""),
      chain_(nullptr), active_(1)
{
}

ITErrorManagerImpl::~ITErrorManagerImpl() noexcept(false)
{
    // The callback entries are owned and deleted here; managers linked through chain_ are not.
    while (callbacks_ != nullptr) {
        it_callback_entry *next = callbacks_->next;
        delete callbacks_;
        callbacks_ = next;
    }
}

int ITErrorManagerImpl::AddCallBack(const ITErrorManager *owner, ITCallback func, void *user_data)
{
    // New entries go to the front, so the callback added last is asked first. Duplicates are not
    // looked for: a pair added twice is called twice and has to be deleted twice.
    callbacks_ = new it_callback_entry{owner, func, user_data, callbacks_};
    return 1;
}

int ITErrorManagerImpl::DelCallBack(ITCallback func, void *user_data)
{
    // at points to the link that leads to the entry, so removing the first entry needs no special
    // case. Only the newest match goes, whichever handle added it.
    for (it_callback_entry **at = &callbacks_; *at != nullptr; at = &(*at)->next) {
        if ((*at)->func == func && (*at)->user_data == user_data) {
            it_callback_entry *gone = *at;
            *at = gone->next;
            delete gone;
            return 1;
        }
    }
    return 0;
}

int ITErrorManagerImpl::DelCallBack(const ITErrorManager *owner)
{
    int removed = 0;
    // Removes all entries of the owner. After a removal at stays put, because the link it points
    // to already leads to the next entry.
    for (it_callback_entry **at = &callbacks_; *at != nullptr;) {
        if ((*at)->owner == owner) {
            it_callback_entry *gone = *at;
            *at = gone->next;
            delete gone;
            removed = 1;
        } else {
            at = &(*at)->next;
        }
    }
    return removed;
}

int ITErrorManagerImpl::AddErrorManager(ITErrorManagerImpl *target)
{
    // The direction turns round: this manager is linked into target's chain.
    return target->ChainErrorManager(this, 0);
}

int ITErrorManagerImpl::RemoveErrorManager(ITErrorManagerImpl *target)
{
    return target->UnchainErrorManager(this);
}

int ITErrorManagerImpl::ChainErrorManager(ITErrorManagerImpl *manager, int)
{
    // A manager already in the chain is left where it is, and the call returns 1 without clearing
    // the errors.
    for (ITErrorManagerImpl *m = chain_; m != nullptr; m = m->chain_)
        if (m == manager)
            return 1;
    // Inserted at the front: chaining A and then B gives the order B, A.
    manager->chain_ = chain_;
    chain_ = manager;
    ClearError();
    return 1;
}

int ITErrorManagerImpl::UnchainErrorManager(ITErrorManagerImpl *manager)
{
    for (ITErrorManagerImpl **at = &chain_; *at != nullptr; at = &(*at)->chain_) {
        if (*at == manager) {
            *at = manager->chain_;
            manager->chain_ = nullptr;
            return 1;
        }
    }
    return 0;
}

void ITErrorManagerImpl::ClearError()
{
    level_ = 0;
    // sqlstate_ has to be emptied with the texts, because SqlState returns it as it stands
    // whenever it is not empty.
    for (ITString *t : {&error_text_, &sqlstate_, &warning_text_, &isam_text_})
        if (t->Size() > 0)
            *t = "";
}

ITCallbackResult ITErrorManagerImpl::GotEvent(int event, void *event_data)
{
    if (active_ == 0)
        return ITCallbackNotHandled;
    if (event == TQ_EVENT_SERVER_ERROR || event == TQ_EVENT_LIBRARY_ERROR) {
        tq_error_desc *desc = static_cast<tq_error_desc *>(event_data);
        level_ = it_tq.error_level(desc);
        // The buffer is zeroed and the call is told 399, so the last byte stays a terminator.
        char msg[400] = {};
        it_tq.errmsg(desc, msg, 399);
        // The first letter is tested before the search for "ISAM", so a text that starts with W or
        // S counts as a warning even if it mentions ISAM.
        if (msg[0] == 'W' || msg[0] == 'S')
            warning_text_ = msg;
        else if (std::strstr(msg, "ISAM") != nullptr)
            isam_text_ = msg;
        else
            error_text_ = msg;
    } else if (event == -2) {
        // Event -2 comes from DispatchErrorText: event_data is then a plain text, not a
        // tq_error_desc, and level_ keeps its value.
        error_text_ = static_cast<const char *>(event_data);
    }
    for (it_callback_entry *e = callbacks_; e != nullptr; e = e->next) {
        // Events of other kinds reach the callbacks too, with the current level_. A callback that
        // declines must not have deleted its own entry, since e->next is read after it returns.
        if (e->func(*e->owner, e->user_data, level_) == ITCallbackHandled) {
            ClearError();
            return ITCallbackHandled;
        }
    }
    return ITCallbackNotHandled;
}

const ITString &ITErrorManagerImpl::SqlState()
{
    if (sqlstate_.Size() > 0)
        return sqlstate_;
    // An error text takes precedence: if there is one without a leading X, the state stays empty
    // and the warning is not consulted.
    if (error_text_.Size() > 0) {
        const char *t = error_text_.Data();
        // One letter and five characters of state make the minimum of 6: "X42000" gives "42000".
        if (t[0] == 'X' && error_text_.Size() >= 6)
            sqlstate_ = std::string(t + 1, 5).c_str();
    } else if (warning_text_.Size() >= 6) {
        sqlstate_ = std::string(warning_text_.Data() + 1, 5).c_str();
    }
    return sqlstate_;
}

int ITErrorManagerImpl::DispatchErrorText(const ITString &text)
{
    const int was_active = active_;
    // Switched on for this one call, so a text the program dispatches is recorded even while the
    // object ignores events; the earlier setting is put back.
    active_ = 1;
    const ITCallbackResult r = GotEvent(-2, const_cast<char *>(text.IsNull() != 0 ? "" : text.Data()));
    active_ = was_active;
    return r == ITCallbackHandled ? 1 : 0;
}

int ITErrorManagerImpl::DispatchError(int number, va_list args)
{
    char format[128] = {};
    char text[512] = {};
    // The message is used as a printf format, so args must match its placeholders. If the lookup
    // fails, args stay unread and the text names both the lookup's code and the number. Longer
    // results are cut to 511 characters.
    const int32_t r = it_getlmsg(number, format, 127, nullptr);
    if (r < 0) {
        std::snprintf(text, sizeof text, "Error %d getting message for error %d from the message file", r, number);
    } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::vsnprintf(text, sizeof text, format, args);
#pragma GCC diagnostic pop
    }
    return DispatchErrorText(ITString(text));
}

int ITErrorManagerImpl::DispatchErrorNumber(int number, ...)
{
    va_list args;
    va_start(args, number);
    const int r = DispatchError(number, args);
    va_end(args);
    return r;
}

int32_t ITErrorManagerImpl::ErrorManagerLIBTQCallBack(int32_t event, tq_connection *conn, void *event_data,
                                                      void *user_data)
{
    void *target = nullptr;
    // The connection's own user data comes first; the pointer given at registration serves when
    // there is no connection or it has none.
    if (conn == nullptr || it_tq.get_user_data(conn, &target) != 0 || target == nullptr)
        target = user_data;
    if (target == nullptr)
        return 0;
    // The void pointer is cast straight back, so it must be the address of the ITErrorManagerImpl.
    return static_cast<ITErrorManagerImpl *>(target)->GotEvent(event, event_data) == ITCallbackHandled ? 1 : 0;
}

// ---- the handle ----

ITErrorManager::ITErrorManager(ITImpl *impl)
{
    impl_ = impl;
}

ITErrorManager::ITErrorManager(const ITErrorManager &other) : ITObject(other) {}

ITErrorManager::~ITErrorManager()
{
    // The entries hold this handle's address as owner and the object may live on through other
    // handles, so they must go before the handle does.
    if (impl_ != nullptr)
        static_cast<ITErrorManagerImpl *>(impl_)->DelCallBack(this);
}

ITErrorManager &ITErrorManager::operator=(const ITErrorManager &other)
{
    // Must run before the base assignment, which replaces impl_. If both handles already share the
    // object, the callbacks stay.
    if (impl_ != other.impl_ && impl_ != nullptr)
        static_cast<ITErrorManagerImpl *>(impl_)->DelCallBack(this);
    ITObject::operator=(other);
    return *this;
}

int ITErrorManager::AddCallback(ITCallback func, void *user_data)
{
    return manager_of(impl_)->AddCallBack(this, func, user_data);
}

int ITErrorManager::DelCallback(ITCallback func, void *user_data)
{
    return manager_of(impl_)->DelCallBack(func, user_data);
}

int ITErrorManager::DispatchErrorText(const ITString &text)
{
    return manager_of(impl_)->DispatchErrorText(text);
}

int ITErrorManager::DispatchError(int number, ...)
{
    // Fetched before va_start, so a null handle is reported with no argument list open.
    ITErrorManagerImpl *m = manager_of(impl_);
    va_list args;
    va_start(args, number);
    const int r = m->DispatchError(number, args);
    va_end(args);
    return r;
}

int ITErrorManager::Error() const
{
    return manager_of(impl_)->Error();
}

int ITErrorManager::Warn() const
{
    return manager_of(impl_)->Warn();
}

int ITErrorManager::IsamError() const
{
    return manager_of(impl_)->IsamError();
}

const ITString &ITErrorManager::ErrorText() const
{
    return manager_of(impl_)->ErrorText();
}

const ITString &ITErrorManager::WarningText() const
{
    return manager_of(impl_)->WarningText();
}

const ITString &ITErrorManager::IsamErrorText() const
{
    return manager_of(impl_)->IsamErrorText();
}

const ITString &ITErrorManager::SqlState() const
{
    return manager_of(impl_)->SqlState();
}

int ITErrorManager::AddErrorManager(ITErrorManager *other)
{
    // Two reversals cancel out: the implementation's AddErrorManager links its caller into its
    // argument, so other ends up in this object's chain. other must not be null.
    return manager_of(other->impl_)->AddErrorManager(manager_of(impl_));
}

int ITErrorManager::RemoveErrorManager(ITErrorManager *other)
{
    return manager_of(other->impl_)->RemoveErrorManager(manager_of(impl_));
}
