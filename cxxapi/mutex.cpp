// The operating-system object, the default mutex the library installs at load, the waiting
// mutex, and the global mutex taken through the object's ITMutex.
#include <thread>

#include "cxx_internal.h"
#include "it/itmutex.h"

namespace {

// Set once, at load or before other threads use the library; never released or replaced.
IUnknown *os_object = nullptr;

// A handle over an error state nobody reads: where the mutex operations report when the
// caller gave no error manager.
class mutex_silent_errors : public ITErrorManager {
public:
    mutex_silent_errors() : ITErrorManager(it_new<ITErrorManagerImpl>()) {}
};
// One for the process, made at first use and kept to the end.
ITErrorManager &mutex_no_errors()
{
    static mutex_silent_errors *const none = new mutex_silent_errors;
    return *none;
}

// The default mutex the library makes at load when no object is set yet, kept until unload.
struct mutex_default_install {
    ITDefaultMutex *made = nullptr;
    mutex_default_install()
    {
        if (os_object != nullptr)
            return;
        made = it_new<ITDefaultMutex>();
        if (made == nullptr)
            return;
        void *unknown = nullptr;
        if (made->QueryInterface(IID_IUnknown, &unknown) == 0) {
            (void)ITSetOSObject(static_cast<IUnknown *>(unknown));
            (void)static_cast<IUnknown *>(unknown)->Release();
        }
    }
    ~mutex_default_install() { delete made; }
    mutex_default_install(const mutex_default_install &) = delete;
    mutex_default_install &operator=(const mutex_default_install &) = delete;
};
const mutex_default_install mutex_at_load;

// The object's ITMutex and the object, released at scope end; the failure reported.
class mutex_of_object {
public:
    explicit mutex_of_object(ITErrorManager *errors) : object_(ITGetOSObject()), mutex_(nullptr)
    {
        if (object_ == nullptr) {
            if (errors != nullptr)
                (void)errors->DispatchError(IT_MSG_NO_OS_OBJECT);
            return;
        }
        void *found = nullptr;
        if (object_->QueryInterface(ITMutexIID, &found) != 0 || found == nullptr) {
            if (errors != nullptr)
                (void)errors->DispatchError(IT_MSG_NO_ITMUTEX);
            return;
        }
        mutex_ = static_cast<ITMutex *>(found);
    }
    ~mutex_of_object()
    {
        if (mutex_ != nullptr)
            (void)mutex_->Release();
        if (object_ != nullptr)
            (void)object_->Release();
    }
    mutex_of_object(const mutex_of_object &) = delete;
    mutex_of_object &operator=(const mutex_of_object &) = delete;
    ITMutex *get() const { return mutex_; }

private:
    IUnknown *object_;
    ITMutex *mutex_;
};

} // namespace

int ITSetOSObject(IUnknown *object)
{
    if (os_object != nullptr)
        return 0;
    os_object = object;
    if (object != nullptr)
        (void)object->AddRef();
    return 1;
}

IUnknown *ITGetOSObject()
{
    if (os_object != nullptr)
        (void)os_object->AddRef();
    return os_object;
}

IUnknown *it_os_object_exchange(IUnknown *object)
{
    IUnknown *was = os_object;
    os_object = object;
    return was;
}

ITDefaultMutex::ITDefaultMutex() : xMutex(this, nullptr), held(0) {}

ITDefaultMutex::~ITDefaultMutex() noexcept(false)
{
    ForgetReferences();
}

int32_t ITDefaultMutex::QueryInterface(const GUID &iid, void **out)
{
    switch (ITIIDtoSID(iid)) {
    case 1:
        *out = &xEssential;
        break;
    case 14:
        *out = static_cast<ITMutex *>(&xMutex);
        break;
    default:
        *out = nullptr;
        return 1;
    }
    AddQueryReference();
    return 0;
}

void ITDefaultMutex::GetMutex(ITErrorManager &errors)
{
    if (__atomic_load_n(&held, __ATOMIC_ACQUIRE) != 0)
        (void)errors.DispatchError(IT_MSG_DEFAULT_MUTEX_AGAIN);
    __atomic_store_n(&held, 1, __ATOMIC_RELEASE);
}

void ITDefaultMutex::ReleaseMutex(ITErrorManager &)
{
    __atomic_store_n(&held, 0, __ATOMIC_RELEASE);
}

int ITDefaultMutex::InquireMutex(ITErrorManager &)
{
    return __atomic_load_n(&held, __ATOMIC_ACQUIRE);
}

int ITDefaultMutex::AttemptGetMutex(ITErrorManager &)
{
    if (__atomic_load_n(&held, __ATOMIC_ACQUIRE) != 0)
        return 0;
    __atomic_store_n(&held, 1, __ATOMIC_RELEASE);
    return 1;
}

void ITDefaultMutex::GetGlobalMutex(ITErrorManager *errors)
{
    mutex_of_object mutex(errors);
    if (mutex.get() == nullptr)
        return;
    if (errors != nullptr) {
        mutex.get()->GetMutex(*errors);
    } else {
        mutex.get()->GetMutex(mutex_no_errors());
    }
}

void ITDefaultMutex::ReleaseGlobalMutex(ITErrorManager *errors)
{
    mutex_of_object mutex(errors);
    if (mutex.get() == nullptr)
        return;
    if (errors != nullptr) {
        mutex.get()->ReleaseMutex(*errors);
    } else {
        mutex.get()->ReleaseMutex(mutex_no_errors());
    }
}

ITMultiMutex::ITMultiMutex() {}

ITMultiMutex::~ITMultiMutex() noexcept(false) {}

void ITMultiMutex::GetMutex(ITErrorManager &)
{
    for (;;) {
        if (__atomic_exchange_n(&held, 1, __ATOMIC_ACQUIRE) == 0)
            return;
        // Spin on reads while it is held, giving the processor up after a short while.
        for (int spins = 0; __atomic_load_n(&held, __ATOMIC_RELAXED) != 0; ++spins)
            if (spins >= 64)
                std::this_thread::yield();
    }
}

int ITMultiMutex::AttemptGetMutex(ITErrorManager &)
{
    return __atomic_exchange_n(&held, 1, __ATOMIC_ACQUIRE) == 0 ? 1 : 0;
}
